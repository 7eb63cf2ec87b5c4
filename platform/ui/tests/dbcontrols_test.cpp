/*
 * Drives the data-bound controls by simulated keys, clicks and direct calls, and checks what
 * reaches the data set and what the controls show afterwards. A form binds one control of each
 * kind to a client set through a shared data source, while two further sets feed the look-up
 * boxes. Input travels from control to source to field, and changes of row, field or state travel
 * back the same way. Most tests load three rows first, and refused input is read from recorded
 * messages instead of real boxes. The later tests cover lifetime, where sources or data sets are
 * freed before the controls that show them, and the plain styled controls.
 */
#include "zek/ui/ZEKControls.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"
#include "zek/ui/ZEKDataSource.h"
#include "zek/ui/form.h"
#include "zek/support/clock.h"
#include "zek/testing/scripts.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zek;
using zek::testing::TZEKTestMessages;

namespace {

// Types text as keystrokes, one character at a time (also characters outside Latin-1).
void Type(QWidget* w, const QString& text) {
  // The character travels as the event's text with an unknown key code, so no keyboard layout has
  // to know it. Only presses are sent, no releases.
  for (QChar c : text) QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A click on the box or circle itself (a stretched button does not take clicks beyond its text).
void ClickButton(QAbstractButton* b) {
  // Six pixels from the left edge at half the height lands on the indicator, however wide the
  // layout has stretched the button.
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
}

// The order matters twice: AddClient fills the fields by position, and the data source reports a
// changed field by its index, where NAME is 1. String sizes count bytes, not characters.
std::vector<TZEKFieldDef> ClientFields() {
  return {
      TZEKFieldDef("CODE", TZEKFieldType::String, 4).Key().Label("编号"),
      TZEKFieldDef("NAME", TZEKFieldType::String, 20).Label("真实姓名"),
      TZEKFieldDef("SEX", TZEKFieldType::FixedChar, 1).Label("性别"),
      TZEKFieldDef("ISVALID", TZEKFieldType::String, 1).Label("是否有效"),
      TZEKFieldDef("GROUPCODE", TZEKFieldType::String, 4).Label("用户组"),
      TZEKFieldDef("IDENTTYPEID", TZEKFieldType::SmallInt).Label("证件类型"),
      TZEKFieldDef("ORDERNO", TZEKFieldType::Integer).Label("场 次 号"),
      TZEKFieldDef("HAPPENTIME", TZEKFieldType::DateTime).Label("演出时间"),
      TZEKFieldDef("PRICE", TZEKFieldType::Currency).Label("票价"),
      TZEKFieldDef("DESCRIPTION", TZEKFieldType::String, 255).Label("描    述"),
  };
}

// A window with one control of each kind on the client rows, and the list sets the look-up
// boxes draw from.
class TClientForm : public TZEKForm {
public:
  // Each set gets its fields before CreateDataSet and its rows after it. The look-up rows are in
  // place before the boxes are bound to them.
  TClientForm() {
    for (const auto& f : ClientFields()) Clients.AddField(f);
    Clients.CreateDataSet();
    Groups.AddField(TZEKFieldDef("GROUPCODE", TZEKFieldType::String, 4));
    Groups.AddField(TZEKFieldDef("CNAME", TZEKFieldType::String, 20));
    Groups.CreateDataSet();
    Groups.AppendRecord({TZEKValue::Text("01"), TZEKValue::Text("售票组")});
    Groups.AppendRecord({TZEKValue::Text("02"), TZEKValue::Text("管理组")});
    Groups.First();
    IdentTypes.AddField(TZEKFieldDef("IDENTTYPEID", TZEKFieldType::SmallInt));
    IdentTypes.AddField(TZEKFieldDef("IDENTTYPENAME", TZEKFieldType::String, 20));
    IdentTypes.CreateDataSet();
    IdentTypes.AppendRecord({TZEKValue::Int(1), TZEKValue::Text("身份证")});
    IdentTypes.AppendRecord({TZEKValue::Int(2), TZEKValue::Text("护照")});

    auto* layout = new QVBoxLayout(this);
    // Returning the argument keeps the concrete control type, so each result can go straight into
    // its typed member.
    auto bind = [&](auto* control, const char* field) {
      control->SetDataSource(&Source);
      control->SetDataField(field);
      layout->addWidget(control);
      return control;
    };
    NameLabel = bind(new TZEKDBLabel(this), "NAME");
    Name = bind(new TZEKDBEdit(this), "NAME");
    NameText = bind(new TZEKDBText(this), "NAME");
    OrderNo = bind(new TZEKDBEdit(this), "ORDERNO");
    Description = bind(new TZEKDBMemo(this), "DESCRIPTION");
    Valid = bind(new TZEKDBCheckBox("是否有效", this), "ISVALID");
    // Any entry in a list is recognised when reading, but a click writes the first one, here "Y"
    // or "N".
    Valid->SetValueChecked("Y;T;-1;1");
    Valid->SetValueUnchecked("N;F;0; ;;");
    Sex = bind(new TZEKDBRadioGroup("性  别", this), "SEX");
    // Captions and values pair up by index: choosing item 0 stores "F" and choosing item 1 stores
    // "M".
    Sex->SetItems({"男", "女"});
    Sex->SetValues({"F", "M"});
    Group = bind(new TZEKDBLookupComboBox(this), "GROUPCODE");
    // The box looks up the client's GROUPCODE among the list set's key fields and shows the CNAME
    // of the row it finds.
    Group->SetListSource(&GroupSource);
    Group->SetKeyField("GROUPCODE");
    Group->SetListField("CNAME");
    IdentType = bind(new TZEKDBLookupComboBox(this), "IDENTTYPEID");
    IdentType->SetListSource(&IdentSource);
    IdentType->SetKeyField("IDENTTYPEID");
    IdentType->SetListField("IDENTTYPENAME");
    HappenTime = bind(new TZEKDBDateTimeEdit(this), "HAPPENTIME");
    // In this format NN stands for minutes and MM for months; the control turns it into Qt's
    // "yyyy/MM/dd HH:mm".
    HappenTime->SetEditFormat("YYYY/MM/DD HH:NN");
    Price = bind(new TZEKDBNumberEdit(this), "PRICE");
  }

  // The base class would delete the child controls only after this class's members are gone.
  // Deleting them here lets them detach while sources and sets still live; the members then go in
  // reverse order, sources before sets.
  ~TClientForm() override {
    // Controls and sources go before the data sets they show.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  }

  // The values must follow the field order of ClientFields. An empty valid text is stored as null,
  // the description is null too, and the price counts ten-thousandths, so 255000 is 25.5.
  void AddClient(const char* code, const char* name, const char* sex, const char* valid, const char* group,
                 int identType, int orderNo, double happenTime, std::int64_t priceTenThousandths) {
    Clients.AppendRecord({TZEKValue::Text(code), TZEKValue::Text(name), TZEKValue::Text(sex),
                          valid[0] ? TZEKValue::Text(valid) : TZEKValue::Null(), TZEKValue::Text(group),
                          TZEKValue::Int(identType), TZEKValue::Int(orderNo), TZEKValue::DateTime(happenTime),
                          TZEKValue::Currency(priceTenThousandths), TZEKValue::Null()});
  }

  // The sets are declared before the sources because the sources take their addresses, and so that
  // they are destroyed after them.
  TZEKClientDataSet Clients{"cdsClient"};
  TZEKClientDataSet Groups{"cdsGroupBrief"};
  TZEKClientDataSet IdentTypes{"cdsIdentType"};
  TZEKDataSource Source{&Clients};
  TZEKDataSource GroupSource{&Groups};
  TZEKDataSource IdentSource{&IdentTypes};

  TZEKDBLabel* NameLabel;
  TZEKDBEdit* Name;
  TZEKDBText* NameText;
  TZEKDBEdit* OrderNo;
  TZEKDBMemo* Description;
  TZEKDBCheckBox* Valid;
  TZEKDBRadioGroup* Sex;
  TZEKDBLookupComboBox* Group;
  TZEKDBLookupComboBox* IdentType;
  TZEKDBDateTimeEdit* HappenTime;
  TZEKDBNumberEdit* Price;
};

// The form is shown with an empty client set; tests that need rows call FillThree themselves, and
// those about inserting rely on the set being empty.
class DBControls : public ::testing::Test {
protected:
  void SetUp() override {
    Form = std::make_unique<TClientForm>();
    Form->show();
  }
  void FillThree() {
    Form->AddClient("A1", "张三", "F", "Y", "01", 1, 11, ZEKEncodeDateTime(2024, 5, 1, 19, 30), 1800000);
    Form->AddClient("A2", "李四", "M", "N", "02", 2, 12, ZEKEncodeDateTime(2024, 6, 2, 14, 0), 255000);
    // This row holds the odd cases: a sex outside the radio values, a null valid flag and a group
    // code missing from the list set.
    Form->AddClient("A3", "王五", "X", "", "09", 1, 13, ZEKEncodeDateTime(2024, 7, 3, 9, 15), 0);
    // The performance number is shown, never typed (rows can only be loaded before).
    Form->Clients.FieldByName("ORDERNO").SetReadOnly(true);
    // Merging makes the loaded rows count as stored, so a test's own edits are counted from zero.
    // First then puts the cursor on a known row.
    Form->Clients.MergeChangeLog();
    Form->Clients.First();
  }
  TClientForm& F() { return *Form; }

  // Declared before the form so that it is destroyed after it; a message raised while the form
  // goes down is still recorded.
  TZEKTestMessages Messages;
  std::unique_ptr<TClientForm> Form;
};

TEST_F(DBControls, ScrollingTheDataSetUpdatesEveryBoundControl) {
  FillThree();
  struct TRow {
    const char* name;
    Qt::CheckState valid;
    int sexIndex;
    const char* group;
    const char* identType;
    const char* happenTime;
    const char* price;
  };
  // The prices show how the stored integers read on screen: 1800000 becomes "180" and 255000
  // becomes "25.5", without trailing zeros.
  const TRow rows[] = {
      {"张三", Qt::Checked, 0, "售票组", "身份证", "2024/05/01 19:30", "180"},
      {"李四", Qt::Unchecked, 1, "管理组", "护照", "2024/06/02 14:00", "25.5"},
      // A sex outside the values selects nothing; a group missing from the list shows none.
      {"王五", Qt::Unchecked, -1, "", "身份证", "2024/07/03 09:15", "0"},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Record numbers start at 1, while the loop and the expected rows start at 0.
    F().Clients.SetRecNo(i + 1);
    const TRow& r = rows[i];
    EXPECT_EQ(F().Name->Text(), r.name);
    EXPECT_EQ(F().NameText->Caption(), r.name);
    EXPECT_EQ(F().NameLabel->Caption(), "真实姓名");
    // The three rows were loaded with the numbers 11, 12 and 13.
    EXPECT_EQ(F().OrderNo->Text(), std::to_string(11 + i));
    EXPECT_EQ(F().Valid->checkState(), r.valid);
    EXPECT_EQ(F().Sex->ItemIndex(), r.sexIndex);
    EXPECT_EQ(F().Group->Text(), r.group);
    EXPECT_EQ(F().IdentType->Text(), r.identType);
    EXPECT_EQ(F().HappenTime->text().toStdString(), r.happenTime);
    EXPECT_EQ(F().Price->text().toStdString(), r.price);
  }
  EXPECT_EQ(F().Clients.State(), TZEKDataSetState::Browse) << "showing rows edits nothing";
  EXPECT_EQ(F().Clients.ChangeCount(), 0);
  EXPECT_TRUE(Messages.Records().empty());
}

TEST_F(DBControls, TypingIntoAnEditPutsTheSetIntoEditAndPostStoresTheValue) {
  FillThree();
  F().Clients.SetRecNo(2);
  // With the whole text selected, the first keystroke replaces the old name instead of adding to
  // it.
  F().Name->selectAll();
  Type(F().Name, QStringLiteral("赵六"));
  EXPECT_EQ(F().Clients.State(), TZEKDataSetState::Edit);
  EXPECT_EQ(F().Name->Text(), "赵六") << "the control keeps what was typed";
  EXPECT_EQ(F().NameText->Caption(), "赵六") << "other controls on the field follow the edit";
  F().Clients.Post();
  EXPECT_EQ(F().Clients.FieldByName("NAME").AsString(), "赵六");
  EXPECT_EQ(F().Clients.RecNo(), 2);
  EXPECT_EQ(F().Clients.ChangeCount(), 1);

  // Cancel throws the typed text away and the edit shows the stored value again.
  Type(F().Name, QStringLiteral("七"));
  // The edit no longer has a selection after the post, so the character is added to the stored
  // name.
  EXPECT_EQ(F().Name->Text(), "赵六七");
  F().Clients.Cancel();
  EXPECT_EQ(F().Name->Text(), "赵六");
}

TEST_F(DBControls, TypingIntoAnEmptySetInsertsARow) {
  ASSERT_TRUE(F().Clients.IsEmpty());
  Type(F().Name, QStringLiteral("Ann"));
  // There is no row to edit, so the first keystroke has to open a new one. The description typed
  // next goes into that same pending row.
  EXPECT_EQ(F().Clients.State(), TZEKDataSetState::Insert);
  Type(F().Description, QStringLiteral("VIP"));
  F().Clients.Post();
  EXPECT_EQ(F().Clients.RecordCount(), 1);
  EXPECT_EQ(F().Clients.FieldByName("NAME").AsString(), "Ann");
  EXPECT_EQ(F().Clients.FieldByName("DESCRIPTION").AsString(), "VIP");
}

TEST_F(DBControls, TextLongerThanTheFieldIsRefusedWithAnErrorBox) {
  FillThree();
  F().Name->clear();
  // A field can be changed only in an edit state, so Edit comes before Clear. Typing then starts
  // from an empty value and the byte count is exact.
  F().Clients.Edit();
  F().Clients.FieldByName("NAME").Clear();
  // Ten Chinese characters are twenty bytes in code page 936: exactly the field's size.
  const QString ten = QStringLiteral("一二三四五六七八九十");
  Type(F().Name, ten);
  EXPECT_TRUE(Messages.Records().empty());
  EXPECT_EQ(F().Clients.FieldByName("NAME").AsString(), ten.toStdString());
  // An eleventh character would make 22 bytes against a size of 20. The whole character is refused
  // and the ten before it stay.
  Type(F().Name, QStringLiteral("零"));
  ASSERT_EQ(Messages.Records(TZEKMessageKind::Error).size(), 1u);
  EXPECT_EQ(Messages.Records().front().Title, "错误");
  EXPECT_NE(Messages.Records().front().Text.find("NAME"), std::string::npos) << Messages.Records().front().Text;
  EXPECT_EQ(F().Name->Text(), ten.toStdString()) << "the edit shows the field's value again";
  // The refused keystroke leaves the row in a state that can still be posted, with the last
  // accepted value.
  F().Clients.Post();
  EXPECT_EQ(F().Clients.FieldByName("NAME").AsString(), ten.toStdString());
}

TEST_F(DBControls, CheckBoxValuePairs) {
  FillThree();
  struct TCase {
    const char* stored;
    bool grayed;
    Qt::CheckState shown;
  };
  // "t" and "f" show that case is ignored. "X" is in neither list, so it shows as unticked, or as
  // gray where gray is allowed. The empty text also turns gray then, although the unchecked list
  // has empty entries.
  const TCase cases[] = {
      {"Y", false, Qt::Checked},  {"t", false, Qt::Checked},          {"1", false, Qt::Checked},
      {"N", false, Qt::Unchecked}, {"0", false, Qt::Unchecked},       {"", false, Qt::Unchecked},
      {"X", false, Qt::Unchecked}, {"X", true, Qt::PartiallyChecked}, {"", true, Qt::PartiallyChecked},
      {"f", true, Qt::Unchecked},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + (c.grayed ? " grayed" : ""));
    // The gray setting is changed before the value is stored, so the check state read after the
    // post reflects both.
    F().Valid->SetAllowGrayed(c.grayed);
    F().Clients.Edit();
    F().Clients.FieldByName("ISVALID").SetAsString(c.stored);
    F().Clients.Post();
    EXPECT_EQ(F().Valid->checkState(), c.shown);
  }
  // With gray off again, the clicks below have just two states to move between.
  F().Valid->SetAllowGrayed(false);

  // Clicking writes the first value of each list.
  F().Clients.SetRecNo(2);
  int clicks = 0;
  F().Valid->OnClick = [&] { ++clicks; };
  // Row 2 holds "N", so the first click ticks the box and writes "Y", and the second goes back to
  // "N".
  ClickButton(F().Valid);
  EXPECT_EQ(F().Clients.State(), TZEKDataSetState::Edit);
  EXPECT_EQ(F().Clients.FieldByName("ISVALID").AsString(), "Y");
  ClickButton(F().Valid);
  EXPECT_EQ(F().Clients.FieldByName("ISVALID").AsString(), "N");
  F().Clients.Post();
  EXPECT_EQ(F().Clients.FieldByName("ISVALID").AsString(), "N");
  // Just the two clicks count: the field writes they cause and the post come back to the box
  // without calling OnClick.
  EXPECT_EQ(clicks, 2);

  // Other pairs: ticked writes "S" (reads "S" or "O"), unticked "N".
  F().Valid->SetValueChecked("S;O");
  F().Valid->SetValueUnchecked("N");
  // The field still holds "N", which the new unchecked list also contains, so this click ticks the
  // box and writes the new first value.
  ClickButton(F().Valid);
  EXPECT_EQ(F().Clients.FieldByName("ISVALID").AsString(), "S");
  // No Edit call is needed here, since the click has already put the set into edit state.
  F().Clients.FieldByName("ISVALID").SetAsString("O");
  EXPECT_TRUE(F().Valid->Checked());
}

TEST_F(DBControls, CheckBoxOnABooleanFieldWritesTrueAndFalse) {
  TZEKClientDataSet ds;
  ds.AddField(TZEKFieldDef("FLAG", TZEKFieldType::Boolean));
  ds.CreateDataSet();
  ds.AppendRecord({TZEKValue::Bool(false)});
  TZEKDataSource src(&ds);
  // The box has a parent form as well as this pointer. The pointer deletes it first, and a deleted
  // QObject leaves its parent's child list, so it is not freed twice.
  auto box = std::make_unique<TZEKDBCheckBox>("flag", Form.get());
  box->SetDataSource(&src);
  box->SetDataField("FLAG");
  box->show();
  EXPECT_FALSE(box->Checked());
  ClickButton(box.get());
  // Comparing typed values proves that a real boolean was written, not a text such as "Y".
  EXPECT_TRUE(ds.FieldByName("FLAG").Value() == TZEKValue::Bool(true));
  box.reset();
}

TEST_F(DBControls, RadioGroupStoresTheValueOfTheChosenItem) {
  FillThree();
  F().Clients.SetRecNo(2);
  // Row 2 stores "M", the second value, so the click on button 0 is a real change.
  ASSERT_EQ(F().Sex->ItemIndex(), 1);
  int changes = 0;
  F().Sex->OnChange = [&] { ++changes; };
  ClickButton(F().Sex->Button(0));  // "男"
  EXPECT_EQ(F().Clients.FieldByName("SEX").AsString(), "F");
  EXPECT_EQ(F().Sex->Value(), "F");
  // Storing the choice notifies the group through the data source, and that echo must not count as
  // a second change.
  EXPECT_EQ(changes, 1);
  F().Clients.Post();

  // Without values the captions are stored; "女" is two bytes, too long for the field.
  F().Sex->SetValues({});
  // With the value list empty, the stored text is compared with the captions themselves.
  EXPECT_EQ(F().Sex->ItemIndex(), -1) << "F is no caption";
  F().Sex->SetItemIndex(1);
  ASSERT_EQ(Messages.Records(TZEKMessageKind::Error).size(), 1u);
  EXPECT_EQ(F().Clients.FieldByName("SEX").AsString(), "F");
  // After the refusal the group follows the field again, which still holds "F" and so matches no
  // item.
  EXPECT_EQ(F().Sex->ItemIndex(), -1);
  // NAME has room for twenty bytes, so the same choice that SEX refused is stored here.
  F().Sex->SetDataField("NAME");
  F().Sex->SetItemIndex(1);
  EXPECT_EQ(F().Clients.FieldByName("NAME").AsString(), "女");
  EXPECT_EQ(F().Sex->ItemIndex(), 1);
}

TEST_F(DBControls, LookupComboWritesTheKeyAndMovesTheListSet) {
  FillThree();
  ASSERT_EQ(F().Group->EntryCount(), 2);
  EXPECT_EQ(F().Group->Text(), "售票组");
  int changes = 0;
  F().Group->OnChange = [&] { ++changes; };
  // Entries count from 0, so this picks the group with code "02".
  F().Group->ChooseEntry(1);
  EXPECT_EQ(F().Clients.State(), TZEKDataSetState::Edit);
  EXPECT_EQ(F().Clients.FieldByName("GROUPCODE").AsString(), "02");
  // The choice also moves the list set's cursor, so a window can read the other fields of the
  // chosen group from there.
  EXPECT_EQ(F().Groups.FieldByName("GROUPCODE").AsString(), "02");
  EXPECT_EQ(changes, 1);
  F().Clients.Post();
  EXPECT_EQ(F().Group->Text(), "管理组");

  // A 16-bit integer key is written as a number.
  F().IdentType->ChooseEntry(1);
  // Comparing with an integer value shows that the key was not stored as its text.
  EXPECT_TRUE(F().Clients.FieldByName("IDENTTYPEID").Value() == TZEKValue::Int(2));
  F().Clients.Post();

  // A new entry in the list set shows up, and a key missing before is now found.
  F().Clients.SetRecNo(3);
  EXPECT_EQ(F().Group->Text(), "");
  // Nothing touches the box or the client row here; the list set's own change makes the box reload
  // its entries and look up "09" again.
  F().Groups.AppendRecord({TZEKValue::Text("09"), TZEKValue::Text("外联组")});
  EXPECT_EQ(F().Group->EntryCount(), 3);
  EXPECT_EQ(F().Group->Text(), "外联组");
}

// With no data source or field of its own, the box holds the key itself, and choosing an entry
// changes just that key.
TEST_F(DBControls, UnboundLookupComboIsAKeyPicker) {
  auto box = std::make_unique<TZEKDBLookupComboBox>(Form.get());
  box->SetListSource(&F().GroupSource);
  box->SetKeyField("GROUPCODE");
  box->SetListField("GROUPCODE;CNAME");
  // The index selects which list field the closed box shows: 0 would be the code, 1 is the name.
  box->SetListFieldIndex(1);
  EXPECT_TRUE(box->KeyValue().IsNull());
  box->SetKeyValue(TZEKValue::Text("02"));
  EXPECT_EQ(box->Text(), "管理组");
  EXPECT_EQ(box->KeyValue().AsString(), "02");
  box->ChooseEntry(0);
  EXPECT_EQ(box->KeyValue().AsString(), "01");
  // A key absent from the list leaves no entry selected instead of keeping the previous one.
  box->SetKeyValue(TZEKValue::Text("77"));
  EXPECT_EQ(box->currentIndex(), -1);
  // Both list fields drop down side by side.
  auto* table = qobject_cast<QTableView*>(box->view());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->model()->columnCount(), 2);
  // Column 0 is GROUPCODE, the first list field, even though the closed box shows column 1.
  EXPECT_EQ(table->model()->index(1, 0).data().toString().toStdString(), "02");
  box.reset();
}

TEST_F(DBControls, LookupChoiceOnAnEmptySetInsertsARow) {
  ASSERT_TRUE(F().Clients.IsEmpty());
  EXPECT_EQ(F().Group->currentIndex(), -1);
  F().Group->ChooseEntry(1);
  // Choosing an entry opens a row the same way as typing does, and the key is written into it
  // before the post.
  EXPECT_EQ(F().Clients.State(), TZEKDataSetState::Insert);
  EXPECT_EQ(F().Clients.FieldByName("GROUPCODE").AsString(), "02");
  F().Clients.Post();
  EXPECT_EQ(F().Clients.RecordCount(), 1);
}

TEST_F(DBControls, ReadOnlyFieldDisablesItsControls) {
  FillThree();
  // FillThree makes ORDERNO read-only, so its edit is already disabled before the test sets a
  // flag.
  EXPECT_FALSE(F().OrderNo->isEnabled());
  EXPECT_TRUE(F().Name->isEnabled());

  // Read-only flags set by a window take effect with the next data change.
  F().Clients.FieldByName("ISVALID").SetReadOnly(true);
  F().Clients.FieldByName("SEX").SetReadOnly(true);
  F().Clients.FieldByName("GROUPCODE").SetReadOnly(true);
  F().Clients.FieldByName("NAME").SetReadOnly(true);
  // Moving to the next row is the data change that makes the controls look at the flags again.
  F().Clients.Next();
  // NameText stays enabled although its field is read-only, because it shows text and takes no
  // input.
  for (QWidget* w : std::vector<QWidget*>{F().Valid, F().Sex, F().Group, F().Name, F().NameText})
    EXPECT_EQ(w->isEnabled(), w == F().NameText) << w->metaObject()->className();
  Type(F().Name, QStringLiteral("x"));
  EXPECT_EQ(F().Clients.State(), TZEKDataSetState::Browse);

  F().Clients.FieldByName("NAME").SetReadOnly(false);
  F().Clients.Prior();
  // The binding has to undo its own disabling once the flag is gone and the row changes.
  EXPECT_TRUE(F().Name->isEnabled());

  // A window's own disabling is left alone.
  F().Price->setEnabled(false);
  // This row change would enable the price edit if the binding did not tell its own disabling from
  // the window's.
  F().Clients.Next();
  EXPECT_FALSE(F().Price->isEnabled());
}

TEST_F(DBControls, ReadOnlyControlAndAutoEditOffTakeNoInput) {
  FillThree();
  F().Name->SetReadOnly(true);
  Type(F().Name, QStringLiteral("x"));
  EXPECT_EQ(F().Clients.State(), TZEKDataSetState::Browse);
  EXPECT_EQ(F().Name->Text(), "张三");
  F().Name->SetReadOnly(false);

  // Without automatic editing, a control may not start an edit itself; it takes input once the
  // code has called Edit.
  F().Source.SetAutoEdit(false);
  EXPECT_TRUE(F().Name->isReadOnly());
  ClickButton(F().Valid);
  // Qt has already toggled the box when the click is handled, so it must be set back to the stored
  // "Y".
  EXPECT_EQ(F().Valid->checkState(), Qt::Checked) << "the click is undone";
  F().Clients.Edit();
  EXPECT_FALSE(F().Name->isReadOnly());
  Type(F().Name, QStringLiteral("!"));
  EXPECT_EQ(F().Clients.FieldByName("NAME").AsString(), "张三!");
}

TEST_F(DBControls, NumberEdit) {
  FillThree();
  F().Price->selectAll();
  Type(F().Price, QStringLiteral("12.5"));
  // The field counts ten-thousandths: 12.5 times 10000 is 125000.
  EXPECT_EQ(F().Clients.FieldByName("PRICE").AsCurrency(), 125000);
  // Only two decimals are taken.
  Type(F().Price, QStringLiteral("67"));
  // The 6 becomes the second decimal and the 7 is dropped, which leaves 12.56, stored as 125600.
  EXPECT_EQ(F().Price->text().toStdString(), "12.56");
  F().Clients.Post();
  EXPECT_EQ(F().Clients.FieldByName("PRICE").AsCurrency(), 125600);

  // A lone sign is no number yet: nothing is written until the edit is left.
  F().Price->selectAll();
  // Removing the selected text already writes null to the field; the sign typed next does not
  // change that.
  QTest::keyClick(F().Price, Qt::Key_Backspace);
  Type(F().Price, QStringLiteral("-"));
  EXPECT_TRUE(F().Price->Modified());
  EXPECT_TRUE(Messages.Records().empty());
  // Emitting the signal directly takes the place of leaving the edit, so the test does not depend
  // on moving the focus.
  emit F().Price->editingFinished();
  ASSERT_EQ(Messages.Records(TZEKMessageKind::Error).size(), 1u);
  EXPECT_EQ(Messages.Records(TZEKMessageKind::Error).front().Text, "'-' 不是有效的数字");
  EXPECT_EQ(F().Price->text().toStdString(), "");
  EXPECT_TRUE(F().Clients.FieldByName("PRICE").IsNull()) << "clearing the text cleared the field";
  F().Clients.Cancel();

  // Unbound: a value picker with its own range.
  TZEKDBNumberEdit discount(Form.get());
  discount.SetDecimalPlaces(0);
  discount.SetRange(0, 100);
  EXPECT_TRUE(discount.IsNull());
  // Each digit is checked as it comes: 8 and then 85 lie within 0 to 100, so the value follows.
  Type(&discount, QStringLiteral("85"));
  EXPECT_DOUBLE_EQ(discount.Value(), 85);
  Type(&discount, QStringLiteral("5"));
  EXPECT_DOUBLE_EQ(discount.Value(), 85) << "855 is out of range";
  // Finishing the edit brings the text back in line with the last value that was in range.
  emit discount.editingFinished();
  EXPECT_EQ(discount.text().toStdString(), "85");
}

TEST_F(DBControls, DateTimeEdit) {
  FillThree();
  EXPECT_EQ(F().HappenTime->displayFormat().toStdString(), "yyyy/MM/dd HH:mm");
  // Setting the value from code on a bound editor acts like input: the set goes into edit state
  // and the field is written.
  F().HappenTime->SetValue(ZEKEncodeDateTime(2025, 1, 2, 20, 45));
  EXPECT_EQ(F().Clients.State(), TZEKDataSetState::Edit);
  EXPECT_DOUBLE_EQ(F().Clients.FieldByName("HAPPENTIME").AsDateTime(), ZEKEncodeDateTime(2025, 1, 2, 20, 45));
  F().Clients.Post();

  F().Clients.Edit();
  F().Clients.FieldByName("HAPPENTIME").Clear();
  EXPECT_TRUE(F().HappenTime->IsNull());
  EXPECT_EQ(F().HappenTime->text().trimmed().toStdString(), "");
  // Cancel brings the stored date back into the field, and the editor has to leave its blank state
  // with it.
  F().Clients.Cancel();
  EXPECT_FALSE(F().HappenTime->IsNull());

  // Kinds: a time edit holds the time of day only, a date edit the day only.
  TZEKDBDateTimeEdit start(Form.get());
  start.SetKind(TZEKDBDateTimeEdit::TKind::Time);
  // Times are fractions of a day, so 0.75 is 18 hours.
  start.SetValue(0.75);
  EXPECT_EQ(start.text().toStdString(), "18:00:00");
  EXPECT_DOUBLE_EQ(start.Value(), 0.75);
  // Midnight is a time, not the blank; a date-time shows its time of day.
  start.SetValue(0);
  EXPECT_FALSE(start.IsNull());
  EXPECT_EQ(start.text().toStdString(), "00:00:00");
  EXPECT_DOUBLE_EQ(start.Value(), 0);
  start.SetValue(ZEKEncodeDateTime(2026, 12, 18, 20, 30));
  EXPECT_EQ(start.text().toStdString(), "20:30:00");
  // Just the fraction is kept: 20:30 is 20.5 of 24 hours, and the day part is dropped.
  EXPECT_NEAR(start.Value(), 20.5 / 24, 1e-9);
  start.Clear();
  EXPECT_TRUE(start.IsNull());
  EXPECT_EQ(start.text().trimmed().toStdString(), "");
  TZEKDBDateTimeEdit day(Form.get());
  day.SetKind(TZEKDBDateTimeEdit::TKind::Date);
  // The 13:00 is dropped, so the value read back is midnight of the leap day.
  day.SetValue(ZEKEncodeDateTime(2024, 2, 29, 13, 0));
  EXPECT_EQ(day.text().toStdString(), "2024-02-29");
  EXPECT_DOUBLE_EQ(day.Value(), ZEKEncodeDateTime(2024, 2, 29));
}

// Dates typed key by key into a blank editor, as a clerk types them, separators included.
TEST_F(DBControls, DateTimeEditTakesADateTypedKeyByKey) {
  // An incomplete date is filled up from the current day, so the clock is fixed; typing just
  // "2026" then gives 17 December 2026.
  TZEKFrozenClock clock(QDateTime(QDate(2026, 12, 17), QTime(10, 15)));
  using K = TZEKDBDateTimeEdit::TKind;
  // An empty format leaves the default for the kind, with dashes and seconds. The expected value
  // is in days, so 8:45 is 8.75 / 24 and 23:59:59 is 86399 / 86400.
  const struct {
    K kind;
    const char* format;
    const char* typed;
    double value;
  } cases[] = {
      {K::DateTime, "YYYY/MM/DD HH:NN", "2027/02/01 19:30", ZEKEncodeDateTime(2027, 2, 1, 19, 30)},
      {K::DateTime, "YYYY/MM/DD HH:NN", "2027/2/1 9:05", ZEKEncodeDateTime(2027, 2, 1, 9, 5)},
      {K::DateTime, "YYYY/MM/DD HH:NN", "202702011930", ZEKEncodeDateTime(2027, 2, 1, 19, 30)},
      {K::DateTime, "", "2027-02-01 19:30:05", ZEKEncodeDateTime(2027, 2, 1, 19, 30, 5)},
      {K::Date, "", "2026-03-04", ZEKEncodeDateTime(2026, 3, 4)},
      {K::Date, "", "2026", ZEKEncodeDateTime(2026, 12, 17)},  // the rest is today's
      // Either separator, whatever the format's own.
      {K::Date, "", "2027/01/10", ZEKEncodeDateTime(2027, 1, 10)},
      {K::Date, "", "2027/1/9", ZEKEncodeDateTime(2027, 1, 9)},
      {K::Date, "YYYY/MM/DD", "2027-1-9", ZEKEncodeDateTime(2027, 1, 9)},
      {K::DateTime, "", "2027/2/1 9:05:00", ZEKEncodeDateTime(2027, 2, 1, 9, 5)},
      {K::Time, "HH:NN", "8:45", 8.75 / 24},
      {K::Time, "", "20:30:00", 20.5 / 24},
      {K::Time, "", "203000", 20.5 / 24},
      {K::Time, "", "00:00:00", 0},
      {K::Time, "", "23:59:59", (86400 - 1) / 86400.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // A new editor for each case makes sure that typing starts from a blank, with no section left
    // over from the case before.
    TZEKDBDateTimeEdit edit(Form.get());
    edit.SetKind(c.kind);
    edit.SetEditFormat(c.format);
    Form->show();
    edit.show();
    edit.setFocus();
    ASSERT_TRUE(edit.IsNull());
    // Keys are sent one by one so that the editor has to cope with each unfinished text on the
    // way, such as a one-digit month before its separator.
    for (const char* p = c.typed; *p; ++p) QTest::keyClicks(&edit, QString(QChar(*p)));
    EXPECT_FALSE(edit.IsNull()) << edit.text().toStdString();
    // The tolerance is far below a second, which is about 1.16e-5 of a day, so a wrong second
    // would still fail.
    EXPECT_NEAR(edit.Value(), c.value, 1e-9) << edit.text().toStdString();
  }

  // A date pasted over the whole text, with the other separator.
  {
    TZEKDBDateTimeEdit edit(Form.get());
    edit.SetKind(K::Date);
    edit.SetValue(ZEKEncodeDateTime(2026, 12, 17));
    edit.show();
    edit.setFocus();
    QApplication::clipboard()->setText(QStringLiteral("2027/01/10"));
    // Selecting everything first makes the paste replace the whole date instead of one section.
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_NEAR(edit.Value(), ZEKEncodeDateTime(2027, 1, 10), 1e-9) << edit.text().toStdString();
  }

  // Bound, the typed date reaches the field.
  FillThree();
  F().Clients.Edit();
  // The field is emptied first, so the bound editor starts blank like the free ones above.
  F().Clients.FieldByName("HAPPENTIME").Clear();
  F().HappenTime->setFocus();
  for (QChar ch : QStringLiteral("2027/02/01 19:30")) QTest::keyClicks(F().HappenTime, QString(ch));
  EXPECT_DOUBLE_EQ(F().Clients.FieldByName("HAPPENTIME").AsDateTime(), ZEKEncodeDateTime(2027, 2, 1, 19, 30));
}

TEST_F(DBControls, BlankDateTimeEditOpensItsCalendarAtToday) {
  // The fixed clock gives the year and month expected below, whatever day the test runs on.
  TZEKFrozenClock clock(QDateTime(QDate(2026, 12, 17), QTime(10, 15)));
  TZEKDBDateTimeEdit edit(Form.get());
  edit.SetKind(TZEKDBDateTimeEdit::TKind::Date);
  edit.resize(160, edit.sizeHint().height());
  Form->show();
  edit.show();
  // The click lands four pixels from the right edge, on the drop-down arrow; the width was set
  // above so that this point is well defined.
  QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(edit.width() - 4, edit.height() / 2));
  QCalendarWidget* calendar = edit.calendarWidget();
  ASSERT_NE(calendar, nullptr);
  EXPECT_TRUE(calendar->isVisible());
  EXPECT_EQ(calendar->yearShown(), 2026);
  EXPECT_EQ(calendar->monthShown(), 12);
  EXPECT_TRUE(edit.IsNull()) << "opening the calendar chooses nothing";
  // The calendar sits in a popup window of its own, which is closed here so that it does not stay
  // open over later tests.
  calendar->window()->close();
}

TEST_F(DBControls, MemoWritesAsTyped) {
  FillThree();
  // The loaded rows have a null description, so the field must hold exactly the typed text.
  Type(F().Description, QStringLiteral("第一排"));
  EXPECT_EQ(F().Clients.FieldByName("DESCRIPTION").AsString(), "第一排");
  F().Clients.Next();  // leaving the row posts it
  EXPECT_EQ(F().Description->Text(), "");
  F().Clients.Prior();
  EXPECT_EQ(F().Description->Text(), "第一排");
}

// ---------------------------------------------------------------------------------------

TEST_F(DBControls, DataSourceEventsEnabledFlagAndSwitchingSets) {
  FillThree();
  std::vector<std::string> seen;
  // Both handlers write to one list, so the order between data and state events can be checked as
  // well.
  F().Source.OnDataChange = [&](TZEKDataSource&, int field) { seen.push_back("data " + std::to_string(field)); };
  F().Source.OnStateChange = [&](TZEKDataSource& s) {
    seen.push_back(std::string("state ") + (s.State() == TZEKDataSetState::Edit ? "edit" : "other"));
  };
  F().Clients.Next();
  F().Clients.Edit();
  F().Clients.FieldByName("NAME").SetAsString("x");
  F().Clients.Cancel();
  // Just the first four entries are fixed; Cancel may report more after its state change.
  ASSERT_GE(seen.size(), 4u);
  // -1 means the whole row changed, as after Next, while 1 is the index of the NAME field that was
  // set.
  EXPECT_EQ(seen[0], "data -1");
  EXPECT_EQ(seen[1], "state edit");
  EXPECT_EQ(seen[2], "data 1");
  EXPECT_EQ(seen[3], "state other");

  // Disabled: the controls show nothing and hear nothing; enabled again they show the row.
  seen.clear();
  F().Source.SetEnabled(false);
  EXPECT_EQ(F().Source.State(), TZEKDataSetState::Inactive);
  EXPECT_EQ(F().Name->Text(), "");
  EXPECT_TRUE(F().Name->isReadOnly());
  // The set moves while the source is off, so neither the controls nor the handlers may notice it.
  F().Clients.First();
  EXPECT_EQ(F().Name->Text(), "");
  EXPECT_EQ(seen.size(), 1u) << "only the source's own state change";
  F().Source.SetEnabled(true);
  // The row shown is the one the set moved to in the meantime, not the one from before the source
  // was disabled.
  EXPECT_EQ(F().Name->Text(), "张三");

  // Another data set with the same fields.
  TZEKClientDataSet other;
  for (const auto& f : ClientFields()) other.AddField(f);
  other.CreateDataSet();
  other.AppendRecord({TZEKValue::Text("B1"), TZEKValue::Text("周七"), TZEKValue::Text("M"), TZEKValue::Text("Y"),
                      TZEKValue::Text("02"), TZEKValue::Int(2), TZEKValue::Int(21), TZEKValue::Null(),
                      TZEKValue::Null(), TZEKValue::Null()});
  F().Source.SetDataSet(&other);
  EXPECT_EQ(F().Name->Text(), "周七");
  // The look-up still runs against the unchanged group list, using the "02" of the new set's row.
  EXPECT_EQ(F().Group->Text(), "管理组");
  // Pointing the source back at the form's own set also shows that the switch works in both
  // directions.
  F().Source.SetDataSet(&F().Clients);
  EXPECT_EQ(F().Name->Text(), "张三");

  // Closing the set empties the controls.
  F().Clients.Close();
  EXPECT_EQ(F().Name->Text(), "");
  EXPECT_EQ(F().Sex->ItemIndex(), -1);
}

TEST_F(DBControls, ControlsOutliveTheirDataSource) {
  FillThree();
  // A second source on the same set can be freed alone, while the form's own source and controls
  // carry on.
  auto src = std::make_unique<TZEKDataSource>(&F().Clients);
  TZEKDBEdit edit(Form.get());
  edit.SetDataSource(src.get());
  edit.SetDataField("NAME");
  EXPECT_EQ(edit.Text(), "张三");
  src.reset();
  EXPECT_EQ(edit.DataSource(), nullptr);
  EXPECT_EQ(edit.Text(), "");
  F().Clients.Next();  // nothing reaches the freed source
  Type(&edit, QStringLiteral("x"));
  // The edit has lost its source, so the keystroke must not start an edit in the set it used to
  // show.
  EXPECT_EQ(F().Clients.State(), TZEKDataSetState::Browse);
}

TEST(DBControlsLifetime, ControlsAndGridsOutliveTheirDataSet) {
  TZEKForm form;
  auto rows = std::make_unique<TZEKClientDataSet>();
  for (const auto& f : ClientFields()) rows->AddField(f);
  rows->CreateDataSet();
  // Just the first two of the ten fields are given, which is enough for the name and a grid row.
  rows->AppendRecord({TZEKValue::Text("0001"), TZEKValue::Text("张三")});
  TZEKDataSource src(rows.get());
  TZEKDBEdit edit(&form);
  edit.SetDataSource(&src);
  edit.SetDataField("NAME");
  TZEKDBGrid grid(&form);
  grid.SetDataSource(&src);
  form.show();
  EXPECT_EQ(edit.Text(), "张三");
  ASSERT_NE(grid.model(), nullptr);
  EXPECT_EQ(grid.model()->rowCount(), 1);

  rows.reset();  // the window freed its data set before its source and controls
  EXPECT_EQ(src.DataSet(), nullptr);
  EXPECT_EQ(edit.Text(), "");
  // Both outcomes are accepted, no model at all or an empty one; what matters is that no row of
  // the freed set is shown.
  EXPECT_TRUE(grid.model() == nullptr || grid.model()->rowCount() == 0);
  Type(&edit, QStringLiteral("x"));  // nothing reaches the freed set
  // Running the event loop gives queued repaints and updates a chance to touch the freed set,
  // which would surface here.
  zek::testing::IdleFor(20);
}

TEST(ZEKControls, StyledPlainControlsCarryUtf8Captions) {
  TZEKForm form;
  auto* layout = new QVBoxLayout(&form);
  auto* panel = new TZEKPanel(&form);
  // The label sits inside the panel and is not in the layout itself; the panel is what gets laid
  // out.
  auto* label = new TZEKLabel("所属用户组:", panel);
  auto* button = new TZEKButton(" 关闭 ", &form);
  auto* check = new TZEKCheckBox("显示全部订单", &form);
  auto* group = new TZEKGroupBox("客户资料", &form);
  layout->addWidget(panel);
  layout->addWidget(button);
  layout->addWidget(check);
  layout->addWidget(group);
  form.show();
  EXPECT_EQ(label->Caption(), "所属用户组:");
  EXPECT_EQ(button->Caption(), " 关闭 ");
  EXPECT_EQ(group->Caption(), "客户资料");
  int buttonClicks = 0, checkClicks = 0;
  button->OnClick = [&] { ++buttonClicks; };
  check->OnClick = [&] { ++checkClicks; };
  ClickButton(button);
  ClickButton(check);
  // The click ticked the box, so this is a real change of state, and still OnClick must not run.
  check->SetChecked(false);  // code, not a click
  EXPECT_EQ(buttonClicks, 1);
  EXPECT_EQ(checkClicks, 1);
  EXPECT_FALSE(check->Checked());
}

}  // namespace
