/*
 * Pins down how a client data set filters, orders, searches and totals its rows, and which changes
 * it tells its listeners. Most tests run on a fixture that loads the same six seat rows afresh,
 * then compare the seat codes the set shows, in view order, with a hand-worked list. Reading those
 * codes walks the set from first to last, so it moves the cursor; a test that cares about the
 * current row must position it again or check it first. The later tests build their own sets for
 * look-up fields and grouped totals, and the last one drives the expression parser with a bare row
 * and no data set.
 */
#include <gtest/gtest.h>

#include <functional>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/data/ZEKExpression.h"
#include "zek/data/ZEKFieldText.h"

namespace zek {
namespace {

using T = TZEKFieldType;

// The expected lists in the tests are worked out from the six rows added here, so changing one
// value can break many of them. GoogleTest builds a new fixture for each test, which is why a test
// may edit, delete or close the set freely.
class Seats : public ::testing::Test {
protected:
  void SetUp() override {
    cds.AddField(TZEKFieldDef("SEATCODE", T::Integer));
    cds.AddField(TZEKFieldDef("STATUS", T::FixedChar, 1));
    cds.AddField(TZEKFieldDef("KIND", T::FixedChar, 1));
    cds.AddField(TZEKFieldDef("PRICELEVEL", T::FixedChar, 1));
    cds.AddField(TZEKFieldDef("ROWNO", T::SmallInt));
    cds.AddField(TZEKFieldDef("X", T::SmallInt));
    cds.AddField(TZEKFieldDef("NAME", T::String, 20));
    cds.AddField(TZEKFieldDef("ISView", T::FixedChar, 1));
    cds.CreateDataSet();
    auto add = [&](int code, const char* status, const char* kind, const char* level, int row, int x, const char* name,
                   const char* view) {
      // A null pointer for the level is stored as null and "" as an empty text. Rows 5 and 4 carry
      // these two cases so that tests can show how filters and orders treat them.
      cds.AppendRecord({TZEKValue::Int(code), TZEKValue::Text(status), TZEKValue::Text(kind),
                        level ? TZEKValue::Text(level) : TZEKValue::Null(), TZEKValue::Int(row), TZEKValue::Int(x),
                        TZEKValue::Text(name), TZEKValue::Text(view)});
    };
    add(1, "F", "N", "B", 2, 1, "乙", "Y");
    add(2, "F", "W", "A", 1, 2, "甲", "N");
    add(3, "F", "X", "A", 1, 1, "ab", "Y");
    add(4, "B", "N", "", 1, 3, "O'Neil", "Y");
    add(5, "F", "C", nullptr, 3, 1, "zz", "N");
    add(6, "O", "Z", "A", 2, 2, "丙", "Y");
    // Folds the six appends into the base data, so a test starts without pending changes from the
    // loading.
    cds.MergeChangeLog();
  }

  // Returns the seat codes in the order the view shows them, which makes one comparison check both
  // filter and order. The walk ends at Eof with the last visited row still current, so call Locate
  // or First before editing afterwards.
  std::vector<int> Codes() {
    std::vector<int> out;
    for (cds.First(); !cds.Eof(); cds.Next()) out.push_back(static_cast<int>(cds.FieldByName("SEATCODE").AsInteger()));
    return out;
  }
  // Sets the text before switching the filter on, so a first call never shows rows under an older
  // text. Filtering stays on after the call, and a later call just replaces the text.
  std::vector<int> Filtered(const std::string& filter) {
    cds.SetFilter(filter);
    cds.SetFiltered(true);
    return Codes();
  }

  TZEKClientDataSet cds{"cdsSeat"};
};

TEST_F(Seats, FilterExpressionsOfTheWindows) {
  struct Case {
    const char* filter;
    std::vector<int> codes;
  };
  // The arithmetic case has one answer: row 1 gives 2 * 10 + 1 = 21, while row 6 gives 22 and row
  // 2 gives 12. Row 4 was loaded with an empty text, yet both = '' and IS NULL find it along with
  // the null of row 5. Field names and the words and, or, not are written in mixed case on
  // purpose, and a quoted '3' must match the integer 3.
  const Case cases[] = {
      {"STATUS='F'  AND KIND <> 'X'", {1, 2, 5}},
      {"STATUS = 'F' and KIND <> 'X' and (KIND = 'N' or KIND = 'W')", {1, 2}},
      {"STATUS = 'F' and KIND <> 'X' and KIND <> 'Z' and KIND <> 'C' and kind<> 'E'", {1, 2}},
      {"STATUS = 'F' and KIND <> 'X' and (KIND ='N' or KIND ='W' or KIND = 'Z' or KIND = 'C' or  kind ='E')", {1, 2, 5}},
      {"PRICELEVEL<>''", {1, 2, 3, 6}},
      {"PRICELEVEL<>'' and STATUS<> 'O'", {1, 2, 3}},
      {"PRICELEVEL = ''", {4, 5}},
      {" ISView = 'Y'", {1, 3, 4, 6}},
      {"IsView = 'Y' AND NOT (SEATCODE >= 4)", {1, 3}},
      {"NAME = 'O''Neil'", {4}},
      {"SEATCODE > 2 and SEATCODE <= 4", {3, 4}},
      {"SEATCODE = '3'", {3}},
      {"ROWNO * 10 + X = 21", {1}},
      {"PRICELEVEL IS NULL", {4, 5}},
      {"KIND in ('C', 'Z')", {5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(Filtered(c.filter), c.codes);
  }
  // In code page 936, 丙 (B1FB) < 甲 (BCD7) < 乙 (D2D2); ASCII sorts before all of them.
  EXPECT_EQ(Filtered("NAME > '甲'"), (std::vector<int>{1}));
  // Code page order is not Unicode order: 乙 (U+4E59) precedes 甲 (U+7532) there, so comparing the
  // UTF-8 bytes would list row 1 here and leave the test above empty.
  EXPECT_EQ(Filtered("NAME < '甲'"), (std::vector<int>{3, 4, 5, 6}));
  cds.SetFiltered(false);
  // With the filter off the count covers the hidden rows again.
  EXPECT_EQ(cds.RecordCount(), 6);
}

// Covers missing operands, an open quote, an open bracket, an unknown field, a wrong operator and
// trailing words. All must be refused when the text is set, not later when rows are read.
TEST_F(Seats, MalformedFiltersNameTheFilter) {
  for (const char* bad : {"STATUS = ", "STATUS = 'F", "(KIND = 'N'", "NOSUCH = 1", "STATUS == 'F'", "STATUS = 'F' KIND",
                          "and", "KIND <> 'X' or"}) {
    SCOPED_TRACE(bad);
    try {
      cds.SetFilter(bad);
      // FAIL returns from the test body, so the first text that is accepted ends the whole test.
      FAIL();
    } catch (const EZEKDataError& e) {
      // The message must contain the complete filter text, so a user can tell which filter was
      // refused.
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
  }
  // The old filter stays in force.
  EXPECT_EQ(Filtered("KIND = 'N'"), (std::vector<int>{1, 4}));
  // Here a filter is active when the bad text arrives. The throw must come before anything is
  // replaced, so rows 1 and 4 are still shown.
  EXPECT_THROW(cds.SetFilter("KIND = "), EZEKDataError);
  EXPECT_EQ(Codes(), (std::vector<int>{1, 4}));
}

// A filter handler is given rows the set does not show yet: the row's text reads them, the
// current row's text reads nothing while nothing is shown.
TEST_F(Seats, FieldTextOfTheRowAtHandAndOfTheCurrentRow) {
  // The handler runs while the view is being built, when the row under test is not yet the current
  // row. That is why it reads through ZEKRowFieldText rather than ZEKFieldText.
  cds.OnFilterRecord = [](TZEKClientDataSet& ds) { return ZEKRowFieldText(ds, "KIND") == "N"; };
  cds.SetFiltered(true);
  EXPECT_EQ(Codes(), (std::vector<int>{1, 4}));

  cds.OnFilterRecord = nullptr;
  cds.SetFiltered(false);
  // Row 5 has a null PRICELEVEL, which lets the cases below show that null and an unknown field
  // name both read as an empty text rather than throwing.
  ASSERT_TRUE(cds.Locate("SEATCODE", TZEKValue::Int(5)));
  const struct {
    const char* field;
    std::string text;
  } cases[] = {{"NAME", "zz"}, {"PRICELEVEL", ""}, {"NOSUCHFIELD", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(ZEKRowFieldText(cds, c.field), c.text) << c.field;
    EXPECT_EQ(ZEKFieldText(cds, c.field), c.text) << c.field;
  }
  // No seat has code 0, so the view is empty and has no current row, although the set is open and
  // holds six rows.
  cds.SetFilter("SEATCODE = 0");
  cds.SetFiltered(true);
  EXPECT_EQ(ZEKFieldText(cds, "NAME"), "") << "no current row";
  cds.Close();
  EXPECT_EQ(ZEKFieldText(cds, "NAME"), "");
}

TEST_F(Seats, RecordFilterCallbackSeesEachRow) {
  std::string user = "乙";
  // The handler captures user by reference, so its answer can change without the set being told.
  cds.OnFilterRecord = [&](TZEKClientDataSet& ds) { return ds.FieldByName("NAME").AsString() == user; };
  cds.SetFiltered(true);
  EXPECT_EQ(Codes(), (std::vector<int>{1}));
  user = "甲";
  // Assigning user alone gives the set no sign that its view is out of date; Refresh makes it ask
  // the handler again.
  cds.Refresh();
  EXPECT_EQ(Codes(), (std::vector<int>{2}));
  // Only row 4 has status B, and its name is O'Neil while the handler wants 甲, so no row passes
  // both conditions.
  cds.SetFilter("STATUS = 'B'");  // both apply
  EXPECT_TRUE(Codes().empty());
}

// The filter starts with rows 1, 2, 3 and 5. Posting status B on row 1 must take it out at once,
// without a Refresh.
TEST_F(Seats, PostedRowLeavesTheFilter) {
  Filtered("STATUS = 'F'");
  cds.First();
  cds.Edit();
  cds.FieldByName("STATUS").SetAsString("B");
  cds.Post();
  EXPECT_EQ(Codes(), (std::vector<int>{2, 3, 5}));
}

// Ties are settled by the next field: the A rows come as 3 (1,1), 2 (1,2) and 6 (2,2). DESC after
// a field name turns round that field only, so rows 1 and 6, both with ROWNO 2, keep rising seat
// codes.
TEST_F(Seats, IndexFieldNamesOrderRows) {
  cds.SetIndexFieldNames("PRICELEVEL;ROWNO;X");
  EXPECT_EQ(Codes(), (std::vector<int>{4, 5, 3, 2, 6, 1}));  // null and '' first
  cds.SetIndexFieldNames("NAME");
  EXPECT_EQ(Codes(), (std::vector<int>{4, 3, 5, 6, 2, 1}));  // O'Neil, ab, zz, 丙, 甲, 乙
  cds.SetIndexFieldNames("ROWNO DESC;SEATCODE");
  EXPECT_EQ(Codes(), (std::vector<int>{5, 1, 6, 2, 3, 4}));
  cds.AddIndex("DESC", "NAME", TZEKIndexOptions{true, false});
  cds.SetIndexName("DESC");
  EXPECT_EQ(Codes(), (std::vector<int>{1, 2, 6, 5, 3, 4}));
  cds.AddIndex("CI", "NAME", TZEKIndexOptions{false, true});
  // The index was added as "CI"; index names are matched without regard to case.
  cds.SetIndexName("ci");
  EXPECT_EQ(Codes().front(), 3);  // "ab" < "O'NEIL" < "ZZ" without case
  cds.SetIndexName("");
  EXPECT_EQ(Codes(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // A refused order must leave the one in force untouched, which the last check confirms.
  EXPECT_THROW(cds.SetIndexFieldNames("NOPE"), EZEKDataError);
  EXPECT_THROW(cds.SetIndexName("NOPE"), EZEKDataError);
  EXPECT_EQ(Codes(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// RecNo counts from 1 in view order. Changing seat 1 to 10 sends it from the first place to the
// sixth, and the appended seat 0 goes to the first; both times the cursor must follow the posted
// row instead of staying at the old place.
TEST_F(Seats, PostKeepsIndexOrderAndCursorFollowsTheRow) {
  cds.SetIndexFieldNames("SEATCODE");
  cds.First();
  cds.Edit();
  cds.FieldByName("SEATCODE").SetAsInteger(10);
  cds.Post();
  EXPECT_EQ(cds.RecNo(), 6);
  EXPECT_EQ(cds.FieldByName("SEATCODE").AsInteger(), 10);
  cds.Append();
  cds.FieldByName("SEATCODE").SetAsInteger(0);
  cds.Post();
  EXPECT_EQ(cds.RecNo(), 1);
  EXPECT_EQ(Codes(), (std::vector<int>{0, 2, 3, 4, 5, 6, 10}));
}

// A new order or a filter switched on works on the rows already shown; after every step the
// set must show what a full rebuild (Refresh) shows, and the cursor stays on its row.
// Listeners hear which rows a post, a delete, a cancel or a merge changed, at their places in
// the view; one that does not take row changes hears DataSetChanged as before.
TEST_F(Seats, RowChangesAreToldAtTheirPlaceInTheView) {
  using K = TZEKRowChange::TKind;
  // Takes row changes, so it must get no DataSetChanged for them; resets counts any that still
  // arrive.
  struct Told : IZEKDataSetListener {
    std::vector<TZEKRowChange> rows;
    int resets = 0;
    void DataSetEvent(TZEKClientDataSet&, TZEKDataEvent e, int) override { resets += e == TZEKDataEvent::DataSetChanged; }
    void DataSetRowsChanged(TZEKClientDataSet&, const TZEKRowChange& c) override { rows.push_back(c); }
  } told;
  // Leaves DataSetRowsChanged at its inherited behaviour, and so stands for a listener that only
  // knows full resets.
  struct Plain : IZEKDataSetListener {
    int resets = 0;
    void DataSetEvent(TZEKClientDataSet&, TZEKDataEvent e, int) override { resets += e == TZEKDataEvent::DataSetChanged; }
  } plain;
  auto at = [&](int code) { ASSERT_TRUE(cds.Locate("SEATCODE", TZEKValue::Int(code))); };
  // Leaves the record in edit state on purpose: the step's action then posts or cancels it while
  // the listeners are attached.
  auto edit = [&](const char* field, TZEKValue v) {
    cds.Edit();
    cds.FieldByName(field).SetValue(v);
  };
  auto append = [&](int code, const char* status, int x) {
    cds.Append();
    cds.FieldByName("SEATCODE").SetAsInteger(code);
    cds.FieldByName("STATUS").SetAsString(status);
    cds.FieldByName("X").SetAsInteger(x);
    cds.Post();
  };
  auto post = [&] { cds.Post(); };
  auto nothing = [] {};
  struct Step {
    const char* what;
    std::function<void()> prepare;  // not listened to
    std::function<void()> act;
    K kind;
    // Row and from count from 0, and from is -1 unless the row moved. Count may be 0 when
    // something was told but no shown row changed.
    int row, count, from;
    std::vector<int> codes;  // the view afterwards
  };
  // The steps build on one another, so their order matters. In the second, the order X;SEATCODE
  // shows 1, 3, 5, 2, 6, 4; giving seat 1 an X of 3 puts it just before seat 4, hence from 0 to
  // row 4. Row is the place after the move, with the old place already closed up. Seat 7 with X 2
  // then follows 2 and 6, again at row 4.
  const Step steps[] = {
      {"edit in natural order", [&] { at(3); edit("NAME", TZEKValue::Text("改")); }, post,
       K::Changed, 2, 1, -1, {1, 2, 3, 4, 5, 6}},
      {"edit moves the row in the index",
       [&] { cds.SetIndexFieldNames("X;SEATCODE"); at(1); edit("X", TZEKValue::Int(3)); }, post,
       K::Moved, 4, 1, 0, {3, 5, 2, 6, 1, 4}},
      {"append lands at its key", nothing, [&] { append(7, "F", 2); }, K::Inserted, 4, 1, -1, {3, 5, 2, 6, 7, 1, 4}},
      {"delete", [&] { at(2); }, [&] { cds.Delete(); }, K::Removed, 2, 1, -1, {3, 5, 6, 7, 1, 4}},
      {"a new row the filter refuses changes no row", [&] { cds.SetFilter("STATUS='F'"); cds.SetFiltered(true); },
       [&] { append(8, "B", 1); }, K::Changed, 0, 0, -1, {3, 5, 7, 1}},
      {"an edited row leaves the filter", [&] { at(5); edit("STATUS", TZEKValue::Text("O")); }, post,
       K::Removed, 1, 1, -1, {3, 7, 1}},
      {"a cancelled edit shows the row again", [&] { at(7); edit("NAME", TZEKValue::Text("x")); },
       [&] { cds.Cancel(); }, K::Changed, 1, 1, -1, {3, 7, 1}},
      {"a cancelled insert changes no row", [&] { cds.Append(); }, [&] { cds.Cancel(); }, K::Changed, 2, 0, -1,
       {3, 7, 1}},
      {"merge keeps every row", nothing, [&] { cds.MergeChangeLog(); }, K::Changed, 0, 3, -1, {3, 7, 1}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.prepare();
    // Listeners join only after prepare, so its filter, order and cursor changes are not counted.
    // The records are cleared after joining so that nothing from an earlier step remains.
    cds.AddListener(&told);
    cds.AddListener(&plain);
    told.rows.clear();
    told.resets = plain.resets = 0;
    step.act();
    cds.RemoveListener(&told);
    cds.RemoveListener(&plain);
    // An assertion rather than an expectation, because the lines below read the first element.
    // Exactly one change per action is part of the rule.
    ASSERT_EQ(told.rows.size(), 1u);
    EXPECT_EQ(told.rows[0].Kind, step.kind);
    EXPECT_EQ(told.rows[0].Row, step.row);
    EXPECT_EQ(told.rows[0].Count, step.count);
    EXPECT_EQ(told.rows[0].From, step.from);
    EXPECT_EQ(told.resets, 0);
    EXPECT_EQ(plain.resets, 1);
    EXPECT_EQ(Codes(), step.codes);
  }
  // Nothing is told while controls are disabled; enabling them tells DataSetChanged.
  cds.AddListener(&told);
  told.rows.clear();
  told.resets = 0;
  // A post and a delete happen while controls are disabled. Both must be folded into the single
  // DataSetChanged that EnableControls sends, with no row changes replayed.
  cds.DisableControls();
  at(3);
  edit("NAME", TZEKValue::Text("y"));
  cds.Post();
  cds.Delete();
  EXPECT_TRUE(told.rows.empty());
  cds.EnableControls();
  EXPECT_TRUE(told.rows.empty());
  EXPECT_EQ(told.resets, 1);
  cds.RemoveListener(&told);
}

// Alternates orders, filters and edits so that each step starts from a view left by earlier ones.
// For instance, seat 2 leaves the filter when its status becomes B, and must reappear in its
// sorted place once the filter is off: X DESC;SEATCODE then gives 4, 2, 6, 1, 3, 5.
TEST_F(Seats, OrderAndFilterChangesAgreeWithAFullRebuild) {
  auto setStatus = [&](int code, const char* status) {
    ASSERT_TRUE(cds.Locate("SEATCODE", TZEKValue::Int(code)));
    cds.Edit();
    cds.FieldByName("STATUS").SetAsString(status);
    cds.Post();
  };
  cds.AddIndex("BYNAME", "NAME", TZEKIndexOptions{true, false});
  struct Step {
    const char* what;
    std::function<void()> run;
    std::vector<int> codes;
  };
  const std::vector<Step> steps = {
      {"filter on", [&] { Filtered("STATUS = 'F' and KIND <> 'X'"); }, {1, 2, 5}},
      {"order", [&] { cds.SetIndexFieldNames("PRICELEVEL;ROWNO;X"); }, {5, 2, 1}},
      {"row leaves", [&] { setStatus(2, "B"); }, {5, 1}},
      {"other order", [&] { cds.SetIndexFieldNames("X DESC;SEATCODE"); }, {1, 5}},
      {"filter off", [&] { cds.SetFiltered(false); }, {4, 2, 6, 1, 3, 5}},
      {"row changes", [&] { setStatus(6, "F"); }, {4, 2, 6, 1, 3, 5}},
      {"natural order", [&] { cds.SetIndexFieldNames(""); }, {1, 2, 3, 4, 5, 6}},
      {"filter on again", [&] { cds.SetFiltered(true); }, {1, 5, 6}},
      {"named index", [&] { cds.SetIndexName("BYNAME"); }, {1, 6, 5}},
      {"row comes",
       [&] {
         cds.AppendRecord({TZEKValue::Int(7), TZEKValue::Text("F"), TZEKValue::Text("N"), TZEKValue::Text("A"),
                           TZEKValue::Int(1), TZEKValue::Int(4), TZEKValue::Text("aa"), TZEKValue::Text("N")});
       },
       {1, 6, 5, 7}},
      {"row deleted",
       [&] {
         ASSERT_TRUE(cds.Locate("SEATCODE", TZEKValue::Int(6)));
         cds.Delete();
       },
       {1, 5, 7}},
      {"new filter", [&] { cds.SetFilter("KIND <> 'X'"); }, {1, 2, 5, 7, 4}},
      {"natural again", [&] { cds.SetIndexName(""); }, {1, 2, 4, 5, 7}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    EXPECT_EQ(Codes(), step.codes);
    // Codes has walked the set, so the cursor is put on a known row before its bookmark is taken.
    cds.Last();
    const TZEKBookmark mark = cds.GetBookmark();
    if (cds.IndexName().empty())  // the same order again keeps the row
      cds.SetIndexFieldNames(cds.IndexFieldNames());
    else
      cds.SetIndexName(cds.IndexName());
    EXPECT_EQ(cds.GetBookmark(), mark);
    // Kept from before the rebuild: if the stepwise view and the rebuilt one differ, the step
    // updated the view wrongly even when its own list happened to match.
    const std::vector<int> shown = Codes();
    cds.Refresh();
    EXPECT_EQ(Codes(), shown);
  }
}

// OnFilterRecord may answer differently by now: a new order asks it again, as does a
// filter that reads a calculated field.
TEST_F(Seats, NewOrderAsksTheRecordFilterAgain) {
  int excluded = 1;
  cds.OnFilterRecord = [&](TZEKClientDataSet& ds) { return ds.FieldByName("SEATCODE").AsInteger() != excluded; };
  cds.SetFiltered(true);
  EXPECT_EQ(Codes(), (std::vector<int>{2, 3, 4, 5, 6}));
  excluded = 2;
  // The earlier answers hid seat 1; by now the handler refuses seat 2. Sorting just the rows
  // already shown would lose seat 1 and keep seat 2.
  cds.SetIndexFieldNames("SEATCODE DESC");
  EXPECT_EQ(Codes(), (std::vector<int>{6, 5, 4, 3, 1}));
  cds.OnFilterRecord = nullptr;  // gone: every row again
  cds.SetIndexFieldNames("SEATCODE");
  EXPECT_EQ(Codes(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Seats, CalculatedFieldsCannotBeIndexedInternalOnesCan) {
  // Fields are added while the set is closed, and CreateDataSet then starts it empty, so the six
  // rows of the fixture are gone in this test.
  cds.Close();
  cds.AddField(TZEKFieldDef("CALC", T::String, 10).Calculated());
  cds.AddField(TZEKFieldDef("LISTTEXT", T::String, 20).InternalCalc());
  int calcs = 0;
  cds.OnCalcFields = [&](TZEKClientDataSet& ds) {
    ++calcs;
    std::string kind = ds.FieldByName("KIND").AsString();
    // Both fields are filled by the same handler; what differs is their kind. CALC cannot serve as
    // an index key, while the internally calculated LISTTEXT can.
    ds.FieldByName("CALC").SetAsString("k" + kind);
    ds.FieldByName("LISTTEXT").SetAsString(std::string(kind == "X" ? "1" : "2") + ds.FieldByName("NAME").AsString());
  };
  cds.CreateDataSet();
  // Fewer values than fields are given: the trailing ones are left out, and the two calculated
  // fields come from the handler.
  cds.AppendRecord({TZEKValue::Int(1), TZEKValue::Text("F"), TZEKValue::Text("N"), TZEKValue::Null(), TZEKValue::Int(1),
                    TZEKValue::Int(1), TZEKValue::Text("b")});
  cds.AppendRecord({TZEKValue::Int(2), TZEKValue::Text("F"), TZEKValue::Text("X"), TZEKValue::Null(), TZEKValue::Int(1),
                    TZEKValue::Int(1), TZEKValue::Text("c")});
  EXPECT_THROW(cds.SetIndexFieldNames("CALC"), EZEKDataError);
  cds.SetIndexFieldNames("LISTTEXT");
  // The keys are "2b" for seat 1 and "1c" for seat 2, because kind X gets the prefix 1, so seat 2
  // comes first.
  EXPECT_EQ(Codes(), (std::vector<int>{2, 1}));
  // The walk in Codes ended on seat 1, whose kind is N.
  EXPECT_EQ(cds.FieldByName("CALC").AsString(), "kN");
  // Checks only that the handler ran, leaving the set free to choose how often it recalculates.
  EXPECT_GT(calcs, 0);
  EXPECT_TRUE(Filtered("CALC = 'kX'") == std::vector<int>{2});
  EXPECT_THROW(cds.FieldByName("CALC").SetAsString("z"), EZEKDataError);
}

TEST_F(Seats, LocateFindKeyLookup) {
  EXPECT_TRUE(cds.Locate("STATUS;KIND", {TZEKValue::Text("F"), TZEKValue::Text("C")}));
  EXPECT_EQ(cds.FieldByName("SEATCODE").AsInteger(), 5);
  // A search without a match returns false and leaves the cursor where it was, on seat 5.
  EXPECT_FALSE(cds.Locate("STATUS;KIND", {TZEKValue::Text("F"), TZEKValue::Text("Q")}));
  EXPECT_EQ(cds.FieldByName("SEATCODE").AsInteger(), 5);
  // "o'n" finds "O'Neil" only with both options on: one ignores case, the other accepts the start
  // of a value.
  EXPECT_TRUE(cds.Locate("NAME", TZEKValue::Text("o'n"), TZEKLocateOptions{true, true}));
  EXPECT_EQ(cds.FieldByName("SEATCODE").AsInteger(), 4);
  EXPECT_EQ(cds.Lookup("SEATCODE", {TZEKValue::Int(6)}, "NAME").AsString(), "丙");
  EXPECT_TRUE(cds.Lookup("SEATCODE", {TZEKValue::Int(60)}, "NAME").IsNull());
  EXPECT_EQ(cds.FieldByName("SEATCODE").AsInteger(), 4);  // Lookup does not move

  EXPECT_THROW(cds.FindKey({TZEKValue::Text("A")}), EZEKDataError);  // no index
  cds.SetIndexFieldNames("PRICELEVEL;ROWNO");
  ASSERT_TRUE(cds.FindKey({TZEKValue::Text("A"), TZEKValue::Int(2)}));
  EXPECT_EQ(cds.FieldByName("SEATCODE").AsInteger(), 6);
  // A key may give just the leading index fields. Seats 2 and 3 tie on A and ROWNO 1, and the tie
  // falls to natural order.
  ASSERT_TRUE(cds.FindKey({TZEKValue::Text("A")}));
  EXPECT_EQ(cds.FieldByName("SEATCODE").AsInteger(), 2);  // first of the A rows (row 1, natural order)
  EXPECT_FALSE(cds.FindKey({TZEKValue::Text("Q")}));
  EXPECT_EQ(cds.FieldByName("SEATCODE").AsInteger(), 2);  // a failed search keeps the cursor
  // No key equals AA, so the cursor goes to the next higher one: A < AA < B, which is seat 1.
  cds.FindNearest({TZEKValue::Text("AA")});
  EXPECT_EQ(cds.FieldByName("PRICELEVEL").AsString(), "B");
}

TEST(DataSetLookup, LookupFieldReadsTheOtherSet) {
  // products reads places through a pointer, so places has to live longer. Being declared first,
  // it is destroyed last.
  TZEKClientDataSet places, products;
  places.AddField(TZEKFieldDef("PLACECODE", T::String, 8));
  places.AddField(TZEKFieldDef("CNAME", T::String, 64));
  places.CreateDataSet();
  places.AppendRecord({TZEKValue::Text("P1"), TZEKValue::Text("大剧院")});
  places.AppendRecord({TZEKValue::Text("P2"), TZEKValue::Text("音乐厅")});
  products.AddField(TZEKFieldDef("PLACECODE", T::String, 8));
  // The last name is the field whose value is shown. It is fetched by key from the other set, so
  // the rows of products supply only PLACECODE.
  products.AddField(TZEKFieldDef("PLACENAME", T::String, 64).Lookup(&places, "PLACECODE", "PLACECODE", "CNAME"));
  products.CreateDataSet();
  products.AppendRecord({TZEKValue::Text("P2")});
  products.AppendRecord({TZEKValue::Text("P9")});
  products.First();
  EXPECT_EQ(products.FieldByName("PLACENAME").AsString(), "音乐厅");
  // P9 has no match in places, which gives null rather than an error.
  products.Next();
  EXPECT_TRUE(products.FieldByName("PLACENAME").IsNull());
  EXPECT_EQ(places.RecNo(), 2);  // the look-up set's cursor did not move... it stays where appending left it
  EXPECT_THROW(products.SetIndexFieldNames("PLACENAME"), EZEKDataError);
}

// The daily report: one row per ticket, totals per node, product and day.
TEST(DataSetAggregates, GroupingLevelsOfANamedIndex) {
  TZEKClientDataSet rep("cdsSaleReport");
  rep.AddField(TZEKFieldDef("NODECODE", T::String, 10));
  rep.AddField(TZEKFieldDef("PRODUCTCODE", T::String, 8));
  rep.AddField(TZEKFieldDef("ACCOUNTTIME", T::String, 20));
  rep.AddField(TZEKFieldDef("ORDERCODE", T::String, 20));
  rep.AddField(TZEKFieldDef("PRICELEVEL", T::String, 20));
  rep.AddField(TZEKFieldDef("TICKETNUM", T::SmallInt));
  rep.AddField(TZEKFieldDef("MONEY", T::Float));
  // The index sorts by five fields but groups by the first three, so rows that differ only in
  // order code or price level share one total. The field names differ in case from the definitions
  // and must still be found.
  rep.AddIndex("MyIndex", "NodeCode;ProductCode;AccountTime;OrderCode;PriceLevel", {}, "", 3);
  rep.SetIndexName("MyIndex");
  rep.AddAggregate("TotalTicketNum", "sum(TicketNum)", 3, "MyIndex");
  rep.AddAggregate("TotalMoney", "sum(Money)", 3, "MyIndex");
  // Given no level and no index, this one counts the whole set and does not depend on grouping.
  rep.AddAggregate("All", "count(*)");
  rep.CreateDataSet();
  auto add = [&](const char* product, const char* day, double money) {
    rep.AppendRecord({TZEKValue::Text("01"), TZEKValue::Text(product), TZEKValue::Text(day), TZEKValue::Null(),
                      TZEKValue::Null(), TZEKValue::Int(1), TZEKValue::Float(money)});
  };
  add("P1", "2024-01-02", 80);
  add("P1", "2024-01-01", 180);
  add("P1", "2024-01-01", 80);
  add("P1", "2024-01-01", 80);
  add("P0", "2024-01-01", 50);
  std::vector<std::string> lines;
  for (rep.First(); !rep.Eof(); rep.Next()) {
    // The First bit is set on one row per group, so the loop writes one line for each. The totals
    // already cover the whole group there: 180 + 80 + 80 = 340 for P1 on the first day.
    if (rep.GetGroupState(3) & ZEKGroupPos::First)
      lines.push_back(rep.FieldByName("PRODUCTCODE").AsString() + " " + rep.FieldByName("ACCOUNTTIME").AsString() + " " +
                      rep.FieldByName("TotalTicketNum").AsString() + " " + rep.FieldByName("TotalMoney").AsString());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"P0 2024-01-01 1 50", "P1 2024-01-01 3 340", "P1 2024-01-02 1 80"}));
  EXPECT_EQ(rep.FieldByName("All").AsInteger(), 5);
  // In index order, record 1 is P0, records 2 to 4 are P1 on the first day and record 5 is P1 on
  // the second. Record 3 therefore lies inside its level 3 group, and also inside the level 1
  // group of all five rows.
  rep.SetRecNo(3);
  EXPECT_EQ(rep.GetGroupState(3), ZEKGroupPos::Middle);
  EXPECT_EQ(rep.GetGroupState(1), ZEKGroupPos::Middle);
  EXPECT_EQ(rep.GetGroupState(2) & ZEKGroupPos::First, 0);
  rep.SetIndexFieldNames("MONEY");  // another order: group totals are off
  EXPECT_TRUE(rep.FieldByName("TotalMoney").IsNull());
  EXPECT_THROW(rep.FieldByName("TotalMoney").SetAsFloat(1), EZEKDataError);
}

// A null equals an empty text, and differs from 'x', but is neither above nor below anything. So A
// < 'x' fails although an empty text would sort first, and A + 1 = 1 fails because null does not
// count as zero in a sum.
TEST(ZEKExpression, NullComparisons) {
  struct Src : IZEKValueSource {
    std::vector<TZEKValue> v;
    const TZEKValue& FieldValue(int f) const override { return v[static_cast<std::size_t>(f)]; }
  };
  struct Res : IZEKFieldResolver {
    int ResolveField(std::string_view n) const override {
      // The returned number is the index into the row's values, so A and B must stand in row.v in
      // this order. -1 reports an unknown name.
      return ZEKSameName(n, "A") ? 0 : ZEKSameName(n, "B") ? 1 : -1;
    }
  } res;
  Src row;
  row.v = {TZEKValue::Null(), TZEKValue::Text("")};
  auto m = [&](const char* e) { return TZEKExpression::Parse(e, res).Matches(row); };
  EXPECT_TRUE(m("A = ''"));
  EXPECT_FALSE(m("A <> ''"));
  EXPECT_TRUE(m("A = B"));
  EXPECT_FALSE(m("A > ''"));
  EXPECT_FALSE(m("A < 'x'"));
  EXPECT_FALSE(m("A = 'x'"));
  EXPECT_TRUE(m("A <> 'x'"));
  EXPECT_TRUE(m("a is null and not (b is null)"));  // an empty text is not null
  EXPECT_FALSE(m("A + 1 = 1"));
  EXPECT_THROW(TZEKExpression::Parse("sum(A)", res), EZEKDataError);
  // A blank expression sets no condition and lets the row through.
  EXPECT_TRUE(TZEKExpression::Parse("  ", res).Matches(row));
}

}  // namespace
}  // namespace zek
