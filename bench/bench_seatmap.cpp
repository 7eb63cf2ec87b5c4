// Seat map: reading and drawing a 20,000-seat section offscreen, against drawing 20,000
// plain rectangles with QPainter on an image of the same size; and a filter change on the
// loaded section (redraw only).
#include "zek/ui/ZEKDataSource.h"
#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/domain/seatmap_fields.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace zek;
using T = TZEKFieldType;

// Builds one section of 20,000 seats in memory and times a seat map reading and drawing it, the
// map redrawing under changing filters, and QPainter drawing as many plain rectangles. The three
// benchmarks share the section through Fixture, so each loads the map for itself, and those that
// change the filter put the sale filter back at the end. main creates the Qt application before it
// runs them.
constexpr int kColumns = 100;
constexpr int kRows = 200;  // 20,000 seats

struct TSection {
  TZEKClientDataSet Section{"cdsSection"}, Seat{"cdsSeat"}, Price{"cdsPrice"};
  TZEKDataSource SectionSource, FloorSource, RowSource, SeatSource, PriceSource;
  // Declared last so that it is destroyed first, while the sources it was given and the data sets
  // behind them still exist.
  std::unique_ptr<TZEKSeatMapCompositeShow> Map;

  TSection() {
    zek::testing::AddSeatMapSectionFields(Section);
    Section.CreateDataSet();
    TZEKClientDataSet& floor = Section.FieldByName("qryFloor").NestedDataSet();
    TZEKClientDataSet& row = floor.FieldByName("qryRow").NestedDataSet();
    // Two more than the seat rows, because the second floor's seats are moved down by two: their Y
    // runs to 201, which needs a height of 202.
    Section.AppendRecord({TZEKValue::Text("A01"), TZEKValue::Text("池座"), TZEKValue::Int(kRows + 2),
                          TZEKValue::Int(kColumns)});
    // Row records carry no floor number, so each floor's hundred rows are appended directly after
    // the floor itself.
    for (int f = 1; f <= 2; ++f) {
      floor.AppendRecord({TZEKValue::Text("A01"), TZEKValue::Int(f), TZEKValue::Text(f == 1 ? "一楼" : "二楼")});
      for (int r = 1; r <= kRows / 2; ++r)
        row.AppendRecord({TZEKValue::Int(r), TZEKValue::Text(std::to_string(r) + "排")});
    }

    zek::testing::AddSeatMapSeatFields(Seat);
    Seat.CreateDataSet();
    static const char* kLevels[] = {"A", "B", "C", "D", "E"};
    // Every fifth code is sold and every seventh has kind X, so the sale filter keeps 4/5 of 6/7
    // of the seats, about 69%.
    static const char* kKinds[] = {"N", "N", "N", "W", "C", "E", "X"};
    int code = 1;
    for (int y = 0; y < kRows; ++y) {
      const int floorNo = y < kRows / 2 ? 1 : 2;
      for (int x = 0; x < kColumns; ++x, ++code) {
        // For y = 150 and x = 7 the code is 15008, on floor 2, row 51, seat 8; it is free, of kind
        // N and level C, and drawn at Y 152.
        Seat.AppendRecord({TZEKValue::Text("01"), TZEKValue::Int(code), TZEKValue::Int(floorNo),
                           TZEKValue::Int(y % (kRows / 2) + 1), TZEKValue::Int(x + 1), TZEKValue::Text("N"),
                           TZEKValue::Null(), TZEKValue::Text(code % 5 == 0 ? "S" : "F"),
                           TZEKValue::Text(kKinds[code % 7]), TZEKValue::Text(kLevels[(y / 20) % 5]),
                           TZEKValue::Int(x), TZEKValue::Int(y + (floorNo == 2 ? 2 : 0)), TZEKValue::Text("N")});
      }
    }
    Seat.MergeChangeLog();
    Price.AddField(TZEKFieldDef("PRICELEVEL", T::FixedChar, 1).Key());
    Price.AddField(TZEKFieldDef("PRICE", T::Float));
    Price.CreateDataSet();
    // Levels A to E cost 580, 480, 380, 280 and 180.
    int amount = 580;
    for (const char* level : kLevels) {
      Price.AppendRecord({TZEKValue::Text(level), TZEKValue::Float(amount)});
      amount -= 100;
    }
    SectionSource.SetDataSet(&Section);
    FloorSource.SetDataSet(&floor);
    RowSource.SetDataSet(&row);
    SeatSource.SetDataSet(&Seat);
    PriceSource.SetDataSet(&Price);
    Map = std::make_unique<TZEKSeatMapCompositeShow>();
    Map->SetSectionSource(&SectionSource);
    Map->SetFloorSource(&FloorSource);
    Map->SetRowSource(&RowSource);
    Map->SetSeatSource(&SeatSource);
    Map->SetPriceSource(&PriceSource);
    Map->SetFilter("STATUS='F'  AND KIND <> 'X'");
  }
};

TSection& Fixture() {
  // A local static is built on first use, after main has created the application; at namespace
  // level it would be built before main starts.
  static TSection section;
  return section;
}

// Argument 0: the sale window's filter (about 2/3 of the seats drawn); 1: no filter, all
// 20,000 drawn.
void BM_SeatMapLoadAndDraw(benchmark::State& state) {
  TSection& s = Fixture();
  s.Map->SetFilter(state.range(0) == 0 ? "STATUS='F'  AND KIND <> 'X'" : "");
  for (auto _ : state) {
    // Clearing first makes each pass read the section and its seats again before drawing.
    s.Map->ClearData();
    s.Map->UpdateSection();
    s.Map->UpdateSeat();
    QImage image = s.Map->RenderMap();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["seats"] = s.Map->SeatCount();
  state.counters["shown"] = s.Map->ShownSeatCount();
  s.Map->SetFilter("STATUS='F'  AND KIND <> 'X'");
}
BENCHMARK(BM_SeatMapLoadAndDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Baseline: the same number of rectangles on an image of the map's size, one drawRect per
// rectangle with its own fill colour.
void BM_PlainRectangles(benchmark::State& state) {
  TSection& s = Fixture();
  // The map must be loaded before its size and the rectangle of seat 1 are asked for, as both set
  // the measurements of the baseline.
  s.Map->UpdateSection();
  s.Map->UpdateSeat();
  const QSize size = s.Map->MapSize();
  const int cell = s.Map->SeatRect(1).width();
  const QColor colors[] = {QColor(230, 60, 60), QColor(255, 150, 40), QColor(240, 210, 40), QColor(120, 200, 60),
                           QColor(40, 170, 150)};
  for (auto _ : state) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), Qt::white);
    p.setPen(QColor(110, 110, 110));
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kColumns; ++x) {
        // Colours change in bands of twenty rows, as the price levels do. The brush is set for
        // each rectangle even when the colour stays the same.
        p.setBrush(colors[(y / 20) % 5]);
        // With a cell of 20, column 3 starts at 12 + 60 + 2 = 74 and is 15 wide.
        p.drawRect(12 + x * cell + 2, 12 + y * cell + 2, cell - 5, cell - 5);
      }
    }
    // Finishes painting before the image's pixels are read.
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["rects"] = kRows * kColumns;
}
BENCHMARK(BM_PlainRectangles)->Unit(benchmark::kMillisecond);

// A filter change on the loaded section: evaluated on the map's copy, then drawn.
void BM_SeatMapFilterChange(benchmark::State& state) {
  TSection& s = Fixture();
  s.Map->UpdateSection();
  s.Map->UpdateSeat();
  bool wide = false;
  for (auto _ : state) {
    // Alternates two filters so that each call brings a different expression; the narrow one also
    // drops kind C.
    wide = !wide;
    s.Map->SetFilter(wide ? "STATUS='F' and KIND <> 'X'" : "STATUS = 'F' and (KIND ='N' or KIND ='W' or kind ='E')");
    QImage image = s.Map->RenderMap();
    benchmark::DoNotOptimize(image.constBits());
  }
  s.Map->SetFilter("STATUS='F'  AND KIND <> 'X'");
}
BENCHMARK(BM_SeatMapFilterChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A platform already named in the environment is kept, so the benchmark can also run on a real
  // display.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt removes the arguments it recognises first; whatever the benchmark library then does not
  // know ends the run with 1.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
