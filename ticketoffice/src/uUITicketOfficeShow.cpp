/*
 * Shows the seat map of a performance with its price levels and lets the user select seats, then
 * book or sell them. The window itself mostly wires things up: buttons run the data module's
 * actions, the seat map reads the module's datasets, and the module reports back through callbacks
 * that update labels, the section picture or close the window. Selection changes in the map lead
 * to ShowSelection, which recounts seats and total. A login context must reach both the data
 * module and the logic object, which SnapInContextChange takes care of.
 */
#include "zek/ticketoffice/uUITicketOfficeShow.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/files/inifile.h"
#include "zek/files/programfolder.h"
#include "zek/ticketoffice/uCDTicketOfficeShow.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ui/action_buttons.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

// Points to the seat window created last, or null. A newer window overwrites it, which is why the
// destructor compares before clearing.
TUITicketOfficeShow* UITicketOfficeShow = nullptr;
TUITicketOfficeSectionPIC* UITicketOfficeSectionPIC = nullptr;

// ---------------------------------------------------------------- the section picture

TUITicketOfficeSectionPIC::TUITicketOfficeSectionPIC(QWidget* parent) : TZEKForm(parent) {
  UITicketOfficeSectionPIC = this;
  SetName("UITicketOfficeSectionPIC");
  SetCaption("分区示意图");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(408, 327);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setScaledContents(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Image1);
}

// A null image clears the label, after which HasImage returns false.
void TUITicketOfficeSectionPIC::SetPicture(const QImage& image) {
  Image1->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

// Moves before showing, so the window appears in place. With the owner's top at 100 it lands at
// 450; without a parent it opens wherever the system puts it.
void TUITicketOfficeSectionPIC::ShowBesideParent() {
  // At the seat window's left edge, 350 pixels below its top.
  if (QWidget* owner = parentWidget()) move(owner->geometry().left(), owner->geometry().top() + 350);
  show();
}

TUITicketOfficeSectionPIC::~TUITicketOfficeSectionPIC() {
  if (UITicketOfficeSectionPIC == this) UITicketOfficeSectionPIC = nullptr;
}

bool TUITicketOfficeSectionPIC::HasImage() const { return !Image1->pixmap().isNull(); }

// Tells the owner that the picture is gone, however it was closed. The seat window uses this to
// reset PictureShown, so the flag does not stay true after the user closes the picture by its
// title bar.
void TUITicketOfficeSectionPIC::FormClose() {
  if (OnClosed) OnClosed();
}

// ---------------------------------------------------------------- the seat window

namespace {

// The seat window's two main buttons stand out and take Enter.
QPushButton* BoldButton(QPushButton* button) {
  QFont font = button->font();
  font.setBold(true);
  button->setFont(font);
  button->setDefault(true);
  return button;
}

}  // namespace

TUITicketOfficeShow::TUITicketOfficeShow(QWidget* parent) : TZEKForm(parent) {
  UITicketOfficeShow = this;
  SetName("UITicketOfficeShow");
  SetCaption("演出售票 - 选择座位");
  // Closing destroys the window, so a pointer to it must not be used after close().
  SetFreeOnClose(true);
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  resize(1024, 721);
  setFont(QFont(ZEKQString("宋体")));

  // Each seat window keeps its own logic object, so a second window never shares or frees it.
  FImpl = std::make_unique<TTicketOfficeShowImpl>();
  // The module gets a reference to the logic object, so FImpl must be created before it and
  // outlive it.
  FDataModule = new TCDTicketOfficeShow(this, *FImpl);
  PictureWindow = new TUITicketOfficeSectionPIC(this);
  PictureWindow->OnClosed = [this] { FDataModule->PictureShown = false; };
  // A missing or unreadable file: the picture is never shown by itself.
  try {
    // A readable file without the key gives "N", while an exception leaves the text empty.
    FDataModule->ShowMAPKPIC = TZEKIniFile(ProgramPath("CONFIGURE.CONF")).ReadString("Sections", "ShowMAPKPIC", "N");
  } catch (const std::exception&) {
    FDataModule->ShowMAPKPIC.clear();
  }

  TCDTicketOfficeShow& dm = *FDataModule;
  btnSelectProduct = ZEKNewActionButton(this, "btnSelectProduct", dm.actSelectProduct);
  btnSelectSection = ZEKNewActionButton(this, "btnSelectSection", dm.actSelectSection);
  btnRefreshSeat = ZEKNewActionButton(this, "btnRefreshSeat", dm.actRefreshSeat);
  btnClearSelected = ZEKNewActionButton(this, "btnClearSelected", dm.actClearSelected);
  btnBook = BoldButton(ZEKNewActionButton(this, "btnBook", dm.actBook));
  btnSale = BoldButton(ZEKNewActionButton(this, "btnSale", dm.actSale));
  btnShowSectionPIC = ZEKNewActionButton(this, "btnShowSectionPIC", dm.actShowSectionPIC);
  lblProductName = new QLabel(this);
  lblProductName->setObjectName("lblProductName");

  SeatMap = new TZEKSeatMapCompositeShow(this);
  SeatMap->setObjectName("SeatMap");
  SeatMap->SetSectionSource(dm.dsSection);
  SeatMap->SetFloorSource(dm.dsFloor);
  SeatMap->SetRowSource(dm.dsRow);
  SeatMap->SetSeatSource(dm.dsSeat);
  SeatMap->SetPriceSource(dm.dsPrice);
  // Both conditions must hold: a seat with STATUS 'F' but KIND 'X' does not match.
  SeatMap->SetFilter("STATUS='F'  AND KIND <> 'X'");
  SeatMap->SetInDesign(false);
  SeatMap->SetShowRowNumber(false);
  dm.SetSeatMap(SeatMap);
  // The name is read from the module when the callback runs, so the label shows the section's
  // current product and not the one known at construction.
  dm.OnSectionShown = [this] { lblProductName->setText(QString::fromStdString(FDataModule->FullProductName)); };
  dm.OnPictureLoaded = [this] { PictureWindow->SetPicture(FDataModule->SectionPicture); };
  dm.OnShowPicture = [this](bool shown) {
    if (shown) PictureWindow->ShowBesideParent();
    else PictureWindow->close();
  };
  dm.OnClose = [this] { close(); };
  // lblOutput is created further down. The lambda looks it up when called, so the label has to
  // exist only by the time the first output arrives.
  dm.OnOutput = [this](const std::string& text) { lblOutput->setText(ZEKQString(text)); };

  auto* bar = new QHBoxLayout;
  for (QPushButton* b : {btnSelectProduct, btnSelectSection, btnRefreshSeat, btnClearSelected, btnBook, btnSale})
    bar->addWidget(b);
  bar->addWidget(lblProductName, 1);
  bar->addWidget(btnShowSectionPIC);
  lblSelection = new QLabel(this);
  lblSelection->setObjectName("lblSelection");
  connect(SeatMap, &TZEKSeatMapCompositeShow::SelectionChanged, this, [this] { ShowSelection(); });
  // The signal fires on changes only, so this first call fills the label for an empty selection.
  // It needs the data module, the seat map and lblSelection, all created above.
  ShowSelection();
  lblOutput = new QLabel(this);
  lblOutput->setObjectName("lblOutput");
  lblOutput->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* status = new QHBoxLayout;
  status->addWidget(lblSelection);
  status->addWidget(lblOutput, 1, Qt::AlignRight);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(SeatMap, 1);
  layout->addLayout(status);

  SnapIn()->OnContextChange = [this](const std::string& context) { SnapInContextChange(context); };
  // A context that was set before the handler was installed would not be announced again, so it is
  // applied here by hand.
  if (!SnapIn()->Context().empty()) SnapInContextChange(SnapIn()->Context());
}

TUITicketOfficeShow::~TUITicketOfficeShow() {
  if (UITicketOfficeShow == this) UITicketOfficeShow = nullptr;
  // Deleted by hand because the module refers to *FImpl. Left to Qt, child objects go in the base
  // class destructor, after the members, and the module would outlive the logic object it uses.
  delete FDataModule;
  FDataModule = nullptr;
}

// Recomputes the whole total on each selection change by multiplying the selected seats of each
// price level by its price. Two seats at 80 and one at 50 give 160 + 50, shown as 210.00.
void TUITicketOfficeShow::ShowSelection() {
  // Read row by row: the price list's cursor is the order window's business.
  TZEKClientDataSet& prices = FDataModule->cdsPrice;
  // An index of -1 stands for a closed price list and keeps the loop from running, so the label
  // then shows a total of 0.00 next to the real seat count.
  const int level = prices.Active() ? prices.FieldIndex("PRICELEVEL") : -1;
  const int price = prices.Active() ? prices.FieldIndex("PRICE") : -1;
  double sum = 0;
  for (int r = 0; level >= 0 && price >= 0 && r < prices.RecordCount(); ++r) {
    const TZEKValue code = prices.RowValue(r, level), value = prices.RowValue(r, price);
    // A row without a level or a price adds nothing to the sum; its seats still appear in the
    // count, which comes from the map.
    if (code.IsNull() || value.IsNull()) continue;
    sum += SeatMap->GetSelectNumByPriceLevel(code.AsString()) * value.AsFloat();
  }
  lblSelection->setText(QString::fromUtf8("已选座位：%1 个    合计：%2 元")
                            .arg(SeatMap->GetSelectedCellCount())
                            .arg(QString::number(sum, 'f', 2)));
}

// Passes a new login context to both the module and the logic object. Updating just one would
// leave the two working under different logins.
void TUITicketOfficeShow::SnapInContextChange(const std::string& context) {
  ContextText = context;
  FDataModule->SetContext(context);
  FImpl->SetContext(context);
}

void TUITicketOfficeShow::keyPressEvent(QKeyEvent* event) {
  // Escape leaves the seat window as it leaves every other window: closing frees it.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  // Other keys, and Escape pressed together with a modifier such as Shift, keep their normal
  // handling.
  TZEKForm::keyPressEvent(event);
}

void TUITicketOfficeShow::FormShow() {
  setWindowState(windowState() | Qt::WindowMaximized);
  // Forgets the product shown before, then starts the product choice at once, so the user picks a
  // show before working with seats.
  FDataModule->ShownProductCode.clear();
  FDataModule->actSelectProduct->Execute();
}

}  // namespace zek
