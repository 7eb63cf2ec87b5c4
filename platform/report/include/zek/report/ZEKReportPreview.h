#pragma once
// The report component's preview window: one page at a time with page navigation and
// zoom, printing on a printer of the shell's list and export to a PDF file.
#include <memory>
#include <string>

#include "zek/report/ZEKShowReport.h"
#include "zek/ui/form.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace zek {

class TVReportPreview : public TZEKDialog {
  Q_OBJECT
public:
  TVReportPreview(std::unique_ptr<TZEKReportDocument> document, const std::string& title, QWidget* parent = nullptr);
  ~TVReportPreview() override;

  const TZEKReportDocument& Document() const { return *FDocument; }
  int CurrentPage() const { return FPage; }  // 0-based
  int Zoom() const { return FZoom; }         // percent
  bool FitsWidth() const { return FFitWidth; }

  void ShowPage(int page);  // clamped to the document
  void SetZoom(int percent);
  // The zoom at which the page is as wide as the window (页宽, how the preview opens); it
  // follows the window's width until another zoom is chosen.
  void FitWidth();
  // The printer chosen in the window's printer list.
  std::string PrinterName() const;
  void SetPrinterName(const std::string& name);
  // Prints on the chosen printer; the spooled file of the PDF printer, else empty.
  std::string PrintReport();
  // Asks for a file name and writes the PDF there; the path, empty when cancelled.
  std::string ExportReport();

  QPushButton* btnFirst;
  QPushButton* btnPrior;
  QPushButton* btnNext;
  QPushButton* btnLast;
  QLabel* lblPage;
  QComboBox* cbZoom;
  QComboBox* cbPrinter;
  QPushButton* btnPrint;
  QPushButton* btnExport;
  QPushButton* btnClose;
  QLabel* imgPage;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void Repaint();

  std::unique_ptr<TZEKReportDocument> FDocument;
  std::string FTitle;
  QScrollArea* FScroll;
  int FPage = 0;
  int FZoom = 100;
  bool FFitWidth = false;
};

}  // namespace zek
