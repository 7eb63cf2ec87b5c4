#pragma once
// The one ticket output of the sale windows: chooses the face of the order's section among
// the product's faces, fits the section's picture into it, and prints one ticket per seat
// through the face painter (no widget), with the four print handlers around the run.
//
// The face chosen for a section: a face whose section rows hold a row of type "2" naming
// the section, else one naming the section group, else the face of style "1".
#include <exception>
#include <functional>
#include <string>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/domain/ticketface/ZEKTicketFaceLayout.h"

namespace zek {

// Makes the face of the section current in the faces; false when there is none.
bool ZEKLocateTicketFace(TZEKClientDataSet& faces, TZEKClientDataSet& faceSections, const std::string& sectionCode,
                         const std::string& groupCode);

// The section's picture into every section picture of the current face's elements. A
// failure is shown and the face is printed as it is.
void ZEKFitTicketPictures(TZEKClientDataSet& elements, const std::string& picture);

// FitPIC: the source through its last "|", then the picture when it is not blank.
std::string ZEKFitSectionPicture(const std::string& source, const std::string& picture);

// The ticket-data row as the faces print it: FULLSEATNAME and QRCODE calculated, and
// PARVALUE rounded to cents when the rows are opened.
void ZEKPrepareTicketDataSet(TZEKClientDataSet& ticket);

class TZEKTicketOutput {
public:
  // The seats of one run, walked by the caller.
  struct TSeats {
    std::function<bool()> Next;                          // moves to the next seat; false when none is left
    std::function<void(TZEKClientDataSet& ticket)> Load;  // the seat's ticket row; throws when there is none
    std::function<void()> Printed;                       // the seat's ticket is out
  };
  struct TResult {
    int Printed = 0;
    bool AllPrinted = true;
    std::exception_ptr FirstFailure;  // what stopped the first ticket that failed
  };

  // `ticket` (not owned) is prepared as the faces print it and holds each seat's row.
  explicit TZEKTicketOutput(TZEKClientDataSet& ticket);

  // Reads the current face and its element rows to print with.
  void SetFace(TZEKClientDataSet& faces, TZEKClientDataSet& elements);
  const TZEKFaceInfo& Face() const { return FLayout.Face; }
  void SetPrintBackground(bool on) { FPrintBackground = on; }

  // True (the default): the run stops at the first ticket that fails.
  bool StopAtFirstFailure = true;
  // Called on the caller's thread: before all, before each ticket (its full seat name),
  // after each printed ticket, after all.
  std::function<void()> OnBeforePrintTickets;
  std::function<void(const std::string&)> OnBeforePrintATicket;
  std::function<void(const std::string&)> OnAfterPrintATicket;
  std::function<void()> OnAfterPrintTickets;

  // A seat that fails keeps its ticket unprinted; the next run prints it again.
  TResult Print(const TSeats& seats);

private:
  TZEKClientDataSet& FTicket;
  TZEKTicketFaceLayout FLayout;
  bool FPrintBackground = true;
};

}  // namespace zek
