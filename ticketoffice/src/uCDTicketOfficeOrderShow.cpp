#include "zek/ticketoffice/uCDTicketOfficeOrderShow.h"

#include <QLabel>
#include <QTreeWidget>

#include <charconv>
#include <stdexcept>

#include "zek/foundation/cp936text.h"
#include "zek/domain/ZEKSeatMapCompositeShow.h"
#include "zek/ticketoffice/ZEKTicketPriceRounding.h"
#include "zek/ticketoffice/uCDTicketOfficeShow.h"
#include "zek/ticketoffice/uTicketOfficeOrderSettlement.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ticketoffice/uUITicketOfficeOrderShow.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TCDTicketOfficeOrderShow* CDTicketOfficeOrderShow = nullptr;

namespace {

using T = TZEKFieldType;

TTicketOfficeShowImpl& Impl() {
  if (TicketOfficeShowImpl == nullptr) throw std::logic_error("TicketOfficeShowImpl does not exist");
  return *TicketOfficeShowImpl;
}

TTicketOfficeShowDM& SharedDM() {
  if (TicketOfficeShowDM == nullptr) throw std::logic_error("TicketOfficeShowDM does not exist");
  return *TicketOfficeShowDM;
}

TZEKClientDataSet& Need(TZEKClientDataSet* ds, const char* what) {
  if (ds == nullptr) throw std::logic_error(std::string("the seat window's ") + what + " was not handed over");
  return *ds;
}

// A literal of a filter expression.
std::string FilterText(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

const char* StatusName(const std::string& status) {
  if (status == "N") return "(新订单)";
  if (status == "B") return "已定座";
  if (status == "P") return "收款中";
  if (status == "A") return "已记帐";
  if (status == "O") return "已出票";
  return "";
}

// Applicability lines ("CODE=n") of one value.
std::vector<std::string> CodesWith(const std::vector<std::string>& lines, const std::string& value) {
  std::vector<std::string> codes;
  for (const auto& line : lines) {
    const auto eq = line.find('=');
    if (eq != std::string::npos && line.substr(eq + 1) == value) codes.push_back(line.substr(0, eq));
  }
  return codes;
}

}  // namespace

TZEKSeatWindowData ZEKSeatWindowDataOfSeatWindow() {
  TZEKSeatWindowData d;
  TCDTicketOfficeShow* seat = CDTicketOfficeShow;
  if (seat == nullptr) return d;
  d.Seat = &seat->cdsSeat;
  d.Price = &seat->cdsPrice;
  d.SaleClass = &seat->cdsSaleClass;
  d.Section = &seat->cdsSection;
  d.Floor = &seat->cdsFloor;
  d.Row = &seat->cdsRow;
  d.Face = &seat->cdsFace;
  d.ClearSelection = [seat] {
    if (TZEKSeatMapCompositeShow* map = seat->SeatMap()) map->ClearSelection();
  };
  d.LockSelectedCells = [seat] {
    if (TZEKSeatMapCompositeShow* map = seat->SeatMap()) map->LockSelectedCells();
  };
  return d;
}

bool ZEKSaleAccountPrintNotBuilt() { throw std::logic_error("收款出票尚未提供：订单未结算"); }

TCDTicketOfficeOrderShow::TCDTicketOfficeOrderShow(TUITicketOfficeOrderShow* owner)
    : TZEKDataModule(owner, "CDTicketOfficeOrderShow"), FOwner(owner), FGlobal(CDTicketOfficeOrderShow, this) {
  actAccountPrint = ActionList1->Add("actAccountPrint", "收款出票");
  actReleaseSeat = ActionList1->Add("actReleaseSeat", "关闭");
  actSearchMember = ActionList1->Add("actSearchMember", "查询");
  actAccountPrint->OnExecute = [this](TZEKAction& a) { actAccountPrintExecute(a); };
  actReleaseSeat->OnExecute = [this](TZEKAction& a) { actReleaseSeatExecute(a); };
  actSearchMember->OnExecute = [this](TZEKAction& a) { actSearchMemberExecute(a); };
  auto* settlement = new TTicketOfficeOrderSettlement(*this, owner);
  SaleAccountPrint = [settlement] { return settlement->SaleAccountPrint(); };

  cdsOrder.AddField(TZEKFieldDef("STATUSNAME", T::String, 10).Calculated());
  cdsOrder.OnCalcFields = [](TZEKClientDataSet& ds) {
    ds.FieldByName("STATUSNAME").SetAsString(StatusName(ds.FieldByName("ORDERSTATUS").AsString()));
  };
  cdsDiscount.SetDataSetField(&cdsOrder, "qryDiscount");
  cdsOrderAccount.SetDataSetField(&cdsOrder, "qryAccount");
  cdsClientInfoBrief.SetDataSetField(&cdsOrder, "qryOrderClientInfo");
  cdsDiscount.SetIndexFieldNames("PRICELEVEL");
  cdsDiscount.AddAggregate("TOTALSEAT", "sum(SEATAMOUNT)");
  cdsDiscount.AddAggregate("TOTALMONEY", "sum(TICKETPRICE * SEATAMOUNT)");
  cdsOrderAccount.AddAggregate("TOTALGATHER", "sum(RELACCEPTABLES)");
  cdsOrderAccount.OnNewRecord = [this](TZEKClientDataSet& ds) {
    ds.FieldByName("NODECODE").SetAsString(NodeCode);
    ds.FieldByName("ORDERCODE").SetAsString(OrderCode);
    ds.FieldByName("PKID").SetAsInteger(ds.RecordCount() + 1);
  };

  cdsClientLevel.AddField(TZEKFieldDef("ClientLevel", T::String, 1));
  cdsClientLevel.AddField(TZEKFieldDef("LevelName", T::String, 20));
  cdsClientLevel.CreateDataSet();
  for (const auto& [level, name] : {std::pair{"1", "大客户"}, std::pair{"2", "重要"}, std::pair{"3", "普通"}})
    cdsClientLevel.AppendRecord({TZEKValue::Text(level), TZEKValue::Text(name)});

  cdsSeatInfo.SetFilter("PRICELEVEL<>''");
  cdsSeatInfo.SetFiltered(true);
  cdsSeatInfo.SetIndexFieldNames("Pricelevel;FloorNo;RowNo;SeatNo;");

  GetIDTypeBriefData();
  GetPayModeData();
}

TCDTicketOfficeOrderShow::~TCDTicketOfficeOrderShow() = default;

void TCDTicketOfficeOrderShow::ContextChanged() {
  ContextText = ctx.AsString();
  NodeCode = ctx.LoginNodeCode();
  UserCode = ctx.LoginUserCode();
}

void TCDTicketOfficeOrderShow::GetPayModeData() {
  cdsPayModeBrief.SetData(Impl().GetPayModeData());
  cdsPayModeBrief.SetIndexFieldNames("Display");
}

void TCDTicketOfficeOrderShow::GetIDTypeBriefData() { Impl().GetIDTypeBriefData(); }

void TCDTicketOfficeOrderShow::GetOrderData() {
  cdsOrder.SetData(Impl().OrderData.Data());
  cdsOrder.First();
  OrderCode = cdsOrder.FieldByName("ORDERCODE").AsString();
}

void TCDTicketOfficeOrderShow::OrderGather() {
  GetOrderData();
  TZEKClientDataSet& seats = Need(SeatWindow.Seat, "seat rows");
  TZEKClientDataSet& prices = Need(SeatWindow.Price, "price list");
  // The seat window's own filter comes back afterwards, whatever happens.
  const std::string filter = seats.Filter();
  const bool filtered = seats.Filtered();
  seats.DisableControls();
  try {
    std::int64_t seatTotal = 0;
    std::int64_t moneyTotal = 0;  // ten-thousandths
    for (const char* level : FPriceLevel) {
      seats.SetFiltered(false);
      seats.SetFilter("ORDERCODE = " + FilterText(OrderCode) + " and PRICELEVEL = " + FilterText(level));
      seats.SetFiltered(true);
      const std::int64_t count = seats.RecordCount();
      seatTotal += count;
      std::int64_t price = 0;
      if (prices.Locate("PRICELEVEL", TZEKValue::Text(level))) price = prices.FieldByName("PRICE").AsCurrency();
      moneyTotal += count * price;
      cdsDiscount.Append();
      cdsDiscount.FieldByName("NODECODE").SetAsString(NodeCode);
      cdsDiscount.FieldByName("ORDERCODE").SetAsString(OrderCode);
      cdsDiscount.FieldByName("PRICELEVEL").SetAsString(level);
      cdsDiscount.FieldByName("PRICE").SetAsFloat(ZEKMoneyToDouble(price));
      cdsDiscount.FieldByName("TOTALPRICE").SetAsFloat(ZEKMoneyToDouble(count * price));
      cdsDiscount.FieldByName("SEATAMOUNT").SetAsInteger(count);
      cdsDiscount.FieldByName("TICKETPRICE").SetAsFloat(ZEKMoneyToDouble(price));
      cdsDiscount.FieldByName("DISCOUNT").SetAsInteger(100);
      cdsDiscount.FieldByName("PRINTORIGINAL").SetAsString("N");
      cdsDiscount.Post();
    }
    cdsOrder.Edit();
    cdsOrder.FieldByName("SEATCOUNT").SetAsInteger(seatTotal);
    cdsOrder.FieldByName("RECEIVABLES").SetAsFloat(ZEKMoneyToDouble(moneyTotal));
    cdsOrder.FieldByName("SALECLASSCODE").Clear();
    cdsOrder.FieldByName("ISSUITE").SetAsString("N");
    cdsOrder.FieldByName("ISGIFT").SetAsString("N");
    cdsOrder.Post();
  } catch (...) {
    CancelOpenEdit(cdsDiscount);
    CancelOpenEdit(cdsOrder);
    seats.SetFiltered(false);
    seats.SetFilter(filter);
    seats.SetFiltered(filtered);
    seats.EnableControls();
    throw;
  }
  seats.SetFiltered(false);
  seats.SetFilter(filter);
  seats.SetFiltered(filtered);
  seats.EnableControls();
}

void TCDTicketOfficeOrderShow::GetSalePolicy() {
  ApplicableLines.clear();
  const std::string& text = Impl().SaleClassCodeStr;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) ApplicableLines.push_back(line);
    from = end + 1;
  }
  TZEKClientDataSet& classes = SharedDM().cdsSaleClass;
  classes.SetFiltered(false);
  classes.SetFilter("");
  classes.SetData(Need(SeatWindow.SaleClass, "sale classes").Data());
  classes.SetIndexFieldNames("ListSaleClass");
  classes.DisableControls();
  try {
    for (const std::string& code : CodesWith(ApplicableLines, "0")) {
      if (!classes.Locate("SaleClassCode", TZEKValue::Text(code))) continue;
      classes.Edit();
      classes.FieldByName("ISView").SetAsString("Y");
      classes.Post();
    }
  } catch (const std::exception&) {
    // A class that cannot be marked is simply not offered.
    CancelOpenEdit(classes);
  }
  classes.EnableControls();
  classes.SetFilter(" ISView = 'Y'");
  classes.SetFiltered(true);
  classes.First();
}

bool TCDTicketOfficeOrderShow::SaleClassApply(const std::string& classCode) {
  cdsSeatInfo.SetData(Need(SeatWindow.Seat, "seat rows").Delta());
  if (classCode.empty()) return false;
  TTicketOfficeShowDM& dm = SharedDM();
  // The arithmetic reads the chosen class as the current one.
  if (!dm.cdsSaleClass.Locate("SALECLASSCODE", TZEKValue::Text(classCode))) return false;
  if (!Impl().PolicyCalculate(cdsOrder, cdsDiscount, cdsOrderAccount, cdsSeatInfo, classCode, "N",
                              PostTicketPrice_Sort, SortCode, SaleType, AppliedSaleClassCode, IsGift))
    return false;
  if (FOwner != nullptr) FOwner->ShowClassOptions();
  return true;
}

void TCDTicketOfficeOrderShow::SetOrderDiscountAndMoney(const std::string& discountText) {
  const std::string text = ZEKTrim(discountText);
  int d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw std::invalid_argument("'" + discountText + "' is not a valid integer value");
  std::int64_t sum = 0;  // ten-thousandths, as the server adds the levels up
  try {
    for (cdsDiscount.First(); !cdsDiscount.Eof(); cdsDiscount.Next()) {
      cdsDiscount.Edit();
      cdsDiscount.FieldByName("DISCOUNT").SetAsInteger(d);
      const double t = ZEKRoundTicketPrice(cdsDiscount.FieldByName("PRICE").AsFloat() * d / 100.0, PostTicketPrice_Sort);
      cdsDiscount.FieldByName("TICKETPRICE").SetAsFloat(t);
      const double total = static_cast<double>(cdsDiscount.FieldByName("SEATAMOUNT").AsInteger()) * t;
      cdsDiscount.FieldByName("TOTALPRICE").SetAsFloat(total);
      sum += TZEKValue::Float(total).AsCurrency();
      cdsDiscount.Post();
    }
    cdsOrder.Edit();
    cdsOrder.FieldByName("RECEIVABLES").SetAsFloat(ZEKMoneyToDouble(sum));
    cdsOrder.Post();
    if (cdsOrderAccount.IsEmpty()) cdsOrderAccount.Insert();
    else cdsOrderAccount.Edit();
    cdsOrderAccount.FieldByName("RELACCEPTABLES").SetAsFloat(ZEKMoneyToDouble(sum));
    std::string payMode = "X";
    if (FOwner != nullptr && !FOwner->DBLCB_PayMode->KeyValue().IsNull())
      payMode = FOwner->DBLCB_PayMode->KeyValue().AsString();
    cdsOrderAccount.FieldByName("PAYMODECODE").SetAsString(payMode);
    cdsOrderAccount.Post();
  } catch (...) {
    CancelOpenEdit(cdsDiscount);
    CancelOpenEdit(cdsOrder);
    CancelOpenEdit(cdsOrderAccount);
    throw;
  }
}

void TCDTicketOfficeOrderShow::SearchMember(const std::string& text, const std::string& kind) {
  std::string documentType;
  if (kind == "IdentTypeID") {
    const TZEKValue key = FOwner != nullptr ? FOwner->DBLookupComboBox4->KeyValue() : TZEKValue::Null();
    if (key.IsNull()) {
      ShowPromptMessage("请选择证件类型！", "Message");
      return;
    }
    documentType = key.AsString();
  }
  SetMemberSaleClass("0", "0", true);
  FMemberSaleTicket = true;
  QTreeWidget scratch;
  QTreeWidget& tree = FOwner != nullptr ? *FOwner->VST_MemberInfo : scratch;
  if (Impl().SearchMember(text, kind, documentType, tree, MemberID)) {
    // The first member is picked as the tree shows it.
    if (FOwner != nullptr && tree.topLevelItemCount() > 0) tree.setCurrentItem(tree.topLevelItem(0));
    return;
  }
  if (FOwner != nullptr) FOwner->LB_ValidMember->clear();
  FMemberSaleTicket = false;
  HideMemberClasses();
}

void TCDTicketOfficeOrderShow::HideMemberClasses() {
  TZEKClientDataSet& classes = SharedDM().cdsSaleClass;
  if (!classes.Active()) return;
  classes.SetFiltered(false);
  classes.DisableControls();
  try {
    for (const std::string& code : CodesWith(ApplicableLines, "3")) {
      if (!classes.Locate("SaleClassCode", TZEKValue::Text(code))) continue;
      classes.Edit();
      classes.FieldByName("ISView").SetAsString("N");
      classes.Post();
    }
  } catch (const std::exception&) {
    CancelOpenEdit(classes);
  }
  classes.EnableControls();
  classes.SetFilter(" ISView = 'Y'");
  classes.SetFiltered(true);
  classes.First();
}

void TCDTicketOfficeOrderShow::SetMemberSaleClass(const std::string& memberID, const std::string& memberType, bool) {
  std::string defaultClass, message;
  Impl().SetMemberSaleClass(memberID, memberType, defaultClass, message);
  if (FOwner != nullptr) {
    FOwner->LB_ValidMember->setText(QString::fromStdString(message));
    FOwner->LB_ValidMember->setVisible(true);
    FOwner->lcbSaleClass->SetKeyValue(defaultClass.empty() ? TZEKValue::Null() : TZEKValue::Text(defaultClass));
    if (FOwner->VST_MemberInfo->topLevelItemCount() > 0) FOwner->VST_MemberInfo->setFocus();
  }
  SaleClassApply(defaultClass);
}

void TCDTicketOfficeOrderShow::ReleaseSeat() {
  bool released = false;
  switch (AccountState) {
    case TAccountOption::OptNotAccount: released = Impl().ReleaseSeat(OrderCode); break;
    case TAccountOption::OptAccountFail:
      released = Impl().AccountFail(OrderCode) && Impl().ReleaseSeat(OrderCode);
      break;
    case TAccountOption::OptAccountSuccess: return;
  }
  if (!released) return;
  if (SeatWindow.ClearSelection) SeatWindow.ClearSelection();
  if (SeatWindow.Seat != nullptr && SeatWindow.Seat->Active()) SeatWindow.Seat->CancelUpdates();
}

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
  if (FOwner != nullptr) FOwner->reject();  // closing asks the release once more
}

void TCDTicketOfficeOrderShow::actSearchMemberExecute(TZEKAction&) {
  actSearchMember->SetEnabled(false);
  try {
    const std::string text = FOwner != nullptr ? ZEKTrim(FOwner->etSearchCondition->text().toStdString()) : "";
    std::string kind;
    if (FOwner != nullptr && !FOwner->DBLCB_SearchIndex->KeyValue().IsNull())
      kind = FOwner->DBLCB_SearchIndex->KeyValue().AsString();
    else if (SharedDM().cdsSearchMemIndex.Active() && !SharedDM().cdsSearchMemIndex.IsEmpty())
      kind = SharedDM().cdsSearchMemIndex.FieldByName("IndexNum").AsString();
    SearchMember(text, kind);
  } catch (...) {
    actSearchMember->SetEnabled(true);
    throw;
  }
  actSearchMember->SetEnabled(true);
}

}  // namespace zek
