// The server's one clock: a frozen clock stands behind every time a sale stores (the
// order's creation, its settlement, its tickets, a released order), and runs again when
// the freeze ends.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "zek/server/ZEKDemoData.h"
#include "zek/server/ZEKServerClock.h"
#include "zek/testing/test_clerk.h"
#include "zek/testing/test_server.h"

namespace zek {
namespace {

using zek::testing::TZEKTestClerk;
using zek::testing::TZEKTestServer;

const char kPlay[] = "00000001";

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

class ServerClock : public ::testing::Test {
protected:
  ServerClock() : server_([](TZEKAppServerOptions& o) { o.login.requireSession = true; }) {
    ZEKFillDemoData(*server_.OpenDirect(), "demo");
  }

  std::string Text(const std::string& sql) {
    auto db = server_.OpenDirect();
    TZEKStatement s(*db, sql);
    return s.Step() ? s.ColumnText(0) : std::string();
  }

  TZEKTestServer server_;
};

TEST_F(ServerClock, AFrozenClockStandsBehindEveryTimeASaleStores) {
  TZEKTestClerk clerk(server_.Port(), "clerk");
  std::string sold, released;
  {
    TZEKFrozenServerClock frozen(LocalTime(2024, 5, 10, 10, 0, 0));
    EXPECT_EQ(ZEKServerNowText(), "2024-05-10 10:00:00");
    sold = clerk.Sell(kPlay, "01", {1001001, 1001002}).orderCode;
    ASSERT_FALSE(sold.empty());
    TZEKFrozenServerClock later(LocalTime(2024, 5, 10, 10, 5, 30));
    const std::string packet = clerk.CreateOrder(false, kPlay, "01", {1001003});
    TZEKClientDataSet order("cdsOrder");
    order.SetData(packet);
    released = order.FieldByName("ORDERCODE").AsString();
    ASSERT_TRUE(clerk.Office().ReleaseSeat(clerk.Context(), released));
  }
  const std::string of = " FROM ZEK_ORDER_SHOW WHERE ORDERCODE = ";
  EXPECT_EQ(Text("SELECT CREATETIME || '|' || GATHERINGTIME || '|' || ORDERHANDLERTIME" + of + "'" + sold + "'"),
            "2024-05-10 10:00:00|2024-05-10 10:00:00|2024-05-10 10:00:00");
  EXPECT_EQ(Text("SELECT MIN(PRINTTIME) || '|' || MAX(PRINTTIME) FROM ZEK_TICKET WHERE ORDERCODE = '" + sold + "'"),
            "2024-05-10 10:00:00|2024-05-10 10:00:00");
  EXPECT_EQ(Text("SELECT CREATETIME || '|' || ORDERHANDLERTIME" + of + "'" + released + "'"),
            "2024-05-10 10:05:30|2024-05-10 10:05:30");

  // Unfrozen, the clock runs again.
  EXPECT_NE(ZEKServerNowText().substr(0, 4), "2024");
  const std::string now = clerk.Sell(kPlay, "01", {1001004}, nullptr, false).orderCode;
  EXPECT_NE(Text("SELECT CREATETIME" + of + "'" + now + "'").substr(0, 4), "2024");
}

}  // namespace
}  // namespace zek
