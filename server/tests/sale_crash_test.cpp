// zek-appserver killed (SIGKILL) while eight clerks sell: after a restart of the store every
// order is there whole, with its seats, price levels, payment and sale-point money, or not
// at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "zek/server/ZEKDatabase.h"
#include "zek/testing/server_process.h"
#include "zek/testing/test_clerk.h"

namespace zek {
namespace {

// zek-appserver on a fresh port with the demo box office; `port` is 0 if it never listened.
struct TServerProcess : zek::testing::TZEKServerProcess {
  int port = 0;

  explicit TServerProcess(const std::string& db)
      : TZEKServerProcess(ZEK_APPSERVER_PATH, {"--db", db, "--port", "0", "--demo", "--demo-password", "demo"}) {
    port = ListeningPort();
  }
};

std::string One(TZEKDatabase& db, const std::string& sql) {
  TZEKStatement s(db, sql);
  return s.Step() ? s.ColumnText(0) : std::string();
}

TEST(SaleCrash, AKilledServerLeavesEachOrderWholeOrNotAtAll) {
  const auto dir = std::filesystem::temp_directory_path() / ("zek-crash-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string dbPath = (dir / "box.db").string();
  int unfinished = 0;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    TServerProcess server(dbPath);
    ASSERT_GT(server.port, 0);
    constexpr int kClerks = 8;
    std::atomic<int> sold{0};
    std::atomic<bool> stop{false};
    // The section's rows are read once and shared by the clerks.
    zek::testing::TZEKTestClerk reader(server.port, "clerk");
    reader.CacheSeatRows(true);
    reader.SeatRows("00000004", "10");
    std::vector<std::thread> clerks;
    for (int t = 0; t < kClerks; ++t)
      clerks.emplace_back([&, t] {
        try {
          zek::testing::TZEKTestClerk clerk(server.port, "clerk");
          clerk.ShareSeatRows(reader);
          const std::map<std::string, int> levels = {{"D", 2}};
          // Rows 61-100 are level D; each run and clerk has its own row.
          const int row = 61 + run * kClerks + t;
          for (int i = 0; !stop && i < 100; ++i) {
            const std::int64_t first = 10000000 + row * 1000 + 1 + 2 * i;
            clerk.Sell("00000004", "10", {first, first + 1}, &levels);
            ++sold;
          }
        } catch (const std::exception&) {
          // the server is gone
        }
      });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sold < 16 + run * 8 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.Kill();
    stop = true;
    for (auto& c : clerks) c.join();
    ASSERT_GE(sold.load(), 16);

    TZEKDatabase db(dbPath);
    EXPECT_EQ(One(db, "PRAGMA integrity_check"), "ok");
    // Seats and orders agree: every held seat has its live order, every order its seats.
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM ZEK_SEAT_SHOW s WHERE s.STATUS <> 'F' AND NOT EXISTS (SELECT 1 FROM "
                      "ZEK_ORDER_SHOW o WHERE o.NODECODE = s.NODECODE AND o.ORDERCODE = s.ORDERCODE AND "
                      "o.ORDERSTATUS <> 'C')"),
              "0");
    // The clerks' orders are counter sales; the demo's phone and web orders are no part of the run.
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM ZEK_ORDER_SHOW o WHERE o.ORDERFROM = '1' AND o.ORDERSTATUS <> 'C' AND "
                      "o.SEATCOUNT <> (SELECT "
                      "COUNT(*) FROM ZEK_SEAT_SHOW s WHERE s.NODECODE = o.NODECODE AND s.ORDERCODE = o.ORDERCODE)"),
              "0");
    // A settled order has its twelve levels adding up to its amount and its payment.
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM ZEK_ORDER_SHOW o WHERE o.ORDERFROM = '1' AND o.ORDERSTATUS IN ('A', 'O') "
                      "AND ("
                      "(SELECT COUNT(*) FROM ZEK_ORDER_DISCOUNT d WHERE d.ORDERCODE = o.ORDERCODE) <> 12 OR "
                      "(SELECT SUM(TOTALPRICE) FROM ZEK_ORDER_DISCOUNT d WHERE d.ORDERCODE = o.ORDERCODE) <> o.RECEIVABLES "
                      "OR (SELECT SUM(RELACCEPTABLES) FROM ZEK_ORDER_ACCOUNT a WHERE a.ORDERCODE = o.ORDERCODE) < "
                      "o.RECEIVABLES)"),
              "0");
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM ZEK_ORDER_DISCOUNT d JOIN ZEK_ORDER_SHOW o ON o.ORDERCODE = d.ORDERCODE "
                      "WHERE o.ORDERFROM = '1' AND o.ORDERSTATUS NOT IN ('A', 'O')"),
              "0");
    // The sale point's money is exactly what the settled orders took.
    EXPECT_EQ(One(db, "SELECT (SELECT ACTUALSALEMONEY FROM ZEK_GROUP_MAXSALEMONEY WHERE GROUPCODE = '00001' AND "
                      "CREATEGROUP = '00001') = (SELECT COALESCE(SUM(RECEIVABLES), 0) FROM ZEK_ORDER_SHOW WHERE "
                      "ORDERFROM = '1' AND ORDERSTATUS IN ('A', 'O'))"),
              "1");
    // Tickets only of settled orders, one per seat at most, printed orders complete.
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM ZEK_TICKET t JOIN ZEK_ORDER_SHOW o ON o.ORDERCODE = t.ORDERCODE WHERE "
                      "o.ORDERSTATUS NOT IN ('A', 'O')"),
              "0");
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM ZEK_ORDER_SHOW o WHERE o.ORDERSTATUS = 'O' AND o.SEATCOUNT <> (SELECT "
                      "COUNT(*) FROM ZEK_TICKET t WHERE t.ORDERCODE = o.ORDERCODE)"),
              "0");
    // The kill came in the middle of sales: orders created but not settled, or not printed.
    unfinished += std::stoi(
        One(db, "SELECT COUNT(*) FROM ZEK_ORDER_SHOW WHERE ORDERFROM = '1' AND ORDERSTATUS IN ('B', 'A')"));
  }
  EXPECT_GT(unfinished, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zek
