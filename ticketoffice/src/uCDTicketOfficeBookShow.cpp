#include "zek/ticketoffice/uCDTicketOfficeBookShow.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTreeView>

#include <stdexcept>

#include "zek/contracts/ZEKSaleRecordFields.h"
#include "zek/foundation/cp936text.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/uTicketOfficeOrderShared.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ticketoffice/uUITicketOfficeBookShow.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TCDTicketOfficeBookShow* CDTicketOfficeBookShow = nullptr;

namespace {

using T = TZEKFieldType;

TTicketOfficeShowImpl& Impl() { return ZEKTicketOfficeImpl(); }

std::string EditText(const QLineEdit* edit) { return edit != nullptr ? edit->text().toStdString() : std::string(); }

}  // namespace

TCDTicketOfficeBookShow::TCDTicketOfficeBookShow(TUITicketOfficeBookShow* owner)
    : TZEKDataModule(owner, "CDTicketOfficeBookShow"), FOwner(owner), FGlobal(CDTicketOfficeBookShow, this) {
  actExecute = ActionList1->Add("actExecute", "确定");
  actReleaseSeat = ActionList1->Add("actReleaseSeat", "关闭");
  actSearchMember = ActionList1->Add("actSearchMember", "查询");
  actExecute->OnExecute = [this](TZEKAction&) { actExecuteExecute(); };
  actReleaseSeat->OnExecute = [this](TZEKAction&) {
    if (ReleaseSeat() && SeatWindow.ClearSelection) SeatWindow.ClearSelection();
    if (FOwner != nullptr) FOwner->reject();  // closing asks the release once more
  };
  actSearchMember->OnExecute = [this](TZEKAction&) { actSearchMemberExecute(); };

  // The booking row and its nested sets as the sale's records declare them.
  ZEKAddRecordFields(cdsOrder, ZEKOrderRecord(kZEKBookingOrderDetails));
  cdsDiscount.SetDataSetField(&cdsOrder, "SQLForeBookDiscount");
  ZEKAddRecordFields(cdsDiscount, kZEKOrderLevelFields);
  cdsClient.SetDataSetField(&cdsOrder, "SQLForeBookClient");
  ZEKAddRecordFields(cdsClient, kZEKBookingClientFields);
  cdsDiscount.SetIndexFieldNames("PRICELEVEL");
  cdsDiscount.AddAggregate("TOTALSEAT", "sum(SEATAMOUNT)");
  cdsDiscount.AddAggregate("TOTALMONEY", "sum(TICKETPRICE * SEATAMOUNT)");
  cdsClient.OnNewRecord = [this](TZEKClientDataSet& ds) {
    ds.FieldByName("NODECODE").SetAsString(NodeCode);
    ds.FieldByName("ORDERCODE").SetAsString(OrderCode);
    ds.FieldByName("PKID").SetAsInteger(ds.RecordCount() + 1);
    ds.FieldByName("PRODUCTCODE").SetAsString(ProductCode);
  };
  cdsSeatInfo.SetFilter("PRICELEVEL<>''");
  cdsSeatInfo.SetFiltered(true);
  cdsSeatInfo.SetIndexFieldNames("Pricelevel;FloorNo;RowNo;SeatNo;");

  GetIDTypeBriefData();
  GetClientLevel();
}

TCDTicketOfficeBookShow::~TCDTicketOfficeBookShow() = default;

void TCDTicketOfficeBookShow::ContextChanged() {
  ContextText = ctx.AsString();
  NodeCode = ctx.LoginNodeCode();
}

void TCDTicketOfficeBookShow::GetIDTypeBriefData() { Impl().GetIDTypeBriefData(); }

void TCDTicketOfficeBookShow::GetClientLevel() { ZEKAddClientLevels(cdsClientLevel); }

void TCDTicketOfficeBookShow::GetFetchWay() {
  if (!cdsFetchWay.Active()) {
    cdsFetchWay.ClearFields();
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

void TCDTicketOfficeBookShow::GetOrderData() { OrderCode = ZEKLoadOrderRow(cdsOrder); }

void TCDTicketOfficeBookShow::OrderGather() {
  GetOrderData();
  ZEKGatherOrderLevels(cdsOrder, cdsDiscount, SeatWindow, NodeCode, OrderCode);
}

void TCDTicketOfficeBookShow::GetSalePolicy() {
  ApplicableLines = ZEKApplicabilityLines(Impl().SaleClassCodeStr);
  ZEKOfferApplicableClasses(ApplicableLines, SeatWindow);
}

bool TCDTicketOfficeBookShow::SaleClassApply(const std::string& classCode) {
  cdsSeatInfo.SetData(ZEKHandedOver(SeatWindow.Seat, "seat rows").Delta());
  if (classCode.empty()) return false;
  TTicketOfficeShowDM& dm = ZEKTicketOfficeDM();
  if (!dm.cdsSaleClass.Locate("SALECLASSCODE", TZEKValue::Text(classCode))) return false;
  // A booking takes no payment: the arithmetic gets an empty set of its own.
  TZEKClientDataSet noPayments("cdsOrderAccount");
  bool isGift = false;
  if (!Impl().PolicyCalculate(cdsOrder, cdsDiscount, noPayments, cdsSeatInfo, classCode, "Y", PostTicketPrice_Sort,
                              SortCode, SaleType, AppliedSaleClassCode, isGift))
    return false;
  if (FOwner != nullptr) FOwner->ShowClassOptions();
  return true;
}

void TCDTicketOfficeBookShow::SetOrderDiscountAndMoney(const std::string& discountText) {
  ZEKApplyFreeDiscount(cdsOrder, cdsDiscount, discountText, PostTicketPrice_Sort);
}

void TCDTicketOfficeBookShow::SetMemberSaleClass(const std::string& memberID, const std::string& memberType,
                                                 bool flag) {
  if (!flag) Impl().MemberFound = false;
  else if (MemberID > 0) Impl().MemberFound = true;
  std::string defaultClass, message;
  Impl().SetMemberSaleClass(memberID, memberType, defaultClass, message);
  if (FOwner != nullptr) {
    FOwner->LB_ValidMember->setText(ZEKQString(message));
    FOwner->LB_ValidMember->setVisible(true);
    FOwner->lcbSaleClass->SetKeyValue(defaultClass.empty() ? TZEKValue::Null() : TZEKValue::Text(defaultClass));
  }
  SaleClassApply(defaultClass);
  if (FOwner != nullptr && FOwner->MemberPageActive() && MemberTree.Count() > 0)
    FOwner->VST_MemberInfo->setFocus();
}

bool TCDTicketOfficeBookShow::SelectedSaleClass() {
  const bool chosen = FOwner != nullptr ? !FOwner->lcbSaleClass->KeyValue().IsNull() : !AppliedSaleClassCode.empty();
  return ZEKSelectedSaleClass(chosen, SaleClassName);
}

bool TCDTicketOfficeBookShow::FreeBooking() {
  const int seats = static_cast<int>(cdsOrder.FieldByName("SEATCOUNT").AsInteger());
  if (!Impl().CanSaleAccount(OrderCode, seats)) {
    ShowPromptMessage("该订单已经被处理过，无法收款出票，请与管理员联系！", "Message");
    return false;
  }
  if (!SelectedSaleClass()) return false;
  const bool member = FOwner != nullptr && FOwner->IsMemberBooking;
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
  if (FOwner != nullptr) FOwner->accept();
  return BookState == TBookOption::OptBookSuccess;
}

bool TCDTicketOfficeBookShow::SetForeBookClientInfo(bool memberFlag) {
  TUITicketOfficeBookShow* w = FOwner;
  const std::string fetchWay = w != nullptr ? w->FetchWayKey() : std::string("1");
  // The order password of the partner's way is the order's, not an address.
  const std::string address = fetchWay == kFetchWayPartner ? std::string() : EditText(w ? w->Edt_FetchContext : nullptr);
  try {
    if (MemberID > 0 && memberFlag) {
      Impl().PostClientInfoByMemberInfo(cdsClient, address, EditText(w ? w->Edt_Comment : nullptr));
    } else {
      cdsClient.Edit();
      cdsClient.FieldByName("CName").SetAsString(EditText(w ? w->Edt_Name : nullptr));
      cdsClient.FieldByName("TEL").SetAsString(EditText(w ? w->Edt_Tel : nullptr));
      cdsClient.FieldByName("CellPhone").SetAsString(EditText(w ? w->Edt_CellPhone : nullptr));
      cdsClient.FieldByName("Comment").SetAsString(EditText(w ? w->Edt_Comment : nullptr));
      std::string sex;
      if (w != nullptr && w->rb_Men->isChecked()) sex = "M";
      else if (w != nullptr && w->rb_woman->isChecked()) sex = "F";
      cdsClient.FieldByName("Sex").SetAsString(sex);
      cdsClient.FieldByName("CADDRESS").SetAsString(address);
      if (w != nullptr && !w->DBCB_IdentType->KeyValue().IsNull())
        cdsClient.FieldByName("IdentTypeID").SetValue(w->DBCB_IdentType->KeyValue());
      cdsClient.FieldByName("IdentCode").SetAsString(EditText(w ? w->edt_IdentityNumber : nullptr));
      if (w != nullptr && !w->lcbClientLevel->KeyValue().IsNull())
        cdsClient.FieldByName("ClientLevel").SetValue(w->lcbClientLevel->KeyValue());
      cdsClient.Post();
    }
  } catch (...) {
    CancelOpenEdit(cdsClient);
    throw;
  }
  if (cdsClient.FieldByName("CNAME").AsString().empty() && cdsClient.FieldByName("TEL").AsString().empty()) {
    ShowPromptMessage("客户信息不能为空!", "提示信息");
    return false;
  }
  if (fetchWay == kFetchWayPartner) {
    if (ZEKTrim(EditText(w ? w->Edt_FetchContext : nullptr)).empty()) {
      ShowPromptMessage("订单密码不能为空!", "提示信息");
      return false;
    }
  } else if (fetchWay != "1" && cdsClient.FieldByName("CAddress").AsString().empty()) {
    ShowPromptMessage("配送地址不能为空!", "提示信息");
    return false;
  }
  return true;
}

bool TCDTicketOfficeBookShow::SetOrderData(bool memberFlag) {
  TUITicketOfficeBookShow* w = FOwner;
  try {
    cdsOrder.Edit();
    cdsOrder.FieldByName("ClientType").SetAsString(Impl().GetClientType(memberFlag));
    cdsOrder.FieldByName("MemberID").SetAsInteger(Impl().GetMemberID(memberFlag, MemberID));
    const std::string fetchWay = w != nullptr ? w->FetchWayKey() : std::string();
    if (!fetchWay.empty()) cdsOrder.FieldByName("FetchWay").SetAsString(fetchWay);
    if (fetchWay == kFetchWayPartner)
      cdsOrder.FieldByName("OrderPassword").SetAsString(ZEKTrim(EditText(w->Edt_FetchContext)));
    cdsOrder.FieldByName("InvoiceHead").SetAsString(EditText(w ? w->Edt_InvoiceHead : nullptr));
    const bool printPrice = w != nullptr && w->cbPrintPrice->isChecked();
    cdsOrder.FieldByName("ISPRINTPRICE").SetAsString(printPrice ? "Y" : "N");
    cdsOrder.Post();
    if (printPrice && (w->rbFormerlyPrice->isChecked() || w->rbDiscountPrice->isChecked())) {
      const char* original = w->rbFormerlyPrice->isChecked() ? "Y" : "N";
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

bool TCDTicketOfficeBookShow::SaveForeBookInfo(const std::string& saleType, const std::string& sortCode) {
  cdsClient.Edit();
  cdsClient.FieldByName("SALESORT").SetAsString(sortCode);
  cdsClient.Post();
  return Impl().SaveForeBookInfo(saleType, sortCode, OrderCode, cdsOrder.Data());
}

bool TCDTicketOfficeBookShow::ReleaseSeat() { return Impl().ReleaseSeat(OrderCode); }

void TCDTicketOfficeBookShow::actExecuteExecute() {
  actExecute->SetEnabled(false);
  actReleaseSeat->SetEnabled(false);
  struct TEnable {
    TCDTicketOfficeBookShow& dm;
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
  if (FOwner == nullptr) return;
  const std::string text = ZEKTrim(FOwner->etSearchCondition->text().toStdString());
  const TZEKValue kindKey = FOwner->cbSearchConditionType->KeyValue();
  const std::string kind = kindKey.IsNull() ? std::string() : kindKey.AsString();
  std::string documentType;
  if (kind == "IdentTypeID") {
    const TZEKValue key = FOwner->lcbMemberIdentType->KeyValue();
    if (key.IsNull()) {
      ShowPromptMessage("请选择证件类型！", "Message");
      return;
    }
    documentType = key.AsString();
  }
  SetMemberSaleClass("0", "0", true);
  FOwner->IsMemberBooking = true;
  // The tree picks the first member as it shows the answer.
  if (Impl().SearchMember(text, kind, documentType, MemberTree, MemberID)) return;
  FOwner->LB_ValidMember->clear();
  FOwner->IsMemberBooking = false;
}

}  // namespace zek
