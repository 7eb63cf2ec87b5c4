#pragma once
// TZEKSeatMapCompositeShow: the seat map of one section. It reads the section with its
// floors and rows, the seat rows and the price list through five data sources, draws each
// seat at its X/Y cell coloured by its price level (with a legend of the levels and
// prices), and lets the clerk pick free seats by clicking (toggle) or dragging (a block).
//
// - The data is read only when the window asks: UpdateSection (section, floors, rows,
//   prices) and UpdateSeat (seats, prices). The map keeps its own copy of every seat
//   row, so a filter change is evaluated on that copy and only redraws.
// - The filter (a data-set filter expression over the seat row) decides which seats are
//   offered; it never touches the seat data set itself. Every seat is drawn at its place,
//   one the filter leaves out greyed as not for sale. In design mode every seat is offered
//   and the filter is kept but not applied.
// - A seat can be selected when it is offered, its STATUS is "F" (any status in design
//   mode) and it is not locked. Locked seats (LockSelectedCells) stay taken until the
//   seats are read again.
// - Seats are known by SEATCODE.
#include "zek/data/ZEKClientDataSet.h"
#include "zek/data/ZEKExpression.h"
#include "zek/ui/ZEKDataSource.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QLabel;
class QScrollArea;
class QPainter;

namespace zek {

class TZEKSeatMapCanvas;
class TZEKSeatMapLegend;

class TZEKSeatMapCompositeShow : public QWidget {
  Q_OBJECT

public:
  explicit TZEKSeatMapCompositeShow(QWidget* parent = nullptr);
  ~TZEKSeatMapCompositeShow() override;

  // ---- data sources (not owned) ----
  TZEKDataSource* SectionSource() const { return FSectionSource; }
  void SetSectionSource(TZEKDataSource* source) { FSectionSource = source; }
  TZEKDataSource* FloorSource() const { return FFloorSource; }
  void SetFloorSource(TZEKDataSource* source) { FFloorSource = source; }
  TZEKDataSource* RowSource() const { return FRowSource; }
  void SetRowSource(TZEKDataSource* source) { FRowSource = source; }
  TZEKDataSource* SeatSource() const { return FSeatSource; }
  void SetSeatSource(TZEKDataSource* source) { FSeatSource = source; }
  TZEKDataSource* PriceSource() const { return FPriceSource; }
  void SetPriceSource(TZEKDataSource* source) { FPriceSource = source; }

  // ---- properties ----
  const std::string& Filter() const { return FFilterText; }
  // Parsed at once against the seat fields when they are known (a malformed text throws
  // EZEKDataError and leaves the old filter), else when the seats are read.
  void SetFilter(const std::string& text);
  bool InDesign() const { return FInDesign; }
  void SetInDesign(bool inDesign);
  bool ShowRowNumber() const { return FShowRowNumber; }
  void SetShowRowNumber(bool show);

  // ---- operations ----
  void ClearData();      // forgets section, floors, rows, seats and prices
  void UpdateSection();  // reads section, floors, rows and prices
  void UpdateSeat();     // reads every seat row and the prices; drops selection and locks
  void ClearSelection();
  void SetPrompt(const std::string& text);
  const std::string& Prompt() const { return FPrompt; }
  int GetSelectedCellCount() const;
  // True when every selected seat lies on one floor (also when none is selected).
  bool IsSelectSameFloor() const;
  // True when the selected seats lie on one floor, or the clerk confirms buying them
  // across floors.
  bool ConfirmSelectedFloors() const;
  int GetSelectNumByPriceLevel(std::string_view level) const;
  // One line "level=count" (ending "\r\n") for each of the twelve price levels in their
  // order: the text a sale's sale-class check reads.
  std::string GetSelectSeatNumByPriceLevel() const;
  // Writes "Y" into SELECTED of every selected seat row and posts it. Throws (and changes
  // nothing) when a selected seat is no longer among the seat rows.
  void GatherSelectedSeat();
  // The selected seats can no longer be selected or unselected until the seats are read again.
  void LockSelectedCells();

  // ---- seats by code ----
  // Selects or unselects a seat as a click would; false when the seat cannot be selected
  // (unknown, not offered, not free, locked).
  bool SelectSeat(std::int64_t seatCode, bool selected = true);
  bool IsSeatSelected(std::int64_t seatCode) const;
  bool IsSeatShown(std::int64_t seatCode) const;  // offered: passes the filter (or design mode)
  bool IsSeatLocked(std::int64_t seatCode) const;
  std::vector<std::int64_t> SelectedSeatCodes() const;  // in seat-row order
  int SeatCount() const { return static_cast<int>(FSeats.size()); }
  int ShownSeatCount() const;
  // What UpdateSection read: floor names in floor order, and the name shown for a row
  // (its number when the row has no name or is unknown).
  std::vector<std::string> FloorNames() const;
  std::string RowName(int floorNo, int rowNo) const;
  const std::string& SectionCode() const { return FSectionCode; }

  // ---- view ----
  double Zoom() const { return FZoom; }
  void SetZoom(double zoom);  // 4 .. 72 pixels per cell; 1 = 18 pixels per cell
  // The zoom at which the whole section fits the map's window (at most 2); a section read
  // anew (UpdateSection, then UpdateSeat) opens so, once the map is shown.
  void FitToWindow();
  // The drawing surface inside the scroll area; SeatRect is in its coordinates.
  QWidget* Canvas() const;
  QRect SeatRect(std::int64_t seatCode) const;  // empty for an unknown seat
  // What hovering a seat shows: section, floor, row, seat, price level and price, a line
  // each; empty for an unknown seat.
  std::string SeatDescription(std::int64_t seatCode) const;
  QSize MapSize() const;
  // The whole map drawn at the current zoom, as the canvas shows it.
  QImage RenderMap() const;
  // Draws the part `clip` of the map (canvas coordinates).
  void DrawMap(QPainter& painter, const QRect& clip) const;

  // Colours, for the legend and for tests that look at rendered images.
  static QColor PriceLevelColor(char level);
  static QColor SelectedColor();
  static QColor LockedColor();
  static QColor TakenColor();  // a seat that is drawn but not free
  static QColor BackgroundColor();

signals:
  void SelectionChanged();

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  friend class TZEKSeatMapCanvas;
  friend class TZEKSeatMapLegend;

  struct TSeat {
    std::int64_t Code = 0;
    int Floor = 0;
    int Row = 0;
    int SeatNo = 0;
    int X = 0;
    int Y = 0;
    char Status = 0;
    char Kind = 0;
    char Level = 0;
    bool Shown = true;
    bool Selected = false;
    bool Locked = false;
  };
  struct TFloor {
    int No = 0;
    std::string Name;
  };
  struct TRowInfo {
    int Floor = 0;
    int No = 0;
    std::string Name;
  };
  struct TPrice {
    char Level = 0;
    std::string Text;  // price as shown
  };
  struct TRowLabel {
    QString Text;
    int X = 0;  // cell of the row's first seat
    int Y = 0;
  };
  struct TFloorBand {
    QString Name;
    int MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  };

  class TFieldNames;
  class TSeatValues;

  void ReadPrices();
  void ParseFilter();
  void ApplyFilter();
  void Relayout();
  void SelectionTouched();
  int SeatAt(const QPoint& canvasPoint) const;
  bool CanSelect(const TSeat& seat) const;
  void ClickAt(const QPoint& canvasPoint);
  void SelectBlock(const QRect& canvasRect);
  QRect CellRect(int x, int y) const;
  int CellSize() const;
  void ApplyZoom(double zoom);
  int FindSeat(std::int64_t code) const;

  QPointer<TZEKDataSource> FSectionSource;
  QPointer<TZEKDataSource> FFloorSource;
  QPointer<TZEKDataSource> FRowSource;
  QPointer<TZEKDataSource> FSeatSource;
  QPointer<TZEKDataSource> FPriceSource;

  std::string FFilterText;
  TZEKExpression FFilter;
  bool FFilterParsed = true;  // false: waits for the seat fields
  bool FInDesign = false;
  bool FShowRowNumber = false;
  std::string FPrompt;
  double FZoom = 1.0;
  bool FFitPending = false;
  bool FFollowWindow = false;  // fitted, and fitted again when the window changes size

  // The section.
  std::string FSectionCode;
  std::string FSectionName;
  int FCellRows = 0;
  int FCellColumns = 0;
  std::vector<TFloor> FFloors;
  std::vector<TRowInfo> FRows;
  std::vector<TPrice> FPrices;

  // The seats: one entry per seat row, and a copy of every field of every row (row-major)
  // for the filter.
  std::vector<TSeat> FSeats;
  std::vector<std::string> FFieldNames;
  std::vector<TZEKValue> FValues;
  std::unordered_map<std::int64_t, int> FByCode;
  std::unordered_map<std::uint64_t, int> FByCell;
  std::vector<TRowLabel> FRowLabels;
  std::vector<TFloorBand> FFloorBands;
  int FExtentX = 0;  // cells
  int FExtentY = 0;

  TZEKSeatMapLegend* FLegend = nullptr;
  QScrollArea* FScroll = nullptr;
  TZEKSeatMapCanvas* FCanvas = nullptr;
  QLabel* FPromptLabel = nullptr;
};

}  // namespace zek
