// Making the demo box office (21,224 seats and everything needed to sell them) on a fresh
// database, against the bare seat rows written with one prepared statement in one
// transaction on a database migrated the same way.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "zek/server/ZEKDemoData.h"
#include "zek/server/ZEKSchema.h"
#include "zek/testing/tempfolder.h"

using namespace zek;

namespace {

// Times filling a newly migrated database with the demo data against inserting 21,224 bare seat
// rows. Each pass gets its own TFreshDatabase, made and destroyed while the clock is paused, so no
// pass meets rows from an earlier one. Inside it folder_ must stay declared before db_, because
// the constructor already asks the folder for the database path when it makes db_.
class TFreshDatabase {
public:
  TFreshDatabase() : db_(std::make_unique<TZEKDatabase>(folder_.File("box.db"), true)) { ZEKMigrate(*db_); }
  ~TFreshDatabase() { db_.reset(); }  // closed before its folder goes
  TZEKDatabase& Db() { return *db_; }

private:
  zek::testing::TZEKTempFolder folder_{"zek-bench-demo"};
  std::unique_ptr<TZEKDatabase> db_;
};

void BM_DemoBoxOffice(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = std::make_unique<TFreshDatabase>();
    state.ResumeTiming();
    TZEKDemoResult made = ZEKFillDemoData(fresh->Db(), "demo");
    benchmark::DoNotOptimize(made.seats);
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DemoBoxOffice)->Unit(benchmark::kMillisecond);

void BM_BareSeatRows(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = std::make_unique<TFreshDatabase>();
    state.ResumeTiming();
    TZEKDatabase& db = fresh->Db();
    db.Exec("BEGIN IMMEDIATE");
    TZEKStatement seat(db,
                       "INSERT INTO ZEK_SEAT_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, SEATCODE, FLOORNO, ROWNO, SEATNO, "
                       "ISADDITION, ORDERCODE, STATUS, KIND, PRICELEVEL, X, Y, DESCRIPTION) "
                       "VALUES ('01', ?, ?, ?, 1, ?, ?, 'N', '', 'F', 'N', 'A', ?, ?, '')");
    for (int i = 0; i < 21224; ++i) {
      // For i = 20345 the row is 102 and the number 146, which puts the seat at X 4088 and Y 3060.
      const int row = i / 200 + 1, number = i % 200 + 1;
      // Needed from the second seat on, since a stepped statement takes no new bindings until it
      // is reset.
      seat.Reset();
      // The first 20,000 rows go to one product and section, the remaining 1,224 to another.
      seat.BindText(1, i < 20000 ? "00000004" : "00000001");
      seat.BindText(2, i < 20000 ? "10" : "01");
      seat.BindInt(3, 10000000 + i);
      seat.BindInt(4, row);
      seat.BindInt(5, number);
      seat.BindInt(6, number * 28);
      seat.BindInt(7, row * 30);
      seat.Step();
    }
    db.Exec("COMMIT");
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BareSeatRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
