#pragma once
// "订单取票": an order checked with its customer and seats, settled in the chosen pay mode
// and its tickets printed through the sale-ticket core; and "纠错-打印出票", which prints
// the tickets that failed.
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

class TUIOrderHandlerProp;
class TUIReconcilePrint;
class TZEKTicketFace;
extern TUIOrderHandlerProp* UIOrderHandlerProp;
extern TUIReconcilePrint* UIReconcilePrint;

inline constexpr const char* kOrderHandlerPropCaption = "订单取票";
inline constexpr const char* kReconcilePrintCaption = "纠错-打印出票";
inline constexpr const char* kPrintDone = "打印完毕!";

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
  explicit TUIOrderHandlerProp(TodrHOrderInfoRecord& order, QWidget* parent = nullptr);
  ~TUIOrderHandlerProp() override;

  QLabel* lbOrder;
  QLabel* lbCustomer;
  QTreeWidget* vstSeatInfo;
  QComboBox* cbPayMode;
  QPushButton* btnModifyCustomer;
  QPushButton* btnAccount;
  QPushButton* btnClose;
  TOrderPrintProgress Progress;

protected:
  void FormShow() override;
  bool FormCloseQuery() override { return !FBusy; }

private:
  void ShowCustomer();
  void Account();
  void UpdateButtons();

  TodrHOrderInfoRecord& FOrder;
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
