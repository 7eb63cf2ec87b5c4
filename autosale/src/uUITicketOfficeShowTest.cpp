/*
 * Builds the seat window of the test sale: a bar of buttons and time edits over a seat map, with a
 * floating window for the section picture. The data module owns the actions, timers and seat data;
 * this window passes it the context and the run's start and end texts, and gets back callbacks for
 * a changed picture and for a missing product. Showing the window starts the product selection at
 * once, so the context has to be set before that. Construction and teardown follow a strict order,
 * because the module is built on FImpl and the map, while the map reads the module's sources.
 */
#include "zek/autosale/uUITicketOfficeShowTest.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "zek/autosale/uCDTicketOfficeShowTest.h"
#include "zek/autosale/uTicketOfficeShowImplTest.h"
#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/files/inifile.h"
#include "zek/files/programfolder.h"
#include "zek/ui/action_buttons.h"
#include "zek/ui/qstring_helpers.h"

namespace zek::autosale {

// The open seat window, or null. FormClose already clears it, and the destructor covers a window
// destroyed without being closed.
TUITicketOfficeShowTest* UITicketOfficeShowTest = nullptr;

// A frameless-margin holder for the section picture, which stays above the other windows; the seat
// window fills it and decides when it is visible.
TUITicketOfficeSectionPICTest::TUITicketOfficeSectionPICTest(QWidget* parent) : TZEKForm(parent) {
  SetName("UITicketOfficeSectionPICTest");
  SetCaption("分区示意图");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
  resize(408, 327);
  Image1 = new QLabel(this);
  // The picture is stretched to the label without keeping its proportions. The pixmap itself keeps
  // its size: an 8 by 6 image still reports 8 by 6.
  Image1->setScaledContents(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Image1);
}

namespace {

QTimeEdit* NewTimeEdit(QWidget* parent, const char* name, QTime time) {
  auto* edit = new QTimeEdit(time, parent);
  edit->setObjectName(name);
  // Two-digit 24-hour "hh:mm:ss": the driver compares the texts.
  edit->setDisplayFormat("HH:mm:ss");
  return edit;
}

}  // namespace

TUITicketOfficeShowTest::TUITicketOfficeShowTest(QWidget* parent) : TZEKForm(parent) {
  UITicketOfficeShowTest = this;
  SetName(kTicketOfficeShowTestWindow);
  SetCaption("演出售票测试- 选择座位");
  // The window frees itself when closed, so whoever holds a pointer to it must give it up then and
  // not delete it again.
  SetFreeOnClose(true);
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  resize(1024, 721);

  // FImpl and SeatMap must exist before the module, whose constructor takes both.
  FImpl = std::make_unique<TTicketOfficeShowImpl>();
  SeatMap = new TZEKSeatMapCompositeShow(this);
  FDataModule = new TCDTicketOfficeShowTest(this, *FImpl, SeatMap);
  PictureWindow = new TUITicketOfficeSectionPICTest(this);
  // A configuration that cannot be read must not keep the window from opening; the setting then
  // falls back to "N".
  try {
    FDataModule->ShowMAPKPIC = TZEKIniFile(ProgramPath("CONFIGURE.CONF")).ReadString("Sections", "ShowMAPKPIC", "N");
  } catch (const std::exception&) {
    FDataModule->ShowMAPKPIC = "N";
  }

  TCDTicketOfficeShowTest& dm = *FDataModule;
  Button1 = ZEKNewActionButton(this, "Button1", dm.actSelectProduct);
  Button2 = ZEKNewActionButton(this, "Button2", dm.actSelectSection);
  Button3 = ZEKNewActionButton(this, "Button3", dm.actRefreshSeat);
  btnClearSelected = ZEKNewActionButton(this, "btnClearSelected", dm.actClearSelected);
  btnBook = ZEKNewActionButton(this, "btnBook", dm.actBook);
  btnSale = ZEKNewActionButton(this, "btnSale", dm.actSale);
  btnShowSectionPIC = ZEKNewActionButton(this, "btnShowSectionPIC", dm.actShowSectionPIC);
  DBDateTimeEditEh1 = NewTimeEdit(this, "DBDateTimeEditEh1", QTime(0, 0, 0));
  DBDateTimeEditEh2 = NewTimeEdit(this, "DBDateTimeEditEh2", QTime(23, 59, 59));
  Button5 = ZEKNewActionButton(this, "Button5", dm.actBegin);
  // Zero padding makes text order equal time order: "09:59:59" sorts before "10:00:00", whereas
  // "9:59:59" would sort after it.
  const auto timeText = [](QTime time) { return time.toString("hh:mm:ss").toStdString(); };
  // Set by hand because timeChanged reports only later edits, not the initial values. Untouched,
  // the window runs from 00:00:00 to 23:59:59, the whole day.
  dm.StartText = timeText(DBDateTimeEditEh1->time());
  dm.EndText = timeText(DBDateTimeEditEh2->time());
  connect(DBDateTimeEditEh1, &QTimeEdit::timeChanged, this, [&dm, timeText](QTime t) { dm.StartText = timeText(t); });
  connect(DBDateTimeEditEh2, &QTimeEdit::timeChanged, this, [&dm, timeText](QTime t) { dm.EndText = timeText(t); });
  // Visibility follows the module's PictureShown, not whether there is an image; a null image just
  // empties the label.
  dm.OnPictureChange = [this] {
    const QImage& image = FDataModule->SectionPicture;
    PictureWindow->Image1->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    PictureWindow->setVisible(FDataModule->PictureShown);
  };
  // Without a chosen product there is nothing to sell, so the window closes and, through
  // SetFreeOnClose, is freed.
  dm.OnNoProduct = [this] { close(); };

  SeatMap->setObjectName("SeatMap");
  SeatMap->SetSectionSource(dm.dsSection);
  SeatMap->SetFloorSource(dm.dsFloor);
  SeatMap->SetRowSource(dm.dsRow);
  SeatMap->SetSeatSource(dm.dsSeat);
  SeatMap->SetPriceSource(dm.dsPrice);
  // Free seats except kind 'X'. SeatMapFilter yields this same text for a login group that is both
  // creator and venue, and appends conditions for others, such as "and KIND = 'N'" for an
  // unrelated group.
  SeatMap->SetFilter("STATUS = 'F' and KIND <> 'X'");
  SeatMap->SetInDesign(false);
  SeatMap->SetShowRowNumber(false);

  auto* bar = new QHBoxLayout;
  for (QPushButton* b : {Button1, Button2, Button3, btnClearSelected, btnBook, btnSale}) bar->addWidget(b);
  bar->addWidget(new QLabel(ZEKQString("测试开始时间"), this));
  bar->addWidget(DBDateTimeEditEh1);
  bar->addWidget(new QLabel(ZEKQString("结束时间"), this));
  bar->addWidget(DBDateTimeEditEh2);
  bar->addWidget(Button5);
  bar->addStretch(1);
  bar->addWidget(btnShowSectionPIC);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(SeatMap, 1);

  // Module and FImpl must work under the same context, so each change is passed to both.
  SnapIn()->OnContextChange = [this](const std::string& context) {
    FDataModule->SetContext(context);
    FImpl->SetContext(context);
  };
  // A context set before the handler was attached would otherwise never reach them, so it is
  // replayed here. An empty one means none has been set yet.
  if (!SnapIn()->Context().empty()) SnapIn()->OnContextChange(SnapIn()->Context());
}

TUITicketOfficeShowTest::~TUITicketOfficeShowTest() {
  if (UITicketOfficeShowTest == this) UITicketOfficeShowTest = nullptr;
  // The map lets go of the module's sources before they go.
  SeatMap->SetSectionSource(nullptr);
  SeatMap->SetFloorSource(nullptr);
  SeatMap->SetRowSource(nullptr);
  SeatMap->SetSeatSource(nullptr);
  SeatMap->SetPriceSource(nullptr);
  // Deleted here rather than left to the parent: FImpl, a member, is destroyed before QWidget
  // deletes its children, and the module was built on it.
  delete FDataModule;
  FDataModule = nullptr;
}

void TUITicketOfficeShowTest::FormShow() {
  setWindowState(windowState() | Qt::WindowMaximized);
  // Emptied before the selection starts, so no code from an earlier show is left over.
  FDataModule->ShownProductCode.clear();
  FDataModule->actSelectProduct->Execute();
}

void TUITicketOfficeShowTest::FormClose() {
  // The timers stop at the close, so no tick of theirs works on a window that is about to be
  // freed.
  FDataModule->Timer1.SetEnabled(false);
  FDataModule->Timer2.SetEnabled(false);
  FDataModule->Timer4.SetEnabled(false);
  // Cleared now, since the object may outlive its close. The comparison protects a newer window
  // that has already taken the pointer.
  if (UITicketOfficeShowTest == this) UITicketOfficeShowTest = nullptr;
}

}  // namespace zek::autosale
