/*
 * Runs the order window: it searches orders, lists them in a grid and offers actions on the
 * selected one. A search clears the grid, asks the data provider and gives each row its own copy
 * of an order, which the dialogs and print actions work on directly. The titles in FTitles decide
 * which columns exist, what a row writes into them and how it sorts. OnUpdate handlers enable
 * actions from the order's source and status and from product rights, which Rights caches.
 * FormShow has to run before a search, since it loads the privileges, choice lists and titles.
 */
#include "zek/orderhandler/uUIOrderHandler.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstdio>

#include "zek/domain/ticketface/ZEKPrintElement.h"
#include "zek/domain/sale/ZEKSaleTicketCore.h"
#include "zek/membersys/uCoreMemberSys_WBN.h"
#include "zek/orderhandler/ZEKOrderHeaderSort.h"
#include "zek/orderhandler/ZEKOrderMemberPurchase.h"
#include "zek/orderhandler/ZEKOrderShippingList.h"
#include "zek/orderhandler/uOrderHandlerCommon.h"
#include "zek/orderhandler/uOrderHandlerConsts.h"
#include "zek/orderhandler/uUIModifyCustomerInfo.h"
#include "zek/orderhandler/uUIOrderHandlerProp.h"
#include "zek/orderhandler/uUIOrderHandlerSetting.h"
#include "zek/orderhandler/uUISearchProductInOrderHandler.h"
#include "zek/orderhandler/uUIOrderHandlerTitleSetting.h"
#include "zek/files/programfolder.h"
#include "zek/support/clock.h"
#include "zek/support/printer.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKXlsxExport.h"
#include "zek/ui/action_buttons.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"
#include "zek/ui/snap_in.h"

namespace zek {

TUIOrderHandler* UIOrderHandler = nullptr;

// ---- rights cache ----

TCanOrderHandlerRecord& TCanOrderHandlerList::Add(const std::string& productCode, bool canHandle, bool canCancel) {
  auto r = std::make_unique<TCanOrderHandlerRecord>();
  r->ProductCode = productCode;
  r->CanHandle = canHandle;
  r->CanCancel = canCancel;
  // The base Add takes ownership and gives back the position, so the reference returned is to the
  // stored record. Duplicates are not checked here; Rights calls Find first.
  return Items(TodrHOwningList::Add(std::move(r)));
}

// Null means there is no answer for the product yet, which differs from a stored record whose
// rights are both false.
TCanOrderHandlerRecord* TCanOrderHandlerList::Find(const std::string& productCode) const {
  for (const auto& r : *this)
    if (r->ProductCode == productCode) return r.get();
  return nullptr;
}

// ---- cell texts ----

namespace {

// Times are day counts held as doubles, and 0 stands for no time, so such a cell stays blank
// instead of showing the base date of the count.
std::string TimeText(double days) {
  return days == 0 ? std::string() : ZEKFormatDateTimeShort(ZEKDoubleToDateTime(days));
}

// The format must take exactly one double. snprintf cuts a longer result to 63 characters instead
// of writing past the buffer.
std::string Printf(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The column's raw value (numbers and times unformatted).
std::string RawValue(const TodrHOrderInfoRecord& o, const std::string& key) {
  // The keys are those of the column titles. The two time columns are missing because TimeValue
  // reads them; they and unknown keys give an empty text.
  if (key == "OrderCode") return o.OrderCode;
  if (key == "OrderFrom") return o.OrderFrom.Name;
  if (key == "OrderStatus") return o.OrderStatus.Name;
  if (key == "CustomerType") return o.CustomerType.Name;
  if (key == "CustomerName") return o.CustomerName;
  if (key == "CustomerTelNo") return o.CustomerTel;
  if (key == "CustomerMobileNo") return o.CustomerCellphone;
  if (key == "SaleClassName") return o.SaleclassName;
  if (key == "Receivables") return TZEKValue::Float(o.Receivables).AsString();
  if (key == "SeatCount") return std::to_string(o.SeatCount);
  if (key == "CreateUser") return o.CreateUser;
  if (key == "OrderHandlerUser") return o.OrderHandlerUser;
  if (key == "CertificateType") return o.CertificateType.Name;
  if (key == "CertificateNo") return o.IdentCode;
  if (key == "OrderCheckHeader") return o.InvoiceHead;
  if (key == "ShippingWay") return o.ShippingWay.Name;
  if (key == "ShippingAddress") return o.FetchAddress;
  if (key == "Description") return o.Description;
  return {};
}

double TimeValue(const TodrHOrderInfoRecord& o, const std::string& key) {
  return key == "OrderTime" ? o.OrderTime : key == "OrderHandlerTime" ? o.OrderHandlerTime : 0;
}

}  // namespace

// Treats only the columns whose text differs from the raw value. An amount of 120 is padded to
// eight characters, two spaces and 120.00, before the unit is added. An order from source "3" in
// status "U" shows a fixed text instead of its status name. Sorting does not use these texts.
std::string OrderCellText(const TodrHOrderInfoRecord& o, const std::string& key) {
  if (key == "Receivables") return Printf("%8.2f", o.Receivables) + "元";
  if (key == "OrderStatus" && o.OrderFrom.Code == "3" && o.OrderStatus.Code == "U") return "已取消";
  if (key == "OrderTime" || key == "OrderHandlerTime") return TimeText(TimeValue(o, key));
  return RawValue(o, key);
}

std::string OrderSeatHint(const TodrHOrderInfoRecord& o) {
  // Answers with a fixed text and does not fetch the seats, so resting the mouse on the grid
  // causes no query.
  if (!o.HasSeatInfo()) return kOrderNoSeatsHint;
  std::string hint = "订单号'" + o.OrderCode + "', 座位信息如下：\r\n－－－－－－－－－－－－－－－－－\r\n";
  for (const auto& s : *o.SeatInfoList)
    hint += s->SectionName + " " + s->FloorName + " " + s->RowName + " " + s->SeatNo + " " + s->PriceLevel + "级\r\n";
  // Drops the last line break, which is two characters. With an empty list the text ends in the
  // heading's own break, and that one stays.
  if (o.SeatInfoList->Count() > 0) hint.resize(hint.size() - 2);
  return hint;
}

namespace {

// A grid row: it owns a copy of its order and compares by the column's value type.
class TOrderRowItem : public QTreeWidgetItem {
public:
  // Takes over the order but only points to the titles, so that list must exist for as long as the
  // row is sorted or rewritten.
  TOrderRowItem(std::unique_ptr<TodrHOrderInfoRecord> order, const TOrderTitleInfoList* titles)
      : Order(std::move(order)), FTitles(titles) {}

  // Titles with a negative Column are not on the grid. Cells hold plain text, so this has to run
  // again whenever the order's data or the column layout changes.
  void UpdateTexts() {
    for (const auto& t : *FTitles)
      if (t->Column >= 0) setText(t->Column, ZEKQString(OrderCellText(*Order, t->Key)));
  }

  bool operator<(const QTreeWidgetItem& other) const override {
    // The cast holds because FillGrid, which adds the rows, adds only this type; a plain item in
    // the tree would break it.
    const auto& that = static_cast<const TOrderRowItem&>(other);
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const TOrderTitleInfoRecord* t = FTitles->GetOrderTitleInfoRecord(column);
    if (!t) return false;
    switch (t->FieldType) {
      // Whole numbers compare by seat count and amounts by Receivables, whatever the key is, so
      // another column of either type needs its own handling here. Compared as text, 10 would come
      // before 9.
      case ftInt: return Order->SeatCount < that.Order->SeatCount;
      case ftFlo: return Order->Receivables < that.Order->Receivables;
      case ftTime: return TimeValue(*Order, t->Key) < TimeValue(*that.Order, t->Key);
      case ftStr: break;
    }
    return ZEKQString(RawValue(*Order, t->Key)).compare(ZEKQString(RawValue(*that.Order, t->Key)),
                                                        Qt::CaseInsensitive) < 0;
  }

  std::unique_ptr<TodrHOrderInfoRecord> Order;

private:
  const TOrderTitleInfoList* FTitles;
};

QComboBox* NewList(QWidget* parent, const char* name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  return box;
}

QLineEdit* NewEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

}  // namespace

// ---- export ----

void ExportOrdersToXlsx(const std::string& fileName) {
  // Rounds the amounts in the export data set itself, then writes its visible fields in data set
  // order. An exception goes on to the export action, which shows its text.
  TZEKClientDataSet& ds = odrHOrderInfoDataProvider().GetExportExcelDS();
  TZEKField receivables = ds.FieldByName("RECEIVABLES");
  for (ds.First(); !ds.Eof(); ds.Next()) {
    ds.Edit();
    // Rounds to two decimals by printing and reading back: a sum such as 0.1 + 0.2, held as
    // 0.30000000000000004, becomes 0.3.
    receivables.SetAsFloat(std::stod(Printf("%.2f", receivables.AsFloat())));
    ds.Post();
  }
  ds.MergeChangeLog();
  std::vector<std::string> fields;
  for (int i = 0; i < ds.FieldCount(); ++i)
    if (ds.Fields(i).Visible()) fields.push_back(ds.Fields(i).FieldName());
  ZEKExportXlsx(ds, fields, "", fileName);
}

TUIOrderHandlerExport::TUIOrderHandlerExport(QWidget* parent) : TZEKDialog(parent) {
  SetName("UIOrderHandlerExport");
  SetCaption("导出EXCEL");
  edtFileName = NewEdit(this, "edtFileName");
  // The proposed name carries the time down to the second, so exports made in different seconds do
  // not propose the same file.
  edtFileName->setText(ZEKQString(ProgramPath("订单数据导出" + ZEKNow().toString("yyyyMMddHHmmss").toStdString() + ".xlsx")));
  btnOK = ZEKNewButton(this, "btnOK", "确定");
  btnCancel = ZEKNewButton(this, "btnCancel", "取消");
  // A blank name keeps the dialog open. The export action relies on this, as it does not test for
  // an empty name itself.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    if (!edtFileName->text().trimmed().isEmpty()) accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  auto* form = new QFormLayout;
  form->addRow(ZEKQString("文件名："), edtFileName);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(ZEKDialogButtonRow({btnOK, btnCancel}));
  resize(520, 100);
}

// ---- the window ----

TUIOrderHandler::TUIOrderHandler(QWidget* parent) : TZEKForm(parent) {
  SetName(kOrderHandlerWindow);
  SetCaption(kOrderHandlerCaption);
  // Keeps the shared context in step with the snap-in; the service calls and the rights questions
  // below pass it on.
  SnapIn()->OnContextChange = [](const std::string& context) { _odrHContext.SetAsString(context); };

  Actions = new TZEKActionList(this);
  actSearch = Actions->Add("actSearch", "查询订单");
  actCancelOrder = Actions->Add("actCancelOrder", "取消订单");
  actGetSeatInfo = Actions->Add("actGetSeatInfo", "获取座位信息");
  actSetting = Actions->Add("actSetting", "设置");
  actShippingSet = Actions->Add("actShippingSet", "配送单设置");
  actTitleSetting = Actions->Add("actTitleSetting", "销售信息显示设置");
  actResetProduct = Actions->Add("actResetProduct", "重置演出");
  actSearchProduct = Actions->Add("actSearchProduct", "查询演出");
  actModifyCustomer = Actions->Add("actModifyCustomer", "修改订单顾客信息");
  actExportExcel = Actions->Add("actExportExcel", "导出EXCEL");
  actHandleOrder = Actions->Add("actHandleOrder", "订单取票");
  actPrintShipping = Actions->Add("actPrintShipping", "打印配送单");
  actPrintNote = Actions->Add("actPrintNote", "打印对帐单");
  // The printer index as it stood when the window was made; actPrintShipping compares with it
  // after printing.
  FPrinterIndex = GetZEKPrinterIndex();

  pcSearch = new QTabWidget(this);
  pcSearch->setObjectName("pcSearch");
  auto* detail = new QWidget(pcSearch);
  cboOrderFrom = NewList(detail, "cboOrderFrom");
  cboOrderStatus = NewList(detail, "cboOrderStatus");
  // The platform's editor: dates and times typed key by key, separators included.
  dtBegin = ZEKNewDBDate(detail, "dtBegin", nullptr, "");
  dtEnd = ZEKNewDBDate(detail, "dtEnd", nullptr, "");
  tmBegin = ZEKNewDBTime(detail, "tmBegin");
  tmEnd = ZEKNewDBTime(detail, "tmEnd");
  edtProductName = NewEdit(detail, "edtProductName");
  // Read-only, so that the text changes only through code, together with FProductCodes; a typed
  // name would have no product codes behind it.
  edtProductName->setReadOnly(true);
  auto* btnResetProduct = ZEKNewActionButton(detail, "btnResetProduct", actResetProduct);
  auto* btnSearchProduct = ZEKNewActionButton(detail, "btnSearchProduct", actSearchProduct);
  cboCustomerType = NewList(detail, "cboCustomerType");
  edtName = NewEdit(detail, "edtName");
  edtTel = NewEdit(detail, "edtTel");
  edtCellPhone = NewEdit(detail, "edtCellPhone");
  cboIdentType = NewList(detail, "cboIdentType");
  edtIdentCode = NewEdit(detail, "edtIdentCode");

  auto* orderBox = new QGroupBox(ZEKQString("订单信息"), detail);
  auto* orderForm = new QFormLayout(orderBox);
  orderForm->addRow(ZEKQString("订单来源："), cboOrderFrom);
  orderForm->addRow(ZEKQString("订单状态："), cboOrderStatus);
  auto* period = new QHBoxLayout;
  period->addWidget(dtBegin);
  period->addWidget(tmBegin);
  period->addWidget(new QLabel(ZEKQString("～"), orderBox));
  period->addWidget(dtEnd);
  period->addWidget(tmEnd);
  orderForm->addRow(ZEKQString("起止时间："), period);
  auto* product = new QHBoxLayout;
  product->addWidget(edtProductName, 1);
  product->addWidget(btnSearchProduct);
  product->addWidget(btnResetProduct);
  orderForm->addRow(ZEKQString("演出名称："), product);
  auto* customerBox = new QGroupBox(ZEKQString("顾客信息"), detail);
  auto* customerForm = new QFormLayout(customerBox);
  customerForm->addRow(ZEKQString("顾客类别："), cboCustomerType);
  customerForm->addRow(ZEKQString("姓名："), edtName);
  customerForm->addRow(ZEKQString("电话："), edtTel);
  customerForm->addRow(ZEKQString("手机："), edtCellPhone);
  customerForm->addRow(ZEKQString("证件类型："), cboIdentType);
  customerForm->addRow(ZEKQString("证件号码："), edtIdentCode);
  auto* detailLayout = new QHBoxLayout(detail);
  detailLayout->addWidget(orderBox);
  detailLayout->addWidget(customerBox);
  // The order of the tabs matters: the search action takes index 1 for the exact search and any
  // other index for the detailed one.
  pcSearch->addTab(detail, ZEKQString("订单详细查询"));
  auto* exact = new QWidget(pcSearch);
  edtOrderCode = NewEdit(exact, "edtOrderCode");
  auto* exactForm = new QFormLayout(exact);
  exactForm->addRow(ZEKQString("请输入订单号："), edtOrderCode);
  pcSearch->addTab(exact, ZEKQString("订单精确查询"));

  gbResult = new QGroupBox(ZEKQString("查询结果："), this);
  gbResult->setObjectName("gbResult");
  gbResult->setStyleSheet("QGroupBox { color: blue; }");
  vstSearchResult = new QTreeWidget(gbResult);
  vstSearchResult->setObjectName("vstSearchResult");
  vstSearchResult->setRootIsDecorated(false);
  vstSearchResult->setSelectionMode(QAbstractItemView::SingleSelection);
  vstSearchResult->setAllColumnsShowFocus(true);
  vstSearchResult->header()->setSectionsMovable(true);
  FSort = new TZEKOrderHeaderSort(vstSearchResult, [](int column) { return column < kOrderSortableColumns; });
  vstSearchResult->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu is built on each request from the same action objects as the buttons, so both are
  // enabled and disabled together. The position is relative to the viewport, hence the mapping
  // through it below.
  connect(vstSearchResult, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(actHandleOrder);
    menu.addAction(actCancelOrder);
    menu.addAction(actGetSeatInfo);
    menu.addSeparator();
    menu.addAction(actModifyCustomer);
    menu.addSeparator();
    menu.addAction(actPrintShipping);
    menu.addSeparator();
    menu.addAction(actPrintNote);
    menu.addSeparator();
    menu.addAction(actTitleSetting);
    menu.exec(vstSearchResult->viewport()->mapToGlobal(at));
  });
  connect(vstSearchResult, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  auto* resultLayout = new QVBoxLayout(gbResult);
  resultLayout->addWidget(vstSearchResult);

  auto* btnHandleOrder = ZEKNewActionButton(this, "btnHandleOrder", actHandleOrder);
  auto* btnCancelOrder = ZEKNewActionButton(this, "btnCancelOrder", actCancelOrder);
  auto* btnSetting = ZEKNewActionButton(this, "btnSetting", actSetting);
  auto* btnShippingSet = ZEKNewActionButton(this, "btnShippingSet", actShippingSet);
  auto* btnExportExcel = ZEKNewActionButton(this, "btnExportExcel", actExportExcel);
  btnSearch = ZEKNewActionButton(this, "btnSearch", actSearch);
  btnSearch->setDefault(true);
  QFont bold = btnSearch->font();
  bold.setBold(true);
  btnSearch->setFont(bold);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(ZEKButtonRow({btnHandleOrder, btnCancelOrder, btnSetting, btnShippingSet, btnExportExcel, btnSearch}));
  layout->addWidget(pcSearch);
  layout->addWidget(gbResult, 1);
  lblPrinted = new QLabel(this);  // where the last collection's tickets went
  lblPrinted->setObjectName("lblPrinted");
  lblPrinted->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(lblPrinted);
  resize(1000, 640);

  actSearch->OnExecute = [this](TZEKAction&) {
    if (pcSearch->currentIndex() == 1) ExactSearch();
    else DetailSearch();
  };
  // The exact search needs an order number. The detailed one may start with empty fields, because
  // DetailSearch checks the required ones itself.
  actSearch->OnUpdate = [this](TZEKAction& a) {
    a.SetEnabled(pcSearch->currentIndex() != 1 || !edtOrderCode->text().isEmpty());
  };
  connect(edtOrderCode, &QLineEdit::returnPressed, this, [this] {
    if (!edtOrderCode->text().isEmpty()) ExactSearch();
  });
  for (QLineEdit* e : {edtName, edtTel, edtIdentCode})
    connect(e, &QLineEdit::returnPressed, this, [this] { DetailSearch(); });

  // Only status "B" or "N" can be cancelled. Rights stands last in the condition, so the service
  // is not asked about a product when the status already rules the action out.
  actCancelOrder->OnUpdate = [this](TZEKAction& a) {
    const TodrHOrderInfoRecord* o = SelectedOrder();
    a.SetEnabled(o && (o->OrderStatus.Code == "B" || o->OrderStatus.Code == "N") && Rights(o->ProductCode).CanCancel);
  };
  actCancelOrder->OnExecute = [this](TZEKAction&) {
    const TodrHOrderInfoRecord* o = SelectedOrder();
    if (!o || ShowConfirmMessage(kOrderCancelConfirm, "请确认") != 6) return;
    TCancelForeBook_Result result;
    {
      TZEKHourglass wait;
      result = _SaleTicketCoreIntf()->CancelOrder(_odrHContext.AsString(), o->OrderCode);
    }
    // The row goes only when the service answers 0; any other result is shown as a message and the
    // order stays listed. Deleting the row frees the order that o points to, so nothing may use o
    // afterwards.
    if (result == 0) DeleteSelectedRow();
    else ShowErrorMessage(_ResultSaleTicketCoreMsg(result), "错误");
  };
  actHandleOrder->OnUpdate = [this](TZEKAction& a) {
    const TodrHOrderInfoRecord* o = SelectedOrder();
    // A settled order ("A") whose tickets are not all out gets them here too.
    const bool open = o && (o->OrderStatus.Code == "B" || o->OrderStatus.Code == "N" || o->OrderStatus.Code == "A");
    a.SetEnabled(open && Rights(o->ProductCode).CanHandle);
  };
  actHandleOrder->OnExecute = [this](TZEKAction&) {
    TodrHOrderInfoRecord* o = SelectedOrder();
    if (!o) return;
    // The dialog works on the row's own record, so what it re-reads is already in the grid's data
    // and only the cell texts lag behind.
    TUIOrderHandlerProp dialog(*o, actPrintShipping);
    const bool collected = dialog.ShowModal() == QDialog::Accepted;
    // Set before the outcome is looked at, so a printed text is shown even when the dialog was not
    // accepted.
    if (!dialog.PrintedText().empty()) lblPrinted->setText(ZEKQString(dialog.PrintedText()));
    // A collected order leaves the list. Its record is freed with the row, which is why the method
    // returns at once.
    if (collected) {
      DeleteSelectedRow();
      return;
    }
    const auto selected = vstSearchResult->selectedItems();  // the order as the dialog re-read it
    if (!selected.isEmpty()) static_cast<TOrderRowItem*>(selected.first())->UpdateTexts();
  };
  actGetSeatInfo->OnUpdate = [this](TZEKAction& a) {
    const TodrHOrderInfoRecord* o = SelectedOrder();
    a.SetEnabled(o && !o->HasSeatInfo());
  };
  actGetSeatInfo->OnExecute = [this](TZEKAction&) {
    if (TodrHOrderInfoRecord* o = SelectedOrder()) {
      TZEKHourglass wait;
      // Called for its effect: the list stays in the row's record, where the tooltip finds it.
      o->GetSeatInfoList();
    }
  };
  actSetting->OnExecute = [this](TZEKAction&) {
    TUIOrderHandlerSetting dialog(this);
    // New settings take effect at once, which also replaces a period the clerk has typed.
    if (dialog.ShowModal() == QDialog::Accepted) DefaultPeriod();
  };
  actShippingSet->OnExecute = [](TZEKAction&) {
    TZEKHourglass wait;
    ShippingListReportPrintSet({}, "");
  };
  actTitleSetting->OnExecute = [this](TZEKAction&) {
    TUIOrderHandlerTitleSetting dialog(this);
    if (dialog.ShowCustomModal(FTitles) != QDialog::Accepted) return;
    // The order counts: the titles are sorted before they are saved, and the grid is rebuilt from
    // the sorted list. FormShow also sorts before it builds the columns.
    SortOrderTitleInfoList(FTitles);
    SaveOrderTitlesShowSetToXML(FTitles);
    RefreshColumns_vstSearchResult();
  };
  actResetProduct->OnUpdate = [this](TZEKAction& a) { a.SetEnabled(!edtProductName->text().isEmpty()); };
  // An empty code list makes BuildCondition skip the product condition, so the next search is not
  // tied to a product.
  actResetProduct->OnExecute = [this](TZEKAction&) { SetChosenProducts({}, ""); };

  actSearchProduct->OnExecute = [this](TZEKAction&) {
    TUIOrderHandlerSearchProduct picker(this);
    if (picker.ShowCustomModal() != QDialog::Accepted) return;
    TSelectedProducts chosen = picker.GetSelectedProducts();
    SetChosenProducts(std::move(chosen.Codes), chosen.Names);
  };
  // An order from source "2" can be changed only by the user who created it; for the other sources
  // a selected order is enough.
  actModifyCustomer->OnUpdate = [this](TZEKAction& a) {
    const TodrHOrderInfoRecord* o = SelectedOrder();
    a.SetEnabled(o && (o->OrderFrom.Code != "2" || o->CreateUser == _odrHContext.LoginUserCode()));
  };
  actModifyCustomer->OnExecute = [this](TZEKAction&) {
    const auto selected = vstSearchResult->selectedItems();
    if (selected.isEmpty()) return;
    auto* row = static_cast<TOrderRowItem*>(selected.first());
    ShowModifyCustomerInfoDialog(*row->Order);
    row->UpdateTexts();  // saved, or re-read after a refused save
  };

  actExportExcel->OnUpdate = [](TZEKAction& a) {
    // The export copies every row of the last search.
    const TZEKClientDataSet& orders = odrHOrderInfoDataProvider().cdsOrder;
    a.SetEnabled(orders.Active() && orders.RecordCount() > 0);
  };
  actExportExcel->OnExecute = [this](TZEKAction&) {
    TUIOrderHandlerExport dialog(this);
    if (dialog.ShowModal() != QDialog::Accepted) return;
    // A name typed without its extension gets it, as the file is a workbook.
    QString fileName = dialog.edtFileName->text().trimmed();
    // For example "orders" becomes "orders.xlsx" and "orders.XLSX" stays as it is, while
    // "orders.xls" becomes "orders.xls.xlsx".
    if (!fileName.endsWith(".xlsx", Qt::CaseInsensitive)) fileName += ".xlsx";
    try {
      // Stands inside the try block, so the hourglass has ended before the error message opens.
      TZEKHourglass wait;
      ExportOrdersToXlsx(ZEKStdString(fileName));
    } catch (const std::exception& e) {
      ShowErrorMessage(e.what(), "错误");
    }
  };

  actPrintShipping->OnUpdate = [this](TZEKAction& a) { a.SetEnabled(SelectedOrder() != nullptr); };
  actPrintShipping->OnExecute = [this](TZEKAction&) {
    TodrHOrderInfoRecord* o = SelectedOrder();
    if (!o) return;
    TZEKHourglass wait;
    // Without a configured printer nothing is filled or printed, and the clerk gets a prompt
    // instead.
    const std::string printer = LoadPrinterNameFromConfigFile();
    if (printer.empty()) {
      ShowPromptMessage(kShippingNoPrinter, "操作提示");
      return;
    }
    // Fills the shared data set from this order, and the next call prints from its data, so the
    // two calls cannot change places.
    FillOrderShippingDataSet(cdsRpOrderShipping, *o, _odrHContext.LoginUserName());
    PrintShippingList(cdsRpOrderShipping.Data(), printer);
    // Puts back the index noted in the constructor if another one is current by now; otherwise
    // later printing could go to the shipping list's printer.
    if (GetZEKPrinterIndex() != FPrinterIndex) SetZEKPrinterIndex(FPrinterIndex);
  };

  actPrintNote->OnUpdate = [this](TZEKAction& a) {
    const TodrHOrderInfoRecord* o = SelectedOrder();
    // An empty ID and "-1" both mean no member. With status "A" or "O", an order of member "77"
    // enables the action from whatever source; without a member it takes source "3" and
    // IsPrintNote.
    const bool member = o && !o->MemberID.empty() && o->MemberID != "-1";
    const bool collected = o && (o->OrderStatus.Code == "A" || o->OrderStatus.Code == "O");
    a.SetEnabled(collected && ((o->OrderFrom.Code == "3" && o->IsPrintNote) || member));
  };
  actPrintNote->OnExecute = [this](TZEKAction&) {
    TodrHOrderInfoRecord* o = SelectedOrder();
    if (!o) return;
    // Declared outside the block, so the hourglass has ended before the warning is shown.
    bool done = false;
    {
      TZEKHourglass wait;
      // A reprint of the statement: the purchase was posted when the tickets were collected.
      done = PostOrderMemberPurchase(*o, GetPayModeDisplayName(o->OrderFrom.Code, o->PayModeCode),
                                     o->OrderHandlerUser, false, o->IsPrintNote);
    }
    if (!done) ShowWarningMessage(kMemberStatementFailed, "警告");
  };

  // Escape closes the window, as it closes its dialogs.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Limits the key to the focus being in this window or its children, so Escape pressed in another
  // window does not close this one.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);

  // Last: the filter reads the controls made above.
  for (QComboBox* box : {cboOrderFrom, cboOrderStatus}) box->installEventFilter(this);
  // An item view receives its tooltip events on the viewport, so a filter on the tree itself would
  // not see them.
  vstSearchResult->viewport()->installEventFilter(this);
}

TUIOrderHandler::~TUIOrderHandler() = default;

void TUIOrderHandler::FormShow() {
  // First: a search must not run without the details the privileges ask for.
  FPrivileges.InitialGetPrivileges(_odrHContext, "2");
  cboOrderFrom->clear();
  for (const auto& f : _GetOrderFromTypeInfoArr())
    if (f.Code != "1") cboOrderFrom->addItem(ZEKQString(f.Name));
  cboOrderFrom->setCurrentIndex(0);
  cboIdentType->clear();
  // The blank first entry means no condition. It shifts the positions by one, which BuildCondition
  // takes off again; the status list below has no such entry.
  cboIdentType->addItem(QString());
  for (const auto& t : _GetCertificateTypeInfoArr_WBN()) cboIdentType->addItem(ZEKQString(t.Name));
  cboIdentType->setCurrentIndex(0);
  cboCustomerType->clear();
  cboCustomerType->addItem(QString());
  for (const auto& t : _GetCustomerTypeInfoArr_WBN()) cboCustomerType->addItem(ZEKQString(t.Name));
  cboCustomerType->setCurrentIndex(0);
  cboOrderStatus->clear();
  for (const auto& s : _GetOrderStatusTypeInfoArr()) cboOrderStatus->addItem(ZEKQString(s.Name));
  cboOrderStatus->setCurrentIndex(0);
  GetOrderTitlesShowSetByXML(FTitles);
  SortOrderTitleInfoList(FTitles);
  RefreshColumns_vstSearchResult();
  for (QLineEdit* e : {edtOrderCode, edtName, edtTel, edtCellPhone, edtProductName}) e->clear();
  // Goes together with the product name cleared above; codes left behind would keep limiting the
  // search unseen.
  FProductCodes.clear();
  gbResult->setTitle(ZEKQString("查询结果："));
  DefaultPeriod();
}

void TUIOrderHandler::DefaultPeriod() {
  TOrderTimePeriodSetting setting;
  // Only an unreadable value falls back to the default period; other errors go on to the caller.
  try {
    setting = LoadOrderTimeSettingFromConfigFile();
  } catch (const EodrHConvertError& e) {
    // A hand-edited value the window cannot read: the default period, and the clerk is told.
    ShowWarningMessage(std::string(kOrderPeriodUnreadable) + e.what(), "警告");
    setting = TOrderTimePeriodSetting{};
  }
  const auto [begin, end] = ExtractOrderTimeSetting(setting);
  // Date and time sit in two editors. A start at 08:30 puts midnight of its day into dtBegin and
  // the full value into tmBegin, and BuildCondition joins that date and that time again.
  dtBegin->SetValue(ZEKDateTimeToDouble(QDateTime(begin.date(), QTime(0, 0))));
  tmBegin->SetValue(ZEKDateTimeToDouble(begin));  // shows its time of day
  dtEnd->SetValue(ZEKDateTimeToDouble(QDateTime(end.date(), QTime(0, 0))));
  tmEnd->SetValue(ZEKDateTimeToDouble(end));
}

void TUIOrderHandler::RefreshColumns_vstSearchResult() {
  QStringList labels;
  std::vector<int> widths;
  // Visible titles are numbered in list order: with the second of three hidden, the other two
  // become columns 0 and 1. UpdateTexts writes to each title's Column, so those numbers must agree
  // with this count.
  for (const auto& t : FTitles)
    if (t->Visible) {
      labels << ZEKQString(t->Caption);
      widths.push_back(t->Width);
    }
  // Set explicitly, because setHeaderLabels adds columns when there are too few but does not
  // remove surplus ones.
  vstSearchResult->setColumnCount(static_cast<int>(labels.size()));
  vstSearchResult->setHeaderLabels(labels);
  for (std::size_t i = 0; i < widths.size(); ++i) vstSearchResult->setColumnWidth(static_cast<int>(i), widths[i]);
  // Rows already listed hold their texts by column number, so they are rewritten for the new
  // layout.
  for (int i = 0; i < vstSearchResult->topLevelItemCount(); ++i)
    static_cast<TOrderRowItem*>(vstSearchResult->topLevelItem(i))->UpdateTexts();
}

void TUIOrderHandler::SetChosenProducts(std::vector<std::string> codes, const std::string& names) {
  FProductCodes = std::move(codes);
  edtProductName->setText(ZEKQString(names));
}

void TUIOrderHandler::BuildCondition() {
  TOrderHandlerSearchCondition& c = FCondition;
  // Starts from an empty condition, so that nothing from an earlier search remains.
  c = TOrderHandlerSearchCondition{};
  c.ProductCodes = FProductCodes;
  const int customer = cboCustomerType->currentIndex();
  // Because of the blank entry, list index 1 is array element 0. Index 0 and no choice (-1) both
  // leave the value empty.
  if (customer > 0) c.ClientType = _GetCustomerTypeInfoArr_WBN()[static_cast<std::size_t>(customer - 1)].Code;
  const int ident = cboIdentType->currentIndex();
  if (ident > 0) c.CertificateType = _GetCertificateTypeInfoArr_WBN()[static_cast<std::size_t>(ident - 1)].Code;
  // The status list has no blank entry, so index and array position are equal; no choice counts as
  // the first status.
  c.OrderStatus = _GetOrderStatusTypeInfoArr()[static_cast<std::size_t>(std::max(0, cboOrderStatus->currentIndex()))].Code;
  // Adds 1 for the entry with code "1" that FormShow left out, so list index 0 gives array element
  // 1. This holds as long as that entry is the first of the array.
  c.OrderFrom = _GetOrderFromTypeInfoArr()[static_cast<std::size_t>(std::max(0, cboOrderFrom->currentIndex()) + 1)].Code;
  if (c.OrderFrom == "3") {
    // Two statuses have other codes for source "3": "B" is searched as "N" and "C" as "U". The
    // remaining ones pass unchanged.
    if (c.OrderStatus == "B") c.OrderStatus = "N";
    else if (c.OrderStatus == "C") c.OrderStatus = "U";
  }
  c.CustomerName = ZEKStdString(edtName->text());
  c.Tel = ZEKStdString(edtTel->text());
  c.CellPhone = ZEKStdString(edtCellPhone->text());
  c.IdentCode = ZEKStdString(edtIdentCode->text());
  // The flags come after the values and the status mapping, since each follows from whether its
  // value is empty.
  c.SkipProductCodes = c.ProductCodes.empty();
  c.SkipClientType = c.ClientType.empty();
  c.SkipOrderStatus = c.OrderStatus.empty();
  c.SkipOrderFrom = c.OrderFrom.empty();
  c.SkipCustomerName = c.CustomerName.empty();
  c.SkipTel = c.Tel.empty();
  c.SkipCellPhone = c.CellPhone.empty();
  // Skipped only when type and number are both missing; either one alone keeps the condition.
  c.SkipIdentity = c.CertificateType.empty() && c.IdentCode.empty();
  c.BeginTime = ZEKDateTimeToDouble(QDateTime(dtBegin->date(), tmBegin->time()));
  c.EndTime = ZEKDateTimeToDouble(QDateTime(dtEnd->date(), tmEnd->time()));
  // The period has no empty state as the other fields have, so a detailed search is limited in
  // time.
  c.SkipTime = false;
}

// Throws for the first missing item only, in the order name, telephone, certificate; the Kind in
// the exception tells DetailSearch which field to focus. What is required comes from the
// privileges read in FormShow.
void TUIOrderHandler::ValidateCondition() const {
  const auto empty = [](const QLineEdit* e) { return e->text().trimmed().isEmpty(); };
  if (FPrivileges.MustHaveNameInSearch() && empty(edtName))
    throw EodrSearchCondition("订单详细查询检索条件必须包含顾客姓名！", ECustomerNameRequired);
  // Either number will do, so this fails only when both are blank.
  if (FPrivileges.MustHavePhoneOrCellPhoneInSearch() && empty(edtTel) && empty(edtCellPhone))
    throw EodrSearchCondition("订单详细查询检索条件必须包含顾客电话或手机！", EPhoneOrCellPhoneRequired);
  if (FPrivileges.MustHaveIDNumberInSearch() && (cboIdentType->currentIndex() <= 0 || edtIdentCode->text().isEmpty()))
    throw EodrSearchCondition("订单详细查询检索条件必须包含顾客证件信息！", EIDRequired);
}

void TUIOrderHandler::DetailSearch() {
  TZEKHourglass wait;
  // Checked before anything is cleared, so a refused search leaves the earlier result on the
  // screen.
  try {
    ValidateCondition();
  } catch (const EodrSearchCondition& e) {
    ShowErrorMessage(e.what(), "错误");
    // The name field is the default, used when the missing item is neither a telephone nor a
    // certificate.
    QWidget* field = edtName;
    if (e.Kind == EPhoneOrCellPhoneRequired)
      field = edtTel->text().trimmed().isEmpty() ? static_cast<QWidget*>(edtTel) : edtCellPhone;
    else if (e.Kind == EIDRequired)
      field = cboIdentType->currentIndex() <= 0 ? static_cast<QWidget*>(cboIdentType) : edtIdentCode;
    field->setFocus();
    return;
  }
  ClearResult();
  BuildCondition();
  FillGrid(*odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(FCondition));
}

void TUIOrderHandler::ExactSearch() {
  TZEKHourglass wait;
  // The destructor also runs when the search throws, so the order number ends up selected and
  // focused either way, ready to be typed over.
  struct TRefocus {
    QLineEdit* edit;
    ~TRefocus() {
      edit->selectAll();
      edit->setFocus();
    }
  } refocus{edtOrderCode};
  ClearResult();
  FillGrid(*odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(ZEKStdString(edtOrderCode->text())));
}

// Before a search: a search that fails shows no counts of the one before.
void TUIOrderHandler::ClearResult() {
  FSeatTotal = 0;
  FMoneyTotal = 0;
  vstSearchResult->clear();
  // Set after the grid is cleared: clearing a tree with a selected row fires SelectionChanged,
  // which writes a title of its own.
  gbResult->setTitle(ZEKQString("查询结果："));
}

void TUIOrderHandler::FillGrid(const TodrHOrderInfoList& orders) {
  FSeatTotal = 0;
  FMoneyTotal = 0;
  FSort->Remove();
  for (int i = 0; i < orders.Count(); ++i) {
    // The row gets a clone, so it does not depend on how long the searched list lives.
    // addTopLevelItem hands the row to the tree, which then deletes it.
    auto* item = new TOrderRowItem(orders.GetCloneItems(i), &FTitles);
    item->UpdateTexts();
    vstSearchResult->addTopLevelItem(item);
    // The totals are added up here and only shown elsewhere, by ShowSummary and again by
    // SelectionChanged.
    FSeatTotal += orders.Items(i).SeatCount;
    FMoneyTotal += orders.Items(i).Receivables;
  }
  // A column keeps its set width unless its texts need more (a telephone with its area code).
  for (int c = 0; c < vstSearchResult->columnCount(); ++c) {
    // With a set width of 80, texts that need 110 give 110, and texts that need 50 go back to 80.
    const int set = vstSearchResult->columnWidth(c);
    vstSearchResult->resizeColumnToContents(c);
    if (vstSearchResult->columnWidth(c) < set) vstSearchResult->setColumnWidth(c, set);
  }
  ShowSummary(orders.Count());
}

namespace {

std::string SeatTotalText(int seats) { return "查询的订单座位总数  " + std::to_string(seats) + "  个！"; }
std::string MoneyTotalText(double money) { return "查询的订单总金额  " + Printf("%.2f", money) + "  元！"; }

}  // namespace

void TUIOrderHandler::ShowSummary(int count) {
  if (count == 0) {
    gbResult->setTitle(ZEKQString(kOrderSummaryNone));
    return;
  }
  gbResult->setTitle(ZEKQString("查询结果：共找到" + std::to_string(count) + "条订单记录！-----" + SeatTotalText(FSeatTotal) +
                                "," + MoneyTotalText(FMoneyTotal)));
}

void TUIOrderHandler::SelectionChanged() {
  // Gives a product whose rights question failed another chance: with the mark cleared, Rights
  // asks the service again.
  FRightsFailed.clear();
  std::string text = "演出：";
  if (const TodrHOrderInfoRecord* o = SelectedOrder()) {
    if (!o->ProductName.empty()) text += o->ProductName;
    if (!o->PlaceName.empty()) text += " " + o->PlaceName;
    text += " " + ZEKFormatDateTimeShort(ZEKDoubleToDateTime(o->ProductHappenTime));
  }
  gbResult->setTitle(ZEKQString(text + "-----" + SeatTotalText(FSeatTotal) + "," + MoneyTotalText(FMoneyTotal)));
}

TodrHOrderInfoRecord* TUIOrderHandler::OrderOfRow(int row) const {
  // A row number out of range gives a null item and so a null order.
  auto* item = static_cast<TOrderRowItem*>(vstSearchResult->topLevelItem(row));
  return item ? item->Order.get() : nullptr;
}

TodrHOrderInfoRecord* TUIOrderHandler::SelectedOrder() const {
  // The constructor allows a single selection, so the first item is the only one. The record
  // belongs to its row: the pointer is dead once the row is deleted or the grid is cleared.
  const auto selected = vstSearchResult->selectedItems();
  return selected.isEmpty() ? nullptr : static_cast<TOrderRowItem*>(selected.first())->Order.get();
}

// Tells of the selected order, not of the row under the mouse. Without a selection the text is
// empty, which eventFilter takes as no tip.
std::string TUIOrderHandler::SearchResultHint() const {
  const TodrHOrderInfoRecord* o = SelectedOrder();
  return o ? OrderSeatHint(*o) : std::string();
}

// Asks the service about a product once and keeps the answer in FRights. OnUpdate handlers call
// this on idle cycles, so a failure is remembered as well, for one product at a time and until the
// selection changes; without that, a service that is down would be called over and over.
TCanOrderHandlerRecord& TUIOrderHandler::Rights(const std::string& productCode) {
  // Handed out while the rights cannot be learned. It is one object shared by all such answers, so
  // callers must only read it.
  static TCanOrderHandlerRecord denied;
  if (TCanOrderHandlerRecord* r = FRights.Find(productCode)) return *r;
  if (productCode == FRightsFailed) return denied;
  try {
    const std::string context = _odrHContext.AsString();
    // Both answers are fetched before the record is added, so a failure in the second leaves
    // nothing half known in the cache.
    const bool handle = _SaleTicketCoreIntf()->CanHandleOrder(context, productCode);
    const bool cancel = _SaleTicketCoreIntf()->CanCancelOrder(context, productCode);
    return FRights.Add(productCode, handle, cancel);
  } catch (const std::exception&) {
    FRightsFailed = productCode;  // not asked again on every idle cycle
    return denied;
  }
}

void TUIOrderHandler::DeleteSelectedRow() {
  const auto selected = vstSearchResult->selectedItems();
  // Deleting an item takes it out of its tree and frees the order it owns.
  if (!selected.isEmpty()) delete selected.first();
}

bool TUIOrderHandler::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == cboOrderFrom || watched == cboOrderStatus) && event->type() == QEvent::KeyPress) {
    // Typing does not change the choice; the keys that leave the list still do.
    const int key = static_cast<QKeyEvent*>(event)->key();
    // True swallows the key: a letter that would jump to another entry stops here, while the
    // arrows, Tab and Escape reach the list.
    return key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Tab && key != Qt::Key_Backtab &&
           key != Qt::Key_Escape;
  }
  if (watched == vstSearchResult->viewport() && event->type() == QEvent::ToolTip) {
    const std::string hint = SearchResultHint();
    // An empty text has to hide the tip, as one from an earlier selection may still be showing
    // within its 30 seconds.
    if (hint.empty()) QToolTip::hideText();
    else QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), ZEKQString(hint), vstSearchResult, {}, 30000);
    // Marks the event as handled, so the tree does not answer it with its own item tips.
    return true;
  }
  return TZEKForm::eventFilter(watched, event);
}

}  // namespace zek
