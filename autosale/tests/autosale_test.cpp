// The test sale opened from the shell's window list and driven offscreen against the
// server: whole unattended runs on a virtual clock, the clock's window, and the earlier
// edition's seat filter and price arithmetic.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zek/autosale/ZEKUITicketOfficeShowTest.h"
#include "zek/autosale/uCDTicketOfficeOrderShowTest.h"
#include "zek/autosale/uCDTicketOfficeShowTest.h"
#include "zek/autosale/uUITicketOfficeBookShowTest.h"
#include "zek/autosale/uUITicketOfficeOrderShowTest.h"
#include "zek/autosale/uUITicketOfficeSearchShowTest.h"
#include "zek/autosale/uUITicketOfficeShowTest.h"
#include "zek/domain/sale/ZEKSeatRows.h"
#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/domain/seatmap/ZEKSelectSectionShow.h"
#include "zek/domain/sale/ZEKSaleTexts.h"
#include "zek/support/printer.h"
#include "zek/testing/grid_texts.h"
#include "zek/testing/workstation.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/ZEKWindowRegistry.h"

namespace zek::autosale {
namespace {

namespace fs = std::filesystem;

// Today at ten: the demo's performances lie ahead of it.
zek::testing::TZEKWorkstationOptions Options() {
  zek::testing::TZEKWorkstationOptions o;
  o.Server = [](TZEKAppServerOptions& s) { s.login.requireSession = true; };
  o.Now = QDateTime(QDate::currentDate(), QTime(10, 0, 0));
  return o;
}

std::size_t SpoolCount() {
  std::size_t n = 0;
  if (fs::is_directory(ZEKSpoolFolder()))
    for (const auto& entry : fs::directory_iterator(ZEKSpoolFolder())) n += entry.path().extension() == ".pdf";
  return n;
}

// The first free seats of kind "N" of the first performance's first section.
std::vector<std::int64_t> FreeSeats(zek::testing::TZEKWorkstation& ws, int count, const std::string& level = "") {
  const std::string text = ws.Server().QueryText(
      "SELECT group_concat(SEATCODE) FROM (SELECT SEATCODE FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE = '00000001' AND "
      "SECTIONCODE = '01' AND KIND = 'N' AND STATUS = 'F'" +
          (level.empty() ? std::string() : " AND PRICELEVEL = '" + level + "'") + " ORDER BY SEATCODE LIMIT " +
          std::to_string(count) + ")",
      "");
  std::vector<std::int64_t> seats;
  for (const QString& code : QString::fromStdString(text).split(',', Qt::SkipEmptyParts)) seats.push_back(code.toLongLong());
  return seats;
}

class TestSale : public ::testing::Test {
protected:
  TestSale() {
    // Two small performances listed: the first with its three sections cut to two rows, the
    // second with one section; the others are off sale.
    ws_.Server().Exec(
        "UPDATE ZEK_PRODUCT SET STATUS = '9' WHERE PRODUCTCODE IN ('00000003', '00000004');"
        "DELETE FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE IN ('00000001', '00000002') AND ROWNO > 2;"
        "DELETE FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE = '00000002' AND SECTIONCODE <> "
        "(SELECT MIN(SECTIONCODE) FROM ZEK_SECTION_SHOW WHERE PRODUCTCODE = '00000002');"
        "DELETE FROM ZEK_SECTION_SHOW WHERE PRODUCTCODE = '00000002' AND SECTIONCODE <> "
        "(SELECT MIN(SECTIONCODE) FROM ZEK_SECTION_SHOW WHERE PRODUCTCODE = '00000002');");
    ws_.Modals().SetUnscripted(true);
  }
  ~TestSale() override {
    if (form_) form_->close();
    form_.release();  // it frees itself when closed
    QApplication::processEvents();
  }

  // The window from the shell's list; its search window takes the first performance.
  void Open() {
    const auto window = FindShellWindow(kTicketOfficeShowTestWindow);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->Caption, "演出售票测试- 选择座位");
    form_.reset(static_cast<TUITicketOfficeShowTest*>(window->Create(nullptr)));
    form_->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
    dm_ = form_->DataModule();
    std::mt19937 generator(7);
    dm_->Environment.Random = [generator](int n) mutable { return std::uniform_int_distribution<int>(0, n - 1)(generator); };
    dm_->Environment.Pause = [](int ms) { ZEKAdvanceClock(ms); };
    dm_->Environment.IntervalMs = 1;
    // The clerk takes the first performance and its first section.
    zek::testing::ZEKAnswerWhenShown<TUITicketOfficeSearchShowTest>([](TUITicketOfficeSearchShowTest& d) {
      d.Button3->click();
      zek::testing::ZEKAnswerWhenShown<TUISelectSectionShow>([](TUISelectSectionShow& s) {
        s.cdsSection.First();
        s.ChooseSection(s.cdsSection.FieldByName("SECTIONCODE").AsString());
        s.btnOk->click();
      });
    });
    form_->show();
    QApplication::processEvents();
  }

  // Runs the event loop until the run is over (or a minute has passed).
  void WaitForEnd() {
    // At the end of the list the search window stays open until the operator closes it.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [this] {
      if (dm_->actBegin->Enabled() && UITicketOfficeSearchShowTest != nullptr && UITicketOfficeSearchShowTest->isVisible())
        UITicketOfficeSearchShowTest->Button4->click();
    });
    closer.start();
    QElapsedTimer elapsed;
    elapsed.start();
    while (!dm_->actBegin->Enabled() && elapsed.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(dm_->actBegin->Enabled()) << "the run did not end";
  }

  std::vector<std::string> Prompts(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& r : ws_.Messages().Records())
      if (r.Text == text) out.push_back(r.Title);
    return out;
  }

  std::int64_t Count(const std::string& sql) { return ws_.Server().QueryInt(sql); }

  // The clerk selects the first `count` free seats of kind "N" (of a level) of the first
  // performance's first section on the map; order windows then run under the modal script.
  void SelectFreeSeats(std::vector<std::int64_t>& seats, int count, const std::string& level = "") {
    ws_.Modals().SetUnscripted(false);
    seats = FreeSeats(ws_, count, level);
    ASSERT_EQ(seats.size(), static_cast<std::size_t>(count));
    for (const std::int64_t seat : seats) ASSERT_TRUE(form_->SeatMap->SelectSeat(seat));
  }

  TZEKPackageScope packages_{{ZEKUITicketOfficeShowTest_Package()}};
  zek::testing::TZEKWorkstation ws_{Options()};
  std::unique_ptr<TUITicketOfficeShowTest> form_;
  TCDTicketOfficeShowTest* dm_ = nullptr;
};

// Free seats of those performances that the server sells the demo clerk: the ordinary
// kinds, the venue's own for the venue's group, other kinds for the creator's group; never
// reserve seats without their privilege.
std::string SellableSeats(const std::string& products) {
  const std::string group = "(SELECT GROUPCODE FROM ZEK_USER WHERE USERCODE = '" + std::string(kZEKDemoUserCode) + "')";
  return "SELECT COUNT(*) FROM ZEK_SEAT_SHOW s JOIN ZEK_PRODUCT p ON p.NODECODE = s.NODECODE AND "
         "p.PRODUCTCODE = s.PRODUCTCODE WHERE s.PRODUCTCODE IN (" + products + ") AND s.STATUS = 'F' AND "
         "(s.KIND IN ('N', 'W') OR (s.KIND = 'Z' AND p.PLACEGROUP = " + group + ") OR "
         "(s.KIND NOT IN ('N', 'W', 'Z', 'X', 'C', 'E', 'F', 'K', 'H', 'T') AND p.CREATEGROUP = " + group + "))";
}

TEST_F(TestSale, AWholeRunSellsEverySeatAndEnds) {
  Open();
  ASSERT_EQ(dm_->ProductCode, "00000001");
  ASSERT_FALSE(dm_->SectionCode.empty());  // drawn, not asked for
  const std::int64_t offered = Count(SellableSeats("'00000001', '00000002'"));
  ASSERT_GT(offered, 0);
  form_->Button5->click();
  EXPECT_FALSE(dm_->actBegin->Enabled());
  WaitForEnd();

  const auto& records = ws_.Messages().Records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().Title + ":" + records.back().Text, "操作提示:所有测试演出票已售完，测试结束");
  EXPECT_FALSE(dm_->FTesting);
  // Every offerable seat of both performances was sold, in settled orders with one ticket each.
  EXPECT_EQ(Count(SellableSeats("'00000001', '00000002'")), 0);
  const std::int64_t orders = Count("SELECT COUNT(*) FROM ZEK_ORDER_SHOW WHERE GATHERINGTIME IS NOT NULL");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_ORDER_SHOW"), orders) << "an order was left unsettled";
  EXPECT_EQ(static_cast<std::int64_t>(Prompts("出票完毕!").size()), orders);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_TICKET"), offered);
  EXPECT_EQ(Count("SELECT SUM(SEATCOUNT) FROM ZEK_ORDER_SHOW"), offered);
  EXPECT_EQ(static_cast<std::int64_t>(SpoolCount()), offered);
  EXPECT_TRUE(dm_->RunLog.empty()) << dm_->RunLog.front();
  for (const auto& r : records) EXPECT_NE(r.Kind, TZEKMessageKind::Error) << r.Text;
}

// The second performance refuses the clerk: the warning is logged and the run ends with the
// list instead of waiting for somebody to answer it.
TEST_F(TestSale, APerformanceWithoutRightsIsPassedOver) {
  ws_.Server().Exec("DELETE FROM ZEK_PRODUCT_PRIVILEGE WHERE PRODUCTCODE = '00000002'");
  Open();
  form_->Button5->click();
  WaitForEnd();
  EXPECT_EQ(Prompts("您无权对本次演出进行“售票和预定”操作!"), std::vector<std::string>{"警告"});
  ASSERT_EQ(dm_->RunLog.size(), 1u);
  EXPECT_NE(dm_->RunLog[0].find("00000002"), std::string::npos) << dm_->RunLog[0];
  EXPECT_EQ(ws_.Messages().Records().back().Text, "所有测试演出票已售完，测试结束");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_ORDER_SHOW WHERE PRODUCTCODE = '00000002'"), 0);
  EXPECT_EQ(Count(SellableSeats("'00000001'")), 0);
}

// The run's end comes while the order window of its last sale is open: that order gives its
// seats back and its window closes, instead of holding them until somebody comes.
TEST_F(TestSale, TheEndOfARunReleasesTheOrderItWasMaking) {
  Open();
  form_->DBDateTimeEditEh1->setTime(QTime(10, 0, 0));
  form_->DBDateTimeEditEh2->setTime(QTime(10, 30, 0));
  std::string orderCode;
  zek::testing::ZEKAnswerWhenShown<TUITicketOfficeOrderShowTest>([&](TUITicketOfficeOrderShowTest& w) {
    orderCode = w.DataModule().OrderCode;
    // The clock passes the end before the driver's next step reaches "收款出票".
    dm_->Timer1.SetEnabled(false);
    ws_.AdvanceClock(3600 * 1000);
  });
  // Should the order window outlive the run, it is noted and closed, so the test goes on.
  bool leftOpen = false;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (dm_->actBegin->Enabled() && UITicketOfficeOrderShowTest != nullptr && UITicketOfficeOrderShowTest->isVisible()) {
      leftOpen = true;
      UITicketOfficeOrderShowTest->Button2->click();
    }
  });
  watch.start();
  form_->Button5->click();
  WaitForEnd();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  ASSERT_FALSE(orderCode.empty());
  EXPECT_FALSE(leftOpen) << "the run ended with its order window open";
  EXPECT_EQ(UITicketOfficeOrderShowTest, nullptr);
  EXPECT_EQ(Prompts("测试结束！"), std::vector<std::string>{"操作提示"});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE ORDERCODE = '" + orderCode + "'"), 0);
  EXPECT_EQ(ws_.Server().QueryText("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + orderCode + "'", ""),
            "C");
  // No other order of the run is left holding seats either.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_ORDER_SHOW WHERE GATHERINGTIME IS NULL AND ORDERSTATUS <> 'C'"), 0);
}

// The box office's money is used up: every settlement is refused. A performance refused
// again and again is passed over and logged, and the run ends with the list instead of
// creating and releasing orders for ever.
TEST_F(TestSale, APerformanceWhoseSalesAreRefusedIsPassedOver) {
  ws_.Server().Exec("UPDATE ZEK_GROUP_MAXSALEMONEY SET MAXSALEMONEY = ACTUALSALEMONEY + 1 WHERE GROUPCODE = '00001'");
  Open();
  form_->Button5->click();
  WaitForEnd();
  ASSERT_EQ(dm_->RunLog.size(), 2u);
  for (const auto& [entry, product] : {std::pair{dm_->RunLog[0], "00000001"}, std::pair{dm_->RunLog[1], "00000002"}}) {
    EXPECT_NE(entry.find("passed over performance " + std::string(product)), std::string::npos) << entry;
    EXPECT_NE(entry.find("refused 3 times"), std::string::npos) << entry;
  }
  EXPECT_EQ(ws_.Messages().Records().back().Text, "所有测试演出票已售完，测试结束");
  // Nothing sold, every refused order gave its seats back.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_TICKET"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_ORDER_SHOW WHERE GATHERINGTIME IS NULL AND ORDERSTATUS <> 'C'"), 0);
  // Three refusals in a row pass a performance over; a sale already under way in a nested
  // tick when the third comes may add one more, on a loaded machine.
  const auto refused = Prompts("不能售票，原因如下：销售金额不能超过代理点最高售票金额！").size();
  EXPECT_GE(refused, 6u);
  EXPECT_LE(refused, 8u);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_ORDER_SHOW WHERE ORDERSTATUS = 'C'"), static_cast<std::int64_t>(refused));
}

// The demo's own test sale may sell every demo seat: the city box office's money limit
// covers them all at their prices.
TEST_F(TestSale, TheDemoLimitCoversEveryDemoSeat) {
  const std::int64_t faceValue = ws_.Server().QueryInt(
      "SELECT CAST(SUM(p.PRICE) AS INTEGER) FROM ZEK_SEAT_SHOW s JOIN ZEK_PRODUCTPRICE_SHOW p ON "
      "p.NODECODE = s.NODECODE AND p.PRODUCTCODE = s.PRODUCTCODE AND p.PRICELEVEL = s.PRICELEVEL");
  EXPECT_GT(faceValue, 12000000);  // the arena's 20,000 seats among them
  EXPECT_LE(faceValue, ws_.Server().QueryInt("SELECT CAST(MAXSALEMONEY AS INTEGER) FROM ZEK_GROUP_MAXSALEMONEY "
                                             "WHERE GROUPCODE = (SELECT GROUPCODE FROM ZEK_USER WHERE USERCODE = '" +
                                             std::string(kZEKDemoUserCode) + "')"));
}

TEST_F(TestSale, TheClockKeepsTheRunInsideItsWindow) {
  Open();
  form_->DBDateTimeEditEh1->setTime(QTime(11, 0, 0));
  form_->DBDateTimeEditEh2->setTime(QTime(11, 0, 5));
  form_->Button5->click();
  for (int i = 0; i < 50; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_ORDER_SHOW"), 0);  // before the start: no sale
  EXPECT_FALSE(dm_->actBegin->Enabled());
  ws_.AdvanceClock(3600 * 1000 + 10 * 1000);  // past the end
  WaitForEnd();
  EXPECT_EQ(Prompts("测试结束！"), std::vector<std::string>{"操作提示"});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_ORDER_SHOW"), 0);
}

// A clerk's own sale in the same windows: no seats are drawn for him, a product without
// sale classes is sold under the node's sale sorts (listed by their text, the one chosen
// applied), and an order window closed by its title bar gives its seats back.
TEST_F(TestSale, AClerksSaleUnderSaleSortsAndAClosedOrderWindow) {
  ws_.Server().Exec("DELETE FROM ZEK_SALECLASS_LEVEL WHERE PRODUCTCODE = '00000001';"
                    "DELETE FROM ZEK_SALECLASS_PRIVILEGE WHERE PRODUCTCODE = '00000001';"
                    "DELETE FROM ZEK_SALECLASS WHERE PRODUCTCODE = '00000001';"
                    "INSERT INTO ZEK_SALESORT (NODECODE, OWNERCODE, SORTCODE, DISCOUNT, DOMAINCODE, CNAME, ENAME) "
                    "VALUES ('01', '00001', '02', 50, '1', '学生票', 'Student'), "
                    "('01', '00001', '03', 80, '1', '团体票', 'Group');");
  Open();
  ASSERT_EQ(dm_->SectionCode, "01");
  // The demo's clerk sells for the product's creator group.
  ASSERT_FALSE(dm_->cdsSeat.IsEmpty());
  EXPECT_EQ(dm_->cdsSeat.FieldByName("IsEntrepreneur").AsString(), "Y");
  ws_.Modals().SetUnscripted(false);
  const auto freeSeats = [this] {
    return Count("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE = '00000001' AND STATUS = 'F'");
  };
  const std::int64_t before = freeSeats();
  const std::string seats = ws_.Server().QueryText(
      "SELECT group_concat(SEATCODE) FROM (SELECT SEATCODE FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE = '00000001' AND "
      "SECTIONCODE = '01' AND KIND = 'N' AND STATUS = 'F' ORDER BY SEATCODE LIMIT 3)",
      "");
  const auto select = [&] {
    for (const QString& code : QString::fromStdString(seats).split(','))
      ASSERT_TRUE(form_->SeatMap->SelectSeat(code.toLongLong()));
  };

  select();
  std::vector<std::string> sorts;
  TZEKMoney full = 0, student = 0;
  ws_.Modals().Expect<TUITicketOfficeOrderShowTest>([&](TUITicketOfficeOrderShowTest& w) {
    EXPECT_EQ(w.Caption(), "演出售票测试 - 售票");
    EXPECT_EQ(w.tab_SaleClass->text().toStdString(), "销售类别");
    for (int i = 0; i < w.lcbSaleSort->count(); ++i) sorts.push_back(w.lcbSaleSort->itemText(i).toStdString());
    EXPECT_EQ(w.lcbSaleSort->currentText().toStdString(), " 售票 | 普通票");
    full = w.DataModule().Receivables();
    // The clerk chooses the student sort: half the price is due.
    for (int i = 0; i < w.lcbSaleSort->count(); ++i)
      if (w.lcbSaleSort->itemText(i).toStdString() == " 售票 | 学生票") w.lcbSaleSort->ChooseEntry(i);
    EXPECT_EQ(w.EdtDiscount->text().toStdString(), "50");
    student = w.DataModule().Receivables();
    w.DBERealPrice->selectAll();
    w.DBERealPrice->insert(QString::fromStdString(ZEKCurrencyToString(student)));
    w.Button1->click();
  });
  form_->btnSale->click();
  // In the order of their texts' code-page bytes, not of their codes.
  EXPECT_EQ(sorts, (std::vector<std::string>{" 售票 | 普通票", " 售票 | 团体票", " 售票 | 学生票", " 提票 | 提票",
                                              " 赠票 | 赠票"}));
  EXPECT_GT(full, 0);
  EXPECT_EQ(student, full / 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_ORDER_SHOW WHERE RECEIVABLES = " + ZEKCurrencyToString(full / 2)), 1);
  EXPECT_EQ(before - freeSeats(), 3);  // only the clerk's seats
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_TICKET"), 3);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_ORDER_SHOW WHERE GATHERINGTIME IS NOT NULL"), 1);

  // Three more seats, and the window closed by its title bar.
  const std::string next = ws_.Server().QueryText(
      "SELECT group_concat(SEATCODE) FROM (SELECT SEATCODE FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE = '00000001' AND "
      "SECTIONCODE = '01' AND KIND = 'N' AND STATUS = 'F' ORDER BY SEATCODE LIMIT 3)",
      "");
  for (const QString& code : QString::fromStdString(next).split(','))
    ASSERT_TRUE(form_->SeatMap->SelectSeat(code.toLongLong()));
  ws_.Modals().Expect<TUITicketOfficeOrderShowTest>([&](TUITicketOfficeOrderShowTest& w) { w.close(); });
  form_->btnSale->click();
  EXPECT_EQ(before - freeSeats(), 3) << "the closed window's seats are still held";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_TICKET"), 3);

  // A booking offers neither pick-up nor gift sorts, and is saved under the regular one.
  ASSERT_TRUE(form_->SeatMap->SelectSeat(QString::fromStdString(next).split(',').front().toLongLong()));
  std::vector<std::string> bookingSorts;
  ws_.Modals().Expect<TUITicketOfficeBookShowTest>([&](TUITicketOfficeBookShowTest& w) {
    for (int i = 0; i < w.lcbSaleSort->count(); ++i) bookingSorts.push_back(w.lcbSaleSort->itemText(i).toStdString());
    EXPECT_EQ(w.lcbSaleSort->currentText().toStdString(), " 售票 | 普通票");
    w.edtTel->insert("13800000000");
    w.Button1->click();
  });
  form_->btnBook->click();
  EXPECT_EQ(bookingSorts, (std::vector<std::string>{" 售票 | 普通票", " 售票 | 团体票", " 售票 | 学生票"}));
  EXPECT_EQ(ws_.Server().QueryText("SELECT SALESORT FROM ZEK_ORDER_CLIENT_SHOW", "<none>"), "01");
}

// A clerk's booking: neither name nor telephone is refused, a telephone alone is saved.
TEST_F(TestSale, ABookingTakesATelephoneWithoutAName) {
  Open();
  ws_.Modals().SetUnscripted(false);
  const std::string seat = ws_.Server().QueryText(
      "SELECT MIN(SEATCODE) FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE = '00000001' AND SECTIONCODE = '01' AND KIND = 'N' AND "
      "STATUS = 'F'",
      "");
  ASSERT_TRUE(form_->SeatMap->SelectSeat(std::stoll(seat)));
  dm_->ActionList1->UpdateActions();
  ASSERT_TRUE(dm_->actBook->Enabled());
  ws_.Modals().Expect<TUITicketOfficeBookShowTest>([&](TUITicketOfficeBookShowTest& w) {
    EXPECT_EQ(w.Caption(), "演出售票测试-预订");
    w.Button1->click();
    EXPECT_TRUE(w.isVisible());
    w.edtTel->insert("13800000000");
    w.Button1->click();
  });
  form_->btnBook->click();
  EXPECT_EQ(Prompts("客户信息不能为空!"), std::vector<std::string>{"提示信息"});
  EXPECT_EQ(Prompts("订票完毕!"), std::vector<std::string>{"操作提示"});
  EXPECT_EQ(ws_.Server().QueryText("SELECT o.ISFOREBOOK || c.TEL FROM ZEK_ORDER_SHOW o JOIN ZEK_ORDER_CLIENT_SHOW c ON "
                                   "c.ORDERCODE = o.ORDERCODE",
                                   "<none>"),
            "Y13800000000");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE SEATCODE = " + seat + " AND STATUS = 'F'"), 0);
}

// How the order windows name a seat: section, floor, row, seat number, extra seat, level, price.
std::vector<std::string> SeatLines(zek::testing::TZEKWorkstation& ws, const std::vector<std::int64_t>& seats) {
  std::vector<std::string> lines;
  for (const std::int64_t seat : seats)
    lines.push_back(ws.Server().QueryText(
        "SELECT sec.CNAME || '|' || f.NAME || '|' || r.NAME || '|' || s.SEATNO || '|' || s.ISADDITION || '|' || "
        "s.PRICELEVEL || '|' || CAST(p.PRICE AS INTEGER) FROM ZEK_SEAT_SHOW s "
        "JOIN ZEK_SECTION_SHOW sec ON sec.PRODUCTCODE = s.PRODUCTCODE AND sec.SECTIONCODE = s.SECTIONCODE "
        "JOIN ZEK_FLOOR_SHOW f ON f.PRODUCTCODE = s.PRODUCTCODE AND f.SECTIONCODE = s.SECTIONCODE AND f.FLOORNO = s.FLOORNO "
        "JOIN ZEK_ROW_SHOW r ON r.PRODUCTCODE = s.PRODUCTCODE AND r.SECTIONCODE = s.SECTIONCODE AND "
        "r.FLOORNO = s.FLOORNO AND r.ROWNO = s.ROWNO "
        "JOIN ZEK_PRODUCTPRICE_SHOW p ON p.PRODUCTCODE = s.PRODUCTCODE AND p.PRICELEVEL = s.PRICELEVEL "
        "WHERE s.PRODUCTCODE = '00000001' AND s.SEATCODE = " + std::to_string(seat),
        "<none>"));
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The order window a clerk sells in: the order with its number, time, seat count and total,
// the seats named in "座位信息", the sale options and the face options, the amount paid with
// the change, the time the order took, and after "收款出票" the progress of the printing.
TEST_F(TestSale, TheOrderWindowShowsTheOrderItsSeatsAndItsSettlement) {
  Open();
  std::vector<std::int64_t> seats;
  ASSERT_NO_FATAL_FAILURE(SelectFreeSeats(seats, 3));
  std::string orderCode;
  ws_.Modals().Expect<TUITicketOfficeOrderShowTest>([&](TUITicketOfficeOrderShowTest& w) {
    orderCode = w.DataModule().OrderCode;
    const std::string due = ZEKCurrencyToString(w.DataModule().Receivables());
    EXPECT_EQ(w.lblBanner->text().toStdString(), "演出售票-售票      座位已订，请收款出票，释放座位请按“关闭”按钮");
    EXPECT_EQ(w.gbOrder->title().toStdString(), "订单信息");
    EXPECT_EQ(w.lblOrderCode->Caption(), orderCode);
    EXPECT_EQ(w.lblProductName->text().toStdString(), dm_->FullProductName);
    EXPECT_FALSE(w.lblCreateTime->Caption().empty());
    EXPECT_EQ(w.lblSeatCount->Caption(), "3");
    EXPECT_EQ(w.lbPrice->text().toStdString(), due);
    EXPECT_EQ(w.gbSaleOption->title().toStdString(), "售票选项");
    EXPECT_EQ(w.tab_SaleClass->text().toStdString(), "销售政策");
    EXPECT_TRUE(w.lcbSaleClass->isVisibleTo(&w));
    EXPECT_FALSE(w.lcbSaleSort->isVisibleTo(&w));
    EXPECT_EQ(w.lcbSaleClass->Text(), " 售票 | 普通票");
    EXPECT_EQ(w.lblTotal->text().toStdString(), due);
    EXPECT_EQ(w.gbFace->title().toStdString(), "票面");
    EXPECT_EQ(w.cbPrintPrice->text().toStdString() + w.rbFormerlyPrice->text().toStdString() +
                  w.rbDiscountPrice->text().toStdString(),
              "打印票价原价折扣后票价");
    EXPECT_EQ(w.lbChange->text().toStdString(), "0");
    // The time the order's creation took, handed over by the seat window.
    EXPECT_EQ(w.lblTime->text().toStdString(), ZEKOrderUsedTimeText(dm_->CreateOrderTime));
    EXPECT_EQ(w.gbSeats->title().toStdString(), "座位信息");
    EXPECT_EQ(zek::testing::ZEKGridTitles(*w.grdSeats),
              (std::vector<std::string>{"分区", "楼层", "排", "座位", "加座", "票价等级", "票价"}));
    EXPECT_EQ(Sorted(zek::testing::ZEKGridRows(*w.grdSeats)), SeatLines(ws_, seats));
    EXPECT_TRUE(w.grdSeats->ShowsAsCheckMark(w.grdSeats->FindColumn("ISADDITION"))) << "加座 is a check mark";

    // The clerk is paid 100 more than due and sees the change.
    w.DBERealPrice->selectAll();
    QTest::keyClicks(w.DBERealPrice, QString::fromStdString(ZEKCurrencyToString(w.DataModule().Receivables() + 100 * kZEKMoneyUnit)));
    EXPECT_EQ(w.lbChange->text().toStdString(), "100");
    w.Button1->click();
    // Settled and printed: the window shows the last ticket and the time the settlement took.
    EXPECT_EQ(w.lblProgress->text().toStdString().rfind("正在打印： ", 0), 0u) << w.lblProgress->text().toStdString();
    EXPECT_EQ(w.pbProgress->maximum(), 3);
    EXPECT_EQ(w.pbProgress->value(), 3);
    EXPECT_EQ(w.lblTime->text().toStdString().rfind("耗时 ", 0), 0u);
  });
  form_->btnSale->click();
  ASSERT_FALSE(orderCode.empty());
  EXPECT_EQ(Prompts("出票完毕!"), std::vector<std::string>{"操作提示"});
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_TICKET"), 3);
}

// The free discount keeps the money's four decimals: 33 % of three seats at 380 is 376.2,
// recorded as that (a sum of floating-point prices recorded 376.20000000000005).
TEST_F(TestSale, AFreeDiscountIsSettledAtItsExactAmount) {
  Open();
  std::vector<std::int64_t> seats;
  ASSERT_NO_FATAL_FAILURE(SelectFreeSeats(seats, 3, "A"));
  ws_.Modals().Expect<TUITicketOfficeOrderShowTest>([&](TUITicketOfficeOrderShowTest& w) {
    ASSERT_TRUE(w.EdtDiscount->isEnabled());
    w.EdtDiscount->selectAll();
    QTest::keyClicks(w.EdtDiscount, "33");
    EXPECT_EQ(w.lblTotal->text().toStdString(), "376.2");
    EXPECT_EQ(w.DBERealPrice->text().toStdString(), "376.2");
    w.Button1->click();
  });
  form_->btnSale->click();
  EXPECT_EQ(ws_.Server().QueryText("SELECT RECEIVABLES FROM ZEK_ORDER_SHOW", "<none>"), "376.2");
  EXPECT_EQ(ws_.Server().QueryText("SELECT group_concat(TICKETPRICE || '/' || TOTALPRICE) FROM ZEK_ORDER_DISCOUNT_SHOW "
                                   "WHERE SEATAMOUNT > 0",
                                   "<none>"),
            "125.4/376.2");
}

// The booking window: the order and its seats, the ticket's options under "票张信息", the
// buyer under "顾客信息" with a choice of two for 性别 and the client levels in 级别; what the
// clerk enters is what is booked.
TEST_F(TestSale, TheBookingWindowTakesTheBuyerAsTheClerkEntersHim) {
  Open();
  std::vector<std::int64_t> seats;
  ASSERT_NO_FATAL_FAILURE(SelectFreeSeats(seats, 2));
  dm_->ActionList1->UpdateActions();
  ASSERT_TRUE(dm_->actBook->Enabled());
  ws_.Modals().Expect<TUITicketOfficeBookShowTest>([&](TUITicketOfficeBookShowTest& w) {
    EXPECT_EQ(w.Caption(), "演出售票测试-预订");
    EXPECT_EQ(w.lblBanner->text().toStdString(),
              "演出售票-预订      座位已订，请确认预订，放弃预订该座位请按“关闭”按钮");
    EXPECT_EQ(w.gbOrder->title().toStdString(), "订单信息");
    EXPECT_EQ(w.lblOrderCode->Caption(), w.BookModule().OrderCode);
    EXPECT_EQ(w.lblSeatCount->Caption(), "2");
    EXPECT_EQ(w.gbSaleOption->title().toStdString(), "票张信息");
    EXPECT_EQ(w.tab_SaleClass->text().toStdString(), "销售政策");
    EXPECT_EQ(w.gbFace->parentWidget(), w.gbSaleOption);
    EXPECT_EQ(w.gbClient->title().toStdString(), "顾客信息");
    EXPECT_EQ(w.DBERealPrice, nullptr);  // nothing is paid for a booking
    std::vector<std::string> captions;
    for (QLabel* label : w.gbClient->findChildren<QLabel*>()) captions.push_back(label->text().toStdString());
    EXPECT_EQ(Sorted(captions), Sorted({"姓  名", "电  话", "地  址", "级  别"}));
    EXPECT_EQ(w.rgSex->title().toStdString(), "性  别");
    std::vector<std::string> sexes;
    for (QRadioButton* b : w.rgSex->findChildren<QRadioButton*>()) {
      sexes.push_back(b->text().toStdString());
      EXPECT_FALSE(b->isChecked());
    }
    EXPECT_EQ(sexes, (std::vector<std::string>{"男", "女"}));
    std::vector<std::string> levels;
    for (int i = 0; i < w.lcbClientLevel->EntryCount(); ++i) levels.push_back(w.lcbClientLevel->itemText(i).toStdString());
    EXPECT_EQ(levels, (std::vector<std::string>{"大客户", "重要", "普通"}));
    EXPECT_EQ(w.lcbClientLevel->Text(), "大客户");
    EXPECT_EQ(w.gbSeats->title().toStdString(), "座位信息");
    EXPECT_EQ(Sorted(zek::testing::ZEKGridRows(*w.grdSeats)), SeatLines(ws_, seats));

    // Chinese comes through the input method, as a whole text.
    w.edtName->insert(QString::fromUtf8("张三"));
    w.edtAddress->insert(QString::fromUtf8("北京路1号"));
    w.rbWoman->click();
    w.lcbClientLevel->ChooseEntry(2);
    w.Button1->click();
  });
  form_->btnBook->click();
  EXPECT_EQ(Prompts("订票完毕!"), std::vector<std::string>{"操作提示"});
  EXPECT_EQ(ws_.Server().QueryText("SELECT CNAME || '|' || SEX || '|' || CLIENTLEVEL || '|' || CADDRESS || '|' || SALESORT "
                                   "FROM ZEK_ORDER_CLIENT_SHOW",
                                   "<none>"),
            "张三|F|3|北京路1号|01");
}

// A user of level "A" sells by the grants of his own level: a class granted to level "C"
// only is not for him. Once it applies (to everybody), its discount and print rights are
// those of level "C".
TEST_F(TestSale, LevelAIsNotLevelCForTheSaleClassesButForTheirRights) {
  ws_.Server().Exec("UPDATE ZEK_USER SET USERLEVEL = 'A' WHERE USERCODE = 'admin'");
  ws_.LogIn("admin");
  const struct {
    bool everybody;  // the classes are granted to (SYSTEM) besides levels C and G
    bool window;
    bool discountEditable;
  } cases[] = {{false, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.everybody ? "granted to everybody" : "granted to C and G only");
    if (!c.everybody)
      ws_.Server().Exec("DELETE FROM ZEK_SALECLASS_PRIVILEGE WHERE PRODUCTCODE = '00000001' AND OBJECTCODE = '(SYSTEM)'");
    else
      ws_.Server().Exec("INSERT INTO ZEK_SALECLASS_PRIVILEGE (NODECODE, PRODUCTCODE, OBJECTCODE, GROUPCODE, SALECLASSCODE, "
                        "SALECLASSLEVEL, CHANGEDISCOUNT, CHANGEPRINT, OBJECTTYPE) SELECT NODECODE, PRODUCTCODE, '(SYSTEM)', "
                        "GROUPCODE, SALECLASSCODE, SALECLASSLEVEL, 'N', 'N', 'D' FROM ZEK_SALECLASS_PRIVILEGE "
                        "WHERE PRODUCTCODE = '00000001' AND OBJECTCODE = 'C'");
    Open();
    ASSERT_EQ(dm_->ctx.LoginUserLevel(), "A");
    std::vector<std::int64_t> seats;
    ASSERT_NO_FATAL_FAILURE(SelectFreeSeats(seats, 2));
    bool shown = false, editable = false;
    if (c.window)
      ws_.Modals().Expect<TUITicketOfficeOrderShowTest>([&](TUITicketOfficeOrderShowTest& w) {
        shown = true;
        editable = w.EdtDiscount->isEnabled();
        w.Button2->click();
      });
    const std::size_t before = Prompts("没有合适的销售政策出票！").size();
    form_->btnSale->click();
    EXPECT_EQ(shown, c.window);
    EXPECT_EQ(editable, c.discountEditable);
    EXPECT_EQ(Prompts("没有合适的销售政策出票！").size() - before, c.window ? 0u : 1u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE = '00000001' AND STATUS <> 'F' AND "
                    "ORDERCODE IS NOT NULL AND ORDERCODE <> ''"),
              0);
    form_->close();
    form_.release();
    QApplication::processEvents();
    ws_.Modals().SetUnscripted(true);
  }
}

// The section picture named in PIC.CFG opens with the first section when CONFIGURE.CONF
// asks for it, and its button hides and shows it again.
TEST_F(TestSale, TheSectionPictureOpensWithTheSectionAndItsButtonTogglesIt) {
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(Qt::red);
  fs::create_directories(ws_.Home().File("images"));
  ASSERT_TRUE(picture.save(QString::fromStdString(ws_.Home().File("images/map.png"))));
  ws_.Home().Write("PIC.CFG", "[Picture]\r\nName=map.png\r\n");
  ws_.Home().Write("CONFIGURE.CONF", "[Sections]\r\nShowMAPKPIC=Y\r\n");
  Open();
  ASSERT_FALSE(dm_->SectionCode.empty());
  EXPECT_TRUE(form_->PictureWindow->isVisible());
  EXPECT_EQ(form_->PictureWindow->Image1->pixmap().size(), QSize(8, 6));
  form_->btnShowSectionPIC->click();
  EXPECT_FALSE(form_->PictureWindow->isVisible());
  form_->btnShowSectionPIC->click();
  EXPECT_TRUE(form_->PictureWindow->isVisible());
}

// Closing the first search without a performance leaves nothing to sell: the window closes.
TEST_F(TestSale, TheFirstSearchClosedWithoutAPerformanceClosesTheWindow) {
  const auto window = FindShellWindow(kTicketOfficeShowTestWindow);
  ASSERT_TRUE(window.has_value());
  QPointer<TZEKForm> form(window->Create(nullptr));
  form->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
  zek::testing::ZEKAnswerWhenShown<TUITicketOfficeSearchShowTest>(
      [](TUITicketOfficeSearchShowTest& d) { d.Button4->click(); });
  form->show();
  for (int i = 0; i < 20 && form; ++i) QApplication::processEvents();
  EXPECT_TRUE(form.isNull()) << "the window stayed open with no performance";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_ORDER_SHOW"), 0);
}

// The seats a login group is offered, and how its seat rows mark it, by its relation to the
// product's creator group and venue group.
TEST(TestSaleRules, SeatFilterByLoginGroup) {
  const struct {
    const char* login;
    const char* filter;
    const char* mark;
  } cases[] = {
      {"OP", "STATUS = 'F' and KIND <> 'X'", "Y"},
      {"PL", "STATUS = 'F' and KIND <> 'X' and (KIND = 'N' or KIND = 'Z' or KIND = 'C')", "P"},
      {"OW", "STATUS = 'F' and KIND <> 'X' and KIND <> 'Z' and KIND <> 'C'", "Y"},
      {"XX", "STATUS = 'F' and KIND <> 'X' and KIND = 'N'", "N"},
  };
  for (const auto& c : cases) {
    const std::string login = c.login;
    const std::string owner = login == "OP" ? "OP" : "OW";
    const std::string place = login == "OP" ? "OP" : "PL";
    EXPECT_EQ(TCDTicketOfficeShowTest::SeatMapFilter(login, owner, place), c.filter) << c.login;
    EXPECT_STREQ(ZEKEntrepreneurMark(login, "G", owner, place), c.mark) << c.login;
  }
  // Level A counts as the creator whatever its group.
  EXPECT_STREQ(ZEKEntrepreneurMark("XX", "A", "OW", "PL"), "Y");
}

TEST(TestSaleRules, PriceArithmeticOfTheEarlierOrderWindow) {
  const auto money = [](double amount) { return ZEKMoneyOf(amount); };
  const struct {
    TZEKPolicyKind kind;
    int ticketNum;
    std::int64_t value;  // percent, gift seats, or the package's money
    double price;
    int seats;
    double ticketPrice, total;
    int discount, gifts;
  } cases[] = {
      {TZEKPolicyKind::Package, 4, money(100), 30, 8, 25, 200, 83, 0},
      {TZEKPolicyKind::Package, 4, money(100), 30, 9, 25, 200, 83, 0},  // the odd seat is in no package
      {TZEKPolicyKind::Package, 3, money(100), 30, 3, 33.33, 100, 111, 0},
      {TZEKPolicyKind::Gift, 2, 1, 30, 6, 20, 120, 67, 2},
      {TZEKPolicyKind::Discount, 1, 33, 10.01, 3, 3.30, 9.90, 33, 0},
      {TZEKPolicyKind::Discount, 1, 50, 30, 2, 15, 30, 50, 0},
      {TZEKPolicyKind::Discount, 1, 100, 380, 5, 380, 1900, 100, 0},
      // 0.125 and 0.375 are halves of a cent: to the even cent.
      {TZEKPolicyKind::Discount, 1, 25, 0.5, 1, 0.12, 0.12, 25, 0},
      {TZEKPolicyKind::Discount, 1, 75, 0.5, 1, 0.38, 0.38, 75, 0},
  };
  for (const auto& c : cases) {
    TZEKEarlierLevel level;
    level.Price = money(c.price);
    level.SeatAmount = c.seats;
    const TZEKMoney added = ZEKEarlierLevelCal(c.kind, c.ticketNum, c.value, level);
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.value) + " on " + std::to_string(c.price));
    EXPECT_EQ(level.TicketPrice, money(c.ticketPrice));
    EXPECT_EQ(level.TotalPrice, money(c.total));
    EXPECT_EQ(added, money(c.total));
    EXPECT_EQ(level.Discount, c.discount);
    EXPECT_EQ(level.GiftSeats, c.gifts);
  }
  TZEKEarlierLevel level;
  EXPECT_THROW(ZEKEarlierLevelCal(TZEKPolicyKind::Package, 0, money(100), level), std::invalid_argument);

  // The free discount is not rounded: it keeps the money's four decimals.
  const struct {
    std::int64_t percent;
    double price;
    int seats;
    double ticketPrice, total, added;
  } free[] = {
      {33, 10.01, 3, 3.3033, 9.9099, 9.9099},
      {33, 380, 3, 125.4, 376.2, 376.2},
      {50, 30, 2, 15, 30, 30},
      {0, 80, 4, 0, 0, 0},
  };
  for (const auto& c : free) {
    TZEKEarlierLevel row;
    row.Price = money(c.price);
    row.SeatAmount = c.seats;
    EXPECT_EQ(ZEKEarlierFreeDiscount(c.percent, row), money(c.added)) << c.percent << " on " << c.price;
    EXPECT_EQ(row.TicketPrice, money(c.ticketPrice));
    EXPECT_EQ(row.TotalPrice, money(c.total));
    EXPECT_EQ(row.Discount, c.percent);
  }
  EXPECT_EQ(ZEKEarlierSaleSortText("01", "普通"), " 售票 | 普通票");
  EXPECT_EQ(ZEKEarlierSaleSortText("08", "赠票"), " 赠票 | 赠票");
  EXPECT_EQ(ZEKEarlierSaleClassText("05", "提票"), " 提票 | 提票");
}

}  // namespace
}  // namespace zek::autosale
