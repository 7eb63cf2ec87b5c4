/*
 * Carries one order of the seat window from its seats to printed tickets. OrderGather must run
 * first: it fills cdsOrder, its nested price-level rows and cdsSeatInfo, which the other steps
 * read and change. A sale class, a sale sort or a free discount then sets prices and gift marks,
 * and the amount due is copied into the payment row. For a sale, CheckMaxSaleMoney comes before
 * SaleAccount, and PrintTickets follows. AccountState links these steps: it tells whether the
 * settlement is untried, tried without a confirmed result, or done, and so whether ReleaseSeat may
 * still give the seats back.
 */
#include "zek/autosale/uCDTicketOfficeOrderShowTest.h"

#include <charconv>
#include <system_error>
#include <stdexcept>
#include <utility>

#include "zek/autosale/uCDTicketOfficeShowTest.h"
#include "zek/autosale/uTicketOfficeShowImplTest.h"
#include "zek/domain/sale/ZEKSaleRecordFields.h"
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

// num / den to the nearest integer, halves to the even one.
std::int64_t DivRounded(std::int64_t num, std::int64_t den) {
  // The sign moves to the numerator, because the remainder test below needs a positive divisor.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  std::int64_t q = num / den, r = num % den;
  // C++ division truncates toward zero, so a negative remainder is turned into floor form. For -7
  // / 2 this changes q = -3, r = -1 into q = -4, r = 1.
  if (r < 0) {
    q -= 1;
    r += den;
  }
  // Comparing twice the remainder with the divisor avoids fractions. 5 / 2 is a tie at the even 2
  // and stays 2; 7 / 2 is a tie at the odd 3 and becomes 4.
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
  return q;
}

// amount × factor / divisor as money rounded to cents (halves to even).
TZEKMoney CentsOf(TZEKMoney amount, std::int64_t factor, std::int64_t divisor) {
  // Dividing by the divisor and by the money units of a cent in one step rounds once, to whole
  // cents; the last factor turns cents back into money units. 250.00 shared by 3 gives 8333 cents,
  // so 83.33.
  constexpr std::int64_t kPerCent = kZEKMoneyUnit / 100;
  return DivRounded(amount * factor, divisor * kPerCent) * kPerCent;
}

std::string Letter(TZEKSeatStatus status) { return std::string(1, ZEKLetter(status)); }

}  // namespace

// Prices one level's seats under one policy kind, fills the row's ticket price, total, discount
// and gift count, and returns the total. Price and SeatAmount must be set before the call.
TZEKMoney ZEKEarlierLevelCal(TZEKPolicyKind kind, int ticketNum, std::int64_t value, TZEKEarlierLevel& level) {
  level.GiftSeats = 0;
  switch (kind) {
    case TZEKPolicyKind::Discount: {
      level.Discount = static_cast<int>(value);
      // The seat price is rounded first and then multiplied, so the total matches the tickets.
      // 45.50 at 85 percent is 38.675, a tie that goes to 38.68, and two seats cost 77.36.
      level.TicketPrice = CentsOf(level.Price, value, 100);
      level.TotalPrice = level.TicketPrice * level.SeatAmount;
      return level.TotalPrice;
    }
    case TZEKPolicyKind::Package: {
      if (ticketNum <= 0) throw std::invalid_argument("TICKETNUM");
      // value is the price of a whole package of ticketNum seats. With 3 seats for 250.00 at a
      // list price of 100.00, a ticket shows 83.33 and the discount is 83 percent.
      level.TicketPrice = CentsOf(value, 1, ticketNum);
      level.Discount = level.Price == 0 ? 0 : static_cast<int>(DivRounded(value * 100, ticketNum * level.Price));
      // The total counts whole packages instead of multiplying the rounded ticket price: six seats
      // at 3 for 250.00 cost 500.00, not 6 × 83.33 = 499.98.
      level.TotalPrice = (level.SeatAmount / ticketNum) * value;
      return level.TotalPrice;
    }
    case TZEKPolicyKind::Gift: {
      // A group is ticketNum paid seats plus value free ones. With 10 + 1 and 22 seats at 100.00
      // there are 2 groups: 2000.00 is due for 20 seats, 2 seats are gifts, a ticket shows 90.91
      // and the discount is 91.
      const std::int64_t group = ticketNum + value;
      if (group <= 0) throw std::invalid_argument("GIFTNUM");
      const std::int64_t groups = level.SeatAmount / group;
      level.TicketPrice = CentsOf(level.Price, ticketNum, group);
      level.TotalPrice = level.Price * ticketNum * groups;
      level.Discount = static_cast<int>(DivRounded(100 * static_cast<std::int64_t>(ticketNum), group));
      level.GiftSeats = static_cast<int>(groups * value);
      return level.TotalPrice;
    }
  }
  return 0;
}

TZEKMoney ZEKEarlierFreeDiscount(std::int64_t percent, TZEKEarlierLevel& level) {
  level.Discount = static_cast<int>(percent);
  // Rounds to the step of TZEKMoney itself, without the rounding to cents that the policy kinds
  // use. TotalPrice is rounded once from the whole product, while the returned amount is the
  // rounded ticket price times the seats.
  level.TicketPrice = DivRounded(level.Price * percent, 100);
  level.TotalPrice = DivRounded(level.Price * level.SeatAmount * percent, 100);
  return level.TicketPrice * level.SeatAmount;
}

std::string ZEKEarlierSaleClassText(const std::string& sortCode, const std::string& name) {
  if (sortCode == "05") return " 提票 | " + name;
  if (sortCode == "08") return " 赠票 | " + name;
  return " 售票 | " + name;
}

std::string ZEKEarlierSaleSortText(const std::string& sortCode, const std::string& name) {
  if (sortCode == "05") return " 提票 | " + name;
  // This sort shows a fixed text and ignores the name passed in. The lists are indexed by these
  // texts, so the leading word also groups their entries.
  if (sortCode == "01") return " 售票 | 普通票";
  if (sortCode == "08") return " 赠票 | " + name;
  return " 售票 | " + name;
}

TCDTicketOfficeOrderShowTest::TCDTicketOfficeOrderShowTest(TCDTicketOfficeShowTest& seat, TTicketOfficeShowImpl& impl)
    : TCDTicketOfficeOrderShowTest(seat, impl, false, "CDTicketOfficeOrderShowTest") {}

TCDTicketOfficeOrderShowTest::TCDTicketOfficeOrderShowTest(TCDTicketOfficeShowTest& seat, TTicketOfficeShowImpl& impl,
                                                           bool booking, const char* name)
    : TZEKDataModule(nullptr, name), FSeat(seat), FImpl(impl), FBooking(booking) {
  // The order's seats as the grid "座位信息" shows them: section, floor, row and seat
  // named from the seat window's section, the level and its price; the seat record's other
  // fields this edition reads stay out of sight.
  cdsSeatInfo.AddField(TZEKFieldDef("SectionName", T::String, 16).Calculated().Label("分区"));
  cdsSeatInfo.AddField(TZEKFieldDef("FloorName", T::String, 16).Calculated().Label("楼层"));
  cdsSeatInfo.AddField(TZEKFieldDef("RowName", T::String, 16).Calculated().Label("排"));
  for (TZEKFieldDef def : ZEKRecordFieldDefs(ZEKRecordFields(
           kZEKSeatFields, {"SEATNO", "ISADDITION", "PRICELEVEL", "SEATCODE", "FLOORNO", "ROWNO", "X", "Y", "STATUS"}))) {
    def.Required = false;
    if (def.Name == "SEATNO") def.Label("座位");
    else if (def.Name == "ISADDITION") def.Label("加座");
    else if (def.Name == "PRICELEVEL") def.Label("票价等级");
    else def.Hidden();
    cdsSeatInfo.AddField(def);
  }
  cdsSeatInfo.AddField(TZEKFieldDef("Price", T::Float).Calculated().Label("票价"));
  // Names come from the current row of the seat window's section set, and stay empty when a floor
  // or row is not found. The lookups move the cursors of the floor, row and price sets, so code
  // that walks cdsSeatInfo must not count on those cursors staying put.
  cdsSeatInfo.OnCalcFields = [this](TZEKClientDataSet& ds) {
    std::string section, floor, row;
    TZEKClientDataSet& sections = FSeat.cdsSection;
    if (sections.Active() && !sections.IsEmpty()) {
      section = sections.FieldByName("CNAME").AsString();
      TZEKClientDataSet& floors = sections.FieldByName("qryFloor").NestedDataSet();
      if (floors.Active() && floors.Locate("FLOORNO", ds.FieldByName("FLOORNO").Value())) {
        floor = floors.FieldByName("NAME").AsString();
        TZEKClientDataSet& rows = floors.FieldByName("qryRow").NestedDataSet();
        if (rows.Active() && rows.Locate("ROWNO", ds.FieldByName("ROWNO").Value()))
          row = rows.FieldByName("NAME").AsString();
      }
    }
    ds.FieldByName("SectionName").SetAsString(section);
    ds.FieldByName("FloorName").SetAsString(floor);
    ds.FieldByName("RowName").SetAsString(row);
    TZEKClientDataSet& prices = FSeat.cdsPrice;
    // A level without a price row leaves the field unset instead of showing zero.
    if (prices.Active() && prices.Locate("PRICELEVEL", ds.FieldByName("PRICELEVEL").Value()))
      ds.FieldByName("Price").SetValue(prices.FieldByName("PRICE").Value());
  };
  // This order also decides which seats of a level become gifts in PolicyCalculate and in what
  // sequence PrintTickets collects the seats.
  cdsSeatInfo.SetIndexFieldNames("PRICELEVEL;ROWNO;Y;X");

  // The text is an internal calculated field because the index below sorts by it.
  cdsSaleClass.AddField(TZEKFieldDef("LISTSALECLASS", T::String, 80).InternalCalc());
  cdsSaleClass.OnCalcFields = [](TZEKClientDataSet& ds) {
    const std::string sort = ZEKTrim(ds.FieldByName("SORTCODE").AsString());
    ds.FieldByName("LISTSALECLASS").SetAsString(ZEKEarlierSaleClassText(sort, ds.FieldByName("CNAME").AsString()));
  };
  cdsSaleClass.SetIndexFieldNames("LISTSALECLASS");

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

TZEKClientDataSet& TCDTicketOfficeOrderShowTest::Discounts() { return cdsOrder.FieldByName(DiscountField()).NestedDataSet(); }
TZEKClientDataSet& TCDTicketOfficeOrderShowTest::Accounts() { return cdsOrder.FieldByName("qryAccount").NestedDataSet(); }
// The levels and privileges belong to the current row of cdsSaleClass, so the wanted class must be
// located before either set is read.
TZEKClientDataSet& TCDTicketOfficeOrderShowTest::ClassLevels() {
  return cdsSaleClass.FieldByName("qrySaleClassLevel").NestedDataSet();
}
TZEKClientDataSet& TCDTicketOfficeOrderShowTest::ClassPrivileges() {
  return cdsSaleClass.FieldByName("qrySaleClassPrivileges").NestedDataSet();
}

// Rebuilds the seat list from the seat window's rows that carry OrderCode, which must therefore be
// set already. Recreating the set drops earlier gift and printed marks, as each copied seat starts
// with the Taken status.
void TCDTicketOfficeOrderShowTest::LoadSeatInfo() {
  cdsSeatInfo.Close();
  cdsSeatInfo.CreateDataSet();
  TZEKClientDataSet& seats = FSeat.cdsSeat;
  for (seats.First(); !seats.Eof(); seats.Next()) {
    if (seats.FieldByName("ORDERCODE").AsString() != OrderCode) continue;
    cdsSeatInfo.Append();
    for (const char* field : {"SEATNO", "ISADDITION", "PRICELEVEL", "SEATCODE", "FLOORNO", "ROWNO", "X", "Y"})
      cdsSeatInfo.FieldByName(field).SetValue(seats.FieldByName(field).Value());
    cdsSeatInfo.FieldByName("STATUS").SetAsString(Letter(TZEKSeatStatus::Taken));
    cdsSeatInfo.Post();
  }
  cdsSeatInfo.First();
}

void TCDTicketOfficeOrderShowTest::AppendOrderRows() {
  TZEKClientDataSet& account = Accounts();
  account.Append();
  account.FieldByName("NODECODE").SetAsString(NodeCode);
  account.FieldByName("PKID").SetAsInteger(1);
  account.FieldByName("ORDERCODE").SetAsString(OrderCode);
  account.FieldByName("PAYMODECODE").SetAsString("X");
  account.FieldByName("RELACCEPTABLES").SetAsFloat(0);
  account.Post();
}

// Copies the seat window's context and the new order, then adds a row for each price level,
// including levels without seats, at full price and discount 100. Three seats at 80.00 give a
// level total of 240.00, which goes into the receivable.
void TCDTicketOfficeOrderShowTest::OrderGather() {
  ContextText = FSeat.ContextText;
  NodeCode = ctx.LoginNodeCode();
  ProductCode = FSeat.ProductCode;
  SectionCode = FSeat.SectionCode;
  cdsOrder.SetData(FImpl.OrderData.Data());
  cdsOrder.First();
  // LoadSeatInfo filters by this code, so it has to be read first.
  OrderCode = cdsOrder.FieldByName("ORDERCODE").AsString();
  LoadSeatInfo();
  TZEKClientDataSet& levels = Discounts();
  TZEKMoney total = 0;
  int count = 0;
  for (const char l : kZEKPriceLevels) {
    const std::string level(1, l);
    int seats = 0;
    // Seats are counted before the price is looked up, because calculating seat rows can move the
    // cursor of cdsPrice.
    for (cdsSeatInfo.First(); !cdsSeatInfo.Eof(); cdsSeatInfo.Next())
      if (cdsSeatInfo.FieldByName("PRICELEVEL").AsString() == level) ++seats;
    TZEKMoney price = 0;
    if (FSeat.cdsPrice.Locate("PRICELEVEL", TZEKValue::Text(level)))
      price = ZEKMoneyOf(FSeat.cdsPrice.FieldByName("PRICE").Value());
    levels.Append();
    levels.FieldByName("NODECODE").SetAsString(NodeCode);
    levels.FieldByName("ORDERCODE").SetAsString(OrderCode);
    levels.FieldByName("PRICELEVEL").SetAsString(level);
    levels.FieldByName("SEATAMOUNT").SetAsInteger(seats);
    levels.FieldByName("PRICE").SetAsFloat(ZEKMoneyToDouble(price));
    levels.FieldByName("TICKETPRICE").SetAsFloat(ZEKMoneyToDouble(price));
    levels.FieldByName("TOTALPRICE").SetAsFloat(ZEKMoneyToDouble(price * seats));
    levels.FieldByName("DISCOUNT").SetAsInteger(100);
    levels.FieldByName("PRINTORIGINAL").SetAsString("N");
    levels.Post();
    total += price * seats;
    count += seats;
  }
  cdsSeatInfo.First();
  cdsOrder.Edit();
  cdsOrder.FieldByName("SEATCOUNT").SetAsInteger(count);
  cdsOrder.FieldByName("RECEIVABLES").SetAsFloat(ZEKMoneyToDouble(total));
  cdsOrder.Post();
  // The detail row goes in last, when the order head is complete: a payment row here, a client row
  // in the booking module.
  AppendOrderRows();
}

void TCDTicketOfficeOrderShowTest::GetSalePolicy() {
  cdsSaleClass.SetData(FSeat.cdsSaleClass.Data());
  const std::vector<std::string> codes = ZEKTextLines(FImpl.SaleClassCodeStr);
  // The codes are captured by value because the filter keeps running after this method returns.
  // With no applicable codes it hides every class.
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
  // The gift sort "08" and the pick-up sort "05" appear only when the caller allows them; other
  // sorts pass regardless of the two flags.
  cdsSaleSort.OnFilterRecord = [withGifts, withPickUp](TZEKClientDataSet& ds) {
    const std::string sort = ZEKTrim(ds.FieldByName("SORTCODE").AsString());
    return (withGifts || sort != "08") && (withPickUp || sort != "05");
  };
  cdsSaleSort.SetFiltered(true);
  cdsSaleSort.SetData(FSeat.cdsSaleSort.Data());
  cdsSaleSort.First();
}

TZEKMoney TCDTicketOfficeOrderShowTest::Receivables() { return ZEKMoneyOf(cdsOrder.FieldByName("RECEIVABLES").Value()); }

void TCDTicketOfficeOrderShowTest::SetPaid(TZEKMoney amount) {
  // A booking has no payment row, so the amount is dropped here and Paid answers 0.
  if (FBooking) return;
  Accounts().First();
  Accounts().Edit();
  Accounts().FieldByName("RELACCEPTABLES").SetAsFloat(ZEKMoneyToDouble(amount));
  Accounts().Post();
}

TZEKMoney TCDTicketOfficeOrderShowTest::Paid() {
  if (FBooking) return 0;
  Accounts().First();
  return ZEKMoneyOf(Accounts().FieldByName("RELACCEPTABLES").Value());
}

// Applies one offered class to the order: each level with seats is repriced by ZEKEarlierLevelCal,
// gift seats are marked, and the sum becomes the amount due. It returns false if the class is
// filtered out, has no usable value, or cannot price a level.
bool TCDTicketOfficeOrderShowTest::PolicyCalculate(const std::string& saleClassCode) {
  if (!cdsSaleClass.Locate("SALECLASSCODE", TZEKValue::Text(saleClassCode))) return false;
  TZEKClientDataSet& classLevels = ClassLevels();
  classLevels.First();
  TZEKPolicyKind kind;
  const char* valueField;
  // The first level row decides the kind for the whole class. A filled package price wins over a
  // gift number, and that over a discount, so the order of these tests matters.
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
  TZEKMoney total = 0;
  std::string level;
  try {
    for (levels.First(); !levels.Eof(); levels.Next()) {
      TZEKEarlierLevel row;
      row.SeatAmount = static_cast<int>(levels.FieldByName("SEATAMOUNT").AsInteger());
      // Levels without seats are skipped, so the class need not define them. A level with seats
      // but no class row ends the calculation through the catch below.
      if (row.SeatAmount <= 0) continue;
      level = levels.FieldByName("PRICELEVEL").AsString();
      if (!classLevels.Locate("PRICELEVEL", TZEKValue::Text(level))) throw std::runtime_error("no level " + level);
      row.Price = ZEKMoneyOf(levels.FieldByName("PRICE").Value());
      const TZEKField value = classLevels.FieldByName(valueField);
      // A package value is money and has to be converted to money units; gift numbers and
      // discounts are plain integers.
      total += ZEKEarlierLevelCal(kind, ticketNum,
                                  kind == TZEKPolicyKind::Package ? ZEKMoneyOf(value.Value()) : value.AsInteger(), row);
      levels.Edit();
      levels.FieldByName("TICKETPRICE").SetAsFloat(ZEKMoneyToDouble(row.TicketPrice));
      levels.FieldByName("TOTALPRICE").SetAsFloat(ZEKMoneyToDouble(row.TotalPrice));
      levels.FieldByName("DISCOUNT").SetAsInteger(row.Discount);
      levels.Post();
      // Gift seats: the first of the level by row and place, or every seat of a gift sort.
      int gifts = kind == TZEKPolicyKind::Gift ? row.GiftSeats
                  : (kind == TZEKPolicyKind::Discount && sortCode == "08" && !FBooking) ? row.SeatAmount
                                                                                          : 0;
      // STATUS is not part of the index, so posting the mark does not move the row and the walk
      // stays in order. It stops once the level's gifts are used up.
      for (cdsSeatInfo.First(); !cdsSeatInfo.Eof() && gifts > 0; cdsSeatInfo.Next()) {
        if (cdsSeatInfo.FieldByName("PRICELEVEL").AsString() != level) continue;
        cdsSeatInfo.Edit();
        cdsSeatInfo.FieldByName("STATUS").SetAsString(Letter(TZEKSeatStatus::Gift));
        cdsSeatInfo.Post();
        --gifts;
      }
    }
  } catch (const std::exception&) {
    // The head of the order is written after the loop, so a failure keeps the former amount due
    // and applied class. The open edit is cancelled so that the level set can be used again.
    TZEKDataModule::CancelOpenEdit(levels);
    ShowPromptMessage(" " + level + " 级票计算失败", "操作提示");
    return false;
  }
  // PrintTickets passes this code and the gift flag on to the tickets, so both change only after
  // every level with seats has been priced.
  AppliedSaleClassCode = saleClassCode;
  IsGift = sortCode == "08";
  cdsOrder.Edit();
  cdsOrder.FieldByName("RECEIVABLES").SetAsFloat(ZEKMoneyToDouble(total));
  cdsOrder.FieldByName("SALECLASSCODE").SetAsString(saleClassCode);
  cdsOrder.FieldByName("ISSUITE").SetAsString(cdsSaleClass.FieldByName("ISSUITE").AsString());
  cdsOrder.FieldByName("ISPRINTPRICE").SetAsString(cdsSaleClass.FieldByName("ISPRINTED").AsString());
  cdsOrder.FieldByName("ISGIFT").SetAsString(IsGift ? "Y" : "N");
  if (!FBooking) cdsOrder.FieldByName("PAYMODECODE").SetAsString("X");
  cdsOrder.Post();
  // The paid amount starts out equal to the amount due, which already satisfies the test in
  // SaleAccount until the clerk enters another sum.
  SetPaid(total);
  return true;
}

void TCDTicketOfficeOrderShowTest::SaleSortCalculate() {
  // An empty or closed list counts as no gift. Prices and the amount due are left alone; a sort
  // sets just the gift flag.
  IsGift = cdsSaleSort.Active() && !cdsSaleSort.IsEmpty() && cdsSaleSort.FieldByName("SORTCODE").AsString() == "08";
  cdsOrder.Edit();
  cdsOrder.FieldByName("ISGIFT").SetAsString(IsGift ? "Y" : "N");
  cdsOrder.Post();
}

void TCDTicketOfficeOrderShowTest::SetOrderDiscountAndMoney(const std::string& discountText) {
  const std::string text = ZEKTrim(discountText);
  std::int64_t d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  // The whole trimmed text must be one integer, so "85" passes while "", "85.5" and "85%" throw.
  // This happens before any row is edited, leaving the order as it was.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw std::invalid_argument("'" + discountText + "' 不是有效的整数");
  TZEKClientDataSet& levels = Discounts();
  TZEKMoney total = 0;
  for (levels.First(); !levels.Eof(); levels.Next()) {
    TZEKEarlierLevel level;
    level.Price = ZEKMoneyOf(levels.FieldByName("PRICE").Value());
    level.SeatAmount = static_cast<int>(levels.FieldByName("SEATAMOUNT").AsInteger());
    total += ZEKEarlierFreeDiscount(d, level);
    levels.Edit();
    levels.FieldByName("DISCOUNT").SetAsInteger(d);
    levels.FieldByName("TICKETPRICE").SetAsFloat(ZEKMoneyToDouble(level.TicketPrice));
    levels.FieldByName("TOTALPRICE").SetAsFloat(ZEKMoneyToDouble(level.TotalPrice));
    levels.Post();
  }
  cdsOrder.Edit();
  cdsOrder.FieldByName("RECEIVABLES").SetAsFloat(ZEKMoneyToDouble(total));
  if (!FBooking) cdsOrder.FieldByName("PAYMODECODE").SetAsString("X");
  cdsOrder.Post();
  SetPaid(total);
}

void TCDTicketOfficeOrderShowTest::SaleClassPrivilegeApply(bool& changeDiscount, bool& changePrint) {
  // The discount and print rights of level "A" are those of "C" (which classes apply is
  // decided by the user's own level).
  std::string level = ctx.LoginUserLevel();
  if (level == "A") level = "C";
  changeDiscount = changePrint = false;
  if (!cdsSaleClass.Active() || cdsSaleClass.IsEmpty()) return;
  TZEKClientDataSet& privileges = ClassPrivileges();
  const auto take = [&](const std::string& object) {
    // The first row for the object decides, and a "Y" is added to the rights found so far. If the
    // user's level grants the discount and "(SYSTEM)" grants the print option, both end up true;
    // the second call can add a right but not take one away.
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
  // Without a printed price the choice between original and discounted price has no effect, so the
  // level rows keep their flags.
  if (!printPrice) return;
  TZEKClientDataSet& levels = Discounts();
  for (levels.First(); !levels.Eof(); levels.Next()) {
    levels.Edit();
    levels.FieldByName("PRINTORIGINAL").SetAsString(original ? "Y" : "N");
    levels.Post();
  }
}

// Prepares the settlement: it stores the amount and the group's money data that SaleAccount uses,
// and returns false if the limit refuses the sale.
bool TCDTicketOfficeOrderShowTest::CheckMaxSaleMoney() {
  // After an unconfirmed attempt the server is asked first. If that settlement did go through, the
  // state becomes success and the limit is not checked again, so SaleAccount moves straight on to
  // the tickets without charging twice.
  if (AccountState == OptAccountFail && !FImpl.AccountFail(OrderCode)) {
    AccountState = OptAccountSuccess;
    return true;
  }
  SaleMoney = Receivables();
  FImpl.GetGroupMaxSaleMoney(GroupSaleMoney);
  if (!FImpl.CheckMaxSaleMoney(SaleMoney, GroupSaleMoney)) return false;
  // Reached only once the amount is allowed, so a refused sale leaves the selection as it was.
  // Locking works on the selected cells and must precede the clearing.
  FSeat.SeatMap()->LockSelectedCells();
  FSeat.SeatMap()->ClearSelection();
  FSeat.cdsSeat.MergeChangeLog();
  return true;
}

bool TCDTicketOfficeOrderShowTest::SaleAccount(const std::string& sortCode,
                                               const std::function<void(const std::string&)>& progress) {
  if (AccountState != OptAccountSuccess) progress("正在计算应收款...");
  // An exact or larger amount passes. Too little returns false with no prompt from here, and
  // AccountState is unchanged.
  if (Paid() < Receivables()) return false;
  TZEKHourglass hourglass;
  if (AccountState == OptAccountSuccess) {
    progress("正在出票...");
    return true;
  }
  // Set before the server is called, so an exception or a lost answer also leaves the attempt
  // marked as unconfirmed. The next CheckMaxSaleMoney or ReleaseSeat then asks the server what
  // became of it.
  AccountState = OptAccountFail;
  progress("正在计帐...");
  const std::string saleType = sortCode == "08" ? "8" : "1";
  // Has to run before GroupSaleMoney.Data() is taken, so that the packet includes what it writes
  // there. If no money data is open, an empty packet is sent.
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
    const std::string status = cdsSeatInfo.FieldByName("STATUS").AsString();
    // Seats already printed are left out, so calling again after a partial failure prints just the
    // remaining ones. With nothing left the result is true.
    if (ZEKIs(status, TZEKSeatStatus::Printed)) continue;
    (IsGift || ZEKIs(status, TZEKSeatStatus::Gift) ? gifts : others).push_back(code);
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
    // Printed seats are marked even when the run as a whole failed, because the list records
    // success seat by seat. That mark is what keeps a repeat from printing them again.
    for (int i = 0; i < list.Count(); ++i)
      if (list.GetItems(i)->Printed && cdsSeatInfo.Locate("SEATCODE", TZEKValue::Int(std::stoll(list.GetItems(i)->SeatCode)))) {
        cdsSeatInfo.Edit();
        cdsSeatInfo.FieldByName("STATUS").SetAsString(Letter(TZEKSeatStatus::Printed));
        cdsSeatInfo.Post();
      }
    // A failed gift run does not stop the run of the other seats; it only makes the final result
    // false.
    all = all && result == ptrSuccess;
  }
  return all;
}

// Gives the seats back at most once, and not after a completed settlement or booking. False means
// that nothing was released by this call; if the server refused, Released stays false and the call
// can be repeated.
bool TCDTicketOfficeOrderShowTest::ReleaseSeat() {
  if (Released || AccountState == OptAccountSuccess) return false;
  // A settlement that was tried and went through keeps its seats.
  if (AccountState == OptAccountFail && !FImpl.AccountFail(OrderCode)) return false;
  Released = FImpl.ReleaseSeat(OrderCode);
  return Released;
}

}  // namespace zek::autosale
