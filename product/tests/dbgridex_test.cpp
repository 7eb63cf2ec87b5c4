// The sortable grid: title clicks toggle the order and its arrow, a lookup column sorts by
// its key, "取消排序" and a new opening return to natural order, and each data set keeps
// its own sort indexes.
#include <gtest/gtest.h>

#include <QHeaderView>

#include <string>
#include <vector>

#include "zek/product/ZEKDBGridEx.h"
#include "zek/testing/qt_application.h"

namespace zek {
namespace {

using TArrow = TZEKDBGridEx::TArrow;

struct TPlaces {
  TZEKClientDataSet ds{"places"};
  TPlaces() {
    ds.AddField(TZEKFieldDef("PLACECODE", TZEKFieldType::String, 8));
    ds.AddField(TZEKFieldDef("CNAME", TZEKFieldType::String, 20));
    ds.CreateDataSet();
    // Names run against the codes, so a sort by name and one by code differ.
    ds.AppendRecord({TZEKValue::Text("P1"), TZEKValue::Text("Zeta")});
    ds.AppendRecord({TZEKValue::Text("P2"), TZEKValue::Text("Alpha")});
    ds.AppendRecord({TZEKValue::Text("P3"), TZEKValue::Text("Mid")});
  }
};

// Rows: NAME, AMOUNT, PLACECODE (+ PLACENAME looked up, CALC calculated).
struct TRows {
  TZEKClientDataSet ds{"rows"};
  TZEKDataSource source{&ds};
  std::vector<std::vector<TZEKValue>> data;
  explicit TRows(TPlaces& places) {
    ds.AddField(TZEKFieldDef("NAME", TZEKFieldType::String, 20));
    ds.AddField(TZEKFieldDef("AMOUNT", TZEKFieldType::Integer));
    ds.AddField(TZEKFieldDef("PLACECODE", TZEKFieldType::String, 8));
    ds.AddField(TZEKFieldDef("PLACENAME", TZEKFieldType::String, 20).Lookup(&places.ds, "PLACECODE", "PLACECODE", "CNAME"));
    ds.AddField(TZEKFieldDef("CALC", TZEKFieldType::String, 20).Calculated());
    ds.OnCalcFields = [](TZEKClientDataSet& d) { d.FieldByName("CALC").SetAsString("x"); };
    data = {{TZEKValue::Text("b"), TZEKValue::Int(2), TZEKValue::Text("P2")},
            {TZEKValue::Text("a"), TZEKValue::Int(3), TZEKValue::Text("P1")},
            {TZEKValue::Text("c"), TZEKValue::Int(1), TZEKValue::Text("P3")}};
    Open();
  }
  // A new opening, as a new query gives.
  void Open() {
    TZEKClientDataSet fresh;
    fresh.AddField(TZEKFieldDef("NAME", TZEKFieldType::String, 20));
    fresh.AddField(TZEKFieldDef("AMOUNT", TZEKFieldType::Integer));
    fresh.AddField(TZEKFieldDef("PLACECODE", TZEKFieldType::String, 8));
    fresh.CreateDataSet();
    for (const auto& r : data) fresh.AppendRecord(r);
    ds.SetData(fresh.Data());
  }
  std::string Names() {
    std::string out;
    for (ds.First(); !ds.Eof(); ds.Next()) out += ds.FieldByName("NAME").AsString();
    return out;
  }
};

void Click(TZEKDBGridEx& grid, int column) { emit grid.horizontalHeader()->sectionClicked(column); }

TEST(DBGridEx, TitleClicksToggleTheOrderAndTheArrow) {
  TPlaces places;
  TRows rows(places);
  TZEKDBGridEx grid;
  grid.SetDataSource(&rows.source);
  EXPECT_EQ(grid.SortColumn(), -1);
  const int name = grid.FindItemField("NAME");
  const int amount = grid.FindItemField("AMOUNT");
  const int placeName = grid.FindItemField("PLACENAME");
  ASSERT_GE(placeName, 0);
  EXPECT_EQ(grid.FindItemField("name"), -1);  // the exact name only

  const struct {
    int column;
    const char* names;
    TArrow arrow;
  } clicks[] = {
      {name, "cba", TArrow::Down},      {name, "abc", TArrow::Up},  {name, "cba", TArrow::Down},
      {amount, "abc", TArrow::Down},    // another column starts descending
      {placeName, "cba", TArrow::Down},  // by place code P3, P2, P1; by the names it would be "acb"
      {placeName, "abc", TArrow::Up},
  };
  for (const auto& c : clicks) {
    Click(grid, c.column);
    EXPECT_EQ(rows.Names(), c.names) << "column " << c.column;
    EXPECT_EQ(grid.SortColumn(), c.column);
    EXPECT_EQ(grid.ArrowOf(c.column), c.arrow);
    EXPECT_EQ(grid.ArrowOf(c.column == name ? amount : name), TArrow::None);
  }
  // Repeated sorts do not pile up indexes: one of each name at most.
  EXPECT_EQ(IndexOfSortIndex("ASC", rows.ds) + IndexOfSortIndex("DESC", rows.ds), 1);
}

TEST(DBGridEx, CancelAndANewOpeningReturnToNaturalOrder) {
  TPlaces places;
  TRows rows(places);
  TZEKDBGridEx grid;
  grid.SetDataSource(&rows.source);
  auto* menu = dynamic_cast<TZEKDBGridTitlePopupMenu*>(grid.EffectiveTitleMenu());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->SortNoAction()->text().toStdString(), "取消排序");
  menu->SortNoUpdate();
  EXPECT_FALSE(menu->SortNoAction()->isEnabled());

  const int amount = grid.FindItemField("AMOUNT");
  Click(grid, amount);
  EXPECT_EQ(rows.Names(), "abc");
  menu->SortNoUpdate();
  ASSERT_TRUE(menu->SortNoAction()->isEnabled());
  menu->SortNoAction()->trigger();
  EXPECT_EQ(rows.Names(), "bac");
  EXPECT_EQ(grid.ArrowOf(amount), TArrow::None);
  EXPECT_FALSE(menu->SortNoAction()->isEnabled());

  Click(grid, amount);
  Click(grid, amount);
  EXPECT_EQ(grid.ArrowOf(amount), TArrow::Up);
  rows.Open();
  EXPECT_EQ(rows.Names(), "bac");
  EXPECT_EQ(grid.ArrowOf(amount), TArrow::None);
  EXPECT_EQ(grid.SortColumn(), amount);  // kept for the next click
  Click(grid, amount);
  EXPECT_EQ(grid.ArrowOf(amount), TArrow::Down);
}

TEST(DBGridEx, OneSetsFailedSortLeavesAnotherSetsOrder) {
  TPlaces places;
  TRows first(places), second(places);
  TZEKDBGridEx a, b;
  a.SetDataSource(&first.source);
  b.SetDataSource(&second.source);
  const int name = a.FindItemField("NAME");
  const int amount = a.FindItemField("AMOUNT");
  Click(a, name);
  Click(b, name);
  EXPECT_EQ(second.Names(), "cba");
  // A calculated column cannot be indexed: its sort fails and changes nothing else.
  Click(a, a.FindItemField("CALC"));
  EXPECT_EQ(a.SortColumn(), a.FindItemField("CALC"));
  Click(b, amount);
  EXPECT_EQ(second.Names(), "abc");
  EXPECT_EQ(b.ArrowOf(amount), TArrow::Down);
  // Each grid draws its own set's state.
  EXPECT_EQ(a.ArrowOf(a.FindItemField("CALC")), TArrow::Down);
  first.Open();
  EXPECT_EQ(b.ArrowOf(amount), TArrow::Down);
  EXPECT_EQ(a.ArrowOf(a.FindItemField("CALC")), TArrow::None);
}

TEST(DBGridEx, WheelMovesTheRowAndDateCellsGetAnEditor) {
  TPlaces places;
  TZEKClientDataSet ds;
  ds.AddField(TZEKFieldDef("RecNo", TZEKFieldType::Integer));
  ds.AddField(TZEKFieldDef("HAPPENDATE", TZEKFieldType::DateTime));
  ds.CreateDataSet();
  ds.AppendRecord({TZEKValue::Int(1), TZEKValue::DateTime(45000)});
  ds.AppendRecord({TZEKValue::Int(2), TZEKValue::DateTime(45001)});
  ds.FieldByName("RecNo").SetReadOnly(true);
  ds.First();
  TZEKDataSource source(&ds);
  TZEKDBGridEx grid;
  grid.SetDataSource(&source);
  grid.resize(400, 200);
  grid.show();
  grid.WheelStep(1);
  EXPECT_EQ(ds.RecNo(), 2);
  grid.WheelStep(-1);
  EXPECT_EQ(ds.RecNo(), 1);

  // Only an editable grid lays the editor over a date cell, and leaving the column frees it.
  grid.SetCol(1);
  EXPECT_EQ(grid.DateEditor(), nullptr);
  grid.SetDateEditKind("HAPPENDATE", TZEKDBDateTimeEdit::TKind::Date);
  grid.SetEditing(true);
  ASSERT_NE(grid.DateEditor(), nullptr);
  EXPECT_EQ(grid.DateEditor()->Kind(), TZEKDBDateTimeEdit::TKind::Date);
  EXPECT_EQ(grid.DateEditor()->DataField(), "HAPPENDATE");
  grid.SetCol(0);
  EXPECT_EQ(grid.DateEditor(), nullptr);
}

}  // namespace
}  // namespace zek
