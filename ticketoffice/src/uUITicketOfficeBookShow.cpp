/*
 * Runs the booking dialog, in which a clerk turns the chosen seats into a reservation. The window
 * owns widgets and the module holds the order: the module calls OnReadEntries to pull the typed
 * values through PutEntries, and calls back through OnClassApplied, OnDone and OnClose to refresh
 * or end the window. Setters fill the module with rights and product texts and have to run before
 * FormShow, which reads some of them while choosing defaults. The picked member, the sale class
 * and the fetch way are shared state that several handlers change. Closing without a successful
 * booking releases the seats.
 */
#include "zek/ticketoffice/uUITicketOfficeBookShow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <stdexcept>

#include "zek/data/ZEKMoney.h"
#include "zek/ticketoffice/ZEKTicketOfficeOrderShared.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/ZEKDataSource.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"
#include "zek/ui/ZEKNamed.h"

namespace zek {

TUITicketOfficeBookShow* UITicketOfficeBookShow = nullptr;

namespace {

QLabel* NewCaption(QWidget* parent, const char* text) { return new QLabel(ZEKQString(text), parent); }

// The picker is bound to a list but to no record field, so its choice lives in KeyValue() until
// PutEntries or a handler reads it.
TZEKDBLookupComboBox* Picker(QWidget* parent, const char* name, TZEKDataSource* list, const char* key,
                             const char* shown) {
  auto* box = ZEKNamed(new TZEKDBLookupComboBox(parent), name);
  box->SetListSource(list);
  box->SetKeyField(key);
  box->SetListField(shown);
  return box;
}

}  // namespace

TUITicketOfficeBookShow::TUITicketOfficeBookShow(const TZEKSaleHandOver& handOver, const TZEKSeatWindowData& seatWindow,
                                                 QWidget* parent)
    : TZEKDialog(parent) {
  SetName("UITicketOfficeBookShow");
  SetCaption(kBookShowCaption);
  // The module has to exist before the data sources below, since they are built on the addresses
  // of its data sets and those of its shared module.
  FDataModule = new TCDTicketOfficeBookShow(this, handOver, seatWindow);
  BindDataModule(this, FDataModule);
  TCDTicketOfficeBookShow& dm = *FDataModule;
  // The module gets the new context before the fetch ways are asked for, so that GetFetchWay does
  // not run under the former one.
  SnapIn()->OnContextChange = [this](const std::string& context) {
    FDataModule->SetContext(context);
    FDataModule->GetFetchWay();
  };
  dsOrder = new TZEKDataSource(&dm.cdsOrder, this);
  dsSeatInfo = new TZEKDataSource(&dm.cdsSeatInfo, this);
  dsFetchWay = new TZEKDataSource(&dm.cdsFetchWay, this);
  dsClientLevel = new TZEKDataSource(&dm.cdsClientLevel, this);
  TTicketOfficeShowDM& shared = dm.Shared();
  dsIDType = new TZEKDataSource(&shared.cdsIDTypeBrief, this);
  dsSearchIndex = new TZEKDataSource(&shared.cdsSearchMemIndex, this);
  dsSaleClass = new TZEKDataSource(&shared.cdsSaleClass, this);

  // ---- 订单信息 ----
  auto* gbOrder = ZEKNamed(new QGroupBox(ZEKQString("订单信息"), this), "gbOrder");
  auto* order = new QGridLayout(gbOrder);
  lblOrderCode = ZEKNamed(new TZEKDBText(gbOrder), "lblOrderCode");
  lblOrderCode->SetDataSource(dsOrder);
  lblOrderCode->SetDataField("ORDERCODE");
  lblCreateTime = ZEKNamed(new TZEKDBText(gbOrder), "lblCreateTime");
  lblCreateTime->SetDataSource(dsOrder);
  lblCreateTime->SetDataField("CREATETIME");
  // This is a plain label and not a bound text, because the product name comes from the hand-over
  // and SetFullProductName, not from the order record.
  lblProductName = ZEKNamed(new QLabel(gbOrder), "lblProductName");
  lblSeatCount = ZEKNamed(new TZEKDBText(gbOrder), "lblSeatCount");
  lblSeatCount->SetDataSource(dsOrder);
  lblSeatCount->SetDataField("SEATCOUNT");
  lbPrice = ZEKNamed(new QLabel(gbOrder), "lbPrice");
  order->addWidget(NewCaption(gbOrder, "订 单 号"), 0, 0);
  order->addWidget(lblOrderCode, 0, 1);
  order->addWidget(NewCaption(gbOrder, "订单时间"), 0, 2);
  order->addWidget(lblCreateTime, 0, 3);
  order->addWidget(NewCaption(gbOrder, "演    出"), 1, 0);
  order->addWidget(lblProductName, 1, 1, 1, 3);
  order->addWidget(NewCaption(gbOrder, "总  张  数"), 2, 0);
  order->addWidget(lblSeatCount, 2, 1);
  order->addWidget(NewCaption(gbOrder, "总  金  额"), 2, 2);
  auto* price = new QHBoxLayout;
  price->addWidget(lbPrice);
  price->addWidget(NewCaption(gbOrder, "元"));
  price->addStretch();
  order->addLayout(price, 2, 3);

  // ---- 客户信息 ----
  auto* gbClient = ZEKNamed(new QGroupBox(ZEKQString("客户信息"), this), "gbClient");
  auto* client = new QVBoxLayout(gbClient);
  pcClient = ZEKNamed(new QTabWidget(gbClient), "pcClient");
  tsBook = ZEKNamed(new QWidget(pcClient), "tsBook");
  auto* book = new QGridLayout(tsBook);
  Edt_Name = ZEKNamed(new QLineEdit(tsBook), "Edt_Name");
  Edt_Name->setMaxLength(20);
  // Neither radio button is checked at the start, so a booking can be made with no sex given;
  // PutEntries then sends an empty text.
  rb_Men = ZEKNamed(new QRadioButton(ZEKQString("男"), tsBook), "rb_Men");
  rb_woman = ZEKNamed(new QRadioButton(ZEKQString("女"), tsBook), "rb_woman");
  Edt_Tel = ZEKNamed(new QLineEdit(tsBook), "Edt_Tel");
  Edt_Tel->setMaxLength(24);
  Edt_CellPhone = ZEKNamed(new QLineEdit(tsBook), "Edt_CellPhone");
  Edt_CellPhone->setMaxLength(24);
  DBCB_IdentType = Picker(tsBook, "DBCB_IdentType", dsIDType, "IDENTTYPEID", "IDENTTYPENAME");
  edt_IdentityNumber = ZEKNamed(new QLineEdit(tsBook), "edt_IdentityNumber");
  edt_IdentityNumber->setMaxLength(32);
  lcbClientLevel = Picker(tsBook, "lcbClientLevel", dsClientLevel, "ClientLevel", "LevelName");
  auto* nameLabel = NewCaption(tsBook, "姓名：");
  nameLabel->setStyleSheet("color: blue");
  book->addWidget(nameLabel, 0, 0);
  book->addWidget(Edt_Name, 0, 1);
  book->addWidget(NewCaption(tsBook, "性别："), 0, 2);
  auto* sex = new QHBoxLayout;
  sex->addWidget(rb_Men);
  sex->addWidget(rb_woman);
  book->addLayout(sex, 0, 3);
  book->addWidget(NewCaption(tsBook, "固定电话："), 1, 0);
  book->addWidget(Edt_Tel, 1, 1);
  book->addWidget(NewCaption(tsBook, "手机："), 1, 2);
  book->addWidget(Edt_CellPhone, 1, 3);
  book->addWidget(NewCaption(tsBook, "证件类型："), 2, 0);
  book->addWidget(DBCB_IdentType, 2, 1);
  book->addWidget(NewCaption(tsBook, "证件号码："), 2, 2);
  book->addWidget(edt_IdentityNumber, 2, 3);
  book->addWidget(NewCaption(tsBook, "级别："), 3, 0);
  book->addWidget(lcbClientLevel, 3, 1);
  pcClient->addTab(tsBook, ZEKQString("预定"));

  tsMemberBook = ZEKNamed(new QWidget(pcClient), "tsMemberBook");
  auto* member = new QGridLayout(tsMemberBook);
  cbSearchConditionType = Picker(tsMemberBook, "cbSearchConditionType", dsSearchIndex, "IndexNum", "IndexName");
  cbSearchConditionType->OnCloseUp = [this] { CallShowingErrors([this] { cbSearchConditionTypeClick(); }); };
  // It uses the same identity type list as the booking page but another key: CERTIFICATETYPE here,
  // IDENTTYPEID there. The two pickers' values are therefore not interchangeable.
  lcbMemberIdentType =
      Picker(tsMemberBook, "lcbMemberIdentType", dsIDType, "CERTIFICATETYPE", "IDENTTYPENAME");
  // Hidden at first, because the preselected search kind is "CarID"; cbSearchConditionTypeClick
  // shows it for "IdentTypeID".
  lcbMemberIdentType->setVisible(false);
  etSearchCondition = ZEKNamed(new QLineEdit(tsMemberBook), "etSearchCondition");
  btnSearchMember = ZEKNamed(new QPushButton(tsMemberBook), "btnSearchMember");
  BindButton(btnSearchMember, dm.actSearchMember);
  LB_ValidMember = ZEKNamed(new QLabel(tsMemberBook), "LB_ValidMember");
  LB_ValidMember->setStyleSheet("color: blue");
  VST_MemberInfo = ZEKNamed(new QTreeView(tsMemberBook), "VST_MemberInfo");
  ZEKShowMemberTree(*VST_MemberInfo, dm.MemberTree);
  member->addWidget(cbSearchConditionType, 0, 0);
  member->addWidget(lcbMemberIdentType, 0, 1);
  member->addWidget(etSearchCondition, 0, 2);
  member->addWidget(btnSearchMember, 0, 3);
  member->addWidget(LB_ValidMember, 1, 0, 1, 4);
  member->addWidget(VST_MemberInfo, 2, 0, 1, 4);
  pcClient->addTab(tsMemberBook, ZEKQString("会员预定"));
  // Connected after both pages are added. QTabWidget emits currentChanged when its first tab goes
  // in, and an earlier connection would run pcClientChange while the window is still half built.
  connect(pcClient, &QTabWidget::currentChanged, this, [this] { CallShowingErrors([this] { pcClientChange(); }); });
  // A QTreeView has no selection model until it is given a model, so this has to follow
  // ZEKShowMemberTree. Giving the tree another model later would create a new selection model, and
  // this connection would stay with the old one.
  connect(VST_MemberInfo->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& node) { CallShowingErrors([&] { VST_MemberInfoChange(node); }); });
  client->addWidget(pcClient);

  auto* delivery = new QGridLayout;
  lcbFetchWay = Picker(gbClient, "lcbFetchWay", dsFetchWay, "FetchType", "FetchName");
  lcbFetchWay->OnCloseUp = [this] { CallShowingErrors([this] { lcbFetchWayClick(); }); };
  lblFetchContext = ZEKNamed(NewCaption(gbClient, "配送地址："), "lblFetchContext");
  Edt_FetchContext = ZEKNamed(new QLineEdit(gbClient), "Edt_FetchContext");
  Edt_FetchContext->setMaxLength(100);
  // Both start hidden to agree with fetch way "1", which InitializeParameters preselects and for
  // which lcbFetchWayClick hides them too.
  lblFetchContext->setVisible(false);
  Edt_FetchContext->setVisible(false);
  Edt_InvoiceHead = ZEKNamed(new QLineEdit(gbClient), "Edt_InvoiceHead");
  Edt_InvoiceHead->setMaxLength(64);
  Edt_Comment = ZEKNamed(new QLineEdit(gbClient), "Edt_Comment");
  Edt_Comment->setMaxLength(128);
  delivery->addWidget(NewCaption(gbClient, "配送方式："), 0, 0);
  delivery->addWidget(lcbFetchWay, 0, 1);
  delivery->addWidget(lblFetchContext, 0, 2);
  delivery->addWidget(Edt_FetchContext, 0, 3);
  delivery->addWidget(NewCaption(gbClient, "订单发票抬头："), 1, 0);
  delivery->addWidget(Edt_InvoiceHead, 1, 1, 1, 3);
  delivery->addWidget(NewCaption(gbClient, "备注："), 2, 0);
  delivery->addWidget(Edt_Comment, 2, 1, 1, 3);
  client->addLayout(delivery);

  // ---- 销售信息 ----
  auto* gbSale = ZEKNamed(new QGroupBox(ZEKQString("销售信息"), this), "gbSale");
  auto* sale = new QGridLayout(gbSale);
  lblSaleClass = ZEKNamed(NewCaption(gbSale, "销售政策："), "lblSaleClass");
  lcbSaleClass = Picker(gbSale, "lcbSaleClass", dsSaleClass, "SALECLASSCODE", "LISTSALECLASS");
  lcbSaleClass->OnCloseUp = [this] { CallShowingErrors([this] { lcbSaleClassClick(); }); };
  EdtDiscount = ZEKNamed(new QLineEdit(gbSale), "EdtDiscount");
  // The pattern refuses a plus or minus sign and lets other characters through, letters included,
  // so the text is not yet known to be a number.
  EdtDiscount->setValidator(new QRegularExpressionValidator(QRegularExpression("[^+-]*"), EdtDiscount));
  // textEdited fires for typing but not for setText, so writing a discount into the edit from code
  // does not start another calculation.
  connect(EdtDiscount, &QLineEdit::textEdited, this, [this] { CallShowingErrors([this] { EdtDiscountChange(); }); });
  cbPrintPrice = ZEKNamed(new QCheckBox(ZEKQString("打印票价"), gbSale), "cbPrintPrice");
  rbFormerlyPrice = ZEKNamed(new QRadioButton(ZEKQString("原价"), gbSale), "rbFormerlyPrice");
  rbDiscountPrice = ZEKNamed(new QRadioButton(ZEKQString("折扣后票价"), gbSale), "rbDiscountPrice");
  rbDiscountPrice->setChecked(true);
  // clicked reports the clerk's own clicks only. Code that calls setChecked on the box has to set
  // the two radio buttons' enabled state itself.
  connect(cbPrintPrice, &QCheckBox::clicked, this, [this](bool checked) {
    rbFormerlyPrice->setEnabled(checked);
    rbDiscountPrice->setEnabled(checked);
  });
  sale->addWidget(lblSaleClass, 0, 0);
  sale->addWidget(lcbSaleClass, 0, 1, 1, 3);
  sale->addWidget(NewCaption(gbSale, "自由折扣："), 1, 0);
  auto* discount = new QHBoxLayout;
  discount->addWidget(EdtDiscount);
  discount->addWidget(NewCaption(gbSale, "%"));
  sale->addLayout(discount, 1, 1);
  sale->addWidget(cbPrintPrice, 2, 0);
  sale->addWidget(rbFormerlyPrice, 2, 1);
  sale->addWidget(rbDiscountPrice, 2, 2);

  // ---- 座位信息 ----
  auto* gbSeats = ZEKNamed(new QGroupBox(ZEKQString("座位信息"), this), "gbSeats");
  gbSeats->setCheckable(true);
  gbSeats->setChecked(false);  // collapsed at first
  auto* seats = new QVBoxLayout(gbSeats);
  grdSeats = ZEKNamed(new TZEKDBGrid(gbSeats), "grdSeats");
  grdSeats->SetDataSource(dsSeatInfo);
  // The grid is hidden by hand because the toggled signal is connected on the next line, after
  // setChecked(false) has already run. From then on the group's check box shows and hides it.
  grdSeats->setVisible(false);
  connect(gbSeats, &QGroupBox::toggled, grdSeats, &QWidget::setVisible);
  seats->addWidget(grdSeats);

  btnExecute = ZEKNamed(new QPushButton(this), "btnExecute");
  BindButton(btnExecute, dm.actExecute);
  // Enter in one of the line edits runs the booking action, since this is the default button.
  btnExecute->setDefault(true);
  btnClose = ZEKNamed(new QPushButton(this), "btnClose");
  BindButton(btnClose, dm.actReleaseSeat);
  // With autoDefault off, the close button does not become the Enter button when it takes the
  // focus.
  btnClose->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnExecute);
  buttons->addWidget(btnClose);

  // The panels are stacked in list order, so the position of a group on screen is decided here and
  // not by the order in which the groups were built.
  auto* layout = new QVBoxLayout(this);
  for (QGroupBox* panel : {gbOrder, gbClient, gbSale, gbSeats}) layout->addWidget(panel);
  layout->addLayout(buttons);
  resize(720, 760);
  lblProductName->setText(ZEKQString(handOver.FullProductName));

  // The module reads what the clerk entered from here, and this window follows the module.
  dm.OnReadEntries = [this] { PutEntries(); };
  // After a sale class has been applied, the discount edit, print options and price are set again
  // from the module's state.
  dm.OnClassApplied = [this] { ShowClassOptions(); };
  ZEKFollowMemberSearch(dm, VST_MemberInfo, LB_ValidMember, lcbSaleClass);
  // The module decides when the window ends: OnDone becomes an accepted dialog and OnClose a
  // rejected one, which is the result the caller of the dialog sees.
  dm.OnDone = [this] { accept(); };
  dm.OnClose = [this] { reject(); };
}

// Copies the whole form into the module's Entries at the moment the module asks. An edit made
// after that call is not seen until the next one, and a new input field needs a line here to reach
// the booking.
void TUITicketOfficeBookShow::PutEntries() {
  TZEKBookingEntries& e = FDataModule->Entries;
  e.ClientName = Edt_Name->text().toStdString();
  e.Tel = Edt_Tel->text().toStdString();
  e.CellPhone = Edt_CellPhone->text().toStdString();
  // Gives "M", "F", or an empty text when neither button is checked.
  e.Sex = rb_Men->isChecked() ? "M" : rb_woman->isChecked() ? "F" : "";
  e.IdentTypeID = DBCB_IdentType->KeyValue();
  e.IdentCode = edt_IdentityNumber->text().toStdString();
  e.ClientLevel = lcbClientLevel->KeyValue();
  e.Comment = Edt_Comment->text().toStdString();
  e.InvoiceHead = Edt_InvoiceHead->text().toStdString();
  e.FetchWay = FetchWayKey();
  e.FetchContext = Edt_FetchContext->text().toStdString();
  // The two radio states are copied whether or not the box is checked, so PrintDiscounted can be
  // true while PrintPrice is false. A reader of the entries has to look at PrintPrice first.
  e.PrintPrice = cbPrintPrice->isChecked();
  e.PrintOriginal = rbFormerlyPrice->isChecked();
  e.PrintDiscounted = rbDiscountPrice->isChecked();
  // A null key means that no class is picked, which is how InitializeParameters leaves the picker
  // when there is no default class.
  e.SaleClassChosen = !lcbSaleClass->KeyValue().IsNull();
  e.MemberPage = MemberPageActive();
  e.SearchText = etSearchCondition->text().toStdString();
  e.SearchKind = ZEKKeyText(cbSearchConditionType);
  e.DocumentType = ZEKKeyText(lcbMemberIdentType);
}

TUITicketOfficeBookShow::~TUITicketOfficeBookShow() = default;

// Product and section codes go through methods of the module, while the setters further down
// assign its fields directly.
void TUITicketOfficeBookShow::SetProductCode(const std::string& text) { FDataModule->SetProductCode(text); }
void TUITicketOfficeBookShow::SetSectionCode(const std::string& text) { FDataModule->SetSectionCode(text); }

// The name is kept twice, in the module and on the label, so both are written together; assigning
// the module field alone would leave the old name on screen.
void TUITicketOfficeBookShow::SetFullProductName(const std::string& text) {
  FDataModule->FullProductName = text;
  lblProductName->setText(ZEKQString(text));
}

void TUITicketOfficeBookShow::SetProductName(const std::string& text) { FDataModule->ProductName = text; }
void TUITicketOfficeBookShow::SetHappenTime(const std::string& text) { FDataModule->HappenTime = text; }
void TUITicketOfficeBookShow::SetPlaceName(const std::string& text) { FDataModule->PlaceName = text; }
void TUITicketOfficeBookShow::SetCanChangeDiscount(bool value) { FDataModule->CanChangeDiscount = value; }
void TUITicketOfficeBookShow::SetCanFreeDiscount(bool value) { FDataModule->CanFreeDiscount = value; }
void TUITicketOfficeBookShow::SetCanTicketPrice(bool value) { FDataModule->CanTicketPrice = value; }
void TUITicketOfficeBookShow::SetCanPrintOriginal(bool value) { FDataModule->CanPrintOriginal = value; }
// InitializeParameters reads this value to decide on the member page, so setting it after the
// window is shown does not change the tabs.
void TUITicketOfficeBookShow::SetMemberSysEnabled(const std::string& text) { FDataModule->MemberSysEnabled = text; }
void TUITicketOfficeBookShow::SetPostTicketPrice_Sort(int value) { FDataModule->PostTicketPrice_Sort = value; }

void TUITicketOfficeBookShow::OrderGather() { FDataModule->OrderGather(); }

void TUITicketOfficeBookShow::GetSalePolicy() { FDataModule->GetSalePolicy(); }

std::string TUITicketOfficeBookShow::FetchWayKey() const { return ZEKKeyText(lcbFetchWay); }

// Compares page widgets instead of tab numbers, so the answer holds even if tabs are added or
// reordered.
bool TUITicketOfficeBookShow::MemberPageActive() const { return pcClient->currentWidget() == tsMemberBook; }

// The defaults are set before the member tree is prepared. The hourglass object lives to the end
// of the method and so spans both steps.
void TUITicketOfficeBookShow::FormShow() {
  TZEKHourglass hourglass;
  InitializeParameters();
  FDataModule->Impl().InitVST_MemberInfo(FDataModule->MemberTree);
}

void TUITicketOfficeBookShow::FormClose() {
  // A saved booking keeps its seats; every other way out lets them go.
  if (FDataModule->BookState == TBookOption::OptBookSuccess) return;
  // The seat window's selection is cleared only after ReleaseSeat has returned true; if it returns
  // false, the marks stay. ClearSelection is an optional callback, hence the test before the call.
  if (FDataModule->ReleaseSeat() && FDataModule->SeatWindow.ClearSelection) FDataModule->SeatWindow.ClearSelection();
}

// Resets the window and the module for a new booking and applies the default sale class, going
// through the same SaleClassApply call as a choice made by the clerk.
void TUITicketOfficeBookShow::InitializeParameters() {
  TCDTicketOfficeBookShow& dm = *FDataModule;
  dm.Impl().MemberFound = false;
  // Starting from the fail state makes FormClose release the seats unless something has set
  // OptBookSuccess in the meantime.
  dm.BookState = TBookOption::OptBookFail;
  cbSearchConditionType->SetKeyValue(TZEKValue::Text("CarID"));
  lcbFetchWay->SetKeyValue(TZEKValue::Text("1"));
  dm.IsMemberBooking = false;
  lblSaleClass->setText(ZEKQString("销售政策"));
  lcbSaleClass->setVisible(true);
  const std::string defaultClass = ZEKDefaultSaleClass(dm.Shared());
  // An empty default class is turned into a null key, so PutEntries reports SaleClassChosen as
  // false instead of passing on an empty code as a choice.
  lcbSaleClass->SetKeyValue(defaultClass.empty() ? TZEKValue::Null() : TZEKValue::Text(defaultClass));
  // The list is searched by its displayed name to get the key. If the data set is closed or has no
  // such name, the picker keeps its present value.
  if (dm.Shared().cdsIDTypeBrief.Active()) {
    const TZEKValue id =
        dm.Shared().cdsIDTypeBrief.Lookup("IDENTTYPENAME", {TZEKValue::Text("身份证")}, "IDENTTYPEID");
    if (!id.IsNull()) DBCB_IdentType->SetKeyValue(id);
  }
  // Looking up level "3" and asking for the same field back is a test that the level exists.
  // Without it the picker could hold a key that its list does not contain.
  if (dm.cdsClientLevel.Lookup("ClientLevel", {TZEKValue::Text("3")}, "ClientLevel").IsNull() == false)
    lcbClientLevel->SetKeyValue(TZEKValue::Text("3"));
  dm.SaleClassApply(defaultClass);
  Edt_Name->setFocus();
  // Exactly "Y" shows the member page; an empty text or a small "y" hides it.
  pcClient->setTabVisible(pcClient->indexOf(tsMemberBook), dm.MemberSysEnabled == "Y");
}

void TUITicketOfficeBookShow::lcbSaleClassClick() { FDataModule->SaleClassApply(ZEKKeyText(lcbSaleClass)); }

// Passes the widgets themselves to a shared routine, with the order's RECEIVABLES for the price.
// The module calls it through OnClassApplied.
void TUITicketOfficeBookShow::ShowClassOptions() {
  ZEKShowClassOptions({EdtDiscount, cbPrintPrice, rbFormerlyPrice, rbDiscountPrice, lbPrice}, FDataModule->SeatWindow,
                      FDataModule->ctx,
                      FDataModule->MemberType, FDataModule->cdsOrder.FieldByName("RECEIVABLES").AsFloat());
}

// Stops on an empty discount text, leaving the order and the shown price as they were, for
// instance while the clerk has cleared the edit to type a new number.
void TUITicketOfficeBookShow::EdtDiscountChange() {
  const std::string text = ZEKDiscountEditText(EdtDiscount);
  if (text.empty()) return;
  FDataModule->SetOrderDiscountAndMoney(text);
  // RECEIVABLES is read after the module call, so the label shows the amount that the call left in
  // the order.
  lbPrice->setText(ZEKQString(ZEKMoneyNumberText(FDataModule->cdsOrder.FieldByName("RECEIVABLES").AsFloat())));
}

// Switching pages tells the module which kind of booking is under way and sets the sale class
// anew. dm.MemberID is not assigned here, so a member picked earlier is still known when the clerk
// returns to the member page.
void TUITicketOfficeBookShow::pcClientChange() {
  TCDTicketOfficeBookShow& dm = *FDataModule;
  dm.IsMemberBooking = MemberPageActive();
  // An ID of 0 or less stands for no picked member, so there is no address to fill in.
  if (dm.IsMemberBooking && dm.MemberID > 0) Edt_FetchContext->setText(ZEKQString(dm.Impl().GetMemberAddress()));
  // Both switches pass "0" for member and type, so the class is set without a particular member;
  // the last argument tells whether the member page is showing.
  dm.SetMemberSaleClass("0", "0", dm.IsMemberBooking);
  if (dm.IsMemberBooking) LB_ValidMember->clear();
}

// One edit serves two purposes. Way "1" needs neither and hides it, the partner way takes an order
// password of up to 12 characters, and every other way takes a delivery address of up to 100.
void TUITicketOfficeBookShow::lcbFetchWayClick() {
  const std::string key = FetchWayKey();
  if (key == "1") {
    lblFetchContext->setVisible(false);
    Edt_FetchContext->setVisible(false);
    return;
  }
  // Emptied before its meaning changes. QLineEdit cuts its text when the limit shrinks, so a
  // 30-character address would otherwise remain as a 12-character password.
  Edt_FetchContext->clear();
  if (key == kFetchWayPartner) {
    lblFetchContext->setText(ZEKQString("订单密码："));
    Edt_FetchContext->setMaxLength(12);
  } else {
    lblFetchContext->setText(ZEKQString("配送地址："));
    Edt_FetchContext->setMaxLength(100);
    // The address is filled in only on the member page with a picked member; otherwise the clerk
    // starts with an empty edit.
    if (FDataModule->MemberID > 0 && MemberPageActive())
      Edt_FetchContext->setText(ZEKQString(FDataModule->Impl().GetMemberAddress()));
  }
  lblFetchContext->setVisible(true);
  Edt_FetchContext->setVisible(true);
  Edt_FetchContext->setFocus();
}

// The shared helper reacts to the new search kind and returns its key. With "IdentTypeID" the
// document type is needed as well, so its picker appears; with "CarID" it is hidden.
void TUITicketOfficeBookShow::cbSearchConditionTypeClick() {
  const std::string kind = ZEKSearchKindChanged(FDataModule->Impl(), cbSearchConditionType, etSearchCondition, LB_ValidMember);
  lcbMemberIdentType->setVisible(kind == "IdentTypeID");
}

// Makes the row the clerk moved to the booking's member. When ZEKPickedMember returns false, the
// former member stays in place with its class and address.
void TUITicketOfficeBookShow::VST_MemberInfoChange(const QModelIndex& node) {
  TMemberInfoNodeData member;
  int id = -1;
  if (!ZEKPickedMember(node, member, id)) return;
  TCDTicketOfficeBookShow& dm = *FDataModule;
  PickedMemberID = id;
  PickedMemberType = member.MemberType;
  dm.MemberID = PickedMemberID;
  dm.MemberType = member.MemberType;
  // An ID below 1 leaves the sale class alone, though the row and the address below are still
  // updated.
  if (PickedMemberID >= 1 && dm.MemberID > 0) dm.SetMemberSaleClass(member.MemberID, member.MemberType, true);
  // GetMemberAddress is called without naming a member, so the row and the member ID are stored in
  // the module before the call.
  dm.Impl().MemberIndex = node.row();
  Edt_FetchContext->setText(ZEKQString(dm.Impl().GetMemberAddress()));
}

}  // namespace zek
