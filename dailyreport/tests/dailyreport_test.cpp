// The daily performance report against the demo box office: tickets sold and printed
// through the sale services, counted per performance and sale day, the checks before a
// report, the report in its preview and on the PDF printer, and the option file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zek/dailyreport/ZEKUIPerformDailyReport.h"
#include "zek/dailyreport/uCDPerformDailyReport.h"
#include "zek/dailyreport/uUIPerformDailyReport.h"
#include "zek/files/optionsset.h"
#include "zek/files/programfolder.h"
#include "zek/report/ZEKReportPreview.h"
#include "zek/shell/ZEKShellMain.h"
#include "zek/support/printer.h"
#include "zek/testing/dataset_texts.h"
#include "zek/testing/qt_application.h"
#include "zek/testing/scripts.h"
#include "zek/testing/shell_output.h"
#include "zek/testing/test_clerk.h"
#include "zek/testing/workstation.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKReportComponent.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/ZEKWindowRegistry.h"

namespace zek {
namespace {

using testing::TZEKTestClerk;

// Seat codes of the demo: section * 1,000,000 + row * 1000 + number. Play 1 has sections
// 01-03, play 2 04-06, play 3 07-09, the arena concert 10.
std::int64_t Seat(int section, int row, int number) {
  // Section 10, row 20, number 1 gives 10020001. The cast comes first so that the arithmetic is
  // done in 64 bits.
  return static_cast<std::int64_t>(section) * 1000000 + row * 1000 + number;
}

const char kPlay[] = "00000001";      // 话剧《雷雨》, theatre
const char kConcert[] = "00000002";   // 新年音乐会, theatre
const char kChildren[] = "00000003";  // 儿童剧《小王子》, theatre
const char kArena[] = "00000004";     // 星光体育馆演唱会, arena

// A file that cannot be read gives empty text and no failure here; the tests that use the content
// fail later.
std::string FileBytes(const std::string& path) { return ReadFileWhole(path).value_or(""); }

class DailyReport : public ::testing::Test {
protected:
  // Puts a working report file where ShowReport looks for it. Tests of a broken or missing file
  // overwrite or remove this copy.
  DailyReport() { ws.Home().Write(kPerformDailyReportFile, FileBytes(ZEK_DAILYREPORT_REP)); }

  // Sells and prints the seats as one order; returns its code.
  std::string Sell(const std::string& product, const std::string& section, const std::vector<std::int64_t>& seats) {
    // Logs a separate clerk in for each sale, so the sale goes through the services and not
    // through direct writes. The checks are EXPECTs, so the order code is returned even when one
    // fails.
    TZEKTestClerk clerk(ws.Server().Port(), "clerk", ws.Password());
    const TZEKTestClerk::TSale sale = clerk.Sell(product, section, seats);
    EXPECT_FALSE(sale.orderCode.empty());
    EXPECT_EQ(sale.barCodes.size(), seats.size());
    return sale.orderCode;
  }

  // The report window as the shell opens it: created, given the login context, shown.
  std::unique_ptr<TUIPerformDailyReport> Open() {
    auto window = std::make_unique<TUIPerformDailyReport>();
    // Has to come before show: FormShow fills the tree once, and without a context it would find
    // no sale classes and skip the product search.
    window->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
    window->show();
    return window;
  }

  // Changes the check state and not the module's list, so the window's own handler is tested too.
  // A missing item ends this helper but not the test that called it.
  static void Tick(TUIPerformDailyReport& w, TStatisticType type, const std::string& code, bool on = true) {
    QTreeWidgetItem* item = w.OptionItem(type, code);
    ASSERT_NE(item, nullptr) << code;
    item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  }

  // Runs "生成报表" by the frame's button; the preview, when one opens, goes to `preview`.
  void Create(TUIPerformDailyReport& w, const std::function<void(TVReportPreview&)>& preview = {}) {
    // The expectation must stand before the click, because the click does not return until the
    // modal preview is closed; accept closes it after the caller's checks have run.
    if (preview)
      ws.Modals().Expect<TVReportPreview>([preview](TVReportPreview& p) {
        preview(p);
        p.accept();
      });
    w.CreateReportBox->btnCreate->click();
  }

  // Clears the record after reading, so each call gives just the messages shown since the call
  // before.
  std::vector<std::string> Prompts() {
    std::vector<std::string> out;
    for (const TZEKMessageRecord& r : ws.Messages().Records()) out.push_back(r.Title + ": " + r.Text);
    ws.Messages().Clear();
    return out;
  }

  // Report rows as "product|day|tickets|money", in the report's order.
  static std::vector<std::string> ReportRows(TCDPerformDailyReport& dm) {
    // Walks the rows in the order ShowReport last set, which lets the tests check sorting as well
    // as sums. It leaves the cursor at the end of the set.
    std::vector<std::string> rows;
    for (dm.cdsReport.First(); !dm.cdsReport.Eof(); dm.cdsReport.Next())
      rows.push_back(dm.cdsReport.FieldByName("PRODUCTNAME").AsString() + "|" +
                     dm.cdsReport.FieldByName("SALEDATETIME").AsString() + "|" +
                     dm.cdsReport.FieldByName("TICKETNUM").AsString() + "|" +
                     dm.cdsReport.FieldByName("MONEY").AsString());
    return rows;
  }

  // Takes the day from the stored order and not from the clock, so a test that runs across
  // midnight still compares with the day the server wrote.
  std::string SaleDay(const std::string& order) {
    return ws.Server().QueryText("SELECT substr(ORDERHANDLERTIME, 1, 10) FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" +
                                     order + "'",
                                 "?");
  }

  // A member of the fixture, so each test starts with its own workstation, and it is ready before
  // the constructor body writes to its home folder.
  testing::TZEKWorkstation ws;
};

TEST_F(DailyReport, KindsStartWithTheOrdinaryKindAndTheTreeShowsTheChoice) {
  // Written before Open, because the module reads the option file in its constructor.
  ws.Home().Write("OptionsSet.xml",
                  "<OptionsSet><PerformDailyReport_OptionsSet><SaleClassItem SaleClass_1=\"03\"/>"
                  "<KindItem Kind_1=\"N\" Kind_2=\"Z\"/></PerformDailyReport_OptionsSet></OptionsSet>");
  auto w = Open();
  TCDPerformDailyReport& dm = *w->DataModule();
  // The ordinary kind plus the 15 kinds of the seat map configuration.
  ASSERT_EQ(dm.ItemCount(TStatisticType::ReserveType), 16);
  EXPECT_EQ(dm.GetCode(TStatisticType::ReserveType, 0), "N");
  EXPECT_EQ(dm.GetName(TStatisticType::ReserveType, 0), "普通票");
  // Index 16 is one past the last row and must give empty text, not an error.
  EXPECT_EQ(dm.GetCode(TStatisticType::ReserveType, 16), "");
  EXPECT_EQ(testing::ZEKDataSetTexts(dm.cdsKind, "KIND"),
            (std::vector<std::string>{"N", "W", "Z", "C", "E", "F", "K", "H", "T", "X", "A", "B", "D", "G", "J", "M"}));

  // The product list shows each performance's time and place whole.
  const QTreeWidget& products = *w->SearchProductBox->lvProduct;
  ASSERT_GT(products.topLevelItemCount(), 0);
  EXPECT_EQ(products.headerItem()->text(1).toStdString(), "演出时间");
  for (int i = 0; i < products.topLevelItemCount(); ++i)
    for (int column : {1, 2}) {
      // Compares the column's width in pixels with the width of the text in the list's own font,
      // so a column that is too narrow fails here.
      const QString text = products.topLevelItem(i)->text(column);
      EXPECT_GE(products.columnWidth(column), products.fontMetrics().horizontalAdvance(text)) << text.toStdString();
    }

  QTreeWidget& tree = *w->VST_StatisticOption;
  ASSERT_EQ(tree.topLevelItemCount(), 2);
  EXPECT_EQ(tree.topLevelItem(0)->text(0).toStdString(), "预留票设定");
  EXPECT_EQ(tree.topLevelItem(1)->text(0).toStdString(), "销售政策设定");
  EXPECT_EQ(tree.topLevelItem(0)->background(0).color(), QColor(192, 192, 192));
  EXPECT_FALSE(tree.topLevelItem(0)->flags() & Qt::ItemIsUserCheckable);
  EXPECT_EQ(tree.topLevelItem(0)->childCount(), 16);
  // The tree must show as many sale classes as were fetched; the next check makes sure that this
  // is not a match of zero with zero.
  EXPECT_EQ(tree.topLevelItem(1)->childCount(), dm.cdsSaleClassBrief.RecordCount());
  EXPECT_GT(dm.cdsSaleClassBrief.RecordCount(), 0);
  EXPECT_EQ(w->OptionItem(TStatisticType::ReserveType, "N")->checkState(0), Qt::Checked);
  EXPECT_EQ(w->OptionItem(TStatisticType::ReserveType, "Z")->checkState(0), Qt::Checked);
  EXPECT_EQ(w->OptionItem(TStatisticType::ReserveType, "E")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(w->OptionItem(TStatisticType::SaleClassType, "03")->checkState(0), Qt::Checked);
  EXPECT_EQ(w->OptionItem(TStatisticType::SaleClassType, "01")->checkState(0), Qt::Unchecked);

  // Starts from N, Z and 03 as read from the file. Removing Z and adding E must leave N, E, since
  // a new code goes to the end of the list.
  Tick(*w, TStatisticType::ReserveType, "Z", false);
  Tick(*w, TStatisticType::ReserveType, "E");
  Tick(*w, TStatisticType::SaleClassType, "03", false);
  EXPECT_EQ(dm.Selected(TStatisticType::ReserveType), (std::vector<std::string>{"N", "E"}));
  EXPECT_TRUE(dm.Selected(TStatisticType::SaleClassType).empty());
}

TEST(DailyReportLists, AnEntryRepeatingTheOneTakenIsLeftOut) {
  using V = std::vector<std::string>;
  // The pairs show that only neighbours are compared: N, N, Z loses one N, while N, Z, N passes
  // whole because the second N follows a Z.
  const struct {
    V in, out;
  } cases[] = {
      {{}, {}},
      {{"N", "N", "Z"}, {"N", "Z"}},
      {{"", "", "N"}, {"N"}},
      {{"N", "Z", "N"}, {"N", "Z", "N"}},
      {{"N", "", "", "Z"}, {"N", "", "Z"}},
  };
  for (const auto& c : cases) EXPECT_EQ(TCDPerformDailyReport::QueryList(c.in), c.out);
}

// Every value reaches the query as a quoted literal; the kind, class and time conditions
// come only when they apply.
TEST_F(DailyReport, TheQueryQuotesEveryValue) {
  // Needs no window and no context, since the query is only built as text here and not sent.
  TCDPerformDailyReport dm;
  const std::string open = dm.PerformDailyReportQuery({"00000001", "x' OR '1'='1"}, kZeroDateText, kZeroDateText);
  // Each quote inside the value is doubled, so the whole entry stays a single literal and adds no
  // condition of its own.
  EXPECT_NE(open.find("t.PRODUCTCODE IN ('00000001', 'x'' OR ''1''=''1')"), std::string::npos) << open;
  EXPECT_NE(open.find("t.STATUS IN ('P', 'C')"), std::string::npos);
  // With no kinds, no classes and both days at the zero date, none of the three optional
  // conditions may appear.
  EXPECT_EQ(open.find("s.KIND"), std::string::npos);
  EXPECT_EQ(open.find("SALECLASSCODE IN"), std::string::npos);
  EXPECT_EQ(open.find("ORDERHANDLERTIME >="), std::string::npos);

  // Added twice on purpose: the query below must name N once, while Z' must come out with its
  // quote doubled.
  dm.AddItem(TStatisticType::ReserveType, "N");
  dm.AddItem(TStatisticType::ReserveType, "N");
  dm.AddItem(TStatisticType::ReserveType, "Z'");
  dm.AddItem(TStatisticType::SaleClassType, "01");
  const std::string ranged = dm.PerformDailyReportQuery({"00000001"}, "2024-05-01 00:00:00", "2024-05-02 23:59:59");
  EXPECT_NE(ranged.find("s.KIND IN ('N', 'Z''')"), std::string::npos) << ranged;
  EXPECT_NE(ranged.find("o.SALECLASSCODE IN ('01')"), std::string::npos);
  EXPECT_NE(ranged.find("o.ORDERHANDLERTIME >= '2024-05-01 00:00:00' AND o.ORDERHANDLERTIME <= '2024-05-02 23:59:59'"),
            std::string::npos);
  // One day alone is not a range, so the time condition must be left out entirely and not reduced
  // to one side.
  const std::string half = dm.PerformDailyReportQuery({"00000001"}, "2024-05-01 00:00:00", kZeroDateText);
  EXPECT_EQ(half.find("ORDERHANDLERTIME >="), std::string::npos);
}

// The report's query finds a performance's tickets through the ticket table's product
// index, so its time follows the tickets it counts, not the size of the table.
TEST_F(DailyReport, TheQueryFindsTicketsThroughTheProductIndex) {
  TCDPerformDailyReport dm;
  dm.AddItem(TStatisticType::ReserveType, "N");
  dm.AddItem(TStatisticType::SaleClassType, "01");
  // The first end leaves the time condition out, the second adds it; the plan must start from the
  // product index in both cases.
  for (const std::string& end : {std::string(kZeroDateText), std::string("2024-05-02 23:59:59")}) {
    const std::string sql = dm.PerformDailyReportQuery({"00000001", "00000002"}, "2024-05-01 00:00:00", end);
    auto db = ws.Server().OpenDirect();
    // SQLite describes the plan instead of running the query; column 3 of its rows is the text of
    // a step.
    TZEKStatement plan(*db, "EXPLAIN QUERY PLAN " + sql);
    std::string steps;
    while (plan.Step()) steps += plan.ColumnText(3) + "\n";
    EXPECT_NE(steps.find("SEARCH t USING INDEX ZEK_TICKET_PRODUCT (PRODUCTCODE=?)"), std::string::npos) << steps;
    // A scan of the ticket table would read it whole, so its time would grow with the tickets of
    // other products.
    EXPECT_EQ(steps.find("SCAN t"), std::string::npos) << steps;
  }
}

// Each check stops with its own text and fetches nothing.
TEST_F(DailyReport, EachCheckStopsWithItsText) {
  auto w = Open();
  TCDPerformDailyReport& dm = *w->DataModule();
  // Opening the window has already fetched data, the sale classes among them. Clearing the record
  // here lets the count below cover the button's runs alone.
  ws.Pipe().Clear();
  Create(*w);
  EXPECT_EQ(Prompts(), std::vector<std::string>{"操作提示: 请设置统计选项"});

  // Satisfies the first check so that the run reaches the second. The following steps do the same,
  // and this also fixes the order of the checks.
  Tick(*w, TStatisticType::ReserveType, "N");
  w->CreateReportBox->SetFromTime(QDate(2024, 5, 2));
  w->CreateReportBox->SetToTime(QDate(2024, 5, 1));
  Create(*w);
  EXPECT_EQ(Prompts(), std::vector<std::string>{"提示信息: 起始时间不可以晚于结束时间!"});

  w->CreateReportBox->SetToTime(QDate(2024, 5, 2));
  Create(*w);
  EXPECT_EQ(Prompts(), std::vector<std::string>{"提示信息: 请选择演出！"});
  // Covers the three runs above: each was stopped before FillReportData, so no query was sent.
  EXPECT_EQ(ws.Pipe().Count(), 0u);

  // With a kind, a valid range and a product, all checks pass; the query is sent once and finds no
  // sale in the chosen days.
  ASSERT_TRUE(w->SearchProductBox->CheckProduct(kPlay, true));
  Create(*w);
  EXPECT_EQ(Prompts(), std::vector<std::string>{"提示信息: 无记录，请重新选择查询条件！"});
  ASSERT_EQ(ws.Pipe().Texts("GetData").size(), 1u);
  EXPECT_TRUE(dm.cdsReport.IsEmpty());
}

// Three tickets of one play sold today in two orders at 180, 80 and 80 make one row of 3
// tickets and 340; another product has its own row; the preview prints them.
TEST_F(DailyReport, CountsTheTicketsSoldAndTheirMoneyPerPerformanceAndDay) {
  const std::string first = Sell(kPlay, "01", {Seat(1, 9, 1)});
  Sell(kPlay, "02", {Seat(2, 5, 1), Seat(2, 5, 2)});
  Sell(kConcert, "04", {Seat(4, 1, 1)});
  Sell(kChildren, "07", {Seat(7, 1, 1)});  // not chosen
  const std::string today = SaleDay(first);
  // Confirms the prices on the server first, 180 + 80 + 80, so a wrong sum in the report points to
  // the report and not to the sales.
  EXPECT_EQ(ws.Server().QueryDouble("SELECT SUM(PRICE) FROM ZEK_TICKET WHERE PRODUCTCODE = '00000001'"), 340);

  auto w = Open();
  TCDPerformDailyReport& dm = *w->DataModule();
  Tick(*w, TStatisticType::ReserveType, "N");
  w->SearchProductBox->CheckProduct(kPlay, true);
  w->SearchProductBox->CheckProduct(kConcert, true);
  std::string printed;
  std::string begin = "?";
  // The callback runs while the preview is open. It prints to a file and keeps the name and the
  // parameter for the checks that follow the click.
  Create(*w, [&](TVReportPreview& preview) {
    EXPECT_EQ(preview.Document().PageCount(), 1);
    preview.SetPrinterName(kZEKPdfPrinterName);
    printed = preview.PrintReport();
    begin = dm.VReport1.Param("BeginSaleTime");
    EXPECT_EQ(dm.VReport1.Param("USERPRINTNAME"), "系统管理员");
  });
  EXPECT_TRUE(Prompts().empty());
  // Two orders of the play are joined in one row, since the order code is not part of the group.
  // The sort is by performance time, which puts the play before the concert.
  EXPECT_EQ(ReportRows(dm), (std::vector<std::string>{"话剧《雷雨》|" + today + "|3|340",
                                                      "新年音乐会|" + today + "|1|580"}));
  EXPECT_EQ(begin, "");  // no day range
  // Three tickets of the play and one of the concert; the ticket for the children's play must not
  // have been fetched.
  EXPECT_EQ(dm.cdsSaleReport.RecordCount(), 4);

  ASSERT_FALSE(printed.empty());
  // Reads the text back from the printed PDF; the layout option keeps it close to its place on the
  // page.
  const std::string text = testing::ZEKShellOutput("pdftotext -layout '" + printed + "' -");
  EXPECT_NE(text.find("话剧《雷雨》"), std::string::npos) << text;
  EXPECT_NE(text.find("新年音乐会"), std::string::npos);
  // The two sums print with two decimals, and together they make the 920.00 that is looked for
  // below.
  EXPECT_NE(text.find("340.00"), std::string::npos);
  EXPECT_NE(text.find("580.00"), std::string::npos);
  EXPECT_NE(text.find("920.00"), std::string::npos);  // the totals row
  EXPECT_NE(text.find("制表人：系统管理员"), std::string::npos);
  EXPECT_EQ(text.find("小王子"), std::string::npos);
  // Each row's texts are printed whole: no column cuts them short.
  EXPECT_EQ(text.find("…"), std::string::npos) << text;
  for (dm.cdsReport.First(); !dm.cdsReport.Eof(); dm.cdsReport.Next())
    for (const char* field : {"PRODUCTNAME", "PLACENAME", "HAPPENTIME", "SALEDATETIME"}) {
      const std::string shown = dm.cdsReport.FieldByName(field).AsString();
      EXPECT_NE(text.find(shown), std::string::npos) << field << " " << shown << "\n" << text;
    }
}

// Sale days split rows; the days in the frame narrow the tickets only when both are set;
// kinds and sale classes filter.
TEST_F(DailyReport, DaysKindsAndClassesChooseTheTickets) {
  // Both variables hold order codes, not days; the day of the first sale is read from the server
  // below.
  const std::string today = Sell(kPlay, "01", {Seat(1, 9, 1)});
  const std::string earlier = Sell(kPlay, "02", {Seat(2, 5, 1), Seat(2, 5, 2)});
  const std::string day = SaleDay(today);
  // Moves the second order to the last second of an earlier day, which gives two sale days and a
  // case at the edge of a range.
  ws.Server().Exec("UPDATE ZEK_ORDER_SHOW SET ORDERHANDLERTIME = '2024-05-01 23:59:59' WHERE ORDERCODE = '" +
                   earlier + "'");

  auto w = Open();
  TCDPerformDailyReport& dm = *w->DataModule();
  Tick(*w, TStatisticType::ReserveType, "N");
  w->SearchProductBox->CheckProduct(kPlay, true);
  // An empty function tells Create to expect no preview, as when the run must end with a prompt.
  const auto run = [&](bool expectPreview) {
    Create(*w, expectPreview ? [](TVReportPreview&) {} : std::function<void(TVReportPreview&)>());
    return ReportRows(dm);
  };
  // Both rows belong to one performance, so the leading sort fields are equal and the sale day
  // decides the order. The earlier day has two tickets at 80, which make 160.
  EXPECT_EQ(run(true), (std::vector<std::string>{"话剧《雷雨》|2024-05-01|2|160", "话剧《雷雨》|" + day + "|1|180"}));

  // The first range is a single day and must still catch 23:59:59. The other two set one day only,
  // so they must not filter, although taken as a limit each would drop rows.
  const struct {
    std::optional<QDate> from, to;
    std::vector<std::string> rows;
  } ranges[] = {
      {QDate(2024, 5, 1), QDate(2024, 5, 1), {"话剧《雷雨》|2024-05-01|2|160"}},  // the day's last second counts
      {QDate(2024, 5, 2), std::nullopt, {"话剧《雷雨》|2024-05-01|2|160", "话剧《雷雨》|" + day + "|1|180"}},
      {std::nullopt, QDate(2024, 4, 30), {"话剧《雷雨》|2024-05-01|2|160", "话剧《雷雨》|" + day + "|1|180"}},
  };
  for (const auto& r : ranges) {
    w->CreateReportBox->SetFromTime(r.from);
    w->CreateReportBox->SetToTime(r.to);
    EXPECT_EQ(run(true), r.rows);
  }
  // The report gets the days as chosen, without the 00:00:00 and 23:59:59 that the query adds to
  // them.
  std::string begin, end;
  w->CreateReportBox->SetFromTime(QDate(2024, 5, 1));
  w->CreateReportBox->SetToTime(QDate(2024, 5, 1));
  Create(*w, [&](TVReportPreview&) {
    begin = dm.VReport1.Param("BeginSaleTime");
    end = dm.VReport1.Param("EndSaleTime");
  });
  EXPECT_EQ(begin + "/" + end, "2024-05-01/2024-05-01");

  // Neither sale day lies in this range, so the run ends with the prompt before a report is made.
  w->CreateReportBox->SetFromTime(QDate(2024, 5, 2));
  w->CreateReportBox->SetToTime(QDate(2024, 5, 3));
  run(false);
  EXPECT_EQ(Prompts(), std::vector<std::string>{"提示信息: 无记录，请重新选择查询条件！"});

  // The demo's seats sold are ordinary ("N"); the clerk's sales are of class 01.
  w->CreateReportBox->SetFromTime(std::nullopt);
  // With both days cleared the range no longer filters, so the next results depend on kind and
  // class alone.
  w->CreateReportBox->SetToTime(std::nullopt);
  // Kind E alone must find nothing, because the seats sold are of kind N.
  Tick(*w, TStatisticType::ReserveType, "N", false);
  Tick(*w, TStatisticType::ReserveType, "E");
  run(false);
  EXPECT_EQ(Prompts(), std::vector<std::string>{"提示信息: 无记录，请重新选择查询条件！"});
  Tick(*w, TStatisticType::ReserveType, "N");
  // The kind now fits but the class does not; both conditions have to hold for a ticket to count.
  Tick(*w, TStatisticType::SaleClassType, "03");
  run(false);
  EXPECT_EQ(Prompts(), std::vector<std::string>{"提示信息: 无记录，请重新选择查询条件！"});
  // Classes 03 and 01 are now both chosen, and matching one of them is enough, so the rows of both
  // days return.
  Tick(*w, TStatisticType::SaleClassType, "01");
  EXPECT_EQ(run(true).size(), 2u);
}

// A range from one day to another takes both days whole: from the first day's midnight to
// the last day's last second, nothing of the day before or after.
TEST_F(DailyReport, ARangeOverTwoDaysTakesBothDaysWhole) {
  // Two sales lie on the first and last second of the range, the other two one second outside it,
  // so a limit that is off by a second changes the rows.
  const struct {
    const char* handled;
    int seat;
  } sales[] = {{"2024-04-30 23:59:59", 1}, {"2024-05-01 00:00:00", 2}, {"2024-05-02 23:59:59", 3},
               {"2024-05-03 00:00:00", 4}};
  for (const auto& sale : sales) {
    const std::string order = Sell(kPlay, "01", {Seat(1, 9, sale.seat)});
    // Sets the handling time directly, because the sale itself went through the services and its
    // time was not chosen by the test.
    ws.Server().Exec(std::string("UPDATE ZEK_ORDER_SHOW SET ORDERHANDLERTIME = '") + sale.handled +
                     "' WHERE ORDERCODE = '" + order + "'");
  }
  auto w = Open();
  TCDPerformDailyReport& dm = *w->DataModule();
  Tick(*w, TStatisticType::ReserveType, "N");
  w->SearchProductBox->CheckProduct(kPlay, true);
  w->CreateReportBox->SetFromTime(QDate(2024, 5, 1));
  w->CreateReportBox->SetToTime(QDate(2024, 5, 2));
  std::string begin, end;
  Create(*w, [&](TVReportPreview&) {
    begin = dm.VReport1.Param("BeginSaleTime");
    end = dm.VReport1.Param("EndSaleTime");
  });
  // Two of the four tickets remain, one for each day at 180, and the days keep separate rows.
  EXPECT_EQ(ReportRows(dm), (std::vector<std::string>{"话剧《雷雨》|2024-05-01|1|180", "话剧《雷雨》|2024-05-02|1|180"}));
  EXPECT_EQ(begin + "/" + end, "2024-05-01/2024-05-02");
}

TEST_F(DailyReport, TheSortOptionOrdersTheRows) {
  // The arena concert plays first, so time order differs from place order.
  ws.Server().Exec("UPDATE ZEK_PRODUCT SET HAPPENTIME = '2024-05-11 19:00:00' WHERE PRODUCTCODE = '00000004'");
  // One ticket for each product gives one row for each, so the product codes alone show the order.
  Sell(kPlay, "01", {Seat(1, 9, 1)});
  Sell(kConcert, "04", {Seat(4, 1, 1)});
  Sell(kChildren, "07", {Seat(7, 1, 1)});
  Sell(kArena, "10", {Seat(10, 20, 1)});
  auto w = Open();
  TCDPerformDailyReport& dm = *w->DataModule();
  Tick(*w, TStatisticType::ReserveType, "N");
  w->SearchProductBox->CheckAll(true);
  // Three of the products play in the same theatre, so under PlaceName their order comes from the
  // next field, the time, and matches their order in the first case.
  const struct {
    const char* option;
    std::vector<std::string> products;
  } cases[] = {
      {"HappenTime", {kArena, kPlay, kConcert, kChildren}},
      {"PlaceName", {kPlay, kConcert, kChildren, kArena}},  // 星光大剧院 before 星光体育馆 in code page 936
      {"ProductName", {kChildren, kPlay, kConcert, kArena}},
  };
  for (const auto& c : cases) {
    // Set on the frame and not on the module, so the window's connection to the sort box is tested
    // as well.
    w->CreateReportBox->SetSortOption(c.option);
    std::vector<std::string> shown;
    // Read while the preview is open, when cdsReport has the order in which the report was run.
    Create(*w, [&](TVReportPreview&) { shown = testing::ZEKDataSetTexts(dm.cdsReport, "PRODUCTCODE"); });
    EXPECT_EQ(shown, c.products) << c.option;
  }
}

// The products counted are those ticked among the products shown: a place filter leaves the
// others out until they are shown again, and a product cleared is left out.
TEST_F(DailyReport, TheTickedProductsShownAreCounted) {
  Sell(kPlay, "01", {Seat(1, 9, 1)});
  Sell(kArena, "10", {Seat(10, 20, 1)});
  auto w = Open();
  TCDPerformDailyReport& dm = *w->DataModule();
  Tick(*w, TStatisticType::ReserveType, "N");
  w->SearchProductBox->CheckProduct(kPlay, true);
  w->SearchProductBox->CheckProduct(kArena, true);
  // The cases build on one another and must run in this order. Lifting the filter brings the play
  // back without a new tick, so a hidden product keeps its mark.
  const struct {
    std::function<void()> change;
    std::vector<std::string> products;
  } cases[] = {
      {[&] { w->SearchProductBox->SetPlaceFilter("00002"); }, {kArena}},
      {[&] { w->SearchProductBox->SetPlaceFilter(""); }, {kPlay, kArena}},
      {[&] { w->SearchProductBox->CheckProduct(kArena, false); }, {kPlay}},
  };
  for (const auto& c : cases) {
    c.change();
    std::vector<std::string> shown;
    Create(*w, [&](TVReportPreview&) { shown = testing::ZEKDataSetTexts(dm.cdsReport, "PRODUCTCODE"); });
    // Sorted by code, since this test asks which products are counted and not in what order.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, c.products);
  }
}

// The choice goes into the report's element only when it differs from the one read; the
// other windows' elements stay as they were.
TEST_F(DailyReport, TheOptionFileIsWrittenOnlyWhenTheChoiceChanged) {
  // Holds another window's element beside this report's own, with spacing of its own, so that an
  // unneeded rewrite would show in the comparison of the whole text.
  const std::string start =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<OptionsSet>\r\n"
      "  <OrderHandler_OptionsSet><Column Name=\"ORDERCODE\" Width=\"80\"/></OrderHandler_OptionsSet>\r\n"
      "  <PerformDailyReport_OptionsSet><SaleClassItem/><KindItem Kind_1=\"N\"/></PerformDailyReport_OptionsSet>\r\n"
      "</OptionsSet>\r\n";
  ws.Home().Write("OptionsSet.xml", start);
  // A save renames a new file into place, so an untouched file keeps its inode.
  const auto inode = [&] {
    struct stat st {};
    return ::stat(ws.Home().File("OptionsSet.xml").c_str(), &st) == 0 ? st.st_ino : 0;
  };
  Sell(kPlay, "01", {Seat(1, 9, 1)});
  {
    auto w = Open();
    w->SearchProductBox->CheckProduct(kPlay, true);
    // Runs twice, because a run with an unchanged choice must not write, whether it is the first
    // in the window or a repeat.
    for (int run = 0; run < 2; ++run) {
      const auto before = inode();
      Create(*w, [](TVReportPreview&) {});
      EXPECT_EQ(inode(), before);
    }
    // The inode shows that no new file was put in place; this shows that the content was not
    // changed in place either.
    EXPECT_EQ(ws.Home().Read("OptionsSet.xml"), start);

    // The order of ticking gives the numbers: Z becomes Kind_2 after the N that was read, 01
    // becomes SaleClass_1 and 03 SaleClass_2.
    Tick(*w, TStatisticType::ReserveType, "Z");
    Tick(*w, TStatisticType::SaleClassType, "01");
    Tick(*w, TStatisticType::SaleClassType, "03");
    Create(*w, [](TVReportPreview&) {});
  }
  // Read after the block, when the window and its module are gone, so the file holds all that a
  // later session will see.
  const std::string saved = ws.Home().Read("OptionsSet.xml");
  EXPECT_NE(saved.find("<OrderHandler_OptionsSet><Column Name=\"ORDERCODE\" Width=\"80\"/></OrderHandler_OptionsSet>"),
            std::string::npos)
      << saved;
  TZEKOptionsSet file(ws.Home().File("OptionsSet.xml"));
  pugi::xml_node element = file.FindElement(kPerformDailyReportElement);
  ASSERT_TRUE(element);
  // The sale classes are written before the kinds, the same order as in the file this test starts
  // with.
  EXPECT_EQ(std::string(element.first_child().name()), "SaleClassItem");
  EXPECT_EQ(std::string(element.child("SaleClassItem").attribute("SaleClass_2").value()), "03");
  EXPECT_EQ(std::string(element.child("KindItem").attribute("Kind_2").value()), "Z");

  // A new module reads the saved file, which checks that writing and reading agree on names and
  // numbering.
  TCDPerformDailyReport reread;
  EXPECT_EQ(reread.Selected(TStatisticType::ReserveType), (std::vector<std::string>{"N", "Z"}));
  EXPECT_EQ(reread.Selected(TStatisticType::SaleClassType), (std::vector<std::string>{"01", "03"}));
  // Nothing has changed since the read, so nothing is written. Taking Z away is then a change, and
  // one more module confirms that the file lost it.
  EXPECT_FALSE(reread.SaveOptionsSet());
  reread.DeleteItem(TStatisticType::ReserveType, "Z");
  EXPECT_TRUE(reread.SaveOptionsSet());
  EXPECT_EQ(TCDPerformDailyReport().Selected(TStatisticType::ReserveType), std::vector<std::string>{"N"});
}

TEST_F(DailyReport, NoOptionFileGivesNoChoiceAndAnAbsentAttributeAnEmptyEntry) {
  // With no file the lists are empty, and the next line checks that reading does not create one.
  EXPECT_TRUE(TCDPerformDailyReport().Selected(TStatisticType::ReserveType).empty());
  EXPECT_FALSE(std::filesystem::exists(ws.Home().File("OptionsSet.xml")));
  // The element sits inside another one here, so the search must go deeper than the root's direct
  // children. The gap at Kind_2 is on purpose.
  ws.Home().Write("OptionsSet.xml",
                  "<OptionsSet><Other><PerformDailyReport_OptionsSet><KindItem Kind_1=\"N\" Kind_3=\"Z\"/>"
                  "</PerformDailyReport_OptionsSet></Other></OptionsSet>");
  // Two attributes mean two lookups: Kind_1 gives N, Kind_2 is absent and gives an empty entry,
  // and Kind_3 is not looked up.
  EXPECT_EQ(TCDPerformDailyReport().Selected(TStatisticType::ReserveType), (std::vector<std::string>{"N", ""}));
}

// A missing report file, or one that lacks a parameter the window sets, shows the one
// failure message and no preview.
TEST_F(DailyReport, AReportFileThatCannotRunShowsTheFailure) {
  Sell(kPlay, "01", {Seat(1, 9, 1)});
  auto w = Open();
  Tick(*w, TStatisticType::ReserveType, "N");
  w->SearchProductBox->CheckProduct(kPlay, true);
  std::string withoutEnd = FileBytes(ZEK_DAILYREPORT_REP);
  // The declaration and its use are cut together, so the file does not refer to a parameter that
  // it no longer declares.
  for (const std::string_view cut : {"<parameter name=\"EndSaleTime\"/>", "{EndSaleTime}"})
    withoutEnd.replace(withoutEnd.find(cut), cut.size(), "");
  // The first text lacks a parameter that ShowReport sets, the second has an element that is not
  // closed. Both must end in the same message.
  const std::string bad[] = {withoutEnd, "<report>"};
  for (const std::string& rep : bad) {
    ws.Home().Write(kPerformDailyReportFile, rep);
    Create(*w);
    // Counted before Prompts clears the record, so each pass must show exactly one error of its
    // own.
    EXPECT_EQ(ws.Messages().Records(TZEKMessageKind::Error).size(), 1u);
    EXPECT_EQ(Prompts(), std::vector<std::string>{"提示信息: 系统操作失败，请与管理员联系！"});
  }
  // The third case is no file at all; it must give the same message as a broken one.
  std::filesystem::remove(ws.Home().File(kPerformDailyReportFile));
  Create(*w);
  EXPECT_EQ(Prompts(), std::vector<std::string>{"提示信息: 系统操作失败，请与管理员联系！"});
  // Covers all three cases, since a preview opened in any of them would be listed here.
  EXPECT_EQ(ws.Modals().Shown().size(), 0u);
}

// The package offers the window to the shell, whose main window opens it with the login
// context; the demo's sales come up in the preview, and closing the window frees it.
TEST_F(DailyReport, TheShellOpensTheReportOfTheDemosSales) {
  // Two seats of one order, which the report must show as a single row of 2 tickets.
  Sell(kArena, "10", {Seat(10, 20, 1), Seat(10, 20, 2)});
  TZEKPackageScope packages({ZEKUIPerformDailyReport_Package()});
  TZEKShellMain main;
  main.show();
  QTreeWidgetItem* entry = nullptr;
  // Finds the entry by its caption, which comes from the package descriptor, so the offer to the
  // shell is tested too.
  for (QTreeWidgetItem* item : main.WindowItems())
    if (item->text(0).toStdString() == "演出项目日报表") entry = item;
  ASSERT_NE(entry, nullptr);
  main.tvWindows->setCurrentItem(entry);
  ASSERT_TRUE(main.actOpen->Execute());
  ASSERT_EQ(main.OpenWindows().size(), 1u);
  // A QPointer becomes null when its object is deleted, which is how the end of the test sees that
  // closing freed the window.
  QPointer<TZEKForm> form = main.OpenWindows()[0];
  auto* w = dynamic_cast<TUIPerformDailyReport*>(form.data());
  ASSERT_NE(w, nullptr);
  // The window and its module enter themselves in these globals while they exist; the end of the
  // test checks that they are cleared again.
  EXPECT_EQ(UIPerformDailyReport, w);
  EXPECT_EQ(CDPerformDailyReport, w->DataModule());
  EXPECT_EQ(w->Caption(), "演出项目日报表");
  EXPECT_EQ(w->DataModule()->Context(), ClientRuntime().LoginContext().AsString());

  Tick(*w, TStatisticType::ReserveType, "N");
  // The filter leaves the arena concert as the one product shown, so the select button below ticks
  // nothing else.
  w->SearchProductBox->SetPlaceFilter("00002");
  EXPECT_EQ(w->SearchProductBox->lvProduct->topLevelItemCount(), 1);
  w->SearchProductBox->btnSelectAll->click();
  std::vector<std::string> row;
  // Takes the first printed row from the preview's document. The amount 1760.00 is two tickets at
  // 880.
  Create(*w, [&](TVReportPreview& p) { row = p.Document().Rows().front(); });
  EXPECT_EQ(row, (std::vector<std::string>{"星光体育馆演唱会", "星光体育馆", w->DataModule()->cdsReport.FieldByName("HAPPENTIME").AsString(),
                                           w->DataModule()->cdsReport.FieldByName("SALEDATETIME").AsString(), "2", "1760.00"}));

  EXPECT_TRUE(w->close());
  // The closed form is deleted by a deferred event. No event loop runs here to deliver it, so it
  // is sent by hand before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(UIPerformDailyReport, nullptr);
  EXPECT_EQ(CDPerformDailyReport, nullptr);
}

}  // namespace
}  // namespace zek
