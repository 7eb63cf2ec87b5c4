/*
 * Keeps the booking list of one performance and carries out the clerk's actions on it. Choosing a
 * performance stores its code and the clerk's rights, tells the window and runs the refresh that
 * loads cdsForeBookOrder. An order can fill several rows, one per price level, so drawing and
 * cancelling go by order code, while ORDERSTATUS "B" marks a row still open. The server changes an
 * order first; the list then records the new status locally until the next refresh replaces it.
 */
#include "zek/forebook/uCDForeBookManageShow.h"

#include <memory>

#include <QWidget>

#include "zek/data/ZEKFieldText.h"
#include "zek/domain/sale/ZEKSaleTicketCore.h"
#include "zek/forebook/uCDForeDistillTicketShow.h"
#include "zek/forebook/uUIForeBookManageSearchShow.h"
#include "zek/forebook/uUIForeDistillTicketShow.h"
#include "zek/foundation/cp936text.h"
#include "zek/services/ZEKCAForeBookShow.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TCDForeBookManageShow* CDForeBookManageShow = nullptr;

namespace {

using T = TZEKFieldType;

TZEKFieldDef Field(const char* name, T type, int size, const char* label) {
  return TZEKFieldDef(name, type, size).Label(label);
}

}  // namespace

TCDForeBookManageShow::TCDForeBookManageShow(QObject* owner)
    : TZEKDataModule(owner, "CDForeBookManageShow", "预订管理") {
  cdsCondition.AddField(TZEKFieldDef("IsAllForeBookOrder", T::String, 1));
  cdsCondition.CreateDataSet();
  // This one row must exist from the start: SetAllOrders edits the current record and does not add
  // one.
  cdsCondition.AppendRecord({TZEKValue::Text("0")});

  cdsClientLevel.AddField(TZEKFieldDef("ClientLevel", T::String, 1));
  cdsClientLevel.AddField(TZEKFieldDef("LevelName", T::String, 16));
  cdsClientLevel.CreateDataSet();
  for (const auto& [level, name] : {std::pair{"1", "大客户"}, {"2", "重要"}, {"3", "普通"}})
    cdsClientLevel.AppendRecord({TZEKValue::Text(level), TZEKValue::Text(name)});

  cdsStatus.AddField(TZEKFieldDef("OrderStatus", T::String, 1));
  cdsStatus.AddField(TZEKFieldDef("StatusName", T::String, 16));
  cdsStatus.CreateDataSet();
  // Drawn and printed read the same to the clerk.
  for (const auto& [status, name] : {std::pair{"B", "未处理"}, {"A", "已提票"}, {"O", "已提票"}, {"C", "已取消"}})
    cdsStatus.AppendRecord({TZEKValue::Text(status), TZEKValue::Text(name)});

  // Only the columns of these two lists are set up here. Their contents depend on the login
  // context, so the first refresh fills them and takes an inactive set as the sign that this is
  // still to be done.
  cdsFetchWay.AddField(TZEKFieldDef("FetchType", T::String, 1));
  cdsFetchWay.AddField(TZEKFieldDef("FetchName", T::String, 16));
  cdsIDTypeBrief.AddField(TZEKFieldDef("IDENTTYPEID", T::SmallInt));
  cdsIDTypeBrief.AddField(TZEKFieldDef("IDENTTYPENAME", T::String, 32));

  // The grid's columns in their order, then the fields shown elsewhere.
  const TZEKFieldDef fields[] = {
      Field("CREATETIME", T::DateTime, 0, "订单日期"),
      Field("PRICELEVEL", T::String, 1, "等级"),
      Field("PRICE", T::Float, 0, "单价"),
      Field("SEATCOUNT", T::Integer, 0, "张数"),
      Field("RECEIVABLES", T::Float, 0, "总金额"),
      Field("CNAME", T::String, 22, "姓名"),
      Field("TEL", T::String, 26, "电话"),
      Field("LevelName", T::String, 16, "重要度").Lookup(&cdsClientLevel, "CLIENTLEVEL", "ClientLevel", "LevelName"),
      Field("calSALECLASSNAME", T::String, 64, "销售政策").Calculated(),
      Field("ORDERCODE", T::String, 10, "订单号"),
      Field("CREATEUSER", T::String, 10, "订票人"),
      Field("StatusName", T::String, 16, "状态").Lookup(&cdsStatus, "ORDERSTATUS", "OrderStatus", "StatusName"),
      Field("PAYEE", T::String, 10, "提票人"),
      Field("GATHERINGTIME", T::DateTime, 0, "提票时间"),
      Field("ISGIFT", T::String, 1, "赠票"),
      Field("CLIENTLEVEL", T::String, 1, "重要度").Hidden(),
      Field("DISCOUNT", T::SmallInt, 0, "折扣").Hidden(),
      Field("ORDERSTATUS", T::String, 1, "状态").Hidden(),
      Field("ProductCode", T::String, 8, "").Calculated().Hidden(),
      Field("SALECLASSCODE", T::String, 8, "").Hidden(),
      Field("SALECLASSNAME", T::String, 64, "").Hidden(),
      Field("ISPLACERESERVE", T::String, 2, "").Hidden(),
      Field("FetchWay", T::String, 1, "配送方式").Hidden(),
      Field("FetchWayName", T::String, 16, "配送方式").Lookup(&cdsFetchWay, "FetchWay", "FetchType", "FetchName").Hidden(),
      Field("CADDRESS", T::String, 100, "配送地址").Hidden(),
      Field("CellPhone", T::String, 24, "手机").Hidden(),
      Field("IDentTypeID", T::SmallInt, 0, "证件类型").Hidden(),
      Field("IdentCode", T::String, 32, "证件号码").Hidden(),
      Field("IDENTTYPENAME", T::String, 32, "证件类型")
          .Lookup(&cdsIDTypeBrief, "IDentTypeID", "IDENTTYPEID", "IDENTTYPENAME")
          .Hidden(),
      Field("InvoiceHead", T::String, 64, "订单发票抬头").Hidden(),
      Field("Comment", T::String, 128, "备注").Hidden(),
  };
  // The order of the array is the order of the grid's columns, so a new visible field goes where
  // the clerk should see it.
  for (const auto& f : fields) cdsForeBookOrder.AddField(f);
  cdsForeBookOrder.SetIndexFieldNames("CREATETIME;PRICELEVEL;SEATCOUNT");
  // The policy text joins name and discount: with DISCOUNT 90, a row without a sale class reads
  // "90%" and one with a class named X reads "X(90%)". ProductCode is the performance chosen in
  // this module, the same for all rows, as the list covers one performance.
  cdsForeBookOrder.OnCalcFields = [this](TZEKClientDataSet& ds) {
    const std::string discount = ds.FieldByName("DISCOUNT").AsString();
    ds.FieldByName("calSALECLASSNAME")
        .SetAsString(ZEKTrim(ZEKRowFieldText(ds, "SALECLASSCODE")).empty()
                         ? discount + "%"
                         : ds.FieldByName("SALECLASSNAME").AsString() + "(" + discount + "%)");
    ds.FieldByName("ProductCode").SetAsString(ProductCode);
  };
  dsForeBookOrder = new TZEKDataSource(&cdsForeBookOrder, this);

  auto action = [this](const char* name, const char* caption, void (TCDForeBookManageShow::*execute)(TZEKAction&)) {
    auto* a = new TZEKAction(ActionList1, name, caption);
    // The member pointer is copied into the handler, because the helper's parameters are gone by
    // the time the action runs.
    a->OnExecute = [this, execute](TZEKAction& sender) { (this->*execute)(sender); };
    return a;
  };
  actSelectProduct = action("actSelectProduct", "选择演出", &TCDForeBookManageShow::actSelectProductExecute);
  actSelectForeBookOrder =
      action("actSelectForeBookOrder", "刷新订单", &TCDForeBookManageShow::actSelectForeBookOrderExecute);
  actForeDistillTicket = action("actForeDistillTicket", "预订取票", &TCDForeBookManageShow::actForeDistillTicketExecute);
  actCancelForeBook = action("actCancelForeBook", "取消预订", &TCDForeBookManageShow::actCancelForeBookExecute);
  actCancelAllForeBook =
      action("actCancelAllForeBook", "取消全部预订", &TCDForeBookManageShow::actCancelAllForeBookExecute);
  // Drawing needs both an open current row and the right granted for this performance. The right
  // alone is not enough, since the same list also shows orders already drawn or cancelled.
  actForeDistillTicket->OnUpdate = [this](TZEKAction& a) { a.SetEnabled(CurrentRowOpen() && CanDistill); };
  actCancelForeBook->OnUpdate = [this](TZEKAction& a) { a.SetEnabled(CurrentRowOpen() && CanCancel); };
  // Cancelling all does not depend on the current row: a list with rows and the right to cancel
  // are enough. The loop itself passes over rows that are not open.
  actCancelAllForeBook->OnUpdate = [this](TZEKAction& a) {
    a.SetEnabled(cdsForeBookOrder.Active() && !cdsForeBookOrder.IsEmpty() && CanCancel);
  };
}

TCDForeBookManageShow::~TCDForeBookManageShow() {
  // The dialog is a Qt child of the window but is owned here. Deleting it first takes it off the
  // window's list of children, so the window does not delete it a second time.
  FSearch.reset();
  dsForeBookOrder->SetDataSet(nullptr);
}

// The set is tested first because without rows there is no current record to read a status from.
bool TCDForeBookManageShow::CurrentRowOpen() {
  if (!cdsForeBookOrder.Active() || cdsForeBookOrder.IsEmpty()) return false;
  return ZEKTrimmedFieldText(cdsForeBookOrder, "ORDERSTATUS") == "B";
}

// Gives null when the module's owner is not a widget; the dialogs then open without a parent.
QWidget* TCDForeBookManageShow::DialogParent() const { return qobject_cast<QWidget*>(parent()); }

TUIForeBookManageSearchShow* TCDForeBookManageShow::SearchDialog() {
  // Its own dialog, freed with the module before the window goes.
  if (!FSearch) FSearch = std::make_unique<TUIForeBookManageSearchShow>(DialogParent());
  return FSearch.get();
}

// Only stores the flag. The list changes at the next refresh, which sends this condition to the
// server.
void TCDForeBookManageShow::SetAllOrders(bool all) {
  cdsCondition.Edit();
  cdsCondition.FieldByName("IsAllForeBookOrder").SetAsString(all ? "1" : "0");
  cdsCondition.Post();
}

void TCDForeBookManageShow::actSelectProductExecute(TZEKAction&) {
  TUIForeBookManageSearchShow& search = *SearchDialog();
  // The dialog is kept between uses, so it is given the current login context before each showing.
  search.SnapIn()->SetContext(ctx.AsString());
  // These are the two rights to ask for, one code per line: the search module reads "3" as drawing
  // and "4" as cancelling.
  search.ActionCode = "3\n4";
  search.OperationText = kForeBookOperationText;
  // Leaving the dialog without OK keeps the performance chosen earlier, together with its rights
  // and its list.
  if (search.ShowModal() != QDialog::Accepted) {
    // The first choice is not optional: without a performance the window has nothing to do.
    if (ProductCode.empty() && OnNoProduct) OnNoProduct();
    return;
  }
  ProductCode = search.ProductCode;
  ProductName = search.ProductName;
  UserRegType = search.UserRegType;
  ProductOwnerGroup = search.ProductOwnerGroup;
  CanDistill = search.CanDistill;
  CanCancel = search.CanCancel;
  // Code, name and rights are all in place before the window is told, and it is told before the
  // refresh starts.
  if (OnProductChosen) OnProductChosen();
  actSelectForeBookOrder->Execute();
}

// Loads the bookings of the chosen performance. The two lookup lists are filled on the first run
// only; later runs just fetch the orders again.
void TCDForeBookManageShow::actSelectForeBookOrderExecute(TZEKAction&) {
  if (!cdsFetchWay.Active()) {
    cdsFetchWay.CreateDataSet();
    cdsFetchWay.AppendRecord({TZEKValue::Text("1"), TZEKValue::Text("现场取票")});
    cdsFetchWay.AppendRecord({TZEKValue::Text("2"), TZEKValue::Text("送票上门")});
    // The extra way "D" is offered to a single login group.
    if (ctx.LoginGroupCode() == "QUVAN") cdsFetchWay.AppendRecord({TZEKValue::Text("D"), TZEKValue::Text("Pelto取票")});
  }
  if (!cdsIDTypeBrief.Active()) {
    std::string packet;
    _SaleTicketCoreIntf()->GetIdentTypeBrief(ctx.AsString(), packet);
    cdsIDTypeBrief.SetData(packet);
  }
  // The new packet replaces the whole list, including statuses that were marked here after a draw
  // or a cancellation.
  cdsForeBookOrder.SetData(TCAForeBookShow().GetForeBookOrder(ctx.AsString(), ProductCode, cdsCondition.Data()));
}

// Opens the draw window for the current row's order. The window works on the same booking list
// through dsForeBookOrder, so a status it sets there is seen here without a refresh.
void TCDForeBookManageShow::actForeDistillTicketExecute(TZEKAction&) {
  OrderCode = ZEKTrimmedFieldText(cdsForeBookOrder, "ORDERCODE");
  SaleClassCode = ZEKTrimmedFieldText(cdsForeBookOrder, "SaleClassCode");
  const bool gift = ZEKTrimmedFieldText(cdsForeBookOrder, "ISGift") == "Y";
  // Declared outside the condition so that a window made here lives to the end of the method,
  // where its output text is still read. A window that existed before is used but not freed.
  std::unique_ptr<TUIForeDistillTicketShow> owned;
  if (!UIForeDistillTicketShow) owned = std::make_unique<TUIForeDistillTicketShow>(dsForeBookOrder, DialogParent());
  // A window created just above has entered itself in this global pointer through its FGlobal
  // member, so the pointer is set on both paths.
  TUIForeDistillTicketShow& window = *UIForeDistillTicketShow;
  window.SnapIn()->SetContext(ctx.AsString());
  window.SetProductCode(ProductCode);
  window.SetProductName(ProductName);
  window.SetUserRegType(UserRegType);
  window.SetOrderCode(OrderCode);
  window.SetSaleClassCode(SaleClassCode);
  window.SetProductOwnerGroup(ProductOwnerGroup);
  window.SetIsGift(gift);
  // Comes after the context is handed over, as the calls that load the seats pass it on, and
  // before the window shows, so the seat grid is already filled.
  window.DataModule()->GetForeBookSeatAndSeatInfo();
  window.ShowModal();
  // The draw window is gone once the tickets are out: where they went stays told here.
  if (!window.DataModule()->OutputText.empty()) {
    OutputText = window.DataModule()->OutputText;
    if (OnOutput) OnOutput();
  }
}

// Marks the current row only, after the server has cancelled. Merging the change log makes the new
// status part of the loaded data instead of a pending change.
void TCDForeBookManageShow::MarkCancelled() {
  cdsForeBookOrder.Edit();
  cdsForeBookOrder.FieldByName("ORDERSTATUS").SetAsString("C");
  cdsForeBookOrder.Post();
  cdsForeBookOrder.MergeChangeLog();
}

void TCDForeBookManageShow::actCancelForeBookExecute(TZEKAction&) {
  if (ShowConfirmMessage(kForeBookCancelAsk, "请确认") != kIdYes) return;
  // The server is asked first and the row is marked only when it agrees, so a refused cancellation
  // leaves the list as it was.
  if (!_SaleTicketCoreIntf()->CancelBooking(ctx.AsString(), ZEKTrimmedFieldText(cdsForeBookOrder, "ORDERCODE"))) {
    ShowErrorMessage(kForeBookNotCancelled, "错误");
    return;
  }
  // Other rows of the order show it at the next refresh.
  MarkCancelled();
  ShowPromptMessage(kForeBookCancelled, "操作提示");
}

void TCDForeBookManageShow::actCancelAllForeBookExecute(TZEKAction&) {
  if (ShowConfirmMessage(kForeBookCancelAllAsk, "请确认") != kIdYes) return;
  // An order of several level rows is asked once per row still "B"; the server answers true
  // for one it cancelled already. The last answer decides.
  bool result = true;
  // The list is sorted by CREATETIME, PRICELEVEL and SEATCOUNT. Setting the status touches none of
  // these, so a marked row keeps its place and the walk neither skips nor repeats rows. Adding
  // ORDERSTATUS to the sort would break this.
  for (cdsForeBookOrder.First(); !cdsForeBookOrder.Eof(); cdsForeBookOrder.Next()) {
    if (ZEKTrimmedFieldText(cdsForeBookOrder, "ORDERSTATUS") != "B") continue;
    result = _SaleTicketCoreIntf()->CancelBooking(ctx.AsString(), ZEKTrimmedFieldText(cdsForeBookOrder, "ORDERCODE"));
    if (result) MarkCancelled();
  }
  if (result) ShowPromptMessage(kForeBookAllCancelled, "操作提示");
  else ShowErrorMessage(kForeBookNotAllCancelled, "错误");
}

}  // namespace zek
