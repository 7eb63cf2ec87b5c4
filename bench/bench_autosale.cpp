// The unattended test sale on the demo's 20,000-seat arena section: the driver's timers
// draw seats, create, settle and print orders through the earlier sale windows against the
// server in-process over loopback, without its pause before each sale. One iteration is a
// slice of 5 sales; seats_per_second counts the seats sold, wait_share is the part of the
// time the window thread spent off the processor, waiting on the server.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QPushButton>

#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <string>

#include "zek/autosale/ZEKUITicketOfficeShowTest.h"
#include "zek/autosale/uCDTicketOfficeShowTest.h"
#include "zek/autosale/uUITicketOfficeSearchShowTest.h"
#include "zek/autosale/uUITicketOfficeShowTest.h"
#include "zek/domain/seatmap/ZEKSelectSectionShow.h"
#include "zek/testing/scripts.h"
#include "zek/testing/workstation.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/application.h"
#include "arena_seats.h"

using namespace zek;
using namespace zek::autosale;

namespace {

// CPU time of the calling thread alone, in seconds. Work done by other threads of the process does
// not advance this clock, so wall time minus its growth is the time this thread was not running.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_TestSaleOnTheArena(benchmark::State& state) {
  zek::testing::TZEKWorkstationOptions options;
  options.Now = QDateTime::currentDateTime();
  zek::testing::TZEKWorkstation ws(options);
  TZEKPackageScope packages({ZEKUITicketOfficeShowTest_Package()});
  ws.Server().Exec(std::string("UPDATE ZEK_PRODUCT SET STATUS = '9' WHERE PRODUCTCODE <> '") + zek::bench::kConcert + "'");
  ws.Modals().SetUnscripted(true);
  // Both answers are in place before Button5 is clicked below. The section answer is set from
  // inside the search answer, so it exists only once the search window has been shown.
  zek::testing::ZEKAnswerWhenShown<TUITicketOfficeSearchShowTest>([](TUITicketOfficeSearchShowTest& d) {
    d.Button3->click();
    zek::testing::ZEKAnswerWhenShown<TUISelectSectionShow>([](TUISelectSectionShow& s) {
      s.ChooseSection(zek::bench::kSection);
      s.btnOk->click();
    });
  });
  auto* form = new TUITicketOfficeShowTest(nullptr);
  form->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
  TCDTicketOfficeShowTest& dm = *form->DataModule();
  // The fixed seed repeats the same sequence of draws in every run. A draw lies in 0 to n - 1, so
  // n must be at least 1; n = 10 gives 0 to 9. The lambda is mutable because it owns the generator
  // and advances it.
  dm.Environment.Random = [g = std::mt19937(11)](int n) mutable { return std::uniform_int_distribution<int>(0, n - 1)(g); };
  dm.Environment.Pause = [](int) {};
  dm.Environment.IntervalMs = 1;
  form->show();
  form->Button5->click();

  const auto sold = [&ws] { return ws.Server().QueryInt("SELECT COUNT(*) FROM ZEK_TICKET"); };
  // An order counts only once its GATHERINGTIME is set, so one still in progress does not end a
  // slice.
  const auto orders = [&ws] { return ws.Server().QueryInt("SELECT COUNT(*) FROM ZEK_ORDER_SHOW WHERE GATHERINGTIME IS NOT NULL"); };
  double waited = 0, total = 0;
  std::int64_t seats = 0;
  for (auto _ : state) {
    // The target is relative: with 15 finished orders the slice runs to 20. Both queries run
    // before the clocks start.
    const std::int64_t seatsBefore = sold(), target = orders() + 5;
    const double cpuStart = ThreadSeconds();
    // The slice also ends if FTesting turns false, possibly short of five orders. The rate stays
    // right because seats are counted from the table, not assumed from the number of sales.
    const auto start = std::chrono::steady_clock::now();
    while (orders() < target && dm.FTesting) QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    // A slice of 2.0 s that used 0.5 s of CPU adds 1.5 s.
    waited += seconds - (ThreadSeconds() - cpuStart);
    seats += sold() - seatsBefore;
    ws.Messages().Clear();
  }
  state.counters["seats_per_second"] = total > 0 ? static_cast<double>(seats) / total : 0;
  state.counters["wait_share"] = total > 0 ? waited / total : 0;
  state.SetItemsProcessed(seats);
  form->close();
  QApplication::processEvents();
  // The pointer is global and outlives this function, so it is cleared to leave nothing dangling.
  delete UITicketOfficeSearchShowTest;
  UITicketOfficeSearchShowTest = nullptr;
}
// The fixed count spares the library its trial runs, so the setup above is done once per
// repetition.
BENCHMARK(BM_TestSaleOnTheArena)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads this when the application object is built, so it has to be set first; no display is
  // then needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt sees only the program name, which leaves the benchmark flags in argv for Initialize.
  int qtArgc = 1;
  TZEKApplication app(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
