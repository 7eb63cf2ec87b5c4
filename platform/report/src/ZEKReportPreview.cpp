/*
 * Shows a built report document one rendered page at a time in a dialog, and prints or exports
 * that same document. The toolbar handlers change the page index or the zoom and end in Repaint,
 * which draws the page and brings the label and navigation buttons in line with that state. Zoom
 * has two modes told apart by one flag: fitted to the window and recomputed on resize, or a fixed
 * percentage. The constructor fills the combo boxes before connecting signals, so filling them
 * runs no handler.
 */
#include "zek/report/ZEKReportPreview.h"

#include <QComboBox>
#include <algorithm>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "zek/files/programfolder.h"
#include "zek/support/clock.h"
#include "zek/support/printer.h"
#include "zek/ui/ZEKFileDialog.h"
#include "zek/ui/action_buttons.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/modal_runner.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {
namespace {

constexpr int kZooms[] = {50, 75, 100, 150, 200};
// Pixels per inch at 100 %: an A4 page 210 mm wide becomes 210 / 25.4 * 96, about 794 pixels.
constexpr double kScreenDpi = 96.0;

}  // namespace

TVReportPreview::TVReportPreview(std::unique_ptr<TZEKReportDocument> document, const std::string& title,
                                 QWidget* parent)
    : TZEKDialog(parent), FDocument(std::move(document)), FTitle(title) {
  SetName("VReportPreview");
  SetCaption(title.empty() ? "报表预览" : title);
  btnFirst = ZEKNewButton(this, "btnFirst", "首页");
  btnPrior = ZEKNewButton(this, "btnPrior", "上一页");
  btnNext = ZEKNewButton(this, "btnNext", "下一页");
  btnLast = ZEKNewButton(this, "btnLast", "末页");
  lblPage = new QLabel(this);
  lblPage->setObjectName("lblPage");
  cbZoom = new QComboBox(this);
  cbZoom->setObjectName("cbZoom");
  // Data 0 marks the fitting mode for the handler below. As the first entry it is also the initial
  // choice, matching the flag set at the end of the constructor.
  cbZoom->addItem(ZEKQString("页宽"), 0);  // the page as wide as the window
  for (int z : kZooms) cbZoom->addItem(QString::number(z) + QLatin1Char('%'), z);
  cbPrinter = new QComboBox(this);
  cbPrinter->setObjectName("cbPrinter");
  for (const std::string& name : GetZEKPrinterNameList())
    cbPrinter->addItem(ZEKQString(GetZEKPrinterDisplayName(name)), ZEKQString(name));
  const std::vector<std::string> names = GetZEKPrinterNameList();
  const int current = GetZEKPrinterIndex();
  // Entries were added in list order, so a printer index is also a combo index. An index outside
  // the list leaves the first entry chosen.
  if (current >= 0 && current < static_cast<int>(names.size())) cbPrinter->setCurrentIndex(current);
  btnPrint = ZEKNewButton(this, "btnPrint", "打印");
  btnExport = ZEKNewButton(this, "btnExport", "导出PDF");
  btnClose = ZEKNewButton(this, "btnClose", "关闭");
  // Created without a parent because setWidget below hands it to the scroll area, which then owns
  // it.
  imgPage = new QLabel;
  imgPage->setObjectName("imgPage");
  imgPage->setAlignment(Qt::AlignCenter);
  FScroll = new QScrollArea(this);
  FScroll->setWidget(imgPage);
  FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  FScroll->setBackgroundRole(QPalette::Dark);

  auto* bar = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{btnFirst, btnPrior, lblPage, btnNext, btnLast, cbZoom})
    bar->addWidget(w);
  bar->addStretch();
  for (QWidget* w : std::initializer_list<QWidget*>{cbPrinter, btnPrint, btnExport, btnClose}) bar->addWidget(w);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(FScroll, 1);
  resize(1000, 720);

  connect(btnFirst, &QPushButton::clicked, this, [this] { ShowPage(0); });
  connect(btnPrior, &QPushButton::clicked, this, [this] { ShowPage(FPage - 1); });
  connect(btnNext, &QPushButton::clicked, this, [this] { ShowPage(FPage + 1); });
  connect(btnLast, &QPushButton::clicked, this, [this] { ShowPage(FDocument->PageCount() - 1); });
  connect(cbZoom, &QComboBox::currentIndexChanged, this, [this] {
    const int zoom = cbZoom->currentData().toInt();
    FFitWidth = zoom == 0;
    if (FFitWidth)
      FitWidth();
    else
      SetZoom(zoom);
  });
  connect(btnPrint, &QPushButton::clicked, this, [this] { CallShowingErrors([this] { PrintReport(); }); });
  connect(btnExport, &QPushButton::clicked, this, [this] { CallShowingErrors([this] { ExportReport(); }); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  FFitWidth = true;
  // Draws the first page. The layout has not run yet, so this zoom is provisional until
  // resizeEvent recomputes it.
  FitWidth();
}

TVReportPreview::~TVReportPreview() = default;

void TVReportPreview::ShowPage(int page) {
  // Lets the buttons ask for FPage - 1 or FPage + 1 unchecked: -1 becomes 0. The bounds require a
  // document of at least one page.
  FPage = std::clamp(page, 0, FDocument->PageCount() - 1);
  Repaint();
}

void TVReportPreview::FitWidth() {
  const double pagePixels = FDocument->PageSizeMm().width() / 25.4 * kScreenDpi;
  // Room for the vertical scroll bar, so fitting the width never needs a horizontal one.
  const int room = FScroll->width() - 2 * FScroll->frameWidth() - FScroll->verticalScrollBar()->sizeHint().width() - 4;
  // The cast rounds down so that the page stays within the room: 960 pixels for A4 give 120.9, so
  // 120 % and about 952 pixels. Without positive room the former zoom stays.
  if (pagePixels > 0 && room > 0) FZoom = std::clamp(static_cast<int>(room * 100.0 / pagePixels), 10, 400);
  Repaint();
}

void TVReportPreview::resizeEvent(QResizeEvent* event) {
  TZEKDialog::resizeEvent(event);
  if (FFitWidth) FitWidth();
}

void TVReportPreview::SetZoom(int percent) {
  FFitWidth = false;
  FZoom = std::clamp(percent, 10, 400);
  const int index = cbZoom->findData(FZoom);
  // Selecting the entry fires the combo's handler, which calls SetZoom again with the same value.
  // The index then matches, so the recursion ends there. A percentage without an entry leaves the
  // combo as it is.
  if (index >= 0 && index != cbZoom->currentIndex()) cbZoom->setCurrentIndex(index);
  Repaint();
}

void TVReportPreview::Repaint() {
  const int pages = FDocument->PageCount();
  lblPage->setText(ZEKQString("第 " + std::to_string(FPage + 1) + " 页 / 共 " + std::to_string(pages) + " 页"));
  btnFirst->setEnabled(FPage > 0);
  btnPrior->setEnabled(FPage > 0);
  btnNext->setEnabled(FPage + 1 < pages);
  btnLast->setEnabled(FPage + 1 < pages);
  // Zoom is applied as resolution, not by scaling a finished image: 150 % renders at 144 dpi.
  imgPage->setPixmap(QPixmap::fromImage(FDocument->RenderPage(FPage, kScreenDpi * FZoom / 100.0)));
  imgPage->adjustSize();  // the scroll area scrolls over the whole page
}

std::string TVReportPreview::PrinterName() const { return ZEKStdString(cbPrinter->currentData().toString()); }

void TVReportPreview::SetPrinterName(const std::string& name) {
  const int index = cbPrinter->findData(ZEKQString(FindZEKPrinter(name)));
  // A name with no matching entry keeps the printer already chosen.
  if (index >= 0) cbPrinter->setCurrentIndex(index);
}

std::string TVReportPreview::PrintReport() {
  TZEKHourglass hourglass;
  return FDocument->Print(PrinterName(), FTitle);
}

std::string TVReportPreview::ExportReport() {
  TZEKFileDialog dialog(this, ZEKQString("导出PDF"));
  dialog.setObjectName("dlgExport");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(ZEKQString("PDF 文件 (*.pdf)"));
  dialog.setDefaultSuffix(QStringLiteral("pdf"));
  // Offered in the program folder, where exports go, under the report's title and the time.
  std::string name = (FTitle.empty() ? std::string("报表") : FTitle) +
                     ZEKNow().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() + ".pdf";
  // A slash in the title would be read as a folder separator, so "A/B" is offered as "A-B".
  std::replace(name.begin(), name.end(), '/', '-');
  dialog.setDirectory(ZEKQString(ProgramFolder()));
  dialog.selectFile(ZEKQString(ProgramPath(name)));
  // An empty result tells the caller that the user cancelled and nothing was written.
  if (TZEKModalRunner::Run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const std::string path = ZEKStdString(dialog.selectedFiles().front());
  TZEKHourglass hourglass;
  FDocument->ExportPdf(path);
  return path;
}

}  // namespace zek
