// Saving 10,000 changed seats: a change set built, sent over loopback and applied by the
// server, against the same 10,000 updates made directly on SQLite in one transaction.
#include <benchmark/benchmark.h>

#include <string>

#include "zek/data/ZEKPacket.h"
#include "zek/services/TPDBPipe.h"
#include "zek/server/ZEKDataPipe.h"
#include "zek/testing/test_server.h"

using namespace zek;

namespace {

constexpr int kSeats = 10000;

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
  p.Rows.reserve(2 * kSeats);
  for (int i = 1; i <= kSeats; ++i) {
    std::string name = "R" + std::to_string(i / 100) + " S" + std::to_string(i % 100);
    p.Rows.push_back(TZEKPacketRow{TZEKRowState::Unmodified,
                                   {TZEKValue::Int(i), TZEKValue::Text(from), TZEKValue::Currency(800000),
                                    TZEKValue::Text(std::move(name))},
                                   {}});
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
    TZEKPacket changes = sold ? SeatChanges("S", "F") : SeatChanges("F", "S");
    TqxVariant result = pipe.SetData("ctx", TqxVariant::ByteArray(ZEKEncodePacket(changes)), "ZEK_BENCH_SEAT");
    benchmark::DoNotOptimize(result);
    sold = !sold;
  }
  state.SetItemsProcessed(state.iterations() * kSeats);
}
BENCHMARK(BM_ChangeSetOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// The server's share alone: decoding and applying the same change set, no broker.
void BM_ApplyChangeSetInProcess(benchmark::State& state) {
  zek::testing::TZEKTestServer server;
  CreateSeats(server);
  auto db = server.OpenDirect();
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
    TZEKStatement update(*db, "UPDATE ZEK_BENCH_SEAT SET STATUS = ? WHERE SEATCODE IS ? AND STATUS IS ?");
    for (int i = 1; i <= kSeats; ++i) {
      update.BindText(1, to);
      update.BindInt(2, i);
      update.BindText(3, from);
      update.Step();
      if (db->Changes() != 1) state.SkipWithError("seat not found");
      update.Reset();
    }
    db->Exec("COMMIT");
    sold = !sold;
  }
  state.SetItemsProcessed(state.iterations() * kSeats);
}
BENCHMARK(BM_DirectSQLiteUpdates)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
