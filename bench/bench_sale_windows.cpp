// The sale of 10 seats through the sale windows' code: the seat window creates the order,
// the order window gathers and prices it, "收款出票" settles it and draws 10 tickets to the
// PDF printer, against the server in-process over loopback. Timed from the sale to the
// order window closing itself (the seat window's closing refresh left out); wait_share is
// the part of that time the window thread spent off the processor, waiting on the server.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QPushButton>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/domain/seatmap/ZEKSelectSectionShow.h"
#include "zek/testing/workstation.h"
#include "zek/ticketoffice/ZEKUITicketOfficeShow.h"
#include "zek/ticketoffice/uCDTicketOfficeOrderShow.h"
#include "zek/ticketoffice/uCDTicketOfficeShow.h"
#include "zek/ticketoffice/uUITicketOfficeOrderShow.h"
#include "zek/ticketoffice/uUITicketOfficeSearchShow.h"
#include "zek/ticketoffice/uUITicketOfficeShow.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/application.h"
#include "arena_seats.h"

using namespace zek;

namespace {

using namespace zek::bench;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_SaleOfTenSeatsThroughTheWindows(benchmark::State& state) {
  zek::testing::TZEKWorkstationOptions options;
  options.Now = QDateTime::currentDateTime();
  zek::testing::TZEKWorkstation ws(options);
  TZEKPackageScope packages({ZEKUITicketOfficeShow_Package()});
  ws.Modals().Expect<TUITicketOfficeSearchShow>([](TUITicketOfficeSearchShow& d) {
    d.DataModule()->cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text(kConcert));
    d.actOk->Execute();
  });
  ws.Modals().Expect<TUISelectSectionShow>([](TUISelectSectionShow& d) {
    d.ChooseSection(kSection);
    d.accept();
  });
  auto seatWindow = std::make_unique<TUITicketOfficeShow>(nullptr);
  seatWindow->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
  seatWindow->show();
  TCDTicketOfficeShow& seats = *seatWindow->DataModule();

  int sale = 0;
  double waited = 0, total = 0;
  for (auto _ : state) {
    if (sale >= kTenSeatSales) {
      state.SkipWithError("out of seats");
      break;
    }
    for (std::int64_t seat : TenSeats(sale++)) seatWindow->SeatMap->SelectSeat(seat);
    bool printed = false;
    std::chrono::steady_clock::time_point end;
    double cpuEnd = 0;
    ws.Modals().Expect<TUITicketOfficeOrderShow>([&](TUITicketOfficeOrderShow& ui) {
      ui.btnAccountPrint->click();
      end = std::chrono::steady_clock::now();
      cpuEnd = ThreadSeconds();
      printed = !ui.isVisible();
    });
    const double cpuStart = ThreadSeconds();
    const auto start = std::chrono::steady_clock::now();
    seats.actSale->Execute();
    if (!printed) {
      state.SkipWithError("the sale did not print");
      break;
    }
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    waited += seconds - (cpuEnd - cpuStart);
    ws.Messages().Clear();
  }
  state.counters["wait_share"] = total > 0 ? waited / total : 0;
  state.SetItemsProcessed(state.iterations() * 10);
  seatWindow.reset();
  ZEKFreeTicketOfficeSearchDialog();
}
BENCHMARK(BM_SaleOfTenSeatsThroughTheWindows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  PrepareWebEngine();
  int qtArgc = 1;
  TZEKApplication app(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
