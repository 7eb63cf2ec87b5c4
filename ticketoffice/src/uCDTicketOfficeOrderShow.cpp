/*
 * Holds the data of a direct sale and connects the clerk's actions to pricing, payment, settlement
 * and release. OrderGather loads the order and its price levels, SaleClassApply prices them, and
 * SetOrderDiscountAndMoney writes the resulting sum into a payment row. The account action then
 * runs SaleAccountPrint, which belongs to a separate settlement object working on this module.
 * AccountState decides how much ReleaseSeat has to undo.
 */
#include "zek/ticketoffice/uCDTicketOfficeOrderShow.h"

#include <stdexcept>

#include "zek/domain/sale/ZEKSaleRecordFields.h"
#include "zek/contracts/ZEKSaleRecords.h"
#include "zek/foundation/cp936text.h"
#include "zek/data/ZEKMoney.h"
#include "zek/ticketoffice/ZEKTicketOfficeOrderSettlement.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/ZEKTicketOfficeOrderShared.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

// The constructor hands this pointer to FGlobal together with the new module, so nothing here
// assigns it directly.
TCDTicketOfficeOrderShow* CDTicketOfficeOrderShow = nullptr;

namespace {

using T = TZEKFieldType;

// An unknown code, a cancelled order and a dropped one all give an empty label. The switch has no
// default, so a compiler that checks enum switches can point out a status added later.
const char* StatusName(const std::string& status) {
  const std::optional<TZEKOrderStatus> s = ZEKOrderStatusOf(status);
  if (!s) return "";
  switch (*s) {
    case TZEKOrderStatus::New: return "(新订单)";
    case TZEKOrderStatus::Booked: return "已定座";
    case TZEKOrderStatus::Paying: return "收款中";
    case TZEKOrderStatus::Settled: return "已记帐";
    case TZEKOrderStatus::Printed: return "已出票";
    case TZEKOrderStatus::Cancelled:
    case TZEKOrderStatus::Dropped: break;
  }
  return "";
}

}  // namespace

TCDTicketOfficeOrderShow::TCDTicketOfficeOrderShow(QObject* owner, const TZEKSaleHandOver& sale,
                                                    const TZEKSeatWindowData& seatWindow)
    : TZEKDataModule(owner, "CDTicketOfficeOrderShow"),
      TZEKSaleHandOver(sale),
      SeatWindow(seatWindow),
      FGlobal(CDTicketOfficeOrderShow, this) {
  actAccountPrint = ActionList1->Add("actAccountPrint", "收款出票");
  actReleaseSeat = ActionList1->Add("actReleaseSeat", "关闭");
  actSearchMember = ActionList1->Add("actSearchMember", "查询");
  actAccountPrint->OnExecute = [this](TZEKAction& a) { actAccountPrintExecute(a); };
  actReleaseSeat->OnExecute = [this](TZEKAction& a) { actReleaseSeatExecute(a); };
  actSearchMember->OnExecute = [this](TZEKAction& a) { actSearchMemberExecute(a); };
  // The lambda keeps a bare pointer, so the settlement object must live as long as
  // SaleAccountPrint can be called.
  auto* settlement = new TTicketOfficeOrderSettlement(*this);
  SaleAccountPrint = [settlement] { return settlement->SaleAccountPrint(); };

  // The order row and its nested sets as the sale's records declare them; the status label
  // stands before the sale class.
  for (const TZEKFieldDef& def : ZEKRecordFieldDefs(ZEKOrderRecord(kZEKSaleOrderDetails))) {
    // The field is added only when the loop meets SALECLASSCODE. If the record lost that field,
    // the OnCalcFields handler below would have no STATUSNAME to fill.
    if (def.Name == "SALECLASSCODE") cdsOrder.AddField(TZEKFieldDef("STATUSNAME", T::String, 10).Calculated());
    cdsOrder.AddField(def);
  }
  cdsOrder.OnCalcFields = [](TZEKClientDataSet& ds) {
    ds.FieldByName("STATUSNAME").SetAsString(StatusName(ds.FieldByName("ORDERSTATUS").AsString()));
  };
  // Levels, payments and client data are nested in the order row, so the names given here must
  // match fields of the order record.
  cdsDiscount.SetDataSetField(&cdsOrder, "qryDiscount");
  ZEKAddRecordFields(cdsDiscount, kZEKOrderLevelFields);
  cdsOrderAccount.SetDataSetField(&cdsOrder, "qryAccount");
  ZEKAddRecordFields(cdsOrderAccount, kZEKOrderPaymentFields);
  cdsClientInfoBrief.SetDataSetField(&cdsOrder, "qryOrderClientInfo");
  ZEKAddRecordFields(cdsClientInfoBrief, kZEKOrderClientFields);
  cdsDiscount.SetIndexFieldNames("PRICELEVEL");
  cdsDiscount.AddAggregate("TOTALSEAT", "sum(SEATAMOUNT)");
  cdsDiscount.AddAggregate("TOTALMONEY", "sum(TICKETPRICE * SEATAMOUNT)");
  // Two payments of 200 and 150 give a TOTALGATHER of 350, to set beside TOTALMONEY of the levels.
  cdsOrderAccount.AddAggregate("TOTALGATHER", "sum(RELACCEPTABLES)");
  // Payment rows get their keys here, so the order must be loaded before the first one is
  // inserted. PKID is the current row count plus one.
  cdsOrderAccount.OnNewRecord = [this](TZEKClientDataSet& ds) {
    ds.FieldByName("NODECODE").SetAsString(NodeCode);
    ds.FieldByName("ORDERCODE").SetAsString(OrderCode);
    ds.FieldByName("PKID").SetAsInteger(ds.RecordCount() + 1);
  };

  ZEKAddClientLevels(cdsClientLevel);

  cdsSeatInfo.SetFilter("PRICELEVEL<>''");
  cdsSeatInfo.SetFiltered(true);
  cdsSeatInfo.SetIndexFieldNames("Pricelevel;FloorNo;RowNo;SeatNo;");

  GetIDTypeBriefData();
  GetPayModeData();
}

TCDTicketOfficeOrderShow::~TCDTicketOfficeOrderShow() = default;

// The callback refreshes the entry members, such as PayModeKey, DocumentType and SearchText;
// without a callback they keep their last values.
void TCDTicketOfficeOrderShow::ReadEntries() {
  if (OnReadEntries) OnReadEntries();
}

void TCDTicketOfficeOrderShow::ContextChanged() {
  ContextText = ctx.AsString();
  NodeCode = ctx.LoginNodeCode();
  UserCode = ctx.LoginUserCode();
}

void TCDTicketOfficeOrderShow::GetPayModeData() {
  cdsPayModeBrief.SetData(Impl().GetPayModeData());
  // Sorted by the Display field rather than by pay mode code.
  cdsPayModeBrief.SetIndexFieldNames("Display");
}

void TCDTicketOfficeOrderShow::GetIDTypeBriefData() { Impl().GetIDTypeBriefData(Shared()); }

void TCDTicketOfficeOrderShow::GetOrderData() { OrderCode = ZEKLoadOrderRow(cdsOrder, Impl()); }

// Loading comes first because the gathering needs the OrderCode it returns.
void TCDTicketOfficeOrderShow::OrderGather() {
  GetOrderData();
  ZEKGatherOrderLevels(cdsOrder, cdsDiscount, SeatWindow, NodeCode, OrderCode);
}

void TCDTicketOfficeOrderShow::GetSalePolicy() {
  // The lines are kept because HideMemberClasses reads them again after a member search without a
  // result.
  ApplicableLines = ZEKApplicabilityLines(Impl().SaleClassCodeStr);
  ZEKOfferApplicableClasses(ApplicableLines, SeatWindow);
}

// Gives false for an empty class, a class not in the shared set, or a refused calculation;
// OnClassApplied is called only on success. The seat rows are taken over first in all these cases.
bool TCDTicketOfficeOrderShow::SaleClassApply(const std::string& classCode) {
  cdsSeatInfo.SetData(ZEKHandedOver(SeatWindow.Seat, "seat rows").Delta());
  if (classCode.empty()) return false;
  TTicketOfficeShowDM& dm = Shared();
  // The arithmetic reads the chosen class as the current one.
  if (!dm.cdsSaleClass.Locate("SALECLASSCODE", TZEKValue::Text(classCode))) return false;
  // Unlike a booking, a sale passes its real payment rows and keeps the gift answer in IsGift.
  if (!Impl().PolicyCalculate(cdsOrder, cdsDiscount, cdsOrderAccount, cdsSeatInfo, classCode, "N",
                              PostTicketPrice_Sort, SortCode, SaleType, AppliedSaleClassCode, IsGift))
    return false;
  if (OnClassApplied) OnClassApplied();
  return true;
}

void TCDTicketOfficeOrderShow::SetOrderDiscountAndMoney(const std::string& discountText) {
  // The discount is spread over the levels first, as the payment below is written from the sum
  // this returns.
  const std::int64_t sum = ZEKApplyFreeDiscount(cdsOrder, cdsDiscount, discountText, PostTicketPrice_Sort);
  // The whole amount is taken by the chosen pay mode until the clerk says otherwise.
  try {
    // An empty set gets a new row, whose keys OnNewRecord fills; otherwise the current payment row
    // is overwritten, so repeated discounts add no further rows.
    if (cdsOrderAccount.IsEmpty()) cdsOrderAccount.Insert();
    else cdsOrderAccount.Edit();
    cdsOrderAccount.FieldByName("RELACCEPTABLES").SetAsFloat(ZEKMoneyToDouble(sum));
    ReadEntries();
    // Without a chosen pay mode the row gets the code "X" instead of an empty one.
    cdsOrderAccount.FieldByName("PAYMODECODE").SetAsString(PayModeKey.empty() ? std::string("X") : PayModeKey);
    cdsOrderAccount.Post();
  } catch (...) {
    CancelOpenEdit(cdsOrderAccount);
    throw;
  }
}

// A search by document needs a document type and stops before changing anything if there is none.
// Otherwise the classes are first set back to the state without a member.
void TCDTicketOfficeOrderShow::SearchMember(const std::string& text, const std::string& kind) {
  std::string documentType;
  if (kind == "IdentTypeID") {
    ReadEntries();
    if (DocumentType.empty()) {
      ShowPromptMessage("请选择证件类型！", "Message");
      return;
    }
    documentType = DocumentType;
  }
  SetMemberSaleClass("0", "0", true);
  // Raised before the search, since a member may be picked while it is still running; a search
  // without a result lowers it again.
  FMemberSaleTicket = true;
  // The tree picks the first member as it shows the answer.
  if (Impl().SearchMember(text, kind, documentType, MemberTree, MemberID)) return;
  if (OnMemberMessage) OnMemberMessage("", false);
  FMemberSaleTicket = false;
  HideMemberClasses();
}

// Marks as "N" the classes that ZEKCodesWith picks from the applicable lines for "3". Does nothing
// while the class set is closed.
void TCDTicketOfficeOrderShow::HideMemberClasses() {
  TZEKClientDataSet& classes = Shared().cdsSaleClass;
  if (!classes.Active()) return;
  // The filter is lifted first, so that rows it hides can be reached by the marking.
  classes.SetFiltered(false);
  ZEKMarkShownClasses(classes, ZEKCodesWith(ApplicableLines, "3"), "N");
}

// The unnamed flag is there for the signature and has no effect. The default class is announced
// before SaleClassApply calculates with it.
void TCDTicketOfficeOrderShow::SetMemberSaleClass(const std::string& memberID, const std::string& memberType, bool) {
  std::string defaultClass, message;
  Impl().SetMemberSaleClass(memberID, memberType, defaultClass, message);
  if (OnMemberMessage) OnMemberMessage(message, true);
  if (OnChooseClass) OnChooseClass(defaultClass);
  if (MemberTree.Count() > 0 && OnFocusMemberTree) OnFocusMemberTree();
  SaleClassApply(defaultClass);
}

// What is undone depends on the payment. With no payment tried, the seats are simply released;
// after a failed one, AccountFail has to succeed before the release is attempted; after a
// successful one nothing is touched, so sold seats stay sold.
void TCDTicketOfficeOrderShow::ReleaseSeat() {
  bool released = false;
  switch (AccountState) {
    case TAccountOption::OptNotAccount: released = Impl().ReleaseSeat(OrderCode); break;
    case TAccountOption::OptAccountFail:
      released = Impl().AccountFail(OrderCode) && Impl().ReleaseSeat(OrderCode);
      break;
    case TAccountOption::OptAccountSuccess: return;
  }
  // If the release did not succeed, the selection and the pending seat changes stay as they are.
  if (!released) return;
  if (SeatWindow.ClearSelection) SeatWindow.ClearSelection();
  if (SeatWindow.Seat != nullptr && SeatWindow.Seat->Active()) SeatWindow.Seat->CancelUpdates();
}

// Neither action can be started again while the sale runs. The catch block turns both on before
// passing the exception on, so a failed sale can be retried or closed.
void TCDTicketOfficeOrderShow::actAccountPrintExecute(TZEKAction&) {
  actAccountPrint->SetEnabled(false);
  actReleaseSeat->SetEnabled(false);
  try {
    SaleAccountPrint();
  } catch (...) {
    actAccountPrint->SetEnabled(true);
    actReleaseSeat->SetEnabled(true);
    throw;
  }
  actAccountPrint->SetEnabled(true);
  actReleaseSeat->SetEnabled(true);
}

void TCDTicketOfficeOrderShow::actReleaseSeatExecute(TZEKAction&) {
  ReleaseSeat();
  if (OnClose) OnClose();  // closing asks the release once more
}

void TCDTicketOfficeOrderShow::actSearchMemberExecute(TZEKAction&) {
  actSearchMember->SetEnabled(false);
  try {
    ReadEntries();
    const std::string text = ZEKTrim(SearchText);
    std::string kind = SearchKind;
    TZEKClientDataSet& kinds = Shared().cdsSearchMemIndex;
    // With no kind chosen, the current row of the shared index list supplies it; if that list is
    // closed or empty, the kind stays empty.
    if (kind.empty() && kinds.Active() && !kinds.IsEmpty()) kind = kinds.FieldByName("IndexNum").AsString();
    SearchMember(text, kind);
  } catch (...) {
    actSearchMember->SetEnabled(true);
    throw;
  }
  actSearchMember->SetEnabled(true);
}

}  // namespace zek
