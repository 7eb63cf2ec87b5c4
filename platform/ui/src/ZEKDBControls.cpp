/*
 * Binds Qt widgets to a field of a client data set. A control combines a widget with a
 * TZEKDataControl, whose TZEKFieldDataLink listens to the data source: events enter at
 * DataLinkEvent, pass through OnStateChange and OnDataChange, and end in the control's
 * ApplyEditable and DataChanged. Input goes the other way, through Editable into the link's Write,
 * which starts editing if needed and mutes the echo with FWriting. When a write is refused, the
 * control shows the field's value again. Controls whose change signals also fire for changes made
 * by code use FSetting to tell them from the user's.
 */
#include "zek/ui/ZEKDBControls.h"

#include "zek/foundation/cp936text.h"
#include "zek/foundation/qxText.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"
#include "zek/support/clock.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLocale>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <exception>

namespace zek {

namespace {


// The edit boxes' write: a blank entry clears any field (a text field would take "" as null
// anyway), anything else is converted by the field.
TZEKFieldDataLink::TWriteResult WriteTextOrClear(TZEKFieldDataLink& link, const std::string& s, bool quietConvert) {
  return link.Write(
      [&](TZEKField& f) {
        if (s.empty())
          f.Clear();
        else
          f.SetAsString(s);
      },
      quietConvert);
}

// ";"-separated value list; blank entries are kept (they stand for a blank value).
std::vector<std::string> SplitValues(std::string_view list) {
  // The result holds at least one entry, even for an empty list, because the push comes before the
  // exit test; the check box relies on this when it takes front(). "Y; 1;" gives "Y", "1" and a
  // blank.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t p = list.find(';', start);
    out.push_back(ZEKTrimWhitespace(list.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start)));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}

// The list entries were already trimmed by SplitValues; trimming the value as well keeps padding
// around a field's text from spoiling the match.
bool InList(const std::vector<std::string>& list, const std::string& value) {
  const std::string v = ZEKTrimWhitespace(value);
  return std::any_of(list.begin(), list.end(), [&](const std::string& e) { return SameTextAscii(e, v); });
}

// Keys compare by kind-independent text, so an integer key matches its text in the field.
bool SameKey(const TZEKValue& a, const TZEKValue& b) {
  // Null matches null and nothing else; without this test a null key could equal a blank text key
  // further down.
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  if (a == b) return true;
  try {
    // A key held as the integer 7 and one held as the text "7" are unequal as values but meet
    // here. A value that has no text form counts as different.
    return a.AsString() == b.AsString();
  } catch (const std::exception&) {
    return false;
  }
}

bool IsIntegerField(TZEKFieldType t) {
  return t == TZEKFieldType::SmallInt || t == TZEKFieldType::Integer || t == TZEKFieldType::LargeInt;
}

// The sentinel that stands for a null date-time (shown blank through the special text).
const QDateTime& NullDateTime() {
  static const QDateTime v(QDate(100, 1, 1), QTime(0, 0));
  return v;
}

// The day a time edit holds its time on (day count 0), after the blank's.
QDate TimeDay() { return QDate(1899, 12, 30); }

// Day counts carry the date in the whole part and the time of day in the fraction. With day 0 on
// 1899-12-30, noon on 1899-12-31 is 1.5.
double ToDays(const QDateTime& dt) {
  const QDate d = dt.date();
  const QTime t = dt.time();
  return ZEKEncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDateTime FromDays(double days) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  ZEKDecodeDateTime(days, y, mo, d, h, mi, s, ms);
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// "YYYY/MM/DD HH:NN" -> "yyyy/MM/dd HH:mm".
bool IsDateSeparator(QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('/'); }

// Letter case in the given format is ignored: m stands for the month and n for the minute, while
// Qt tells the two apart by case, as M and m. Characters outside the list, such as separators,
// pass through unchanged.
QString QtDateFormat(const std::string& f) {
  QString out;
  for (char c : f) {
    switch (LowerAsciiChar(c)) {
      case 'y': out += 'y'; break;
      case 'm': out += 'M'; break;
      case 'd': out += 'd'; break;
      case 'h': out += 'H'; break;
      case 'n': out += 'm'; break;
      case 's': out += 's'; break;
      case 'z': out += 'z'; break;
      default: out += QChar(c); break;
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TZEKFieldDataLink

TZEKFieldDataLink::~TZEKFieldDataLink() {
  // The source keeps a pointer to this link, so the link has to take itself off before it goes.
  if (FSource != nullptr) FSource->RemoveLink(this);
}

void TZEKFieldDataLink::SetDataSource(TZEKDataSource* source) {
  // Setting the same source again must not add the link a second time, or one RemoveLink per
  // detach would no longer match.
  if (source == FSource) return;
  if (FSource != nullptr) FSource->RemoveLink(this);
  FSource = source;
  if (FSource != nullptr) FSource->AddLink(this);
  // State goes first, so the control has its read-only and enabled flags right before it shows the
  // new value. The other notifiers keep the same order.
  NotifyState();
  NotifyData();
}

void TZEKFieldDataLink::SetFieldName(std::string name) {
  FFieldName = std::move(name);
  NotifyState();
  NotifyData();
}

bool TZEKFieldDataLink::Active() const { return FSource != nullptr && FSource->IsLinked(); }

// Null whenever the source is missing or not linked; FieldIndex turns that into -1, and FieldDef,
// Value and CanModify build on it.
TZEKClientDataSet* TZEKFieldDataLink::DataSet() const { return Active() ? FSource->DataSet() : nullptr; }

int TZEKFieldDataLink::FieldIndex() const {
  TZEKClientDataSet* ds = DataSet();
  if (ds == nullptr || FFieldName.empty()) return -1;
  return ds->FieldIndex(FFieldName);
}

const TZEKFieldDef* TZEKFieldDataLink::FieldDef() const {
  const int i = FieldIndex();
  // DataSet() needs no null test here: an index of 0 or more was obtained from that same data set.
  return i < 0 ? nullptr : &DataSet()->FieldDef(i);
}

// A missing field does not count as read-only, so a control whose field name is not found isn't
// greyed out; CanModify turns it down through HasField instead. Besides the ReadOnly flag, nested
// data sets and kinds other than Data and InternalCalc cannot be written.
bool TZEKFieldDataLink::FieldReadOnly() const {
  const TZEKFieldDef* def = FieldDef();
  if (def == nullptr) return false;
  return def->ReadOnly || def->Type == TZEKFieldType::DataSet ||
         (def->Kind != TZEKFieldKind::Data && def->Kind != TZEKFieldKind::InternalCalc);
}

bool TZEKFieldDataLink::Editing() const {
  TZEKClientDataSet* ds = DataSet();
  return ds != nullptr && (ds->State() == TZEKDataSetState::Edit || ds->State() == TZEKDataSetState::Insert);
}

bool TZEKFieldDataLink::CanModify() const {
  if (!HasField() || FieldReadOnly()) return false;
  // With AutoEdit on, a browsing data set also counts as modifiable, because Write switches it to
  // edit mode itself.
  return Editing() || FSource->AutoEdit();
}

TZEKValue TZEKFieldDataLink::Value() const {
  const int i = FieldIndex();
  if (i < 0) return TZEKValue::Null();
  TZEKClientDataSet* ds = DataSet();
  // An empty set has no record to read, unless one is being edited or inserted: a first record
  // under insertion must still show its values.
  if (!Editing() && ds->IsEmpty()) return TZEKValue::Null();
  try {
    return ds->Fields(i).Value();
  } catch (const std::exception&) {
    return TZEKValue::Null();
  }
}

// Runs the setter on the bound field and reports how it went. The link shows error messages
// itself, so callers only have to put the control back. With quietConvert, a failed conversion
// gives no message, which suits text still being typed; a refusal by the data set is reported in
// both modes. NotEditable comes back without a message.
TZEKFieldDataLink::TWriteResult TZEKFieldDataLink::Write(const std::function<void(TZEKField&)>& setter,
                                                         bool quietConvert) {
  if (!CanModify()) return TWriteResult::NotEditable;
  TZEKClientDataSet* ds = DataSet();
  // Our own change comes back as data events: the control already shows it.
  FWriting = true;
  TWriteResult result = TWriteResult::Written;
  std::string error;
  try {
    // Edit mode has to be on before the field is touched. A data set that refuses to enter it
    // throws here, and the setter is not run.
    if (!Editing()) FSource->Edit();
    TZEKField f = ds->Fields(FieldIndex());
    setter(f);
  } catch (const EZEKConvertError& e) {
    result = TWriteResult::ConvertFailed;
    error = e.what();
  } catch (const std::exception& e) {
    result = TWriteResult::Refused;
    error = e.what();
  }
  // Reached after a failure too, since both handlers fall through to it; left set, it would stop
  // the control from following the data set.
  FWriting = false;
  NotifyState();
  if (result == TWriteResult::Refused || (result == TWriteResult::ConvertFailed && !quietConvert))
    ShowErrorMessage(error, kZEKDefaultErrorTitle);
  return result;
}

void TZEKFieldDataLink::DataLinkEvent(TZEKDataSource&, TZEKDataEvent event, int field) {
  switch (event) {
    case TZEKDataEvent::StateChanged: NotifyState(); break;
    case TZEKDataEvent::LayoutChanged:
      NotifyState();
      NotifyData();
      break;
    case TZEKDataEvent::RecordChanged:
      // A negative field number concerns the whole record, so it passes. A change to some other
      // field is ignored, which keeps this control from redrawing while its neighbours are edited.
      if (field >= 0 && field != FieldIndex()) break;
      NotifyData();
      break;
    case TZEKDataEvent::DataSetChanged:
    case TZEKDataEvent::Scrolled:
      // Read-only flags may have been set meanwhile; the state check is cheap.
      NotifyState();
      NotifyData();
      break;
  }
}

void TZEKFieldDataLink::DataSourceDestroyed(TZEKDataSource& source) {
  // The source is going away by itself, so the pointer is dropped without RemoveLink, and the
  // control then redraws as unbound.
  if (&source != FSource) return;
  FSource = nullptr;
  NotifyState();
  NotifyData();
}

void TZEKFieldDataLink::NotifyData() {
  // Muted during Write only. State notices are not muted, because a write may itself move the data
  // set into edit mode.
  if (!FWriting && OnDataChange) OnDataChange();
}

void TZEKFieldDataLink::NotifyState() {
  if (OnStateChange) OnStateChange();
}

// ---------------------------------------------------------------------------------------
// TZEKDataControl

TZEKDataControl::TZEKDataControl(QWidget* widget) : FWidget(widget) {
  // These callbacks lead to the derived control's overrides, which cannot be reached while this
  // base is being constructed. For that reason the controls call Refresh at the end of their own
  // constructors.
  FLink.OnDataChange = [this] { DataChanged(); };
  FLink.OnStateChange = [this] { RefreshState(); };
}

TZEKDataControl::~TZEKDataControl() {
  // The widget's own signals must not reach the control's handlers while the widget part
  // is torn down after it (a focused edit reports leaving, for one).
  QObject::disconnect(FWidget, nullptr, FWidget, nullptr);
}

void TZEKDataControl::SetDataSource(TZEKDataSource* source) { FLink.SetDataSource(source); }

void TZEKDataControl::SetDataField(std::string name) { FLink.SetFieldName(std::move(name)); }

void TZEKDataControl::SetReadOnly(bool readOnly) {
  FReadOnly = readOnly;
  RefreshState();
}

// The control's own read-only flag is tested first, then the binding, then the field and data set.
// An unbound control is never editable by this test, so the date and number editors handle that
// case separately.
bool TZEKDataControl::Editable() const {
  if (FReadOnly) return false;
  if (!Bound()) return false;
  return FLink.CanModify();
}

// Disables the widget while its field is read-only and enables it again afterwards.
// FDisabledForField records that the disabling was done here; a widget found already disabled is
// left alone and is not enabled later by this method.
void TZEKDataControl::RefreshState() {
  const bool fieldReadOnly = TakesInput() && FLink.HasField() && FLink.FieldReadOnly();
  if (fieldReadOnly && FWidget->isEnabled()) {
    FWidget->setEnabled(false);
    FDisabledForField = true;
  } else if (!fieldReadOnly && FDisabledForField) {
    FWidget->setEnabled(true);
    FDisabledForField = false;
  }
  ApplyEditable(Editable());
}

// For moments when no event from the data set would bring the control up to date, such as the end
// of construction or after the radio buttons are rebuilt.
void TZEKDataControl::Refresh() {
  RefreshState();
  DataChanged();
}

// ---------------------------------------------------------------------------------------
// TZEKDBEdit

TZEKDBEdit::TZEKDBEdit(QWidget* parent) : QLineEdit(parent), TZEKDataControl(this) {
  // textEdited is sent for the user's typing but not for setText, so DataChanged can set the text
  // without causing a write.
  connect(this, &QLineEdit::textEdited, this, &TZEKDBEdit::UserEdited);
  connect(this, &QLineEdit::editingFinished, this, &TZEKDBEdit::Leave);
  Refresh();
}

void TZEKDBEdit::DataChanged() {
  // A value arriving from the data set replaces text that was still waiting to be converted.
  FPending = false;
  const QString t = ZEKQString(FLink.Value().AsString());
  // setText moves the cursor to the end and drops the undo history, so it is skipped when the text
  // is already the same.
  if (t != text()) setText(t);
}

void TZEKDBEdit::ApplyEditable(bool editable) { setReadOnly(!editable); }

TZEKFieldDataLink::TWriteResult TZEKDBEdit::WriteText(const QString& t, bool quietConvert) {
  return WriteTextOrClear(FLink, t.toStdString(), quietConvert);
}

// Writes the field on every keystroke. Text that does not convert yet, such as a half-typed
// number, stays in the box with FPending set, and Leave tries it once more. A refusal puts the
// field's value back at once.
void TZEKDBEdit::UserEdited(const QString& t) {
  if (!Editable()) {
    DataChanged();
    return;
  }
  switch (WriteText(t, true)) {
    case TZEKFieldDataLink::TWriteResult::Written: FPending = false; break;
    case TZEKFieldDataLink::TWriteResult::ConvertFailed: FPending = true; break;
    case TZEKFieldDataLink::TWriteResult::NotEditable:
    case TZEKFieldDataLink::TWriteResult::Refused: DataChanged(); break;
  }
}

// Runs on Enter and on loss of focus. Only text that failed to convert while typing is left to
// write; this time the failure is shown, and the box returns to the field's value.
void TZEKDBEdit::Leave() {
  if (!FPending) return;
  // Cleared before the write, because a message box takes the focus and can bring on another
  // editingFinished; that second call then returns at once.
  FPending = false;
  if (WriteText(text(), false) != TZEKFieldDataLink::TWriteResult::Written) DataChanged();
}

// ---------------------------------------------------------------------------------------
// TZEKDBMemo

TZEKDBMemo::TZEKDBMemo(QWidget* parent) : QPlainTextEdit(parent), TZEKDataControl(this) {
  connect(this, &QPlainTextEdit::textChanged, this, &TZEKDBMemo::UserChanged);
  Refresh();
}

void TZEKDBMemo::DataChanged() {
  const QString t = ZEKQString(FLink.Value().AsString());
  if (t == toPlainText()) return;
  // textChanged also fires for setPlainText, unlike a line edit's textEdited, so the flag stops
  // UserChanged from writing the loaded text back.
  FSetting = true;
  setPlainText(t);
  moveCursor(QTextCursor::End);
  FSetting = false;
}

void TZEKDBMemo::ApplyEditable(bool editable) { setReadOnly(!editable); }

void TZEKDBMemo::UserChanged() {
  if (FSetting) return;
  // A change that gets through while the field can't be modified is undone by loading the field's
  // text again.
  if (!Editable()) {
    DataChanged();
    return;
  }
  const std::string s = toPlainText().toStdString();
  auto r = FLink.Write([&](TZEKField& f) {
    if (s.empty())
      f.Clear();
    else
      f.SetAsString(s);
  });
  if (r != TZEKFieldDataLink::TWriteResult::Written) DataChanged();
}

// ---------------------------------------------------------------------------------------
// TZEKDBText, TZEKDBLabel

TZEKDBText::TZEKDBText(QWidget* parent) : QLabel(parent), TZEKDataControl(this) { Refresh(); }

void TZEKDBText::DataChanged() {
  const TZEKValue value = FLink.Value();
  // OnGetText, when set, replaces the plain text form and also receives null values.
  setText(OnGetText ? OnGetText(value) : ZEKQString(value.AsString()));
}

TZEKDBLabel::TZEKDBLabel(QWidget* parent) : QLabel(parent), TZEKDataControl(this) { Refresh(); }

void TZEKDBLabel::DataChanged() {
  const TZEKFieldDef* def = FLink.FieldDef();
  // With no field found the present caption stays, so text set from code serves as the fallback.
  if (def != nullptr) setText(ZEKQString(def->ShownLabel()));
}

// ---------------------------------------------------------------------------------------
// TZEKDBCheckBox

TZEKDBCheckBox::TZEKDBCheckBox(QWidget* parent) : TZEKDBCheckBox(std::string(), parent) {}

TZEKDBCheckBox::TZEKDBCheckBox(const std::string& caption, QWidget* parent)
    : QCheckBox(ZEKQString(caption), parent), TZEKDataControl(this) {
  connect(this, &QCheckBox::clicked, this, &TZEKDBCheckBox::UserClicked);
  Refresh();
}

void TZEKDBCheckBox::SetValueChecked(std::string values) {
  // The list is ";"-separated: any entry matches when reading, and the first one is what a click
  // writes. With "Y;1", a field holding "1" shows checked, and checking the box stores "Y".
  FValueChecked = std::move(values);
  DataChanged();
}

void TZEKDBCheckBox::SetValueUnchecked(std::string values) {
  FValueUnchecked = std::move(values);
  DataChanged();
}

void TZEKDBCheckBox::SetAllowGrayed(bool allow) {
  FAllowGrayed = allow;
  setTristate(allow);
  DataChanged();
}

// Tries the cases in order: a Boolean value decides directly, null is grey if grey is allowed, and
// then the text is looked up in the checked list before the unchecked one. Text found in neither
// list shows as grey if allowed, otherwise as unchecked.
Qt::CheckState TZEKDBCheckBox::StateOf(const TZEKValue& value) const {
  const Qt::CheckState other = FAllowGrayed ? Qt::PartiallyChecked : Qt::Unchecked;
  if (value.Kind() == TZEKValueKind::Boolean) return value.RawBool() ? Qt::Checked : Qt::Unchecked;
  if (value.IsNull() && FAllowGrayed) return Qt::PartiallyChecked;
  const std::string text = value.AsString();
  if (InList(SplitValues(FValueChecked), text)) return Qt::Checked;
  if (InList(SplitValues(FValueUnchecked), text)) return Qt::Unchecked;
  return other;
}

void TZEKDBCheckBox::DataChanged() {
  if (!FLink.HasField()) {
    setCheckState(FAllowGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
    return;
  }
  setCheckState(StateOf(FLink.Value()));
}

// A check box has no read-only mode of its own, so UserClicked does the refusing.
void TZEKDBCheckBox::ApplyEditable(bool) {}

void TZEKDBCheckBox::UserClicked() {
  if (!Editable()) {
    // Qt has already flipped the box when clicked arrives; showing the field again takes the flip
    // back.
    DataChanged();
    return;
  }
  const Qt::CheckState state = checkState();
  const TZEKFieldDef* def = FLink.FieldDef();
  const bool boolean = def != nullptr && def->Type == TZEKFieldType::Boolean;
  auto r = FLink.Write([&](TZEKField& f) {
    // The grey state is stored as null, which StateOf turns back into grey.
    if (state == Qt::PartiallyChecked)
      f.Clear();
    else if (boolean)
      f.SetAsBoolean(state == Qt::Checked);
    else
      f.SetAsString(SplitValues(state == Qt::Checked ? FValueChecked : FValueUnchecked).front());
  });
  // The link muted its data events during the write, so the box is brought in line with the field
  // here, whether or not the write succeeded. setCheckState sends no clicked, so this does not
  // loop.
  DataChanged();
  if (r == TZEKFieldDataLink::TWriteResult::Written && OnClick) OnClick();
}

// ---------------------------------------------------------------------------------------
// TZEKDBRadioGroup

TZEKDBRadioGroup::TZEKDBRadioGroup(QWidget* parent) : TZEKDBRadioGroup(std::string(), parent) {}

TZEKDBRadioGroup::TZEKDBRadioGroup(const std::string& caption, QWidget* parent)
    : QGroupBox(ZEKQString(caption), parent),
      TZEKDataControl(this),
      FGroup(new QButtonGroup(this)),
      FLayout(new QGridLayout(this)) {
  // idClicked answers clicks and not setChecked, so showing a value does not come back as a
  // choice.
  connect(FGroup, &QButtonGroup::idClicked, this, &TZEKDBRadioGroup::UserChose);
  Refresh();
}

void TZEKDBRadioGroup::SetItems(std::vector<std::string> items) {
  FItems = std::move(items);
  Rebuild();
}

void TZEKDBRadioGroup::SetValues(std::vector<std::string> values) {
  FValues = std::move(values);
  DataChanged();
}

void TZEKDBRadioGroup::SetColumns(int columns) {
  // At least one column is kept, since Rebuild divides by this number.
  FColumns = std::max(1, columns);
  Rebuild();
}

void TZEKDBRadioGroup::Rebuild() {
  for (QRadioButton* b : FButtons) {
    FGroup->removeButton(b);
    delete b;
  }
  FButtons.clear();
  const int n = static_cast<int>(FItems.size());
  // Rounded up: 5 items in 2 columns need 3 rows. Item 3 then goes to row 0 of column 1, and item
  // 4 to row 1 below it.
  const int rows = (n + FColumns - 1) / FColumns;
  for (int i = 0; i < n; ++i) {
    auto* b = new QRadioButton(ZEKQString(FItems[static_cast<std::size_t>(i)]), this);
    // The button id is the item index; ItemIndex, Button and UserChose depend on the two being the
    // same.
    FGroup->addButton(b, i);
    // Filled column by column, as the items read down.
    FLayout->addWidget(b, rows > 0 ? i % rows : 0, rows > 0 ? i / rows : 0);
    FButtons.push_back(b);
  }
  // The new buttons start unchecked, so the field's value has to be shown on them again.
  Refresh();
}

QRadioButton* TZEKDBRadioGroup::Button(int index) const {
  return index >= 0 && index < static_cast<int>(FButtons.size()) ? FButtons[static_cast<std::size_t>(index)]
                                                                  : nullptr;
}

// Gives -1 when no button is checked, which ValueOf turns into an empty string.
int TZEKDBRadioGroup::ItemIndex() const { return FGroup->checkedId(); }

// Gives the text stored for an item: its entry in FValues, or its caption where FValues is too
// short. With items "Low", "High" and the single value "1", item 0 stores "1" and item 1 stores
// "High".
std::string TZEKDBRadioGroup::ValueOf(int index) const {
  if (index < 0) return std::string();
  const auto i = static_cast<std::size_t>(index);
  if (i < FValues.size()) return FValues[i];
  return i < FItems.size() ? FItems[i] : std::string();
}

std::string TZEKDBRadioGroup::Value() const { return ValueOf(ItemIndex()); }

void TZEKDBRadioGroup::ShowIndex(int index) {
  if (QRadioButton* b = Button(index)) {
    b->setChecked(true);
    return;
  }
  // No item: an exclusive group cannot clear its last button by itself.
  FGroup->setExclusive(false);
  for (QRadioButton* b : FButtons) b->setChecked(false);
  FGroup->setExclusive(true);
}

void TZEKDBRadioGroup::DataChanged() {
  int index = -1;
  if (FLink.HasField()) {
    const TZEKValue v = FLink.Value();
    // A null field leaves all buttons unchecked, even if some item's stored text is empty.
    if (!v.IsNull()) {
      const std::string s = v.AsString();
      // The first item whose stored text equals the field's text exactly wins; if there is none,
      // index stays -1 and ShowIndex clears the group.
      for (int i = 0; i < static_cast<int>(FItems.size()); ++i)
        if (ValueOf(i) == s) {
          index = i;
          break;
        }
    }
  }
  ShowIndex(index);
}

void TZEKDBRadioGroup::ApplyEditable(bool) {}

// Unbound, this only moves the mark and does not call OnChange. Bound, it acts like a click: it
// writes the field, and -1 clears it.
void TZEKDBRadioGroup::SetItemIndex(int index) {
  if (!Bound()) {
    ShowIndex(index);
    return;
  }
  UserChose(index);
}

void TZEKDBRadioGroup::UserChose(int index) {
  if (!Editable()) {
    // The clicked button is already checked by now, so the field's value is shown again to move
    // the mark back.
    DataChanged();
    return;
  }
  const std::string v = ValueOf(index);
  auto r = FLink.Write([&](TZEKField& f) {
    if (v.empty())
      f.Clear();
    else
      f.SetAsString(v);
  });
  // Needed after success as well as failure, because the link mutes its own data events during the
  // write.
  DataChanged();
  if (r == TZEKFieldDataLink::TWriteResult::Written && OnChange) OnChange();
}

// ---------------------------------------------------------------------------------------
// TZEKDBLookupComboBox

class TZEKDBLookupComboBox::TListLink : public IZEKDataLink {
public:
  // The box's second link, attached to the data set that supplies the entries, while the inherited
  // FLink follows the edited field.
  explicit TListLink(TZEKDBLookupComboBox* box) : FBox(box) {}
  ~TListLink() override {
    if (Source != nullptr) Source->RemoveLink(this);
  }
  void DataLinkEvent(TZEKDataSource&, TZEKDataEvent event, int) override {
    // Moving in the list set changes no entry.
    if (event != TZEKDataEvent::Scrolled && event != TZEKDataEvent::StateChanged) FBox->RebuildList();
  }
  void DataSourceDestroyed(TZEKDataSource& source) override {
    if (&source != Source) return;
    // Cleared so that the destructor does not call RemoveLink on a source that no longer exists.
    // The box's own pointer is cleared too, before RebuildList reads it.
    Source = nullptr;
    FBox->FListSource = nullptr;
    FBox->RebuildList();
  }
  TZEKDataSource* Source = nullptr;

private:
  TZEKDBLookupComboBox* FBox;
};

TZEKDBLookupComboBox::TZEKDBLookupComboBox(QWidget* parent)
    : QComboBox(parent), TZEKDataControl(this), FListLink(new TListLink(this)), FItems(new QStandardItemModel(this)) {
  setModel(FItems);
  setEditable(false);
  // Wide enough for the longest name of its list, however the layout around it stretches.
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  setMinimumContentsLength(4);
  // activated is sent for the user's choice but not for setCurrentIndex, so showing a key does not
  // write it.
  connect(this, QOverload<int>::of(&QComboBox::activated), this, &TZEKDBLookupComboBox::UserChose);
  Refresh();
}

// Deleting the link also takes it off the list source.
TZEKDBLookupComboBox::~TZEKDBLookupComboBox() { delete FListLink; }

void TZEKDBLookupComboBox::SetListSource(TZEKDataSource* source) {
  if (source == FListSource) return;
  if (FListSource != nullptr) FListSource->RemoveLink(FListLink);
  FListSource = source;
  // The link keeps its own copy of the source pointer for its destructor, so it has to change
  // together with FListSource.
  FListLink->Source = source;
  if (FListSource != nullptr) FListSource->AddLink(FListLink);
  RebuildList();
}

void TZEKDBLookupComboBox::SetKeyField(std::string name) {
  FKeyField = std::move(name);
  RebuildList();
}

void TZEKDBLookupComboBox::SetListField(std::string names) {
  FListField = std::move(names);
  RebuildList();
}

void TZEKDBLookupComboBox::SetListFieldIndex(int index) {
  FListFieldIndex = std::max(0, index);
  RebuildList();
}

void TZEKDBLookupComboBox::RebuildList() {
  // Taken before the list is emptied: an unbound box has no field to read its key from, and after
  // the refill the same key may sit at another index.
  const TZEKValue shown = KeyValue();
  // Clearing and filling the model moves the current index; the flag holds off DataChanged until
  // FKeys is complete.
  FSetting = true;
  FItems->clear();
  FKeys.clear();
  TZEKClientDataSet* ds =
      FListSource != nullptr && FListSource->IsLinked() ? FListSource->DataSet() : nullptr;
  std::vector<int> listFields;
  int keyField = -1;
  if (ds != nullptr) {
    keyField = ds->FieldIndex(FKeyField);
    // Without list fields the key itself is shown. Names not found in the data set are left out.
    for (const std::string& n : ZEKSplitFieldNames(FListField.empty() ? FKeyField : FListField)) {
      const int i = ds->FieldIndex(n);
      if (i >= 0) listFields.push_back(i);
    }
  }
  // If the set, the key field or all list fields are missing, the box simply stays empty.
  if (ds != nullptr && keyField >= 0 && !listFields.empty()) {
    const int rows = ds->RecordCount();
    for (int r = 0; r < rows; ++r) {
      QList<QStandardItem*> cells;
      for (int f : listFields) cells.append(new QStandardItem(ZEKQString(ds->RowValue(r, f).AsString())));
      FItems->appendRow(cells);
      // FKeys runs parallel to the model's rows, so a combo index leads straight to its key.
      FKeys.push_back(ds->RowValue(r, keyField));
    }
    // Keeps the shown column within the fields that were found: index 2 with two fields shows
    // column 1.
    setModelColumn(std::min(FListFieldIndex, static_cast<int>(listFields.size()) - 1));
    // Several list fields drop down as columns side by side; the box shows one of them.
    if (listFields.size() > 1) {
      // The table view is made once and found again by the cast on later rebuilds.
      auto* table = qobject_cast<QTableView*>(view());
      if (table == nullptr) {
        table = new QTableView(this);
        table->horizontalHeader()->hide();
        table->verticalHeader()->hide();
        table->setShowGrid(false);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        setView(table);
      }
      table->resizeColumnsToContents();
      int width = 0;
      for (int c = 0; c < FItems->columnCount(); ++c) width += table->columnWidth(c);
      table->setMinimumWidth(width + 24);
    }
  }
  FSetting = false;
  // A bound box takes its key from the field; an unbound one returns to the entry it showed
  // before.
  if (Bound())
    DataChanged();
  else
    ShowKey(shown);
}

TZEKValue TZEKDBLookupComboBox::EntryKey(int index) const {
  return index >= 0 && index < static_cast<int>(FKeys.size()) ? FKeys[static_cast<std::size_t>(index)]
                                                              : TZEKValue::Null();
}

TZEKValue TZEKDBLookupComboBox::KeyValue() const { return EntryKey(currentIndex()); }

// Selects the first entry with this key. A null key, or one the list doesn't hold, leaves nothing
// selected, and KeyValue then returns null.
void TZEKDBLookupComboBox::ShowKey(const TZEKValue& key) {
  int index = -1;
  if (!key.IsNull())
    for (std::size_t i = 0; i < FKeys.size(); ++i)
      if (SameKey(FKeys[i], key)) {
        index = static_cast<int>(i);
        break;
      }
  FSetting = true;
  setCurrentIndex(index);
  FSetting = false;
}

// Moves the selection from code and signals only if the resulting key differs. The bound field is
// not written, and OnChange is not called.
void TZEKDBLookupComboBox::SetKeyValue(const TZEKValue& key) {
  const TZEKValue before = KeyValue();
  ShowKey(key);
  if (!SameKey(before, KeyValue())) emit KeyValueChanged();
}

void TZEKDBLookupComboBox::DataChanged() {
  // During a rebuild the list is incomplete and the key might not be found; RebuildList calls this
  // again once it is done.
  if (FSetting) return;
  if (Bound()) ShowKey(FLink.Value());
}

void TZEKDBLookupComboBox::ApplyEditable(bool) {}

// Does from code all that a user's choice does. setCurrentIndex sends no activated, so UserChose
// has to be called here.
void TZEKDBLookupComboBox::ChooseEntry(int index) {
  FSetting = true;
  setCurrentIndex(index);
  FSetting = false;
  UserChose(index);
}

// Writes the chosen key first, then moves the list set to its row, and notifies last, so that
// handlers already find the other fields of the chosen row. A refused write stops before any of
// that. Choosing the same entry again still notifies, unlike SetKeyValue.
void TZEKDBLookupComboBox::UserChose(int index) {
  const TZEKValue key = EntryKey(index);
  if (Bound()) {
    if (!Editable()) {
      DataChanged();
      return;
    }
    auto r = FLink.Write([&](TZEKField& f) { f.SetValue(key); });
    DataChanged();
    if (r != TZEKFieldDataLink::TWriteResult::Written) return;
  }
  // The list set follows the choice, as windows read its other fields.
  if (FListSource != nullptr && FListSource->IsLinked() && !key.IsNull()) {
    try {
      FListSource->DataSet()->Locate(FKeyField, key);
    } catch (const std::exception& e) {
      // A failed Locate is reported, but the choice stands and the notifications below still go
      // out.
      ShowErrorMessage(e.what(), kZEKDefaultErrorTitle);
    }
  }
  emit KeyValueChanged();
  if (OnChange) OnChange();
  if (OnCloseUp) OnCloseUp();
}

// ---------------------------------------------------------------------------------------
// TZEKDBDateTimeEdit

TZEKDBDateTimeEdit::TZEKDBDateTimeEdit(QWidget* parent) : QDateTimeEdit(parent), TZEKDataControl(this) {
  // Qt shows the special text in place of the value at the minimum, so the null sentinel has to be
  // the lower end of the range.
  setMinimumDateTime(NullDateTime());
  // One blank and not an empty string, because an empty special text switches the feature off in
  // Qt.
  setSpecialValueText(QStringLiteral(" "));
  setCalendarPopup(true);
  ApplyFormat();
  connect(this, &QDateTimeEdit::dateTimeChanged, this, &TZEKDBDateTimeEdit::UserChanged);
  // The signal is already connected, so setting the first value would otherwise count as a user's
  // change.
  FSetting = true;
  SetShown(NullDateTime());
  FSetting = false;
  Refresh();
}

void TZEKDBDateTimeEdit::SetKind(TKind kind) {
  FKind = kind;
  ApplyFormat();
}

void TZEKDBDateTimeEdit::SetEditFormat(std::string format) {
  FEditFormat = std::move(format);
  ApplyFormat();
}

void TZEKDBDateTimeEdit::ApplyFormat() {
  QString f;
  // An explicit format takes precedence over the kind, which then still governs the calendar
  // button and what Value returns.
  if (!FEditFormat.empty())
    f = QtDateFormat(FEditFormat);
  else if (FKind == TKind::Date)
    f = QStringLiteral("yyyy-MM-dd");
  else if (FKind == TKind::Time)
    f = QStringLiteral("HH:mm:ss");
  else
    f = QStringLiteral("yyyy-MM-dd HH:mm:ss");
  setDisplayFormat(f);
  setCalendarPopup(FKind != TKind::Time);
  ApplyRange();
}

// A time-only editor gets its date range pinned to its value's day (by the format and by every
// value set), so its midnight would be the range's minimum and show as the blank. The blank
// stays on its own day and a time is held on another, so midnight shows as a time.
void TZEKDBDateTimeEdit::ApplyRange() {
  setDateTimeRange(NullDateTime(),
                   QDateTime(HoldsTimeOnly() ? TimeDay() : QDate(9999, 12, 31), QTime(23, 59, 59, 999)));
  setSpecialValueText(specialValueText());  // shows the value again against the new minimum
}

void TZEKDBDateTimeEdit::SetShown(const QDateTime& value) {
  setDateTime(value);
  // Setting a value pins a time-only editor's range again, so the range is widened after it.
  if (HoldsTimeOnly()) ApplyRange();
}

// Goes by the sections on display and not by FKind: an edit format of "hh:nn" makes a time-only
// editor of any kind.
bool TZEKDBDateTimeEdit::HoldsTimeOnly() const { return !(displayedSections() & DateSections_Mask); }

bool TZEKDBDateTimeEdit::IsNull() const { return dateTime() == NullDateTime(); }

// Returns a day count cut down to the kind: the fraction alone for a time, the whole day for a
// date. 06:00 is 21600000 / 86400000 = 0.25. A blank gives 0, and so does midnight in a time
// editor, so callers need IsNull to tell them apart.
double TZEKDBDateTimeEdit::Value() const {
  if (IsNull()) return 0;
  const QDateTime dt = dateTime();
  if (FKind == TKind::Time) return dt.time().msecsSinceStartOfDay() / 86400000.0;
  if (FKind == TKind::Date) return ToDays(QDateTime(dt.date(), QTime(0, 0)));
  return ToDays(dt);
}

// Displays a value without writing it back: FSetting holds off UserChanged throughout. Null, and
// values that can't be read as a date-time, show as the blank.
void TZEKDBDateTimeEdit::Show(const TZEKValue& value) {
  FSetting = true;
  double days = 0;
  bool ok = !value.IsNull();
  if (ok) {
    try {
      days = value.AsDateTime();
    } catch (const std::exception&) {
      ok = false;
    }
  }
  // A time of day alone is shown on the day count's first day; a time edit shows only the
  // time of a date-time.
  QDateTime shown = ok ? FromDays(days) : NullDateTime();
  if (ok && HoldsTimeOnly()) shown = QDateTime(TimeDay(), shown.time());
  SetShown(shown);
  FSetting = false;
}

void TZEKDBDateTimeEdit::SetValue(double days) {
  Show(TZEKValue::DateTime(days));
  // Show muted the change signal, so the write and OnChange are started by hand. Clear does the
  // same with the blank.
  UserChanged(dateTime());
}

void TZEKDBDateTimeEdit::Clear() {
  Show(TZEKValue::Null());
  UserChanged(dateTime());
}

void TZEKDBDateTimeEdit::DataChanged() {
  if (Bound()) Show(FLink.Value());
}

// A clerk types dates with "/" as often as with "-"; either stands for the separator of the
// editor's own format.
QChar TZEKDBDateTimeEdit::DateSeparator() const {
  for (const QChar c : displayFormat())
    if (IsDateSeparator(c)) return c;
  // A format without a date separator gives a null QChar, and ToOwnSeparator then leaves the text
  // alone.
  return {};
}

void TZEKDBDateTimeEdit::ToOwnSeparator(QString& text) const {
  const QChar own = DateSeparator();
  if (own.isNull()) return;
  for (QChar& c : text)
    if (IsDateSeparator(c)) c = own;
}

QValidator::State TZEKDBDateTimeEdit::validate(QString& input, int& pos) const {
  // Done before Qt checks the text: under "yyyy-MM-dd", an entry of "2024/05/01" becomes
  // "2024-05-01" and is accepted.
  ToOwnSeparator(input);
  return QDateTimeEdit::validate(input, pos);
}

// Adds three things to Qt's handling: either date separator is taken as the format's own, a digit
// typed into a blank editor starts from today, and a separator typed after Qt has already moved to
// the next section is swallowed.
void TZEKDBDateTimeEdit::keyPressEvent(QKeyEvent* event) {
  QString typed = event->text();
  if (typed.size() == 1 && IsDateSeparator(typed.at(0)) && event->modifiers() == Qt::NoModifier) {
    ToOwnSeparator(typed);
    if (typed != event->text()) {
      const int key = typed.at(0) == QLatin1Char('/') ? Qt::Key_Slash : Qt::Key_Minus;
      QKeyEvent own(event->type(), key, event->modifiers(), typed, event->isAutoRepeat(), event->count());
      // The second call ends the recursion, since the typed character is now the editor's own
      // separator and no longer changes.
      keyPressEvent(&own);
      event->setAccepted(own.isAccepted());
      return;
    }
  }
  const QString text = event->text();
  const bool printable = text.size() == 1 && text.at(0).isPrint() && event->modifiers() == Qt::NoModifier;
  const bool digit = printable && text.at(0).isDigit();
  if (digit && IsNull() && !isReadOnly()) {
    // The blank sentinel lies in year 100; typed digits would land in its sections. A time
    // edit starts from midnight.
    FSetting = true;
    // A date starts at today's midnight, so sections the user leaves untouched have sensible
    // contents. The change is muted; the digit itself goes through Qt's handler further down.
    SetShown(QDateTime(HoldsTimeOnly() ? TimeDay() : ZEKToday(), QTime(0, 0)));
    FSetting = false;
    setCurrentSectionIndex(0);
    // Selecting the first section lets the digit replace its contents.
    setSelectedSection(sectionAt(0));
  }
  // In "yyyy-MM-dd", the last digit of the year can move the cursor on to the month by itself. The
  // "-" typed next is then already dealt with and is dropped, once.
  if (printable && !digit && FMovedOn) {
    FMovedOn = false;
    event->accept();
    return;
  }
  const int section = currentSectionIndex();
  QDateTimeEdit::keyPressEvent(event);
  // Set only if this very digit changed the section; the next key decides whether it is used.
  FMovedOn = digit && currentSectionIndex() != section;
  if (!printable) {
    FMovedOn = false;
    if (IsNull()) CalendarAtToday();  // F4 or Alt+Down opened it
  }
}

void TZEKDBDateTimeEdit::mousePressEvent(QMouseEvent* event) {
  // A click places the cursor anew, so a separator typed afterwards is meant for the section
  // clicked.
  FMovedOn = false;
  QDateTimeEdit::mousePressEvent(event);
  if (IsNull()) CalendarAtToday();
}

// A blank editor would open its calendar on the sentinel's page in year 100. Only the page is
// turned; no date is chosen, so the field stays blank.
void TZEKDBDateTimeEdit::CalendarAtToday() {
  if (!calendarPopup()) return;
  QCalendarWidget* calendar = calendarWidget();
  if (calendar == nullptr || !calendar->isVisible()) return;
  const QDate today = ZEKToday();
  calendar->setCurrentPage(today.year(), today.month());
}

// Unbound, Editable is false, so the control's own read-only flag decides and a free-standing
// editor stays usable.
void TZEKDBDateTimeEdit::ApplyEditable(bool editable) { setReadOnly(Bound() ? !editable : ReadOnly()); }

// Handles dateTimeChanged as well as the direct calls from SetValue and Clear. Unbound, it goes
// straight to OnChange; bound, OnChange follows only a successful write, and otherwise the field's
// value is shown again.
void TZEKDBDateTimeEdit::UserChanged(const QDateTime&) {
  if (FSetting) return;
  if (Bound()) {
    if (!Editable()) {
      DataChanged();
      return;
    }
    const bool null = IsNull();
    const double v = Value();
    auto r = FLink.Write([&](TZEKField& f) {
      if (null)
        f.Clear();
      else
        f.SetAsDateTime(v);
    });
    if (r != TZEKFieldDataLink::TWriteResult::Written) {
      DataChanged();
      return;
    }
  }
  if (OnChange) OnChange();
}

// ---------------------------------------------------------------------------------------
// TZEKDBNumberEdit

TZEKDBNumberEdit::TZEKDBNumberEdit(QWidget* parent) : QLineEdit(parent), TZEKDataControl(this) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(this, &QLineEdit::textEdited, this, &TZEKDBNumberEdit::UserEdited);
  connect(this, &QLineEdit::editingFinished, this, &TZEKDBNumberEdit::Leave);
  UpdateValidator();
  Refresh();
}

int TZEKDBNumberEdit::Places() const {
  const TZEKFieldDef* def = FLink.FieldDef();
  // An integer field takes no decimals, whatever FDecimalPlaces says.
  if (def != nullptr && IsIntegerField(def->Type)) return 0;
  return FDecimalPlaces;
}

void TZEKDBNumberEdit::UpdateValidator() {
  // Both limits at 0 mean that no range was set, and a wide default applies.
  const bool ranged = !(FMin == 0 && FMax == 0);
  auto* v = new QDoubleValidator(ranged ? FMin : -1e15, ranged ? FMax : 1e15, Places(), this);
  v->setNotation(QDoubleValidator::StandardNotation);
  // The C locale fixes "." as the decimal point, the same one Value and SetValue use, whatever the
  // user's system is set to.
  v->setLocale(QLocale::c());
  const QValidator* old = validator();
  setValidator(v);
  // Deleted only after its successor is installed, so the edit never holds a pointer to a deleted
  // validator.
  delete old;
}

void TZEKDBNumberEdit::SetDecimalPlaces(int places) {
  FDecimalPlaces = std::max(0, places);
  UpdateValidator();
}

void TZEKDBNumberEdit::SetRange(double minValue, double maxValue) {
  FMin = minValue;
  FMax = maxValue;
  UpdateValidator();
}

// Empty text passes, as the blank. Otherwise the text must be complete and in range: with limits
// 10 and 99, the "4" on the way to "45" does not pass yet.
bool TZEKDBNumberEdit::Acceptable(const QString& t) const {
  const QString trimmed = t.trimmed();
  if (trimmed.isEmpty()) return true;
  QString copy = trimmed;
  int pos = 0;
  return validator() == nullptr || validator()->validate(copy, pos) == QValidator::Acceptable;
}

bool TZEKDBNumberEdit::IsNull() const {
  // Follows the same choice of text as Value, so that the two agree about a half-typed entry.
  return (Bound() || Acceptable(text()) ? text() : FLastGood).trimmed().isEmpty();
}

double TZEKDBNumberEdit::Value() const {
  // Unbound, an incomplete or out-of-range entry does not count yet.
  const QString t = Bound() || Acceptable(text()) ? text() : FLastGood;
  bool ok = false;
  const double v = QLocale::c().toDouble(t.trimmed(), &ok);
  return ok ? v : 0;
}

// The value is rounded to Places() decimals, so 3.14159 becomes "3.14" with two. setText sends no
// textEdited, so the steps of typing and leaving are run by hand; Leave then deals with a value
// outside the range.
void TZEKDBNumberEdit::SetValue(double value) {
  const QString t = QLocale::c().toString(value, 'f', Places());
  setText(t);
  UserEdited(t);
  Leave();
}

void TZEKDBNumberEdit::Clear() {
  setText(QString());
  UserEdited(QString());
}

void TZEKDBNumberEdit::DataChanged() {
  // Unbound, the text belongs to the user and is kept.
  if (!Bound()) return;
  FPending = false;
  // The bound field may have changed and with it the number of decimals, so the validator is made
  // again before the text is set.
  UpdateValidator();
  const QString t = ZEKQString(FLink.Value().AsString());
  if (t != text()) setText(t);
}

void TZEKDBNumberEdit::ApplyEditable(bool editable) { setReadOnly(Bound() ? !editable : ReadOnly()); }

// Checks the number here before the field sees it, so an entry that is out of range is treated
// like one that doesn't convert: silent while typing, reported on leaving.
TZEKFieldDataLink::TWriteResult TZEKDBNumberEdit::WriteText(const QString& t, bool quietConvert) {
  const QString trimmed = t.trimmed();
  if (!Acceptable(trimmed)) {
    if (!quietConvert)
      ShowErrorMessage("'" + trimmed.toStdString() + "' 不是有效的数字", kZEKDefaultErrorTitle);
    return TZEKFieldDataLink::TWriteResult::ConvertFailed;
  }
  return WriteTextOrClear(FLink, trimmed.toStdString(), quietConvert);
}

void TZEKDBNumberEdit::UserEdited(const QString& t) {
  if (!Bound()) {
    if (!Acceptable(t)) return;
    // Unbound, FLastGood holds the last complete entry, which Value returns while the text is
    // unfinished and Leave restores.
    FLastGood = t;
    if (OnChange) OnChange();
    return;
  }
  if (!Editable()) {
    DataChanged();
    return;
  }
  switch (WriteText(t, true)) {
    case TZEKFieldDataLink::TWriteResult::Written:
      FPending = false;
      if (OnChange) OnChange();
      break;
    // The unfinished text stays in the box for Leave to try again.
    case TZEKFieldDataLink::TWriteResult::ConvertFailed: FPending = true; break;
    case TZEKFieldDataLink::TWriteResult::NotEditable:
    case TZEKFieldDataLink::TWriteResult::Refused: DataChanged(); break;
  }
}

void TZEKDBNumberEdit::Leave() {
  if (!Bound()) {
    if (!Acceptable(text())) setText(FLastGood);
    return;
  }
  if (!FPending) return;
  // Cleared first, so that a focus change caused by the error message does not run the write a
  // second time.
  FPending = false;
  if (WriteText(text(), false) != TZEKFieldDataLink::TWriteResult::Written)
    DataChanged();
  else if (OnChange)
    OnChange();
}

// Makes a bound lookup box whose key has the same field name in the list set as in the edited set.
// The list is set up before the field is bound, so the field's key already finds its entry.
TZEKDBLookupComboBox* ZEKNewDBLookup(QWidget* parent, const char* name, TZEKDataSource* source, const char* field,
                                     TZEKDataSource* list, const char* listField) {
  auto* box = new TZEKDBLookupComboBox(parent);
  box->setObjectName(name);
  box->SetListSource(list);
  box->SetKeyField(field);
  box->SetListField(listField);
  box->SetDataSource(source);
  box->SetDataField(field);
  return box;
}

TZEKDBDateTimeEdit* ZEKNewDBDate(QWidget* parent, const char* name, TZEKDataSource* source, const char* field) {
  // Starts from the unbound time editor for the parent and object name; the kind is changed before
  // binding, so the first value shows in the date format.
  TZEKDBDateTimeEdit* edit = ZEKNewDBTime(parent, name);
  edit->SetKind(TZEKDBDateTimeEdit::TKind::Date);
  edit->SetDataSource(source);
  edit->SetDataField(field);
  return edit;
}

// Returned unbound: it keeps its own value and reports through OnChange until a caller gives it a
// source and a field.
TZEKDBDateTimeEdit* ZEKNewDBTime(QWidget* parent, const char* name) {
  auto* edit = new TZEKDBDateTimeEdit(parent);
  edit->setObjectName(name);
  edit->SetKind(TZEKDBDateTimeEdit::TKind::Time);
  return edit;
}

}  // namespace zek
