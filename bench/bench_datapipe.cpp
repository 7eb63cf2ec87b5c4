// Saving 10,000 changed seats: a change set built, sent over loopback and applied by the
// server, against the same 10,000 updates made directly on SQLite in one transaction.
// And the daily report's query of one performance's 18,800 tickets among 10,000 and
// 100,000 orders: its time follows the tickets it counts, not the size of the table.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "zek/data/ZEKPacket.h"
#include "zek/services/TPDBPipe.h"
#include "zek/server/ZEKDataPipe.h"
#include "zek/testing/test_server.h"

using namespace zek;

namespace {

// Flips the status of 10,000 seats three ways: as a change set sent through a client pipe to a
// test server, as the same change set decoded and applied in process, and as prepared SQLite
// updates. Each of these benchmarks seeds its own server with CreateSeats and turns a sold flag
// after every pass, because the rows one pass leaves behind are the old values the next must find.
// SeatChanges builds the packets for the first two. The last part fills orders and tickets at two
// table sizes and times one report query over them.
constexpr int kSeats = 10000;

// The row count is written out in the SQL as 10000 and must stay equal to kSeats, or the updates
// look for seats that were not inserted. The DELETE lets the fill run again on a table that
// already has rows.
void CreateSeats(const zek::testing::TZEKTestServer& server) {
  server.Exec(
      "CREATE TABLE IF NOT EXISTS ZEK_BENCH_SEAT (SEATCODE INTEGER PRIMARY KEY, STATUS CHAR(1) NOT NULL, "
      "PRICE NUMERIC(10,2), SEATNAME VARCHAR(20));"
      "DELETE FROM ZEK_BENCH_SEAT;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
      "INSERT INTO ZEK_BENCH_SEAT SELECT i, 'F', 80, 'R' || (i / 100) || ' S' || (i % 100) FROM n;");
}

// Every seat from one status to the other; seat code and old status find the row.
TZEKPacket SeatChanges(const char* from, const char* to) {
  TZEKPacket p;
  p.ChangeSet = true;
  p.Fields = {TZEKFieldDef("SEATCODE", TZEKFieldType::Integer).Key(),
              TZEKFieldDef("STATUS", TZEKFieldType::FixedChar, 1).Key(),
              TZEKFieldDef("PRICE", TZEKFieldType::Currency), TZEKFieldDef("SEATNAME", TZEKFieldType::String, 20)};
  // Two packet rows for each seat: its old values, then its change.
  p.Rows.reserve(2 * kSeats);
  for (int i = 1; i <= kSeats; ++i) {
    // Same integer division and remainder as the SQL in CreateSeats, so the old values agree with
    // the table: seat 250 is "R2 S50" in both.
    std::string name = "R" + std::to_string(i / 100) + " S" + std::to_string(i % 100);
    p.Rows.push_back(TZEKPacketRow{TZEKRowState::Unmodified,
                                   {TZEKValue::Int(i), TZEKValue::Text(from), TZEKValue::Currency(800000),
                                    TZEKValue::Text(std::move(name))},
                                   {}});
    // Follows its Unmodified row directly and fills only STATUS; the other three values are left
    // default-constructed.
    p.Rows.push_back(TZEKPacketRow{TZEKRowState::Modified, {{}, TZEKValue::Text(to), {}, {}}, {}});
  }
  return p;
}

void BM_ChangeSetOverLoopback(benchmark::State& state) {
  zek::testing::TZEKTestServer server;
  CreateSeats(server);
  TqxORBClient client;
  client.SetPort(server.Port());
  TTPDBPipe pipe(&client);
  bool sold = false;
  for (auto _ : state) {
    // Built inside the timed loop, so a pass covers making and encoding the packet as well as the
    // round trip. The first pass goes from F to S, the second from S to F, and so on.
    TZEKPacket changes = sold ? SeatChanges("S", "F") : SeatChanges("F", "S");
    TqxVariant result = pipe.SetData("ctx", TqxVariant::ByteArray(ZEKEncodePacket(changes)), "ZEK_BENCH_SEAT");
    benchmark::DoNotOptimize(result);
    sold = !sold;
  }
  state.SetItemsProcessed(state.iterations() * kSeats);
}
// Wall-clock time, since the time this thread spends waiting for an answer would not show in its
// processor time.
BENCHMARK(BM_ChangeSetOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// The server's share alone: decoding and applying the same change set, no broker.
void BM_ApplyChangeSetInProcess(benchmark::State& state) {
  zek::testing::TZEKTestServer server;
  CreateSeats(server);
  auto db = server.OpenDirect();
  // Both directions are encoded before the loop, so encoding stays out of the timing while
  // decoding stays in.
  const std::string toSold = ZEKEncodePacket(SeatChanges("F", "S"));
  const std::string toFree = ZEKEncodePacket(SeatChanges("S", "F"));
  bool sold = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZEKApplyChangeSet(*db, "ZEK_BENCH_SEAT", ZEKDecodePacket(sold ? toFree : toSold), TZEKCaller::Unguarded()));
    sold = !sold;
  }
  state.SetItemsProcessed(state.iterations() * kSeats);
}
BENCHMARK(BM_ApplyChangeSetInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectSQLiteUpdates(benchmark::State& state) {
  zek::testing::TZEKTestServer server;
  CreateSeats(server);
  auto db = server.OpenDirect();
  bool sold = false;
  for (auto _ : state) {
    const char* from = sold ? "S" : "F";
    const char* to = sold ? "F" : "S";
    db->Exec("BEGIN IMMEDIATE");
    // Prepared once in each pass, so its compilation is timed too. The old status in the WHERE
    // clause means a seat not in the expected state matches no row. IS compares like = here but
    // would also match a null to a null.
    TZEKStatement update(*db, "UPDATE ZEK_BENCH_SEAT SET STATUS = ? WHERE SEATCODE IS ? AND STATUS IS ?");
    for (int i = 1; i <= kSeats; ++i) {
      update.BindText(1, to);
      update.BindInt(2, i);
      update.BindText(3, from);
      update.Step();
      // Seat codes are the primary key, so a match changes exactly one row; zero means the seat is
      // absent or the sold flag and the table have come apart.
      if (db->Changes() != 1) state.SkipWithError("seat not found");
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
      // must come before the next seat's binds.
      update.Reset();
    }
    db->Exec("COMMIT");
    sold = !sold;
  }
  state.SetItemsProcessed(state.iterations() * kSeats);
}
BENCHMARK(BM_DirectSQLiteUpdates)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------- the daily report

// The query the daily report window sends for one performance, no kinds, classes or times.
const char* const kReportQuery =
    "SELECT t.NODECODE AS nodecode, t.PRODUCTCODE AS productcode, p.HAPPENTIME AS happentime, "
    "p.CNAME AS productname, l.CNAME AS placename, o.ORDERHANDLERTIME AS accounttime, t.ORDERCODE AS ordercode, "
    "1 AS ticketnum, t.PRICE AS money "
    "FROM zek_ticket_show t "
    "LEFT JOIN zek_order_show o ON o.ORDERCODE = t.ORDERCODE AND o.NODECODE = t.NODECODE "
    "LEFT JOIN zek_product p ON p.NODECODE = o.NODECODE AND p.PRODUCTCODE = o.PRODUCTCODE "
    "LEFT JOIN zek_place l ON l.NODECODE = o.NODECODE AND l.PLACECODE = p.PLACECODE "
    "LEFT JOIN zek_seat_show s ON s.SEATCODE = t.SEATCODE AND s.NODECODE = t.NODECODE "
    "WHERE t.PRODUCTCODE IN ('RPT00001') AND t.STATUS IN ('P', 'C')";

constexpr int kReportOrders = 1880;  // of ten tickets each: 18,800 tickets counted

// Orders in all: the report's performance's, and two-ticket orders of 100 others.
std::unique_ptr<zek::testing::TZEKTestServer> ReportServer(int orders) {
  auto server = std::make_unique<zek::testing::TZEKTestServer>();
  const std::string n = std::to_string(orders);
  // Orders 1 to 1880 belong to RPT00001 and later ones to OTH products by i % 100, so order 1881
  // gets OTH00081. The second insert pairs orders with j from 0 to 9, keeping all ten for the
  // report's orders and two for the others: 10,000 orders give 18,800 + 16,240 tickets. Seat and
  // serial are the order number times ten plus j, so order 12 with j 3 gives 123 and none repeat.
  // Fewer than 1,880 orders would fail the count checked in BM_DailyReportQuery.
  server->Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n + ") "
      "INSERT INTO ZEK_ORDER_SHOW (NODECODE, ORDERCODE, PRODUCTCODE, SECTIONCODE, ORDERSTATUS, SEATCOUNT, "
      "ORDERHANDLERTIME) SELECT '01', printf('B%08d', i), CASE WHEN i <= " + std::to_string(kReportOrders) +
      " THEN 'RPT00001' ELSE printf('OTH%05d', i % 100) END, '10', 'O', 10, '2026-12-01 10:00:00' FROM n;"
      "WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 9) "
      "INSERT INTO ZEK_TICKET (BARCODE, NODECODE, ORDERCODE, PRODUCTCODE, SECTIONCODE, SEATCODE, PRICE, "
      "TICKETSERIAL, STATUS) SELECT o.ORDERCODE || j, '01', o.ORDERCODE, o.PRODUCTCODE, '10', "
      "CAST(substr(o.ORDERCODE, 2) AS INTEGER) * 10 + j, 180, CAST(substr(o.ORDERCODE, 2) AS INTEGER) * 10 + j, 'P' "
      "FROM ZEK_ORDER_SHOW o, k WHERE o.PRODUCTCODE = 'RPT00001' OR j < 2;");
  return server;
}

void BM_DailyReportQuery(benchmark::State& state) {
  auto server = ReportServer(static_cast<int>(state.range(0)));
  auto db = server->OpenDirect();
  std::int64_t tickets = 0;
  for (auto _ : state) {
    // Prepared anew in each pass, so the timing includes compiling the query as well as stepping
    // through its rows.
    TZEKStatement s(*db, kReportQuery);
    // Restarted for each pass, so the check below sees one pass's count and not a running sum.
    tickets = 0;
    while (s.Step()) ++tickets;
  }
  // The left joins keep a ticket even when no product, place or seat row matches it, so filling
  // orders and tickets alone is enough to reach 18,800.
  if (tickets != 10 * kReportOrders) state.SkipWithError("not the performance's tickets");
  state.counters["tickets"] = static_cast<double>(tickets);
}
BENCHMARK(BM_DailyReportQuery)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
