// The data-set sequences the sale, order, product, privilege and report windows run, written
// the way those windows write them: the literal filter, index and aggregate texts, and the
// order of calls.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/data/ZEKPacket.h"
#include "zek/testing/dataset_texts.h"

namespace zek {
namespace {

using T = TZEKFieldType;
using V = TZEKValue;

std::vector<TZEKFieldDef> SeatFields() {
  return {TZEKFieldDef("NODECODE", T::FixedChar, 2, true).Key(),
          TZEKFieldDef("SEATCODE", T::Integer).Key(),
          TZEKFieldDef("FLOORNO", T::SmallInt).Flags(0),
          TZEKFieldDef("ROWNO", T::SmallInt).Flags(0),
          TZEKFieldDef("SEATNO", T::SmallInt).Flags(0),
          TZEKFieldDef("ISADDITION", T::FixedChar, 1).Flags(0),
          TZEKFieldDef("ORDERCODE", T::String, 16),
          TZEKFieldDef("STATUS", T::FixedChar, 1).Key(),
          TZEKFieldDef("KIND", T::FixedChar, 1).Flags(ZEKProviderFlag::InWhere),
          TZEKFieldDef("PRICELEVEL", T::FixedChar, 1),
          TZEKFieldDef("X", T::SmallInt).Flags(ZEKProviderFlag::InWhere),
          TZEKFieldDef("Y", T::SmallInt).Flags(ZEKProviderFlag::InWhere),
          TZEKFieldDef("SELECTED", T::FixedChar, 1, true).Flags(0),
          TZEKFieldDef("Description", T::String, 64)};
}

struct SeatRow {
  int code, floor, row, seat;
  const char* kind;
  const char* level;
  int x, y;
};

// The seat window's seat rows of one section.
std::string SeatPacket() {
  TZEKPacket p;
  p.Fields = SeatFields();
  const SeatRow rows[] = {
      {101, 1, 2, 1, "N", "B", 1, 2}, {102, 1, 2, 2, "N", "A", 2, 2}, {103, 1, 1, 1, "C", "A", 1, 1},
      {104, 1, 1, 2, "W", "A", 2, 1}, {105, 2, 1, 1, "N", "A", 1, 3}, {106, 1, 1, 3, "X", "", 3, 1},
  };
  for (const SeatRow& r : rows)
    p.AddRow({V::Text("01"), V::Int(r.code), V::Int(r.floor), V::Int(r.row), V::Int(r.seat), V::Text("N"), V::Null(),
              V::Text("F"), V::Text(r.kind), *r.level ? V::Text(r.level) : V::Null(), V::Int(r.x), V::Int(r.y),
              V::Text("N"), V::Text("座位")});
  return ZEKEncodePacket(p);
}

std::vector<int> Ints(TZEKClientDataSet& ds, const char* field) {
  std::vector<int> out;
  for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(static_cast<int>(ds.FieldByName(field).AsInteger()));
  return out;
}


// The clerk's seat choice as the seat window marks it: every chosen seat is edited and posted.
class ChosenSeats : public ::testing::Test {
protected:
  void SetUp() override {
    seats.AddField(TZEKFieldDef("IsEntrepreneur", T::String, 20).Calculated());
    for (const TZEKFieldDef& f : SeatFields()) seats.AddField(f);
    seats.OnCalcFields = [](TZEKClientDataSet& ds) { ds.FieldByName("IsEntrepreneur").SetAsString("Y"); };
    seats.SetData(SeatPacket());
    seats.SetIndexFieldNames("SEATCODE");
    seats.MergeChangeLog();
    for (int code : {105, 103, 102, 101}) Choose(code);
  }

  void Choose(int code) {
    ASSERT_TRUE(seats.Locate("SEATCODE", V::Int(code)));
    seats.Edit();
    seats.FieldByName("SELECTED").SetAsString("Y");
    seats.FieldByName("ORDERCODE").SetAsString("TempCode");
    seats.FieldByName("STATUS").SetAsString("B");
    seats.Post();
  }

  TZEKClientDataSet seats{"cdsSeat"};
};

// The venue-reserve check reads the change set into a scratch set and keeps one row per seat.
TEST_F(ChosenSeats, ChangeSetReadBackKeepsOneRowPerSeatWithAKind) {
  TZEKClientDataSet check;
  check.SetData(seats.Delta());
  EXPECT_EQ(check.RecordCount(), 8);
  for (const char* filter : {"Kind<>''", "KIND <> ''", "not (Kind = '')"}) {
    SCOPED_TRACE(filter);
    check.SetFilter(filter);
    check.SetFiltered(true);
    // in the order the seats were chosen
    EXPECT_EQ(Ints(check, "SEATCODE"), (std::vector<int>{105, 103, 102, 101}));
    check.First();
    EXPECT_EQ(check.FieldByName("Kind").AsString(), "N");
    EXPECT_EQ(check.UpdateStatus(), TZEKRowState::Unmodified);
    EXPECT_TRUE(check.Locate("Kind", V::Text("C")));  // a search for a venue-reserved seat
    EXPECT_EQ(check.FieldByName("SEATCODE").AsInteger(), 103);
    EXPECT_FALSE(check.Locate("Kind", V::Text("Z")));
  }
  // After the change log is merged the change set is empty, and so is the filtered set.
  seats.MergeChangeLog();
  check.SetData(seats.Delta());
  EXPECT_TRUE(check.Active());
  EXPECT_EQ(check.RecordCount(), 0);
  EXPECT_TRUE(check.Eof());
  EXPECT_FALSE(check.Locate("Kind", V::Text("C")));
}

// The order window's seat list: declared fields (without the description), a calculated section
// name, look-ups into the floor and price lists, filtered to price-levelled rows and ordered.
TEST_F(ChosenSeats, OrderSeatListFromTheChangeSet) {
  TZEKClientDataSet prices("cdsPrice");
  prices.AddField(TZEKFieldDef("PRICELEVEL", T::FixedChar, 1).Key());
  prices.AddField(TZEKFieldDef("PRICE", T::Float));
  prices.CreateDataSet();
  prices.SetIndexFieldNames("PRICELEVEL");
  prices.AppendRecord({V::Text("B"), V::Float(180)});
  prices.AppendRecord({V::Text("A"), V::Float(280)});
  for (const char* extra : {"L", "S", "X", "Y", "Z"}) prices.AppendRecord({V::Text(extra), V::Null()});

  TZEKClientDataSet info("cdsSeatInfo");
  for (const TZEKFieldDef& f : SeatFields())
    if (f.Name != "Description") info.AddField(f);
  info.AddField(TZEKFieldDef("SectionName", T::String, 20).Calculated());
  info.AddField(TZEKFieldDef("Price", T::Float).Lookup(&prices, "PRICELEVEL", "PRICELEVEL", "PRICE"));
  info.OnCalcFields = [](TZEKClientDataSet& ds) { ds.FieldByName("SectionName").SetAsString("池座"); };
  info.SetFilter("PRICELEVEL<>''");
  info.SetFiltered(true);
  info.SetIndexFieldNames("Pricelevel;FloorNo;RowNo;SeatNo;");
  info.SetData(seats.Delta());
  ASSERT_EQ(info.RecordCount(), 4);
  EXPECT_EQ(Ints(info, "SEATCODE"), (std::vector<int>{103, 102, 105, 101}));
  info.First();
  EXPECT_EQ(info.FieldByName("Price").AsFloat(), 280);
  EXPECT_EQ(info.FieldByName("SectionName").AsString(), "池座");
  EXPECT_EQ(info.RecNo(), 1);

  // Gift seats of level A: the first two seats of the level become "G", with the list's
  // controls off, and the standing filter comes back afterwards.
  info.DisableControls();
  info.SetFilter("PRICELEVEL = 'A'");
  info.First();
  for (int i = 0; i < 2; ++i) {
    info.Edit();
    info.FieldByName("STATUS").SetAsString("G");
    info.Post();
    info.Next();
  }
  info.SetFilter("PRICELEVEL <> ''");
  info.SetFiltered(true);
  info.EnableControls();
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(info, "STATUS"), (std::vector<std::string>{"G", "G", "F", "F"}));

  // Counting the seats of an order by level, as the price-level rows are built.
  seats.SetFilter("ORDERCODE = 'TempCode' and PRICELEVEL = 'A'");
  seats.SetFiltered(true);
  EXPECT_EQ(seats.RecordCount(), 3);
  seats.SetFiltered(false);
  EXPECT_EQ(seats.RecordCount(), 6);

  // The print list: loaded from the seat list's packet, printed seats leave it one by one.
  TZEKClientDataSet print("cdsSeat");
  print.SetFilter("PRICELEVEL<>'' and STATUS<>'O'");
  print.SetFiltered(true);
  print.SetData(info.Data());
  print.SetIndexFieldNames("PRICELEVEL; ROWNO; Y; X");
  print.First();
  EXPECT_EQ(print.RecordCount(), 4);
  std::vector<int> printed;
  while (!print.Eof()) {
    printed.push_back(static_cast<int>(print.FieldByName("SEATCODE").AsInteger()));
    print.Edit();
    print.FieldByName("STATUS").SetAsString("O");
    print.Post();
    print.SetFiltered(false);
    print.SetFilter("PRICELEVEL<>'' and STATUS<> 'O'");
    print.SetFiltered(true);
    ASSERT_LE(printed.size(), 4u);
  }
  EXPECT_EQ(printed, (std::vector<int>{103, 105, 102, 101}));  // level, row, then Y and X
  EXPECT_EQ(print.RecordCount(), 0);
}

// Every filter text the windows build, over the seat rows of one section.
TEST(WindowFilters, SeatMapAndListFilters) {
  TZEKClientDataSet seats;
  seats.SetData(SeatPacket());
  seats.Locate("SEATCODE", V::Int(101));
  seats.Edit();
  seats.FieldByName("ORDERCODE").SetAsString("O1");
  seats.FieldByName("KIND").SetAsString("E");
  seats.Post();
  seats.Locate("SEATCODE", V::Int(105));
  seats.Edit();
  seats.FieldByName("STATUS").SetAsString("O");
  seats.FieldByName("KIND").SetAsString("Z");
  seats.Post();
  // kinds now: 101 E, 102 N, 103 C, 104 W, 105 Z (status O), 106 X
  struct Case {
    std::string filter;
    std::vector<int> codes;
  };
  const std::string base = "STATUS = 'F' and KIND <> 'X'";
  const Case cases[] = {
      {"STATUS='F'  AND KIND <> 'X'", {101, 102, 103, 104}},
      {base, {101, 102, 103, 104}},
      // owner group, not the place group, reserve privileges for E and K
      {base + " and KIND <> 'Z' and KIND <> 'C'" + " and kind<> 'F'" + " and kind<> 'H'" + " and kind<> 'T'",
       {101, 102, 104}},
      // owner group without any reserve privilege
      {base + " and KIND <> 'Z' and KIND <> 'C' and kind<> 'E' and kind<> 'F' and kind<> 'K' and kind<> 'H'"
              " and kind<> 'T'",
       {102, 104}},
      // place group only, one reserve privilege
      {base + " and (KIND ='N' or KIND ='W' or KIND = 'Z' or KIND = 'C'" + " or  kind ='E'" + ")",
       {101, 102, 103, 104}},
      // neither group, without reserve privileges
      {base + " and (KIND = 'N' or KIND = 'W'" + ")", {102, 104}},
      // neither group, reserve codes written in lower case by the privilege editor match nothing
      {base + " and (KIND = 'N' or KIND = 'W'" + " or  kind ='e'" + ")", {102, 104}},
      {"PRICELEVEL<>''", {101, 102, 103, 104, 105}},
      {"PRICELEVEL <> ''", {101, 102, 103, 104, 105}},
      {"PRICELEVEL<>'' and STATUS<>'O'", {101, 102, 103, 104}},
      {"PRICELEVEL<>'' and STATUS<> 'O'", {101, 102, 103, 104}},
      {"PRICELEVEL = 'A'", {102, 103, 104, 105}},
      {"ORDERCODE = 'O1' and PRICELEVEL = 'B'", {101}},
      {"ORDERCODE='O1' and PRICELEVEL='A'", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    seats.SetFilter(c.filter);
    seats.SetFiltered(true);
    EXPECT_EQ(Ints(seats, "SEATCODE"), c.codes);
  }
}

// Lists filtered by a code column: sale classes, sorts, places of a city, test sections.
TEST(WindowFilters, CodeListFilters) {
  TZEKClientDataSet list;
  list.AddField(TZEKFieldDef("SALECLASSCODE", T::String, 8));
  list.AddField(TZEKFieldDef("SORTCODE", T::String, 20));
  list.AddField(TZEKFieldDef("ISView", T::FixedChar, 1).Hidden());
  list.AddField(TZEKFieldDef("CityCode", T::String, 8));
  list.AddField(TZEKFieldDef("Selected", T::FixedChar, 1));
  list.CreateDataSet();
  list.AppendRecord({V::Text("S1"), V::Text("01"), V::Text("Y"), V::Text("010"), V::Text("N")});
  list.AppendRecord({V::Text("S2"), V::Text("05"), V::Text("N"), V::Text("021"), V::Text("Y")});
  list.AppendRecord({V::Text("S3"), V::Text("08"), V::Text("Y"), V::Null(), V::Text("N")});
  list.AppendRecord({V::Text("S4"), V::Null(), V::Null(), V::Text("010"), V::Null()});
  struct Case {
    const char* filter;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {" ISView = 'Y'", {"S1", "S3"}},
      {"IsView = 'Y'", {"S1", "S3"}},
      {"SORTCODE <> '08' and SORTCODE <> '05'", {"S1", "S4"}},
      {"SORTCODE<>'08'", {"S1", "S2", "S4"}},
      {"CityCode = '010'", {"S1", "S4"}},
      {"Selected = 'N'", {"S1", "S3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    list.SetFilter(c.filter);
    list.SetFiltered(true);
    EXPECT_EQ(zek::testing::ZEKDataSetTexts(list, "SALECLASSCODE"), c.codes);
  }
  // The k-th row of the filtered list, reached by moving from the first.
  list.SetFilter("Selected = 'N'");
  list.First();
  EXPECT_EQ(list.MoveBy(1), 1);
  EXPECT_EQ(list.FieldByName("SALECLASSCODE").AsString(), "S3");
  list.Edit();
  list.FieldByName("Selected").SetAsString("Y");
  list.Post();
  EXPECT_EQ(list.RecordCount(), 1);
}

// The order row with its price-level and payment rows nested, as the order window holds it.
std::vector<TZEKFieldDef> OrderFields() {
  return {TZEKFieldDef("NODECODE", T::FixedChar, 2, true),
          TZEKFieldDef("ORDERCODE", T::String, 8, true).Key(),
          TZEKFieldDef("RECEIVABLES", T::Float),
          TZEKFieldDef("qryAccount", T::DataSet)
              .Nested({TZEKFieldDef("NODECODE", T::String, 2), TZEKFieldDef("PKID", T::Integer),
                       TZEKFieldDef("ORDERCODE", T::String, 10), TZEKFieldDef("PAYMODECODE", T::String, 1, true),
                       TZEKFieldDef("RELACCEPTABLES", T::Float, 0, true)}),
          TZEKFieldDef("qryDiscount", T::DataSet)
              .Nested({TZEKFieldDef("NODECODE", T::FixedChar, 2, true), TZEKFieldDef("ORDERCODE", T::String, 8, true),
                       TZEKFieldDef("PRICELEVEL", T::FixedChar, 1, true), TZEKFieldDef("SEATAMOUNT", T::Integer),
                       TZEKFieldDef("DISCOUNT", T::SmallInt), TZEKFieldDef("PRICE", T::Float),
                       TZEKFieldDef("TICKETPRICE", T::Float), TZEKFieldDef("TOTALPRICE", T::Float),
                       TZEKFieldDef("PRINTORIGINAL", T::FixedChar, 1)})};
}

std::string OrderPacket() {
  TZEKPacket p;
  p.Fields = OrderFields();
  for (const char* code : {"O1", "O2"}) p.AddRow({V::Text("01"), V::Text(code), V::Float(0), V(), V()});
  return ZEKEncodePacket(p);
}

// Price-level rows are appended per level, the order's totals are aggregates over the nested
// rows of the current order, and a new payment row is numbered from the rows already there.
TEST(WindowNested, OrderTotalsOverNestedRows) {
  TZEKClientDataSet order("cdsOrder"), discount("cdsDiscount"), account("cdsOrderAccount");
  discount.SetDataSetField(&order, "qryDiscount");
  account.SetDataSetField(&order, "qryAccount");
  discount.AddAggregate("TOTALSEAT", "sum(SEATAMOUNT)");
  discount.AddAggregate("TOTALMONEY", "sum(TICKETPRICE * SEATAMOUNT)");
  account.AddAggregate("TOTALGATHER", "sum(RELACCEPTABLES)");
  account.OnNewRecord = [](TZEKClientDataSet& ds) {
    ds.FieldByName("NODECODE").SetAsString("01");
    ds.FieldByName("ORDERCODE").SetAsString("O2");
    ds.FieldByName("PKID").SetAsInteger(ds.RecordCount() + 1);
  };
  order.SetData(OrderPacket());
  ASSERT_TRUE(order.Locate("ORDERCODE", V::Text("O2")));
  discount.SetIndexFieldNames("PRICELEVEL");
  EXPECT_TRUE(discount.FieldByName("TOTALSEAT").IsNull());  // no rows yet
  struct Level {
    const char* level;
    int count;
    double price;
  };
  for (const Level& l : {Level{"B", 2, 180}, Level{"A", 3, 280}, Level{"C", 0, 0}}) {
    discount.Append();
    discount.FieldByName("NODECODE").SetAsString("01");
    discount.FieldByName("ORDERCODE").SetAsString("O2");
    discount.FieldByName("PRICELEVEL").SetAsString(l.level);
    discount.FieldByName("PRICE").SetAsFloat(l.price);
    discount.FieldByName("TOTALPRICE").SetAsFloat(l.count * l.price);
    discount.FieldByName("SEATAMOUNT").SetAsInteger(l.count);
    discount.FieldByName("TICKETPRICE").SetAsFloat(l.price);
    discount.FieldByName("DISCOUNT").SetAsInteger(100);
    discount.FieldByName("PRINTORIGINAL").SetAsString("N");
    discount.Post();
  }
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(discount, "PRICELEVEL"), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(discount.FieldByName("TOTALSEAT").AsInteger(), 5);
  EXPECT_DOUBLE_EQ(discount.FieldByName("TOTALMONEY").AsFloat(), 3 * 280 + 2 * 180);
  // A class halves the A tickets: the total follows the posted row.
  ASSERT_TRUE(discount.FindKey({V::Text("A")}));
  discount.Edit();
  discount.FieldByName("TICKETPRICE").SetAsFloat(140);
  discount.Post();
  EXPECT_DOUBLE_EQ(discount.FieldByName("TOTALMONEY").AsFloat(), 3 * 140 + 2 * 180);

  // The two payments of the order: cash and card.
  auto addPayments = [&account] {
    for (const auto& [mode, money] : {std::pair{"X", 500.0}, std::pair{"C", 280.0}}) {
      account.Append();
      account.FieldByName("PAYMODECODE").SetAsString(mode);
      account.FieldByName("RELACCEPTABLES").SetAsFloat(money);
      account.Post();
    }
  };
  addPayments();
  EXPECT_EQ(Ints(account, "PKID"), (std::vector<int>{1, 2}));
  EXPECT_DOUBLE_EQ(account.FieldByName("TOTALGATHER").AsFloat(), 780);

  // The other order has none of these rows; its totals are null.
  order.First();
  EXPECT_EQ(discount.RecordCount(), 0);
  EXPECT_TRUE(discount.FieldByName("TOTALSEAT").IsNull());
  EXPECT_TRUE(account.FieldByName("TOTALGATHER").IsNull());
  order.Next();
  EXPECT_EQ(discount.FieldByName("TOTALSEAT").AsInteger(), 5);

  // A client registration given up cancels the changes of its own nested rows only.
  account.CancelUpdates();
  EXPECT_EQ(account.RecordCount(), 0);
  EXPECT_EQ(discount.RecordCount(), 3);
  EXPECT_EQ(order.ChangeCount(), 3);
  addPayments();

  // The order row's packet carries the nested rows; a settlement that is given up is cancelled.
  TZEKClientDataSet sent;
  sent.SetData(order.Data());
  sent.Last();
  EXPECT_EQ(sent.FieldByName("qryDiscount").NestedDataSet().RecordCount(), 3);
  EXPECT_EQ(order.ChangeCount(), 5);
  order.CancelUpdates();
  EXPECT_EQ(order.ChangeCount(), 0);
  order.Last();
  EXPECT_EQ(discount.RecordCount(), 0);
  EXPECT_EQ(account.RecordCount(), 0);
}

// The daily report: rows appended from text, totals per node, product and day read at the
// first row of each group, then the report rows ordered by the chosen sort.
TEST(WindowAggregates, DailyReportFromTextValues) {
  TZEKClientDataSet rep("cdsSaleReport");
  rep.AddField(TZEKFieldDef("NODECODE", T::String, 10));
  rep.AddField(TZEKFieldDef("PRODUCTCODE", T::String, 8).Hidden());
  rep.AddField(TZEKFieldDef("PRODUCTNAME", T::String, 64));
  rep.AddField(TZEKFieldDef("ACCOUNTTIME", T::String, 20));
  rep.AddField(TZEKFieldDef("ORDERCODE", T::String, 20));
  rep.AddField(TZEKFieldDef("PRICELEVEL", T::String, 20));
  rep.AddField(TZEKFieldDef("TICKETNUM", T::SmallInt));
  rep.AddField(TZEKFieldDef("MONEY", T::Float));
  rep.AddIndex("MyIndex", "NodeCode;ProductCode;AccountTime;OrderCode;PriceLevel", {}, "", 3);
  rep.SetIndexName("MyIndex");
  rep.AddAggregate("TotalTicketNum", "sum(TicketNum)", 3, "MyIndex");
  rep.AddAggregate("TotalMoney", "sum(Money)", 3, "MyIndex");

  TZEKClientDataSet out("cdsReport");
  out.AddField(TZEKFieldDef("PRODUCTNAME", T::String, 64));
  out.AddField(TZEKFieldDef("PLACENAME", T::String, 64));
  out.AddField(TZEKFieldDef("HAPPENTIME", T::String, 20));
  out.AddField(TZEKFieldDef("SALEDATETIME", T::String, 20));
  out.AddField(TZEKFieldDef("TICKETNUM", T::Integer));
  out.AddField(TZEKFieldDef("MONEY", T::Float));

  for (int pass = 0; pass < 2; ++pass) {  // a second fetch empties what the first left
    SCOPED_TRACE(pass);
    if (!rep.Active()) rep.CreateDataSet();
    rep.EmptyDataSet();
    struct Fetched {
      const char* product;
      const char* name;
      const char* day;
      const char* money;
    };
    for (const Fetched& f : {Fetched{"P2", "乙剧", "2024-01-01", "80.5"}, Fetched{"P1", "甲剧", "2024-01-02", "100"},
                             Fetched{"P1", "甲剧", "2024-01-01", "50.25"}, Fetched{"P1", "甲剧", "2024-01-01", "50.25"}}) {
      rep.Append();
      rep.FieldByName("NodeCode").SetAsString("01");
      rep.FieldByName("ProductCode").SetAsString(f.product);
      rep.FieldByName("ProductName").SetAsString(f.name);
      rep.FieldByName("AccountTime").SetAsString(f.day);
      rep.FieldByName("TicketNum").SetAsString("1");
      rep.FieldByName("Money").SetAsString(f.money);
      rep.Post();
    }
    if (!out.Active()) out.CreateDataSet();
    out.EmptyDataSet();
    for (rep.First(); !rep.Eof(); rep.Next()) {
      if ((rep.GetGroupState(3) & ZEKGroupPos::First) == 0) continue;
      out.Append();
      out.FieldByName("ProductName").SetAsString(rep.FieldByName("ProductName").AsString());
      out.FieldByName("PlaceName").SetAsString(rep.FieldByName("ProductCode").AsString() == "P1" ? "大剧院" : "音乐厅");
      out.FieldByName("HappenTime").SetAsString("2024-02-01 19:30");
      out.FieldByName("SaleDateTime").SetAsString(rep.FieldByName("AccountTime").AsString());
      TZEKField num = rep.FieldByName("TotalTicketNum");
      out.FieldByName("TicketNum").SetAsString(num.IsNull() ? "0" : num.AsString());
      TZEKField money = rep.FieldByName("TotalMoney");
      out.FieldByName("Money").SetAsString(money.IsNull() ? "0" : money.AsString());
      out.Post();
    }
    EXPECT_EQ(rep.RecordCount(), 4);
    out.SetIndexFieldNames("ProductName;HappenTime;PlaceName;SaleDateTime");
    EXPECT_EQ(zek::testing::ZEKDataSetTexts(out, "SaleDateTime"), (std::vector<std::string>{"2024-01-01", "2024-01-02", "2024-01-01"}));
    EXPECT_EQ(Ints(out, "TicketNum"), (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(zek::testing::ZEKDataSetTexts(out, "Money"), (std::vector<std::string>{"100.5", "100", "80.5"}));
    out.SetIndexFieldNames("PlaceName;HappenTime;ProductName;SaleDateTime");
    EXPECT_EQ(zek::testing::ZEKDataSetTexts(out, "PlaceName"), (std::vector<std::string>{"大剧院", "大剧院", "音乐厅"}));  // by code page 936 bytes
    out.SetIndexFieldNames("HappenTime;ProductName;PlaceName;SaleDateTime");
    EXPECT_EQ(out.RecordCount(), 3);
  }
}

// The product list: declared fields in the grid's order (not the packet's), look-ups of user
// names interleaved, "code|name" internal calculated columns the grid can sort on, a required
// look-up, a nested price set, and the level filter on the client.
TEST(WindowProducts, DeclaredFieldsLookupsAndInternalCalc) {
  TZEKClientDataSet users("cdsUser");
  users.AddField(TZEKFieldDef("UserCode", T::String, 8));
  users.AddField(TZEKFieldDef("CNAME", T::String, 20));
  users.CreateDataSet();
  users.AppendRecord({V::Text("u1"), V::Text("张三")});
  users.AppendRecord({V::Text("u2"), V::Text("李四")});
  TZEKClientDataSet places("cdsPlace");
  places.AddField(TZEKFieldDef("PLACECODE", T::String, 8, true));
  places.AddField(TZEKFieldDef("CNAME", T::String, 64));
  places.CreateDataSet();
  places.SetIndexFieldNames("CNAME");
  places.AppendRecord({V::Text("P1"), V::Text("大剧院")});

  TZEKPacket p;  // the server's field order
  p.Fields = {TZEKFieldDef("NODECODE", T::String, 2, true),
              TZEKFieldDef("PRODUCTCODE", T::String, 8),
              TZEKFieldDef("CNAME", T::String, 64, true),
              TZEKFieldDef("PLACECODE", T::String, 5, true),
              TZEKFieldDef("HAPPENTIME", T::DateTime, 0, true),
              TZEKFieldDef("CREATEUSER", T::String, 8),
              TZEKFieldDef("CHECKUSER", T::String, 8),
              TZEKFieldDef("SQLPrice", T::DataSet)
                  .Nested({TZEKFieldDef("NODECODE", T::String, 2), TZEKFieldDef("PRODUCTCODE", T::String, 8),
                           TZEKFieldDef("PRICELEVEL", T::String, 1), TZEKFieldDef("PRICE", T::Float)})};
  TZEKPacketRow& r1 = p.AddRow({V::Text("01"), V::Text("00000001"), V::Text("天鹅湖"), V::Text("P1"),
                                V::DateTime(45000.8125), V::Text("u2"), V::Text("u1"), V()});
  r1.Details = {{}};
  r1.Details[0].push_back({TZEKRowState::Unmodified, {V::Text("01"), V::Text("00000001"), V::Text("A"), V::Float(380)}, {}});
  p.AddRow({V::Text("01"), V::Text("00000002"), V::Text("茶馆"), V::Text("P9"), V::DateTime(45001.8125), V::Text("u1"),
            V::Null(), V()});

  TZEKClientDataSet prod("cdsProduct");
  prod.AddField(TZEKFieldDef("CNAME", T::String, 64, true));
  prod.AddField(TZEKFieldDef("PLACENAME", T::String, 64, true).Lookup(&places, "PLACECODE", "PLACECODE", "CNAME"));
  prod.AddField(TZEKFieldDef("HAPPENTIME", T::DateTime, 0, true));
  prod.AddField(TZEKFieldDef("CREATEUSERNAME", T::String, 20).Lookup(&users, "CREATEUSER", "UserCode", "CNAME").Hidden());
  prod.AddField(TZEKFieldDef("CALCREATEUSERNAME", T::String, 80).InternalCalc());
  prod.AddField(TZEKFieldDef("CHECKUSERNAME", T::String, 20).Lookup(&users, "CHECKUSER", "UserCode", "CNAME").Hidden());
  prod.AddField(TZEKFieldDef("CALCHECKUSERNAME", T::String, 80).InternalCalc());
  prod.AddField(TZEKFieldDef("NODECODE", T::String, 2, true).Hidden());
  prod.AddField(TZEKFieldDef("PRODUCTCODE", T::String, 8).Hidden());
  prod.AddField(TZEKFieldDef("PLACECODE", T::String, 5, true).Hidden());
  prod.AddField(TZEKFieldDef("CREATEUSER", T::String, 8).Hidden());
  prod.AddField(TZEKFieldDef("CHECKUSER", T::String, 8).Hidden());
  prod.AddField(TZEKFieldDef("SQLPrice", T::DataSet).Flags(0).Hidden());
  prod.OnCalcFields = [](TZEKClientDataSet& ds) {
    ds.FieldByName("CALCREATEUSERNAME")
        .SetAsString(ds.FieldByName("CREATEUSER").AsString() + "|" + ds.FieldByName("CREATEUSERNAME").AsString());
    ds.FieldByName("CALCHECKUSERNAME")
        .SetAsString(ds.FieldByName("CHECKUSER").AsString() + "|" + ds.FieldByName("CHECKUSERNAME").AsString());
  };
  std::string loginUser = "u1";
  prod.OnFilterRecord = [&](TZEKClientDataSet& ds) {
    return ds.FieldByName("CHECKUSER").AsString() == loginUser || ds.FieldByName("CREATEUSER").AsString() == loginUser;
  };
  prod.SetFiltered(true);
  prod.SetData(ZEKEncodePacket(p));
  EXPECT_EQ(prod.Fields(0).FieldName(), "CNAME");
  EXPECT_EQ(prod.RecordCount(), 2);
  prod.First();
  EXPECT_EQ(prod.FieldByName("PLACENAME").AsString(), "大剧院");
  EXPECT_EQ(prod.FieldByName("CALCREATEUSERNAME").AsString(), "u2|李四");
  EXPECT_EQ(prod.FieldByName("CALCHECKUSERNAME").AsString(), "u1|张三");
  EXPECT_EQ(prod.FieldByName("SQLPrice").NestedDataSet().RecordCount(), 1);
  prod.Next();
  EXPECT_TRUE(prod.FieldByName("PLACENAME").IsNull());  // unknown place
  EXPECT_EQ(prod.FieldByName("CALCHECKUSERNAME").AsString(), "|");

  // The grid sorts on a column: an internal calculated one, descending, by a named index.
  prod.AddIndex("SortIndex", "CALCREATEUSERNAME", TZEKIndexOptions{true, false});
  prod.SetIndexName("SortIndex");
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(prod, "CNAME"), (std::vector<std::string>{"天鹅湖", "茶馆"}));
  prod.SetIndexName("");
  prod.DeleteIndex("SortIndex");
  EXPECT_FALSE(prod.HasIndex("SortIndex"));

  // Another login sees only its own rows; a row with an unknown place (a required look-up that
  // reads null) can still be edited and posted.
  loginUser = "u2";
  prod.Refresh();
  ASSERT_EQ(prod.RecordCount(), 1);
  loginUser = "u1";
  prod.Refresh();
  ASSERT_TRUE(prod.Locate("PRODUCTCODE", V::Text("00000002")));
  prod.Edit();
  prod.FieldByName("CNAME").SetAsString("茶馆（新排）");
  prod.Post();
  EXPECT_EQ(prod.ChangeCount(), 1);
}

// The status list: each row inserted ahead of the current one, so the list ends last-first;
// the change log is merged and the rows count as unchanged.
TEST(WindowEditing, InsertAheadAndRowNumbers) {
  TZEKClientDataSet status("cdsStatus");
  status.AddField(TZEKFieldDef("StatusCode", T::String, 1));
  status.AddField(TZEKFieldDef("Status", T::String, 12));
  if (!status.Active()) status.CreateDataSet();
  if (!status.IsEmpty()) status.EmptyDataSet();
  const char* codes[] = {"0", "1", "2", "3"};
  for (const char* c : codes) {
    status.Insert();
    status.FieldByName("StatusCode").SetAsString(c);
    status.FieldByName("Status").SetAsString(std::string("状态") + c);
    status.Post();
  }
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(status, "StatusCode"), (std::vector<std::string>{"3", "2", "1", "0"}));
  EXPECT_EQ(status.ChangeCount(), 4);
  status.MergeChangeLog();
  EXPECT_EQ(status.ChangeCount(), 0);
  status.First();
  EXPECT_EQ(status.UpdateStatus(), TZEKRowState::Unmodified);

  // A "next" button is off exactly at the last row; a look-up helper comes back to the row
  // it started from.
  status.First();
  EXPECT_EQ(status.RecNo(), 1);
  status.Last();
  EXPECT_EQ(status.RecNo(), status.RecordCount());
  status.SetRecNo(2);
  int keep = status.RecNo();
  ASSERT_TRUE(status.Locate("StatusCode", V::Text("0")));
  EXPECT_EQ(status.RecNo(), 4);
  status.SetRecNo(keep);
  EXPECT_EQ(status.FieldByName("StatusCode").AsString(), "2");
  TZEKBookmark b = status.GetBookmark();
  status.First();
  status.GotoBookmark(b);
  EXPECT_EQ(status.FieldByName("StatusCode").AsString(), "2");

  // Edit on an empty set starts a new row.
  status.EmptyDataSet();
  status.Edit();
  EXPECT_EQ(status.State(), TZEKDataSetState::Insert);
  status.FieldByName("StatusCode").SetAsString("9");
  status.Post();
  EXPECT_EQ(status.RecordCount(), 1);
  EXPECT_EQ(status.RecNo(), 1);
}

// Object rows with their sale-class rows nested, as the privilege editor builds them.
class ObjectRows : public ::testing::Test {
protected:
  void SetUp() override {
    TZEKPacket p;
    p.Fields = {TZEKFieldDef("NODECODE", T::String, 2, true),
                TZEKFieldDef("GROUPCODE", T::String, 8, true),
                TZEKFieldDef("OBJECTCODE", T::String, 8, true),
                TZEKFieldDef("OBJECTTYPE", T::String, 1),
                TZEKFieldDef("PRODUCTCODE", T::String, 8),
                TZEKFieldDef("ISValid", T::String, 1),
                TZEKFieldDef("Description", T::String, 512),
                TZEKFieldDef("sqlcdsSaleClassPrivilege", T::DataSet)
                    .Nested({TZEKFieldDef("GroupCode", T::String, 20), TZEKFieldDef("OBJECTCODE", T::String, 8),
                             TZEKFieldDef("SALECLASSCODE", T::String, 50, true),
                             TZEKFieldDef("SALECLASSLEVEL", T::String, 20), TZEKFieldDef("CHANGEDISCOUNT", T::String, 1),
                             TZEKFieldDef("OBJECTTYPE", T::String, 1)})};
    TZEKPacketRow& r = p.AddRow({V::Text("01"), V::Text("G1"), V::Text("N"), V::Text("L"), V::Text("P1"), V::Text("Y"),
                                 V::Text("old"), V()});
    r.Details = {{}};
    for (const char* level : {"A", "B"})
      r.Details[0].push_back(
          {TZEKRowState::Unmodified,
           {V::Text("G1"), V::Text("N"), V::Text("S1"), V::Text(level), V::Text("N"), V::Text("L")},
           {}});
    objects.AddField(TZEKFieldDef("TempDesc", T::String, 512).InternalCalc());
    objects.SetData(ZEKEncodePacket(p));
    classes.SetDataSetField(&objects, "sqlcdsSaleClassPrivilege");
    classes.SetIndexFieldNames("OBJECTCODE;SALECLASSCODE;SALECLASSLEVEL");
  }

  void AddClassRow(const char* cls, const char* level) {
    classes.Append();
    classes.FieldByName("SaleClassCode").SetAsString(cls);
    classes.FieldByName("SaleClassLevel").SetAsString(level);
    classes.FieldByName("ChangeDiscount").SetAsString("Y");
    classes.Post();
  }

  TZEKClientDataSet objects{"cdsObject"}, classes{"cdsSaleClassPrivilege"};
};

// Changing an object: its row in edit, its class rows replaced, then its own fields written
// and posted once more after the class rows are in.
TEST_F(ObjectRows, ChangeAnObjectAndItsClassRows) {
  ASSERT_TRUE(objects.Locate("GroupCode;ObjectCode", {V::Text("G1"), V::Text("N")}));
  objects.Edit();
  while (!classes.IsEmpty()) classes.Delete();
  objects.FieldByName("TempDesc").SetAsString("");
  objects.FieldByName("Description").SetAsString("");
  objects.Post();
  AddClassRow("S2", "C");
  AddClassRow("S1", "A");
  objects.FieldByName("ISValid").SetAsString("N");  // the class rows left the object row in edit
  objects.Post();
  objects.Edit();
  objects.FieldByName("TempDesc").SetAsString("S1(A;);S2(C;);");
  objects.FieldByName("Description").SetAsString(objects.FieldByName("TempDesc").AsString());
  objects.Post();
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(classes, "SALECLASSCODE"), (std::vector<std::string>{"S1", "S2"}));
  EXPECT_EQ(objects.FieldByName("ISValid").AsString(), "N");
  std::vector<TZEKChange> c = ZEKReadChanges(ZEKDecodePacket(objects.Delta()));
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].Kind, TZEKRowState::Modified);
  ASSERT_EQ(c[0].Details.size(), 1u);
  EXPECT_EQ(c[0].Details[0].size(), 4u);  // two deleted, two inserted
  objects.MergeChangeLog();
  EXPECT_EQ(objects.ChangeCount(), 0);
  EXPECT_EQ(objects.FieldByName("Description").AsString(), "S1(A;);S2(C;);");
}

// A class row posted on its own leaves the object row in edit without changing it: moving on
// drops that edit, the class row stays and the object row travels as "only details changed".
TEST_F(ObjectRows, ClassRowAloneKeepsTheObjectRowUnchanged) {
  objects.First();
  AddClassRow("S3", "C");
  EXPECT_EQ(objects.State(), TZEKDataSetState::Edit);
  EXPECT_FALSE(objects.Modified());
  objects.First();  // scrolling checks browse mode
  EXPECT_EQ(objects.State(), TZEKDataSetState::Browse);
  EXPECT_EQ(classes.RecordCount(), 3);
  std::vector<TZEKChange> c = ZEKReadChanges(ZEKDecodePacket(objects.Delta()));
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].Kind, TZEKRowState::Unmodified);
  EXPECT_EQ(c[0].Details[0].size(), 1u);
  // A cancelled edit of the object row keeps the class rows too.
  classes.Last();  // a loaded row (the new one has no object code and comes first)
  classes.Delete();
  objects.Cancel();
  EXPECT_EQ(classes.RecordCount(), 2);
  EXPECT_EQ(objects.ChangeCount(), 2);
}

// Adding an object: its row appended, its class rows appended, then its description written
// and the object row posted.
TEST_F(ObjectRows, AddAnObjectWithClassRows) {
  objects.Append();
  objects.FieldByName("NodeCode").SetAsString("01");
  objects.FieldByName("GroupCode").SetAsString("G2");
  objects.FieldByName("ObjectCode").SetAsString("C");
  objects.FieldByName("ObjectType").SetAsString("L");
  objects.FieldByName("ProductCode").SetAsString("P1");
  objects.FieldByName("ISValid").SetAsString("Y");
  AddClassRow("S1", "A");
  AddClassRow("S1", "B");
  EXPECT_EQ(objects.State(), TZEKDataSetState::Edit);
  objects.FieldByName("TempDesc").SetAsString("S1(A;B;);");
  objects.FieldByName("Description").SetAsString(objects.FieldByName("TempDesc").AsString());
  objects.Post();
  EXPECT_EQ(objects.FieldByName("Description").AsString(), "S1(A;B;);");
  EXPECT_EQ(classes.RecordCount(), 2);
  std::vector<TZEKChange> c = ZEKReadChanges(ZEKDecodePacket(objects.Delta()));
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].Kind, TZEKRowState::Inserted);
  EXPECT_EQ(c[0].Details[0].size(), 2u);
}

// Deleting an object: its class rows, filtered to the object, are deleted first; the filter is
// removed afterwards and the object row deleted. A cancelled dialog takes everything back.
TEST_F(ObjectRows, DeleteAnObjectAndCancelUpdates) {
  objects.First();
  classes.SetFilter("OBJECTCODE = 'N' and GroupCode = 'G1'");
  classes.SetFiltered(true);
  EXPECT_EQ(classes.RecordCount(), 2);
  while (!classes.IsEmpty()) {
    classes.First();
    classes.Delete();
  }
  classes.SetFiltered(false);
  objects.Delete();
  EXPECT_TRUE(objects.IsEmpty());
  EXPECT_EQ(objects.ChangeCount(), 1);
  objects.CancelUpdates();
  ASSERT_EQ(objects.RecordCount(), 1);
  EXPECT_EQ(classes.RecordCount(), 2);
  // Exact searches among the object's class rows.
  EXPECT_TRUE(classes.Locate("GroupCode;ObjectCode;SaleClassLevel", {V::Text("G1"), V::Text("N"), V::Text("B")}));
  EXPECT_EQ(classes.RecNo(), 2);
  EXPECT_FALSE(classes.Locate("ObjectType;SaleClassLevel", {V::Text("M"), V::Text("A")}));
  EXPECT_FALSE(classes.Locate("GroupCode;ObjectCode;SaleClassLevel", {V::Text("g1"), V::Text("N"), V::Text("B")}));
}

// Sale classes with their level and privilege rows nested, as the seat window loads them and
// the order window copies them.
std::string SaleClassPacket() {
  TZEKPacket p;
  p.Fields = {TZEKFieldDef("SALECLASSCODE", T::String, 8, true),
              TZEKFieldDef("SORTCODE", T::String, 20),
              TZEKFieldDef("CNAME", T::String, 64, true),
              TZEKFieldDef("TICKETNUM", T::SmallInt),
              TZEKFieldDef("qrySaleClassPrivileges", T::DataSet)
                  .Nested({TZEKFieldDef("OBJECTCODE", T::String, 8, true), TZEKFieldDef("GROUPCODE", T::String, 5),
                           TZEKFieldDef("SALECLASSLEVEL", T::FixedChar, 1), TZEKFieldDef("ISVALID", T::String, 20),
                           TZEKFieldDef("OBJECTTYPE", T::String, 1)}),
              TZEKFieldDef("qrySaleClassLevel", T::DataSet)
                  .Nested({TZEKFieldDef("SALECLASSCODE", T::String, 8, true), TZEKFieldDef("PRICELEVEL", T::FixedChar, 1),
                           TZEKFieldDef("TOTALPRICES", T::Float), TZEKFieldDef("GIFTNUM", T::SmallInt),
                           TZEKFieldDef("DISCOUNT", T::SmallInt)}),
              TZEKFieldDef("ISView", T::FixedChar, 1)};
  struct Cls {
    const char* code;
    const char* sort;
    const char* name;
  };
  for (const Cls& c : {Cls{"S1", "08", "买二赠一"}, Cls{"S2", "01", "八折"}, Cls{"S3", "05", "提票"}}) {
    TZEKPacketRow& r = p.AddRow({V::Text(c.code), V::Text(c.sort), V::Text(c.name), V::Int(2), V(), V(), V::Text("N")});
    r.Details = {{}, {}};
    r.Details[0].push_back({TZEKRowState::Unmodified,
                            {V::Text("(SYSTEM)"), V::Text("G1"), V::Text("B"), V::Text("Y"), V::Text("D")},
                            {}});
    r.Details[0].push_back(
        {TZEKRowState::Unmodified, {V::Text("N"), V::Text("G1"), V::Text("A"), V::Text("N"), V::Text("L")}, {}});
    for (const char* level : {"B", "A"}) {
      bool discount = std::string(c.code) == "S2";
      r.Details[1].push_back({TZEKRowState::Unmodified,
                              {V::Text(c.code), V::Text(level), V::Null(), discount ? V::Null() : V::Int(1),
                               discount ? V::Int(80) : V::Null()},
                              {}});
    }
  }
  return ZEKEncodePacket(p);
}

TEST(WindowSaleClasses, KeySearchesListTextAndCopy) {
  TZEKClientDataSet classes("cdsSaleClass"), privileges("cdsSaleClassPrivileges"), levels("cdsSaleClassLevel");
  privileges.SetDataSetField(&classes, "qrySaleClassPrivileges");
  levels.SetDataSetField(&classes, "qrySaleClassLevel");
  classes.AddField(TZEKFieldDef("LISTSALECLASS", T::String, 20).InternalCalc());
  classes.OnCalcFields = [](TZEKClientDataSet& ds) {
    std::string sort = ds.FieldByName("SORTCODE").AsString();
    std::string prefix = sort == "05" ? " 提票 | " : sort == "08" ? " 赠票 | " : " 售票 | ";
    ds.FieldByName("LISTSALECLASS").SetAsString(prefix + ds.FieldByName("CNAME").AsString());
  };
  classes.SetData(SaleClassPacket());
  levels.SetIndexFieldNames("PriceLevel");
  EXPECT_THROW(  // no node or product fields in these rows
      privileges.AddIndex("MyIndex", "NODECODE;PRODUCTCODE;OBJECTCODE;SALECLASSCODE;SaleClassLevel", {}, "", 5),
      EZEKDataError);
  privileges.AddIndex("MyIndex", "OBJECTCODE;SaleClassLevel", {}, "", 2);
  privileges.SetIndexName("MyIndex");

  // The kind of a class is read on its current level row: the first one after the class is
  // reached, or the one a key search moved to.
  ASSERT_TRUE(classes.Locate("SaleClassCode", V::Text("S2")));
  EXPECT_EQ(levels.FieldByName("PRICELEVEL").AsString(), "A");
  EXPECT_EQ(levels.FieldByName("TOTALPRICES").AsString(), "");  // not filled
  EXPECT_EQ(levels.FieldByName("GIFTNUM").AsString(), "");
  EXPECT_EQ(levels.FieldByName("DISCOUNT").AsString(), "80");
  ASSERT_TRUE(levels.FindKey({V::Text("B")}));
  EXPECT_EQ(levels.FieldByName("SALECLASSCODE").AsString(), "S2");
  EXPECT_FALSE(levels.FindKey({V::Text("C")}));
  struct Search {
    const char* fields;
    std::vector<V> values;
    bool found;
  };
  const Search searches[] = {
      {"GroupCode;ObjectCode;SaleClassLevel", {V::Text("G1"), V::Text("N"), V::Text("A")}, true},
      {"GroupCode;ObjectCode;SaleClassLevel", {V::Text("G1"), V::Text("C"), V::Text("A")}, false},
      {"ObjectCode;SaleClassLevel", {V::Text("(SYSTEM)"), V::Text("B")}, true},
      {"ObjectCode;SaleClassLevel", {V::Text("(system)"), V::Text("B")}, false},
      {"ObjectType;SaleClassLevel", {V::Text("M"), V::Text("B")}, false},
  };
  for (const Search& sr : searches) {
    SCOPED_TRACE(sr.fields);
    EXPECT_EQ(privileges.Locate(sr.fields, sr.values), sr.found);
  }
  privileges.First();
  EXPECT_EQ(privileges.FieldByName("OBJECTCODE").AsString(), "(SYSTEM)");
  EXPECT_EQ(privileges.GetGroupState(1), ZEKGroupPos::First | ZEKGroupPos::Last);

  // The order window's copy: the same packet, ordered by the list text, offered classes marked
  // with controls off and shown through the filter.
  TZEKClientDataSet offered("cdsSaleClass");
  offered.AddField(TZEKFieldDef("LISTSALECLASS", T::String, 20).InternalCalc());
  offered.OnCalcFields = classes.OnCalcFields;
  offered.SetData(classes.Data());
  offered.SetFiltered(false);
  offered.SetIndexFieldNames("ListSaleClass");
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(offered, "SALECLASSCODE"), (std::vector<std::string>{"S2", "S3", "S1"}));  // 售, 提, 赠
  offered.SetFilter(" ISView = 'Y'");
  offered.SetFiltered(true);
  EXPECT_TRUE(offered.IsEmpty());
  offered.DisableControls();
  for (const char* code : {"S1", "S2"}) {
    offered.SetFiltered(false);
    ASSERT_TRUE(offered.Locate("SaleClassCode", V::Text(code)));
    offered.Edit();
    offered.FieldByName("ISView").SetAsString("Y");
    offered.Post();
  }
  offered.SetFiltered(true);
  offered.EnableControls();
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(offered, "SALECLASSCODE"), (std::vector<std::string>{"S2", "S1"}));
  offered.First();
  EXPECT_EQ(offered.FieldByName("qrySaleClassLevel").NestedDataSet().RecordCount(), 2);
}

// Faces of a product: "新建" appends a face with nested rows; a designer closed without OK
// cancels every pending change, the appended face included; a saved change set is merged.
TEST(WindowFaces, CancelUpdatesDropsTheNewFace) {
  TZEKClientDataSet face("cdsFace"), element("cdsElement");
  face.AddField(TZEKFieldDef("TICKETSTYLE", T::FixedChar, 1, true));
  face.AddField(TZEKFieldDef("qryElement", T::DataSet).Nested({TZEKFieldDef("ELEMENTNO", T::SmallInt, 0, true),
                                                                TZEKFieldDef("EXTRASTRING", T::String, 255)}));
  element.SetDataSetField(&face, "qryElement");
  face.CreateDataSet();
  face.AppendRecord({V::Text("1"), V()});
  element.AppendRecord({V::Int(1), V::Text("a.bmp")});
  face.MergeChangeLog();
  face.SetIndexFieldNames("TICKETSTYLE");

  face.Append();
  face.FieldByName("TICKETSTYLE").SetAsString("2");
  element.Append();
  element.FieldByName("ELEMENTNO").SetAsInteger(1);
  element.Post();
  face.First();
  element.First();
  element.Edit();
  element.FieldByName("EXTRASTRING").SetAsString("b.bmp");
  element.Post();
  EXPECT_EQ(face.RecordCount(), 2);
  EXPECT_EQ(face.ChangeCount(), 3);
  face.CancelUpdates();
  EXPECT_EQ(face.RecordCount(), 1);
  EXPECT_EQ(face.State(), TZEKDataSetState::Browse);
  face.First();
  EXPECT_EQ(element.FieldByName("EXTRASTRING").AsString(), "a.bmp");

  // Saved: the change set goes out, the log is merged.
  face.Edit();
  face.FieldByName("TICKETSTYLE").SetAsString("3");
  face.Post();
  TZEKPacket sent = ZEKDecodePacket(face.Delta());
  EXPECT_TRUE(sent.ChangeSet);
  face.MergeChangeLog();
  EXPECT_EQ(face.ChangeCount(), 0);
  EXPECT_EQ(ZEKDecodePacket(face.Delta()).Rows.size(), 0u);
}

// Seat names in the order's seat list: the floor name is a look-up into the section's nested
// floors; the row name is calculated by locating the floor, then the row in its nested rows.
TEST(WindowNested, NamesThroughNestedFloorsAndRows) {
  TZEKPacket p;
  p.Fields = {TZEKFieldDef("SECTIONCODE", T::FixedChar, 8).Key(), TZEKFieldDef("CNAME", T::String, 20),
              TZEKFieldDef("qryFloor", T::DataSet)
                  .Nested({TZEKFieldDef("FLOORNO", T::SmallInt, 0, true), TZEKFieldDef("NAME", T::String, 16),
                           TZEKFieldDef("qryRow", T::DataSet)
                               .Nested({TZEKFieldDef("ROWNO", T::SmallInt, 0, true),
                                        TZEKFieldDef("NAME", T::String, 16)})})};
  TZEKPacketRow& sec = p.AddRow({V::Text("S01"), V::Text("池座"), V()});
  sec.Details = {{}};
  for (int floor = 1; floor <= 2; ++floor) {
    TZEKPacketRow f{TZEKRowState::Unmodified, {V::Int(floor), V::Text(std::to_string(floor) + "楼"), V()}, {{}}};
    for (int row = 1; row <= 3; ++row)
      f.Details[0].push_back(
          {TZEKRowState::Unmodified, {V::Int(row), V::Text(std::to_string(floor) + "-" + std::to_string(row) + "排")}, {}});
    sec.Details[0].push_back(f);
  }
  TZEKClientDataSet section("cdsSection"), floors("cdsFloor"), rows("cdsRow");
  floors.SetDataSetField(&section, "qryFloor");
  rows.SetDataSetField(&floors, "qryRow");
  section.SetData(ZEKEncodePacket(p));
  floors.SetIndexFieldNames("FLOORNO");
  rows.SetIndexFieldNames("ROWNO");

  TZEKClientDataSet info("cdsSeatInfo");
  info.AddField(TZEKFieldDef("SEATCODE", T::Integer));
  info.AddField(TZEKFieldDef("FLOORNO", T::SmallInt));
  info.AddField(TZEKFieldDef("ROWNO", T::SmallInt));
  info.AddField(TZEKFieldDef("FloorName", T::String, 16).Lookup(&floors, "FLOORNO", "FLOORNO", "NAME"));
  info.AddField(TZEKFieldDef("RowName", T::String, 16).Calculated());
  info.AddField(TZEKFieldDef("SectionName", T::String, 20).Calculated());
  info.OnCalcFields = [&](TZEKClientDataSet& ds) {
    ds.FieldByName("SectionName").SetAsString(section.FieldByName("CNAME").AsString());
    if (floors.Locate("FLOORNO", ds.FieldByName("FLOORNO").Value()) &&
        rows.Locate("ROWNO", ds.FieldByName("ROWNO").Value()))
      ds.FieldByName("RowName").SetAsString(rows.FieldByName("NAME").AsString());
  };
  info.CreateDataSet();
  info.AppendRecord({V::Int(1), V::Int(2), V::Int(3)});
  info.AppendRecord({V::Int(2), V::Int(1), V::Int(1)});
  info.AppendRecord({V::Int(3), V::Int(3), V::Int(1)});  // no such floor
  info.AppendRecord({V::Int(4), V::Int(1), V::Int(7)});  // no such row
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(info, "FloorName"), (std::vector<std::string>{"2楼", "1楼", "", "1楼"}));
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(info, "RowName"), (std::vector<std::string>{"2-3排", "1-1排", "", ""}));
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(info, "SectionName"), (std::vector<std::string>(4, "池座")));
}

// The ticket row set rounds face values to two decimals each time it is opened on a packet,
// walking from the row current after opening.
TEST(WindowEditing, TicketRowsRoundedWhenOpened) {
  TZEKPacket p;
  p.Fields = {TZEKFieldDef("BARCODE", T::String, 24), TZEKFieldDef("PARVALUE", T::Float)};
  p.AddRow({V::Text("b1"), V::Float(99.999)});
  p.AddRow({V::Text("b2"), V::Float(80)});
  p.AddRow({V::Text("b3"), V::Float(12.344)});
  TZEKClientDataSet ticket("cdsTicket");
  int opened = 0;
  ticket.AfterOpen = [&](TZEKClientDataSet& ds) {
    ++opened;
    EXPECT_EQ(ds.RecNo(), ds.IsEmpty() ? -1 : 1);
    for (; !ds.Eof(); ds.Next()) {
      double v = ds.FieldByName("PARVALUE").AsFloat();
      if (v == static_cast<double>(static_cast<long long>(v))) continue;
      ds.Edit();
      ds.FieldByName("PARVALUE").SetAsFloat(static_cast<double>(static_cast<long long>(v * 100 + 0.5)) / 100);
      ds.Post();
    }
  };
  ticket.SetData(ZEKEncodePacket(p));
  EXPECT_EQ(opened, 1);
  std::vector<std::string> values = zek::testing::ZEKDataSetTexts(ticket, "PARVALUE");
  EXPECT_EQ(values, (std::vector<std::string>{"100", "80", "12.34"}));
  EXPECT_EQ(ticket.ChangeCount(), 2);
  ticket.SetData(ZEKEncodePacket(p));  // every load is rounded again
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(zek::testing::ZEKDataSetTexts(ticket, "PARVALUE"), values);
  ticket.Close();
  ticket.AddField(TZEKFieldDef("BARCODE", T::String, 24));
  ticket.AddField(TZEKFieldDef("PARVALUE", T::Float));
  ticket.CreateDataSet();
  EXPECT_EQ(opened, 3);

  // A nested set following its master is not opened again.
  TZEKClientDataSet order;
  order.AddField(TZEKFieldDef("ID", T::Integer));
  order.AddField(TZEKFieldDef("qryTicket", T::DataSet).Nested(p.Fields));
  TZEKClientDataSet& nested = order.FieldByName("qryTicket").NestedDataSet();
  int nestedOpened = 0;
  nested.AfterOpen = [&](TZEKClientDataSet&) { ++nestedOpened; };
  order.CreateDataSet();
  order.AppendRecord({V::Int(1)});
  order.AppendRecord({V::Int(2)});
  order.First();
  EXPECT_EQ(nestedOpened, 0);
}

}  // namespace
}  // namespace zek
