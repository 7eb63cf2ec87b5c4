/*
 * Shows an order whose seats are already taken and either settles it and prints the tickets or
 * gives the seats back. One class serves sale and booking: the module tells which, and Build
 * leaves out the payment and progress controls for a booking. FormShow starts the options, which
 * come from sale classes if there are some and otherwise from sale sorts; choosing one makes the
 * module recalculate, and ShowTotal then copies its amounts to the labels. Settling runs through
 * SaleAccountPrint, and FormClose asks the module to release the seats however the window ends.
 */
#include "zek/autosale/uUITicketOfficeOrderShowTest.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "zek/autosale/uCDTicketOfficeShowTest.h"
#include "zek/autosale/uTicketOfficeShowImplTest.h"
#include "zek/domain/sale/ZEKSaleTexts.h"
#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/domain/ticketface/ZEKTicketFace.h"
#include "zek/foundation/cp936text.h"
#include "zek/support/clock.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/ZEKDataSource.h"
#include "zek/ui/ZEKNamed.h"
#include "zek/ui/action_buttons.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek::autosale {

// Set by the sale window only, and reset by its destructor.
TUITicketOfficeOrderShowTest* UITicketOfficeOrderShowTest = nullptr;

namespace {

// Only the first letter counts: "Y" and "yes" are true, while "1", "true" and an empty text are
// false.
bool TextIsTrue(const std::string& text) { return !text.empty() && (text[0] == 'Y' || text[0] == 'y'); }

QLabel* NewLabel(QWidget* parent, const char* name, const char* caption) {
  return ZEKNamed(new QLabel(ZEKQString(caption), parent), name);
}

// The amount, then its unit.
QHBoxLayout* WithUnit(QWidget* amount, QLabel* unit) {
  auto* cell = new QHBoxLayout;
  cell->addWidget(amount);
  cell->addWidget(unit);
  cell->addStretch();
  return cell;
}

// An amount the clerk typed, as money (an empty or unreadable text is none).
TZEKMoney TypedMoney(const QString& text) { return ZEKMoneyOf(text.trimmed().toDouble()); }

}  // namespace

TUITicketOfficeOrderShowTest::TUITicketOfficeOrderShowTest(TCDTicketOfficeShowTest& seat, TTicketOfficeShowImpl& impl,
                                                           const TZEKOrderHandOver& handOver, QWidget* parent)
    : TUITicketOfficeOrderShowTest(handOver, std::make_unique<TCDTicketOfficeOrderShowTest>(seat, impl), parent) {}

// Booking is read from the module before FModule takes it over. Members are initialised in the
// order of their declaration, so Booking must stay declared ahead of FModule.
TUITicketOfficeOrderShowTest::TUITicketOfficeOrderShowTest(const TZEKOrderHandOver& handOver,
                                                           std::unique_ptr<TCDTicketOfficeOrderShowTest> module,
                                                           QWidget* parent)
    : TZEKDialog(parent), HandOver(handOver), Booking(module->Booking()), FModule(std::move(module)) {
  if (!Booking) UITicketOfficeOrderShowTest = this;
  SetName(Booking ? "UITicketOfficeBookShowTest" : "UITicketOfficeOrderShowTest");
  SetCaption(Booking ? "演出售票测试-预订" : "演出售票测试 - 售票");
  BindDataModule(this, FModule.get());
  // Both contexts are set before Build, so the controls are made with the module's context in
  // place.
  SnapIn()->SetContext(handOver.ContextText);
  FModule->SetContext(handOver.ContextText);
  Build();
  // Must follow Build, which creates the label.
  lblProductName->setText(ZEKQString(handOver.FullProductName));
  if (!Booking) ShowUsedTime(handOver.CreateOrderTime);
}

// For a booking, DBERealPrice, lbChange, lblTime, lblProgress and pbProgress are not created, so
// code shared by both windows has to test them or stay away from them. The handlers are connected
// last, when the controls they use exist.
void TUITicketOfficeOrderShowTest::Build() {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  // The sources are children of the window but point into the module's sets, which is why the
  // destructor detaches them.
  dsOrder = new TZEKDataSource(&dm.cdsOrder, this);
  dsSeatInfo = new TZEKDataSource(&dm.cdsSeatInfo, this);
  dsSaleClass = new TZEKDataSource(&dm.cdsSaleClass, this);

  lblBanner = NewLabel(this, "lblBanner",
                       Booking ? "演出售票-预订      座位已订，请确认预订，放弃预订该座位请按“关闭”按钮"
                               : "演出售票-售票      座位已订，请收款出票，释放座位请按“关闭”按钮");

  // ---- 订单信息 ----
  gbOrder = ZEKNamed(new QGroupBox(ZEKQString("订单信息"), this), "gbOrder");
  auto* order = new QGridLayout(gbOrder);
  // Makes a label that follows a field of the order row, so it needs no refresh in ShowTotal.
  const auto dbText = [this](const char* name, const char* field) {
    auto* text = ZEKNamed(new TZEKDBText(gbOrder), name);
    text->SetDataSource(dsOrder);
    text->SetDataField(field);
    return text;
  };
  lblOrderCode = dbText("lblOrderCode", "ORDERCODE");
  lblProductName = ZEKNamed(new QLabel(gbOrder), "lblProductName");
  lblCreateTime = dbText("lblCreateTime", "CREATETIME");
  lblSeatCount = dbText("lblSeatCount", "SEATCOUNT");
  lbPrice = ZEKNamed(new QLabel(gbOrder), "lbPrice");
  order->addWidget(NewLabel(gbOrder, "lblOrderCodeCaption", Booking ? "订 单 号" : "订 单 号："), 0, 0);
  order->addWidget(lblOrderCode, 0, 1);
  order->addWidget(NewLabel(gbOrder, "lblProductCaption", Booking ? "演    出" : "演  出："), 0, 2);
  order->addWidget(lblProductName, 0, 3);
  order->addWidget(NewLabel(gbOrder, "lblTimeCaption", Booking ? "订单时间" : "订单时间："), 1, 0);
  order->addWidget(lblCreateTime, 1, 1);
  order->addWidget(NewLabel(gbOrder, "lblSeatCountCaption", "总  张  数"), 1, 2);
  order->addWidget(lblSeatCount, 1, 3);
  order->addWidget(NewLabel(gbOrder, "lblPriceCaption", "总  金  额"), 2, 2);
  order->addLayout(WithUnit(lbPrice, NewLabel(gbOrder, "lblYuan", "元")), 2, 3);

  // ---- 售票选项 (票张信息) and 票面 ----
  gbSaleOption = ZEKNamed(new QGroupBox(ZEKQString(Booking ? "票张信息" : "售票选项"), this), "gbSaleOption");
  auto* options = new QGridLayout(gbSaleOption);
  tab_SaleClass = ZEKNamed(new QLabel(gbSaleOption), "tab_SaleClass");
  lcbSaleClass = ZEKNamed(new TZEKDBLookupComboBox(gbSaleOption), "lcbSaleClass");
  lcbSaleClass->SetListSource(dsSaleClass);
  lcbSaleClass->SetKeyField("SALECLASSCODE");
  lcbSaleClass->SetListField("LISTSALECLASS");
  lcbSaleSort = ZEKNamed(new TZEKDBLookupComboBox(gbSaleOption), "lcbSaleSort");
  lcbSaleSort->SetKeyField("SORTCODE");
  lcbSaleSort->SetListField("LISTSALESORT");
  lcbSaleSort->SetListSource(dm.dsSaleSort);
  EdtDiscount = ZEKNamed(new QLineEdit(gbSaleOption), "EdtDiscount");
  // A sign typed into the discount is discarded; anything else reaches the conversion.
  EdtDiscount->setValidator(new QRegularExpressionValidator(QRegularExpression("[^+-]*"), EdtDiscount));
  lblTotal = ZEKNamed(new QLabel(gbSaleOption), "lblTotal");
  auto* lists = new QHBoxLayout;
  lists->addWidget(lcbSaleClass, 1);
  lists->addWidget(lcbSaleSort, 1);
  options->addWidget(tab_SaleClass, 0, 0);
  options->addLayout(lists, 0, 1, 1, 3);
  options->addWidget(NewLabel(gbSaleOption, "lblDiscount", "自由折扣"), 1, 0);
  options->addLayout(WithUnit(EdtDiscount, NewLabel(gbSaleOption, "lblPercent", "%")), 1, 1);
  if (!Booking) {
    options->addWidget(NewLabel(gbSaleOption, "lblTotalCaption", "应收金额"), 1, 2);
    options->addWidget(lblTotal, 1, 3);
  } else {
    // The label is made for a booking too because ShowTotal always writes to it; outside a layout
    // it would lie over the other controls, hence hidden.
    lblTotal->setVisible(false);
  }
  gbFace = ZEKNamed(new QGroupBox(ZEKQString("票面"), Booking ? static_cast<QWidget*>(gbSaleOption) : this), "gbFace");
  auto* face = new QHBoxLayout(gbFace);
  cbPrintPrice = ZEKNamed(new QCheckBox(ZEKQString("打印票价"), gbFace), "cbPrintPrice");
  // The two radio buttons share the parent gbFace, so Qt keeps them exclusive: checking one clears
  // the other.
  rbFormerlyPrice = ZEKNamed(new QRadioButton(ZEKQString("原价"), gbFace), "rbFormerlyPrice");
  rbDiscountPrice = ZEKNamed(new QRadioButton(ZEKQString("折扣后票价"), gbFace), "rbDiscountPrice");
  for (QWidget* w : {static_cast<QWidget*>(cbPrintPrice), static_cast<QWidget*>(rbFormerlyPrice),
                     static_cast<QWidget*>(rbDiscountPrice)})
    face->addWidget(w);
  face->addStretch();
  // The booking window lists the face options with the ticket's.
  if (Booking) options->addWidget(gbFace, 2, 0, 1, 4);

  // ---- the buttons and the invisible ticket face ----
  tf = ZEKNamed(new TZEKTicketFace(this), "tf");
  tf->setVisible(false);
  actAccountPrint = dm.ActionList1->Add(Booking ? "actExecute" : "actAccountPrint", Booking ? "确定" : "收款出票");
  actAccountPrint->OnExecute = [this](TZEKAction&) { actAccountPrintExecute(); };
  actReleaseSeat = dm.ActionList1->Add("actReleaseSeat", "关闭");
  actReleaseSeat->OnExecute = [this](TZEKAction&) { actReleaseSeatExecute(); };
  Button1 = ZEKNewActionButton(this, "Button1", actAccountPrint);
  Button2 = ZEKNewActionButton(this, "Button2", actReleaseSeat);

  // ---- 座位信息 ----
  gbSeats = ZEKNamed(new QGroupBox(ZEKQString("座位信息"), this), "gbSeats");
  auto* seats = new QVBoxLayout(gbSeats);
  grdSeats = ZEKNamed(new TZEKDBGrid(gbSeats), "grdSeats");
  grdSeats->SetDataSource(dsSeatInfo);
  grdSeats->SetReadOnly(true);
  grdSeats->SetCheckMarkFields({"ISADDITION"});
  seats->addWidget(grdSeats);

  // Kept as a member because the booking window later inserts its client box after gbSaleOption.
  FPanels = new QVBoxLayout(this);
  FPanels->addWidget(lblBanner);
  FPanels->addWidget(gbOrder);
  FPanels->addWidget(gbSaleOption);
  if (!Booking) {
    FPanels->addWidget(gbFace);
    // ---- the payment and the progress of the settlement ----
    auto* payment = new QGridLayout;
    DBERealPrice = ZEKNamed(new QLineEdit(this), "DBERealPrice");
    // Digits with at most one point and four decimals: "12.5" can be typed, a fifth decimal or a
    // sign cannot.
    DBERealPrice->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*\\.?[0-9]{0,4}"), DBERealPrice));
    lbChange = NewLabel(this, "lbChange", "0");
    lblTime = ZEKNamed(new QLabel(this), "lblTime");
    lblProgress = ZEKNamed(new QLabel(this), "lblProgress");
    pbProgress = ZEKNamed(new QProgressBar(this), "pbProgress");
    payment->addWidget(NewLabel(this, "lblRealPrice", "实收金额"), 0, 0);
    payment->addWidget(DBERealPrice, 0, 1);
    payment->addWidget(NewLabel(this, "lblChangeCaption", "应找零"), 0, 2);
    payment->addLayout(WithUnit(lbChange, NewLabel(this, "lblChangeYuan", "元")), 0, 3);
    payment->addWidget(lblTime, 1, 0, 1, 4);
    payment->addWidget(lblProgress, 2, 0, 1, 2);
    payment->addWidget(pbProgress, 2, 2, 1, 2);
    FPanels->addLayout(payment);
    // textEdited fires for typing only, so the refill in ShowTotal does not come back here. With
    // 80 due, typing 100 shows 20 as change and typing 50 shows -30. An emptied field leaves the
    // last paid amount in the module.
    QObject::connect(DBERealPrice, &QLineEdit::textEdited, this, [this](const QString& text) {
      if (text.trimmed().isEmpty()) return;
      const TZEKMoney paid = TypedMoney(text);
      FModule->SetPaid(paid);
      lbChange->setText(ZEKQString(ZEKCurrencyToString(paid - FModule->Receivables())));
    });
  }
  FPanels->addWidget(gbSeats, 1);
  FPanels->addLayout(ZEKButtonRow({Button1, Button2}));
  resize(720, Booking ? 760 : 820);

  lcbSaleClass->OnCloseUp = [this] { CallShowingErrors([this] { ApplySaleClass(); }); };
  lcbSaleSort->OnCloseUp = [this] {
    // The booking window applies only the sort it preselects.
    if (!Booking) CallShowingErrors([this] { ApplySaleSort(); });
  };
  // textChanged also fires when code sets the text. ApplySaleSort depends on that to have its
  // discount calculated, while ApplySaleClass suppresses it with FFilling.
  QObject::connect(EdtDiscount, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (FFilling || text.isEmpty()) return;
    QString t = text;
    // At most four characters are kept. "95.55" is cut to "95.5", and setText enters this handler
    // again with the shorter text, which does the calculation; the outer call returns so that it
    // is not done twice. A longer pasted text loses one character per round.
    if (t.size() > 4) {
      t.chop(1);
      EdtDiscount->setText(t);
      return;
    }
    CallShowingErrors([&] { FModule->SetOrderDiscountAndMoney(t.toStdString()); });
    ShowTotal();
  });
  // The choice between the two prices means something only while the price is printed.
  QObject::connect(cbPrintPrice, &QCheckBox::toggled, this, [this](bool on) {
    rbFormerlyPrice->setEnabled(on);
    rbDiscountPrice->setEnabled(on);
  });
}

// The body runs while FModule still exists; the child controls are deleted later, by the widget
// base class, and would otherwise hold pointers into a destroyed module.
TUITicketOfficeOrderShowTest::~TUITicketOfficeOrderShowTest() {
  // Compared first, since another sale window may have put itself there in the meantime.
  if (UITicketOfficeOrderShowTest == this) UITicketOfficeOrderShowTest = nullptr;
  // The controls let go of the module's sets before it goes.
  lcbSaleClass->SetListSource(nullptr);
  lcbSaleSort->SetListSource(nullptr);
  grdSeats->SetDataSource(nullptr);
  for (TZEKDataSource* source : {dsOrder, dsSeatInfo, dsSaleClass}) source->SetDataSet(nullptr);
}

void TUITicketOfficeOrderShowTest::ShowUsedTime(std::int64_t milliseconds) {
  // A booking window has no such label.
  if (lblTime != nullptr) lblTime->setText(ZEKQString(ZEKOrderUsedTimeText(milliseconds)));
}

// Copies the module's amounts to the screen and calculates nothing, so it must follow whatever
// changed the discount, class or sort.
void TUITicketOfficeOrderShowTest::ShowTotal() {
  const QString total = ZEKQString(ZEKCurrencyToString(FModule->Receivables()));
  lblTotal->setText(total);
  lbPrice->setText(total);
  if (DBERealPrice != nullptr) {
    FFilling = true;
    DBERealPrice->setText(ZEKQString(ZEKCurrencyToString(FModule->Paid())));
    FFilling = false;
  }
}

// Takes the sort of the chosen sale class, else that of the current sale sort row, else an empty
// text. Although const, it moves the cursor of cdsSaleClass to the chosen class.
std::string TUITicketOfficeOrderShowTest::CurrentSortCode() const {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  const TZEKValue key = lcbSaleClass->KeyValue();
  if (!key.IsNull() && !key.AsString().empty() && dm.cdsSaleClass.Locate("SALECLASSCODE", key))
    return ZEKTrim(dm.cdsSaleClass.FieldByName("SORTCODE").AsString());
  // Relies on ApplySaleSort having left the cursor on the chosen sort.
  if (dm.cdsSaleSort.Active() && !dm.cdsSaleSort.IsEmpty()) return ZEKTrim(dm.cdsSaleSort.FieldByName("SORTCODE").AsString());
  return {};
}

void TUITicketOfficeOrderShowTest::FormShow() {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  lbChange->setText("0");
  // The state of the module is reset before the options are shown, because showing them already
  // loads seats and calculates.
  dm.AccountState = OptNotAccount;
  dm.SeatsPrepared = false;
  ShowOptions();
  // The main module may be absent, so its pointer is tested here and wherever else it is used.
  if (CDTicketOfficeShowTest != nullptr) CDTicketOfficeShowTest->FOrderFormShown = true;
}

// Sale classes take precedence. With neither classes nor sorts loaded, no option is applied and
// just the totals are refreshed.
void TUITicketOfficeOrderShowTest::ShowOptions() {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  if (!dm.cdsSaleClass.Active() || dm.cdsSaleClass.IsEmpty()) {
    if (dm.cdsSaleSort.Active()) SaleSortOptions();
  } else {
    SaleClassOptions();
  }
  ShowTotal();
}

void TUITicketOfficeOrderShowTest::SaleClassOptions() {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  tab_SaleClass->setText(ZEKQString("销售政策"));
  lcbSaleClass->setVisible(true);
  lcbSaleSort->setVisible(false);
  // The regular class when it is offered, else the current one.
  dm.cdsSaleClass.First();
  // Read before Locate, which may move the cursor, so the first row's code stays at hand as the
  // fallback.
  TZEKValue preselected = dm.cdsSaleClass.FieldByName("SALECLASSCODE").Value();
  if (dm.cdsSaleClass.Locate("CNAME", TZEKValue::Text("普通票")))
    preselected = dm.cdsSaleClass.FieldByName("SALECLASSCODE").Value();
  lcbSaleClass->SetKeyValue(preselected);
  // Called directly, so the preselected class takes effect without the clerk opening the list.
  ApplySaleClass();
}

// Applies the chosen class in a fixed order: seats, policy, discount and print settings, then the
// clerk's rights, and the totals last.
void TUITicketOfficeOrderShowTest::ApplySaleClass() {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  // Runs even when no class is chosen, so the seat rows are loaded although the rest is skipped.
  dm.LoadSeatInfo();
  const TZEKValue key = lcbSaleClass->KeyValue();
  const std::string code = key.IsNull() ? std::string() : key.AsString();
  // With no code, or when PolicyCalculate declines, the controls and the shown total stay as they
  // were.
  if (code.empty() || !dm.PolicyCalculate(code)) return;
  TZEKClientDataSet& levels = dm.ClassLevels();
  // Holds back the discount handler, which would otherwise run SetOrderDiscountAndMoney over the
  // amounts PolicyCalculate has just worked out.
  FFilling = true;
  if (levels.IsEmpty() || levels.FieldByName("DISCOUNT").IsNull()) {
    EdtDiscount->clear();
    EdtDiscount->setEnabled(false);
  } else {
    EdtDiscount->setEnabled(true);
    EdtDiscount->setText(ZEKQString(levels.FieldByName("DISCOUNT").AsString()));
  }
  FFilling = false;
  // A change here fires the toggled handler, which enables or disables both radio buttons; the
  // rights applied further down must therefore come later.
  cbPrintPrice->setChecked(TextIsTrue(dm.cdsSaleClass.FieldByName("ISPRINTED").AsString()));
  const bool original = TextIsTrue(dm.cdsSaleClass.FieldByName("ISPRINTORIGINALLY").AsString());
  rbFormerlyPrice->setChecked(original);
  rbDiscountPrice->setChecked(!original);
  // Both start as false, so a right that SaleClassPrivilegeApply does not grant leaves its
  // controls locked.
  bool changeDiscount = false, changePrint = false;
  dm.SaleClassPrivilegeApply(changeDiscount, changePrint);
  // Overrides the enabling done above from the DISCOUNT field: the last word belongs to the
  // clerk's right, not to the policy.
  EdtDiscount->setEnabled(changeDiscount);
  cbPrintPrice->setEnabled(changePrint);
  rbFormerlyPrice->setEnabled(changePrint);
  rbDiscountPrice->setEnabled(changePrint);
  ShowTotal();
}

void TUITicketOfficeOrderShowTest::SaleSortOptions() {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  dm.LoadSeatInfo();
  tab_SaleClass->setText(ZEKQString("销售类别"));
  lcbSaleClass->setVisible(false);
  lcbSaleSort->setVisible(true);
  // A booking goes by CanFreeDiscount and a sale by CanChangeDiscount. This holds until
  // ApplySaleSort sets the field again for the sort it applies.
  EdtDiscount->setEnabled(Booking ? HandOver.CanFreeDiscount : HandOver.CanChangeDiscount);
  cbPrintPrice->setEnabled(HandOver.CanTicketPrice);
  // Set explicitly because the toggled handler runs only when the check box changes, not for the
  // state it already has.
  rbFormerlyPrice->setEnabled(cbPrintPrice->isChecked());
  rbDiscountPrice->setEnabled(cbPrintPrice->isChecked());
  // Sort "01" is preselected and applied at once, as with the preselected sale class.
  lcbSaleSort->SetKeyValue(TZEKValue::Text("01"));
  if (!lcbSaleSort->KeyValue().IsNull()) ApplySaleSort();
}

// Also called for the sale window when the clerk closes the list.
void TUITicketOfficeOrderShowTest::ApplySaleSort() {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  const std::string sort = ZEKTrim(lcbSaleSort->KeyValue().AsString());
  // Locate does more than test: it leaves the cursor on the chosen row, from which the discount is
  // read here and the sort code later in CurrentSortCode. It gets the key untrimmed, while the
  // trimmed text serves the comparison with "08".
  if (sort.empty() || !dm.cdsSaleSort.Locate("SORTCODE", lcbSaleSort->KeyValue())) return;
  // FFilling is not set, so a new, non-empty discount passes through the handler and reaches the
  // module before SaleSortCalculate. An unchanged or empty text does nothing there, and
  // SaleSortCalculate runs in each case.
  EdtDiscount->setText(ZEKQString(dm.cdsSaleSort.FieldByName("DISCOUNT").AsString()));
  // For sort "08" the discount stays fixed whatever the clerk's right.
  EdtDiscount->setEnabled(HandOver.CanFreeDiscount && sort != "08");
  dm.SaleSortCalculate();
  ShowTotal();
}

// Settles first and prints afterwards. False means the order was not settled, and the caller then
// closes the window; true comes only after the printing and done().
bool TUITicketOfficeOrderShowTest::SaleAccountPrint() {
  TCDTicketOfficeOrderShowTest& dm = *FModule;
  const auto progress = [this](const std::string& text) {
    lblProgress->setText(ZEKQString(text));
    // Draws at once, because an ordinary update would wait for the event loop, which does not run
    // while this method is busy.
    lblProgress->repaint();
  };
  // Comes before the settlement, so a sale over the limit is stopped while nothing has been
  // booked.
  if (!dm.CheckMaxSaleMoney()) return false;
  pbProgress->setValue(10);
  // Read from the controls at the last moment, so the clerk's final choice is the one handed over
  // before settling and printing.
  dm.SetOrderPrintOption(cbPrintPrice->isChecked(), rbFormerlyPrice->isChecked());
  const std::uint64_t start = ZEKTickCount();
  if (!dm.SaleAccount(CurrentSortCode(), progress)) return false;
  // Covers the settlement only; the printing that follows is not timed.
  ShowUsedTime(static_cast<std::int64_t>(ZEKTickCount() - start));
  // From here on the bar counts seats instead of the rough start value: with 3 seat rows it runs
  // from 0 to 3, one step per text that PrintTickets reports.
  pbProgress->setMaximum(dm.cdsSeatInfo.RecordCount());
  pbProgress->setValue(0);
  dm.PrintTickets(*tf, [this, &progress](const std::string& text) {
    progress(text);
    pbProgress->setValue(pbProgress->value() + 1);
  });
  if (CDTicketOfficeShowTest != nullptr) CDTicketOfficeShowTest->SeatMap()->ClearSelection();
  ShowPromptMessage("出票完毕!", "操作提示");
  done(QDialog::Accepted);
  return true;
}

// Both buttons are disabled during the run so that a second click cannot settle the order again.
void TUITicketOfficeOrderShowTest::actAccountPrintExecute() {
  actAccountPrint->SetEnabled(false);
  actReleaseSeat->SetEnabled(false);
  // Stays false if SaleAccountPrint ends with an error, so an error is handled like a refusal.
  bool ok = false;
  CallShowingErrors([&] { ok = SaleAccountPrint(); });
  actAccountPrint->SetEnabled(true);
  actReleaseSeat->SetEnabled(true);
  // A failed sale does not leave the window open for another try: it closes as rejected, and the
  // seats are handed to FormClose.
  if (!ok) actReleaseSeatExecute();
}

void TUITicketOfficeOrderShowTest::actReleaseSeatExecute() {
  // FormClose gives the seats back.
  done(QDialog::Rejected);
}

void TUITicketOfficeOrderShowTest::FormClose() {
  // However the window is closed, an order left unsettled gives its seats back.
  bool released = false;
  // Called after every outcome, a completed sale included, so it is left to the module to tell
  // whether there is something to release. The seat map's selection is cleared only if the call
  // ended without an error and the seats were really released; otherwise the clerk still sees them
  // selected.
  if (CallShowingErrors([&] { released = FModule->ReleaseSeat(); }) && released && CDTicketOfficeShowTest != nullptr)
    CDTicketOfficeShowTest->SeatMap()->ClearSelection();
}

}  // namespace zek::autosale
