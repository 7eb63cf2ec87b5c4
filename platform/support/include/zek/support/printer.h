#pragma once
// The workstation's printers: the system's printers plus a built-in PDF printer that
// writes each print job as one PDF file into spool/ of the program folder. Print jobs open
// without a dialog on a printer named by a ticket face or a setting, with the page size
// given by the caller.
//
// Printing needs the application object (QGuiApplication or QApplication).
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zek {

// Unknown printer, no application object, or a job that cannot be started or finished.
class EZEKPrinterError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The name of the built-in PDF printer.
inline constexpr const char* kZEKPdfPrinterName = "ZEK PDF";
// The folder of the program folder that receives its jobs.
inline constexpr const char* kZEKSpoolFolder = "spool";

// The printer names: the system's printers (default first, then as the system lists
// them), then the built-in PDF printer.
std::vector<std::string> GetZEKPrinterNameList();
// What the printer lists show: the system's description of the printer, its name when it
// has none; "PDF 文件" for the PDF printer; the name itself for an unknown name.
std::string GetZEKPrinterDisplayName(std::string_view name);
// The listed printer of that name (exact, else ignoring ASCII case, as the Windows names
// were matched); empty when there is none.
std::string FindZEKPrinter(std::string_view name);
// ProgramFolder() + "/spool".
std::string ZEKSpoolFolder();
// Where a job on that printer goes, as users are told: "文件夹 <spool folder>" for the PDF
// printer, "打印机 <display name>" for another.
std::string ZEKPrintDestination(std::string_view printer);
// "已出票 <count> 张，送到" and the destination: what a window tells after printing tickets.
std::string ZEKTicketsPrintedText(int count, std::string_view printer);

// The workstation's current printer, as a position in GetZEKPrinterNameList(): 0 (the
// first, the default printer) until set, and again when the chosen printer has left the
// list. Print components may switch it; a window that lets one print remembers it first
// and sets it back afterwards. -1 sets the default; any other position outside the list
// throws EZEKPrinterError.
int GetZEKPrinterIndex();
void SetZEKPrinterIndex(int index);

enum class TZEKPageUnit {
  Inch100,    // hundredths of an inch, as ticket faces give their sizes
  Millimetre,
};

// One print job, open from construction: the painter is active on the first page. Draw
// with Painter(), call NewPage() between pages, Finish() at the end. A job destroyed
// without Finish() is cancelled (a PDF job leaves no file).
class TZEKPrintJob {
public:
  // Opens a job on the named printer (see FindZEKPrinter) with a page of width x height
  // in the given unit, no margins, no dialog. Throws EZEKPrinterError for an unknown
  // printer or a size that is not positive.
  TZEKPrintJob(std::string_view printerName, double width, double height, TZEKPageUnit unit,
               std::string_view jobTitle = {});
  ~TZEKPrintJob();
  TZEKPrintJob(const TZEKPrintJob&) = delete;
  TZEKPrintJob& operator=(const TZEKPrintJob&) = delete;

  QPrinter& Printer() { return *printer_; }
  QPainter& Painter() { return *painter_; }
  const std::string& PrinterName() const { return printerName_; }
  bool IsPdf() const { return pdf_; }

  // Device pixels per inch of the page; ScaleToInch100() sets the painter so that one
  // unit is 0.01 inch (the ticket faces' unit).
  double DotsPerInch() const;
  void ScaleToInch100();

  // Starts the next page (same size).
  void NewPage();
  // Ends the job and sends it. Returns the spooled PDF file of the PDF printer (a new
  // name in spool/ for every job), empty for a system printer.
  std::string Finish();

private:
  void Cancel() noexcept;

  std::string printerName_;
  bool pdf_ = false;
  bool finished_ = false;
  std::string partPath_;  // the PDF being written, renamed into place by Finish()
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
};

}  // namespace zek
