// GetData through the real zek-appserver process over loopback, for 1, 100, 10,000 and
// 100,000 seat rows, against SQLite stepping the same rows alone (every column read).
// Both report microseconds per row.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "zek/foundation/qxTransport.h"
#include "zek/testing/server_process.h"
#include "zek/testing/test_clerk.h"
#include "zek/services/TPDBPipe.h"

using namespace zek;

namespace {

constexpr int kSeats = 100000;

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
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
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
  for (auto _ : state) {
    if (!pipe.GetData(clerk.Context(), sql).TakeBytes(packet)) state.SkipWithError("no packet");
    benchmark::DoNotOptimize(packet.data());
  }
  state.counters["bytes"] = static_cast<double>(packet.size());
  state.counters["us_per_row"] =
      benchmark::Counter(static_cast<double>(state.range(0)) * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppServerGetData)->Arg(1)->Arg(100)->Arg(10000)->Arg(kSeats)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same statement stepped on the same file, every cell read as its storage
// class gives it.
void BM_SqliteStepRows(benchmark::State& state) {
  TServerProcess& server = Server();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(server.db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
  const std::string sql = SeatQuery(state.range(0));
  for (auto _ : state) {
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
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_close(db);
  state.counters["us_per_row"] =
      benchmark::Counter(static_cast<double>(state.range(0)) * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SqliteStepRows)->Arg(1)->Arg(100)->Arg(10000)->Arg(kSeats)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
