#pragma once
// "订单取票": an order checked with its customer and seats, settled in the chosen pay mode
// and its tickets printed through the sale-ticket core; and "纠错-打印出票", which prints
// the tickets that failed.
#include <optional>
#include <string>
#include <vector>

#include "zek/domain/sale/ZEKSaleTicketCore.h"
#include "zek/orderhandler/uOrderHandlerTypes.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace zek {

class TZEKAction;
class TUIOrderHandlerProp;
class TUIReconcilePrint;
class TZEKTicketFace;
extern TUIOrderHandlerProp* UIOrderHandlerProp;
extern TUIReconcilePrint* UIReconcilePrint;

inline constexpr const char* kOrderHandlerPropCaption = "订单取票";
inline constexpr const char* kReconcilePrintCaption = "纠错-打印出票";
inline constexpr const char* kPrintDone = "打印完毕!";
inline constexpr const char* kPrintOwedTickets = "出票";

// The progress parts both dialogs share, and the core's four print events while they print.
struct TOrderPrintProgress {
  QProgressBar* pbPrint = nullptr;
  QLabel* lbPrintPrompt = nullptr;
  QTreeWidget* seats = nullptr;
  // The core's print events showing on this progress, for one run (TZEKSaleTicketCoreRun).
  TSaleTicketCoreRunSettings PrintRun();
};

class TUIOrderHandlerProp : public TZEKDialog {
  Q_OBJECT
public:
  // printShipping: the order window's "打印配送单", which prints the note of its selected
  // order, this one; null leaves the button disabled.
  TUIOrderHandlerProp(TodrHOrderInfoRecord& order, TZEKAction* printShipping, QWidget* parent = nullptr);
  ~TUIOrderHandlerProp() override;

  QLabel* lbOrder;
  QLabel* lbCustomer;
  QTreeWidget* vstSeatInfo;
  QComboBox* cbPayMode;
  QPushButton* btnModifyCustomer;
  QPushButton* btnPrintShipping;
  QPushButton* btnAccount;
  QPushButton* btnClose;
  TOrderPrintProgress Progress;

  // After a collection: how many tickets came out and where they went; empty when none.
  const std::string& PrintedText() const { return FPrintedText; }

protected:
  void FormShow() override;
  bool FormCloseQuery() override { return !FBusy; }

private:
  void ShowCustomer();
  void Account();
  void UpdateButtons();
  // An order found settled ("A"), its tickets not all out: it prints them and is not paid
  // again. One found unsettled is settled here, or refused when it was settled meanwhile.
  bool Settled() const { return FFoundSettled; }
  bool TicketOwed(const std::string& seatCode);

  TodrHOrderInfoRecord& FOrder;
  bool FFoundSettled = false;
  std::string FPrintedText;
  std::vector<std::string> FPrintCodes;  // the seats this dialog prints, in the order's order
  std::optional<std::vector<std::string>> FTicketed;  // seats with a ticket, as put out
  std::vector<TPayModeItem> FPayModes;
  TZEKTicketFace* tf;
  bool FBusy = false;
  TZEKGlobalInstance<TUIOrderHandlerProp> FGlobal{UIOrderHandlerProp, this};
};

class TUIReconcilePrint : public TZEKDialog {
  Q_OBJECT
public:
  TUIReconcilePrint(TodrHOrderInfoRecord& order, Tpt_SeatInfoList& seats, std::string message,
                    QWidget* parent = nullptr);
  ~TUIReconcilePrint() override;

  QLabel* lbReconcilePrint;
  QTreeWidget* vstReconcilePrintSeatInfo;
  QPushButton* btnPrint;
  QPushButton* btnCancel;
  TOrderPrintProgress Progress;

protected:
  void FormShow() override;
  bool FormCloseQuery() override { return !FBusy; }

private:
  void Fill();
  void Print();

  TodrHOrderInfoRecord& FOrder;
  Tpt_SeatInfoList& FSeats;
  std::string FMessage;
  TZEKTicketFace* tf;
  bool FBusy = false;
  TZEKGlobalInstance<TUIReconcilePrint> FGlobal{UIReconcilePrint, this};
};

}  // namespace zek
