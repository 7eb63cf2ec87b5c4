/*
 * Runs a table model over a small in-memory data set and checks both directions: edits made
 * through the model reach the data set, and changes made in the data set reach views as row
 * signals or resets. The fixture builds the data set and catches Qt's model-test messages in a
 * global list, which its teardown requires to be empty. The tests put a QAbstractItemModelTester
 * on their model, so a badly announced change fails the test even when the values read back are
 * right. The last test puts a real grid on top and checks that its current cell, selection and
 * scroll position survive posts.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

#include <functional>

#include "zek/data/ZEKDataSetModel.h"
#include "zek/testing/qt_application.h"

namespace zek {
namespace {

using T = TZEKFieldType;

// What QAbstractItemModelTester finds wrong with a model (it reports as warnings).
QStringList gModelFaults;

// Qt takes a plain function pointer here, so the handler cannot carry state and writes to the
// global list. While it is installed, messages of other categories are dropped, not printed.
void RecordModelFaults(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtDebugMsg && context.category != nullptr && QByteArray(context.category) == "qt.modeltest")
    gModelFaults << text;
}

class ModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The list outlives a test, so faults left by the previous one must go before the handler
    // starts to collect.
    gModelFaults.clear();
    previousHandler_ = qInstallMessageHandler(RecordModelFaults);
    cds.AddField(TZEKFieldDef("CODE", T::String, 4).Label("编号"));
    cds.AddField(TZEKFieldDef("HIDDEN", T::String, 4).Hidden());
    cds.AddField(TZEKFieldDef("AMOUNT", T::Integer).Label("数量"));
    cds.AddField(TZEKFieldDef("TWICE", T::Integer).Calculated());
    // Calculated from AMOUNT whenever the data set asks for it: the row with AMOUNT 3 shows 6 in
    // TWICE.
    cds.OnCalcFields = [](TZEKClientDataSet& ds) {
      ds.FieldByName("TWICE").SetAsInteger(ds.FieldByName("AMOUNT").AsInteger() * 2);
    };
    cds.CreateDataSet();
    // Three values for four fields: they fill CODE, HIDDEN and AMOUNT, and TWICE is left to
    // OnCalcFields. The cursor ends on the last appended record, number 3.
    cds.AppendRecord({TZEKValue::Text("A"), TZEKValue::Text("h"), TZEKValue::Int(1)});
    cds.AppendRecord({TZEKValue::Text("B"), TZEKValue::Text("h"), TZEKValue::Int(2)});
    cds.AppendRecord({TZEKValue::Text("C"), TZEKValue::Null(), TZEKValue::Int(3)});
  }
  void TearDown() override {
    // Restored before the check, so that Qt messages take their usual way again even if the check
    // fails.
    qInstallMessageHandler(previousHandler_);
    EXPECT_TRUE(gModelFaults.isEmpty()) << gModelFaults.join('\n').toStdString();
  }
  // The codes in the order the model shows them. CODE is the first visible field, hence column 0.
  static QStringList Codes(const QAbstractItemModel& model) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) out << model.data(model.index(r, 0)).toString();
    return out;
  }
  // Adds R10, R11 and so on, with AMOUNT counting from 0. Codes stay within the field's size of 4
  // as long as the numbers have at most three digits.
  void AppendCodes(int count) {
    for (int i = 0; i < count; ++i)
      cds.AppendRecord({TZEKValue::Text("R" + std::to_string(10 + i)), TZEKValue::Null(), TZEKValue::Int(i)});
  }

  QtMessageHandler previousHandler_ = nullptr;
  // The tests make their model as a local, so it is destroyed before this data set, which it
  // points to.
  TZEKClientDataSet cds{"cds"};
};

TEST_F(ModelTest, ColumnsHeadersAndCells) {
  TZEKDataSetModel model(&cds);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  EXPECT_EQ(model.rowCount(), 3);
  // Four fields less the hidden one. The header and cell checks below rely on this numbering: CODE
  // 0, AMOUNT 1, TWICE 2.
  ASSERT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("编号"));
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("数量"));
  // A field without a label is headed by its name.
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QString("TWICE"));
  EXPECT_EQ(model.data(model.index(1, 0)).toString(), QString("B"));
  EXPECT_EQ(model.data(model.index(2, 2)).toString(), QString("6"));
  EXPECT_EQ(cds.RecNo(), 3);  // reading cells does not move the cursor
  EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
  // The lookup ignores case and answers with a model column: AMOUNT is the third field but column
  // 1, because HIDDEN takes no column.
  EXPECT_EQ(model.ColumnOfField("amount"), 1);
}

TEST_F(ModelTest, EditsArePostedThroughTheDataSet) {
  TZEKDataSetModel model(&cds);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  QSignalSpy rows(&model, &TZEKDataSetModel::CurrentRowChanged);
  // The cursor stands on record 3, so the model has to move it to record 1 before it edits; row 0
  // is RecNo 1.
  ASSERT_TRUE(model.setData(model.index(0, 1), QString("7")));
  EXPECT_EQ(cds.RecNo(), 1);
  EXPECT_EQ(cds.FieldByName("AMOUNT").AsInteger(), 7);
  EXPECT_EQ(cds.ChangeCount(), 3);  // appended rows stay insertions
  EXPECT_EQ(model.data(model.index(0, 2)).toString(), QString("14"));
  EXPECT_GE(rows.count(), 1);
  // Seven characters do not fit CODE's size of 4. The refusal must also end the edit: the state is
  // back to Browse and the cell still reads B.
  EXPECT_FALSE(model.setData(model.index(1, 0), QString("TOOLONG")));
  EXPECT_TRUE(model.LastError().contains("CODE"));
  EXPECT_EQ(cds.State(), TZEKDataSetState::Browse);
  EXPECT_EQ(model.data(model.index(1, 0)).toString(), QString("B"));
}

TEST_F(ModelTest, FollowsFiltersAndLayoutChanges) {
  TZEKDataSetModel model(&cds);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  cds.SetFilter("AMOUNT > 1");
  cds.SetFiltered(true);
  EXPECT_EQ(model.rowCount(), 2);
  cds.FieldByName("HIDDEN").SetVisible(true);
  EXPECT_EQ(model.columnCount(), 4);
  // At least one reset for the filter and one for the new column; how many more the model sends is
  // left open.
  EXPECT_GE(resets.count(), 2);
  cds.Close();
  EXPECT_EQ(model.rowCount(), 0);
}

// A post, a delete, a cancel or a merge tells views which rows changed; a new order, a
// filter or a reopen resets them.
TEST_F(ModelTest, RowChangesAreToldRowByRow) {
  TZEKDataSetModel model(&cds);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy cursor(&model, &TZEKDataSetModel::CurrentRowChanged);
  // The ASSERT leaves only this lambda, not the test, when the code is not found.
  auto at = [&](const char* code) { ASSERT_TRUE(cds.Locate("CODE", TZEKValue::Text(code))); };
  // Leaves the record in edit state, so the step's act decides whether the change is posted or
  // cancelled.
  auto set = [&](const char* field, TZEKValue v) {
    cds.Edit();
    cds.FieldByName(field).SetValue(v);
  };
  // The first and last row of a signal's range (rowsMoved: the source row and the row it goes before).
  auto rows = [](const QSignalSpy& spy, int first, int last) {
    const QList<QVariant>& args = spy.back();
    return std::make_pair(args.at(first).toInt(), args.at(last).toInt());
  };
  auto post = [&] { cds.Post(); };
  auto nothing = [] {};
  struct Step {
    const char* what;
    std::function<void()> prepare;  // its signals are not looked at
    std::function<void()> act;
    QSignalSpy* signal;  // the one signal of the act
    int first, last;     // its rows
    QStringList codes;
  };
  // The steps run on one data set, each from the state the one before left, so their order
  // matters. The first gives B an AMOUNT of 9, which is why the later filter drops B; D has no
  // AMOUNT and passes until it gets 9 too. The reopen keeps both order and filter, leaving F and
  // C. Rows of -1 mean a reset, which has no range.
  const Step steps[] = {
      {"post of an edit", [&] { at("B"); set("AMOUNT", TZEKValue::Int(9)); }, post, &changed, 1, 1, {"A", "B", "C"}},
      {"append", nothing, [&] { cds.AppendRecord({TZEKValue::Text("D")}); }, &inserted, 3, 3, {"A", "B", "C", "D"}},
      {"insert before a row", [&] { at("B"); cds.Insert(); cds.FieldByName("CODE").SetAsString("E"); }, post,
       &inserted, 1, 1, {"A", "E", "B", "C", "D"}},
      {"delete", [&] { at("C"); }, [&] { cds.Delete(); }, &removed, 3, 3, {"A", "E", "B", "D"}},
      {"cancel of an edit", [&] { at("A"); set("CODE", TZEKValue::Text("Z")); }, [&] { cds.Cancel(); }, &changed, 0,
       0, {"A", "E", "B", "D"}},
      {"merge", nothing, [&] { cds.MergeChangeLog(); }, &changed, 0, 3, {"A", "E", "B", "D"}},
      {"new order", nothing, [&] { cds.SetIndexFieldNames("CODE DESC"); }, &resets, -1, -1, {"E", "D", "B", "A"}},
      // rowsMoved names the row the moved one goes before, counted before the move.
      {"post that moves a row down", [&] { at("E"); set("CODE", TZEKValue::Text("C")); }, post, &moved, 0, 2,
       {"D", "C", "B", "A"}},
      {"post that moves a row up", [&] { at("A"); set("CODE", TZEKValue::Text("F")); }, post, &moved, 3, 0,
       {"F", "D", "C", "B"}},
      {"filter", nothing, [&] { cds.SetFilter("AMOUNT <> 9"); cds.SetFiltered(true); }, &resets, -1, -1,
       {"F", "D", "C"}},
      {"post that leaves the filter", [&] { at("D"); set("AMOUNT", TZEKValue::Int(9)); }, post, &removed, 1, 1,
       {"F", "C"}},
      {"reopen", nothing, [&] { cds.SetData(cds.Data()); }, &resets, -1, -1, {"F", "C"}},
  };
  QSignalSpy* spies[] = {&inserted, &removed, &moved, &changed, &resets};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.prepare();
    // Locating, editing and inserting in the preparation send signals of their own, so counting
    // starts here.
    for (QSignalSpy* spy : spies) spy->clear();
    cursor.clear();
    step.act();
    for (QSignalSpy* spy : spies) {
      if (spy == step.signal) {
        EXPECT_GE(spy->count(), 1);
      } else if (!(spy == &changed && step.signal == &moved)) {  // a moved row is a changed row too
        EXPECT_EQ(spy->count(), 0);
      }
    }
    if (step.first >= 0) {
      // Taking back() of an empty spy would be undefined, so the step stops here instead.
      ASSERT_FALSE(step.signal->isEmpty());
      // dataChanged carries two model indexes, the others plain row numbers: first and last at 1
      // and 2 for inserts and removals, source row and destination row at 1 and 4 for moves.
      const auto range = step.signal == &changed  ? std::make_pair(step.signal->back().at(0).toModelIndex().row(),
                                                                   step.signal->back().at(1).toModelIndex().row())
                         : step.signal == &moved ? rows(*step.signal, 1, 4)
                                                 : rows(*step.signal, 1, 2);
      EXPECT_EQ(range.first, step.first);
      EXPECT_EQ(range.second, step.last);
    }
    EXPECT_EQ(Codes(model), step.codes);
    // Even a step that leaves the cursor on its record has to announce the row, counted from 0
    // while RecNo counts from 1.
    ASSERT_GE(cursor.count(), 1);
    EXPECT_EQ(cursor.back().at(0).toInt(), cds.RecNo() - 1);
  }
}

// A grid keeps its current cell, its selection and its scroll position over posts of the data
// set: an edit of its row, an append and the delete of another row.
TEST_F(ModelTest, AGridKeepsItsCurrentCellSelectionAndScrollPosition) {
  // With the three fixture rows this makes 63, more than the small grid can show at once.
  AppendCodes(60);
  TZEKDataSetModel model(&cds);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  QTableView grid;
  grid.setModel(&model);
  grid.resize(320, 240);
  grid.show();
  const QModelIndex chosen = model.index(30, 1);
  grid.selectionModel()->setCurrentIndex(chosen, QItemSelectionModel::ClearAndSelect);
  grid.scrollTo(chosen, QAbstractItemView::PositionAtCenter);
  const int scroll = grid.verticalScrollBar()->value();
  // At scroll position 0 the later comparison would also pass for a grid that had jumped back to
  // the top.
  ASSERT_GT(scroll, 0);
  const QString code = model.data(model.index(30, 0)).toString();
  // The row number may shift, but the code found there must be the one chosen at the start, so the
  // grid followed the record and not the position.
  auto check = [&](int row) {
    EXPECT_EQ(grid.currentIndex().row(), row);
    EXPECT_EQ(grid.currentIndex().column(), 1);
    EXPECT_EQ(model.data(model.index(row, 0)).toString(), code);
    const QModelIndexList selected = grid.selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front(), grid.currentIndex());
    EXPECT_EQ(grid.verticalScrollBar()->value(), scroll);
  };
  {
    SCOPED_TRACE("post of an edit of the grid's row");
    // Record 31 is row 30, the grid's current row.
    cds.SetRecNo(31);
    cds.Edit();
    cds.FieldByName("AMOUNT").SetAsInteger(77);
    cds.Post();
    check(30);
    EXPECT_EQ(model.data(model.index(30, 1)).toString(), QString("77"));
  }
  {
    SCOPED_TRACE("append");
    cds.AppendRecord({TZEKValue::Text("NEW")});
    check(30);
  }
  {
    SCOPED_TRACE("delete of a row above");
    // Record 5 is row 4, above the chosen one, which therefore moves from row 30 to 29 while the
    // scroll value stays.
    cds.SetRecNo(5);
    cds.Delete();
    check(29);
  }
}

}  // namespace
}  // namespace zek
