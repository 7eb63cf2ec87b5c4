#include "zek/autosale/uCDTicketOfficeOrderShowTest.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "zek/autosale/uCDTicketOfficeShowTest.h"
#include "zek/autosale/uTicketOfficeShowImplTest.h"
#include "zek/contracts/ZEKSaleRecordFields.h"
#include "zek/contracts/ZEKSaleRecords.h"
#include "zek/foundation/cp936text.h"
#include "zek/foundation/qxText.h"
#include "zek/data/ZEKMoney.h"
#include "zek/domain/sale/ZEKSaleTicketCoreRun.h"
#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/domain/ticketface/ZEKTicketFace.h"
#include "zek/ui/ZEKDataSource.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"

namespace zek::autosale {

namespace {

using T = TZEKFieldType;

// Rounded to cents only when not a whole amount already.
double Rounded(double value) { return value == std::trunc(value) ? value : ZEKRoundToTwoDecimals(value); }
int WholePercent(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

double ZEKEarlierLevelCal(TZEKPolicyKind kind, int ticketNum, double value, TZEKEarlierLevel& level) {
  level.GiftSeats = 0;
  switch (kind) {
    case TZEKPolicyKind::Discount: {
      const int d = static_cast<int>(value);
      level.Discount = d;
      level.TicketPrice = Rounded(level.Price * d / 100.0);
      level.TotalPrice = level.TicketPrice * level.SeatAmount;
      return level.TotalPrice;
    }
    case TZEKPolicyKind::Package: {
      if (ticketNum <= 0) throw std::invalid_argument("TICKETNUM");
      level.TicketPrice = Rounded(value / ticketNum);
      level.Discount = level.Price == 0 ? 0 : WholePercent(value / (ticketNum * level.Price) * 100.0);
      level.TotalPrice = (level.SeatAmount / ticketNum) * value;
      return level.TotalPrice;
    }
    case TZEKPolicyKind::Gift: {
      const int gifts = static_cast<int>(value);
      const int group = ticketNum + gifts;
      if (group <= 0) throw std::invalid_argument("GIFTNUM");
      const int groups = level.SeatAmount / group;
      level.TicketPrice = Rounded(level.Price * ticketNum / group);
      level.TotalPrice = level.Price * ticketNum * groups;
      level.Discount = WholePercent(static_cast<double>(ticketNum) / group * 100.0);
      level.GiftSeats = groups * gifts;
      return level.TotalPrice;
    }
  }
  return 0;
}

std::string ZEKEarlierSaleClassText(const std::string& sortCode, const std::string& name) {
  if (sortCode == "05") return " 提票 | " + name;
  if (sortCode == "08") return " 赠票 | " + name;
  return " 售票 | " + name;
}

std::string ZEKEarlierSaleSortText(const std::string& sortCode, const std::string& name) {
  if (sortCode == "05") return " 提票 | " + name;
  if (sortCode == "01") return " 售票 | 普通票";
  if (sortCode == "08") return " 赠票 | " + name;
  return " 售票 | " + name;
}

TCDTicketOfficeOrderShowTest::TCDTicketOfficeOrderShowTest(TCDTicketOfficeShowTest& seat, TTicketOfficeShowImpl& impl,
                                                           bool booking)
    : TZEKDataModule(nullptr, booking ? "CDTicketOfficeBookShowTest" : "CDTicketOfficeOrderShowTest"),
      FSeat(seat),
      FImpl(impl),
      FBooking(booking) {
  // The order's seats: the seat record's fields this edition reads, in its own order.
  ZEKAddRecordFields(cdsSeatInfo,
                     ZEKRecordFields(kZEKSeatFields, {"SEATCODE", "PRICELEVEL", "ROWNO", "X", "Y", "STATUS"}));
  cdsSeatInfo.SetIndexFieldNames("PRICELEVEL;ROWNO;Y;X");

  // The sorts come as the server lists them; the list shows them by their text.
  cdsSaleSort.AddField(TZEKFieldDef("LISTSALESORT", T::String, 80).InternalCalc());
  cdsSaleSort.OnCalcFields = [](TZEKClientDataSet& ds) {
    const std::string sort = ZEKTrim(ds.FieldByName("SORTCODE").AsString());
    ds.FieldByName("LISTSALESORT").SetAsString(ZEKEarlierSaleSortText(sort, ds.FieldByName("CNAME").AsString()));
  };
  cdsSaleSort.SetIndexFieldNames("LISTSALESORT");
  dsSaleSort = new TZEKDataSource(&cdsSaleSort, this);
  dsSaleSort->setObjectName("dsSaleSort");
}

TCDTicketOfficeOrderShowTest::~TCDTicketOfficeOrderShowTest() {
  // The source goes before the set it watches.
  dsSaleSort->SetDataSet(nullptr);
}

TZEKClientDataSet& TCDTicketOfficeOrderShowTest::Discounts() {
  return cdsOrder.FieldByName(FBooking ? "SQLForeBookDiscount" : "qryDiscount").NestedDataSet();
}
TZEKClientDataSet& TCDTicketOfficeOrderShowTest::Accounts() { return cdsOrder.FieldByName("qryAccount").NestedDataSet(); }
TZEKClientDataSet* TCDTicketOfficeOrderShowTest::Clients() {
  return FBooking ? &cdsOrder.FieldByName("SQLForeBookClient").NestedDataSet() : nullptr;
}
TZEKClientDataSet& TCDTicketOfficeOrderShowTest::ClassLevels() {
  return cdsSaleClass.FieldByName("qrySaleClassLevel").NestedDataSet();
}
TZEKClientDataSet& TCDTicketOfficeOrderShowTest::ClassPrivileges() {
  return cdsSaleClass.FieldByName("qrySaleClassPrivileges").NestedDataSet();
}

void TCDTicketOfficeOrderShowTest::LoadSeatInfo() {
  cdsSeatInfo.Close();
  cdsSeatInfo.CreateDataSet();
  TZEKClientDataSet& seats = FSeat.cdsSeat;
  for (seats.First(); !seats.Eof(); seats.Next()) {
    if (seats.FieldByName("ORDERCODE").AsString() != OrderCode) continue;
    cdsSeatInfo.AppendRecord({seats.FieldByName("SEATCODE").Value(), seats.FieldByName("PRICELEVEL").Value(),
                              seats.FieldByName("ROWNO").Value(), seats.FieldByName("X").Value(),
                              seats.FieldByName("Y").Value(), TZEKValue::Text("B")});
  }
}

void TCDTicketOfficeOrderShowTest::OrderGather() {
  ContextText = FSeat.ContextText;
  NodeCode = ctx.LoginNodeCode();
  ProductCode = FSeat.ProductCode;
  SectionCode = FSeat.SectionCode;
  cdsOrder.SetData(FImpl.OrderData.Data());
  cdsOrder.First();
  OrderCode = cdsOrder.FieldByName("ORDERCODE").AsString();
  LoadSeatInfo();
  TZEKClientDataSet& levels = Discounts();
  double total = 0;
  int count = 0;
  for (const char l : kZEKPriceLevels) {
    const std::string level(1, l);
    int seats = 0;
    for (cdsSeatInfo.First(); !cdsSeatInfo.Eof(); cdsSeatInfo.Next())
      if (cdsSeatInfo.FieldByName("PRICELEVEL").AsString() == level) ++seats;
    double price = 0;
    if (FSeat.cdsPrice.Locate("PRICELEVEL", TZEKValue::Text(level)) && !FSeat.cdsPrice.FieldByName("PRICE").IsNull())
      price = FSeat.cdsPrice.FieldByName("PRICE").AsFloat();
    levels.Append();
    levels.FieldByName("NODECODE").SetAsString(NodeCode);
    levels.FieldByName("ORDERCODE").SetAsString(OrderCode);
    levels.FieldByName("PRICELEVEL").SetAsString(level);
    levels.FieldByName("SEATAMOUNT").SetAsInteger(seats);
    levels.FieldByName("PRICE").SetAsFloat(price);
    levels.FieldByName("TICKETPRICE").SetAsFloat(price);
    levels.FieldByName("TOTALPRICE").SetAsFloat(price * seats);
    levels.FieldByName("DISCOUNT").SetAsInteger(100);
    levels.FieldByName("PRINTORIGINAL").SetAsString("N");
    levels.Post();
    total += price * seats;
    count += seats;
  }
  cdsOrder.Edit();
  cdsOrder.FieldByName("SEATCOUNT").SetAsInteger(count);
  cdsOrder.FieldByName("RECEIVABLES").SetAsFloat(total);
  cdsOrder.Post();
  if (!FBooking) {
    TZEKClientDataSet& account = Accounts();
    account.Append();
    account.FieldByName("NODECODE").SetAsString(NodeCode);
    account.FieldByName("PKID").SetAsInteger(1);
    account.FieldByName("ORDERCODE").SetAsString(OrderCode);
    account.FieldByName("PAYMODECODE").SetAsString("X");
    account.FieldByName("RELACCEPTABLES").SetAsFloat(0);
    account.Post();
  } else {
    TZEKClientDataSet& client = *Clients();
    client.Append();
    client.FieldByName("NODECODE").SetAsString(NodeCode);
    client.FieldByName("PKID").SetAsInteger(client.RecordCount() + 1);
    client.FieldByName("ORDERCODE").SetAsString(OrderCode);
    client.FieldByName("PRODUCTCODE").SetAsString(ProductCode);
    client.FieldByName("CLIENTLEVEL").SetAsString("1");
    client.Post();
  }
}

void TCDTicketOfficeOrderShowTest::GetSalePolicy() {
  cdsSaleClass.SetData(FSeat.cdsSaleClass.Data());
  const std::vector<std::string> codes = ZEKTextLines(FImpl.SaleClassCodeStr);
  cdsSaleClass.OnFilterRecord = [codes](TZEKClientDataSet& ds) {
    const std::string code = ds.FieldByName("SALECLASSCODE").AsString();
    for (const auto& c : codes)
      if (c == code) return true;
    return false;
  };
  cdsSaleClass.SetFiltered(true);
  cdsSaleClass.First();
}

void TCDTicketOfficeOrderShowTest::GetSaleSort(bool withGifts, bool withPickUp) {
  // The sorts are read again with this filter (a filter already on would keep the last one's rows).
  cdsSaleSort.SetFiltered(false);
  cdsSaleSort.OnFilterRecord = [withGifts, withPickUp](TZEKClientDataSet& ds) {
    const std::string sort = ZEKTrim(ds.FieldByName("SORTCODE").AsString());
    return (withGifts || sort != "08") && (withPickUp || sort != "05");
  };
  cdsSaleSort.SetFiltered(true);
  cdsSaleSort.SetData(FSeat.cdsSaleSort.Data());
  cdsSaleSort.First();
}

double TCDTicketOfficeOrderShowTest::Receivables() { return cdsOrder.FieldByName("RECEIVABLES").AsFloat(); }

void TCDTicketOfficeOrderShowTest::SetPaid(double amount) {
  if (FBooking) return;
  Accounts().First();
  Accounts().Edit();
  Accounts().FieldByName("RELACCEPTABLES").SetAsFloat(amount);
  Accounts().Post();
}

double TCDTicketOfficeOrderShowTest::Paid() {
  if (FBooking) return 0;
  Accounts().First();
  return Accounts().FieldByName("RELACCEPTABLES").AsFloat();
}

bool TCDTicketOfficeOrderShowTest::PolicyCalculate(const std::string& saleClassCode) {
  if (!cdsSaleClass.Locate("SALECLASSCODE", TZEKValue::Text(saleClassCode))) return false;
  TZEKClientDataSet& classLevels = ClassLevels();
  classLevels.First();
  TZEKPolicyKind kind;
  const char* valueField;
  if (!classLevels.Eof() && !classLevels.FieldByName("TOTALPRICES").AsString().empty()) {
    kind = TZEKPolicyKind::Package;
    valueField = "TOTALPRICES";
  } else if (!classLevels.Eof() && !classLevels.FieldByName("GIFTNUM").AsString().empty()) {
    kind = TZEKPolicyKind::Gift;
    valueField = "GIFTNUM";
  } else if (!classLevels.Eof() && !classLevels.FieldByName("DISCOUNT").AsString().empty()) {
    kind = TZEKPolicyKind::Discount;
    valueField = "DISCOUNT";
  } else {
    ShowWarningMessage("销售政策数据有误 ！", "警告");
    return false;
  }
  const int ticketNum = static_cast<int>(cdsSaleClass.FieldByName("TICKETNUM").AsInteger());
  const std::string sortCode = cdsSaleClass.FieldByName("SORTCODE").AsString();
  TZEKClientDataSet& levels = Discounts();
  double total = 0;
  std::string level;
  try {
    for (levels.First(); !levels.Eof(); levels.Next()) {
      TZEKEarlierLevel row;
      row.SeatAmount = static_cast<int>(levels.FieldByName("SEATAMOUNT").AsInteger());
      if (row.SeatAmount <= 0) continue;
      level = levels.FieldByName("PRICELEVEL").AsString();
      if (!classLevels.Locate("PRICELEVEL", TZEKValue::Text(level))) throw std::runtime_error("no level " + level);
      row.Price = levels.FieldByName("PRICE").AsFloat();
      total += ZEKEarlierLevelCal(kind, ticketNum, classLevels.FieldByName(valueField).AsFloat(), row);
      levels.Edit();
      levels.FieldByName("TICKETPRICE").SetAsFloat(row.TicketPrice);
      levels.FieldByName("TOTALPRICE").SetAsFloat(row.TotalPrice);
      levels.FieldByName("DISCOUNT").SetAsInteger(row.Discount);
      levels.Post();
      // Gift seats: the first of the level by row and place, or every seat of a gift sort.
      int gifts = kind == TZEKPolicyKind::Gift ? row.GiftSeats
                  : (kind == TZEKPolicyKind::Discount && sortCode == "08" && !FBooking) ? row.SeatAmount
                                                                                          : 0;
      for (cdsSeatInfo.First(); !cdsSeatInfo.Eof() && gifts > 0; cdsSeatInfo.Next()) {
        if (cdsSeatInfo.FieldByName("PRICELEVEL").AsString() != level) continue;
        cdsSeatInfo.Edit();
        cdsSeatInfo.FieldByName("STATUS").SetAsString("G");
        cdsSeatInfo.Post();
        --gifts;
      }
    }
  } catch (const std::exception&) {
    TZEKDataModule::CancelOpenEdit(levels);
    ShowPromptMessage(" " + level + " 级票计算失败", "操作提示");
    return false;
  }
  AppliedSaleClassCode = saleClassCode;
  IsGift = sortCode == "08";
  cdsOrder.Edit();
  cdsOrder.FieldByName("RECEIVABLES").SetAsFloat(total);
  cdsOrder.FieldByName("SALECLASSCODE").SetAsString(saleClassCode);
  cdsOrder.FieldByName("ISSUITE").SetAsString(cdsSaleClass.FieldByName("ISSUITE").AsString());
  cdsOrder.FieldByName("ISPRINTPRICE").SetAsString(cdsSaleClass.FieldByName("ISPRINTED").AsString());
  cdsOrder.FieldByName("ISGIFT").SetAsString(IsGift ? "Y" : "N");
  if (!FBooking) cdsOrder.FieldByName("PAYMODECODE").SetAsString("X");
  cdsOrder.Post();
  SetPaid(total);
  return true;
}

void TCDTicketOfficeOrderShowTest::SaleSortCalculate() {
  IsGift = cdsSaleSort.Active() && !cdsSaleSort.IsEmpty() && cdsSaleSort.FieldByName("SORTCODE").AsString() == "08";
  cdsOrder.Edit();
  cdsOrder.FieldByName("ISGIFT").SetAsString(IsGift ? "Y" : "N");
  cdsOrder.Post();
}

void TCDTicketOfficeOrderShowTest::SetOrderDiscountAndMoney(const std::string& discountText) {
  bool ok = false;
  const double d = QString::fromStdString(discountText).trimmed().toDouble(&ok);
  if (!ok) throw std::invalid_argument("'" + discountText + "' 不是有效的整数");
  TZEKClientDataSet& levels = Discounts();
  double total = 0;
  for (levels.First(); !levels.Eof(); levels.Next()) {
    const double price = levels.FieldByName("PRICE").AsFloat();
    const double seats = static_cast<double>(levels.FieldByName("SEATAMOUNT").AsInteger());
    levels.Edit();
    levels.FieldByName("DISCOUNT").SetAsInteger(static_cast<std::int64_t>(d));
    levels.FieldByName("TICKETPRICE").SetAsFloat(price * d / 100.0);
    levels.FieldByName("TOTALPRICE").SetAsFloat(price * seats * d / 100.0);
    levels.Post();
    total += price * d / 100.0 * seats;
  }
  cdsOrder.Edit();
  cdsOrder.FieldByName("RECEIVABLES").SetAsFloat(total);
  if (!FBooking) cdsOrder.FieldByName("PAYMODECODE").SetAsString("X");
  cdsOrder.Post();
  SetPaid(total);
}

void TCDTicketOfficeOrderShowTest::SaleClassPrivilegeApply(bool& changeDiscount, bool& changePrint) {
  std::string level = ctx.LoginUserLevel();
  if (level == "A") level = "C";
  changeDiscount = changePrint = false;
  if (!cdsSaleClass.Active() || cdsSaleClass.IsEmpty()) return;
  TZEKClientDataSet& privileges = ClassPrivileges();
  const auto take = [&](const std::string& object) {
    for (privileges.First(); !privileges.Eof(); privileges.Next()) {
      if (privileges.FieldByName("OBJECTCODE").AsString() != object) continue;
      changeDiscount = changeDiscount || privileges.FieldByName("CHANGEDISCOUNT").AsString() == "Y";
      changePrint = changePrint || privileges.FieldByName("CHANGEPRINT").AsString() == "Y";
      return;
    }
  };
  take(level);
  if (!changeDiscount || !changePrint) take("(SYSTEM)");
}

void TCDTicketOfficeOrderShowTest::SetOrderPrintOption(bool printPrice, bool original) {
  cdsOrder.Edit();
  cdsOrder.FieldByName("ISPRINTPRICE").SetAsString(printPrice ? "Y" : "N");
  if (!FBooking) {
    cdsOrder.FieldByName("PRINTTICKET").SetAsString("1");
    cdsOrder.FieldByName("SYSTEMBOOKING").SetAsString("N");
  }
  cdsOrder.Post();
  if (!printPrice) return;
  TZEKClientDataSet& levels = Discounts();
  for (levels.First(); !levels.Eof(); levels.Next()) {
    levels.Edit();
    levels.FieldByName("PRINTORIGINAL").SetAsString(original ? "Y" : "N");
    levels.Post();
  }
}

bool TCDTicketOfficeOrderShowTest::CheckMaxSaleMoney() {
  if (AccountState == OptAccountFail && !FImpl.AccountFail(OrderCode)) {
    AccountState = OptAccountSuccess;
    return true;
  }
  SaleMoney = Receivables();
  FImpl.GetGroupMaxSaleMoney(GroupSaleMoney);
  if (!FImpl.CheckMaxSaleMoney(SaleMoney, GroupSaleMoney)) return false;
  FSeat.SeatMap()->LockSelectedCells();
  FSeat.SeatMap()->ClearSelection();
  FSeat.cdsSeat.MergeChangeLog();
  return true;
}

bool TCDTicketOfficeOrderShowTest::SaleAccount(const std::string& sortCode,
                                               const std::function<void(const std::string&)>& progress) {
  if (AccountState != OptAccountSuccess) progress("正在计算应收款...");
  if (Paid() < Receivables()) return false;
  TZEKHourglass hourglass;
  if (AccountState == OptAccountSuccess) {
    progress("正在出票...");
    return true;
  }
  AccountState = OptAccountFail;
  progress("正在计帐...");
  const std::string saleType = sortCode == "08" ? "8" : "1";
  FImpl.AccountGroupActualSaleMoney(SaleMoney, GroupSaleMoney);
  const bool settled = FImpl.Account(saleType, sortCode, OrderCode, cdsOrder.Data(),
                                     GroupSaleMoney.Active() ? GroupSaleMoney.Data() : std::string());
  if (!settled) {
    ShowPromptMessage("计帐失败 ！", "操作提示");
    return false;
  }
  AccountState = OptAccountSuccess;
  progress("正在出票...");
  return true;
}

bool TCDTicketOfficeOrderShowTest::PrintTickets(TZEKTicketFace& tf,
                                                const std::function<void(const std::string&)>& printing) {
  // Through the one print loop of the sale: gift seats and the others as two runs, as each
  // run puts out its tickets with one gift flag.
  std::vector<std::string> gifts, others;
  for (cdsSeatInfo.First(); !cdsSeatInfo.Eof(); cdsSeatInfo.Next()) {
    const std::string code = cdsSeatInfo.FieldByName("SEATCODE").AsString();
    if (cdsSeatInfo.FieldByName("STATUS").AsString() == "O") continue;
    (IsGift || cdsSeatInfo.FieldByName("STATUS").AsString() == "G" ? gifts : others).push_back(code);
  }
  SeatsPrepared = true;
  ISaleTicketCoreIntf* core = _SaleTicketCoreIntf();
  TSaleTicketCoreRunSettings settings;
  settings.OnBeforePrintATicket = [&printing](const std::string& name) { printing("正在打印： " + name); };
  TZEKSaleTicketCoreRun run(std::move(settings));
  bool all = true;
  for (const auto& [codes, gift] : {std::pair{&gifts, true}, std::pair{&others, false}}) {
    if (codes->empty()) continue;
    Tpt_SeatInfoList list;
    core->BuildSeatInfoList(list, *codes, ContextText, ProductCode, AppliedSaleClassCode, gift);
    std::string printTime;
    const TPrintTicket_Result result =
        core->PrintOrderTickets(ContextText, ProductCode, SectionCode, "", AppliedSaleClassCode, list, tf, printTime);
    for (int i = 0; i < list.Count(); ++i)
      if (list.GetItems(i)->Printed && cdsSeatInfo.Locate("SEATCODE", TZEKValue::Int(std::stoll(list.GetItems(i)->SeatCode)))) {
        cdsSeatInfo.Edit();
        cdsSeatInfo.FieldByName("STATUS").SetAsString("O");
        cdsSeatInfo.Post();
      }
    all = all && result == ptrSuccess;
  }
  return all;
}

bool TCDTicketOfficeOrderShowTest::ReleaseSeat() {
  if (Released || AccountState == OptAccountSuccess) return false;
  // A settlement that was tried and went through keeps its seats.
  if (AccountState == OptAccountFail && !FImpl.AccountFail(OrderCode)) return false;
  Released = FImpl.ReleaseSeat(OrderCode);
  return Released;
}

bool TCDTicketOfficeOrderShowTest::SaveForeBook(const std::string& saleType, const std::string& sortCode) {
  FSeat.SeatMap()->LockSelectedCells();
  FSeat.SeatMap()->ClearSelection();
  FSeat.cdsSeat.MergeChangeLog();
  TZEKClientDataSet& client = *Clients();
  client.First();
  client.Edit();
  client.FieldByName("SALESORT").SetAsString(sortCode);
  client.Post();
  const bool saved = FImpl.SaveForeBookInfo(saleType, sortCode, OrderCode, cdsOrder.Data());
  if (saved) AccountState = OptAccountSuccess;
  return saved;
}

}  // namespace zek::autosale
