/*
 * Drives the seat map widget over in-memory data sets and checks its answers, its pixels and what
 * it writes back. The fixture fills a section set with nested floors and rows, a seat set and a
 * price set, and connects them to the map through data sources. UpdateSection and UpdateSeat read
 * those sets into the map, and SetFilter then decides which of the seats it holds are on offer.
 * Selections and locks stay inside the map until GatherSelectedSeat posts the selected seats to
 * the seat set, whose BeforePost hook takes them into the order.
 */
#include "zek/domain/seatmap/ZEKSeatMapCompositeShow.h"
#include "zek/domain/seatmap_fields.h"
#include "zek/testing/scripts.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QWheelEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace zek;

namespace {

using T = TZEKFieldType;

// X and Y are places on one grid shared by both floors, so floor 2 simply starts at Y 5. Many
// expected counts below follow from this table: changing a status, kind, level or position means
// working them out again.
struct TSeatSpec {
  int Code, Floor, Row, SeatNo;
  const char *Status, *Kind, *Level;
  int X, Y;
};

// Floor 1 ("一楼"): rows 1 and 2; floor 2 ("二楼"): row 1 further down.
const TSeatSpec kSeats[] = {
    {101, 1, 1, 1, "F", "N", "A", 1, 1}, {102, 1, 1, 2, "F", "N", "A", 2, 1},
    {103, 1, 1, 3, "S", "N", "A", 3, 1},  // sold
    {104, 1, 1, 4, "F", "X", "A", 4, 1},  // never offered
    {105, 1, 1, 5, "F", "C", "B", 5, 1},  // venue-reserved
    {111, 1, 2, 1, "F", "N", "B", 1, 2}, {112, 1, 2, 2, "F", "W", "B", 2, 2},
    {113, 1, 2, 3, "F", "N", "B", 3, 2},
    {201, 2, 1, 1, "F", "N", "C", 2, 5}, {202, 2, 1, 2, "F", "N", "C", 3, 5},
};

// Leaves out 103 by its status and 104 by its kind, so 8 of the 10 seats remain. The two blanks
// before AND matter to the malformed-filter test, which expects Filter() to return this text
// unchanged.
const char* kBaseFilter = "STATUS='F'  AND KIND <> 'X'";

// Each test starts with fresh data and a map that is connected but has read nothing yet; the test
// calls Load or the update methods itself.
class SeatMapTest : public ::testing::Test {
protected:
  SeatMapTest() {
    zek::testing::AddSeatMapSectionFields(section);
    section.CreateDataSet();
    // The nested sets are reached through the fields of the created section set, so CreateDataSet
    // has to come first.
    floorPtr = &section.FieldByName("qryFloor").NestedDataSet();
    rowPtr = &floorPtr->FieldByName("qryRow").NestedDataSet();
    TZEKClientDataSet& floor = *floorPtr;
    TZEKClientDataSet& row = *rowPtr;
    section.AppendRecord({TZEKValue::Text("A01"), TZEKValue::Text("池座"), TZEKValue::Int(8), TZEKValue::Int(8)});
    // A nested record belongs to the master record that is current when it is appended. Rows 1 and
    // 2 therefore follow floor 1 directly, and the upstairs row comes only after floor 2 is
    // appended; regrouping these lines would put rows under the wrong floor.
    floor.AppendRecord({TZEKValue::Text("A01"), TZEKValue::Int(1), TZEKValue::Text("一楼")});
    row.AppendRecord({TZEKValue::Int(1), TZEKValue::Text("一排")});
    row.AppendRecord({TZEKValue::Int(2), TZEKValue::Text("二排")});
    floor.AppendRecord({TZEKValue::Text("A01"), TZEKValue::Int(2), TZEKValue::Text("二楼")});
    row.AppendRecord({TZEKValue::Int(1), TZEKValue::Text("楼上一排")});
    section.MergeChangeLog();

    zek::testing::AddSeatMapSeatFields(seat);
    seat.CreateDataSet();
    for (const TSeatSpec& s : kSeats)
      seat.AppendRecord({TZEKValue::Text("01"), TZEKValue::Int(s.Code), TZEKValue::Int(s.Floor), TZEKValue::Int(s.Row),
                         TZEKValue::Int(s.SeatNo), TZEKValue::Text("N"), TZEKValue::Null(), TZEKValue::Text(s.Status),
                         TZEKValue::Text(s.Kind), TZEKValue::Text(s.Level), TZEKValue::Int(s.X), TZEKValue::Int(s.Y),
                         TZEKValue::Text("N")});
    // Folds the appended rows into the base data so that ChangeCount starts at zero; the gather
    // tests count on that.
    seat.MergeChangeLog();
    seat.SetIndexFieldNames("SEATCODE");
    // The sale window's rule: a seat posted as selected is taken into the order.
    seat.BeforePost = [](TZEKClientDataSet& ds) {
      if (ds.FieldByName("SELECTED").AsString() == "Y") {
        ds.FieldByName("ORDERCODE").SetAsString("TempCode");
        ds.FieldByName("STATUS").SetAsString("B");
      }
    };

    price.AddField(TZEKFieldDef("PRICELEVEL", T::FixedChar, 1).Key());
    price.AddField(TZEKFieldDef("PRICE", T::Float));
    price.AddField(TZEKFieldDef("TOTALSEATS", T::Integer));
    price.AddField(TZEKFieldDef("PRICEMARK", T::String, 16));
    price.CreateDataSet();
    price.AppendRecord({TZEKValue::Text("A"), TZEKValue::Float(380), TZEKValue::Int(5)});
    price.AppendRecord({TZEKValue::Text("B"), TZEKValue::Float(280), TZEKValue::Int(4)});
    price.AppendRecord({TZEKValue::Text("C"), TZEKValue::Float(180), TZEKValue::Int(2)});
    // These levels are given no price, which keeps them out of the legend.
    for (const char* level : {"L", "S", "X", "Y", "Z"}) price.AppendRecord({TZEKValue::Text(level)});

    sectionSource.SetDataSet(&section);
    floorSource.SetDataSet(floorPtr);
    rowSource.SetDataSet(rowPtr);
    seatSource.SetDataSet(&seat);
    priceSource.SetDataSet(&price);
    map = std::make_unique<TZEKSeatMapCompositeShow>();
    map->SetSectionSource(&sectionSource);
    map->SetFloorSource(&floorSource);
    map->SetRowSource(&rowSource);
    map->SetSeatSource(&seatSource);
    map->SetPriceSource(&priceSource);
    map->resize(500, 400);
  }

  // As the sale window loads a section.
  void Load(const char* filter = kBaseFilter) {
    // The filter is set before UpdateSeat, so the seats are read with it already in force.
    map->ClearData();
    map->UpdateSection();
    map->SetFilter(filter);
    map->UpdateSeat();
  }

  // Off the seat's number (drawn in the centre once cells are large) and its kind mark.
  QRgb PixelOf(const QImage& image, int code) {
    const QRect r = map->SeatRect(code);
    return image.pixel(r.left() + r.width() * 3 / 4, r.top() + r.height() * 3 / 4);
  }

  std::string SeatValue(int code, const char* field) {
    // Lookup leaves the cursor alone. The gather test relies on this: it calls this helper several
    // times and then checks which row is current.
    TZEKValue v = seat.Lookup("SEATCODE", {TZEKValue::Int(code)}, field);
    return v.AsString();
  }

  TZEKClientDataSet section{"cdsSection"}, seat{"cdsSeat"}, price{"cdsPrice"};
  // Both point at sets nested in section, which owns them.
  TZEKClientDataSet* floorPtr = nullptr;
  TZEKClientDataSet* rowPtr = nullptr;
  TZEKDataSource sectionSource, floorSource, rowSource, seatSource, priceSource;
  // Declared last, so the widget is destroyed before the sources and data sets it is connected to.
  std::unique_ptr<TZEKSeatMapCompositeShow> map;
};

TEST_F(SeatMapTest, ReadsSectionFloorsRowsAndPutsTheFloorCursorBack) {
  TZEKClientDataSet& floor = *floorPtr;
  floor.Last();  // the window may have any floor current
  map->UpdateSection();
  EXPECT_EQ(map->SectionCode(), "A01");
  EXPECT_EQ(map->FloorNames(), (std::vector<std::string>{"一楼", "二楼"}));
  EXPECT_EQ(map->RowName(1, 2), "二排");
  EXPECT_EQ(map->RowName(2, 1), "楼上一排");
  // Floor 2 has no row 9, so the row number itself is returned as the name.
  EXPECT_EQ(map->RowName(2, 9), "9");
  EXPECT_EQ(floor.RecNo(), 2);
  EXPECT_EQ(floor.FieldByName("NAME").AsString(), "二楼");
  EXPECT_FALSE(map->InDesign());
  EXPECT_FALSE(map->ShowRowNumber());
}

// Seats the filter leaves out keep their place, greyed as the legend's 不可售, and cannot
// be selected; what can be selected is exactly what the filter offers.
TEST_F(SeatMapTest, FilterGreysTheSeatsItLeavesOutAndOffersOnlyTheRest) {
  Load();
  struct Case {
    int Code;
    bool Shown;
  } cases[] = {{101, true}, {103, false}, {104, false}, {105, true}, {112, true}, {202, true}};
  for (const Case& c : cases) EXPECT_EQ(map->IsSeatShown(c.Code), c.Shown) << c.Code;
  EXPECT_EQ(map->SeatCount(), 10);
  EXPECT_EQ(map->ShownSeatCount(), 8);
  // The seat data set itself is untouched.
  EXPECT_EQ(seat.RecordCount(), 10);
  EXPECT_EQ(seat.Filter(), "");
  EXPECT_FALSE(seat.Filtered());

  // Selected before drawing, so that a single image holds taken, priced and selected seats.
  ASSERT_TRUE(map->SelectSeat(102));
  QImage image = map->RenderMap();
  EXPECT_EQ(PixelOf(image, 104), TZEKSeatMapCompositeShow::TakenColor().rgb());  // filtered out
  EXPECT_EQ(PixelOf(image, 103), TZEKSeatMapCompositeShow::TakenColor().rgb());
  EXPECT_FALSE(map->SelectSeat(104));
  EXPECT_FALSE(map->SelectSeat(103));
  EXPECT_EQ(PixelOf(image, 101), TZEKSeatMapCompositeShow::PriceLevelColor('A').rgb());
  EXPECT_EQ(PixelOf(image, 111), TZEKSeatMapCompositeShow::PriceLevelColor('B').rgb());
  EXPECT_EQ(PixelOf(image, 102), TZEKSeatMapCompositeShow::SelectedColor().rgb());

  // A new filter redraws from the map's own copy: the data set is not read again.
  seat.Locate("SEATCODE", TZEKValue::Int(201));
  seat.Edit();
  seat.FieldByName("KIND").SetAsString("C");
  seat.Post();
  // Seat 201 is now kind C in the data set but still N in the map's copy. Only 105 matches until
  // UpdateSeat reads the seats again.
  map->SetFilter("STATUS='F' and KIND='C'");
  EXPECT_TRUE(map->IsSeatShown(105));
  EXPECT_FALSE(map->IsSeatShown(201));
  EXPECT_FALSE(map->IsSeatSelected(102));  // a seat that leaves the drawing leaves the selection
  image = map->RenderMap();
  EXPECT_EQ(PixelOf(image, 101), TZEKSeatMapCompositeShow::TakenColor().rgb());
  EXPECT_FALSE(map->SelectSeat(101));
  EXPECT_EQ(PixelOf(image, 105), TZEKSeatMapCompositeShow::PriceLevelColor('B').rgb());
  map->UpdateSeat();
  EXPECT_TRUE(map->IsSeatShown(201));

  // No filter: every seat is drawn, the sold one in the taken colour.
  map->SetFilter("");
  EXPECT_EQ(map->ShownSeatCount(), 10);
  EXPECT_EQ(PixelOf(map->RenderMap(), 103), TZEKSeatMapCompositeShow::TakenColor().rgb());
  EXPECT_FALSE(map->SelectSeat(103));  // shown but not free
}

TEST(SeatMapFilter, OffersTheKindsTheSaleWindowsFiltersName) {
  // The filter texts exactly as the sale window builds them: lower-case field names,
  // "<>" without a blank, two blanks after "or", the parenthesis closed at the end.
  TZEKClientDataSet seats{"cdsSeat"};
  // This set has no floor, row, price level or Y field, and the map gets no section or price
  // source, so filtering and selecting must work without them.
  seats.AddField(TZEKFieldDef("SEATCODE", T::Integer).Key());
  seats.AddField(TZEKFieldDef("STATUS", T::FixedChar, 1).Key());
  seats.AddField(TZEKFieldDef("KIND", T::FixedChar, 1));
  seats.AddField(TZEKFieldDef("X", T::SmallInt));
  seats.AddField(TZEKFieldDef("SELECTED", T::FixedChar, 1, true));
  seats.CreateDataSet();
  const std::string kinds = "NWZCEFKHTX";
  // Each kind gets two seats, numbered from its index: W at index 1 has free seat 11 and taken
  // seat 12.
  for (std::size_t i = 0; i < kinds.size(); ++i)
    for (const char* status : {"F", "B"})
      seats.AppendRecord({TZEKValue::Int(static_cast<int>(i) * 10 + (status[0] == 'F' ? 1 : 2)), TZEKValue::Text(status),
                          TZEKValue::Text(std::string(1, kinds[i])), TZEKValue::Int(static_cast<int>(i)),
                          TZEKValue::Text("N")});
  TZEKDataSource source;
  source.SetDataSet(&seats);
  TZEKSeatMapCompositeShow map;
  map.SetSeatSource(&source);
  struct Case {
    const char* Filter;
    const char* Offered;
  } cases[] = {
      {"STATUS = 'F' and KIND <> 'X'", "NWZCEFKHT"},
      {"STATUS = 'F' and KIND <> 'X' and kind<> 'F' and kind<> 'H' and kind<> 'T'", "NWZCEK"},
      {"STATUS = 'F' and KIND <> 'X' and KIND <> 'Z' and KIND <> 'C' and kind<> 'E'", "NWFKHT"},
      {"STATUS = 'F' and KIND <> 'X' and (KIND ='N' or KIND ='W' or KIND = 'Z' or KIND = 'C' or  kind ='T')", "NWZCT"},
      {"STATUS = 'F' and KIND <> 'X' and (KIND = 'N' or KIND = 'W')", "NW"},
      {"STATUS = 'F' and KIND <> 'X' and (KIND = 'N' or KIND = 'W' or  kind ='Q')", "NW"},
  };
  for (const Case& c : cases) {
    map.SetFilter(c.Filter);
    map.UpdateSeat();
    std::string offered;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      const int free = static_cast<int>(i) * 10 + 1;
      EXPECT_FALSE(map.IsSeatShown(free + 1)) << c.Filter;  // taken seats are never offered
      // A kind counts as offered only if its seat is both shown and selectable. Letters are added
      // in the order of kinds, so the expected strings must keep that order: without F, H and T
      // the nine kinds leave NWZCEK. Naming an unused kind such as Q adds nothing and raises no
      // error.
      if (map.IsSeatShown(free) && map.SelectSeat(free)) offered += kinds[i];
    }
    EXPECT_EQ(offered, c.Offered) << c.Filter;
  }
}

TEST_F(SeatMapTest, MalformedFilterThrowsAndKeepsTheOldOne) {
  Load();
  EXPECT_THROW(map->SetFilter("STATUS = = 'F'"), EZEKDataError);
  EXPECT_THROW(map->SetFilter("NOSUCHFIELD = 'F'"), EZEKDataError);
  EXPECT_EQ(map->Filter(), kBaseFilter);
  EXPECT_FALSE(map->IsSeatShown(104));
  // Set before any seats were read: checked against the open seat set, applied on reading.
  map->ClearData();
  EXPECT_THROW(map->SetFilter("NOSUCHFIELD = 'F'"), EZEKDataError);
  map->SetFilter("KIND = 'W'");
  map->UpdateSeat();
  // Seat 112 is the only one of kind W.
  EXPECT_EQ(map->ShownSeatCount(), 1);
  EXPECT_TRUE(map->IsSeatShown(112));
}

TEST_F(SeatMapTest, ClickTogglesFreeSeatsAndDragSelectsABlock) {
  Load();
  map->show();
  QWidget* canvas = map->Canvas();
  QTest::mouseClick(canvas, Qt::LeftButton, {}, map->SeatRect(101).center());
  EXPECT_TRUE(map->IsSeatSelected(101));
  QTest::mouseClick(canvas, Qt::LeftButton, {}, map->SeatRect(101).center());
  EXPECT_FALSE(map->IsSeatSelected(101));
  QTest::mouseClick(canvas, Qt::LeftButton, {}, map->SeatRect(103).center());  // sold, not drawn
  EXPECT_FALSE(map->IsSeatSelected(103));

  // A drag over both rows of floor 1 takes the drawn free seats only.
  const QPoint from = map->SeatRect(101).topLeft() + QPoint(2, 2);
  // Seat 113 is in column 3, so two more seat widths reach the right edge of column 5 and bring
  // 105 into the block. The two-pixel offsets keep both ends of the drag inside the seats.
  const QPoint to = map->SeatRect(113).bottomRight() + QPoint(2 * map->SeatRect(113).width(), -2);
  QTest::mousePress(canvas, Qt::LeftButton, {}, from);
  QTest::mouseMove(canvas, from + QPoint(10, 10));
  QTest::mouseMove(canvas, to);
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
  // 103 and 104 lie inside the block but are filtered out. The six left are 101 and 102 at level
  // A, and 105, 111, 112 and 113 at level B.
  EXPECT_EQ(map->SelectedSeatCodes(), (std::vector<std::int64_t>{101, 102, 105, 111, 112, 113}));
  EXPECT_EQ(map->GetSelectedCellCount(), 6);
  EXPECT_EQ(map->GetSelectNumByPriceLevel("A"), 2);
  EXPECT_EQ(map->GetSelectNumByPriceLevel("B"), 4);
  EXPECT_EQ(map->GetSelectNumByPriceLevel("C"), 0);
  EXPECT_EQ(map->GetSelectNumByPriceLevel(""), 0);
  // The list of levels does not come from the price set: D is reported though it has no price row,
  // and L is missing though it has one. Unselected levels show 0, and the last line also ends in
  // "\r\n".
  EXPECT_EQ(map->GetSelectSeatNumByPriceLevel(),
            "A=2\r\nB=4\r\nC=0\r\nD=0\r\nE=0\r\nF=0\r\nG=0\r\nH=0\r\nJ=0\r\nK=0\r\nM=0\r\nN=0\r\n");
  EXPECT_TRUE(map->IsSelectSameFloor());
  ASSERT_TRUE(map->SelectSeat(201));
  EXPECT_FALSE(map->IsSelectSameFloor());
  map->ClearSelection();
  EXPECT_EQ(map->GetSelectedCellCount(), 0);
  // An empty selection counts as being on one floor.
  EXPECT_TRUE(map->IsSelectSameFloor());
}

TEST_F(SeatMapTest, GatherPostsTheSelectedRowsOnly) {
  Load();
  // Puts the cursor on a seat that is not selected, so a gather that left it on 102 or 201 would
  // be noticed.
  seat.Locate("SEATCODE", TZEKValue::Int(113));
  ASSERT_TRUE(map->SelectSeat(102));
  ASSERT_TRUE(map->SelectSeat(201));
  map->GatherSelectedSeat();
  EXPECT_EQ(seat.ChangeCount(), 2);
  for (int code : {102, 201}) {
    EXPECT_EQ(SeatValue(code, "SELECTED"), "Y");
    EXPECT_EQ(SeatValue(code, "STATUS"), "B");
    EXPECT_EQ(SeatValue(code, "ORDERCODE"), "TempCode");
  }
  EXPECT_EQ(SeatValue(101, "SELECTED"), "N");
  EXPECT_EQ(SeatValue(101, "STATUS"), "F");
  EXPECT_EQ(seat.FieldByName("SEATCODE").AsInteger(), 113);  // cursor kept
  EXPECT_EQ(seat.State(), TZEKDataSetState::Browse);
}

// Gathering is all or nothing. Seat 102 can still be found, but since 111 is gone 102 must not be
// posted either; otherwise ChangeCount would be 1.
TEST_F(SeatMapTest, GatherWithASeatGoneChangesNothing) {
  Load();
  ASSERT_TRUE(map->SelectSeat(102));
  ASSERT_TRUE(map->SelectSeat(111));
  seat.Locate("SEATCODE", TZEKValue::Int(111));
  seat.Delete();
  // The deletion is itself a logged change. Merging it brings the count back to zero, so the check
  // below measures only what the gather did.
  seat.MergeChangeLog();
  EXPECT_THROW(map->GatherSelectedSeat(), EZEKDataError);
  EXPECT_EQ(seat.ChangeCount(), 0);
  EXPECT_EQ(SeatValue(102, "SELECTED"), "N");
}

TEST_F(SeatMapTest, LockedSeatsStayTakenUntilTheSeatsAreReadAgain) {
  Load();
  map->show();
  ASSERT_TRUE(map->SelectSeat(101));
  map->LockSelectedCells();
  // Drops the selection but not the lock, so the refusals that follow, by call and by click, come
  // from the lock alone.
  map->ClearSelection();
  EXPECT_TRUE(map->IsSeatLocked(101));
  EXPECT_FALSE(map->SelectSeat(101));
  QTest::mouseClick(map->Canvas(), Qt::LeftButton, {}, map->SeatRect(101).center());
  EXPECT_FALSE(map->IsSeatSelected(101));
  EXPECT_EQ(PixelOf(map->RenderMap(), 101), TZEKSeatMapCompositeShow::LockedColor().rgb());
  // Nothing was gathered, so 101 still has status F in the data set and is free again once it is
  // read.
  map->UpdateSeat();
  EXPECT_FALSE(map->IsSeatLocked(101));
  EXPECT_TRUE(map->SelectSeat(101));
}

TEST_F(SeatMapTest, ClearDataForgetsEverything) {
  Load();
  ASSERT_TRUE(map->SelectSeat(101));
  map->SetPrompt("共计耗时 0.235 秒.");
  map->ClearData();
  EXPECT_EQ(map->SeatCount(), 0);
  EXPECT_EQ(map->GetSelectedCellCount(), 0);
  EXPECT_EQ(map->SectionCode(), "");
  // With no seats held, an unknown code gives false rather than an exception.
  EXPECT_FALSE(map->SelectSeat(101));
  // The prompt is the one thing that outlasts ClearData here, both in the property and in the
  // label.
  EXPECT_EQ(map->Prompt(), "共计耗时 0.235 秒.");
  // Takes the first label found, with no name given, so another QLabel placed ahead of the prompt
  // would break this check.
  QLabel* prompt = map->findChild<QLabel*>();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->text(), QStringLiteral("共计耗时 0.235 秒."));
  EXPECT_NO_THROW(map->RenderMap());
}

// Design mode overrides both the filter and the rule that only free seats can be selected, so sold
// seat 103 is accepted. Leaving it brings the filter back and drops the selected seats that the
// filter hides.
TEST_F(SeatMapTest, DesignModeShowsAndOffersEverySeat) {
  Load();
  map->SetInDesign(true);
  EXPECT_EQ(map->ShownSeatCount(), 10);
  EXPECT_TRUE(map->SelectSeat(103));
  map->SetInDesign(false);
  EXPECT_FALSE(map->IsSeatShown(103));
  EXPECT_FALSE(map->IsSeatSelected(103));
}

TEST_F(SeatMapTest, LegendShowsThePricedLevels) {
  Load();
  map->show();
  // Only the top 24 pixels are grabbed, the strip where the legend is expected; a legend moved or
  // drawn lower would need a different rectangle.
  const QImage shot = map->grab(QRect(0, 0, map->width(), 24)).toImage();
  const auto has = [&](const QColor& color) {
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (shot.pixel(x, y) == color.rgb()) return true;
    return false;
  };
  for (char level : {'A', 'B', 'C'}) EXPECT_TRUE(has(TZEKSeatMapCompositeShow::PriceLevelColor(level))) << level;
  EXPECT_FALSE(has(TZEKSeatMapCompositeShow::PriceLevelColor('L')));  // no price: not in the legend
  // No seat is selected in this test, so this colour can come only from the legend.
  EXPECT_TRUE(has(TZEKSeatMapCompositeShow::SelectedColor()));
}

TEST_F(SeatMapTest, ZoomAndRowNumbers) {
  Load();
  const QRect r1 = map->SeatRect(101);
  const QSize s1 = map->MapSize();
  map->SetZoom(2.0);
  EXPECT_EQ(map->SeatRect(101).width(), 2 * r1.width());
  EXPECT_GT(map->MapSize().width(), s1.width());
  EXPECT_EQ(map->Canvas()->size(), map->MapSize());
  map->SetZoom(100);
  // A zoom of 100 is cut down to the upper bound of 4.
  EXPECT_EQ(map->Zoom(), 4.0);
  // Back to 1.0 so that one click on the button gives 1.25 and one wheel step the other way
  // returns to exactly 1.0.
  map->SetZoom(1.0);
  // The clerk zooms with the buttons or with Ctrl and the wheel.
  QToolButton* zoomIn = map->findChild<QToolButton*>("btnZoomIn");
  ASSERT_NE(zoomIn, nullptr);
  zoomIn->click();
  EXPECT_DOUBLE_EQ(map->Zoom(), 1.25);
  // An angle delta of 120 is one wheel notch, and the negative sign zooms out. The Ctrl modifier
  // is part of the event because it is what makes the wheel zoom.
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(map->Canvas(), &wheel);
  EXPECT_DOUBLE_EQ(map->Zoom(), 1.0);

  // Row names are drawn left of each row's first seat.
  const auto inkLeftOf = [&](int code) {
    const QImage image = map->RenderMap();
    const QRect seatRect = map->SeatRect(code);
    int ink = 0;
    for (int x = std::max(0, seatRect.left() - 40); x < seatRect.left() - 2; ++x)
      for (int y = seatRect.top(); y < seatRect.bottom(); ++y)
        if (qGray(image.pixel(x, y)) < 128) ++ink;
    return ink;
  };
  EXPECT_EQ(inkLeftOf(111), 0);
  map->SetShowRowNumber(true);
  EXPECT_GT(inkLeftOf(111), 0);
}

}  // namespace
