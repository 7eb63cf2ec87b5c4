// Order handling's records and lists: ownership, deep clones, look-ups and code tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "zek/foundation/cp936text.h"
#include "zek/orderhandler/ZEKOrderMemberPurchase.h"
#include "zek/orderhandler/ZEKOrderShippingList.h"
#include "zek/orderhandler/uOrderHandlerCommon.h"
#include "zek/support/clock.h"
#include "zek/orderhandler/uOrderHandlerTypes.h"

namespace zek {
namespace {

// Builds a seat with just a code and a row, and leaves ownership with the caller until a list
// takes it.
std::unique_ptr<TodrHSeatInfoRecord> Seat(const std::string& code, const std::string& row = "1排") {
  auto s = std::make_unique<TodrHSeatInfoRecord>();
  s->SeatCode = code;
  s->RowName = row;
  return s;
}

TEST(OrderRecords, ListsOwnTheirRecordsAndHandThemBackOnExtract) {
  TodrHSeatInfoList seats;
  // Add returns the index of the new record. The pointer stays valid while more seats are added,
  // because the list may move its owning pointers but not the records.
  TodrHSeatInfoRecord* a = &seats.Items(seats.Add(Seat("1")));
  seats.Add(Seat("2", "A"));
  seats.Add(Seat("2", "B"));
  EXPECT_EQ(seats.Find("2"), 1);  // the first of two with one code
  EXPECT_EQ(seats.Find("9"), -1);
  EXPECT_EQ(seats.IndexOf(*a), 0);
  // taken now owns the record and keeps it alive, so that *a can still be passed to Remove below.
  auto taken = seats.Extract(*a);
  ASSERT_EQ(taken.get(), a);
  EXPECT_EQ(seats.Count(), 2);
  EXPECT_EQ(seats.Remove(*a), -1);  // no longer held
  // Remove returns the index the record had: of the two seats left, the last is at 1.
  EXPECT_EQ(seats.Remove(seats.Last()), 1);
  EXPECT_EQ(seats.Count(), 1);
  // An index past the end throws instead of reading beyond the list.
  EXPECT_THROW(seats.Items(5), std::out_of_range);
}

TEST(OrderRecords, AClonedOrderKeepsItsSeatsAfterTheSourceIsGone) {
  TodrHOrderInfoList orders;
  auto o = std::make_unique<TodrHOrderInfoRecord>();
  o->OrderCode = "90000001";
  // Code, name and ID, in this order.
  o->CertificateType = {"01", "身份证", 1};
  o->SeatInfoList = std::make_unique<TodrHSeatInfoList>();
  o->SeatInfoList->Add(Seat("7003009"));
  o->SeatInfoList->Add(Seat("7003010"));
  // Counts the runs of the loader. Its seat is called "new", so seats read afresh can be told from
  // the cloned ones.
  int loads = 0;
  o->SeatLoader = [&loads](const TodrHOrderInfoRecord&) {
    ++loads;
    auto list = std::make_unique<TodrHSeatInfoList>();
    list->Add(Seat("new"));
    return list;
  };
  orders.Add(std::move(o));
  orders.Add(std::make_unique<TodrHOrderInfoRecord>());

  auto clone = orders.GetCloneItems(0);
  // The clone must have a seat list of its own; sharing one would leave it dangling after the
  // Delete below.
  EXPECT_NE(clone->SeatInfoList.get(), orders.First().SeatInfoList.get());
  orders.Delete(0);  // frees the source with its seats
  ASSERT_TRUE(clone->HasSeatInfo());
  ASSERT_EQ(clone->GetSeatInfoList().Count(), 2);
  EXPECT_EQ(clone->GetSeatInfoList().Items(1).SeatCode, "7003010");
  EXPECT_EQ(clone->CertificateType.ID, 1);
  // Still zero, so the two seats came with the clone and were not loaded again.
  EXPECT_EQ(loads, 0);
  // The clone keeps the reader: a reload reads anew and replaces the list.
  EXPECT_EQ(clone->ReloadSeatInfoList().Items(0).SeatCode, "new");
  EXPECT_EQ(loads, 1);

  // Without seats the clone has none, and a new record's identity type is unknown.
  auto bare = orders.GetCloneItems(0);
  // Deleting the first order moved the second to index 0, so this is a clone of the empty one.
  EXPECT_FALSE(bare->HasSeatInfo());
  EXPECT_EQ(bare->CertificateType.ID, -1);
  // With neither seats nor a loader there is nothing to ask, and the call throws rather than
  // returning an empty list.
  EXPECT_THROW(bare->GetSeatInfoList(), std::logic_error);
}

TEST(OrderRecords, TitleListFindsByKeyAndGridColumn) {
  TOrderTitleInfoList titles;
  for (const char* key : {"OrderCode", "CustomerName", "OrderCode"}) {
    auto t = std::make_unique<TOrderTitleInfoRecord>();
    t->Key = key;
    // Count is read before the record is added, so the three titles get columns 0, -1 and 2, the
    // middle one being hidden.
    t->Column = titles.Count() == 1 ? -1 : titles.Count();
    titles.Add(std::move(t));
  }
  EXPECT_EQ(titles.Find("OrderCode"), &titles.Items(0));
  EXPECT_EQ(titles.Find("Nope"), nullptr);
  EXPECT_EQ(titles.GetOrderTitleInfoRecord(2), &titles.Items(2));
  // -1 marks a hidden title and is not a column to look up: the result is null although the second
  // title holds that very value.
  EXPECT_EQ(titles.GetOrderTitleInfoRecord(-1), nullptr);
  titles.Exchange(0, 1);
  EXPECT_EQ(titles.First().Key, "CustomerName");
}

TEST(OrderRecords, CodeTableNames) {
  struct TCase {
    // The four look-ups share this signature, so a single table can drive them all.
    std::string (*lookup)(const std::string&);
    const char* code;
    const char* name;
  };
  // Several codes may share a name, as "N" and "B" do, while an unknown or empty code gives an
  // empty name instead of an error.
  const TCase cases[] = {
      {GetOrderStatusDisplayname, "N", "未处理"},     {GetOrderStatusDisplayname, "B", "未处理"},
      {GetOrderStatusDisplayname, "A", "已提票"},     {GetOrderStatusDisplayname, "U", ""},
      {GetOrderStatusDisplayname, "", ""},            {GetOrderFromDisplayName, "2", "呼叫中心订单"},
      {GetOrderFromDisplayName, "3", "网上订单"},     {GetShippingWayDisplayName, "3", "配送至网点"},
      {GetShippingWayDisplayName, "D", ""},           {GetClientTypeDisplayName, "1", "会员"},
      {GetClientTypeDisplayName, "2", "未知购票者"},  {GetClientTypeDisplayName, "3", "普通购票者"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.lookup(c.code), c.name) << c.code;
}

TEST(OrderRecords, DeliveryNoteItemsTwoToALine) {
  TodrHOrderInfoRecord o;
  o.ProductName = "雷雨";
  o.ProductHappenTime = ZEKDateTimeToDouble(QDateTime(QDate(2024, 5, 10), QTime(19, 30)));
  o.SeatInfoList = std::make_unique<TodrHSeatInfoList>();
  // Like the provider's seats, each one carries the amount and total of its whole price level.
  auto seat = [&o](const char* level, double price, int amount, double total) {
    auto s = std::make_unique<TodrHSeatInfoRecord>();
    s->PriceLevel = level;
    s->Price = price;
    s->SeatAmount = amount;
    s->TotalPrice = total;
    o.SeatInfoList->Add(std::move(s));
  };
  seat("A", 180, 2, 360);
  seat("A", 180, 2, 360);
  seat("B", 280, 1, 280);
  std::int64_t total = 0;
  EXPECT_EQ(OrderShippingItemsInfo(o, total), "05月10日《雷雨》\r\n180×2 280×1 ");
  // The two A seats make one item, so the sum is 360 + 280 = 640. The total is a whole number in
  // ten-thousandths, hence 6400000.
  EXPECT_EQ(total, 6400000);
  seat("C", 12.5, 1, 12.5);
  // A third item starts a new line, and each item keeps its trailing blank. The 12.5 adds 125000
  // to the total.
  EXPECT_EQ(OrderShippingItemsInfo(o, total), "05月10日《雷雨》\r\n180×2 280×1 \r\n12.5×1 ");
  EXPECT_EQ(total, 6525000);
  // At most 500 bytes of the workstation's code page, never half a character.
  o.ProductName = std::string(485, 'x') + "雷雨";  // "》" would end at byte 501
  const std::string cut = OrderShippingItemsInfo(o, total);
  // The date and opening bracket take 10 bytes, the x's 485 and 雷雨 4, which makes 499. The closing
  // bracket needs two more and is left out whole.
  EXPECT_EQ(Cp936Length(cut), 499u);
  // The text itself is UTF-8, where this character takes three bytes.
  EXPECT_EQ(cut.substr(cut.size() - 3), "雨");
}

TEST(OrderRecords, AMemberPurchaseHasOneLinePerPriceLevel) {
  // Stops the clock, so that the time filled in for an unhandled order can be compared exactly.
  TZEKFrozenClock clock(QDateTime(QDate(2024, 5, 10), QTime(10, 0)));
  TodrHOrderInfoRecord o;
  o.OrderCode = "90000004";
  o.MemberID = "1001";
  o.Receivables = 640;
  o.SeatInfoList = std::make_unique<TodrHSeatInfoList>();
  const struct {
    const char* level;
    double price;
    int amount;
    double total;
    int discount;
  } seats[] = {{"A", 180, 2, 360, 100}, {"A", 180, 2, 360, 100}, {"B", 280, 1, 280, 90}, {"C", 80, 0, 0, 50}};
  for (const auto& s : seats) {
    auto seat = std::make_unique<TodrHSeatInfoRecord>();
    seat->PriceLevel = s.level;
    seat->Price = s.price;
    seat->SeatAmount = s.amount;
    seat->TotalPrice = s.total;
    seat->Discount = s.discount;
    o.SeatInfoList->Add(std::move(seat));
  }
  TOrderMemberPurchase p;
  BuildOrderMemberPurchase(o, "网上支付", "clerk", p);
  // A and B give a line each. C gives none, and its discount of 50 does not appear in the purchase
  // either.
  ASSERT_EQ(p.Record.TicketList->Count(), 2);
  EXPECT_EQ(p.Record.TicketList->Items(0)->WarePrice, "180");
  EXPECT_EQ(p.Record.TicketList->Items(0)->WareNum, "2");
  EXPECT_EQ(p.Record.TicketList->Items(1)->CostSum, "280");
  // 360 for level A, counted once, plus 280 for level B.
  EXPECT_EQ(p.Record.MC_PriceSum, "640");
  EXPECT_EQ(p.Record.MC_Discount, "90");
  EXPECT_EQ(p.Record.MC_OrderSource, "O");
  EXPECT_EQ(p.Record.MC_CostType, "网上支付");
  // Not yet handled: the time is now, never the epoch.
  EXPECT_EQ(p.Record.MC_Time, "2024-05-10 10:00:00");
}

}  // namespace
}  // namespace zek
