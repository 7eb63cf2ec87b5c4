// GetData through the real zek-appserver process over loopback, for 1 to 1,000,000 seat
// rows, against SQLite stepping the same rows alone (every column read) on a connection
// opened as the server opens its own. Both report microseconds per row. And the two largest
// counts taken in turn on one connection, for µs a row at the one against the other.
// And a clerk's round trip: a real query of two seats through zek-appserver with the
// clerk's session, against the same bytes over raw TCP to a thread that prepares and steps
// that query on SQLite; both ends on one core and on two, reported apart.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ping_pong.h"
#include "pinning.h"
#include "process_memory.h"
#include "zek/data/ZEKClientDataSet.h"
#include "zek/foundation/qxTransport.h"
#include "zek/server/ZEKDatabase.h"
#include "zek/testing/server_process.h"
#include "zek/testing/test_clerk.h"
#include "zek/services/TPDBPipe.h"

using namespace zek;

namespace {

constexpr int kSeats = 1000000;

// The client program keeps freed message memory from its start, as zek-appserver does.
[[maybe_unused]] const bool kClientMemory = (TqxTransport::KeepFreedMessageMemory(), true);

std::string SeatQuery(int64_t rows) {
  return "SELECT SEATCODE, FLOORNO, ROWNO, SEATNO, STATUS, KIND, PRICELEVEL, PRICE, X, Y, ORDERCODE "
         "FROM ZEK_BENCH_SEAT WHERE SEATCODE <= " +
         std::to_string(rows);
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

std::string DatabasePath() {
  const auto dir = std::filesystem::temp_directory_path() / ("zek-bench-appserver-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return (dir / "box.db").string();
}

// The seats, added to the demo box office's file while the server runs.
void AddSeats(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open");
  sqlite3_busy_timeout(db, 10000);
  Check(sqlite3_exec(db,
                     "CREATE TABLE ZEK_BENCH_SEAT (SEATCODE INTEGER PRIMARY KEY, FLOORNO SMALLINT, ROWNO SMALLINT,"
                     " SEATNO SMALLINT, STATUS CHAR(1), KIND CHAR(1), PRICELEVEL CHAR(1), PRICE NUMERIC(10,2),"
                     " X SMALLINT, Y SMALLINT, ORDERCODE VARCHAR(16));"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                     "INSERT INTO ZEK_BENCH_SEAT SELECT i, 1 + i / 40000, 1 + (i / 100) % 400, 1 + i % 100,"
                     " substr('FFFFFFFBSO', 1 + (i * 7) % 10, 1), substr('NNNNNWWXZC', 1 + (i * 3) % 10, 1),"
                     " char(65 + ((i / 100) % 400) / 40), 180 + 20 * (((i / 100) % 400) / 40), (i % 100) * 3,"
                     " ((i / 100) % 400) * 3, CASE WHEN i % 10 = 8 THEN 'O' || (2026000000 + i) END FROM n;",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_close(db);
}

struct TServerProcess {
  std::string db = DatabasePath();
  zek::testing::TZEKServerProcess process{ZEK_APPSERVER_PATH,
                                         {"--db", db, "--port", "0", "--demo", "--demo-password", "demo"}};
  int port = 0;

  TServerProcess() {
    port = process.ListeningPort();
    if (port == 0) throw std::runtime_error("zek-appserver did not start");
    AddSeats(db);
  }
  ~TServerProcess() {
    process.Terminate();
    std::filesystem::remove_all(std::filesystem::path(db).parent_path());
  }
};

TServerProcess& Server() {
  static TServerProcess server;
  return server;
}

void BM_AppServerGetData(benchmark::State& state) {
  TServerProcess& server = Server();
  // A clerk's session, as the sale window reads seats.
  zek::testing::TZEKTestClerk clerk(server.port, "clerk");
  TTPDBPipe pipe(&clerk.Client());
  const std::string sql = SeatQuery(state.range(0));
  std::string packet;
  // Twice before the clock runs, as a window that has read before: the figure is a call on a
  // clerk's running connection at every row count alike (the larger counts run one timed
  // call, the smaller many, so the start of a connection would weigh on them alone). The
  // second call's answer arrives while the first is still held; from the third on, one
  // answer's room serves the next.
  for (int warm = 0; warm < 2; ++warm)
    if (!pipe.GetData(clerk.Context(), sql).TakeBytes(packet)) state.SkipWithError("no packet");
  for (auto _ : state) {
    if (!pipe.GetData(clerk.Context(), sql).TakeBytes(packet)) state.SkipWithError("no packet");
    benchmark::DoNotOptimize(packet.data());
  }
  state.counters["bytes"] = static_cast<double>(packet.size());
  state.counters["us_per_row"] =
      benchmark::Counter(static_cast<double>(state.range(0)) * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Row counts of both figures.
void Rows(benchmark::internal::Benchmark* b) {
  for (int64_t rows : {int64_t{1}, int64_t{100}, int64_t{10000}, int64_t{100000}, int64_t{kSeats}}) b->Arg(rows);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_AppServerGetData)->Apply(Rows);

// Linearity: µs a row at 1,000,000 rows against 100,000, both on one clerk's running
// connection (so on one server thread) and taken in turn within each repetition (five calls
// of 100,000 rows, one of 1,000,000, five of 100,000: the same rows each way). The figures
// above read each count on a connection of its own, so on a server thread of its own wherever
// the system placed it; on this machine the cores differ by up to 1.7x for long stretches in
// what the server does (stepping, building, compressing), SQLite stepping alone alike, so
// those two figures compare cores as much as row counts. Nothing is pinned: a thread held on
// a core another program also runs on would share it, where the system moves it away.
void BM_AppServerGetDataRowScaling(benchmark::State& state) {
  TServerProcess& server = Server();
  zek::testing::TZEKTestClerk clerk(server.port, "clerk");
  TTPDBPipe pipe(&clerk.Client());
  const std::string large = SeatQuery(kSeats), small = SeatQuery(kSeats / 10);
  std::string packet;
  const auto call = [&](const std::string& sql) {
    const auto start = std::chrono::steady_clock::now();
    if (!pipe.GetData(clerk.Context(), sql).TakeBytes(packet)) state.SkipWithError("no packet");
    benchmark::DoNotOptimize(packet.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // As above: a window that has read before.
  for (int warm = 0; warm < 2; ++warm) call(large);
  double largeSeconds = 0, smallSeconds = 0;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) smallSeconds += call(small);
    largeSeconds += call(large);
    for (int i = 0; i < 5; ++i) smallSeconds += call(small);
  }
  const double rows = static_cast<double>(kSeats) * static_cast<double>(state.iterations());
  state.counters["us_per_row_1000000"] = largeSeconds * 1e6 / rows;
  state.counters["us_per_row_100000"] = smallSeconds * 1e6 / rows;
  state.counters["ratio"] = largeSeconds / smallSeconds;
}
BENCHMARK(BM_AppServerGetDataRowScaling)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Memory of a window loading seat rows: a fresh clerk's GetData, the network receive
// included, into a data set. The peak is the growth of the process's resident high-water
// mark from before the call until the data set is loaded, over the heap bytes the loaded
// data set holds (what its destruction gives back).
void BM_AppServerGetDataMemory(benchmark::State& state) {
  TServerProcess& server = Server();
  const std::string sql = SeatQuery(state.range(0));
  double peakRatio = 0, dataSet = 0, peak = 0;
  for (auto _ : state) {
    zek::testing::TZEKTestClerk clerk(server.port, "clerk");
    TTPDBPipe pipe(&clerk.Client());
    malloc_trim(0);
    const bench::TProcessMemory before = bench::TProcessMemory::Now();
    bench::TProcessMemory::ResetPeak();
    TZEKClientDataSet ds;
    {
      std::string packet;
      if (!pipe.GetData(clerk.Context(), sql).TakeBytes(packet)) state.SkipWithError("no packet");
      ds.SetData(packet);
    }
    const bench::TProcessMemory loaded = bench::TProcessMemory::Now();
    peak = static_cast<double>(bench::TProcessMemory::PeakRss() - before.rss);
    ds.Close();
    dataSet = static_cast<double>(loaded.heap - bench::TProcessMemory::Now().heap);
    peakRatio = peak / dataSet;
  }
  state.counters["data_set_mib"] = dataSet / (1 << 20);
  state.counters["peak_mib"] = peak / (1 << 20);
  state.counters["peak_ratio"] = peakRatio;
}
BENCHMARK(BM_AppServerGetDataMemory)->Arg(100000)->Arg(kSeats)->Unit(benchmark::kMillisecond)->Iterations(2);

// Prepares and steps sql, every cell read as its storage class gives it.
int64_t StepAll(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  int64_t sum = 0;
  const int columns = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: sum += sqlite3_column_int64(st, c); break;
        case SQLITE_FLOAT: sum += static_cast<int64_t>(sqlite3_column_double(st, c)); break;
        case SQLITE_TEXT: sum += sqlite3_column_bytes(st, c) + *sqlite3_column_text(st, c); break;
        default: break;
      }
    }
  }
  sqlite3_finalize(st);
  return sum;
}

// Baseline: the same statement stepped on the same file, on a connection the server's own
// way opened (no mutex, WAL, the same pragmas).
void BM_SqliteStepRows(benchmark::State& state) {
  TServerProcess& server = Server();
  TZEKDatabase db(server.db);
  const std::string sql = SeatQuery(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(StepAll(db.Handle(), sql));
  state.counters["us_per_row"] =
      benchmark::Counter(static_cast<double>(state.range(0)) * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SqliteStepRows)->Apply(Rows);

// ---------------------------------------------------------------- a clerk's round trip

// Two seats, as the sale window reads a seat it is about to change.
std::string TwoSeatQuery() {
  return "SELECT SEATCODE, FLOORNO, ROWNO, SEATNO, STATUS, KIND, PRICELEVEL, PRICE, X, Y, ORDERCODE "
         "FROM ZEK_BENCH_SEAT WHERE SEATCODE IN (1201, 1202)";
}

// Bytes each way of one clerk's GetData: the request's call, context and query, and the
// reply's packet, each with the broker's few bytes of framing (small messages travel as
// stored blocks, so compression changes nothing).
struct TWireBytes {
  size_t request = 0, reply = 0;
};
const TWireBytes& WireBytes() {
  static const TWireBytes bytes = [] {
    zek::testing::TZEKTestClerk clerk(Server().port, "clerk");
    TTPDBPipe pipe(&clerk.Client());
    std::string packet;
    pipe.GetData(clerk.Context(), TwoSeatQuery()).TakeBytes(packet);
    return TWireBytes{16 + 40 + clerk.Context().size() + TwoSeatQuery().size(), 16 + 30 + packet.size()};
  }();
  return bytes;
}

void BM_AppServerRoundTrip(benchmark::State& state) {
  TServerProcess& server = Server();
  const TWireBytes& wire = WireBytes();
  zek::testing::TZEKTestClerk clerk(server.port, "clerk");
  TTPDBPipe pipe(&clerk.Client());
  const std::string sql = TwoSeatQuery();
  std::string packet;
  pipe.GetData(clerk.Context(), sql).TakeBytes(packet);  // the session's connection thread runs
  bench::TPinnedEnds pinned(static_cast<int>(state.range(0)), server.process.pid);
  if (!pinned.Pinned()) state.SkipWithError("one core only");
  for (auto _ : state) {
    if (!pipe.GetData(clerk.Context(), sql).TakeBytes(packet)) state.SkipWithError("no packet");
    benchmark::DoNotOptimize(packet.data());
  }
  state.counters["request"] = static_cast<double>(wire.request);
  state.counters["reply"] = static_cast<double>(wire.reply);
  state.SetLabel(bench::PlacementLabel(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_AppServerRoundTrip)->Arg(bench::kOneCore)->Arg(bench::kTwoCores)->UseRealTime();

// The floor: the same bytes each way over raw TCP, the far end preparing and stepping the
// same query on a connection opened as the server opens its own.
void BM_TcpSqliteRoundTrip(benchmark::State& state) {
  const std::string path = Server().db, sql = TwoSeatQuery();
  bench::PingPong(state, WireBytes().request, WireBytes().reply, [&path, &sql]() -> std::function<void()> {
    auto db = std::make_shared<TZEKDatabase>(path);
    return [db, &sql] { benchmark::DoNotOptimize(StepAll(db->Handle(), sql)); };
  });
}
BENCHMARK(BM_TcpSqliteRoundTrip)->Arg(bench::kOneCore)->Arg(bench::kTwoCores)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
