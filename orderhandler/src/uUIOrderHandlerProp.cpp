/*
 * Shows an order for a last check, takes its payment, prints its tickets and, when printing falls
 * short, offers a second dialog to print the rest. The first dialog re-reads the order as it opens
 * and collects the seat codes to print; its account step turns those into the shared seat list,
 * settles the order unless that is done already, and then prints. Settlement comes before
 * printing, so from that point a failure no longer undoes the sale and the dialog closes as
 * accepted. The second dialog works on the same order and seats. Both drive a progress bar through
 * callbacks that live as long as one print run.
 */
#include "zek/orderhandler/uUIOrderHandlerProp.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "zek/domain/sale/ZEKSaleTicketCore.h"
#include "zek/domain/sale/ZEKSaleTicketCoreRun.h"
#include "zek/domain/ticketface/ZEKTicketFace.h"
#include "zek/orderhandler/ZEKOrderMemberPurchase.h"
#include "zek/orderhandler/uOrderHandlerCommon.h"
#include "zek/orderhandler/uUIModifyCustomerInfo.h"
#include "zek/support/clock.h"
#include "zek/support/printer.h"
#include "zek/ui/actions.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TUIOrderHandlerProp* UIOrderHandlerProp = nullptr;
TUIReconcilePrint* UIReconcilePrint = nullptr;

namespace {

QTreeWidget* NewSeatGrid(QWidget* parent, const char* name) {
  auto* grid = new QTreeWidget(parent);
  grid->setObjectName(name);
  grid->setRootIsDecorated(false);
  grid->setHeaderLabels({ZEKQString("分区"), ZEKQString("楼层"), ZEKQString("排"), ZEKQString("座位号")});
  return grid;
}

void AddSeatRow(QTreeWidget* grid, const TodrHSeatInfoRecord& s) {
  new QTreeWidgetItem(grid, {ZEKQString(s.SectionName), ZEKQString(s.FloorName), ZEKQString(s.RowName),
                             ZEKQString(s.SeatNo)});
}

// The bar and label belong to the parent widget, and the grid is only borrowed: its row count
// later gives the bar its range.
void NewProgress(QWidget* parent, TOrderPrintProgress& p, QTreeWidget* seats) {
  p.pbPrint = new QProgressBar(parent);
  p.pbPrint->setObjectName("pbPrint");
  p.lbPrintPrompt = new QLabel(parent);
  p.lbPrintPrompt->setObjectName("lbPrintPrompt");
  p.seats = seats;
}

// Turns the core's out-parameter lookup into a return value, so that printing and reprinting can
// pass the code straight in as an argument. It asks the core again on each call.
std::string GroupCode(const TodrHOrderInfoRecord& o) {
  std::string group;
  _SaleTicketCoreIntf()->GetSectionGroupCode(_odrHContext.AsString(), o.ProductCode, o.SectionCode, group);
  return group;
}

}  // namespace

// The callbacks keep a pointer to this object, so it and its widgets must outlive the run built
// from these settings.
TSaleTicketCoreRunSettings TOrderPrintProgress::PrintRun() {
  TSaleTicketCoreRunSettings run;
  run.OnBeforePrintTickets = [this](ISaleTicketCoreIntf*) {
    // The grid is read when the run starts, not when the settings are built, so its rows must be
    // in place by then. With 4 rows the bar runs from 0 to 4 and each ticket callback adds 1.
    pbPrint->setRange(0, seats->topLevelItemCount());
    pbPrint->setValue(0);
  };
  run.OnBeforePrintATicket = [this](const std::string& text) {
    lbPrintPrompt->setText(ZEKQString("正在打印：" + text));
    // Repainting at once shows the seat being printed even though the event loop may not turn
    // until the run is over.
    lbPrintPrompt->repaint();
  };
  run.OnAfterPrintTickets = [this](ISaleTicketCoreIntf*) {
    lbPrintPrompt->setText(ZEKQString(kPrintDone));
    ShowPromptMessage(kPrintDone, "操作提示");
  };
  run.OnAfterPrintATicket = [this](const std::string&) { pbPrint->setValue(pbPrint->value() + 1); };
  return run;
}

// ---- collect ----

TUIOrderHandlerProp::TUIOrderHandlerProp(TodrHOrderInfoRecord& order, TZEKAction* printShipping, QWidget* parent)
    : TZEKDialog(parent), FOrder(order) {
  SetName("UIOrderHandlerProp");
  SetCaption(kOrderHandlerPropCaption);
  // Without the title bar button, a click there cannot get round btnClose being disabled while an
  // account run is busy.
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  lbOrder = new QLabel(this);
  lbOrder->setObjectName("lbOrder");
  lbCustomer = new QLabel(this);
  lbCustomer->setObjectName("lbCustomer");
  vstSeatInfo = NewSeatGrid(this, "vstSeatInfo");
  cbPayMode = new QComboBox(this);
  cbPayMode->setObjectName("cbPayMode");
  btnModifyCustomer = new QPushButton(ZEKQString("修改顾客信息"), this);
  btnModifyCustomer->setObjectName("btnModifyCustomer");
  btnPrintShipping = new QPushButton(ZEKQString("打印配送单"), this);
  btnPrintShipping->setObjectName("btnPrintShipping");
  // The shipping action is optional: with a null pointer the button stays visible but cannot be
  // pressed.
  if (printShipping) BindButton(btnPrintShipping, printShipping);
  else btnPrintShipping->setEnabled(false);
  btnAccount = new QPushButton(ZEKQString("收款出票"), this);
  btnAccount->setObjectName("btnAccount");
  btnAccount->setDefault(true);
  btnClose = new QPushButton(ZEKQString("关闭"), this);
  btnClose->setObjectName("btnClose");
  NewProgress(this, Progress, vstSeatInfo);
  // Never shown to the operator: this face is handed to the core for printing, and its printer
  // name goes into the closing message.
  tf = new TZEKTicketFace(this);
  tf->hide();
  connect(btnModifyCustomer, &QPushButton::clicked, this, [this] {
    TZEKHourglass wait;
    // Only the customer label is rebuilt after an edit; the seats, amount and pay modes on screen
    // stay as they were.
    if (ShowModifyCustomerInfoDialog(FOrder)) ShowCustomer();
  });
  connect(btnAccount, &QPushButton::clicked, this, [this] { Account(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
  connect(cbPayMode, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });

  auto* banner = new QHBoxLayout;
  banner->addWidget(new QLabel(ZEKQString("请操作员仔细确认以下信息，再出票！"), this), 1);
  banner->addWidget(btnModifyCustomer);
  banner->addWidget(btnPrintShipping);
  auto* pay = new QHBoxLayout;
  pay->addWidget(new QLabel(ZEKQString("支付方式："), this));
  pay->addWidget(cbPayMode, 1);
  pay->addWidget(btnAccount);
  pay->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(banner);
  layout->addWidget(lbOrder);
  layout->addWidget(lbCustomer);
  layout->addWidget(vstSeatInfo, 1);
  layout->addWidget(Progress.lbPrintPrompt);
  layout->addWidget(Progress.pbPrint);
  layout->addLayout(pay);
  resize(640, 520);
}

TUIOrderHandlerProp::~TUIOrderHandlerProp() = default;

void TUIOrderHandlerProp::FormShow() {
  // Taken from the order as it was handed in, before the stored copy replaces it below. TicketOwed
  // looks at the status again after that, so a change made in between is noticed.
  FFoundSettled = FOrder.OrderStatus.Code == "A";
  // The order as the server holds it now: a seat may have left it since the search, and the
  // settlement pays the amount shown here.
  if (auto stored = odrHReadOrder(FOrder.OrderCode)) FOrder = std::move(*stored);
  else FOrder.SeatInfoList.reset();
  const TodrHOrderInfoRecord& o = FOrder;
  SetCaption(std::string(kOrderHandlerPropCaption) + " " + o.ProductName + " " +
             ZEKFormatDateTimeShort(ZEKDoubleToDateTime(o.ProductHappenTime)));
  char money[64];
  std::snprintf(money, sizeof money, "%0.2f元", o.Receivables);
  std::string text = "订单号：" + o.OrderCode + "\n";
  // A zero order time means none is known, and the line is left out rather than showing the zero
  // date.
  if (o.OrderTime != 0) text += "预订时间：" + ZEKFormatDateTimeShort(ZEKDoubleToDateTime(o.OrderTime)) + "\n";
  text += "订单来源：" + o.OrderFrom.Name + "\n销售政策：" + o.SaleclassName + "\n总金额：" + money +
          "\n总张数：" + std::to_string(o.SeatCount) + "张";
  lbOrder->setText(ZEKQString(text));
  ShowCustomer();
  vstSeatInfo->clear();
  // The grid and FPrintCodes are filled in the same loop, so what the operator sees is what gets
  // printed. An unsettled order lists all its seats, a settled one only those still owed a ticket.
  FPrintCodes.clear();
  for (const auto& s : FOrder.GetSeatInfoList())
    if (!Settled() || TicketOwed(s->SeatCode)) {
      AddSeatRow(vstSeatInfo, *s);
      FPrintCodes.push_back(s->SeatCode);
    }
  if (Settled()) {
    // Paid already: its own pay mode, nothing to choose.
    FPayModes = {{o.PayModeCode, GetPayModeDisplayName(o.OrderFrom.Code, o.PayModeCode)}};
    btnAccount->setText(ZEKQString(kPrintOwedTickets));
  } else {
    // The combo box below takes its rows from FPayModes in the same order, because Account uses
    // the chosen row as an index into that list.
    FPayModes = odrHDataProvider().GetPayModes(o.OrderFrom.Code);
  }
  cbPayMode->clear();
  for (const auto& m : FPayModes) cbPayMode->addItem(ZEKQString(m.Name));
  cbPayMode->setCurrentIndex(FPayModes.empty() ? -1 : 0);
  cbPayMode->setEnabled(!Settled());
  // Called outright because an empty pay mode list can leave the index at -1 all along, and then
  // no change signal would refresh the buttons.
  UpdateButtons();
}

void TUIOrderHandlerProp::ShowCustomer() {
  const TodrHOrderInfoRecord& o = FOrder;
  lbCustomer->setText(ZEKQString("顾客类别：" + o.CustomerType.Name + "\n姓名：" + o.CustomerName + "\n电话：" +
                                 o.CustomerTel + "\n手机：" + o.CustomerCellphone + "\n证件类型：" +
                                 o.CertificateType.Name + "\n证件号码：" + o.IdentCode + "\n配送方式：" +
                                 o.ShippingWay.Name + "\n配送地址：" + o.FetchAddress + "\n订单发票抬头：" +
                                 o.InvoiceHead + "\n配送单备注：" + o.ShippingComment));
}

// A settled order's seat is owed its ticket when none was put out for it, or when its ticket
// was the last one put out: the run that put it out may have stopped before it was on paper.
// That one comes out again with its stored bar code, never as a second ticket.
bool TUIOrderHandlerProp::TicketOwed(const std::string& seatCode) {
  if (FOrder.OrderStatus.Code != "A") return false;  // printed or let go meanwhile: nothing owed
  // Fetched on the first call and kept, so a loop over the seats makes one search and judges each
  // seat by the same answer.
  if (!FTicketed) FTicketed = odrHOrderInfoDataProvider().SearchOrderTicketSeats(_odrHContext.LoginNodeCode(),
                                                                                 FOrder.OrderCode);
  // The order of the list matters, as its last entry is taken for the latest ticket. With seats 1,
  // 2 and 3 and tickets put out for 1 and 2, seat 3 is owed because it is missing, seat 2 because
  // it is last, and seat 1 is not owed.
  const auto& t = *FTicketed;
  return std::find(t.begin(), t.end(), seatCode) == t.end() || seatCode == t.back();  // t is not empty here
}

void TUIOrderHandlerProp::UpdateButtons() {
  // Orders whose source code is "2" can be changed only by the user who created them; those from
  // other sources by whoever is logged in.
  btnModifyCustomer->setEnabled(FOrder.OrderFrom.Code != "2" || FOrder.CreateUser == _odrHContext.LoginUserCode());
  // No pay mode, no settlement.
  btnAccount->setEnabled(!FBusy && cbPayMode->currentIndex() >= 0 && !FPrintCodes.empty());
  btnClose->setEnabled(!FBusy);
}

void TUIOrderHandlerProp::Account() {
  const int pay = cbPayMode->currentIndex();
  // The index is used on FPayModes further down, so a missing choice has to stop here.
  if (pay < 0) return;
  TZEKHourglass wait;
  ISaleTicketCoreIntf* core = _SaleTicketCoreIntf();
  const std::string context = _odrHContext.AsString();
  Tpt_SeatInfoList& seats = *pt_SeatInfoList();
  // Builds the print list from the codes chosen in FormShow. The Printed marks counted at the end
  // are read from this same list.
  core->BuildSeatInfoList(seats, FPrintCodes, context, FOrder.ProductCode, FOrder.SaleclassCode, FOrder.IsGift == "Y");
  // Set before the buttons are refreshed, which locks both btnAccount and btnClose during payment
  // and printing. Each return below, and the normal end, clears it before the dialog is done.
  FBusy = true;
  UpdateButtons();
  // Tells the catch block on which side of the payment an exception came, and so whether the
  // dialog ends accepted or rejected.
  bool settled = false;
  try {
    // An order that is already settled skips the payment call and counts as a success, so
    // reopening it for owed tickets does not charge it twice.
    const TSaleAccount_Result account =
        Settled() ? sarSuccess
                  : core->AccountSaleOrder(context, FOrder.OrderCode, FPayModes[static_cast<std::size_t>(pay)].Code,
                                           FOrder.Receivables, FOrder.ProductOwnerGroup);
    // A refused payment ends here: nothing has been printed and the order stays unsettled.
    if (account != sarSuccess) {
      ShowErrorMessage(_ResultSaleTicketCoreMsg(account), "错误");
      FBusy = false;
      done(QDialog::Rejected);
      return;
    }
    // Must come before the first print call, or an exception while printing would report a paid
    // order as rejected.
    settled = true;
    TPrintTicket_Result printed = ptrFailed;
    std::string printTime;
    {
      // The inner block ends this run before the reprint dialog opens, since that dialog starts a
      // run of its own with its own bar and label.
      TZEKSaleTicketCoreRun run(Progress.PrintRun());
      printed = core->PrintOrderTickets(context, FOrder.ProductCode, FOrder.SectionCode, GroupCode(FOrder),
                                        FOrder.SaleclassCode, seats, *tf, printTime);
    }
    bool collected = false;
    if (printed == ptrSuccess) {
      // The handling time changes only when the core's text can be parsed; otherwise the order
      // keeps the value it had.
      if (auto when = ZEKParseDateTime(printTime)) FOrder.OrderHandlerTime = ZEKDateTimeToDouble(*when);
      collected = true;
    } else {
      // The order is settled: whatever failed, the tickets can still be printed from here.
      if (printed != ptrSomeNotPrinted) ShowErrorMessage(_ResultSaleTicketCoreMsg(printed), "错误");
      TUIReconcilePrint reprint(FOrder, seats, _ResultSaleTicketCoreMsg(printed), this);
      // Accepted means the reprint reported full success. If the operator gives up, collected
      // stays false and the member purchase below is not posted.
      collected = reprint.ShowModal() == QDialog::Accepted;
    }
    int out = 0;
    // Counts the marks on the seats instead of trusting the result code, so a partial print is
    // reported as it is: marks of 1, 0, 1 give 2 tickets. With none out, the text is left alone.
    for (int i = 0; i < seats.Count(); ++i) out += seats.GetItems(i)->Printed ? 1 : 0;
    if (out > 0) FPrintedText = "订单 " + FOrder.OrderCode + " " + ZEKTicketsPrintedText(out, tf->Face().PrinterName);
    if (collected && odrHDataProvider().NeedPostPurchaInfo()) {
      const TPayModeItem& mode = FPayModes[static_cast<std::size_t>(pay)];
      const bool print = odrHDataProvider().NeedPrintNote(FOrder.MemberID, OrderFromPayModeModule(FOrder.OrderFrom.Code),
                                                          mode.Code);
      // A purchase that cannot be saved only brings a warning: payment and tickets are done by
      // now, so the dialog still ends accepted.
      if (!PostOrderMemberPurchase(FOrder, mode.Name, _odrHContext.LoginUserCode(), true, print))
        ShowWarningMessage(kMemberPurchaseNotSaved, "警告");
    }
  } catch (const std::exception& e) {
    if (settled) ShowErrorMessage(e.what(), "错误");
    FBusy = false;
    // Settled, the order leaves the list; not settled, it stays.
    done(settled ? QDialog::Accepted : QDialog::Rejected);
    return;
  }
  FBusy = false;
  done(QDialog::Accepted);
}

// ---- reprint ----

TUIReconcilePrint::TUIReconcilePrint(TodrHOrderInfoRecord& order, Tpt_SeatInfoList& seats, std::string message,
                                     QWidget* parent)
    : TZEKDialog(parent), FOrder(order), FSeats(seats), FMessage(std::move(message)) {
  // The message passed in is the result text of the failed run. It heads the dialog until a
  // partial reprint replaces it.
  SetName("UIReconcilePrint");
  SetCaption(kReconcilePrintCaption);
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  lbReconcilePrint = new QLabel(this);
  lbReconcilePrint->setObjectName("lbReconcilePrint");
  lbReconcilePrint->setWordWrap(true);
  vstReconcilePrintSeatInfo = NewSeatGrid(this, "vstReconcilePrintSeatInfo");
  btnPrint = new QPushButton(ZEKQString("继续打印"), this);
  btnPrint->setObjectName("btnPrint");
  btnCancel = new QPushButton(ZEKQString("取消"), this);
  btnCancel->setObjectName("btnCancel");
  NewProgress(this, Progress, vstReconcilePrintSeatInfo);
  tf = new TZEKTicketFace(this);
  tf->hide();
  connect(btnPrint, &QPushButton::clicked, this, [this] { Print(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnPrint);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbReconcilePrint);
  layout->addWidget(new QLabel(ZEKQString("以下座位未打印成功："), this));
  layout->addWidget(vstReconcilePrintSeatInfo, 1);
  layout->addWidget(Progress.lbPrintPrompt);
  layout->addWidget(Progress.pbPrint);
  layout->addLayout(buttons);
  resize(520, 420);
}

TUIReconcilePrint::~TUIReconcilePrint() = default;

void TUIReconcilePrint::FormShow() { Fill(); }

// Rebuilds the grid from the seats not marked as printed, on opening and after each partial
// reprint. Since the next run sizes its bar by these rows, 5 seats with 3 printed give a bar of 2
// steps.
void TUIReconcilePrint::Fill() {
  lbReconcilePrint->setText(ZEKQString(FMessage));
  vstReconcilePrintSeatInfo->clear();
  TodrHSeatInfoList& orderSeats = FOrder.GetSeatInfoList();
  for (int i = 0; i < FSeats.Count(); ++i) {
    const Tpt_SeatInfo* item = FSeats.GetItems(i);
    if (item->Printed) continue;
    // The print list carries codes while the names shown come from the order, so a seat the order
    // does not hold gets no row.
    const int at = orderSeats.Find(item->SeatCode);
    if (at >= 0) AddSeatRow(vstReconcilePrintSeatInfo, orderSeats.Items(at));
  }
}

// Full success closes the dialog as accepted. A partial result keeps it open with a fresh list for
// another try, and so does an exception, with the list unchanged. Other results close it as
// rejected.
void TUIReconcilePrint::Print() {
  TZEKHourglass wait;
  FBusy = true;
  TPrintTicket_Result result = ptrFailed;
  try {
    TZEKSaleTicketCoreRun run(Progress.PrintRun());
    result = _SaleTicketCoreIntf()->RePrintOrderTickets(_odrHContext.AsString(), FOrder.OrderCode, FOrder.ProductCode,
                                                        FOrder.SectionCode, GroupCode(FOrder), FOrder.SaleclassCode,
                                                        FSeats, *tf);
  } catch (const std::exception& e) {
    FBusy = false;
    ShowErrorMessage(e.what(), "错误");
    return;
  }
  FBusy = false;
  if (result == ptrSuccess) {
    done(QDialog::Accepted);
  } else if (result == ptrSomeNotPrinted) {
    FMessage = _ResultSaleTicketCoreMsg(result);
    ShowErrorMessage(FMessage, "错误");
    // Redrawn after the message, so the grid drops the seats that this attempt marked as printed.
    Fill();
  } else {
    ShowErrorMessage(_ResultSaleTicketCoreMsg(result), "错误");
    done(QDialog::Rejected);
  }
}

}  // namespace zek
