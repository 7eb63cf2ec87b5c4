#include "zek/support/printer.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "zek/testing/qt_application.h"  // printing needs the application object
#include "zek/testing/tempfolder.h"
#include "zek/files/programfolder.h"

namespace zek {
namespace {

std::vector<std::string> SpoolFiles(const std::string& folder) {
  std::vector<std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Runs pdfinfo and returns its output.
std::string PdfInfo(const std::string& path) {
  std::string command = "pdfinfo '" + path + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

// The page size pdfinfo reports, in points.
std::pair<double, double> PageSize(const std::string& info) {
  std::smatch m;
  static const std::regex re(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)");
  if (!std::regex_search(info, m, re)) return {0, 0};
  return {std::stod(m[1]), std::stod(m[2])};
}

int Pages(const std::string& info) {
  std::smatch m;
  static const std::regex re(R"(Pages:\s+([0-9]+))");
  return std::regex_search(info, m, re) ? std::stoi(m[1]) : -1;
}

class PrinterTest : public ::testing::Test {
protected:
  zek::testing::TZEKTempProgramFolder folder;
};

TEST_F(PrinterTest, ListEndsWithThePdfPrinter) {
  std::vector<std::string> names = GetZEKPrinterNameList();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), kZEKPdfPrinterName);
  EXPECT_EQ(GetZEKPrinterDisplayName(kZEKPdfPrinterName), "PDF 文件");
  EXPECT_EQ(GetZEKPrinterDisplayName("No Such Printer"), "No Such Printer");
  EXPECT_EQ(FindZEKPrinter("zek pdf"), kZEKPdfPrinterName);
  EXPECT_EQ(FindZEKPrinter("No Such Printer"), "");
  EXPECT_EQ(FindZEKPrinter(""), "");
}

TEST_F(PrinterTest, PdfJobLandsInSpoolWithThePageSizeAsked) {
  struct Case {
    double width, height;
    TZEKPageUnit unit;
    double widthPt, heightPt;
  } cases[] = {
      {800, 300, TZEKPageUnit::Inch100, 576, 216},          // a wide ticket, 8 x 3 inches
      {300, 550, TZEKPageUnit::Inch100, 216, 396},          // an upright one
      {210, 297, TZEKPageUnit::Millimetre, 595.28, 841.89}, // A4 delivery note
  };
  std::vector<std::string> seen;
  for (const Case& c : cases) {
    TZEKPrintJob job(kZEKPdfPrinterName, c.width, c.height, c.unit, "票");
    EXPECT_TRUE(job.IsPdf());
    job.ScaleToInch100();
    job.Painter().drawText(QPointF(50, 50), QStringLiteral("演出 A"));
    job.Painter().drawRect(QRectF(10, 10, 100, 40));
    // Nothing is visible in the spool folder until the job is complete.
    for (const std::string& f : SpoolFiles(ZEKSpoolFolder())) {
      if (std::find(seen.begin(), seen.end(), f) == seen.end()) {
        EXPECT_EQ(std::filesystem::path(f).filename().string().substr(0, 2), ".~");
      }
    }
    std::string file = job.Finish();
    EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(folder.File("spool")));
    EXPECT_EQ(std::filesystem::path(file).extension(), ".pdf");
    std::string info = PdfInfo(file);
    auto [w, h] = PageSize(info);
    EXPECT_NEAR(w, c.widthPt, 0.5) << info;
    EXPECT_NEAR(h, c.heightPt, 0.5) << info;
    EXPECT_EQ(Pages(info), 1);
    seen.push_back(file);
  }
  // One file per job, nothing else left behind.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(SpoolFiles(ZEKSpoolFolder()), seen);
}

// Renders the first page at 20 dots per inch and returns it as a grey image.
QImage Render(const std::string& pdf, const std::string& folder) {
  std::string out = folder + "/page";
  std::string command = "pdftoppm -r 20 -gray -singlefile '" + pdf + "' '" + out + "' 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return QImage(QString::fromStdString(out + ".pgm"));
}

TEST_F(PrinterTest, WideTicketIsDrawnAcrossItsWidth) {
  TZEKPrintJob job(kZEKPdfPrinterName, 800, 300, TZEKPageUnit::Inch100);
  job.ScaleToInch100();
  // A block in the bottom-right corner, in 0.01 inch from the top-left corner of the paper.
  job.Painter().fillRect(QRectF(700, 200, 90, 90), Qt::black);
  std::string file = job.Finish();
  QImage page = Render(file, folder.path());
  ASSERT_FALSE(page.isNull());
  EXPECT_EQ(page.size(), QSize(160, 60));
  EXPECT_LT(qGray(page.pixel(150, 50)), 64);
  EXPECT_GT(qGray(page.pixel(10, 10)), 192);
  EXPECT_GT(qGray(page.pixel(150, 10)), 192);
}

TEST_F(PrinterTest, SeveralPagesInOneJob) {
  TZEKPrintJob job("ZEK PDF", 100, 50, TZEKPageUnit::Millimetre);
  job.Painter().drawText(QPointF(100, 100), QStringLiteral("1"));
  job.NewPage();
  job.Painter().drawText(QPointF(100, 100), QStringLiteral("2"));
  std::string file = job.Finish();
  EXPECT_EQ(Pages(PdfInfo(file)), 2);
  EXPECT_THROW(job.Finish(), EZEKPrinterError);
}

TEST_F(PrinterTest, CancelledJobLeavesNoFile) {
  {
    TZEKPrintJob job(kZEKPdfPrinterName, 800, 300, TZEKPageUnit::Inch100);
    job.Painter().drawText(QPointF(100, 100), QStringLiteral("x"));
  }
  EXPECT_TRUE(SpoolFiles(ZEKSpoolFolder()).empty());
}

TEST_F(PrinterTest, UnknownPrinterOrBadSizeIsAClearError) {
  try {
    TZEKPrintJob job("Ticket Printer 9", 800, 300, TZEKPageUnit::Inch100);
    FAIL() << "opened an unknown printer";
  } catch (const EZEKPrinterError& e) {
    EXPECT_NE(std::string(e.what()).find("Ticket Printer 9"), std::string::npos);
  }
  EXPECT_THROW(TZEKPrintJob(kZEKPdfPrinterName, 0, 300, TZEKPageUnit::Inch100), EZEKPrinterError);
  EXPECT_THROW(TZEKPrintJob(kZEKPdfPrinterName, 800, -1, TZEKPageUnit::Millimetre), EZEKPrinterError);
  EXPECT_TRUE(SpoolFiles(ZEKSpoolFolder()).empty());
}

// Order handling remembers the current printer when its window opens; the delivery-note
// print may switch to the note printer, and the window then sets the remembered one back.
TEST_F(PrinterTest, CurrentPrinterIsRememberedAndSetBack) {
  std::vector<std::string> names = GetZEKPrinterNameList();
  const int pdf = static_cast<int>(names.size()) - 1;
  EXPECT_EQ(GetZEKPrinterIndex(), 0);
  const int remembered = GetZEKPrinterIndex();

  SetZEKPrinterIndex(pdf);  // what a print component does for the note printer
  EXPECT_EQ(GetZEKPrinterIndex(), pdf);
  EXPECT_EQ(names[static_cast<size_t>(GetZEKPrinterIndex())], kZEKPdfPrinterName);
  if (GetZEKPrinterIndex() != remembered) SetZEKPrinterIndex(remembered);
  EXPECT_EQ(GetZEKPrinterIndex(), 0);

  SetZEKPrinterIndex(pdf);
  SetZEKPrinterIndex(-1);  // back to the default
  EXPECT_EQ(GetZEKPrinterIndex(), 0);
  EXPECT_THROW(SetZEKPrinterIndex(pdf + 1), EZEKPrinterError);
  EXPECT_THROW(SetZEKPrinterIndex(-2), EZEKPrinterError);
  EXPECT_EQ(GetZEKPrinterIndex(), 0);
}

}  // namespace
}  // namespace zek
