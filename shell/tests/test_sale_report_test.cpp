// The client's packages together: an unattended test sale runs through the earlier sale
// windows, and the daily report of that day counts exactly what it sold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "zek/autosale/ZEKUITicketOfficeShowTest.h"
#include "zek/autosale/uCDTicketOfficeShowTest.h"
#include "zek/autosale/uUITicketOfficeSearchShowTest.h"
#include "zek/autosale/uUITicketOfficeShowTest.h"
#include "zek/dailyreport/uCDPerformDailyReport.h"
#include "zek/domain/seatmap/ZEKSelectSectionShow.h"
#include "zek/support/clock.h"
#include "zek/testing/scripts.h"
#include "zek/testing/workstation.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/ZEKWindowRegistry.h"

namespace zek {
namespace {

using namespace zek::autosale;

// The run's result is read twice, once from the server's tables and once from the report, and both
// ticket count and money have to match.
TEST(TestSaleAndDailyReport, TheReportCountsWhatTheRunSold) {
  TZEKPackageScope packages{{ZEKUITicketOfficeShowTest_Package()}};
  zek::testing::TZEKWorkstationOptions options;
  // The run starts at ten in the morning because pauses move the clock forward and the report
  // covers a single day; from there fourteen hours remain before midnight.
  options.Now = QDateTime(QDate::currentDate(), QTime(10, 0, 0));
  zek::testing::TZEKWorkstation ws(options);
  // One performance of one section of two rows on sale.
  ws.Server().Exec(
      "UPDATE ZEK_PRODUCT SET STATUS = '9' WHERE PRODUCTCODE <> '00000001';"
      "DELETE FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE = '00000001' AND (ROWNO > 2 OR SECTIONCODE <> '01');"
      "DELETE FROM ZEK_SECTION_SHOW WHERE PRODUCTCODE = '00000001' AND SECTIONCODE <> '01';");
  ws.Modals().SetUnscripted(true);

  const auto window = FindShellWindow(kTicketOfficeShowTestWindow);
  ASSERT_TRUE(window.has_value());
  auto* form = static_cast<TUITicketOfficeShowTest*>(window->Create(nullptr));
  form->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
  TCDTicketOfficeShowTest& dm = *form->DataModule();
  // The fixed seed 3 repeats the same draws on each run. Both bounds are inclusive, so n = 5 gives
  // 0 to 4, and n must be at least 1.
  dm.Environment.Random = [g = std::mt19937(3)](int n) mutable { return std::uniform_int_distribution<int>(0, n - 1)(g); };
  // A pause moves the clock by its length instead of waiting for it.
  dm.Environment.Pause = [](int ms) { ZEKAdvanceClock(ms); };
  dm.Environment.IntervalMs = 1;
  // Registered before Button5 is clicked, so that the answer is ready when the search window
  // appears.
  zek::testing::ZEKAnswerWhenShown<TUITicketOfficeSearchShowTest>([](TUITicketOfficeSearchShowTest& d) {
    d.Button3->click();
    zek::testing::ZEKAnswerWhenShown<TUISelectSectionShow>([](TUISelectSectionShow& s) {
      s.ChooseSection("01");
      s.btnOk->click();
    });
  });
  form->show();
  form->Button5->click();
  // The window deletes itself when it closes (the search window closed at the run's end may
  // close it): the test stops looking at it then.
  const QPointer<TUITicketOfficeShowTest> alive(form);
  // Remembers the end of the run, because the form, and the action that shows it, may be gone by
  // the time the loop looks.
  bool ended = false;
  QTimer closer;
  closer.setInterval(5);
  // The check of alive has to come first: dm refers to the form's own data module and must not be
  // touched once the form is deleted.
  QObject::connect(&closer, &QTimer::timeout, [&dm, &alive, &ended] {
    if (!alive) return;
    if (dm.actBegin->Enabled()) ended = true;
    if (ended && UITicketOfficeSearchShowTest != nullptr && UITicketOfficeSearchShowTest->isVisible())
      UITicketOfficeSearchShowTest->Button4->click();
  });
  closer.start();
  QElapsedTimer elapsed;
  elapsed.start();
  // Short-circuit order protects dm here as well. The limit is sixty seconds of real time, so a
  // run that hangs fails the assertion below instead of blocking the suite.
  while (alive && !ended && !dm.actBegin->Enabled() && elapsed.elapsed() < 60000)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  closer.stop();
  ASSERT_TRUE(ended || (alive && dm.actBegin->Enabled()));
  if (alive) form->close();
  QApplication::processEvents();

  const std::int64_t tickets = ws.Server().QueryInt("SELECT COUNT(*) FROM ZEK_TICKET");
  // Money is compared in whole hundredths: a sum of 120.50 becomes 12050.
  const std::int64_t money = ws.Server().QueryInt("SELECT CAST(ROUND(SUM(RECEIVABLES) * 100) AS INTEGER) FROM ZEK_ORDER_SHOW");
  // Without a sale, the comparisons below could hold with nothing counted.
  ASSERT_GT(tickets, 0);
  // Every seat the server sells this clerk is gone (the venue's own and reserve seats are not
  // his group's to sell).
  EXPECT_EQ(ws.Server().QueryInt("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE = '00000001' AND STATUS = 'F' "
                                 "AND KIND NOT IN ('X', 'C', 'Z', 'E', 'F', 'K', 'H', 'T')"),
            0);

  TCDPerformDailyReport report;
  report.SetContext(ClientRuntime().LoginContext().AsString());
  // Clears the preselected items of both types. The loop walks a copy of the codes, since
  // DeleteItem changes the selection while it runs.
  for (const auto type : {TStatisticType::ReserveType, TStatisticType::SaleClassType})
    for (const std::string& code : std::vector<std::string>(report.Selected(type))) report.DeleteItem(type, code);
  // The first ten characters of the earliest order's time are its date, so the report asks for the
  // day the server recorded.
  const std::string day = ws.Server().QueryText("SELECT substr(MIN(ORDERHANDLERTIME), 1, 10) FROM ZEK_ORDER_SHOW", "?");
  report.FillReportData({"00000001"}, day + " 00:00:00", day + " 23:59:59");
  std::int64_t reportTickets = 0;
  double reportMoney = 0;
  for (report.cdsSaleReport.First(); !report.cdsSaleReport.Eof(); report.cdsSaleReport.Next()) {
    reportTickets += report.cdsSaleReport.FieldByName("TicketNum").AsInteger();
    reportMoney += report.cdsSaleReport.FieldByName("Money").AsFloat();
  }
  EXPECT_EQ(reportTickets, tickets);
  // Rounding absorbs binary fractions: 0.1 + 0.2 times 100 is slightly more than 30 and becomes
  // 30.
  EXPECT_EQ(static_cast<std::int64_t>(std::llround(reportMoney * 100)), money);
}

}  // namespace
}  // namespace zek
