/*
 * Draws a hall section as a zoomable grid of coloured seats and lets the user pick seats with the
 * mouse. UpdateSection copies section, floor and row data from their data sets; UpdateSeat then
 * copies the seat rows, evaluates the filter on that copy and fits the view. Canvas events become
 * calls to ClickAt, SelectBlock or SetZoom on the map, and DrawMap and the legend paint from the
 * map's own fields. Picks and locks live in FSeats, so a fresh UpdateSeat discards them;
 * GatherSelectedSeat writes the picks back to the seat data set.
 */
#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"

#include "bound_values.h"
#include "zek/contracts/ZEKSaleRecords.h"
#include "zek/data/ZEKFieldDef.h"
#include "zek/data/ZEKMoney.h"
#include "zek/foundation/qxText.h"
#include "zek/ui/message_dialogs.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>
#include <utility>

namespace zek {

namespace {

constexpr int kBaseCell = 18;  // pixels per cell at zoom 1
constexpr double kMinZoom = 4.0 / kBaseCell;  // the smallest cell: 4 pixels
constexpr double kMaxZoom = 4.0;
constexpr int kFitMaxCell = 2 * kBaseCell;  // a small section opens no larger than zoom 2
constexpr int kMargin = 12;

using ui_detail::IntOf;
using ui_detail::OpenSet;

// First letter of a one-character code ("F", "A"); 0 for an empty or null value.
char CodeOf(const TZEKValue& v) {
  // Blanks are trimmed first, so " F " gives 'F'. Of a longer text just the first letter counts,
  // and text made up of blanks gives 0 like a null.
  if (v.IsNull()) return 0;
  std::string s = ZEKTrim(v.AsString());
  return s.empty() ? 0 : s[0];
}

std::uint64_t CellKey(int x, int y) {
  // Packs a cell into one map key, x in the upper 32 bits and y in the lower: (3, 5) becomes 3 *
  // 2^32 + 5. Both pass through uint32 first, because a negative y widened directly would set the
  // upper half and overwrite x.
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
}

// Keeps a data set's listeners quiet while the map walks it, and puts the cursor back.
class TCursorKeeper {
public:
  // The bookmark is taken before the walk moves the cursor. An instance must not outlive the data
  // set it refers to.
  explicit TCursorKeeper(TZEKClientDataSet& ds) : FDs(ds), FMark(ds.GetBookmark()) { FDs.DisableControls(); }
  ~TCursorKeeper() {
    // An exception must not leave a destructor, least of all while another one is unwinding, so a
    // failed jump is swallowed here. EnableControls sits after the try block so that it runs
    // either way, and after the jump so that the cursor is back before the listeners are switched
    // on again.
    try {
      if (FMark != 0 && FDs.Active() && FDs.BookmarkValid(FMark)) FDs.GotoBookmark(FMark);
    } catch (...) {  // the row may have left a filtered view; the cursor stays where it is
    }
    FDs.EnableControls();
  }
  // A copy would call EnableControls a second time for a single DisableControls.
  TCursorKeeper(const TCursorKeeper&) = delete;
  TCursorKeeper& operator=(const TCursorKeeper&) = delete;

private:
  TZEKClientDataSet& FDs;
  TZEKBookmark FMark;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Filter evaluation on the map's copy of the seat rows.

class TZEKSeatMapCompositeShow::TFieldNames : public IZEKFieldResolver {
public:
  explicit TFieldNames(const std::vector<std::string>& names) : FNames(names) {}
  int ResolveField(std::string_view name) const override {
    // The number handed to the parser is the position in the name list. FFieldNames has the column
    // order of FValues, so the same number later picks the value out of a seat's row in
    // TSeatValues.
    for (std::size_t i = 0; i < FNames.size(); ++i)
      if (ZEKSameName(FNames[i], name)) return static_cast<int>(i);
    return -1;
  }

private:
  // Held by reference: the list has to live as long as the resolver. The callers pass a temporary
  // resolver straight to Parse, while their list is still in scope.
  const std::vector<std::string>& FNames;
};

class TZEKSeatMapCompositeShow::TSeatValues : public IZEKValueSource {
public:
  // A view on one seat's slice of FValues. It copies nothing, so it is good just until FValues is
  // next resized or cleared.
  TSeatValues(const TZEKValue* row, std::size_t count) : FRow(row), FCount(count) {}
  const TZEKValue& FieldValue(int field) const override {
    // Static because the function returns a reference, which a local null value could not outlive.
    // Field numbers outside the row, including the resolver's -1, read as null.
    static const TZEKValue kNull = TZEKValue::Null();
    if (field < 0 || static_cast<std::size_t>(field) >= FCount) return kNull;
    return FRow[field];
  }

private:
  const TZEKValue* FRow;
  std::size_t FCount;
};

// ---------------------------------------------------------------------------------------------
// The drawing surface and the legend.

class TZEKSeatMapCanvas : public QWidget {
public:
  explicit TZEKSeatMapCanvas(TZEKSeatMapCompositeShow* map) : QWidget(nullptr), FMap(map) {
    // Tells Qt not to erase the background before a paint. DrawMap therefore has to fill the whole
    // clip rectangle itself, or old pixels would stay behind.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events arrive just while a button is held down, which is what
    // dragging needs.
    setMouseTracking(false);
  }

protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    FMap->DrawMap(p, event->rect());
    // The rubber band is painted over the finished map and is not part of DrawMap, so RenderMap
    // pictures do not contain it.
    if (FDragging) {
      p.setPen(QPen(QColor(0, 0, 0), 1, Qt::DashLine));
      p.setBrush(QColor(0, 120, 215, 40));
      p.drawRect(QRect(FPressAt, FDragTo).normalized());
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    FPressAt = event->position().toPoint();
    FDragTo = FPressAt;
    FPressed = true;
    FDragging = false;
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // A move may also come from another button being held. FPressed is set by a left press alone.
    if (!FPressed) return;
    FDragTo = event->position().toPoint();
    // Small jitters still count as a click: a move of (2, 1) adds up to 3 and is ignored, one of
    // (3, 1) reaches 4 and starts a drag. Once started, the drag lasts until release, even if the
    // pointer returns to its starting point.
    if (!FDragging && (FDragTo - FPressAt).manhattanLength() >= 4) FDragging = true;
    if (FDragging) update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !FPressed) return;
    FPressed = false;
    FDragTo = event->position().toPoint();
    // The distance is tested again because the release position can lie further out than the last
    // move event reported. A drag goes to SelectBlock, which can just add seats; a click goes to
    // ClickAt, which toggles the seat under the press point.
    if (FDragging || (FDragTo - FPressAt).manhattanLength() >= 4) {
      FDragging = false;
      FMap->SelectBlock(QRect(FPressAt, FDragTo).normalized());
      update();
    } else {
      FMap->ClickAt(FPressAt);
    }
  }
  bool event(QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    // Hovering a seat names it, with its price.
    auto* help = static_cast<QHelpEvent*>(event);
    const int i = FMap->SeatAt(help->pos());
    if (i < 0) {
      // Over an aisle or the margin an earlier tip is taken away. Returning true marks the tooltip
      // event as dealt with, and ignore() lets Qt know that no tip was shown.
      QToolTip::hideText();
      event->ignore();
      return true;
    }
    const auto& seat = FMap->FSeats[static_cast<std::size_t>(i)];
    // The cell rectangle passed along makes Qt drop the tip once the pointer leaves that cell.
    QToolTip::showText(help->globalPos(), ZEKQString(FMap->SeatDescription(seat.Code)), this,
                       FMap->CellRect(seat.X, seat.Y));
    return true;
  }
  void wheelEvent(QWheelEvent* event) override {
    if ((event->modifiers() & Qt::ControlModifier) != 0) {
      const int d = event->angleDelta().y();
      // 1.25 and 0.8 are reciprocals, so one step in and one step out cancel apart from rounding,
      // unless a zoom limit cut one of them short. The two tool buttons use the same factors.
      if (d != 0) FMap->SetZoom(FMap->Zoom() * (d > 0 ? 1.25 : 0.8));
      event->accept();
      return;
    }
    // Without Ctrl the base class ignores the event, which passes it up to the scroll area for
    // normal scrolling. The zoom branch accepts it so that the map does not scroll as well.
    QWidget::wheelEvent(event);
  }

private:
  TZEKSeatMapCompositeShow* FMap;
  QPoint FPressAt;
  QPoint FDragTo;
  bool FPressed = false;
  bool FDragging = false;
};

class TZEKSeatMapLegend : public QWidget {
public:
  explicit TZEKSeatMapLegend(TZEKSeatMapCompositeShow* map) : QWidget(nullptr), FMap(map) {
    setMinimumHeight(24);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {400, 24}; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    int x = 6;
    const int h = height();
    // The legend reads the map's fields at paint time and keeps no copy. Code that changes
    // FSectionName or FPrices must call FLegend->update(), as ClearData, UpdateSection and
    // UpdateSeat do.
    if (!FMap->FSectionName.empty()) {
      QFont bold = font();
      bold.setBold(true);
      p.setFont(bold);
      const QString name = ZEKQString(FMap->FSectionName);
      p.setPen(palette().windowText().color());
      p.drawText(QRect(x, 0, 1000, h), Qt::AlignVCenter | Qt::AlignLeft, name);
      x += QFontMetrics(bold).horizontalAdvance(name) + 16;
      p.setFont(font());
    }
    // Draws a colour box and its label at x, then moves x past both: 16 pixels for the box and its
    // gap, the text width, and 12 more before the next entry. The calls therefore have to come in
    // display order.
    const auto item = [&](const QColor& color, const QString& text) {
      p.setPen(QColor(90, 90, 90));
      p.setBrush(color);
      p.drawRect(QRect(x, (h - 12) / 2, 12, 12));
      x += 16;
      p.setPen(palette().windowText().color());
      p.drawText(QRect(x, 0, 1000, h), Qt::AlignVCenter | Qt::AlignLeft, text);
      x += QFontMetrics(font()).horizontalAdvance(text) + 12;
    };
    for (const auto& price : FMap->FPrices) {
      // A level without a price text gets no legend entry, though its seats are still drawn in the
      // level's colour.
      if (price.Text.empty()) continue;
      item(TZEKSeatMapCompositeShow::PriceLevelColor(price.Level),
           QString(QChar::fromLatin1(price.Level)) + QStringLiteral(" ") + ZEKQString(price.Text));
    }
    item(TZEKSeatMapCompositeShow::SelectedColor(), QStringLiteral("已选"));
    item(TZEKSeatMapCompositeShow::LockedColor(), QStringLiteral("已锁定"));
    item(TZEKSeatMapCompositeShow::TakenColor(), QStringLiteral("不可售"));
  }

private:
  TZEKSeatMapCompositeShow* FMap;
};

// ---------------------------------------------------------------------------------------------

TZEKSeatMapCompositeShow::TZEKSeatMapCompositeShow(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  FLegend = new TZEKSeatMapLegend(this);
  FScroll = new QScrollArea(this);
  // The canvas keeps the fixed size that Relayout gives it, and the scroll area shows scroll bars
  // when that is larger than the viewport.
  FScroll->setWidgetResizable(false);
  FScroll->setBackgroundRole(QPalette::Base);
  FCanvas = new TZEKSeatMapCanvas(this);
  // The canvas is created without a parent; setWidget hands it to the scroll area, which then owns
  // it. The legend likewise gets this widget as its parent through the layout.
  FScroll->setWidget(FCanvas);
  FPromptLabel = new QLabel(this);
  FPromptLabel->setTextFormat(Qt::PlainText);
  auto* top = new QHBoxLayout();
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(FLegend, 1);
  for (const bool in : {true, false}) {
    auto* button = new QToolButton(this);
    button->setText(in ? QStringLiteral("放大") : QStringLiteral("缩小"));
    button->setObjectName(in ? QStringLiteral("btnZoomIn") : QStringLiteral("btnZoomOut"));
    // "in" is captured by value because the handler runs long after the loop variable is gone.
    connect(button, &QToolButton::clicked, this, [this, in] { SetZoom(FZoom * (in ? 1.25 : 0.8)); });
    top->addWidget(button);
  }
  layout->addLayout(top);
  layout->addWidget(FScroll, 1);
  layout->addWidget(FPromptLabel);
  // Must come after FCanvas is created, since Relayout sets the canvas size. With no data yet it
  // leaves room for a single cell.
  Relayout();
}

TZEKSeatMapCompositeShow::~TZEKSeatMapCompositeShow() = default;

QColor TZEKSeatMapCompositeShow::PriceLevelColor(char level) {
  // Fixed per letter, so a level keeps its colour across sections and products.
  static const QRgb kColors[] = {
      qRgb(230, 60, 60),   qRgb(255, 150, 40),  qRgb(240, 210, 40),  qRgb(120, 200, 60),
      qRgb(40, 170, 150),  qRgb(60, 160, 235),  qRgb(150, 110, 230), qRgb(230, 110, 200),
      qRgb(170, 120, 70),  qRgb(110, 150, 100), qRgb(200, 170, 130), qRgb(120, 200, 220),
      qRgb(250, 180, 180), qRgb(190, 230, 140), qRgb(180, 180, 250), qRgb(245, 215, 160),
  };
  constexpr int kCount = static_cast<int>(sizeof kColors / sizeof kColors[0]);
  // A seat without a level gets a neutral grey.
  if (level == 0) return QColor(220, 220, 220);
  // The position in this string is the index into kColors, so the sixteen letters and sixteen
  // colours belong together in this order. Case is ignored here: 'a' and 'A' both find 0.
  static const std::string kOrder = "ABCDEFGHJKMNLSYZ";
  const std::size_t pos = kOrder.find(UpperAsciiChar(level));
  // A character outside the list is spread over the palette by its code and shares a colour with a
  // listed letter: 'P' is 80, 80 % 16 is 0, the colour of 'A'. The cast to unsigned char keeps the
  // index from going negative where char is signed.
  const int i = pos != std::string::npos ? static_cast<int>(pos) : static_cast<unsigned char>(level) % kCount;
  return QColor(kColors[i % kCount]);
}
QColor TZEKSeatMapCompositeShow::SelectedColor() { return QColor(20, 40, 170); }
QColor TZEKSeatMapCompositeShow::LockedColor() { return QColor(70, 70, 70); }
QColor TZEKSeatMapCompositeShow::TakenColor() { return QColor(185, 185, 185); }
QColor TZEKSeatMapCompositeShow::BackgroundColor() { return QColor(255, 255, 255); }

// ---- properties ----

void TZEKSeatMapCompositeShow::SetFilter(const std::string& text) {
  // The text is parsed into a local before a member changes, so if Parse throws, the previous
  // filter stays in force. An empty text counts as parsed and shows every seat. Without field
  // names from an earlier UpdateSeat the filter is stored as not parsed, and UpdateSeat parses it
  // later.
  TZEKExpression parsed;
  bool done = true;
  if (!text.empty()) {
    if (!FFieldNames.empty()) {
      parsed = TZEKExpression::Parse(text, TFieldNames(FFieldNames));
    } else if (TZEKClientDataSet* ds = OpenSet(FSeatSource)) {
      std::vector<std::string> names;
      for (int i = 0; i < ds->FieldCount(); ++i) names.push_back(ds->FieldDef(i).Name);
      // Only checked here: the seats are read (and the text parsed for them) by UpdateSeat.
      TZEKExpression::Parse(text, TFieldNames(names));
      done = false;
    } else {
      done = false;
    }
  }
  FFilterText = text;
  FFilter = std::move(parsed);
  FFilterParsed = done;
  if (!FSeats.empty()) {
    // Seats the new filter hides also lose their selection, hence the selection signal.
    ApplyFilter();
    SelectionTouched();
  }
  FCanvas->update();
}

void TZEKSeatMapCompositeShow::SetInDesign(bool inDesign) {
  // Design mode shows every seat regardless of the filter, and CanSelect then no longer asks for
  // status 'F'. Visibility is therefore worked out again on each switch.
  if (inDesign == FInDesign) return;
  FInDesign = inDesign;
  ApplyFilter();
  SelectionTouched();
  FCanvas->update();
}

void TZEKSeatMapCompositeShow::SetShowRowNumber(bool show) {
  if (show == FShowRowNumber) return;
  FShowRowNumber = show;
  // The row numbers take a strip left of the seats, so switching them shifts each cell and changes
  // the map size.
  Relayout();
}

void TZEKSeatMapCompositeShow::SetPrompt(const std::string& text) {
  FPrompt = text;
  FPromptLabel->setText(ZEKQString(text));
}

void TZEKSeatMapCompositeShow::SetZoom(double zoom) {
  // The clerk's own zoom holds until the next section: the map no longer follows the window.
  FFollowWindow = false;
  ApplyZoom(zoom);
}

void TZEKSeatMapCompositeShow::ApplyZoom(double zoom) {
  // The limits give cells of 4 to 72 pixels. At a limit a further step clamps to the same value,
  // and the early return below saves a layout pass.
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (zoom == FZoom) return;
  FZoom = zoom;
  Relayout();
}

void TZEKSeatMapCompositeShow::FitToWindow() {
  // Picks the largest whole cell size that fits both ways. With a viewport of 800 x 600, 40 x 30
  // cells, no row numbers and one floor, the room is 776 x 576; 776 / 40 and 576 / 30 both give
  // 19, so the zoom becomes 19 / 18. For 300 columns the result is 2 pixels, which ApplyZoom
  // raises to the minimum of 4, and the map scrolls.
  const QSize view = FScroll->viewport()->size();
  if (!isVisible() || view.width() < 4 * kMargin || view.height() < 4 * kMargin) return;  // on show
  // Cleared just after the size check above: a map that is still hidden keeps the request pending,
  // and showEvent or resizeEvent tries again.
  FFitPending = false;
  if (FExtentX <= 0 || FExtentY <= 0) return;
  const QRect origin = CellRect(0, 0);
  const int roomX = view.width() - origin.left() - kMargin;
  const int roomY = view.height() - origin.top() - kMargin;
  // Whole pixels per cell, so the rounded cell size still fits.
  const int cell = std::clamp(std::min(roomX / FExtentX, roomY / FExtentY), 1, kFitMaxCell);
  FFollowWindow = true;
  // Calls ApplyZoom and not SetZoom, because SetZoom would switch FFollowWindow off again.
  ApplyZoom(static_cast<double>(cell) / kBaseCell);
}

void TZEKSeatMapCompositeShow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (FFitPending) FitToWindow();
}

void TZEKSeatMapCompositeShow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Fitted to the window the clerk sees: again whenever it changes size (maximised after
  // the section was read, or resized by hand), unless the clerk has zoomed since.
  if (FFitPending || FFollowWindow) FitToWindow();
}

QWidget* TZEKSeatMapCompositeShow::Canvas() const { return FCanvas; }

// ---- reading ----

void TZEKSeatMapCompositeShow::ClearData() {
  // FFieldNames and the filter stay, so SetFilter can still check a new text against the fields of
  // the last read. Selections and locks vanish with FSeats.
  FSectionCode.clear();
  FSectionName.clear();
  FCellRows = FCellColumns = 0;
  FFloors.clear();
  FRows.clear();
  FPrices.clear();
  FSeats.clear();
  FValues.clear();
  FByCode.clear();
  FByCell.clear();
  Relayout();
  FLegend->update();
  emit SelectionChanged();
}

void TZEKSeatMapCompositeShow::ReadPrices() {
  FPrices.clear();
  TZEKClientDataSet* ds = OpenSet(FPriceSource);
  if (ds == nullptr) return;
  const int level = ds->FieldIndex("PRICELEVEL");
  const int price = ds->FieldIndex("PRICE");
  // Without a level column the prices cannot be matched to seats, so the list stays empty. A
  // missing PRICE column is tolerated: the levels are listed with empty texts.
  if (level < 0) return;
  for (int r = 0; r < ds->RecordCount(); ++r) {
    TPrice p;
    p.Level = CodeOf(ds->RowValue(r, level));
    if (p.Level == 0) continue;
    if (price >= 0) {
      TZEKValue v = ds->RowValue(r, price);
      if (!v.IsNull()) p.Text = ZEKMoneyText(ZEKMoneyOf(v));  // with its cents: "330.60"
    }
    FPrices.push_back(std::move(p));
  }
}

void TZEKSeatMapCompositeShow::UpdateSection() {
  // Replaces the section data but leaves FSeats alone; the seats of the earlier read stay until
  // UpdateSeat runs, so the two belong together in this order.
  FSectionCode.clear();
  FSectionName.clear();
  FCellRows = FCellColumns = 0;
  FFloors.clear();
  FRows.clear();
  // A record number of 0 or less means there is no current record to read the fields from; the
  // section then stays empty.
  if (TZEKClientDataSet* sec = OpenSet(FSectionSource); sec != nullptr && sec->RecNo() > 0) {
    const auto text = [&](const char* name) {
      return sec->HasField(name) ? ZEKTrim(sec->FieldByName(name).AsString()) : std::string();
    };
    const auto number = [&](const char* name) { return sec->HasField(name) ? IntOf(sec->FieldByName(name).Value()) : 0; };
    FSectionCode = text("SECTIONCODE");
    FSectionName = text("CNAME");
    FCellRows = std::max(0, number("CELLROWS"));
    FCellColumns = std::max(0, number("CELLCOLUMNS"));
  }
  TZEKClientDataSet* floors = OpenSet(FFloorSource);
  TZEKClientDataSet* rows = OpenSet(FRowSource);
  // Appends the rows the data set currently offers. floorNo is used just when the rows have no
  // FLOORNO field of their own; 0 then stands for "no floor known", which RowName relies on.
  const auto readRows = [&](int floorNo) {
    if (rows == nullptr || !rows->Active()) return;
    const int no = rows->FieldIndex("ROWNO");
    const int name = rows->FieldIndex("NAME");
    const int floorField = rows->FieldIndex("FLOORNO");
    for (int r = 0; r < rows->RecordCount(); ++r) {
      TRowInfo info;
      info.Floor = floorField >= 0 ? IntOf(rows->RowValue(r, floorField)) : floorNo;
      info.No = no >= 0 ? IntOf(rows->RowValue(r, no)) : 0;
      if (name >= 0) info.Name = ZEKTrim(rows->RowValue(r, name).AsString());
      FRows.push_back(std::move(info));
    }
  };
  if (floors != nullptr) {
    const int no = floors->FieldIndex("FLOORNO");
    const int name = floors->FieldIndex("NAME");
    const bool nested = rows != nullptr && rows->Master() == floors;
    if (nested && floors->RecordCount() > 0) {
      // The rows follow the current floor: visit every floor, then put the cursor back.
      TCursorKeeper keep(*floors);
      for (int f = 0; f < floors->RecordCount(); ++f) {
        // Record numbers start at 1 while RowValue counts from 0, hence f + 1 here and f below.
        // Moving the cursor is what makes the dependent rows switch to this floor, so readRows has
        // to come after it.
        floors->SetRecNo(f + 1);
        TFloor floor{no >= 0 ? IntOf(floors->RowValue(f, no)) : 0,
                     name >= 0 ? ZEKTrim(floors->RowValue(f, name).AsString()) : std::string()};
        readRows(floor.No);
        FFloors.push_back(std::move(floor));
      }
    } else {
      for (int f = 0; f < floors->RecordCount(); ++f)
        FFloors.push_back({no >= 0 ? IntOf(floors->RowValue(f, no)) : 0,
                           name >= 0 ? ZEKTrim(floors->RowValue(f, name).AsString()) : std::string()});
    }
    // Independent rows are read once in full. Reading them inside a loop over the floors would add
    // each row once per floor.
    if (!nested) readRows(0);
  } else {
    readRows(0);
  }
  ReadPrices();
  Relayout();
  FLegend->update();
  // A new section opens fitted to the window once its seats are read.
  FFitPending = true;
  FFollowWindow = true;
}

void TZEKSeatMapCompositeShow::UpdateSeat() {
  FSeats.clear();
  FValues.clear();
  FByCode.clear();
  FByCell.clear();
  FFieldNames.clear();
  TZEKClientDataSet* ds = OpenSet(FSeatSource);
  // A filter error is held back until the end, so that the seats, layout and signal are finished
  // before the caller sees the exception. The map is then consistent, with the seats hidden unless
  // it is in design mode.
  std::exception_ptr filterError;
  if (ds != nullptr) {
    const int nf = ds->FieldCount();
    const int n = ds->RecordCount();
    std::vector<bool> nestedField(static_cast<std::size_t>(nf));
    for (int f = 0; f < nf; ++f) {
      FFieldNames.push_back(ds->FieldDef(f).Name);
      nestedField[static_cast<std::size_t>(f)] = ds->FieldDef(f).Type == TZEKFieldType::DataSet;
    }
    // One flat block, row after row: with 10 fields, the values of seat 3 start at index 30.
    // ApplyFilter uses the same sum, so FSeats[i] must stay matched to row i. Nested data set
    // fields are stored as null.
    FValues.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(nf));
    for (int r = 0; r < n; ++r) {
      TZEKValue* row = FValues.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(nf);
      for (int f = 0; f < nf; ++f)
        row[f] = nestedField[static_cast<std::size_t>(f)] ? TZEKValue::Null() : ds->RowValue(r, f);
    }
    const int iCode = ds->FieldIndex("SEATCODE");
    const int iFloor = ds->FieldIndex("FLOORNO");
    const int iRow = ds->FieldIndex("ROWNO");
    const int iSeat = ds->FieldIndex("SEATNO");
    const int iStatus = ds->FieldIndex("STATUS");
    const int iKind = ds->FieldIndex("KIND");
    const int iLevel = ds->FieldIndex("PRICELEVEL");
    const int iX = ds->FieldIndex("X");
    const int iY = ds->FieldIndex("Y");
    FSeats.resize(static_cast<std::size_t>(n));
    static const TZEKValue kNull = TZEKValue::Null();
    for (int r = 0; r < n; ++r) {
      const TZEKValue* row = FValues.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(nf);
      const auto at = [&](int f) -> const TZEKValue& { return f >= 0 ? row[f] : kNull; };
      TSeat& s = FSeats[static_cast<std::size_t>(r)];
      // Without a usable SEATCODE the row number serves as the code, so the seat can still be
      // found and clicked.
      s.Code = iCode >= 0 && !row[iCode].IsNull() ? row[iCode].AsInteger() : r;
      s.Floor = IntOf(at(iFloor));
      s.Row = IntOf(at(iRow));
      s.SeatNo = IntOf(at(iSeat));
      s.X = IntOf(at(iX));
      s.Y = IntOf(at(iY));
      s.Status = CodeOf(at(iStatus));
      s.Kind = CodeOf(at(iKind));
      s.Level = CodeOf(at(iLevel));
      // With a repeated code, emplace keeps the first row. The cell map below assigns instead, so
      // of two seats on one cell the later row answers the mouse.
      FByCode.emplace(s.Code, r);
      FByCell[CellKey(s.X, s.Y)] = r;
    }
    try {
      ParseFilter();
    } catch (...) {
      filterError = std::current_exception();
    }
  }
  ReadPrices();
  ApplyFilter();
  Relayout();
  // Runs after Relayout because it divides the room by the extents computed there.
  if (FFitPending) FitToWindow();
  FLegend->update();
  emit SelectionChanged();
  if (filterError) std::rethrow_exception(filterError);
}

void TZEKSeatMapCompositeShow::ParseFilter() {
  // Cleared first, so that if Parse throws, the flag stays false and ApplyFilter hides the seats.
  FFilterParsed = false;
  FFilter = FFilterText.empty() ? TZEKExpression() : TZEKExpression::Parse(FFilterText, TFieldNames(FFieldNames));
  FFilterParsed = true;
}

void TZEKSeatMapCompositeShow::ApplyFilter() {
  const std::size_t nf = FFieldNames.size();
  for (std::size_t i = 0; i < FSeats.size(); ++i) {
    TSeat& s = FSeats[i];
    // Design mode is tested first and overrides even a filter that could not be parsed. An empty
    // parsed filter shows everything without evaluating a row.
    if (FInDesign || (FFilterParsed && FFilter.Empty())) {
      s.Shown = true;
    } else if (!FFilterParsed) {
      s.Shown = false;  // a filter that does not fit the seats offers nothing
    } else {
      s.Shown = FFilter.Matches(TSeatValues(FValues.data() + i * nf, nf));
    }
    // Keeps the rule that a hidden seat is not selected, so the counts and SelectedSeatCodes need
    // no check of Shown. Callers send the signal.
    if (!s.Shown) s.Selected = false;
  }
}

// ---- layout and drawing ----

int TZEKSeatMapCompositeShow::CellSize() const {
  // Rounds to whole pixels: zoom 1.25 gives 22.5, which becomes 23. The result is at least 4, so
  // SeatAt can divide by it.
  return std::max(4, static_cast<int>(std::lround(kBaseCell * FZoom)));
}

QRect TZEKSeatMapCompositeShow::CellRect(int x, int y) const {
  // The one place that turns cells into pixels; drawing, hit testing and fitting all go through
  // it. At zoom 1 with row numbers and two floors the map starts at (12 + 36, 12 + 14) = (48, 26),
  // so cell (2, 3) lies at (84, 80).
  const int cell = CellSize();
  const int left = kMargin + (FShowRowNumber ? std::max(28, 2 * cell) : 0);
  const int top = kMargin + (FFloors.size() > 1 ? 14 : 0);
  return QRect(left + x * cell, top + y * cell, cell, cell);
}

QSize TZEKSeatMapCompositeShow::MapSize() const {
  // QRect::right() and bottom() name the last pixel inside, hence the + 1. For 10 x 5 cells at
  // zoom 1, with no row numbers and one floor, this gives 204 x 114. An empty map is measured as
  // one cell.
  const QRect last = CellRect(std::max(FExtentX, 1) - 1, std::max(FExtentY, 1) - 1);
  return QSize(last.right() + 1 + kMargin, last.bottom() + 1 + kMargin);
}

void TZEKSeatMapCompositeShow::Relayout() {
  // The size stated by the section is a minimum, and seats beyond it widen the map: with 20
  // columns and a seat at X 24 the extent is 25. Has to run again after a change to the seats, the
  // floors, the zoom or the row number setting.
  FExtentX = FCellColumns;
  FExtentY = FCellRows;
  std::map<int, TFloorBand> bands;
  std::map<std::pair<int, int>, std::pair<int, int>> firstSeat;  // (floor,row) -> cell
  for (const TSeat& s : FSeats) {
    FExtentX = std::max(FExtentX, s.X + 1);
    FExtentY = std::max(FExtentY, s.Y + 1);
    auto [it, fresh] = bands.try_emplace(s.Floor);
    TFloorBand& b = it->second;
    if (fresh) {
      b.MinX = b.MaxX = s.X;
      b.MinY = b.MaxY = s.Y;
    } else {
      b.MinX = std::min(b.MinX, s.X);
      b.MaxX = std::max(b.MaxX, s.X);
      b.MinY = std::min(b.MinY, s.Y);
      b.MaxY = std::max(b.MaxY, s.Y);
    }
    // Finds the leftmost seat of each row on each floor, which is where the row label goes. The
    // first seat met creates the entry, and one with a smaller X replaces it.
    auto [rowIt, rowFresh] = firstSeat.try_emplace({s.Floor, s.Row}, s.X, s.Y);
    if (!rowFresh && s.X < rowIt->second.first) rowIt->second = {s.X, s.Y};
  }
  FFloorBands.clear();
  for (auto& [no, band] : bands) {
    for (const TFloor& f : FFloors)
      if (f.No == no) band.Name = ZEKQString(f.Name);
    // A floor without a name is labelled with its number, but just when there are several floors;
    // DrawMap leaves out the frame for a single unnamed band.
    if (band.Name.isEmpty() && FFloors.size() > 1) band.Name = QString::number(no);
    FFloorBands.push_back(band);
  }
  FRowLabels.clear();
  for (const auto& [key, cell] : firstSeat) FRowLabels.push_back({ZEKQString(RowName(key.first, key.second)), cell.first, cell.second});
  FCanvas->setFixedSize(MapSize());
  FCanvas->update();
}

void TZEKSeatMapCompositeShow::DrawMap(QPainter& p, const QRect& clip) const {
  p.save();
  p.setClipRect(clip);
  p.fillRect(clip, BackgroundColor());
  const int cell = CellSize();
  // Space around a seat. At 18 pixels it is 2: the rectangle below is 13 wide, its outline makes
  // that 14, and 2 pixels stay free on either side.
  const int inset = std::max(1, cell / 8);

  // Floors: a thin frame around each floor's seats with its name.
  if (FFloorBands.size() > 1 || (!FFloorBands.empty() && !FFloorBands.front().Name.isEmpty())) {
    p.setPen(QPen(QColor(200, 200, 200), 1));
    p.setBrush(Qt::NoBrush);
    for (const TFloorBand& b : FFloorBands) {
      const QRect r = CellRect(b.MinX, b.MinY).united(CellRect(b.MaxX, b.MaxY)).adjusted(-3, -3, 2, 2);
      // The name stands above the frame, so the test reaches 16 pixels higher. Otherwise a repaint
      // touching just the name would skip it.
      if (!r.adjusted(0, -16, 0, 0).intersects(clip)) continue;
      p.drawRect(r);
      if (!b.Name.isEmpty()) {
        p.setPen(QColor(90, 90, 90));
        p.drawText(QRect(r.left(), r.top() - 15, 400, 14), Qt::AlignLeft | Qt::AlignBottom, b.Name);
        p.setPen(QPen(QColor(200, 200, 200), 1));
      }
    }
  }

  // Seats, batched by colour: one drawRects call per colour keeps 20,000 seats cheap.
  std::vector<std::pair<QRgb, std::vector<QRect>>> batches;
  std::vector<QPolygon> kindMarks;
  // Finds the batch for a colour or adds one. Adding can move the existing batches in memory,
  // which is why "last" is set again after each call and not kept across one.
  const auto batchFor = [&](QRgb color) -> std::vector<QRect>& {
    for (auto& b : batches)
      if (b.first == color) return b.second;
    batches.emplace_back(color, std::vector<QRect>());
    batches.back().second.reserve(FSeats.size());
    return batches.back().second;
  };
  QRgb lastColor = 0;
  std::vector<QRect>* last = nullptr;
  const int mark = std::max(3, cell / 3);
  for (const TSeat& s : FSeats) {
    const QRect r = CellRect(s.X, s.Y).adjusted(inset, inset, -inset - 1, -inset - 1);
    if (!r.intersects(clip)) continue;
    // A seat the filter leaves out keeps its place in the hall, greyed as not for sale.
    QRgb color;
    // The order matters: LockSelectedCells leaves Selected set, so Locked has to be tested first
    // for the lock colour to show. Selection comes before the sale status because in design mode a
    // seat that is not 'F' can be selected too.
    if (s.Locked) color = LockedColor().rgb();
    else if (s.Selected) color = SelectedColor().rgb();
    else if (!s.Shown || s.Status != 'F') color = TakenColor().rgb();
    else color = PriceLevelColor(s.Level).rgb();
    if (last == nullptr || color != lastColor) {
      last = &batchFor(color);
      lastColor = color;
    }
    last->push_back(r);
    // Kinds other than 'N', 'W' and empty get a dark triangle in the top left corner. They are
    // collected and drawn after the seats, which would otherwise cover them.
    if (s.Kind != 0 && s.Kind != 'N' && s.Kind != 'W') {
      QPolygon tri;
      tri << r.topLeft() << QPoint(r.left() + mark, r.top()) << QPoint(r.left(), r.top() + mark);
      kindMarks.push_back(tri);
    }
  }
  p.setPen(QPen(QColor(110, 110, 110), 0));
  for (const auto& [color, rects] : batches) {
    p.setBrush(QColor(color));
    p.drawRects(rects.data(), static_cast<int>(rects.size()));
  }
  if (!kindMarks.empty()) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    for (const QPolygon& tri : kindMarks) p.drawPolygon(tri);
  }

  // Seat numbers and kind letters once the cells are large enough to read them.
  if (cell >= 26) {
    QFont f = p.font();
    f.setPixelSize(std::max(8, cell / 3));
    p.setFont(f);
    for (const TSeat& s : FSeats) {
      const QRect r = CellRect(s.X, s.Y);
      if (!r.intersects(clip)) continue;
      // The selected and locked colours are dark, so their text is white.
      p.setPen(s.Selected || s.Locked ? QColor(255, 255, 255) : QColor(0, 0, 0));
      QString text = QString::number(s.SeatNo);
      if (s.Kind != 0 && s.Kind != 'N' && s.Kind != 'W') text += QChar::fromLatin1(s.Kind);
      p.drawText(r, Qt::AlignCenter, text);
    }
  }

  if (FShowRowNumber) {
    QFont f = p.font();
    f.setPixelSize(std::clamp(cell * 2 / 3, 8, 16));
    p.setFont(f);
    p.setPen(QColor(60, 60, 60));
    for (const TRowLabel& l : FRowLabels) {
      const QRect c = CellRect(l.X, l.Y);
      // The label ends 4 pixels left of the row's first seat, not at the map's edge, so rows that
      // start further in keep their label beside them.
      const QRect r(c.left() - 4 * cell - 4, c.top(), 4 * cell, cell);
      if (r.intersects(clip)) p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, l.Text);
    }
  }
  p.restore();
}

QImage TZEKSeatMapCompositeShow::RenderMap() const {
  // Paints the whole map at the current zoom through the same DrawMap as the canvas, however
  // little of it the scroll area shows.
  QImage image(MapSize(), QImage::Format_RGB32);
  QPainter p(&image);
  DrawMap(p, image.rect());
  return image;
}

// ---- selection ----

int TZEKSeatMapCompositeShow::FindSeat(std::int64_t code) const {
  auto it = FByCode.find(code);
  return it == FByCode.end() ? -1 : it->second;
}

bool TZEKSeatMapCompositeShow::CanSelect(const TSeat& seat) const {
  // ClickAt, SelectBlock and SelectSeat all ask here. It is also asked for deselecting, so a
  // locked seat cannot be released by a click.
  return seat.Shown && !seat.Locked && (FInDesign || seat.Status == 'F');
}

void TZEKSeatMapCompositeShow::SelectionTouched() {
  FCanvas->update();
  emit SelectionChanged();
}

int TZEKSeatMapCompositeShow::SeatAt(const QPoint& point) const {
  const int cell = CellSize();
  const QRect origin = CellRect(0, 0);
  const int dx = point.x() - origin.left();
  const int dy = point.y() - origin.top();
  // Has to come before the division: integer division cuts toward zero, so a point 5 pixels left
  // of the map would give -5 / 18 = 0 and hit the first column.
  if (dx < 0 || dy < 0) return -1;
  auto it = FByCell.find(CellKey(dx / cell, dy / cell));
  return it == FByCell.end() ? -1 : it->second;
}

void TZEKSeatMapCompositeShow::ClickAt(const QPoint& point) {
  const int i = SeatAt(point);
  if (i < 0) return;
  TSeat& s = FSeats[static_cast<std::size_t>(i)];
  if (!CanSelect(s)) return;
  s.Selected = !s.Selected;
  SelectionTouched();
}

void TZEKSeatMapCompositeShow::SelectBlock(const QRect& rect) {
  bool any = false;
  for (TSeat& s : FSeats) {
    // Seats already selected are left as they are, so a drag adds to the selection and does not
    // toggle. The signal is sent once for the whole block, and not at all if nothing changed.
    if (s.Selected || !CanSelect(s)) continue;
    if (CellRect(s.X, s.Y).intersects(rect)) {
      s.Selected = true;
      any = true;
    }
  }
  if (any) SelectionTouched();
}

bool TZEKSeatMapCompositeShow::SelectSeat(std::int64_t code, bool selected) {
  const int i = FindSeat(code);
  if (i < 0) return false;
  TSeat& s = FSeats[static_cast<std::size_t>(i)];
  // False means the code is unknown or the seat may not be changed. True is also returned when the
  // seat was already in the wanted state, in which case no signal is sent.
  if (!CanSelect(s)) return false;
  if (s.Selected != selected) {
    s.Selected = selected;
    SelectionTouched();
  }
  return true;
}

bool TZEKSeatMapCompositeShow::IsSeatSelected(std::int64_t code) const {
  const int i = FindSeat(code);
  return i >= 0 && FSeats[static_cast<std::size_t>(i)].Selected;
}

bool TZEKSeatMapCompositeShow::IsSeatShown(std::int64_t code) const {
  const int i = FindSeat(code);
  return i >= 0 && FSeats[static_cast<std::size_t>(i)].Shown;
}

bool TZEKSeatMapCompositeShow::IsSeatLocked(std::int64_t code) const {
  const int i = FindSeat(code);
  return i >= 0 && FSeats[static_cast<std::size_t>(i)].Locked;
}

std::vector<std::int64_t> TZEKSeatMapCompositeShow::SelectedSeatCodes() const {
  std::vector<std::int64_t> codes;
  for (const TSeat& s : FSeats)
    if (s.Selected) codes.push_back(s.Code);
  return codes;
}

int TZEKSeatMapCompositeShow::ShownSeatCount() const {
  return static_cast<int>(std::count_if(FSeats.begin(), FSeats.end(), [](const TSeat& s) { return s.Shown; }));
}

std::vector<std::string> TZEKSeatMapCompositeShow::FloorNames() const {
  std::vector<std::string> names;
  for (const TFloor& f : FFloors) names.push_back(f.Name);
  return names;
}

std::string TZEKSeatMapCompositeShow::RowName(int floorNo, int rowNo) const {
  // If no row carries a floor number, the row number alone decides: a row 3 named "C" then names
  // row 3 on each floor. As soon as one row has a floor, both numbers must match. An unnamed or
  // unknown row is shown as its number.
  const bool rowsHaveFloors = std::any_of(FRows.begin(), FRows.end(), [](const TRowInfo& r) { return r.Floor != 0; });
  for (const TRowInfo& r : FRows)
    if (r.No == rowNo && (!rowsHaveFloors || r.Floor == floorNo)) return r.Name.empty() ? std::to_string(rowNo) : r.Name;
  return std::to_string(rowNo);
}

std::string TZEKSeatMapCompositeShow::SeatDescription(std::int64_t code) const {
  const int i = FindSeat(code);
  // An unknown code gives an empty text. A floor without a name appears as its number, and the
  // level and price lines are left out when there is nothing to put in them.
  if (i < 0) return {};
  const TSeat& s = FSeats[static_cast<std::size_t>(i)];
  std::string floor = std::to_string(s.Floor);
  for (const TFloor& f : FFloors)
    if (f.No == s.Floor && !f.Name.empty()) floor = f.Name;
  std::string price;
  for (const TPrice& p : FPrices)
    if (p.Level == s.Level) price = p.Text;
  std::string text = "分区：" + FSectionName + "\n楼层：" + floor + "\n排：" + RowName(s.Floor, s.Row) +
                     "\n座：" + std::to_string(s.SeatNo);
  if (s.Level != 0) text += "\n票价等级：" + std::string(1, s.Level);
  if (!price.empty()) text += "\n票价：" + price + " 元";
  return text;
}

QRect TZEKSeatMapCompositeShow::SeatRect(std::int64_t code) const {
  const int i = FindSeat(code);
  if (i < 0) return {};
  const TSeat& s = FSeats[static_cast<std::size_t>(i)];
  return CellRect(s.X, s.Y);
}

void TZEKSeatMapCompositeShow::ClearSelection() {
  // Locked seats are deselected as well but keep their lock. The signal is sent even if nothing
  // was selected.
  for (TSeat& s : FSeats) s.Selected = false;
  SelectionTouched();
}

int TZEKSeatMapCompositeShow::GetSelectedCellCount() const {
  return static_cast<int>(std::count_if(FSeats.begin(), FSeats.end(), [](const TSeat& s) { return s.Selected; }));
}

bool TZEKSeatMapCompositeShow::IsSelectSameFloor() const {
  // The first selected seat sets the floor the others are compared with. An empty selection counts
  // as one floor, so ConfirmSelectedFloors asks no question then.
  bool first = true;
  int floor = 0;
  for (const TSeat& s : FSeats) {
    if (!s.Selected) continue;
    if (first) {
      floor = s.Floor;
      first = false;
    } else if (s.Floor != floor) {
      return false;
    }
  }
  return true;
}

bool TZEKSeatMapCompositeShow::ConfirmSelectedFloors() const {
  // The dialog opens just when the floors differ, because || skips its right side otherwise. An
  // answer other than yes counts as a refusal.
  return IsSelectSameFloor() ||
         ShowConfirmMessage("您选择了处于不同楼层的位置，您确认要购买吗?", "请确认") == kIdYes;
}

int TZEKSeatMapCompositeShow::GetSelectNumByPriceLevel(std::string_view level) const {
  const std::string wanted = ZEKTrim(std::string(level));
  // The level must be one character once blanks are trimmed; an empty or longer text counts no
  // seats. Case matters here, unlike in PriceLevelColor.
  if (wanted.size() != 1) return 0;
  return static_cast<int>(std::count_if(FSeats.begin(), FSeats.end(),
                                        [&](const TSeat& s) { return s.Selected && s.Level == wanted[0]; }));
}

std::string TZEKSeatMapCompositeShow::GetSelectSeatNumByPriceLevel() const {
  std::string counts;
  // Writes one line per known level, including those with a count of zero, such as "A=2". Selected
  // seats whose level is not in kZEKPriceLevels do not appear.
  for (const char level : kZEKPriceLevels)
    counts += std::string(1, level) + "=" + std::to_string(GetSelectNumByPriceLevel(std::string_view(&level, 1))) +
              "\r\n";
  return counts;
}

void TZEKSeatMapCompositeShow::LockSelectedCells() {
  // The seats stay selected, so the counts, SelectedSeatCodes and GatherSelectedSeat still include
  // them. As the selection does not change, no signal is sent.
  for (TSeat& s : FSeats)
    if (s.Selected) s.Locked = true;
  FCanvas->update();
}

void TZEKSeatMapCompositeShow::GatherSelectedSeat() {
  // Codes are struck off this set as their rows are found, so whatever remains after the walk is
  // missing from the data set. With nothing selected the data set is not touched.
  std::unordered_set<std::int64_t> wanted;
  for (const TSeat& s : FSeats)
    if (s.Selected) wanted.insert(s.Code);
  if (wanted.empty()) return;
  TZEKClientDataSet* ds = OpenSet(FSeatSource);
  if (ds == nullptr) throw EZEKDataError("The seat map has no open seat data set");
  ds->CheckBrowseMode();
  const int iCode = ds->FieldIndex("SEATCODE");
  if (iCode < 0) throw EZEKDataError("The seat rows have no field SEATCODE");
  TZEKField selected = ds->FieldByName("SELECTED");

  // Created after the checks above and before the first move, so the cursor is put back on normal
  // return and on an exception alike.
  TCursorKeeper keep(*ds);
  // Find every selected seat first, so a seat that has gone changes nothing.
  std::vector<TZEKBookmark> marks;
  ds->First();
  while (!ds->Eof()) {
    TZEKValue code = ds->RowValue(ds->RecNo() - 1, iCode);
    // erase returns 1 just the first time, so of several rows with the same code one is marked.
    // The second pass goes by bookmark and does not depend on row numbers.
    if (!code.IsNull() && wanted.erase(code.AsInteger()) > 0) marks.push_back(ds->GetBookmark());
    ds->Next();
  }
  if (!wanted.empty())
    throw EZEKDataError("Seat " + std::to_string(*wanted.begin()) + " is no longer among the seat rows");
  for (TZEKBookmark mark : marks) {
    ds->GotoBookmark(mark);
    ds->Edit();
    try {
      selected.SetAsString("Y");
      ds->Post();
    } catch (...) {
      // Ends the open edit before the error goes on to the caller, so the data set is not left in
      // the middle of a change. Rows posted earlier in the loop are not taken back here.
      ds->Cancel();
      throw;
    }
  }
}

}  // namespace zek
