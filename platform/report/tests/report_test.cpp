// The report component: reading definition files, laying rows out on pages, the preview
// window, printing on the PDF printer and export, read back with pdftotext.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <filesystem>
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/files/programfolder.h"
#include "zek/report/ZEKReportPreview.h"
#include "zek/report/ZEKShowReport.h"
#include "zek/support/printer.h"
#include "zek/testing/qt_application.h"
#include "zek/testing/scripts.h"
#include "zek/testing/shell_output.h"
#include "zek/testing/tempfolder.h"

namespace zek {
namespace {

// Spellings differ on purpose for the lookups: the parameter is "Who" but the footer asks for
// {who}. NAME has no title, so its heading must come from the field's label, while MONEY brings
// its own.
const char kRep[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<report title="销售表" page="A4" orientation="portrait" margin="10">
  <parameter name="Who"/>
  <parameter name="Day"/>
  <header>
    <text size="14" bold="true" align="center">销售表</text>
    <text>日期：{Day}</text>
  </header>
  <table alias="Sales" size="9" total-caption="合计">
    <column field="NAME" width="60"/>
    <column field="NUM" width="20" align="right" total="sum"/>
    <column field="MONEY" title="金额" width="25" align="right" decimals="2" total="sum"/>
  </table>
  <footer>
    <text>制表：{who}  第 {PAGE} 页 / 共 {PAGES} 页</text>
  </footer>
</report>)";

// Supplies the smallest valid table, so that an error in a case can only come from the body put
// before it.
std::string WithBody(const std::string& body) {
  return "<report>" + body + "<table alias=\"A\"><column field=\"F\"/></table></report>";
}

// Returns the message of a report error. Another exception type passes through and fails the test,
// and the fallback text contains none of the fragments the tests look for.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EZEKReportError& e) {
    return e.what();
  }
  return "(no error)";
}

// Gives the tests a temporary program folder with the definition file, an empty three-field data
// set and an alias list. The list and the report keep plain pointers, so the members are declared
// in order of dependence: the report is destroyed first, then the list, then the data set.
class Report : public ::testing::Test {
protected:
  Report() : sales("Sales") {
    sales.AddField(TZEKFieldDef("NAME", TZEKFieldType::String, 64).Label("名称"));
    sales.AddField(TZEKFieldDef("NUM", TZEKFieldType::Integer));
    sales.AddField(TZEKFieldDef("MONEY", TZEKFieldType::Float));
    sales.CreateDataSet();
    // Upper case here against "Sales" in the definition, so a successful Build also proves that
    // aliases match without regard to case.
    aliases.Add("SALES", &sales);
    home.Write("sales.rep", kRep);
  }

  // Row i holds the number i and the amount i * 10.5, so the totals of n rows can be worked out as
  // n(n+1)/2 and 10.5 times that.
  void AddRows(int count) {
    for (int i = 1; i <= count; ++i)
      sales.AppendRecord({TZEKValue::Text("演出" + std::to_string(i)), TZEKValue::Int(i), TZEKValue::Float(i * 10.5)});
  }

  TVReport& Loaded() {
    report.SetAliasList(&aliases);
    report.SetFileName(home.File("sales.rep"));
    // SetFileName does not throw a report error, so a failed load has to be checked here, with its
    // reason in the output.
    EXPECT_TRUE(report.Ready()) << report.LoadError();
    return report;
  }

  // The final "-" sends the text to standard output, and -layout keeps the columns of a row side
  // by side on one line.
  std::string PdfText(const std::string& pdf) { return testing::ZEKShellOutput("pdftotext -layout '" + pdf + "' -"); }

  testing::TZEKTempProgramFolder home;
  TZEKClientDataSet sales;
  TRpAliasList aliases;
  TVReport report;
};

// Pairs each broken definition with a fragment of the message it must give. Matching a fragment
// leaves the rest of the wording free, but ties the error to its own cause.
TEST(ReportDefinition, UnreadableFilesSayWhy) {
  const struct {
    std::string xml;
    const char* says;
  } cases[] = {
      {"<report><table", "不是有效的XML"},
      {"<page/>", "根元素"},
      {"<report/>", "缺少 <table>"},
      {"<report><table><column field=\"F\"/></table></report>", "缺少 alias"},
      {"<report><table alias=\"A\"/></report>", "没有列"},
      {WithBody("<header><text>{Nobody}</text></header>"), "未声明的参数：Nobody"},
      {WithBody("<footer><text>{PAGE</text></footer>"), "缺少 }"},
      {WithBody("<parameter name=\"P\"/><parameter name=\"p\"/>"), "重复声明参数：p"},
      {WithBody("<header><text align=\"middle\">x</text></header>"), "align"},
      {WithBody("<header><text size=\"big\">x</text></header>"), "size"},
      {"<report page=\"A9\"><table alias=\"A\"><column field=\"F\"/></table></report>", "纸张"},
      {"<report margin=\"200\"><table alias=\"A\"><column field=\"F\"/></table></report>", "页边距"},
      {"<report><table alias=\"A\"><column field=\"F\" total=\"avg\"/></table></report>", "total"},
  };
  for (const auto& c : cases)
    EXPECT_NE(ErrorOf([&] { TZEKReportDefinition::Parse(c.xml); }).find(c.says), std::string::npos) << c.xml;

  const TZEKReportDefinition def = TZEKReportDefinition::Parse(kRep);
  EXPECT_EQ(def.Alias, "Sales");
  // The lookup ignores case and returns the spelling from the declaration.
  EXPECT_EQ(def.FindParameter("WHO"), "Who");
  EXPECT_EQ(def.Columns.size(), 3u);
  EXPECT_NEAR(def.PageSizeMm().width(), 210, 0.5);
}

TEST_F(Report, ParametersAreSetByNameAndAnUnknownOneIsAnError) {
  TVReport& r = Loaded();
  r.SetParam("day", "2024-05-10");
  EXPECT_EQ(r.Param("DAY"), "2024-05-10");
  // Declared but not set yet, so it reads as empty, without an error.
  EXPECT_EQ(r.Param("Who"), "");
  EXPECT_NE(ErrorOf([&] { r.SetParam("Place", "x"); }).find("没有参数 Place"), std::string::npos);

  // A missing file shows up in two steps: loading only records the reason, and the first SetParam
  // raises it.
  TVReport missing;
  missing.SetFileName(home.File("none.rep"));
  EXPECT_FALSE(missing.Ready());
  EXPECT_NE(missing.LoadError().find("找不到报表文件"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { missing.SetParam("Day", "x"); }).find("未就绪"), std::string::npos);
}

TEST_F(Report, AnAliasOrFieldThatIsNotThereStopsTheRun) {
  TVReport& r = Loaded();
  TRpAliasList other;
  other.Add("Other", &sales);
  // Replacing the list after loading is enough, because Build looks the alias up when it runs.
  // Only "Other" is there, so "Sales" is not found.
  r.SetAliasList(&other);
  EXPECT_NE(ErrorOf([&] { r.Build(); }).find("Sales"), std::string::npos);

  TZEKClientDataSet narrow("narrow");
  narrow.AddField(TZEKFieldDef("NAME", TZEKFieldType::String, 64));
  narrow.CreateDataSet();
  // The alias now resolves, but the data set has only NAME. NUM is the first column of the
  // definition without a field, so the message names it.
  other.Add("Sales", &narrow);
  EXPECT_NE(ErrorOf([&] { r.Build(); }).find("没有字段 NUM"), std::string::npos);
}

// Rows come in the data set's current order, formatted by their columns, with a totals
// row; no row is lost or repeated across page breaks; texts fill in parameters and pages.
TEST_F(Report, RowsSpreadOverPagesAndTheTotalsComeLast) {
  AddRows(95);
  // Descending order differs from the order of appending, so the first printed row shows whether
  // the report follows the index.
  sales.SetIndexFieldNames("NUM DESC");
  TVReport& r = Loaded();
  r.SetParam("Who", "张三");
  r.SetParam("Day", "2024-05-10");
  const auto doc = r.Build();
  ASSERT_GE(doc->PageCount(), 2);
  // 95 data rows and the totals row.
  ASSERT_EQ(doc->Rows().size(), 96u);
  EXPECT_EQ(doc->Rows()[0], (std::vector<std::string>{"演出95", "95", "997.50"}));
  // 95 * 96 / 2 = 4560, and 4560 * 10.5 = 47880, shown with the column's two decimals.
  EXPECT_EQ(doc->Rows()[95], (std::vector<std::string>{"合计", "4560", "47880.00"}));

  const std::string pdf = home.File("sales.pdf");
  doc->ExportPdf(pdf);
  const std::string text = PdfText(pdf);
  for (int i = 1; i <= 95; ++i) {
    // The trailing space keeps the name ending in 1 from also matching those ending in 10 to 19.
    const std::string name = "演出" + std::to_string(i) + " ";
    const size_t at = text.find(name);
    EXPECT_NE(at, std::string::npos) << name;
    // Searching on from just past the first hit finds a row printed again after a page break.
    EXPECT_EQ(text.find(name, at + 1), std::string::npos) << name << " twice";
  }
  EXPECT_NE(text.find("日期：2024-05-10"), std::string::npos) << text;
  EXPECT_NE(text.find("制表：张三"), std::string::npos);
  EXPECT_NE(text.find("名称"), std::string::npos);  // the field's label
  EXPECT_NE(text.find("金额"), std::string::npos);
  EXPECT_NE(text.find("第 2 页 / 共 " + std::to_string(doc->PageCount()) + " 页"), std::string::npos);
  // No partial file may remain beside the finished one.
  EXPECT_FALSE(std::filesystem::exists(pdf + ".part"));
}

TEST_F(Report, AnEmptyDataSetGivesOnePageWithTheTitles) {
  const auto doc = Loaded().Build();
  EXPECT_EQ(doc->PageCount(), 1);
  ASSERT_EQ(doc->Rows().size(), 1u);
  // The totals row is there even without data, with zero in the format of its column.
  EXPECT_EQ(doc->Rows()[0], (std::vector<std::string>{"合计", "0", "0.00"}));
}

// The preview pages through the document, zooms, prints on the PDF printer and exports
// to the file the save dialog names.
TEST_F(Report, PreviewPagesZoomsPrintsAndExports) {
  AddRows(120);
  testing::TZEKTestModals modals;
  TVReportPreview preview(Loaded().Build(), "销售表");
  const int pages = preview.Document().PageCount();
  // Three pages or more give a middle page, so next and last lead to different places.
  ASSERT_GE(pages, 3);
  EXPECT_EQ(preview.lblPage->text().toStdString(), "第 1 页 / 共 " + std::to_string(pages) + " 页");
  EXPECT_FALSE(preview.btnPrior->isEnabled());
  preview.btnNext->click();
  EXPECT_EQ(preview.CurrentPage(), 1);
  preview.btnLast->click();
  EXPECT_EQ(preview.CurrentPage(), pages - 1);
  EXPECT_FALSE(preview.btnNext->isEnabled());
  preview.btnFirst->click();
  EXPECT_EQ(preview.CurrentPage(), 0);

  // It opens with the page as wide as its window, and follows the window's width.
  preview.show();
  auto* scroll = preview.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // A wide and a narrow window, to show that the zoom follows the width both ways.
  for (const int windowWidth : {1000, 700}) {
    SCOPED_TRACE(windowWidth);
    preview.resize(windowWidth, 600);
    // Lets the pending resize and layout events run before the page is measured.
    QApplication::processEvents();
    EXPECT_TRUE(preview.FitsWidth());
    EXPECT_EQ(preview.cbZoom->currentText().toStdString(), "页宽");
    EXPECT_LE(preview.imgPage->pixmap().width(), scroll->viewport()->width());
    // The 40 pixels allow for the room kept for the scroll bar and for the zoom being cut to a
    // whole percent, which is about 8 pixels on A4.
    EXPECT_GE(preview.imgPage->pixmap().width(), scroll->viewport()->width() - 40);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
  }
  preview.hide();
  preview.resize(1000, 720);

  // Choosing an entry goes through the combo's own handler, which turns fitting off.
  preview.cbZoom->setCurrentIndex(preview.cbZoom->findData(100));
  EXPECT_FALSE(preview.FitsWidth());
  const int width = preview.imgPage->pixmap().width();
  preview.cbZoom->setCurrentIndex(preview.cbZoom->findData(200));
  EXPECT_EQ(preview.Zoom(), 200);
  // Both widths are whole pixels, so doubling may miss by the rounding.
  EXPECT_NEAR(preview.imgPage->pixmap().width(), 2 * width, 2);
  // The page is larger than the window: it scrolls.
  preview.show();
  EXPECT_GE(scroll->horizontalScrollBar()->maximum(), preview.imgPage->pixmap().width() - scroll->viewport()->width());
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  preview.hide();

  // The PDF printer leaves a file whose path PrintReport returns, so the printed pages can be read
  // back.
  preview.SetPrinterName(kZEKPdfPrinterName);
  const std::string spooled = preview.PrintReport();
  ASSERT_FALSE(spooled.empty());
  EXPECT_EQ(std::filesystem::path(spooled).parent_path(), std::filesystem::path(ZEKSpoolFolder()));
  EXPECT_NE(PdfText(spooled).find("演出120"), std::string::npos);
  // pdfinfo pads its columns. tr squeezes the spaces to one so that the line can be compared
  // exactly.
  EXPECT_EQ(testing::ZEKShellOutput("pdfinfo '" + spooled + "' | grep Pages | tr -s ' '"),
            "Pages: " + std::to_string(pages) + "\n");

  const std::string target = home.File("导出.pdf");
  // Registered before the export starts, because ExportReport does not return until its dialog has
  // been closed.
  modals.Expect<QFileDialog>([&](QFileDialog& dialog) {
    // The name offered lies in the program folder, not in the current one.
    ASSERT_EQ(dialog.selectedFiles().size(), 1);
    const std::filesystem::path offered = dialog.selectedFiles().front().toStdString();
    EXPECT_EQ(offered.parent_path(), std::filesystem::path(ProgramFolder()));
    EXPECT_EQ(offered.extension(), ".pdf");
    // rfind from position 0 tests for a prefix. The time that follows the title changes from run
    // to run, so it is not compared.
    EXPECT_EQ(offered.filename().string().rfind("销售表", 0), 0u) << offered;
    dialog.selectFile(QString::fromStdString(target));
    // QFileDialog makes accept protected. Through the base class it is public, and the virtual
    // call still runs the file dialog's own version.
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_EQ(preview.ExportReport(), target);
  EXPECT_NE(PdfText(target).find("演出77"), std::string::npos);

  modals.Expect<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
  // After a cancelled dialog the path comes back empty.
  EXPECT_EQ(preview.ExportReport(), "");
}

}  // namespace
}  // namespace zek
