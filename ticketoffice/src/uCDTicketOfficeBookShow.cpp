/*
 * Carries a seat booking from the loaded order to the saved one, without taking payment.
 * OrderGather loads the order row and gathers its price levels, SaleClassApply prices them under a
 * sale class, and FreeBooking checks the entries, fills the client and order rows and saves them.
 * Clerk input arrives through ReadEntries, where a callback refills Entries, and results go back
 * through the other callbacks. OrderCode is set by loading the order and is used by new client
 * rows, saving and releasing, so loading comes first.
 */
#include "zek/ticketoffice/uCDTicketOfficeBookShow.h"

#include <stdexcept>

#include "zek/domain/sale/ZEKSaleRecordFields.h"
#include "zek/foundation/cp936text.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/ZEKTicketOfficeOrderShared.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {


namespace {

using T = TZEKFieldType;

}  // namespace

TCDTicketOfficeBookShow::TCDTicketOfficeBookShow(QObject* owner, const TZEKSaleHandOver& sale,
                                                  const TZEKSeatWindowData& seatWindow)
    : TZEKDataModule(owner, "CDTicketOfficeBookShow"),
      TZEKSaleHandOver(sale),
      SeatWindow(seatWindow) {
  actExecute = ActionList1->Add("actExecute", "确定");
  actReleaseSeat = ActionList1->Add("actReleaseSeat", "关闭");
  actSearchMember = ActionList1->Add("actSearchMember", "查询");
  actExecute->OnExecute = [this](TZEKAction&) { actExecuteExecute(); };
  // The selection is cleared only after a successful release, while OnClose runs either way.
  actReleaseSeat->OnExecute = [this](TZEKAction&) {
    if (ReleaseSeat() && SeatWindow.ClearSelection) SeatWindow.ClearSelection();
    if (OnClose) OnClose();  // closing asks the release once more
  };
  actSearchMember->OnExecute = [this](TZEKAction&) { actSearchMemberExecute(); };

  // The booking row and its nested sets as the sale's records declare them.
  ZEKAddRecordFields(cdsOrder, ZEKOrderRecord(kZEKBookingOrderDetails));
  // The discount and client rows are nested in fields of the order row, which is why saving can
  // pass just cdsOrder.Data().
  cdsDiscount.SetDataSetField(&cdsOrder, "SQLForeBookDiscount");
  ZEKAddRecordFields(cdsDiscount, kZEKOrderLevelFields);
  cdsClient.SetDataSetField(&cdsOrder, "SQLForeBookClient");
  ZEKAddRecordFields(cdsClient, kZEKBookingClientFields);
  cdsDiscount.SetIndexFieldNames("PRICELEVEL");
  // With 2 seats at 100 and 3 seats at 50 the totals are TOTALSEAT 5 and TOTALMONEY 350.
  cdsDiscount.AddAggregate("TOTALSEAT", "sum(SEATAMOUNT)");
  cdsDiscount.AddAggregate("TOTALMONEY", "sum(TICKETPRICE * SEATAMOUNT)");
  // New client rows take their keys from the module, so NodeCode, OrderCode and ProductCode must
  // be set before a row is inserted. PKID is one above the current row count: 1 for an empty set.
  cdsClient.OnNewRecord = [this](TZEKClientDataSet& ds) {
    ds.FieldByName("NODECODE").SetAsString(NodeCode);
    ds.FieldByName("ORDERCODE").SetAsString(OrderCode);
    ds.FieldByName("PKID").SetAsInteger(ds.RecordCount() + 1);
    ds.FieldByName("PRODUCTCODE").SetAsString(ProductCode);
  };
  cdsSeatInfo.SetFilter("PRICELEVEL<>''");
  cdsSeatInfo.SetFiltered(true);
  // Seats of one price level stand together, ordered by floor, row and seat within it.
  cdsSeatInfo.SetIndexFieldNames("Pricelevel;FloorNo;RowNo;SeatNo;");

  GetIDTypeBriefData();
  GetClientLevel();
}

TCDTicketOfficeBookShow::~TCDTicketOfficeBookShow() = default;

// NodeCode is copied here and later read by OrderGather and by new client rows, so a context has
// to be set before either is used.
void TCDTicketOfficeBookShow::ContextChanged() {
  ContextText = ctx.AsString();
  NodeCode = ctx.LoginNodeCode();
}

void TCDTicketOfficeBookShow::GetIDTypeBriefData() { Impl().GetIDTypeBriefData(Shared()); }

void TCDTicketOfficeBookShow::GetClientLevel() { ZEKAddClientLevels(cdsClientLevel); }

// The fields are defined once, while the set is still closed; later calls just replace the rows.
void TCDTicketOfficeBookShow::GetFetchWay() {
  if (!cdsFetchWay.Active()) {
    cdsFetchWay.ClearFields();
    // FetchType holds one character, so a new way needs a one-character code.
    // SetForeBookClientInfo compares these codes to decide whether an address or a password is
    // required.
    cdsFetchWay.AddField(TZEKFieldDef("FetchType", T::String, 1));
    cdsFetchWay.AddField(TZEKFieldDef("FetchName", T::String, 20));
    cdsFetchWay.CreateDataSet();
  }
  // Rebuilt for each context: the partner's way belongs to its group only.
  cdsFetchWay.EmptyDataSet();
  cdsFetchWay.AppendRecord({TZEKValue::Text("1"), TZEKValue::Text("现场取票")});
  cdsFetchWay.AppendRecord({TZEKValue::Text("2"), TZEKValue::Text("送票上门")});
  if (ctx.LoginGroupCode() == "QUVAN")
    cdsFetchWay.AppendRecord({TZEKValue::Text(kFetchWayPartner), TZEKValue::Text("Pelto取票")});
  cdsFetchWay.First();
}

void TCDTicketOfficeBookShow::GetOrderData() { OrderCode = ZEKLoadOrderRow(cdsOrder, Impl()); }

// The row is loaded first because that sets the OrderCode passed on to the gathering.
void TCDTicketOfficeBookShow::OrderGather() {
  GetOrderData();
  ZEKGatherOrderLevels(cdsOrder, cdsDiscount, SeatWindow, NodeCode, OrderCode);
}

void TCDTicketOfficeBookShow::GetSalePolicy() {
  ApplicableLines = ZEKApplicabilityLines(Impl().SaleClassCodeStr);
  ZEKOfferApplicableClasses(ApplicableLines, SeatWindow);
}

// Returns true only when the class was found and PolicyCalculate accepted it. The seat rows are
// refreshed before the class is checked, so cdsSeatInfo follows the seat window even when the
// answer is false.
bool TCDTicketOfficeBookShow::SaleClassApply(const std::string& classCode) {
  cdsSeatInfo.SetData(ZEKHandedOver(SeatWindow.Seat, "seat rows").Delta());
  if (classCode.empty()) return false;
  TTicketOfficeShowDM& dm = Shared();
  // Locate also makes the class the current row of the shared set, so it has to come before the
  // calculation.
  if (!dm.cdsSaleClass.Locate("SALECLASSCODE", TZEKValue::Text(classCode))) return false;
  // A booking takes no payment: the arithmetic gets an empty set of its own.
  TZEKClientDataSet noPayments("cdsOrderAccount");
  // PolicyCalculate reports a gift through this argument; a booking does not keep the answer.
  bool isGift = false;
  if (!Impl().PolicyCalculate(cdsOrder, cdsDiscount, noPayments, cdsSeatInfo, classCode, "Y", PostTicketPrice_Sort,
                              SortCode, SaleType, AppliedSaleClassCode, isGift))
    return false;
  if (OnClassApplied) OnClassApplied();
  return true;
}

// The sum returned by ZEKApplyFreeDiscount is dropped, as a booking has no payment row to put it
// in.
void TCDTicketOfficeBookShow::SetOrderDiscountAndMoney(const std::string& discountText) {
  ZEKApplyFreeDiscount(cdsOrder, cdsDiscount, discountText, PostTicketPrice_Sort);
}

void TCDTicketOfficeBookShow::SetMemberSaleClass(const std::string& memberID, const std::string& memberType,
                                                 bool flag) {
  // A true flag raises MemberFound only for a positive MemberID; with 0 the former value stays.
  if (!flag) Impl().MemberFound = false;
  else if (MemberID > 0) Impl().MemberFound = true;
  std::string defaultClass, message;
  Impl().SetMemberSaleClass(memberID, memberType, defaultClass, message);
  if (OnMemberMessage) OnMemberMessage(message, true);
  // The default class is announced before it is applied. If it is empty, SaleClassApply refreshes
  // the seat rows and calculates nothing.
  if (OnChooseClass) OnChooseClass(defaultClass);
  SaleClassApply(defaultClass);
  // Read again after the callbacks, so that the focus follows the page that is showing now.
  ReadEntries();
  if (Entries.MemberPage && MemberTree.Count() > 0 && OnFocusMemberTree) OnFocusMemberTree();
}

bool TCDTicketOfficeBookShow::SelectedSaleClass() {
  ReadEntries();
  const bool chosen = Entries.SaleClassChosen;
  return ZEKSelectedSaleClass(chosen, SaleClassName, Shared());
}

// The checks run first, and a refusal there returns with BookState unchanged and without OnDone.
// Once they pass, the seats are locked, the order is filled and saved, and OnDone is called
// whether or not the save succeeded.
bool TCDTicketOfficeBookShow::FreeBooking() {
  const int seats = static_cast<int>(cdsOrder.FieldByName("SEATCOUNT").AsInteger());
  if (!Impl().CanSaleAccount(OrderCode, seats)) {
    ShowPromptMessage("该订单已经被处理过，无法收款出票，请与管理员联系！", "Message");
    return false;
  }
  if (!SelectedSaleClass()) return false;
  // Copied once so that the client row and the order row agree on whether this is a member
  // booking.
  const bool member = IsMemberBooking;
  if (!SetForeBookClientInfo(member)) return false;
  if (SeatWindow.LockSelectedCells) SeatWindow.LockSelectedCells();
  if (SeatWindow.ClearSelection) SeatWindow.ClearSelection();
  if (SeatWindow.Seat != nullptr && SeatWindow.Seat->Active()) SeatWindow.Seat->MergeChangeLog();
  SetOrderData(member);
  if (SaveForeBookInfo(SaleType, SortCode)) {
    ShowPromptMessage("订票完毕!", "Message");
    BookState = TBookOption::OptBookSuccess;
  } else {
    ShowPromptMessage("订票未成功!", "Message");
    BookState = TBookOption::OptBookFail;
  }
  if (OnDone) OnDone();
  return BookState == TBookOption::OptBookSuccess;
}

// Fills the client row and then checks it. Returns false after telling the clerk what is missing;
// exceptions are passed on once the open edit is cancelled.
bool TCDTicketOfficeBookShow::SetForeBookClientInfo(bool memberFlag) {
  ReadEntries();
  const TZEKBookingEntries& e = Entries;
  // The order password of the partner's way is the order's, not an address.
  const std::string address = e.FetchWay == kFetchWayPartner ? std::string() : e.FetchContext;
  try {
    // A member booking with no member picked (MemberID 0) falls through to the typed entries.
    if (MemberID > 0 && memberFlag) {
      Impl().PostClientInfoByMemberInfo(cdsClient, address, e.Comment);
    } else {
      cdsClient.Edit();
      cdsClient.FieldByName("CName").SetAsString(e.ClientName);
      cdsClient.FieldByName("TEL").SetAsString(e.Tel);
      cdsClient.FieldByName("CellPhone").SetAsString(e.CellPhone);
      cdsClient.FieldByName("Comment").SetAsString(e.Comment);
      cdsClient.FieldByName("Sex").SetAsString(e.Sex);
      cdsClient.FieldByName("CADDRESS").SetAsString(address);
      // A null choice leaves the field as it stands instead of overwriting it.
      if (!e.IdentTypeID.IsNull()) cdsClient.FieldByName("IdentTypeID").SetValue(e.IdentTypeID);
      cdsClient.FieldByName("IdentCode").SetAsString(e.IdentCode);
      if (!e.ClientLevel.IsNull()) cdsClient.FieldByName("ClientLevel").SetValue(e.ClientLevel);
      cdsClient.Post();
    }
  } catch (...) {
    CancelOpenEdit(cdsClient);
    throw;
  }
  // The check reads the posted row, so it covers both the member's data and typed entries. A name
  // or a TEL is enough; a CellPhone alone is refused.
  if (cdsClient.FieldByName("CNAME").AsString().empty() && cdsClient.FieldByName("TEL").AsString().empty()) {
    ShowPromptMessage("客户信息不能为空!", "提示信息");
    return false;
  }
  // The partner's way needs a password that is more than blanks. Of the others, "1" needs no
  // address, while "2", or no way chosen at all, needs one.
  if (e.FetchWay == kFetchWayPartner) {
    if (ZEKTrim(e.FetchContext).empty()) {
      ShowPromptMessage("订单密码不能为空!", "提示信息");
      return false;
    }
  } else if (e.FetchWay != "1" && cdsClient.FieldByName("CAddress").AsString().empty()) {
    ShowPromptMessage("配送地址不能为空!", "提示信息");
    return false;
  }
  return true;
}

// Returns true whenever it returns; failures leave as exceptions, after open edits on both sets
// are cancelled.
bool TCDTicketOfficeBookShow::SetOrderData(bool memberFlag) {
  ReadEntries();
  const TZEKBookingEntries& e = Entries;
  try {
    cdsOrder.Edit();
    cdsOrder.FieldByName("ClientType").SetAsString(Impl().GetClientType(memberFlag));
    cdsOrder.FieldByName("MemberID").SetAsInteger(Impl().GetMemberID(memberFlag, MemberID));
    if (!e.FetchWay.empty()) cdsOrder.FieldByName("FetchWay").SetAsString(e.FetchWay);
    if (e.FetchWay == kFetchWayPartner) cdsOrder.FieldByName("OrderPassword").SetAsString(ZEKTrim(e.FetchContext));
    cdsOrder.FieldByName("InvoiceHead").SetAsString(e.InvoiceHead);
    cdsOrder.FieldByName("ISPRINTPRICE").SetAsString(e.PrintPrice ? "Y" : "N");
    cdsOrder.Post();
    // PrintOriginal gives "Y" on the levels, even with PrintDiscounted also set; PrintDiscounted
    // alone gives "N". With neither, or with no price printed, the levels keep their values.
    if (e.PrintPrice && (e.PrintOriginal || e.PrintDiscounted)) {
      const char* original = e.PrintOriginal ? "Y" : "N";
      // Editing inside the loop moves no row, because the set is indexed by PRICELEVEL and only
      // PRINTORIGINAL changes.
      for (cdsDiscount.First(); !cdsDiscount.Eof(); cdsDiscount.Next()) {
        cdsDiscount.Edit();
        cdsDiscount.FieldByName("PRINTORIGINAL").SetAsString(original);
        cdsDiscount.Post();
      }
      cdsDiscount.First();
    }
  } catch (...) {
    CancelOpenEdit(cdsOrder);
    CancelOpenEdit(cdsDiscount);
    throw;
  }
  return true;
}

// The client row must be posted before cdsOrder.Data() is taken, since it travels nested in the
// order.
bool TCDTicketOfficeBookShow::SaveForeBookInfo(const std::string& saleType, const std::string& sortCode) {
  cdsClient.Edit();
  cdsClient.FieldByName("SALESORT").SetAsString(sortCode);
  cdsClient.Post();
  return Impl().SaveForeBookInfo(saleType, sortCode, OrderCode, cdsOrder.Data());
}

bool TCDTicketOfficeBookShow::ReleaseSeat() { return Impl().ReleaseSeat(OrderCode); }

void TCDTicketOfficeBookShow::actExecuteExecute() {
  // Both actions stay off during the booking, so neither a second booking nor a release can be
  // started from them while a message is open.
  actExecute->SetEnabled(false);
  actReleaseSeat->SetEnabled(false);
  struct TEnable {
    TCDTicketOfficeBookShow& dm;
    // The destructor turns the actions on again on a normal return and on an exception alike.
    ~TEnable() {
      dm.actExecute->SetEnabled(true);
      dm.actReleaseSeat->SetEnabled(true);
    }
  } enable{*this};
  FreeBooking();
}

void TCDTicketOfficeBookShow::actSearchMemberExecute() {
  actSearchMember->SetEnabled(false);
  struct TEnable {
    TZEKAction* action;
    ~TEnable() { action->SetEnabled(true); }
  } enable{actSearchMember};
  ReadEntries();
  const std::string text = ZEKTrim(Entries.SearchText);
  const std::string kind = Entries.SearchKind;
  std::string documentType;
  if (kind == "IdentTypeID") {
    if (Entries.DocumentType.empty()) {
      ShowPromptMessage("请选择证件类型！", "Message");
      return;
    }
    documentType = Entries.DocumentType;
  }
  // Member "0" of type "0" puts the classes back to the state without a member before the new
  // search.
  SetMemberSaleClass("0", "0", true);
  // Set before the search, because a member may be picked while SearchMember is still running; it
  // is taken back below if nothing is found.
  IsMemberBooking = true;
  // The tree picks the first member as it shows the answer.
  if (Impl().SearchMember(text, kind, documentType, MemberTree, MemberID)) return;
  if (OnMemberMessage) OnMemberMessage("", false);
  IsMemberBooking = false;
}

void TCDTicketOfficeBookShow::ReadEntries() {
  if (OnReadEntries) OnReadEntries();
}

}  // namespace zek
