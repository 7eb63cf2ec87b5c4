/*
 * Runs the sale dialog, where seats are priced, paid for and printed. The module holds the order,
 * its account and the seat list. The settlement object obtained from the module reports progress,
 * elapsed time and completion through callbacks set in the constructor. Before acting, the module
 * pulls the clerk's choices through PutEntries, and after a sale class is applied it has the
 * window refresh its discount and price controls. The setters have to run before FormShow, because
 * the defaults chosen there depend on them. The change due is recomputed from the order and
 * account records whenever the paid amount is edited.
 */
#include "zek/ticketoffice/uUITicketOfficeOrderShow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QRegularExpressionValidator>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "zek/data/ZEKMoney.h"
#include "zek/domain/sale/ZEKSaleTexts.h"
#include "zek/ticketoffice/uCDTicketOfficeOrderShow.h"
#include "zek/ticketoffice/ZEKTicketOfficeOrderSettlement.h"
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

TUITicketOfficeOrderShow* UITicketOfficeOrderShow = nullptr;

namespace {

// The object name is set along with the caption, so that even fixed labels can be found by name.
QLabel* NewLabel(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(ZEKQString(caption), parent);
  label->setObjectName(name);
  return label;
}

// A caption, then the amount with its unit in the next cell.
void AddAmount(QGridLayout* grid, int row, int column, QLabel* caption, QLabel* amount, QLabel* unit) {
  // The caption takes the given column and the amount the one after it, so a call with row 2,
  // column 2 fills cells (2,2) and (2,3). The stretch at the end keeps the unit close to the
  // number when the column is wide.
  grid->addWidget(caption, row, column);
  auto* cell = new QHBoxLayout;
  cell->addWidget(amount);
  cell->addWidget(unit);
  cell->addStretch();
  grid->addLayout(cell, row, column + 1);
}

}  // namespace

TUITicketOfficeOrderShow::TUITicketOfficeOrderShow(const TZEKSaleHandOver& handOver, const TZEKSeatWindowData& seatWindow,
                                                   QWidget* parent)
    : TZEKDialog(parent) {
  SetName("UITicketOfficeOrderShow");
  SetCaption(kOrderShowCaption);
  // No title-bar buttons: the window is left through "关闭" (or Escape), which releases.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Created before the data sources, because each of them is built on the address of a data set
  // held by this module or its shared module.
  FDataModule = new TCDTicketOfficeOrderShow(this, handOver, seatWindow);
  BindDataModule(this, FDataModule);
  TCDTicketOfficeOrderShow& dm = *FDataModule;
  dsOrder = new TZEKDataSource(&dm.cdsOrder, this);
  dsOrderAccount = new TZEKDataSource(&dm.cdsOrderAccount, this);
  dsSeatInfo = new TZEKDataSource(&dm.cdsSeatInfo, this);
  dsPayMode = new TZEKDataSource(&dm.cdsPayModeBrief, this);
  TTicketOfficeShowDM& shared = dm.Shared();
  dsSearchIndex = new TZEKDataSource(&shared.cdsSearchMemIndex, this);
  dsIDType = new TZEKDataSource(&shared.cdsIDTypeBrief, this);
  dsSaleClass = new TZEKDataSource(&shared.cdsSaleClass, this);

  // ---- 订单信息 ----
  gbOrder = ZEKNamed(new QGroupBox(ZEKQString("订单信息"), this), "gbOrder");
  auto* order = new QGridLayout(gbOrder);
  lblOrderCode = ZEKNamed(new TZEKDBText(gbOrder), "lblOrderCode");
  lblOrderCode->SetDataSource(dsOrder);
  lblOrderCode->SetDataField("ORDERCODE");
  lblProductName = ZEKNamed(new QLabel(gbOrder), "lblProductName");
  lblCreateTime = ZEKNamed(new TZEKDBText(gbOrder), "lblCreateTime");
  lblCreateTime->SetDataSource(dsOrder);
  lblCreateTime->SetDataField("CREATETIME");
  lblSeatCount = ZEKNamed(new TZEKDBText(gbOrder), "lblSeatCount");
  lblSeatCount->SetDataSource(dsOrder);
  lblSeatCount->SetDataField("SEATCOUNT");
  // The price is a plain label written by ShowClassOptions and EdtDiscountChange. It does not
  // follow the order record by itself, unlike lblReceivables, which is bound to RECEIVABLES.
  lbPrice = ZEKNamed(new QLabel(gbOrder), "lbPrice");
  order->addWidget(NewLabel(gbOrder, "lblOrderCodeCaption", "订 单 号："), 0, 0);
  order->addWidget(lblOrderCode, 0, 1);
  order->addWidget(NewLabel(gbOrder, "lblProductCaption", "演  出："), 0, 2);
  order->addWidget(lblProductName, 0, 3);
  order->addWidget(NewLabel(gbOrder, "lblTimeCaption", "订单时间："), 1, 0);
  order->addWidget(lblCreateTime, 1, 1);
  order->addWidget(NewLabel(gbOrder, "lblSeatCountCaption", "总  张  数"), 1, 2);
  order->addWidget(lblSeatCount, 1, 3);
  AddAmount(order, 2, 2, NewLabel(gbOrder, "lblPriceCaption", "总  金  额"), lbPrice, NewLabel(gbOrder, "lblYuan", "元"));

  // ---- 客户信息: 会员售票 ----
  gbClient = ZEKNamed(new QGroupBox(ZEKQString("客户信息"), this), "gbClient");
  auto* client = new QVBoxLayout(gbClient);
  auto* page = ZEKNamed(new QGroupBox(ZEKQString("会员售票"), gbClient), "tsMemberSale");
  client->addWidget(page);
  auto* member = new QGridLayout(page);
  DBLCB_SearchIndex = ZEKNamed(new TZEKDBLookupComboBox(page), "DBLCB_SearchIndex");
  DBLCB_SearchIndex->SetListSource(dsSearchIndex);
  DBLCB_SearchIndex->SetKeyField("IndexNum");
  DBLCB_SearchIndex->SetListField("IndexName");
  DBLCB_SearchIndex->OnCloseUp = [this] { CallShowingErrors([this] { DBLCB_SearchIndexClick(); }); };
  lblIdentType = NewLabel(page, "lblIdentType", "证件类型：");
  DBLookupComboBox4 = ZEKNamed(new TZEKDBLookupComboBox(page), "DBLookupComboBox4");
  DBLookupComboBox4->SetListSource(dsIDType);
  // The picker yields CERTIFICATETYPE and not the type's ID; PutEntries hands that key to the
  // module as DocumentType.
  DBLookupComboBox4->SetKeyField("CERTIFICATETYPE");
  DBLookupComboBox4->SetListField("IDENTTYPENAME");
  lblSearchCondition = NewLabel(page, "lblSearchCondition", "请输入查询内容：");
  etSearchCondition = ZEKNamed(new QLineEdit(page), "etSearchCondition");
  etSearchCondition->setAlignment(Qt::AlignLeft);
  btnSearchMember = ZEKNamed(new QPushButton(page), "btnSearchMember");
  BindButton(btnSearchMember, dm.actSearchMember);
  // Enter searches from the search edit only: as the dialog's default button the search
  // would run from 实收金额 or 自由折扣 too, and its class reset undo what was typed there.
  btnSearchMember->setAutoDefault(false);
  // Enter presses the button instead of calling the search directly, so the search does not start
  // while the button is disabled.
  connect(etSearchCondition, &QLineEdit::returnPressed, this, [this] {
    if (btnSearchMember->isEnabled()) btnSearchMember->click();
  });
  LB_ValidMember = NewLabel(page, "LB_ValidMember", "无效的会员!");
  LB_ValidMember->setStyleSheet("color: blue");
  // The warning text is ready from the start but hidden; the member search helpers below receive
  // this label to work with.
  LB_ValidMember->setVisible(false);
  VST_MemberInfo = ZEKNamed(new QTreeView(page), "VST_MemberInfo");
  ZEKShowMemberTree(*VST_MemberInfo, dm.MemberTree);
  member->addWidget(NewLabel(page, "lblSearchIndex", "请选择查询条件："), 0, 0);
  member->addWidget(DBLCB_SearchIndex, 0, 1);
  member->addWidget(lblIdentType, 0, 2);
  member->addWidget(DBLookupComboBox4, 0, 3);
  member->addWidget(lblSearchCondition, 1, 0);
  member->addWidget(etSearchCondition, 1, 1, 1, 3);
  member->addWidget(btnSearchMember, 1, 4);
  member->addWidget(LB_ValidMember, 2, 0, 1, 5);
  member->addWidget(VST_MemberInfo, 3, 0, 1, 5);
  // Hidden to match the search kind "CarID" that InitializeParameters selects;
  // DBLCB_SearchIndexClick shows the pair for "IdentTypeID".
  lblIdentType->setVisible(false);
  DBLookupComboBox4->setVisible(false);
  // This has to come after ZEKShowMemberTree, since a QTreeView without a model has no selection
  // model to connect to. The handler runs inside CallShowingErrors, as an exception must not leave
  // a Qt slot.
  connect(VST_MemberInfo->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& node) { CallShowingErrors([&] { VST_MemberInfoChange(node); }); });

  // ---- 销售信息 ----
  gbSale = ZEKNamed(new QGroupBox(ZEKQString("销售信息"), this), "gbSale");
  auto* sale = new QGridLayout(gbSale);
  lblSaleClass = NewLabel(gbSale, "lblSaleClass", "销售政策：");
  lcbSaleClass = ZEKNamed(new TZEKDBLookupComboBox(gbSale), "lcbSaleClass");
  lcbSaleClass->SetListSource(dsSaleClass);
  lcbSaleClass->SetKeyField("SALECLASSCODE");
  lcbSaleClass->SetListField("LISTSALECLASS");
  // A class that cannot be priced (or a server that cannot be asked) is told, not thrown
  // through the event loop.
  lcbSaleClass->OnCloseUp = [this] { CallShowingErrors([this] { lcbSaleClassClick(); }); };
  EdtDiscount = ZEKNamed(new QLineEdit(gbSale), "EdtDiscount");
  // A sign typed into the discount is discarded; anything else reaches the conversion.
  EdtDiscount->setValidator(new QRegularExpressionValidator(QRegularExpression("[^+-]*"), EdtDiscount));
  // textEdited is raised by typing and not by setText, so a discount written by ShowClassOptions
  // does not come back as an edit.
  connect(EdtDiscount, &QLineEdit::textEdited, this, [this] { CallShowingErrors([this] { EdtDiscountChange(); }); });
  lblReceivables = ZEKNamed(new TZEKDBText(gbSale), "lblReceivables");
  // The formatter is in place before the field is bound, so the first amount shown is already
  // formatted as money.
  lblReceivables->OnGetText = ZEKMoneyCellText;
  lblReceivables->SetDataSource(dsOrder);
  lblReceivables->SetDataField("RECEIVABLES");
  cbPrintPrice = ZEKNamed(new QCheckBox(ZEKQString("打印票价"), gbSale), "cbPrintPrice");
  // Until a sale class is applied, the print choice is fixed to printing the discounted price: the
  // box is checked, rbDiscountPrice is selected, and all three controls are disabled.
  cbPrintPrice->setChecked(true);
  cbPrintPrice->setEnabled(false);
  rbFormerlyPrice = ZEKNamed(new QRadioButton(ZEKQString("原价"), gbSale), "rbFormerlyPrice");
  rbDiscountPrice = ZEKNamed(new QRadioButton(ZEKQString("折扣后票价"), gbSale), "rbDiscountPrice");
  rbDiscountPrice->setChecked(true);
  rbFormerlyPrice->setEnabled(false);
  rbDiscountPrice->setEnabled(false);
  lblTime = ZEKNamed(new QLabel(gbSale), "lblTime");
  sale->addWidget(lblSaleClass, 0, 0);
  sale->addWidget(lcbSaleClass, 0, 1, 1, 3);
  sale->addWidget(NewLabel(gbSale, "lblDiscount", "自由折扣："), 1, 0);
  auto* discount = new QHBoxLayout;
  discount->addWidget(EdtDiscount);
  discount->addWidget(NewLabel(gbSale, "lblPercent", "%"));
  sale->addLayout(discount, 1, 1);
  sale->addWidget(NewLabel(gbSale, "lblReceivablesCaption", "应收金额："), 1, 2);
  sale->addWidget(lblReceivables, 1, 3);
  sale->addWidget(cbPrintPrice, 2, 0);
  sale->addWidget(rbFormerlyPrice, 2, 1);
  sale->addWidget(rbDiscountPrice, 2, 2);
  sale->addWidget(lblTime, 2, 3);

  // ---- 出票信息 ----
  gbOutput = ZEKNamed(new QGroupBox(ZEKQString("出票信息"), this), "gbOutput");
  auto* output = new QGridLayout(gbOutput);
  DBLCB_PayMode = ZEKNamed(new TZEKDBLookupComboBox(gbOutput), "DBLCB_PayMode");
  DBLCB_PayMode->SetListSource(dsPayMode);
  DBLCB_PayMode->SetKeyField("PayModeCode");
  DBLCB_PayMode->SetListField("CName");
  DBERealPrice = ZEKNamed(new TZEKDBEdit(gbOutput), "DBERealPrice");
  DBERealPrice->SetDataSource(dsOrderAccount);
  DBERealPrice->SetDataField("RELACCEPTABLES");
  // After the edit has written the field, and on every other change of its text.
  connect(DBERealPrice, &QLineEdit::textChanged, this, [this] { CallShowingErrors([this] { DBERealPriceChange(); }); });
  // Typing raises both signals, so the handler runs twice for one keystroke. It recomputes the
  // change from the records and keeps no running total, so the second result replaces the first.
  connect(DBERealPrice, &QLineEdit::textEdited, this, [this] { CallShowingErrors([this] { DBERealPriceChange(); }); });
  lbChange = ZEKNamed(new QLabel(ZEKQString("0"), gbOutput), "lbChange");
  lblProgress = ZEKNamed(new QLabel(gbOutput), "lblProgress");
  pbProgress = ZEKNamed(new QProgressBar(gbOutput), "pbProgress");
  btnAccountPrint = ZEKNamed(new QPushButton(gbOutput), "btnAccountPrint");
  BindButton(btnAccountPrint, dm.actAccountPrint);
  btnClose = ZEKNamed(new QPushButton(gbOutput), "btnClose");
  BindButton(btnClose, dm.actReleaseSeat);
  // The search, print and close buttons all have autoDefault off, so Enter in an edit such as the
  // paid amount neither prints nor closes the window.
  btnAccountPrint->setAutoDefault(false);
  btnClose->setAutoDefault(false);
  output->addWidget(NewLabel(gbOutput, "lblPayMode", "支付方式："), 0, 0);
  output->addWidget(DBLCB_PayMode, 0, 1);
  output->addWidget(NewLabel(gbOutput, "lblRealPrice", "实收金额："), 0, 2);
  output->addWidget(DBERealPrice, 0, 3);
  AddAmount(output, 1, 2, NewLabel(gbOutput, "lblChangeCaption", "应找零"), lbChange,
            NewLabel(gbOutput, "lblChangeYuan", "元"));
  output->addWidget(lblProgress, 2, 0, 1, 2);
  output->addWidget(pbProgress, 2, 2, 1, 2);
  // The bar shows once printing has begun; the two buttons are of one size, side by side.
  pbProgress->setVisible(false);
  // valueChanged is raised only when the value really differs, so the bar stays hidden until the
  // first actual step and not merely until a maximum is set.
  connect(pbProgress, &QProgressBar::valueChanged, pbProgress, [this] { pbProgress->setVisible(true); });
  // The wider of the two size hints is used for both, so neither caption is cut off.
  const int buttonWidth = std::max(btnAccountPrint->sizeHint().width(), btnClose->sizeHint().width());
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {btnAccountPrint, btnClose}) {
    b->setFixedWidth(buttonWidth);
    buttons->addWidget(b);
  }
  output->addLayout(buttons, 3, 2, 1, 2);

  // ---- 座位信息 ----
  gbSeats = ZEKNamed(new QGroupBox(ZEKQString("座位信息"), this), "gbSeats");
  auto* seats = new QVBoxLayout(gbSeats);
  grdSeats = ZEKNamed(new TZEKDBGrid(gbSeats), "grdSeats");
  grdSeats->SetDataSource(dsSeatInfo);
  // The seats are chosen in the seat window; here they are only shown.
  grdSeats->SetReadOnly(true);
  grdSeats->SetCheckMarkFields({"ISADDITION"});
  // Only non-empty cells of the Price column are converted to money text. Empty prices stay empty
  // instead of turning into a zero amount, and other columns pass through unchanged.
  grdSeats->OnGetCellText = [this](int column, const QString& text) {
    if (text.isEmpty() || !ZEKSameName(grdSeats->ColumnFieldName(column), "Price")) return text;
    return QString::fromStdString(ZEKMoneyText(ZEKMoneyOf(text.toDouble())));
  };
  seats->addWidget(grdSeats);

  auto* layout = new QVBoxLayout(this);
  for (QGroupBox* panel : {gbOrder, gbClient, gbSale, gbOutput, gbSeats}) layout->addWidget(panel);
  resize(760, 900);

  // The seat fields are defined here, after the grid has been given its data source, and the seat
  // window data is stored in the module on the same path.
  SetSeatWindowData(seatWindow);
  lblProductName->setText(ZEKQString(handOver.FullProductName));

  // The module reads what the clerk entered from here, and this window follows the module.
  dm.OnReadEntries = [this] { PutEntries(); };
  dm.OnClassApplied = [this] { ShowClassOptions(); };
  ZEKFollowMemberSearch(dm, VST_MemberInfo, LB_ValidMember, lcbSaleClass);
  dm.OnClose = [this] { reject(); };
  // The result is dereferenced at once, so the module must already have its settlement object. The
  // lambdas below capture this window, which therefore has to be alive whenever the settlement
  // reports.
  TTicketOfficeOrderSettlement& settlement = *ZEKOrderSettlement(dm);
  settlement.OnProgressLabel = [this](const std::string& label) {
    lblProgress->setText(ZEKQString(label));
    // repaint() draws at once, whereas the setText call alone would wait for the event loop to get
    // its turn.
    lblProgress->repaint();
  };
  settlement.OnProgressPosition = [this](int position) { pbProgress->setValue(position); };
  settlement.OnProgressMaximum = [this](int maximum) { pbProgress->setMaximum(maximum); };
  // QProgressBar ignores a value above its maximum. With a maximum of 3 and a position of 0, three
  // steps reach 3 and a fourth has no effect.
  settlement.OnProgressStep = [this] { pbProgress->setValue(pbProgress->value() + 1); };
  settlement.OnProgressReset = [this] {
    // Setting 0 would raise valueChanged, and its handler shows the bar. Blocking the signals
    // keeps the bar from being shown just before it is hidden.
    QSignalBlocker quiet(pbProgress);
    pbProgress->setValue(0);
    pbProgress->setVisible(false);
    lblProgress->clear();
  };
  settlement.OnUsedTime = [this](long long milliseconds) { ShowUsedTime(milliseconds); };
  settlement.OnDone = [this] { accept(); };
  // The first time shown is the one measured for creating the order, taken from the hand-over;
  // OnUsedTime overwrites it later.
  ShowUsedTime(handOver.CreateOrderTime);
}

TUITicketOfficeOrderShow::~TUITicketOfficeOrderShow() = default;

// Redefines the seat list's fields for the given seat window. The pointers inside seatWindow lead
// to data sets owned elsewhere, and the lookups and calculated fields keep using them, so they
// have to stay alive as long as the seat list is in use.
void TUITicketOfficeOrderShow::SetSeatWindowData(const TZEKSeatWindowData& seatWindow) {
  TCDTicketOfficeOrderShow& dm = *FDataModule;
  dm.SeatWindow = seatWindow;
  // The seats' names come from the seat window's section, floors, rows and prices.
  using T = TZEKFieldType;
  // The data set is closed and its old fields are dropped first, so a second call replaces the
  // definitions instead of adding the same names again.
  dm.cdsSeatInfo.Close();
  dm.cdsSeatInfo.ClearFields();
  dm.cdsSeatInfo.AddField(TZEKFieldDef("SectionName", T::String, 16).Calculated().Label("分区"));
  // Without a floor data set there is nothing to look up, so the FloorName field is left out
  // altogether; Price is treated in the same way below.
  if (seatWindow.Floor != nullptr)
    dm.cdsSeatInfo.AddField(
        TZEKFieldDef("FloorName", T::String, 16).Lookup(seatWindow.Floor, "FLOORNO", "FLOORNO", "NAME").Label("楼层"));
  dm.cdsSeatInfo.AddField(TZEKFieldDef("RowName", T::String, 16).Calculated().Label("排"));
  if (seatWindow.Price != nullptr)
    dm.cdsSeatInfo.AddField(
        TZEKFieldDef("Price", T::Float).Lookup(seatWindow.Price, "PRICELEVEL", "PRICELEVEL", "PRICE").Label("票价"));
  // These fields are not defined above and can only be labelled once the data has arrived.
  // HasField skips those that this result does not contain.
  dm.cdsSeatInfo.AfterOpen = [](TZEKClientDataSet& ds) {
    for (const auto& [field, label] : {std::pair{"SEATNO", "座位"}, std::pair{"ISADDITION", "加座"},
                                       std::pair{"PRICELEVEL", "票价等级"}}) {
      if (ds.HasField(field)) {
        ds.FieldByName(field).SetVisible(true);
        ds.FieldByName(field).SetDisplayLabel(label);
      }
    }
  };
  // seatWindow is captured by value, because the parameter is a reference that may be gone by the
  // time a row is calculated. The copy holds the same data set pointers.
  dm.cdsSeatInfo.OnCalcFields = [seatWindow](TZEKClientDataSet& ds) {
    std::string section, row;
    // The section name comes from the section's current record and not from a lookup by seat, so
    // every row calculated at that moment gets the same name.
    if (seatWindow.Section != nullptr && seatWindow.Section->Active() && !seatWindow.Section->IsEmpty())
      section = seatWindow.Section->FieldByName("CNAME").AsString();
    // The && chain stops at the first miss: if FLOORNO is not found, the rows are not searched and
    // the name stays empty. A successful search moves the current record of the seat window's own
    // floor and row data sets, and it is not moved back here.
    if (seatWindow.Floor != nullptr && seatWindow.Row != nullptr && seatWindow.Floor->Active() &&
        seatWindow.Floor->Locate("FLOORNO", ds.FieldByName("FLOORNO").Value()) && seatWindow.Row->Active() &&
        seatWindow.Row->Locate("ROWNO", ds.FieldByName("ROWNO").Value()))
      row = seatWindow.Row->FieldByName("NAME").AsString();
    // Both fields are written even when nothing was found, so a missing section or row shows as an
    // empty cell.
    ds.FieldByName("SectionName").SetAsString(section);
    ds.FieldByName("RowName").SetAsString(row);
  };
}

// Copies the choices straight into module fields when the module asks for them. The discount and
// the paid amount are absent because they reach the records as they are typed.
void TUITicketOfficeOrderShow::PutEntries() {
  TCDTicketOfficeOrderShow& dm = *FDataModule;
  dm.PayModeKey = ZEKKeyText(DBLCB_PayMode);
  // A null key means no class is chosen; InitializeParameters sets it when there is no default
  // class.
  dm.SaleClassChosen = !lcbSaleClass->KeyValue().IsNull();
  dm.PrintPrice = cbPrintPrice->isChecked();
  dm.PrintOriginal = rbFormerlyPrice->isChecked();
  dm.PrintDiscounted = rbDiscountPrice->isChecked();
  dm.SearchText = etSearchCondition->text().toStdString();
  dm.SearchKind = ZEKKeyText(DBLCB_SearchIndex);
  dm.DocumentType = ZEKKeyText(DBLookupComboBox4);
}

void TUITicketOfficeOrderShow::SetProductCode(const std::string& text) { FDataModule->SetProductCode(text); }
void TUITicketOfficeOrderShow::SetSectionCode(const std::string& text) { FDataModule->SetSectionCode(text); }

// The module's copy and the label have to change together, since the label is not bound to the
// module field.
void TUITicketOfficeOrderShow::SetFullProductName(const std::string& text) {
  FDataModule->FullProductName = text;
  lblProductName->setText(ZEKQString(text));
}

void TUITicketOfficeOrderShow::SetProductName(const std::string& text) { FDataModule->ProductName = text; }
void TUITicketOfficeOrderShow::SetHappenTime(const std::string& text) { FDataModule->HappenTime = text; }
void TUITicketOfficeOrderShow::SetPlaceName(const std::string& text) { FDataModule->PlaceName = text; }
void TUITicketOfficeOrderShow::SetCanGift(bool value) { FDataModule->CanGift = value; }
void TUITicketOfficeOrderShow::SetCanChangeDiscount(bool value) { FDataModule->CanChangeDiscount = value; }
void TUITicketOfficeOrderShow::SetCanFreeDiscount(bool value) { FDataModule->CanFreeDiscount = value; }
void TUITicketOfficeOrderShow::SetCanTicketPrice(bool value) { FDataModule->CanTicketPrice = value; }
void TUITicketOfficeOrderShow::SetCanPrintOriginal(bool value) { FDataModule->CanPrintOriginal = value; }
void TUITicketOfficeOrderShow::SetCanGiftPrice(bool value) { FDataModule->CanGiftPrice = value; }
void TUITicketOfficeOrderShow::SetUserRegType(const std::string& text) { FDataModule->SetUserRegType(text); }
// Has to be set before FormShow: InitializeParameters compares it with "Y" once and hides the
// client panel otherwise.
void TUITicketOfficeOrderShow::SetMemberSysEnabled(const std::string& text) { FDataModule->MemberSysEnabled = text; }

void TUITicketOfficeOrderShow::SetPostMemberPurchaInfo(const std::string& text) {
  FDataModule->PostMemberPurchaInfo = text;
}

void TUITicketOfficeOrderShow::SetPostTicketPrice_Sort(int value) { FDataModule->PostTicketPrice_Sort = value; }
void TUITicketOfficeOrderShow::SetProductOwnerGroup(const std::string& text) { FDataModule->ProductOwnerGroup = text; }

void TUITicketOfficeOrderShow::ShowUsedTime(long long milliseconds) {
  lblTime->setText(ZEKQString(ZEKOrderUsedTimeText(milliseconds)));
}

void TUITicketOfficeOrderShow::OrderGather() { FDataModule->OrderGather(); }

void TUITicketOfficeOrderShow::GetSalePolicy() { FDataModule->GetSalePolicy(); }

// InitializeParameters puts the focus on the sale class picker, so the focus call here has to come
// last to leave it on the print button.
void TUITicketOfficeOrderShow::FormShow() {
  TZEKHourglass hourglass;
  InitializeParameters();
  FDataModule->Impl().InitVST_MemberInfo(FDataModule->MemberTree);
  btnAccountPrint->setFocus();
}

// AccountState is not tested here, so ReleaseSeat is called after a completed sale as well as
// after a cancelled one.
void TUITicketOfficeOrderShow::FormClose() { FDataModule->ReleaseSeat(); }

// Puts the window and module back to the state before payment and applies the default sale class
// by the same route as a clerk's choice.
void TUITicketOfficeOrderShow::InitializeParameters() {
  TCDTicketOfficeOrderShow& dm = *FDataModule;
  dm.Impl().MemberFound = false;
  lbChange->setText("0");
  dm.AccountState = TAccountOption::OptNotAccount;
  // Cleared together with AccountState, so a new showing does not start with seats counted as
  // prepared from an earlier one.
  dm.SeatsPrepared = false;
  DBLCB_PayMode->SetKeyValue(TZEKValue::Text("X"));
  DBLCB_SearchIndex->SetKeyValue(TZEKValue::Text("CarID"));
  lblSaleClass->setText(ZEKQString("销售政策"));
  lcbSaleClass->setVisible(true);
  const std::string defaultClass = ZEKDefaultSaleClass(dm.Shared());
  // An empty default becomes a null key, not an empty code, so that PutEntries does not report it
  // as a chosen class.
  lcbSaleClass->SetKeyValue(defaultClass.empty() ? TZEKValue::Null() : TZEKValue::Text(defaultClass));
  dm.SaleClassApply(defaultClass);
  lcbSaleClass->setFocus();
  // isVisibleTo tells whether the panel would show with the dialog, even while the dialog itself
  // is still hidden. Once the panel is hidden the test fails, so the height goes from 900 to 800
  // once and stays there on later showings.
  if (dm.MemberSysEnabled != "Y" && gbClient->isVisibleTo(this)) {
    gbClient->setVisible(false);
    resize(width(), height() - 100);
  }
}

void TUITicketOfficeOrderShow::lcbSaleClassClick() { FDataModule->SaleClassApply(ZEKKeyText(lcbSaleClass)); }

// The helper gets the same five controls as in the booking window, along with the member type and
// the amount due, so a change to it affects both windows.
void TUITicketOfficeOrderShow::ShowClassOptions() {
  ZEKShowClassOptions({EdtDiscount, cbPrintPrice, rbFormerlyPrice, rbDiscountPrice, lbPrice}, FDataModule->SeatWindow,
                      FDataModule->ctx,
                      FDataModule->MemberType, FDataModule->cdsOrder.FieldByName("RECEIVABLES").AsFloat());
}

// An empty text leaves the order and price unchanged. Otherwise the module is updated first and
// the label is then filled from RECEIVABLES, which is why these two steps cannot be swapped.
void TUITicketOfficeOrderShow::EdtDiscountChange() {
  const std::string text = ZEKDiscountEditText(EdtDiscount);
  if (text.empty()) return;
  FDataModule->SetOrderDiscountAndMoney(text);
  lbPrice->setText(ZEKQString(ZEKMoneyNumberText(FDataModule->cdsOrder.FieldByName("RECEIVABLES").AsFloat())));
}

void TUITicketOfficeOrderShow::DBERealPriceChange() {
  // While the edit is empty, the last change stays on screen.
  if (DBERealPrice->text().isEmpty()) return;
  TCDTicketOfficeOrderShow& dm = *FDataModule;
  // Either data set may still be closed when the text changes, and the subtraction needs a field
  // from both.
  if (!dm.cdsOrderAccount.Active() || !dm.cdsOrder.Active()) return;
  // Paid minus due, taken from the records and not from the edit's text: 200 paid on 156.5 gives
  // 43.5, while 100 gives -56.5, meaning money is still owed. Rounding removes binary remainders
  // such as 0.3 - 0.1 coming out just below 0.2.
  const double change = ZEKRoundToTwoDecimals(dm.cdsOrderAccount.FieldByName("RELACCEPTABLES").AsFloat() -
                                              dm.cdsOrder.FieldByName("RECEIVABLES").AsFloat());
  lbChange->setText(ZEKQString(ZEKMoneyNumberText(change)));
}

// The helper's returned key decides whether the document type caption and picker appear; both are
// switched together.
void TUITicketOfficeOrderShow::DBLCB_SearchIndexClick() {
  const bool identity = ZEKSearchKindChanged(FDataModule->Impl(), DBLCB_SearchIndex, etSearchCondition, LB_ValidMember) == "IdentTypeID";
  lblIdentType->setVisible(identity);
  DBLookupComboBox4->setVisible(identity);
  etSearchCondition->setAlignment(Qt::AlignLeft);
}

// Takes over the member in the row the clerk moved to. When ZEKPickedMember returns false, nothing
// changes.
void TUITicketOfficeOrderShow::VST_MemberInfoChange(const QModelIndex& node) {
  TMemberInfoNodeData member;
  int id = -1;
  if (!ZEKPickedMember(node, member, id)) return;
  TCDTicketOfficeOrderShow& dm = *FDataModule;
  PickedMemberID = id;
  PickedMemberType = member.MemberType;
  dm.MemberID = PickedMemberID;
  dm.MemberType = member.MemberType;
  // With an ID below 1, the ID and type are already stored in the module, but the row index and
  // the sale class keep their former values.
  if (PickedMemberID < 1) return;
  dm.Impl().MemberIndex = node.row();
  dm.SetMemberSaleClass(member.MemberID, member.MemberType, true);
}

}  // namespace zek
