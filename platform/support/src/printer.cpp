/*
 * Lists and finds printers, remembers the current one, and runs print jobs. A job resolves its
 * printer, sets the page and starts a painter, after which the caller draws and ends it with
 * Finish() or drops it. A PDF job is drawn into a hidden file in the spool folder, which gets its
 * final name in Finish() and is deleted on cancel. Job file names come from the clock, the process
 * id and a shared counter.
 */
#include "zek/support/printer.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPrinterInfo>
#include <QString>

#include "zek/files/programfolder.h"
#include "zek/foundation/qxText.h"
#include "zek/support/clock.h"

namespace zek {
namespace {

constexpr const char* kPdfDisplayName = "PDF 文件";

std::atomic<unsigned> g_jobNumber{0};

// The counter makes names differ within a process even when the clock stands still, and the
// process id separates programs that share the spool folder.
std::string JobFileStem() {
  return ZEKNow().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")).toStdString() + "-" + std::to_string(::getpid()) +
         "-" + std::to_string(g_jobNumber++);
}

void RequireApplication() {
  // The cast also fails for a plain QCoreApplication, which is not enough for printing.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw EZEKPrinterError("打印需要先创建应用程序对象（QGuiApplication）");
}

}  // namespace

std::vector<std::string> GetZEKPrinterNameList() {
  std::vector<std::string> names;
  QString defaultName = QPrinterInfo::defaultPrinterName();
  if (!defaultName.isEmpty()) names.push_back(defaultName.toStdString());
  // The default printer already stands first and must not be listed twice.
  for (const QString& name : QPrinterInfo::availablePrinterNames())
    if (name != defaultName) names.push_back(name.toStdString());
  // Added unconditionally, so the list is never empty and position 0 is valid even without a
  // system printer.
  names.emplace_back(kZEKPdfPrinterName);
  return names;
}

std::string FindZEKPrinter(std::string_view name) {
  if (name.empty()) return {};
  std::vector<std::string> names = GetZEKPrinterNameList();
  // The whole list is searched for an exact match first, so a name differing just in case cannot
  // win by standing earlier.
  for (const std::string& n : names)
    if (n == name) return n;
  for (const std::string& n : names)
    if (SameTextAscii(n, name)) return n;
  return {};
}

std::string GetZEKPrinterDisplayName(std::string_view name) {
  if (name == kZEKPdfPrinterName) return kPdfDisplayName;
  QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromUtf8(name));
  if (info.isNull() || info.description().isEmpty()) return std::string(name);
  return info.description().toStdString();
}

std::string ZEKSpoolFolder() { return ProgramFolder() + "/" + kZEKSpoolFolder; }

std::string ZEKPrintDestination(std::string_view printer) {
  // Resolved first so that "zek pdf" is also recognised as the PDF printer; a name not in the list
  // is shown as given.
  const std::string found = FindZEKPrinter(printer);
  if (found == kZEKPdfPrinterName) return "文件夹 " + ZEKSpoolFolder();
  return "打印机 " + GetZEKPrinterDisplayName(found.empty() ? printer : std::string_view(found));
}

std::string ZEKTicketsPrintedText(int count, std::string_view printer) {
  return "已出票 " + std::to_string(count) + " 张，送到" + ZEKPrintDestination(printer);
}

namespace {

// Kept by name, so that printers joining or leaving the list do not move the choice.
std::mutex g_currentLock;
// Empty stands for the default, that is, whichever printer is first in the list when asked.
std::string g_currentPrinter;

}  // namespace

int GetZEKPrinterIndex() {
  std::string current;
  {
    std::lock_guard<std::mutex> guard(g_currentLock);
    current = g_currentPrinter;
  }
  if (current.empty()) return 0;
  std::vector<std::string> names = GetZEKPrinterNameList();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == current) return static_cast<int>(i);
  return 0;
}

void SetZEKPrinterIndex(int index) {
  std::string name;
  if (index != -1) {
    std::vector<std::string> names = GetZEKPrinterNameList();
    if (index < 0 || static_cast<size_t>(index) >= names.size())
      throw EZEKPrinterError("打印机序号超出范围：" + std::to_string(index));
    name = names[static_cast<size_t>(index)];
  }
  std::lock_guard<std::mutex> guard(g_currentLock);
  // Position 0 is stored as empty, like -1, so the choice follows the default printer if that
  // changes later.
  g_currentPrinter = index <= 0 ? std::string() : name;
}

// The destructor does not run when a constructor throws, so failures after the PDF file exists
// call Cancel() themselves to remove it.
TZEKPrintJob::TZEKPrintJob(std::string_view printerName, double width, double height, TZEKPageUnit unit,
                           std::string_view jobTitle) {
  RequireApplication();
  // Comparisons alone would let infinity through.
  if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0))
    throw EZEKPrinterError("纸张尺寸无效：" + std::to_string(width) + " x " + std::to_string(height));
  printerName_ = FindZEKPrinter(printerName);
  if (printerName_.empty()) throw EZEKPrinterError("找不到打印机“" + std::string(printerName) + "”");
  pdf_ = printerName_ == kZEKPdfPrinterName;

  if (pdf_) {
    std::string spool = ZEKSpoolFolder();
    std::error_code ec;
    std::filesystem::create_directories(spool, ec);
    if (ec) throw EZEKPrinterError("无法创建打印文件夹 " + spool + "：" + ec.message());
    // Written under a hidden name and renamed when the job is complete, so whoever
    // watches the folder never sees half a job.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      partPath_ = spool + "/.~" + JobFileStem() + ".pdf";
      // O_EXCL makes the call fail if the file exists, so a name is claimed by one job. EEXIST
      // leads to another try with the next number; other errors end the loop.
      fd = ::open(partPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw EZEKPrinterError("无法创建打印文件 " + partPath_ + "：" + std::strerror(errno));
    ::close(fd);
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QString::fromUtf8(partPath_));
  } else {
    printer_ = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(QString::fromUtf8(printerName_)), QPrinter::HighResolution);
  }
  printer_->setDocName(jobTitle.empty() ? QStringLiteral("ZEK") : QString::fromUtf8(jobTitle));
  // Puts the origin at the corner of the paper and not of the printable area, so drawing positions
  // are measured from the page edge.
  printer_->setFullPage(true);
  QSizeF size(width, height);
  QPageSize::Unit pageUnit = QPageSize::Millimeter;
  if (unit == TZEKPageUnit::Inch100) {
    size /= 100.0;
    pageUnit = QPageSize::Inch;
  }
  // QPageSize keeps sizes upright; a page wider than high is the upright size turned.
  bool wide = width > height;
  // A ticket of 800 x 300 in Inch100 is 8 x 3 inches: it is passed as 3 x 8 with Landscape.
  // ExactMatch keeps the size from being replaced by a similar standard one.
  QPageSize pageSize(wide ? size.transposed() : size, pageUnit, QString(), QPageSize::ExactMatch);
  QPageLayout layout(pageSize, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
  layout.setMode(QPageLayout::FullPageMode);
  if (!printer_->setPageLayout(layout)) {
    Cancel();
    throw EZEKPrinterError("打印机“" + printerName_ + "”不接受该纸张尺寸");
  }
  painter_ = std::make_unique<QPainter>();
  if (!painter_->begin(printer_.get())) {
    Cancel();
    throw EZEKPrinterError("无法在打印机“" + printerName_ + "”上开始打印");
  }
}

TZEKPrintJob::~TZEKPrintJob() {
  if (!finished_) Cancel();
}

double TZEKPrintJob::DotsPerInch() const { return printer_->resolution(); }

void TZEKPrintJob::ScaleToInch100() {
  // At 1200 dots per inch the scale is 12, so 100 units cover one inch. The transform is reset
  // first so that repeated calls do not multiply.
  double scale = DotsPerInch() / 100.0;
  painter_->resetTransform();
  painter_->scale(scale, scale);
}

void TZEKPrintJob::NewPage() {
  if (finished_ || !printer_->newPage()) throw EZEKPrinterError("无法在打印机“" + printerName_ + "”上换页");
}

std::string TZEKPrintJob::Finish() {
  if (finished_) throw EZEKPrinterError("打印任务已经结束");
  // Set before anything can fail: the error paths below remove the file themselves, and the
  // destructor then has nothing to cancel.
  finished_ = true;
  // Ending the painter completes the document, so the PDF must not be published before this.
  bool ended = painter_->end();
  if (!ended) {
    if (pdf_) ::unlink(partPath_.c_str());
    throw EZEKPrinterError("打印机“" + printerName_ + "”的打印任务失败");
  }
  if (!pdf_) return {};

  // Asks for the contents to be written to disk before the file gets its visible name. If it
  // cannot be opened, this step is skipped.
  int fd = ::open(partPath_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  std::string folder = std::filesystem::path(partPath_).parent_path().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Each try takes a new number, so a name already in use is simply passed over; after 100 tries
    // the job fails.
    std::string target = folder + "/" + JobFileStem() + ".pdf";
    // link() never replaces an existing job's file.
    if (::link(partPath_.c_str(), target.c_str()) == 0) {
      ::unlink(partPath_.c_str());
      return target;
    }
    if (errno != EEXIST) {
      // Saved because unlink() may overwrite errno before the message is built.
      int err = errno;
      ::unlink(partPath_.c_str());
      throw EZEKPrinterError("无法保存打印文件 " + target + "：" + std::strerror(err));
    }
  }
  ::unlink(partPath_.c_str());
  throw EZEKPrinterError("无法为打印文件取得新的名称");
}

// Also called from a half-built constructor, so the painter may not exist yet or may not have
// begun.
void TZEKPrintJob::Cancel() noexcept {
  finished_ = true;
  if (painter_ && painter_->isActive()) {
    // A system printer is told to drop the job before the painter ends, since ending it would
    // complete the job. A PDF job is ended normally and its file deleted.
    if (!pdf_) printer_->abort();
    painter_->end();
  }
  if (pdf_ && !partPath_.empty()) ::unlink(partPath_.c_str());
}

}  // namespace zek
