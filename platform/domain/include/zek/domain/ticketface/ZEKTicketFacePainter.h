#pragma once
// Draws a ticket face layout on any QPainter: on the screen (with stub cut lines,
// placeholders for what cannot be drawn and, for the designer, element frames) or for
// printing (neither, and an element that cannot be drawn is an error). Printing needs no
// widget: PrintTicketFace reads the rows and prints one ticket.
#include <string>

#include "zek/domain/ticketface/ZEKTicketFaceLayout.h"

class QPainter;

namespace zek {

enum class TZEKFaceDrawMode { Screen, Print };

// The designer's frames over the elements (screen only).
struct TZEKFaceDesignMarks {
  int Selected = -1;  // ELEMENTNO framed as selected, with its resize handle
  int HandleSize = 7;  // device pixels
};

class TZEKTicketFacePainter {
public:
  // Neither is owned. Without ticket rows the data elements show nothing.
  TZEKTicketFacePainter(const TZEKTicketFaceLayout& layout, TZEKClientDataSet* ticketRows);

  // Whether printing draws the background picture (the ticket stock may carry it already).
  void SetPrintBackground(bool on) { FPrintBackground = on; }

  // Draws the face with its top-left at the painter's origin, `unit` device pixels per 0.01
  // inch. For printing a code that cannot be drawn raises EZEKTicketFaceError.
  void Draw(QPainter& p, double unit, TZEKFaceDrawMode mode, const TZEKFaceDesignMarks* marks = nullptr) const;
  // The face drawn as printed at the given resolution; EZEKTicketFaceError without a face.
  QImage Render(double dotsPerInch) const;
  // Prints one page of the face's size on the face's printer, no dialog. Throws
  // EZEKPrinterError for an unknown printer or a failed job (nothing is spooled then),
  // EZEKTicketFaceError when there is no face. Returns the spooled file of the PDF printer.
  std::string Print() const;

private:
  void DrawElement(QPainter& p, double unit, const TZEKFaceElement& e, TZEKFaceDrawMode mode) const;

  const TZEKTicketFaceLayout& FLayout;
  TZEKClientDataSet* FTicketRows;
  bool FPrintBackground = true;
};

// Prints the current face row with its element rows for the current ticket row, as
// TZEKTicketFacePainter::Print does; a closed set counts as no rows.
std::string PrintTicketFace(TZEKClientDataSet& faceRows, TZEKClientDataSet& elementRows, TZEKClientDataSet* ticketRows,
                            bool printBackground = true);

}  // namespace zek
