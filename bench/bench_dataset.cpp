// A section's seats as the sale window gets them: 100,000 seat rows decoded from a packet,
// filtered on "STATUS = 'F' and KIND <> 'X'" and ordered by PRICELEVEL;ROWNO;Y;X, against
// SQLite running the same select, filter and order on an in-memory table of the same rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "process_memory.h"
#include "zek/data/ZEKClientDataSet.h"

// Live and peak bytes of every operator new, for the memory figures.
namespace {
// Times a client data set decoding, filtering and ordering 100,000 generated seats against SQLite
// selecting the same rows, then times the steps apart and measures memory. Seats makes the rows
// once; SeatPacket encodes them for the data set and FillSeatTable inserts them for SQLite, so
// both sides hold equal data. The replaced global operator new and delete keep the live and peak
// byte counts here, which BM_DataSetMemory reads as differences from a starting point.
std::atomic<std::int64_t> gLive{0}, gPeak{0};

void* Counted(std::size_t n) {
  // malloc(0) may return null, so a request for zero bytes asks for one and null means failure
  // alone.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  // Counts the block's usable size, not n, because Uncounted can ask for that same figure when the
  // block is freed; the sum then returns to where it began.
  const std::int64_t live = gLive += static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t peak = gPeak.load();
  // A failed exchange reloads peak with the stored value, so the loop ends once that is large
  // enough. With live 500 and peak 400, another thread storing 600 first makes the exchange fail
  // and the loop stop without lowering it.
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void Uncounted(void* p) {
  // Deleting a null pointer is legal and was never counted.
  if (!p) return;
  // The size must be read before the block is freed.
  gLive -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

// Plain, array and sized forms are replaced together, so that a block taken from malloc by Counted
// goes back through Uncounted. SQLite does not allocate with operator new, so its memory is
// measured by its own counter in BM_SqliteMemory.
void* operator new(std::size_t n) { return Counted(n); }
void* operator new[](std::size_t n) { return Counted(n); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }

namespace {

using namespace zek;
using T = TZEKFieldType;

constexpr int kSeats = 100000;
// The filter and order are written out a second time as SQL in BM_SqliteSelectFilterOrder; change
// both together, or the two benchmarks no longer do the same work.
const char* const kFilter = "STATUS = 'F' and KIND <> 'X'";
const char* const kOrder = "PRICELEVEL;ROWNO;Y;X";

struct TSeat {
  int code, floor, row, seat;
  std::string status, kind, level, desc;
  int x, y;
};

const std::vector<TSeat>& Seats() {
  static const std::vector<TSeat> seats = [] {
    std::vector<TSeat> out;
    // A fixed seed gives the same rows in every run. The draws below are taken in sequence, so
    // adding or moving one changes the rows after it.
    std::mt19937 rng(42);
    // Repeated letters act as weights: 7 of 10 statuses are F and 14 of 15 kinds are not X, so the
    // filter keeps about 65% of the seats.
    const char* statuses = "FFFFFFFBSO";
    const char* kinds = "NNNNNWWXZCEFKHT";
    const char* levels = "ABCDEFGHJKMN";
    for (int i = 0; i < kSeats; ++i) {
      TSeat s;
      // Seat i = 45678 gets code 145678, floor 2, row 57 and seat 79. Row numbers start again
      // after 40,000 seats, exactly where the floor changes, so floor, row and seat together stay
      // unique.
      s.code = 100000 + i;
      s.floor = 1 + i / 40000;
      s.row = 1 + (i / 100) % 400;
      s.seat = 1 + i % 100;
      s.status = std::string(1, statuses[rng() % 10]);
      s.kind = std::string(1, kinds[rng() % 15]);
      // Neighbouring rows share one of two levels: row 57 gives index 5 or 6, F or G. The
      // remainder wraps the twelve letters round, so row 120 is back at A or B.
      s.level = std::string(1, levels[(s.row / 10 + rng() % 2) % 12]);
      s.x = s.seat * 3;
      s.y = s.row * 3;
      // One seat in fifty has a description; an empty one is stored as null in both the packet and
      // the table.
      s.desc = (i % 50 == 0) ? "加座" : "";
      out.push_back(std::move(s));
    }
    return out;
  }();
  return seats;
}

const std::string& SeatPacket() {
  static const std::string bytes = [] {
    TZEKPacket p;
    // AddRow below passes its values by position, so the fields and the values must keep the same
    // order.
    p.Fields = {TZEKFieldDef("NODECODE", T::FixedChar, 2, true).Key(), TZEKFieldDef("SEATCODE", T::Integer).Key(),
                TZEKFieldDef("FLOORNO", T::SmallInt),  TZEKFieldDef("ROWNO", T::SmallInt),
                TZEKFieldDef("SEATNO", T::SmallInt),   TZEKFieldDef("ISADDITION", T::FixedChar, 1),
                TZEKFieldDef("ORDERCODE", T::String, 16), TZEKFieldDef("STATUS", T::FixedChar, 1).Key(),
                TZEKFieldDef("KIND", T::FixedChar, 1), TZEKFieldDef("PRICELEVEL", T::FixedChar, 1),
                TZEKFieldDef("X", T::SmallInt),        TZEKFieldDef("Y", T::SmallInt),
                TZEKFieldDef("SELECTED", T::FixedChar, 1, true), TZEKFieldDef("Description", T::String, 64)};
    p.Rows.reserve(kSeats);
    for (const TSeat& s : Seats())
      p.AddRow({TZEKValue::Text("01"), TZEKValue::Int(s.code), TZEKValue::Int(s.floor), TZEKValue::Int(s.row),
                TZEKValue::Int(s.seat), TZEKValue::Text("N"), TZEKValue::Null(), TZEKValue::Text(s.status),
                TZEKValue::Text(s.kind), TZEKValue::Text(s.level), TZEKValue::Int(s.x), TZEKValue::Int(s.y),
                TZEKValue::Text("N"), s.desc.empty() ? TZEKValue::Null() : TZEKValue::Text(s.desc)});
    return ZEKEncodePacket(p);
  }();
  return bytes;
}

// The seat rows in an SQLite table SEAT, in one transaction.
void FillSeatTable(sqlite3* h) {
  sqlite3_exec(h,
               "CREATE TABLE SEAT(NODECODE TEXT, SEATCODE INTEGER, FLOORNO INTEGER, ROWNO INTEGER, SEATNO INTEGER,"
               " ISADDITION TEXT, ORDERCODE TEXT, STATUS TEXT, KIND TEXT, PRICELEVEL TEXT, X INTEGER, Y INTEGER,"
               " SELECTED TEXT, Description TEXT)",
               nullptr, nullptr, nullptr);
  // One transaction around the inserts spares a commit for each row.
  sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  // The ten placeholders are the values that vary by seat; the constants are the same ones
  // SeatPacket writes into each row.
  sqlite3_prepare_v2(h, "INSERT INTO SEAT VALUES('01',?,?,?,?,'N',NULL,?,?,?,?,?,'N',?)", -1, &ins, nullptr);
  for (const TSeat& s : Seats()) {
    sqlite3_bind_int(ins, 1, s.code);
    sqlite3_bind_int(ins, 2, s.floor);
    sqlite3_bind_int(ins, 3, s.row);
    sqlite3_bind_int(ins, 4, s.seat);
    sqlite3_bind_text(ins, 5, s.status.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 6, s.kind.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 7, s.level.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 8, s.x);
    sqlite3_bind_int(ins, 9, s.y);
    // Bindings survive sqlite3_reset, so the null has to be bound explicitly; otherwise a seat
    // without a description would take over the last one bound.
    if (s.desc.empty())
      sqlite3_bind_null(ins, 10);
    else
      sqlite3_bind_text(ins, 10, s.desc.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
}

sqlite3* SeatDb() {
  // Opened and filled on the first call, then kept open for the life of the process.
  static sqlite3* db = [] {
    sqlite3* h = nullptr;
    if (sqlite3_open(":memory:", &h) != SQLITE_OK) std::abort();
    FillSeatTable(h);
    return h;
  }();
  return db;
}

// Decode, filter and order, then read the seat code of every row in order.
void BM_DataSetDecodeFilterOrder(benchmark::State& state) {
  const std::string& bytes = SeatPacket();
  for (auto _ : state) {
    // A new data set in each pass, so nothing decoded or ordered earlier is reused.
    TZEKClientDataSet ds;
    ds.SetFilter(kFilter);
    ds.SetFiltered(true);
    ds.SetIndexFieldNames(kOrder);
    ds.SetData(bytes);
    std::int64_t sum = 0;
    // The column is looked up once by name, outside the row loop.
    const int code = ds.FieldIndex("SEATCODE");
    for (int r = 0, n = ds.RecordCount(); r < n; ++r) sum += ds.RowValue(r, code).RawInt();
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = ds.RecordCount();
  }
}
BENCHMARK(BM_DataSetDecodeFilterOrder)->Unit(benchmark::kMillisecond);

void BM_SqliteSelectFilterOrder(benchmark::State& state) {
  sqlite3* db = SeatDb();
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT * FROM SEAT WHERE STATUS = 'F' AND KIND <> 'X' ORDER BY PRICELEVEL, ROWNO, Y, X", -1,
                       &st, nullptr);
    std::int64_t sum = 0;
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      // Result columns count from zero, so 1 is SEATCODE, the same column the data set benchmark
      // sums.
      sum += sqlite3_column_int(st, 1);
      ++rows;
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = rows;
  }
}
BENCHMARK(BM_SqliteSelectFilterOrder)->Unit(benchmark::kMillisecond);

// The parts on their own.
void BM_PacketDecode(benchmark::State& state) {
  const std::string& bytes = SeatPacket();
  for (auto _ : state) benchmark::DoNotOptimize(ZEKDecodePacket(bytes));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_PacketDecode)->Unit(benchmark::kMillisecond);

void BM_DataSetFilterOrderOnly(benchmark::State& state) {
  TZEKClientDataSet ds;
  ds.SetData(SeatPacket());
  ds.SetFilter(kFilter);
  for (auto _ : state) {
    // Clearing the order and the filter first makes each pass do both again; the clearing itself
    // falls inside the timing.
    ds.SetIndexFieldNames("");
    ds.SetFiltered(false);
    ds.SetFiltered(true);
    ds.SetIndexFieldNames(kOrder);
    benchmark::DoNotOptimize(ds.RecordCount());
  }
}
BENCHMARK(BM_DataSetFilterOrderOnly)->Unit(benchmark::kMillisecond);

void BM_DataSetFilterOnly(benchmark::State& state) {
  TZEKClientDataSet ds;
  ds.SetData(SeatPacket());
  ds.SetFilter(kFilter);
  for (auto _ : state) {
    // Switched off and on again so that the filter is applied anew in each pass.
    ds.SetFiltered(false);
    ds.SetFiltered(true);
    benchmark::DoNotOptimize(ds.RecordCount());
  }
}
BENCHMARK(BM_DataSetFilterOnly)->Unit(benchmark::kMillisecond);

void BM_DataSetOrderOnly(benchmark::State& state) {
  TZEKClientDataSet ds;
  ds.SetData(SeatPacket());
  for (auto _ : state) {
    // The empty order in between keeps the second call from being handed the order already in
    // force.
    ds.SetIndexFieldNames("");
    ds.SetIndexFieldNames(kOrder);
    benchmark::DoNotOptimize(ds.RecordCount());
  }
}
BENCHMARK(BM_DataSetOrderOnly)->Unit(benchmark::kMillisecond);

void BM_DataSetDelta(benchmark::State& state) {
  TZEKClientDataSet ds;
  ds.SetData(SeatPacket());
  // Fifty edited rows, seven apart, are posted before the loop, so only building the delta is
  // timed.
  for (int i = 0; i < 50; ++i) {  // a clerk's selection
    ds.Edit();
    ds.FieldByName("SELECTED").SetAsString("Y");
    ds.FieldByName("STATUS").SetAsString("B");
    ds.Post();
    ds.MoveBy(7);
  }
  for (auto _ : state) benchmark::DoNotOptimize(ds.Delta());
}
BENCHMARK(BM_DataSetDelta)->Unit(benchmark::kMicrosecond);

using zek::bench::TProcessMemory;

// Memory of the loaded 100,000 rows per row, and the peak while loading over the final
// size; against the same rows in an in-memory SQLite table (SQLite's own count). Bytes a row
// are the heap's bytes in use (block headers included); the peak is the growth of the
// process's resident high-water mark while loading, over those bytes.
void BM_DataSetMemory(benchmark::State& state) {
  const std::string& bytes = SeatPacket();
  double perRow = 0, residentPerRow = 0, newPerRow = 0, peakRatio = 0, newPeakRatio = 0;
  for (auto _ : state) {
    // Hands free heap pages back to the system; otherwise the load could reuse pages left resident
    // by the previous pass and its growth would look too small.
    malloc_trim(0);
    const TProcessMemory before = TProcessMemory::Now();
    TProcessMemory::ResetPeak();
    const std::int64_t newBefore = gLive.load();
    // Starts the peak at the present live size, or a higher peak from earlier work would be
    // reported as this load's.
    gPeak = newBefore;
    {
      // The scope destroys the data set before the next pass takes its starting figures; the
      // readings inside are taken while it is still alive.
      TZEKClientDataSet ds;
      ds.SetData(bytes);
      const TProcessMemory after = TProcessMemory::Now();
      const std::int64_t peak = TProcessMemory::PeakRss();
      const double rows = ds.RecordCount();
      perRow = static_cast<double>(after.heap - before.heap) / rows;
      residentPerRow = static_cast<double>(after.rss - before.rss) / rows;
      // Growth of the resident peak over the heap bytes kept: a peak 30 MB above the start with 20
      // MB still in use gives 1.5.
      peakRatio = static_cast<double>(peak - before.rss) / static_cast<double>(after.heap - before.heap);
      newPerRow = static_cast<double>(gLive.load() - newBefore) / rows;
      newPeakRatio = static_cast<double>(gPeak.load() - newBefore) / static_cast<double>(gLive.load() - newBefore);
    }
  }
  // Each pass overwrites the figures, so the counters show the last of the three.
  state.counters["bytes_per_row"] = perRow;
  state.counters["resident_per_row"] = residentPerRow;
  state.counters["peak_ratio"] = peakRatio;
  state.counters["new_bytes_per_row"] = newPerRow;
  state.counters["new_peak_ratio"] = newPeakRatio;
}
BENCHMARK(BM_DataSetMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SqliteMemory(benchmark::State& state) {
  double perRow = 0;
  for (auto _ : state) {
    // The counter covers all of SQLite in this process, including the SeatDb table if it is open,
    // so only the difference belongs to the new database.
    const sqlite3_int64 before = sqlite3_memory_used();
    sqlite3* h = nullptr;
    sqlite3_open(":memory:", &h);
    FillSeatTable(h);
    // Read before closing, while the table is still in memory.
    perRow = static_cast<double>(sqlite3_memory_used() - before) / kSeats;
    sqlite3_close(h);
  }
  state.counters["bytes_per_row"] = perRow;
}
BENCHMARK(BM_SqliteMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
