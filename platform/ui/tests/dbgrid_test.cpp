/*
 * Checks how a grid widget mirrors a client data set: visible fields become columns, the set's
 * cursor becomes the current row, and cell edits go back through the set's edit and post. A
 * fixture builds a new form for each test, holding a four-row set, a data source and the grid, and
 * tests then drive one side and look at the other. They act either through the set's own calls or
 * through Qt key and mouse events, so the form is shown and the grid focused first. Data set
 * positions count from 1 while grid rows count from 0, so record 3 is row 2.
 */
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/ZEKDataSource.h"
#include "zek/ui/form.h"
#include "zek/testing/scripts.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zek;
using zek::testing::TZEKTestMessages;

namespace {

// The terminal list of a terminal window: a grid on the terminals, some fields hidden.
class TTerminalForm : public TZEKForm {
public:
  // Two of the six fields are hidden, so the columns are TERMINALCODE 0, CNAME 1, HASLOGIN 2 and
  // SEATS 3; the tests use these numbers directly. SEATS gets no label, which makes its title fall
  // back to the field name.
  TTerminalForm() {
    Terminals.AddField(TZEKFieldDef("TERMINALCODE", TZEKFieldType::String, 8).Key().Label("终端编号"));
    Terminals.AddField(TZEKFieldDef("IDENTIFY", TZEKFieldType::String, 16).Label("序 列 号").Hidden());
    Terminals.AddField(TZEKFieldDef("CNAME", TZEKFieldType::String, 20).Label("中文名称"));
    Terminals.AddField(TZEKFieldDef("FAX", TZEKFieldType::String, 24).Label("传    真").Hidden());
    Terminals.AddField(TZEKFieldDef("HASLOGIN", TZEKFieldType::String, 1).Label("是否登陆"));
    Terminals.AddField(TZEKFieldDef("SEATS", TZEKFieldType::Integer));
    Terminals.CreateDataSet();
    // Row i holds code T0i, a numbered name, a null FAX, the flag N and i * 10 seats, so the third
    // row has T03 and 30.
    for (int i = 1; i <= 4; ++i)
      Terminals.AppendRecord({TZEKValue::Text("T0" + std::to_string(i)), TZEKValue::Text("S" + std::to_string(i)),
                              TZEKValue::Text("售票机" + std::to_string(i)), TZEKValue::Null(), TZEKValue::Text("N"),
                              TZEKValue::Int(i * 10)});
    Terminals.FieldByName("IDENTIFY").SetReadOnly(true);
    Terminals.FieldByName("HASLOGIN").SetReadOnly(true);
    // Empties the change log of the rows just appended, so that ChangeCount() in a test counts
    // only that test's own edits.
    Terminals.MergeChangeLog();
    Terminals.First();
    auto* layout = new QVBoxLayout(this);
    Grid = new TZEKDBGrid(this);
    Grid->SetDataSource(&Source);
    layout->addWidget(Grid);
    resize(640, 400);
  }
  // The grid has to go while Source and Terminals still exist. Left to the QWidget base
  // destructor, it would be deleted as a child only after these members were destroyed.
  ~TTerminalForm() override { delete Grid; }

  // Must stay declared before Source, which takes its address on construction and is destroyed
  // before it.
  TZEKClientDataSet Terminals{"cdsTerminal"};
  TZEKDataSource Source{&Terminals};
  TZEKDBGrid* Grid;
};

class DBGrid : public ::testing::Test {
protected:
  void SetUp() override {
    Form = std::make_unique<TTerminalForm>();
    Form->show();
    Grid = Form->Grid;
    Grid->setFocus();
  }
  // Edits one cell as a user would: open the editor, type, press Enter.
  void EditCell(int row, int column, const QString& text) {
    // The column is the grid's, counted over visible fields only. A failed ASSERT in this helper
    // leaves the helper but not the calling test.
    const QModelIndex index = Grid->model()->index(row, column);
    Grid->setCurrentIndex(index);
    Grid->edit(index);
    auto* editor = Grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "no editor opened";
    // With the old text selected, the first character typed replaces it instead of adding to it.
    editor->selectAll();
    // The text travels in the key event itself, because Chinese characters have no key code of
    // their own to press.
    for (QChar c : text) QTest::sendKeyEvent(QTest::Press, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits a finished editor from the event loop, and frees it later.
    QPointer<QLineEdit> gone(editor);
    // Waiting until the editor is destroyed means the commit has run, and a second EditCell cannot
    // find the old editor with findChild.
    ASSERT_TRUE(zek::testing::IdleUntil([&] { return gone.isNull(); }));
  }
  TZEKClientDataSet& Ds() { return Form->Terminals; }

  TZEKTestMessages Messages;
  std::unique_ptr<TTerminalForm> Form;
  // Borrowed from Form, which deletes it.
  TZEKDBGrid* Grid = nullptr;
};

TEST_F(DBGrid, ShowsTheVisibleFieldsInOrderWithTheirLabels) {
  ASSERT_EQ(Grid->ColumnCount(), 4);
  const char* names[] = {"TERMINALCODE", "CNAME", "HASLOGIN", "SEATS"};
  const char* titles[] = {"终端编号", "中文名称", "是否登陆", "SEATS"};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(Grid->ColumnFieldName(c), names[c]);
    EXPECT_EQ(Grid->ColumnTitle(c), titles[c]);
    EXPECT_EQ(Grid->horizontalHeader()->model()->headerData(c, Qt::Horizontal).toString().toStdString(), titles[c]);
  }
  // Lookup ignores case, and a hidden field counts as not found.
  EXPECT_EQ(Grid->FindColumn("cname"), 1);
  EXPECT_EQ(Grid->FindColumn("FAX"), -1);
  EXPECT_EQ(Grid->model()->rowCount(), 4);
  EXPECT_EQ(Grid->model()->index(2, 1).data().toString().toStdString(), "售票机3");

  // A field shown later (or a label changed) changes the columns.
  Ds().FieldByName("FAX").SetVisible(true);
  Ds().FieldDefMutable(Ds().FieldIndex("CNAME")).DisplayWidth = 40;
  Ds().FieldByName("CNAME").SetDisplayLabel("名称");
  // FAX takes its place from the field order, between CNAME and HASLOGIN, which pushes the two
  // later columns up by one.
  EXPECT_EQ(Grid->ColumnCount(), 5);
  EXPECT_EQ(Grid->ColumnFieldName(2), "FAX");
  EXPECT_EQ(Grid->ColumnTitle(1), "名称");
  EXPECT_GE(Grid->columnWidth(1), 40 * Grid->fontMetrics().averageCharWidth());
}

// Columns are as wide as their longest text or title, so names and times are not cut.
TEST_F(DBGrid, ColumnsAreAsWideAsTheirLongestText) {
  Ds().First();
  Ds().Edit();
  Ds().FieldByName("CNAME").SetAsString("星光大剧院东侧二号机");
  Ds().Post();
  Ds().SetData(Ds().Data());  // a new packet: the grid measures again
  const QFontMetrics metrics = Grid->fontMetrics();
  for (int c = 0; c < Grid->ColumnCount(); ++c) {
    SCOPED_TRACE(Grid->ColumnTitle(c));
    int longest = 0;
    for (int r = 0; r < Grid->model()->rowCount(); ++r)
      longest = std::max(longest, metrics.horizontalAdvance(Grid->model()->index(r, c).data().toString()));
    // Strictly greater, since a column exactly as wide as its text would leave no room for cell
    // margins.
    EXPECT_GT(Grid->columnWidth(c), longest);
    EXPECT_GE(Grid->columnWidth(c), Grid->horizontalHeader()->sectionSizeHint(c));
  }
}

// A yes/no flag the grid only shows is drawn as a check mark; its letter stays in the set.
TEST_F(DBGrid, YesNoFlagsShowAsCheckMarks) {
  const int flag = Grid->FindColumn("HASLOGIN");
  ASSERT_GE(flag, 0);
  EXPECT_TRUE(Grid->ShowsAsCheckMark(flag));
  // The other columns are strings longer than one character or an integer, so none qualifies as a
  // flag.
  for (const char* other : {"TERMINALCODE", "CNAME", "SEATS"}) EXPECT_FALSE(Grid->ShowsAsCheckMark(Grid->FindColumn(other))) << other;
  EXPECT_EQ(Grid->model()->index(0, flag).data().toString().toStdString(), "N");
  // Typed into, it stays a letter.
  Ds().FieldByName("HASLOGIN").SetReadOnly(false);
  // The mark depends on whether the cell can be edited: making the field writable brings the
  // letter back, and making the whole grid read-only restores the mark.
  EXPECT_FALSE(Grid->ShowsAsCheckMark(flag));
  Grid->SetReadOnly(true);
  EXPECT_TRUE(Grid->ShowsAsCheckMark(flag));
  // Drawn: the cells of two "N" rows look alike, a "Y" row's differs.
  Ds().First();
  Ds().Next();
  Ds().Next();
  Ds().Edit();
  Ds().FieldByName("HASLOGIN").SetAsString("Y");
  Ds().Post();
  // Puts the current row back on row 0, so its highlight does not fall on rows 1 to 3, whose
  // pixels are compared.
  Ds().First();
  const QImage image = Grid->viewport()->grab().toImage();
  // Trims two pixels from each side to compare the cell's content rather than its borders.
  auto cell = [&](int row) { return image.copy(Grid->visualRect(Grid->model()->index(row, flag)).adjusted(2, 2, -2, -2)); };
  EXPECT_EQ(cell(1), cell(3));
  EXPECT_NE(cell(1), cell(2));
}

TEST_F(DBGrid, CurrentRowFollowsTheCursorBothWays) {
  EXPECT_EQ(Grid->Row(), 0);
  Ds().SetRecNo(3);
  EXPECT_EQ(Grid->Row(), 2);
  Ds().Last();
  EXPECT_EQ(Grid->Row(), 3);

  // Moving in the grid moves the data set.
  QTest::keyClick(Grid, Qt::Key_Up);
  EXPECT_EQ(Ds().RecNo(), 3);
  QTest::keyClick(Grid, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Ds().RecNo(), 1);
  const QRect cell = Grid->visualRect(Grid->model()->index(1, 1));
  QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  EXPECT_EQ(Ds().RecNo(), 2);
  EXPECT_EQ(Grid->Col(), 1);
  EXPECT_EQ(Grid->SelectedFieldName(), "CNAME");

  // New rows and filtering keep the grid on the data set's row.
  Ds().SetFilter("SEATS > 20");
  // The cursor is on the record with 20 seats, which the filter itself drops; 30 and 40 remain.
  // The set must choose a new row and the grid must agree with it.
  Ds().SetFiltered(true);
  EXPECT_EQ(Grid->model()->rowCount(), 2);
  EXPECT_EQ(Grid->Row(), Ds().RecNo() - 1);
  Ds().SetFiltered(false);
  Ds().Append();
  Ds().FieldByName("TERMINALCODE").SetAsString("T05");
  Ds().FieldByName("CNAME").SetAsString("新终端");
  Ds().Post();
  EXPECT_EQ(Grid->model()->rowCount(), 5);
  EXPECT_EQ(Grid->Row(), Ds().RecNo() - 1);
  EXPECT_EQ(Ds().FieldByName("TERMINALCODE").AsString(), "T05");
}

TEST_F(DBGrid, EditingACellPostsThroughTheDataSet) {
  EditCell(1, 1, "前台一号");
  // Back in Browse, so Enter has posted the record and not just filled the field.
  EXPECT_EQ(Ds().State(), TZEKDataSetState::Browse);
  EXPECT_EQ(Ds().RecNo(), 2);
  EXPECT_EQ(Ds().FieldByName("CNAME").AsString(), "前台一号");
  EXPECT_EQ(Ds().ChangeCount(), 1);
  EXPECT_EQ(Grid->model()->index(1, 1).data().toString().toStdString(), "前台一号");

  EditCell(2, 3, "35");
  EXPECT_TRUE(Ds().FieldByName("SEATS").Value() == TZEKValue::Int(35));
  // The grid stays on the edited cell although the view was rebuilt after the post.
  EXPECT_EQ(Ds().RecNo(), 3);
  EXPECT_EQ(Grid->Row(), 2);
  EXPECT_EQ(Grid->Col(), 3);
  EXPECT_TRUE(Messages.Records().empty());
}

TEST_F(DBGrid, RefusedCellValuesShowAnErrorBox) {
  EditCell(0, 1, "123456789012345678901");  // 21 bytes in a 20-byte field
  // ASSERT rather than EXPECT, because front() below needs at least one record.
  ASSERT_EQ(Messages.Records(TZEKMessageKind::Error).size(), 1u);
  EXPECT_EQ(Messages.Records().front().Title, "错误");
  EXPECT_EQ(Ds().FieldByName("CNAME").AsString(), "售票机1");
  // A refused value must not leave the set in edit state, or the next edit would start from a
  // half-changed record.
  EXPECT_EQ(Ds().State(), TZEKDataSetState::Browse);

  EditCell(0, 3, "many");
  // The count is cumulative: one box for the long name and one for text that is no integer.
  EXPECT_EQ(Messages.Records(TZEKMessageKind::Error).size(), 2u);
  EXPECT_EQ(Ds().FieldByName("SEATS").AsInteger(), 10);
  EXPECT_EQ(Ds().ChangeCount(), 0);
}

TEST_F(DBGrid, ReadOnlyGridAndReadOnlyFieldsTakeNoEdits) {
  const QModelIndex loginCell = Grid->model()->index(0, 2);
  EXPECT_FALSE(Grid->model()->flags(loginCell) & Qt::ItemIsEditable);
  Grid->setCurrentIndex(loginCell);
  Grid->edit(loginCell);
  EXPECT_EQ(Grid->findChild<QLineEdit*>(), nullptr);

  Grid->SetReadOnly(true);
  // The name column is normally editable, so here only the grid's own flag can stop typing and F2
  // from opening an editor.
  const QModelIndex nameCell = Grid->model()->index(0, 1);
  Grid->setCurrentIndex(nameCell);
  QTest::keyClicks(Grid, "abc");
  QTest::keyClick(Grid, Qt::Key_F2);
  EXPECT_EQ(Grid->findChild<QLineEdit*>(), nullptr);
  EXPECT_EQ(Ds().FieldByName("CNAME").AsString(), "售票机1");
  EXPECT_EQ(Ds().State(), TZEKDataSetState::Browse);
}

TEST_F(DBGrid, EmptyAndClosedSetsShowNoRows) {
  Ds().EmptyDataSet();
  EXPECT_EQ(Grid->model()->rowCount(), 0);
  EXPECT_EQ(Grid->Row(), -1);
  QTest::keyClick(Grid, Qt::Key_Down);
  // Pressing Down in an empty grid must not append a record.
  EXPECT_EQ(Ds().RecordCount(), 0);
  // Never opened with CreateDataSet, so it has a field definition but no rows; the grid still
  // shows its column.
  TZEKClientDataSet closed;
  closed.AddField(TZEKFieldDef("CODE", TZEKFieldType::String, 2));
  Form->Source.SetDataSet(&closed);
  EXPECT_EQ(Grid->model()->rowCount(), 0);
  EXPECT_EQ(Grid->ColumnCount(), 1);
  // Detaches the local set before it goes out of scope, as the form outlives the test body.
  Form->Source.SetDataSet(nullptr);
  EXPECT_EQ(Grid->DataModel(), nullptr);
}

TEST_F(DBGrid, FollowsTheDataSourcesSetAndEnabledFlag) {
  int titleClicks = -1;
  Grid->OnTitleClick = [&](int column) { titleClicks = column; };
  QHeaderView* header = Grid->horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
  EXPECT_EQ(titleClicks, 1);

  // A disabled source leaves the grid with no columns at all, unlike a closed set, which keeps
  // them.
  Form->Source.SetEnabled(false);
  EXPECT_EQ(Grid->DataModel(), nullptr);
  EXPECT_EQ(Grid->ColumnCount(), 0);
  Form->Source.SetEnabled(true);
  ASSERT_NE(Grid->DataModel(), nullptr);
  EXPECT_EQ(Grid->ColumnCount(), 4);

  TZEKClientDataSet other;
  other.AddField(TZEKFieldDef("CODE", TZEKFieldType::String, 2).Label("代码"));
  other.CreateDataSet();
  other.AppendRecord({TZEKValue::Text("X")});
  Form->Source.SetDataSet(&other);
  EXPECT_EQ(Grid->ColumnCount(), 1);
  EXPECT_EQ(Grid->ColumnTitle(0), "代码");
  // Reattaches the form's own set while the local one is still alive; the steps below work on it
  // through Ds().
  Form->Source.SetDataSet(&Form->Terminals);
  EXPECT_EQ(Grid->ColumnCount(), 4);

  // Closing and reloading the set.
  const std::string packet = Ds().Data();
  Ds().Close();
  EXPECT_EQ(Grid->model()->rowCount(), 0);
  Ds().SetData(packet);
  EXPECT_EQ(Grid->model()->rowCount(), 4);
  EXPECT_EQ(Grid->Row(), 0);
}

// The model tells the grid which rows a post or a delete changed; the grid stays on the data
// set's row, and its own move off a deleted row does not move the set.
TEST_F(DBGrid, PostsAndDeletesKeepTheGridOnTheDataSetsRow) {
  int scrolls = 0;
  Ds().AfterScroll = [&](TZEKClientDataSet&) { ++scrolls; };
  auto code = [&] { return Ds().FieldByName("TERMINALCODE").AsString(); };
  struct Step {
    const char* what;
    std::function<void()> prepare;
    std::function<void()> act;
    std::string code;  // the set's row afterwards
    int row;           // and the grid's
    int scrolls;       // the set's own (a delete's, a new row's); none of the grid's
  };
  // The steps share one set, so their order matters: T01 to T04 lose T02, then T04, then T01,
  // leaving T03 alone; T09 is added after it. Descending order then gives T09, T03, and renaming
  // T03 to T99 lifts it from row 1 to row 0 without a scroll event.
  const Step steps[] = {
      {"delete a middle row", [&] { Ds().SetRecNo(2); }, [&] { Ds().Delete(); }, "T03", 1, 1},
      {"delete the last row", [&] { Ds().Last(); }, [&] { Ds().Delete(); }, "T03", 1, 1},
      {"delete the first row", [&] { Ds().First(); }, [&] { Ds().Delete(); }, "T03", 0, 1},
      {"append", [] {}, [&] { Ds().AppendRecord({TZEKValue::Text("T09")}); }, "T09", 1, 1},
      {"post that moves the row",
       [&] {
         Ds().SetIndexFieldNames("TERMINALCODE DESC");
         Ds().Last();
         Ds().Edit();
         Ds().FieldByName("TERMINALCODE").SetAsString("T99");
       },
       [&] { Ds().Post(); }, "T99", 0, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.prepare();
    // Drops the scrolls caused by prepare, so only those of the step itself are counted.
    scrolls = 0;
    step.act();
    EXPECT_EQ(code(), step.code);
    EXPECT_EQ(Grid->Row(), step.row);
    // Compares the displayed text too, since a right row number over stale rows would otherwise
    // pass.
    EXPECT_EQ(Grid->model()->index(Grid->Row(), 0).data().toString().toStdString(), step.code);
    EXPECT_EQ(scrolls, step.scrolls);
  }
}

}  // namespace
