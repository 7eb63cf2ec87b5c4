// The test sale opened from the shell's window list and driven offscreen against the
// server: whole unattended runs on a virtual clock, the clock's window, and the earlier
// edition's seat filter and price arithmetic.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zek/autosale/ZEKUITicketOfficeShowTest.h"
#include "zek/autosale/uCDTicketOfficeOrderShowTest.h"
#include "zek/autosale/uCDTicketOfficeShowTest.h"
#include "zek/autosale/uUITicketOfficeOrderShowTest.h"
#include "zek/autosale/uUITicketOfficeSearchShowTest.h"
#include "zek/autosale/uUITicketOfficeShowTest.h"
#include "zek/domain/sale/ZEKSeatRows.h"
#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/domain/seatmap/ZEKSelectSectionShow.h"
#include "zek/support/printer.h"
#include "zek/testing/workstation.h"
#include "zek/ui/ZEKDBControls.h"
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
  double full = 0, student = 0;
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
    w.DBERealPrice->insert(QString::number(student));
    w.Button1->click();
  });
  form_->btnSale->click();
  // In the order of their texts' code-page bytes, not of their codes.
  EXPECT_EQ(sorts, (std::vector<std::string>{" 售票 | 普通票", " 售票 | 团体票", " 售票 | 学生票", " 提票 | 提票",
                                              " 赠票 | 赠票"}));
  EXPECT_GT(full, 0);
  EXPECT_EQ(student, full / 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_ORDER_SHOW WHERE RECEIVABLES = " + std::to_string(full / 2)), 1);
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
  const struct {
    TZEKPolicyKind kind;
    int ticketNum;
    double value;
    double price;
    int seats;
    double ticketPrice, total;
    int discount, gifts;
  } cases[] = {
      {TZEKPolicyKind::Package, 4, 100, 30, 8, 25, 200, 83, 0},
      {TZEKPolicyKind::Package, 4, 100, 30, 9, 25, 200, 83, 0},  // the odd seat is in no package
      {TZEKPolicyKind::Gift, 2, 1, 30, 6, 20, 120, 67, 2},
      {TZEKPolicyKind::Discount, 1, 33, 10.01, 3, 3.30, 9.90, 33, 0},
      {TZEKPolicyKind::Discount, 1, 50, 30, 2, 15, 30, 50, 0},
      {TZEKPolicyKind::Discount, 1, 100, 380, 5, 380, 1900, 100, 0},
  };
  for (const auto& c : cases) {
    TZEKEarlierLevel level;
    level.Price = c.price;
    level.SeatAmount = c.seats;
    const double added = ZEKEarlierLevelCal(c.kind, c.ticketNum, c.value, level);
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.value));
    EXPECT_NEAR(level.TicketPrice, c.ticketPrice, 1e-9);
    EXPECT_NEAR(level.TotalPrice, c.total, 1e-9);
    EXPECT_NEAR(added, c.total, 1e-9);
    EXPECT_EQ(level.Discount, c.discount);
    EXPECT_EQ(level.GiftSeats, c.gifts);
  }
  TZEKEarlierLevel level;
  EXPECT_THROW(ZEKEarlierLevelCal(TZEKPolicyKind::Package, 0, 100, level), std::invalid_argument);
  EXPECT_EQ(ZEKEarlierSaleSortText("01", "普通"), " 售票 | 普通票");
  EXPECT_EQ(ZEKEarlierSaleSortText("08", "赠票"), " 赠票 | 赠票");
  EXPECT_EQ(ZEKEarlierSaleClassText("05", "提票"), " 提票 | 提票");
}

}  // namespace
}  // namespace zek::autosale
