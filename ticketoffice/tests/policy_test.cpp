// The price arithmetic of a chosen sale class, the rights its privilege rows give, and the
// classes the order and booking windows offer.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sale_class_rows.h"
#include "zek/domain/sale/ZEKSaleRecordFields.h"
#include "zek/testing/qt_application.h"
#include "zek/testing/scripts.h"
#include "zek/data/ZEKMoney.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"

namespace zek {
namespace {

// ---------------------------------------------------------------- rounding

TEST(TicketPriceRounding, ModesAndTiesToEven) {
  const struct {
    double value;
    int mode;
    double rounded;
  } cases[] = {
      {29.75, 0, 29.75}, {29.75, 1, 30},   {29.75, 2, 29},   {89.25, 1, 89},     {89.25, 2, 89},
      {7.5075, 0, 7.51}, {2.5, 1, 2},      {3.5, 1, 4},      {0.125, 0, 0.12},   {0.625, 0, 0.62},
      {0.375, 0, 0.38},  {84.15, 1, 84},   {84.15, 2, 84},   {84.15, 7, 84.15},  {84.15, -1, 84.15},
      {153.0, 1, 153},   {33.3333, 0, 33.33}, {-2.5, 1, -2}, {-2.7, 2, -2},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(ZEKRoundTicketPrice(c.value, c.mode), c.rounded) << c.value << " mode " << c.mode;
}

// ---------------------------------------------------------------- the order's data sets

// The order window's sets as the sale's records declare them, filled as the window fills
// them: a new payment row takes the order's node, code and number.
struct TOrderSets {
  TZEKClientDataSet order{"cdsOrder"}, discount{"cdsDiscount"}, account{"cdsOrderAccount"}, seats{"cdsSeatInfo"};

  TOrderSets() {
    ZEKAddRecordFields(order, ZEKOrderRecord({}));  // the order row without nested sets
    order.CreateDataSet();
    order.Append();
    for (const auto& [field, value] : {std::pair{"NODECODE", "01"}, std::pair{"ORDERCODE", "S1"},
                                       std::pair{"PRODUCTCODE", "00000001"}, std::pair{"ORDERSTATUS", "B"},
                                       std::pair{"ISGIFT", "N"}, std::pair{"ORDERFROM", "1"}})
      order.FieldByName(field).SetAsString(value);
    order.FieldByName("SEATCOUNT").SetAsInteger(0);
    order.FieldByName("RECEIVABLES").SetAsFloat(-1);  // "not computed"
    order.Post();

    ZEKAddRecordFields(discount, kZEKOrderLevelFields);
    discount.CreateDataSet();
    discount.SetIndexFieldNames("PRICELEVEL");

    ZEKAddRecordFields(account, kZEKOrderPaymentFields);
    account.CreateDataSet();
    account.OnNewRecord = [](TZEKClientDataSet& ds) {
      ds.FieldByName("NODECODE").SetAsString("01");
      ds.FieldByName("ORDERCODE").SetAsString("S1");
      ds.FieldByName("PKID").SetAsInteger(ds.RecordCount() + 1);
    };

    ZEKAddRecordFields(seats, kZEKSeatFields);
    seats.CreateDataSet();
    seats.SetFilter("PRICELEVEL<>''");
    seats.SetFiltered(true);
    seats.SetIndexFieldNames("Pricelevel;FloorNo;RowNo;SeatNo;");
  }

  // A level of the order: its seats (seat numbers given back to front, so the seats' own
  // order has to be followed) and face price; the row starts as the order window builds it.
  void Level(const char* level, int seatCount, double price) {
    discount.Append();
    discount.FieldByName("NODECODE").SetAsString("01");
    discount.FieldByName("ORDERCODE").SetAsString("S1");
    discount.FieldByName("PRICELEVEL").SetAsString(level);
    discount.FieldByName("SEATAMOUNT").SetAsInteger(seatCount);
    discount.FieldByName("DISCOUNT").SetAsInteger(100);
    discount.FieldByName("PRICE").SetAsFloat(price);
    discount.FieldByName("TICKETPRICE").SetAsFloat(price);
    discount.FieldByName("TOTALPRICE").SetAsFloat(price * seatCount);
    discount.FieldByName("PRINTORIGINAL").SetAsString("N");
    discount.Post();
    for (int i = seatCount; i >= 1; --i) {
      seats.Append();
      seats.FieldByName("NODECODE").SetAsString("01");
      seats.FieldByName("SEATCODE").SetAsInteger(static_cast<int>(level[0]) * 100 + i);
      seats.FieldByName("FLOORNO").SetAsInteger(1);
      seats.FieldByName("ROWNO").SetAsInteger(1);
      seats.FieldByName("SEATNO").SetAsInteger(i);
      seats.FieldByName("ISADDITION").SetAsString("N");
      seats.FieldByName("ORDERCODE").SetAsString("S1");
      seats.FieldByName("STATUS").SetAsString("B");
      seats.FieldByName("KIND").SetAsString("N");
      seats.FieldByName("PRICELEVEL").SetAsString(level);
      seats.FieldByName("SELECTED").SetAsString("Y");
      seats.Post();
    }
  }

  // The seats' statuses of one level in seat order ("GBBGBB").
  std::string Statuses(const char* level) {
    std::string text;
    for (seats.First(); !seats.Eof(); seats.Next())
      if (seats.FieldByName("PRICELEVEL").AsString() == level) text += seats.FieldByName("STATUS").AsString();
    return text;
  }

  struct TLevelValues {
    std::int64_t discount;
    double ticketPrice, totalPrice;
  };
  TLevelValues Values(const char* level) {
    EXPECT_TRUE(discount.Locate("PRICELEVEL", TZEKValue::Text(level))) << level;
    return {discount.FieldByName("DISCOUNT").AsInteger(), discount.FieldByName("TICKETPRICE").AsFloat(),
            discount.FieldByName("TOTALPRICE").AsFloat()};
  }
  double Receivables() { return order.FieldByName("RECEIVABLES").AsFloat(); }
};

using namespace test;  // the sale-class rows

class PolicyTest : public ::testing::Test {
protected:
  PolicyTest() { impl.SetSharedModule(&dm); }

  void UseClass(const TClass& c) {
    FillClasses(dm, {c});
    ASSERT_TRUE(dm.cdsSaleClass.Locate("SALECLASSCODE", TZEKValue::Text(c.code)));
  }

  struct TResult {
    bool ok = false;
    std::string sortCode = "?", saleType = "?", applied = "?";
    bool isGift = false;
  };
  TResult Calculate(const char* code, int mode, const char* isForeBook = "N") {
    TResult r;
    TOrderSets& sets = *setsHolder;
    r.ok = impl.PolicyCalculate(sets.order, sets.discount, sets.account, sets.seats, code, isForeBook, mode,
                                r.sortCode, r.saleType, r.applied, r.isGift);
    return r;
  }

  TOrderSets& Fresh() {
    setsHolder = std::make_unique<TOrderSets>();
    return *setsHolder;
  }

  testing::TZEKTestMessages messages;
  TTicketOfficeShowDM dm;
  TTicketOfficeShowImpl impl;
  std::unique_ptr<TOrderSets> setsHolder;
};

// One level priced by each method and mode: the level row and the order's amount due.
TEST_F(PolicyTest, PricesOfALevelByMethodAndMode) {
  struct TCase {
    const char* name;
    TClass cls;
    int seats;
    double price;
    int mode;
    std::int64_t discount;  // the level row's DISCOUNT afterwards
    double ticketPrice, total;
    const char* statuses;  // of the level's seats in seat order
  };
  const TClass disc85{"D85", "八五折", "01", 1, {DiscountOf("A", "85")}};
  const TCase cases[] = {
      {"discount, two decimals", disc85, 3, 35.00, 0, 100, 29.75, 89.25, "BBB"},
      // The level amount is the unrounded price times the seats, rounded: 89.25 -> 89, not 3 x 30.
      {"discount, whole", disc85, 3, 35.00, 1, 100, 30, 89, "BBB"},
      {"discount, truncated", disc85, 3, 35.00, 2, 100, 29, 89, "BBB"},
      {"discount, other mode", disc85, 3, 35.00, 9, 100, 29.75, 89.25, "BBB"},
      {"discount 75 of 10.01", {"D75", "七五折", "01", 1, {DiscountOf("A", "75")}}, 1, 10.01, 0, 100, 7.51, 7.51, "B"},
      {"tie 2.5 to even", {"D50", "半价", "01", 1, {DiscountOf("A", "50")}}, 1, 5.00, 1, 100, 2, 2, "B"},
      {"tie 3.5 to even", {"D50", "半价", "01", 1, {DiscountOf("A", "50")}}, 1, 7.00, 1, 100, 4, 4, "B"},
      {"tie 0.125 to even", {"D50", "半价", "01", 1, {DiscountOf("A", "50")}}, 1, 0.25, 0, 100, 0.12, 0.12, "B"},
      {"tie 0.625 to even", {"D50", "半价", "01", 1, {DiscountOf("A", "50")}}, 1, 1.25, 0, 100, 0.62, 0.62, "B"},
      {"price 99 at 85, whole", disc85, 1, 99, 1, 100, 84, 84, "B"},
      {"price 99 at 85, truncated", disc85, 1, 99, 2, 100, 84, 84, "B"},
      {"gift class by discount marks every seat", {"G0", "赠票", "08", 1, {DiscountOf("A", "0")}}, 3, 80, 0, 100, 0, 0,
       "GGG"},
      {"package of 4 for 100", {"P4", "套票", "01", 4, {PackageOf("A", "100")}}, 8, 30, 0, 83, 25, 200, "BBBBBBBB"},
      {"package of 3, two decimals", {"P3", "三张套票", "01", 3, {PackageOf("A", "100")}}, 6, 40, 0, 83, 33.33, 200,
       "BBBBBB"},
      // Only the ticket price follows the mode; the level amount is whole packages exactly.
      {"package of 3, whole", {"P3", "三张套票", "01", 3, {PackageOf("A", "100")}}, 6, 40, 1, 83, 33, 200, "BBBBBB"},
      {"package of 3, truncated", {"P3", "三张套票", "01", 3, {PackageOf("A", "100")}}, 6, 40, 2, 83, 33, 200,
       "BBBBBB"},
      {"package discount ties to even", {"P4", "套票", "01", 4, {PackageOf("A", "100")}}, 4, 40, 0, 62, 25, 100, "BBBB"},
      {"package, seats beyond whole packages", {"P4", "套票", "01", 4, {PackageOf("A", "100")}}, 5, 30, 0, 83, 25, 100,
       "BBBBB"},
      {"gift 2 + 1", {"G21", "买二送一", "01", 2, {GiftOf("A", "1")}}, 6, 50, 0, 67, 50, 200, "GBBGBB"},
      {"gift 1 + 7 ties to even", {"G17", "买一送七", "01", 1, {GiftOf("A", "7")}}, 8, 10, 0, 12, 10, 10, "GGGGGGGB"},
      {"gift 3 + 5 ties to even", {"G35", "买三送五", "01", 3, {GiftOf("A", "5")}}, 8, 10, 0, 38, 10, 30, "GGGGGBBB"},
      {"gift, seats beyond whole groups", {"G21", "买二送一", "01", 2, {GiftOf("A", "1")}}, 5, 50, 0, 67, 50, 100,
       "GBBBB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOrderSets& sets = Fresh();
    sets.Level("A", c.seats, c.price);
    UseClass(c.cls);
    const TResult r = Calculate(c.cls.code, c.mode);
    ASSERT_TRUE(r.ok);
    const auto v = sets.Values("A");
    EXPECT_EQ(v.discount, c.discount);
    EXPECT_DOUBLE_EQ(v.ticketPrice, c.ticketPrice);
    EXPECT_DOUBLE_EQ(v.totalPrice, c.total);
    EXPECT_DOUBLE_EQ(sets.Receivables(), c.total);
    EXPECT_EQ(sets.Statuses("A"), c.statuses);
    sets.account.First();
    EXPECT_EQ(sets.account.RecordCount(), 1);
    EXPECT_EQ(sets.account.FieldByName("PAYMODECODE").AsString(), "X");
    EXPECT_DOUBLE_EQ(sets.account.FieldByName("RELACCEPTABLES").AsFloat(), c.total);
    // The seats' standing filter is back: every seat of the order shows.
    EXPECT_TRUE(sets.seats.Filtered());
    EXPECT_EQ(sets.seats.RecordCount(), c.seats);
    EXPECT_FALSE(sets.seats.ControlsDisabled());
  }
  EXPECT_TRUE(messages.Records().empty());
}

// Several levels: levels without seats are left as they were, the amounts add up exactly in
// money, and the class's flags pass into the order.
TEST_F(PolicyTest, LevelsAddUpAndTheClassFlagsPassIntoTheOrder) {
  struct TCase {
    const char* sortCode;
    const char* isForeBook;
    const char* saleType;
    const char* isGift;
  };
  const TCase cases[] = {
      {"01", "N", "1", "N"}, {"05", "N", "1", "N"}, {"08", "N", "8", "Y"}, {"", "N", "1", "N"}, {"08", "Y", "8", "Y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sortCode) + " foreBook " + c.isForeBook);
    TOrderSets& sets = Fresh();
    sets.Level("A", 3, 0.10);
    sets.Level("B", 0, 80);
    sets.Level("C", 3, 0.20);
    UseClass({"CLS1", "九折", c.sortCode, 1, {DiscountOf("A", "90"), DiscountOf("B", "90"), DiscountOf("C", "90")}, {},
              "Y", "N"});
    const TResult r = Calculate("CLS1", 0, c.isForeBook);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.sortCode, c.sortCode);
    EXPECT_EQ(r.saleType, c.saleType);
    EXPECT_EQ(r.applied, "CLS1");
    EXPECT_EQ(r.isGift, std::string(c.isGift) == "Y");
    EXPECT_EQ(sets.order.FieldByName("SALECLASSCODE").AsString(), "CLS1");
    EXPECT_EQ(sets.order.FieldByName("ISSUITE").AsString(), "Y");
    EXPECT_EQ(sets.order.FieldByName("ISPRINTPRICE").AsString(), "N");
    EXPECT_EQ(sets.order.FieldByName("ISGIFT").AsString(), c.isGift);
    // 3 x 0.09 and 3 x 0.18 summed as money: exactly 0.81.
    EXPECT_DOUBLE_EQ(sets.Values("A").totalPrice, 0.27);
    EXPECT_DOUBLE_EQ(sets.Values("C").totalPrice, 0.54);
    EXPECT_EQ(TZEKValue::Float(sets.Receivables()).AsCurrency(), 8100);
    const auto b = sets.Values("B");
    EXPECT_EQ(b.discount, 100);
    EXPECT_DOUBLE_EQ(b.ticketPrice, 80);
    EXPECT_DOUBLE_EQ(b.totalPrice, 0);
    if (std::string(c.isForeBook) == "Y") {
      EXPECT_EQ(sets.account.RecordCount(), 0) << "a booking has no payments";
    } else {
      ASSERT_EQ(sets.account.RecordCount(), 1);
      EXPECT_EQ(TZEKValue::Float(sets.account.FieldByName("RELACCEPTABLES").AsFloat()).AsCurrency(), 8100);
    }
  }
}

// The current payment row is rewritten, not a second one added; the last class chosen wins.
TEST_F(PolicyTest, APaymentRowIsRewrittenByEveryChoice) {
  TOrderSets& sets = Fresh();
  sets.Level("A", 2, 100);
  sets.account.Append();
  sets.account.FieldByName("PAYMODECODE").SetAsString("C");
  sets.account.FieldByName("RELACCEPTABLES").SetAsFloat(1);
  sets.account.Post();
  FillClasses(dm, {{"D80", "八折", "01", 1, {DiscountOf("A", "80")}}, {"D50", "半价", "01", 1, {DiscountOf("A", "50")}}});
  ASSERT_TRUE(dm.cdsSaleClass.Locate("SALECLASSCODE", TZEKValue::Text("D80")));
  ASSERT_TRUE(Calculate("D80", 0).ok);
  ASSERT_TRUE(dm.cdsSaleClass.Locate("SALECLASSCODE", TZEKValue::Text("D50")));
  ASSERT_TRUE(Calculate("D50", 0).ok);
  EXPECT_DOUBLE_EQ(sets.Receivables(), 100);
  ASSERT_EQ(sets.account.RecordCount(), 1);
  EXPECT_EQ(sets.account.FieldByName("PAYMODECODE").AsString(), "X");
  EXPECT_DOUBLE_EQ(sets.account.FieldByName("RELACCEPTABLES").AsFloat(), 100);
  EXPECT_EQ(sets.order.FieldByName("SALECLASSCODE").AsString(), "D50");
}

// A class that cannot be computed changes nothing of the order; a level that fails keeps
// the levels before it, and the seats' filter and controls are put back.
TEST_F(PolicyTest, FailuresTellTheLevelAndLeaveTheOrder) {
  struct TCase {
    const char* name;
    TClass cls;
    double priceB;
    const char* text;
    const char* title;
    bool levelAComputed;
  };
  const TCase cases[] = {
      {"no method", {"NONE", "无", "01", 1, {{"A", nullptr, nullptr, nullptr}, {"B", nullptr, nullptr, nullptr}}}, 50,
       "销售政策数据有误 ！", "警告", false},
      {"no level rows at all", {"EMPTY", "空", "01", 1, {}}, 50, "销售政策数据有误 ！", "警告", false},
      {"package of no tickets", {"P0", "零张套票", "01", 0, {PackageOf("A", "100"), PackageOf("B", "100")}}, 50,
       " A 级票计算失败", "Message", false},
      {"package on a face price of 0", {"P2", "套票", "01", 2, {PackageOf("A", "90"), PackageOf("B", "90")}}, 0,
       " B 级票计算失败", "Message", true},
      {"gift groups of no tickets", {"G00", "赠", "01", 0, {GiftOf("A", "1"), GiftOf("B", "0")}}, 50,
       " B 级票计算失败", "Message", true},
      // The class serves A only; a B seat is not priced with another level's rule.
      {"level without a rule", {"DA", "八折", "01", 1, {DiscountOf("A", "80")}}, 50, " B 级票计算失败", "Message", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.Clear();
    TOrderSets& sets = Fresh();
    sets.Level("A", 2, 50);
    sets.Level("B", 2, c.priceB);
    UseClass(c.cls);
    EXPECT_FALSE(Calculate(c.cls.code, 0).ok);
    ASSERT_EQ(messages.Records().size(), 1u);
    EXPECT_EQ(messages.Records()[0].Text, c.text);
    EXPECT_EQ(messages.Records()[0].Title, c.title);
    EXPECT_DOUBLE_EQ(sets.Receivables(), -1) << "the amount due is not touched";
    EXPECT_EQ(sets.account.RecordCount(), 0) << "no payment row";
    EXPECT_TRUE(sets.order.FieldByName("SALECLASSCODE").IsNull());
    EXPECT_EQ(sets.order.State(), TZEKDataSetState::Browse);
    EXPECT_EQ(sets.discount.State(), TZEKDataSetState::Browse);
    EXPECT_EQ(sets.Values("A").totalPrice != 100, c.levelAComputed);
    EXPECT_DOUBLE_EQ(sets.Values("B").totalPrice, c.priceB * 2);
    EXPECT_TRUE(sets.seats.Filtered());
    EXPECT_EQ(sets.seats.RecordCount(), 4);
    EXPECT_FALSE(sets.seats.ControlsDisabled());
  }
}

// ---------------------------------------------------------------- privileges

TEST_F(PolicyTest, PrivilegeRowsGiveTheDiscountAndPrintRights) {
  // Rows in index order (object code, class, level): the first found decides.
  const std::vector<TPrivilege> rows = {
      {"D", "(SYSTEM)", "00000", "A", "N", "Y"},
      {"L", "C", "G01", "A", "Y", "N"},
      {"L", "G", "G01", "B", "Y", "Y"},
      {"L", "G", "G02", "A", "N", "N"},
      {"M", "V", "00000", "A", "Y", "N"},
  };
  FillClasses(dm, {{"CLS", "普通票", "01", 1, {DiscountOf("A", "100")}, rows}});
  dm.cdsSaleClass.First();
  const struct {
    const char* level;
    const char* group;
    const char* memberType;
    bool discount, print;
  } cases[] = {
      {"G", "G01", "", true, true},     // the user's level in the group
      {"A", "G01", "", true, false},    // "A" is taken as "C"
      {"C", "G01", "V", true, false},   // the user's grant comes before the member's
      {"N", "G01", "V", true, false},   // no user grant: the member type's
      {"N", "G01", "W", false, true},   // nor that: "(SYSTEM)"
      {"G", "G02", "", false, false},   // the group's own row
      {"G", "G09", "", false, true},
  };
  for (const auto& c : cases) {
    bool discount = !c.discount, print = !c.print;
    impl.SaleClassPrivilegeApply(c.level, c.group, c.memberType, discount, print);
    EXPECT_EQ(discount, c.discount) << c.level << c.group << c.memberType;
    EXPECT_EQ(print, c.print) << c.level << c.group << c.memberType;
  }
  FillClasses(dm, {{"CLS", "普通票", "01", 1, {DiscountOf("A", "100")}, {{"L", "C", "G01", "A", "Y", "Y"}}}});
  dm.cdsSaleClass.First();
  bool discount = true, print = true;
  impl.SaleClassPrivilegeApply("N", "G01", "", discount, print);
  EXPECT_FALSE(discount) << "nothing granted: both rights false";
  EXPECT_FALSE(print);
}

// ---------------------------------------------------------------- classes offered

class OfferedClassesTest : public PolicyTest {
protected:
  void SetUp() override {
    // In list order: sale classes by name, then pick-up, then gift.
    FillClasses(dm, {
                        {"ZK", "折扣票", "01", 1, {DiscountOf("A", "80")}},
                        {"PT", "普通票", "01", 1, {DiscountOf("A", "100"), DiscountOf("B", "100")}},
                        {"HY", "会员票", "01", 1, {DiscountOf("A", "70"), DiscountOf("B", "70")},
                         {{"M", "V", "00000", "B", "Y", "Y"}}},
                        {"HY2", "会员八折", "01", 1, {DiscountOf("A", "80")}, {{"M", "V", "00000", "A", "Y", "Y"}}},
                        {"TP", "团体提票", "05", 1, {DiscountOf("A", "90")}},
                        {"OUT", "不适用", "01", 1, {DiscountOf("A", "60")}, {{"M", "V", "00000", "A", "Y", "Y"}}},
                    });
  }
  void Applicable(const std::vector<std::string>& lines) { impl.ApplicableSaleClasses = lines; }

  // Codes offered, in list order, and the current one.
  std::vector<std::string> Offered() {
    std::vector<std::string> codes;
    const TZEKBookmark here = dm.cdsSaleClass.GetBookmark();
    for (dm.cdsSaleClass.First(); !dm.cdsSaleClass.Eof(); dm.cdsSaleClass.Next())
      codes.push_back(dm.cdsSaleClass.FieldByName("SALECLASSCODE").AsString());
    if (here != 0) dm.cdsSaleClass.GotoBookmark(here);
    return codes;
  }
  std::string Current() { return dm.cdsSaleClass.FieldByName("SALECLASSCODE").AsString(); }
};

TEST_F(OfferedClassesTest, WithoutAMemberOnlyOrdinaryClassesAndTheDefaultIsTheOrdinaryTicket) {
  Applicable({"ZK=0", "pt=0", "HY=3", "TP=0", "OUT=5"});
  std::string defaultClass;
  impl.SetSaleClassOfListShow(false, "V", defaultClass);
  // Letter case of the lines does not matter.
  EXPECT_EQ(Offered(), (std::vector<std::string>{"PT", "ZK", "TP"}));
  EXPECT_EQ(defaultClass, "PT") << "普通票 even though 折扣票 sorts first";
  EXPECT_EQ(Current(), "PT");

  Applicable({"ZK=0", "TP=0"});
  defaultClass.clear();
  impl.SetSaleClassOfListShow(false, "", defaultClass);
  EXPECT_EQ(Offered(), (std::vector<std::string>{"ZK", "TP"}));
  EXPECT_EQ(defaultClass, "ZK") << "no 普通票 offered: the first offered";
  EXPECT_EQ(Current(), "ZK");

  Applicable({"HY=3"});
  defaultClass = "";
  impl.SetSaleClassOfListShow(false, "V", defaultClass);
  EXPECT_TRUE(Offered().empty());
  EXPECT_EQ(defaultClass, "");
}

TEST_F(OfferedClassesTest, AValidMemberAlsoGetsTheMemberClassesGrantedToItsType) {
  Applicable({"ZK=0", "PT=0", "HY=3", "HY2=3", "TP=0"});
  std::string defaultClass;
  impl.SetSaleClassOfListShow(true, "V", defaultClass);
  EXPECT_EQ(Offered(), (std::vector<std::string>{"HY2", "HY", "PT", "ZK", "TP"}));
  // The first member class in list order is the default, not 普通票.
  EXPECT_EQ(defaultClass, "HY2");
  EXPECT_EQ(Current(), "HY2");

  // Another member type: no member class grants it anything.
  defaultClass.clear();
  impl.SetSaleClassOfListShow(true, "W", defaultClass);
  EXPECT_EQ(Offered(), (std::vector<std::string>{"PT", "ZK", "TP"}));
  EXPECT_EQ(defaultClass, "PT");
}

}  // namespace
}  // namespace zek
