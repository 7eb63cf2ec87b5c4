#pragma once
// The order window's "收款出票": settles the order with the server and prints one ticket
// per seat on the face of the order's section. It lives with the order data module, whose
// state (AccountState, SeatsPrepared, the order rows) it reads and changes.
//
// Pressing again after a failure goes on where the first run stopped: a settled order is
// not sent, checked against the sale point's money or registered again, and only the seats
// without a printed ticket are printed.
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/domain/sale/ZEKTicketOutput.h"

namespace zek {

class TCDTicketOfficeOrderShow;
class TUIClientInfoShow;
class TZEKAction;

inline constexpr const char* kPrintListFilter = "PRICELEVEL<>'' and STATUS<>'O'";

class TTicketOfficeOrderSettlement : public QObject {
public:
  explicit TTicketOfficeOrderSettlement(TCDTicketOfficeOrderShow& module);
  ~TTicketOfficeOrderSettlement() override;

  TZEKClientDataSet cdsSeat{"cdsSeat"};      // the print list: the order's unprinted seats
  TZEKClientDataSet cdsTicket{"cdsTicket"};  // the ticket being printed

  // Runs before each ticket is printed (its full seat name) and after it printed.
  std::function<void(const std::string&)> OnBeforePrintATicket;
  std::function<void(const std::string&)> OnAfterPrintATicket;

  // What the order window follows: the progress label, position, maximum and one step on,
  // the settlement's time, the order done (the window closes).
  std::function<void(const std::string&)> OnProgressLabel;
  std::function<void(int)> OnProgressPosition;
  std::function<void(int)> OnProgressMaximum;
  std::function<void()> OnProgressStep;
  // The chain stopped before printing: no progress left standing.
  std::function<void()> OnProgressReset;
  std::function<void(long long)> OnUsedTime;
  std::function<void()> OnDone;

  // The chain; false when a step stopped it.
  bool SaleAccountPrint();

  bool CanSaleAccount();
  bool SelectedSaleClass();
  bool CheckMaxSaleMoney();
  bool SetClientInfo();
  bool SetOrderData();
  bool SaleAccount();
  bool GetTicketFace();
  bool PrintTicket();
  // Loads the print list once, then prints every seat left in it.
  void PrintTickets();
  // Makes the face of the order's section current in the seat window's faces.
  void LocateTicketFace();
  // The section's picture into the section pictures of the current face.
  void FitPictures();
  bool SaveMemberSaleInfo();

  // ---- client registration (the client window's actions) ----
  TZEKAction* actSaveClientInfo;
  TZEKAction* actCloseClientInfo;
  TZEKAction* actPrior;
  TZEKAction* actNext;
  // Every required field of the current client row filled; else its prompt.
  bool ValidData();
  int SeatCount();
  void SetProgressOption(const std::string& position, const std::string& label);

private:
  // The settlement sent; an answer lost with the connection is looked up on the server.
  bool Account(const std::string& money);
  TZEKClientDataSet* Faces() const;
  TZEKClientDataSet* Elements() const;
  TZEKClientDataSet* FaceSections() const;
  std::string CurrentSectionText(const char* field) const;
  // The order's seats as the server holds them, with this window's gift marks.
  void LoadPrintList();
  // The client rows' labels and required fields, as the registration checks them.
  void PrepareClientRows();
  void actSaveClientInfoExecute();
  void actPriorExecute();
  void actNextExecute();
  // False when the clerk confirmed the rows (the window then closes with OK).
  bool ConfirmClientInfo();

  TCDTicketOfficeOrderShow& FModule;
  // The client window while the registration runs.
  QPointer<TUIClientInfoShow> FClientWindow;
  TZEKTicketOutput FOutput{cdsTicket};
  int FPrinted = 0;  // tickets printed by this window
};

// The settlement of an order data module (created with it).
TTicketOfficeOrderSettlement* ZEKOrderSettlement(TCDTicketOfficeOrderShow& module);

}  // namespace zek
