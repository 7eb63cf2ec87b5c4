// The sale windows' logic object against the stand-in server on the demo data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "call_recorder.h"
#include "zek/testing/dataset_texts.h"
#include "zek/testing/qt_application.h"
#include "zek/testing/scripts.h"
#include "zek/testing/test_clerk.h"
#include "zek/server/ZEKDemoData.h"
#include "zek/testing/workstation.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ui/ZEKUIRuntime.h"

namespace zek {
namespace {

using testing::TZEKCallRecorder;
using testing::ZEKDataSetTexts;

// The demo product behind the server tests below. Their expected values are tied to its rows, such
// as price levels A to D, four ticket faces, seven sale classes and reserve code E, so another
// code here means rewriting those expectations.
constexpr const char* kProduct = "00000001";

// ---------------------------------------------------------------- venue-reserve check

// The change set of seat rows of these kinds, every one selected as the seat window marks it.
std::string SelectedSeatChanges(const std::vector<const char*>& kinds, int unselected = 0) {
  // Built by hand without a server, so the check can be tried on freely chosen mixes of KIND.
  TZEKClientDataSet seats("cdsSeat");
  seats.AddField(TZEKFieldDef("SEATCODE", TZEKFieldType::Integer));
  seats.AddField(TZEKFieldDef("STATUS", TZEKFieldType::FixedChar, 1));
  seats.AddField(TZEKFieldDef("KIND", TZEKFieldType::FixedChar, 1));
  seats.AddField(TZEKFieldDef("ORDERCODE", TZEKFieldType::String, 16));
  seats.CreateDataSet();
  const int total = static_cast<int>(kinds.size()) + unselected;
  // Rows with a given kind come first, and the unselected rest are venue seats of kind C. Kinds N
  // and W with two unselected give N, W, C, C, and the answer must still be prcNone.
  for (int i = 0; i < total; ++i)
    seats.AppendRecord({TZEKValue::Int(i + 1), TZEKValue::Text("F"),
                        TZEKValue::Text(i < static_cast<int>(kinds.size()) ? kinds[static_cast<size_t>(i)] : "C"),
                        TZEKValue::Null()});
  // Folds the appended rows into the base data. Without this the change set would also carry them
  // as insertions, unselected seats included.
  seats.MergeChangeLog();
  seats.First();
  // The index and the cursor advance together from the first row, so exactly the rows given a kind
  // are edited.
  for (size_t i = 0; i < kinds.size(); ++i, seats.Next()) {
    seats.Edit();
    seats.FieldByName("STATUS").SetAsString("B");
    // TempCode marks a seat as taken while no order code exists yet.
    seats.FieldByName("ORDERCODE").SetAsString("TempCode");
    seats.Post();
  }
  return seats.Delta();
}

// All C gives prcOnly, C beside another kind gives prcMixed whichever comes first, and no C gives
// prcNone. Only prcOnly may leave IsPlaceReserve true.
TEST(ComfirmPlaceReserve, CodesByKindsOfTheSelectedSeats) {
  const struct {
    std::vector<const char*> kinds;
    int code;
    bool placeReserve;
  } cases[] = {
      {{"C", "C"}, prcOnly, true},  {{"C", "N"}, prcMixed, false}, {{"N", "C"}, prcMixed, false},
      {{"N", "W"}, prcNone, false}, {{"C"}, prcOnly, true},         {{"N", "W", "C"}, prcMixed, false},
  };
  for (const auto& c : cases) {
    TTicketOfficeShowImpl impl;
    // Preset to the opposite of the expected value, so a pass proves that the call wrote the flag.
    // For C, C it starts false and must end true.
    impl.IsPlaceReserve = !c.placeReserve;
    // Unselected venue seats beside them are not in the change set.
    EXPECT_EQ(impl.ComfirmPlaceReserve(SelectedSeatChanges(c.kinds, 2)), c.code) << c.kinds.size() << c.kinds[0];
    EXPECT_EQ(impl.IsPlaceReserve, c.placeReserve) << c.kinds[0];
  }
  TTicketOfficeShowImpl impl;
  // The flag starts true, so ending in prcNone has to clear it, not just leave it alone.
  impl.IsPlaceReserve = true;
  EXPECT_EQ(impl.ComfirmPlaceReserve(""), prcNone);
  EXPECT_FALSE(impl.IsPlaceReserve);
}

// ---------------------------------------------------------------- against the server

class LogicObjectTest : public ::testing::Test {
protected:
  // The members are built before this body runs, so the workstation already exists when the
  // runtime's login context is read.
  LogicObjectTest() { impl.SetContext(ClientRuntime().LoginContext().AsString()); }

  // The section's seat rows with these seats taken into the order, as the seat window sends them.
  std::string TakeSeats(const std::string& section, const std::vector<std::int64_t>& codes) {
    TZEKClientDataSet seats("cdsSeat");
    // Reads the seats anew on each call, so the change set is based on their state at that moment.
    // The stale-seat check below depends on this.
    seats.SetData(impl.RefreshSeat(section, kProduct));
    for (std::int64_t code : codes) {
      // ASSERT macros need a function returning void, so a missing seat is recorded as a failure
      // here and the loop goes on.
      EXPECT_TRUE(seats.Locate("SEATCODE", TZEKValue::Int(code))) << code;
      seats.Edit();
      seats.FieldByName("STATUS").SetAsString("B");
      seats.FieldByName("ORDERCODE").SetAsString("TempCode");
      seats.FieldByName("SELECTED").SetAsString("Y");
      seats.Post();
    }
    return seats.Delta();
  }

  std::string SeatStatus(std::int64_t code) {
    // Asks the server's table directly instead of the logic object, so the tests see what was
    // really stored.
    return ws.Server().QueryText("SELECT STATUS FROM ZEK_SEAT_SHOW WHERE SEATCODE = " + std::to_string(code), "?");
  }

  // Order matters: the recorder is initialised with ws, so ws must be declared first. Destruction
  // runs in reverse and takes the workstation last.
  testing::TZEKWorkstation ws;
  TZEKCallRecorder calls{ws};
  TTicketOfficeShowImpl impl;
};

// Makes the calls first, then compares the recorder's log by position. A call added to the first
// half needs its row in the expected table at the same place.
TEST_F(LogicObjectTest, ProductDataCallsSendTheirCodesInOrder) {
  TZEKClientDataSet ds("ds");
  ds.SetData(impl.GetPrice(kProduct));
  EXPECT_EQ(ZEKDataSetTexts(ds, "PRICELEVEL"), (std::vector<std::string>{"A", "B", "C", "D"}));
  ds.SetData(impl.GetSection(kProduct, "02"));
  EXPECT_EQ(ZEKDataSetTexts(ds, "SECTIONCODE"), (std::vector<std::string>{"02"}));
  ds.SetData(impl.RefreshSeat("02", kProduct));
  ASSERT_GT(ds.RecordCount(), 0);
  ds.First();
  // Integer division drops the last six digits and leaves the section: 3001001 / 1000000 is 3, a
  // seat of section 03.
  EXPECT_EQ(ds.FieldByName("SEATCODE").AsInteger() / 1000000, 2);
  ds.SetData(impl.GetTicketFace(kProduct));
  EXPECT_EQ(ds.RecordCount(), 4);
  // Passed as the second data set only to show that the call fills the first one and leaves this
  // one closed.
  TZEKClientDataSet second("untouched");
  TTicketOfficeShowDM dm;
  impl.GetSaleClassAndPrivileges(kProduct, dm.cdsSaleClass, second);
  EXPECT_EQ(dm.cdsSaleClass.RecordCount(), 7);
  EXPECT_FALSE(second.Active());

  const std::string context = impl.ContextText;
  const auto recorded = calls.Calls();
  // The object puts its own context ahead of the caller's arguments. Product and section do not
  // keep one order: GetSection sends the product first, GetSeat the section.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"ITicketPartitionShow.GetPrice", {context, kProduct}},
      {"ITicketPartitionShow.GetSection", {context, kProduct, "02"}},
      {"ITicketOffice.GetSeat", {context, "02", kProduct}},
      {"ITicketFaceShow.GetTicketFace", {context, kProduct}},
      {"ITicketOffice.GetSaleClass", {context, kProduct}},
  };
  // Must stop the test on a mismatch, because the loop indexes the recorded calls by the expected
  // count.
  ASSERT_EQ(recorded.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(recorded[i].Name, expected[i].first);
    const auto& texts = recorded[i].Texts;
    // Only the leading texts are compared, so a call may carry more. This check keeps the end of
    // the copied range inside the vector.
    ASSERT_GE(texts.size(), expected[i].second.size()) << recorded[i].Name;
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + static_cast<long>(expected[i].second.size())),
              expected[i].second)
        << recorded[i].Name;
  }
}

// The limit itself is allowed and one above it is refused, as 21 against 20. A limit of 0 refuses
// even one ticket; it does not mean unlimited.
TEST_F(LogicObjectTest, MaximumTicketCount) {
  testing::TZEKTestMessages messages;
  const struct {
    int max;
    int count;
    bool more;
    const char* prompt;
  } cases[] = {
      {20, 21, true, "每次票张销售数量不能超过20张！"},
      {6, 7, true, "每次票张销售数量不能超过6张！"},
      {20, 3, false, nullptr},
      {0, 1, true, "每次票张销售数量不能超过0张！"},
  };
  for (const auto& c : cases) {
    // The same object serves all cases while the limit changes from 20 to 6, 20 and 0, so they
    // pass only if it is looked up on every call.
    ws.Server().Exec("UPDATE ZEK_MAXSALETICKETNUM SET MAXTICKETNUM = " + std::to_string(c.max));
    // Prompts pile up over the cases, so each is judged against the count before it. The third
    // case starts with two and must still have two.
    const size_t before = messages.Records().size();
    EXPECT_EQ(impl.MoreThanMaxSaleNum(c.count, kProduct), c.more) << c.max << "/" << c.count;
    if (c.prompt == nullptr) {
      EXPECT_EQ(messages.Records().size(), before);
      continue;
    }
    ASSERT_EQ(messages.Records().size(), before + 1);
    EXPECT_EQ(messages.Records().back().Text, c.prompt);
    EXPECT_EQ(messages.Records().back().Title, "Message");
  }
}

TEST_F(LogicObjectTest, OrderCreationReleaseAndSettlementChecks) {
  const std::vector<std::int64_t> seats{1002001, 1002002};
  // A code set beforehand shows that creating an order replaces it.
  impl.SetOrderCode("OLD");
  ASSERT_TRUE(impl.CreateOrderAndBooking(false, kProduct, "01", 2, TakeSeats("01", seats)));
  EXPECT_NE(impl.OrderCode, "OLD");
  EXPECT_EQ(impl.OrderData.FieldByName("OrderCode").AsString(), impl.OrderCode);
  EXPECT_EQ(impl.OrderData.FieldByName("ISPlaceReserve").AsString(), "N");
  EXPECT_EQ(SeatStatus(1002001), "B");
  // Kept aside because the next order overwrites impl.OrderCode, while this one is checked and
  // released at the end.
  const std::string order = impl.OrderCode;
  // The seats were read before the creation call, and the direct status query leaves no entry, so
  // the creation is the last call recorded.
  EXPECT_EQ(calls.Calls().back().Name, "ITicketOffice.CreateOrderAndBooking");

  // The count must equal the order's seats: 2 passes, 3 does not, and an unknown order fails too.
  EXPECT_TRUE(impl.CanSaleAccount(order, 2));
  EXPECT_FALSE(impl.CanSaleAccount(order, 3));
  EXPECT_FALSE(impl.CanSaleAccount("NOSUCHORDER", 2));

  // Seats sold by somebody else since they were read: no order, and the last code stays.
  const std::string stale = TakeSeats("01", {1002005});
  // One change set sent twice plays both clerks: the first sending takes seat 1002005, so the
  // second no longer finds it as it was read.
  ASSERT_TRUE(impl.CreateOrderAndBooking(false, kProduct, "01", 1, stale));
  const std::string last = impl.OrderCode;
  EXPECT_FALSE(impl.CreateOrderAndBooking(false, kProduct, "01", 1, stale));
  EXPECT_EQ(impl.OrderCode, last);

  // Releases by the code given, although impl.OrderCode now names the later order.
  EXPECT_TRUE(impl.ReleaseSeat(order));
  EXPECT_EQ(SeatStatus(1002001), "F");
  EXPECT_FALSE(impl.CanSaleAccount(order, 2));  // cancelled
}

TEST_F(LogicObjectTest, VenueReservedSaleMarksTheOrderRow) {
  // Row 1 of the boxes is kept for the venue, whose own box office the clerk's group is here.
  ws.Server().Exec("UPDATE ZEK_PRODUCT SET PLACEGROUP = '00001' WHERE PRODUCTCODE = '" + std::string(kProduct) + "'");
  const std::string changes = TakeSeats("03", {3001001, 3001002});
  // More than a check: it leaves IsPlaceReserve true on the object before the order is created.
  // The order made without this step in the test above has N in its row.
  EXPECT_EQ(impl.ComfirmPlaceReserve(changes), prcOnly);
  ASSERT_TRUE(impl.CreateOrderAndBooking(false, kProduct, "03", 2, changes));
  EXPECT_EQ(impl.OrderData.FieldByName("ISPlaceReserve").AsString(), "Y");
  // The mark is a pending edit in OrderData, made after the order row was loaded.
  EXPECT_EQ(impl.OrderData.ChangeCount(), 1);
}

TEST_F(LogicObjectTest, AccountSendsDefaultsForEmptySaleTypeAndSortCode) {
  ASSERT_TRUE(impl.CreateOrderAndBooking(false, kProduct, "01", 1, TakeSeats("01", {1003001})));
  // Drops the seat reading and the order creation, so the log holds only the two Account calls.
  calls.Clear();
  // The order packet is refused (no levels): the call's arguments are what counts here.
  EXPECT_ANY_THROW(impl.Account("", "", impl.OrderCode, impl.OrderData.Data(), ""));
  EXPECT_ANY_THROW(impl.Account("8", "08", impl.OrderCode, impl.OrderData.Data(), ""));
  const auto recorded = calls.Calls();
  ASSERT_EQ(recorded.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(recorded[i].Name, "ITicketOffice.SaleAccount");
    ASSERT_GE(recorded[i].Texts.size(), 4u);
    EXPECT_EQ(recorded[i].Texts[0], impl.ContextText);
    EXPECT_EQ(recorded[i].Texts[3], impl.OrderCode);
  }
  // Without a sale type and sort code the object sends 1 and 01; the second call's 8 and 08 go
  // through unchanged.
  EXPECT_EQ(recorded[0].Texts[1], "1");
  EXPECT_EQ(recorded[0].Texts[2], "01");
  EXPECT_EQ(recorded[1].Texts[1], "8");
  EXPECT_EQ(recorded[1].Texts[2], "08");
}

TEST_F(LogicObjectTest, TicketLookUpFillsTicketInfo) {
  ASSERT_TRUE(impl.CreateOrderAndBooking(false, kProduct, "01", 1, TakeSeats("01", {1004001})));
  // True means that no ticket was found. The seat is booked but not sold, so TicketInfo ends up
  // without a row.
  EXPECT_TRUE(impl.OutputTicketFail(impl.OrderCode, "1004001"));
  EXPECT_EQ(impl.TicketInfo.RecordCount(), 0);
  const auto call = calls.Calls().back();
  EXPECT_EQ(call.Name, "ITicketOffice.GetTicketInfo");
  ASSERT_GE(call.Texts.size(), 3u);
  EXPECT_EQ(call.Texts[1], impl.OrderCode);
  EXPECT_EQ(call.Texts[2], "1004001");

  // A printed ticket is found and kept for a reprint.
  testing::TZEKTestClerk clerk(ws.Server().Port(), "clerk", ws.Password());
  // Sold by a separate clerk, so the look-up must work from the order code passed in and not from
  // the object's own order.
  const auto sale = clerk.Sell(kProduct, "01", {1004002});
  ASSERT_FALSE(sale.orderCode.empty());
  EXPECT_FALSE(impl.OutputTicketFail(sale.orderCode, "1004002"));
  ASSERT_EQ(impl.TicketInfo.RecordCount(), 1);
  EXPECT_EQ(impl.TicketInfo.FieldByName("BARCODE").AsString(), sale.barCodes.at(0));
}

TEST_F(LogicObjectTest, SalePointMoney) {
  testing::TZEKTestMessages messages;
  TZEKClientDataSet money("cdsMoney");
  // The admin's group may take the demo's limit for the city box office's products.
  const double over = static_cast<double>(kZEKDemoCityMaxSaleMoney) + 1;
  // The call loads the group's row into money as well as judging the amount, which is why the row
  // can be checked right after it.
  EXPECT_TRUE(impl.CheckMaxSaleMoney(500.0, money, "00001"));
  ASSERT_EQ(money.RecordCount(), 1);
  EXPECT_EQ(money.FieldByName("GroupCode").AsString(), "00001");
  EXPECT_FALSE(impl.CheckMaxSaleMoney(over, money, "00001"));
  ASSERT_EQ(messages.Records().size(), 1u);
  EXPECT_EQ(messages.Records()[0].Text, "不能售票，原因如下：销售金额不能超过销售点最高售票金额！");
  EXPECT_EQ(messages.Records()[0].Title, "Message");

  // No money row for this owner group: never limited, nothing shown.
  EXPECT_TRUE(impl.CheckMaxSaleMoney(over, money, "00002"));
  EXPECT_EQ(money.RecordCount(), 0);
  EXPECT_EQ(messages.Records().size(), 1u);

  // Loaded again because the check for group 00002 left the data set empty.
  impl.GetGroupMaxSaleMoney(money, "00001");
  const double before = money.FieldByName("ActualSaleMoney").AsFloat();
  // Adds the amount to the row in memory, which shows as one pending change.
  impl.AccountGroupActualSaleMoney(120.5, money);
  EXPECT_DOUBLE_EQ(money.FieldByName("ActualSaleMoney").AsFloat(), before + 120.5);
  EXPECT_EQ(money.ChangeCount(), 1);
}

TEST_F(LogicObjectTest, QueriesThroughTheSqlPipe) {
  TZEKClientDataSet ds("ds");
  ds.SetData(impl.GetReservePrivilegeData(kProduct, "00001"));
  EXPECT_EQ(ZEKDataSetTexts(ds, "ReserveCode"), (std::vector<std::string>{"E"}));
  // A quote in a value stays a value.
  ds.SetData(impl.GetReservePrivilegeData(kProduct, "x' or '1'='1"));
  EXPECT_EQ(ds.RecordCount(), 0);

  ds.SetData(impl.GetPayModeData());
  ASSERT_GT(ds.RecordCount(), 0);
  for (const char* field : {"PayModeCode", "IsPrintNote", "CName", "EName", "DisPlay"})
    EXPECT_TRUE(ds.HasField(field)) << field;

  // The call has no result to return; it fills the shared module, so it throws until
  // SetSharedModule has been called.
  EXPECT_THROW(impl.GetIDTypeBriefData(), std::logic_error);
  TTicketOfficeShowDM dm;
  impl.SetSharedModule(&dm);
  impl.GetIDTypeBriefData();
  EXPECT_EQ(ZEKDataSetTexts(dm.cdsIDTypeBrief, "IDENTTYPENAME"),
            (std::vector<std::string>{"身份证", "护照", "军官证", "港澳通行证", "其他"}));
  EXPECT_EQ(dm.cdsIDTypeBrief.FieldByName("IDENTTYPEID").DataType(), TZEKFieldType::Integer);
  EXPECT_EQ(dm.cdsIDTypeBrief.FieldByName("CERTIFICATETYPE").Size(), 10);

  // Queries sent through the pipe must carry the same context as the service calls.
  for (const auto& context : ws.Pipe().Contexts("GetData")) EXPECT_EQ(context, impl.ContextText);
}

// A new module already has its one search record, with an empty name, while the identity types
// have their three fields but stay closed until loaded.
TEST(TicketOfficeShowDMRecords, OneSearchConditionRecord) {
  TTicketOfficeShowDM dm;
  EXPECT_EQ(dm.cdsSearchMemCondition.RecordCount(), 1);
  EXPECT_TRUE(dm.cdsSearchMemCondition.FieldByName("MemberName").IsNull());
  EXPECT_FALSE(dm.cdsIDTypeBrief.Active());
  EXPECT_EQ(dm.cdsIDTypeBrief.FieldCount(), 3);
}

}  // namespace
}  // namespace zek
