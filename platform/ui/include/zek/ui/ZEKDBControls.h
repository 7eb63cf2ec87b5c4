#pragma once
// Data-aware controls: each shows one field of the current row of a data source's data set
// and writes what the user enters back into that field.
//
// Common behaviour
// - A control follows the data set: new data, scrolling and changes made elsewhere show at
//   once. A window binds with SetDataSource(&ds) and SetDataField("NAME").
// - The user's first change puts the data set into Edit (an empty set inserts a row); the
//   value is written into the field as it is entered, so a later Post stores it. A partial
//   entry that is no value yet (a lone "-" in a number field) is written when the control
//   is left.
// - A value the data set refuses (a text longer than the field, a text that cannot be
//   written in code page 936, a number out of range) is shown in an error box titled "错误"
//   and the control shows the field's value again.
// - A control on a read-only field (or a calculated or look-up field) is disabled. A control
//   made read-only by the window shows the value but takes no input. Without a data source,
//   field or open data set there is nothing to edit: the edit, memo, check box and radio
//   group then take no input; the date-time edit, number edit and look-up combo box work
//   unbound, as value pickers (Value / KeyValue).
#include "zek/data/ZEKClientDataSet.h"
#include "zek/ui/ZEKDataSource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QGridLayout;
class QRadioButton;
class QStandardItemModel;

namespace zek {

// The link of one control to one field of a data source.
class TZEKFieldDataLink : public IZEKDataLink {
public:
  TZEKFieldDataLink() = default;
  ~TZEKFieldDataLink() override;
  TZEKFieldDataLink(const TZEKFieldDataLink&) = delete;
  TZEKFieldDataLink& operator=(const TZEKFieldDataLink&) = delete;

  // Show the current value again (new row, new data, a change made elsewhere).
  std::function<void()> OnDataChange;
  // Edit state, field or link changed: the control checks whether it may be edited.
  std::function<void()> OnStateChange;

  TZEKDataSource* DataSource() const { return FSource; }
  void SetDataSource(TZEKDataSource* source);
  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(std::string name);

  // Source enabled with an open data set.
  bool Active() const;
  // The open data set, or nullptr.
  TZEKClientDataSet* DataSet() const;
  // Index of the bound field in the open data set, -1 when unbound or absent.
  int FieldIndex() const;
  bool HasField() const { return FieldIndex() >= 0; }
  // The bound field's definition, or nullptr.
  const TZEKFieldDef* FieldDef() const;
  // The field cannot take values: read-only, calculated, look-up or nested.
  bool FieldReadOnly() const;
  // The user may change the value now: bound, field writable, and the set in edit or
  // able to enter it (AutoEdit).
  bool CanModify() const;
  bool Editing() const;
  // The bound field's value in the current (or edited) row; null without one.
  TZEKValue Value() const;

  enum class TWriteResult { Written, NotEditable, ConvertFailed, Refused };
  // Puts the set into Edit (an empty set inserts) and calls setter on the field. A refused
  // value is shown in an error box, unless it is a conversion failure and quietConvert is
  // set (the entry may still be incomplete).
  TWriteResult Write(const std::function<void(TZEKField&)>& setter, bool quietConvert = false);
  // True while Write runs (the control's own change comes back as a data event then).
  bool Writing() const { return FWriting; }

  void DataLinkEvent(TZEKDataSource& source, TZEKDataEvent event, int field) override;
  void DataSourceDestroyed(TZEKDataSource& source) override;

private:
  void NotifyData();
  void NotifyState();

  TZEKDataSource* FSource = nullptr;
  std::string FFieldName;
  bool FWriting = false;
};

// What every data-aware control has: its data source and field, and the read-only handling.
class TZEKDataControl {
public:
  virtual ~TZEKDataControl();
  TZEKDataControl(const TZEKDataControl&) = delete;
  TZEKDataControl& operator=(const TZEKDataControl&) = delete;

  TZEKDataSource* DataSource() const { return FLink.DataSource(); }
  void SetDataSource(TZEKDataSource* source);
  const std::string& DataField() const { return FLink.FieldName(); }
  void SetDataField(std::string name);
  // Data source and field name both given.
  bool Bound() const { return FLink.DataSource() != nullptr && !FLink.FieldName().empty(); }
  TZEKFieldDataLink& DataLink() { return FLink; }

  // Taking no input although the field could be written (the window's choice).
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly);

protected:
  explicit TZEKDataControl(QWidget* widget);
  // Show the field's current value.
  virtual void DataChanged() = 0;
  // Make the widget editable or not (Editable() tells which).
  virtual void ApplyEditable(bool editable) = 0;
  // Controls that only show a value stay enabled on a read-only field.
  virtual bool TakesInput() const { return true; }
  // Whether user input is taken now.
  bool Editable() const;
  // Re-checks the enabled and editable state, then shows the value.
  void Refresh();
  void RefreshState();

  TZEKFieldDataLink FLink;

private:
  QWidget* FWidget;
  bool FReadOnly = false;
  bool FDisabledForField = false;
};

// One-line text edit bound to a field (any type: the value's text is shown and parsed).
class TZEKDBEdit : public QLineEdit, public TZEKDataControl {
  Q_OBJECT
public:
  explicit TZEKDBEdit(QWidget* parent = nullptr);
  std::string Text() const { return text().toStdString(); }
  // An entry not yet written to the field (incomplete number or date).
  bool Modified() const { return FPending; }

protected:
  void DataChanged() override;
  void ApplyEditable(bool editable) override;

private:
  void UserEdited(const QString& text);
  void Leave();
  TZEKFieldDataLink::TWriteResult WriteText(const QString& text, bool quietConvert);

  bool FPending = false;
};

// Multi-line text bound to a text or memo field.
class TZEKDBMemo : public QPlainTextEdit, public TZEKDataControl {
  Q_OBJECT
public:
  explicit TZEKDBMemo(QWidget* parent = nullptr);
  std::string Text() const { return toPlainText().toStdString(); }

protected:
  void DataChanged() override;
  void ApplyEditable(bool editable) override;

private:
  void UserChanged();
  bool FSetting = false;
};

// Shows the field's value as text.
class TZEKDBText : public QLabel, public TZEKDataControl {
  Q_OBJECT
public:
  explicit TZEKDBText(QWidget* parent = nullptr);
  std::string Caption() const { return text().toStdString(); }
  // How the value reads on the label (an amount with its decimals); unset: its text.
  std::function<QString(const TZEKValue&)> OnGetText;

protected:
  void DataChanged() override;
  void ApplyEditable(bool) override {}
  bool TakesInput() const override { return false; }
};

// A caption for a field: shows the field's display label (its name when it has none).
class TZEKDBLabel : public QLabel, public TZEKDataControl {
  Q_OBJECT
public:
  explicit TZEKDBLabel(QWidget* parent = nullptr);
  std::string Caption() const { return text().toStdString(); }

protected:
  void DataChanged() override;
  void ApplyEditable(bool) override {}
  bool TakesInput() const override { return false; }
};

// Check box over a field with value lists: ticked when the field's value is in
// ValueChecked, clear when in ValueUnchecked (";"-separated, compared without case and
// surrounding blanks; an empty entry stands for a blank or null value). Ticking writes the
// first entry of ValueChecked, clearing the first of ValueUnchecked; a Boolean field takes
// true and false. Another value shows grey with AllowGrayed, else clear.
class TZEKDBCheckBox : public QCheckBox, public TZEKDataControl {
  Q_OBJECT
public:
  explicit TZEKDBCheckBox(QWidget* parent = nullptr);
  TZEKDBCheckBox(const std::string& caption, QWidget* parent = nullptr);

  const std::string& ValueChecked() const { return FValueChecked; }
  void SetValueChecked(std::string values);
  const std::string& ValueUnchecked() const { return FValueUnchecked; }
  void SetValueUnchecked(std::string values);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool allow);
  bool Checked() const { return checkState() == Qt::Checked; }

  // Runs after the user's click has been written.
  std::function<void()> OnClick;

protected:
  void DataChanged() override;
  void ApplyEditable(bool editable) override;

private:
  void UserClicked();
  Qt::CheckState StateOf(const TZEKValue& value) const;

  std::string FValueChecked = "True";
  std::string FValueUnchecked = "False";
  bool FAllowGrayed = false;
};

// A group of radio buttons over a field: item i stands for Values[i] (its caption when no
// values are given). The field's value selects the item whose value equals it exactly;
// none is selected for another value.
class TZEKDBRadioGroup : public QGroupBox, public TZEKDataControl {
  Q_OBJECT
public:
  explicit TZEKDBRadioGroup(QWidget* parent = nullptr);
  TZEKDBRadioGroup(const std::string& caption, QWidget* parent = nullptr);

  const std::vector<std::string>& Items() const { return FItems; }
  void SetItems(std::vector<std::string> items);
  const std::vector<std::string>& Values() const { return FValues; }
  void SetValues(std::vector<std::string> values);
  int Columns() const { return FColumns; }
  void SetColumns(int columns);

  // -1 when none is selected.
  int ItemIndex() const;
  // Selects an item as the user would: a bound group writes its value.
  void SetItemIndex(int index);
  // The value of the selected item ("" when none).
  std::string Value() const;
  QRadioButton* Button(int index) const;

  // Runs after a choice of the user has been written.
  std::function<void()> OnChange;

protected:
  void DataChanged() override;
  void ApplyEditable(bool editable) override;

private:
  void Rebuild();
  void ShowIndex(int index);
  void UserChose(int index);
  std::string ValueOf(int index) const;

  std::vector<std::string> FItems;
  std::vector<std::string> FValues;
  int FColumns = 1;
  QButtonGroup* FGroup;
  QGridLayout* FLayout;
  std::vector<QRadioButton*> FButtons;
};

// Drop-down list of the rows of a list data source: each entry is a row of the list set,
// showing ListField (of several ";"-separated fields, the one at ListFieldIndex) and
// standing for its KeyField value. Bound to a field it shows the entry whose key equals the
// field's value and writes the chosen key into the field; unbound it is a picker read
// through KeyValue. A choice also moves the list set to the chosen row.
class TZEKDBLookupComboBox : public QComboBox, public TZEKDataControl {
  Q_OBJECT
public:
  explicit TZEKDBLookupComboBox(QWidget* parent = nullptr);
  ~TZEKDBLookupComboBox() override;

  TZEKDataSource* ListSource() const { return FListSource; }
  void SetListSource(TZEKDataSource* source);
  const std::string& KeyField() const { return FKeyField; }
  void SetKeyField(std::string name);
  const std::string& ListField() const { return FListField; }
  void SetListField(std::string names);
  int ListFieldIndex() const { return FListFieldIndex; }
  void SetListFieldIndex(int index);

  // Key of the shown entry; null when none is shown.
  TZEKValue KeyValue() const;
  // Shows the entry of this key (none when no entry has it). Does not write the field.
  void SetKeyValue(const TZEKValue& key);
  std::string Text() const { return currentText().toStdString(); }
  // Number of entries and the key of one of them.
  int EntryCount() const { return count(); }
  TZEKValue EntryKey(int index) const;
  // Chooses an entry as the user would (a bound box writes its key).
  void ChooseEntry(int index);

  // Run after the user's choice has been written.
  std::function<void()> OnCloseUp;
  std::function<void()> OnChange;

signals:
  void KeyValueChanged();

protected:
  void DataChanged() override;
  void ApplyEditable(bool editable) override;

private:
  class TListLink;
  void RebuildList();
  void ShowKey(const TZEKValue& key);
  void UserChose(int index);

  TListLink* FListLink;
  TZEKDataSource* FListSource = nullptr;
  std::string FKeyField;
  std::string FListField;
  int FListFieldIndex = 0;
  std::vector<TZEKValue> FKeys;
  QStandardItemModel* FItems;
  bool FSetting = false;
};

// Date, time or date-time editor (stand-in for the date-time editor of the grid pack). The
// value is the platform's day count; a null value shows blank. Bound, it writes every
// change into the field; unbound it is a picker.
class TZEKDBDateTimeEdit : public QDateTimeEdit, public TZEKDataControl {
  Q_OBJECT
public:
  enum class TKind { Date, Time, DateTime };

  explicit TZEKDBDateTimeEdit(QWidget* parent = nullptr);
  TKind Kind() const { return FKind; }
  void SetKind(TKind kind);
  // Format in the platform's notation: YYYY year, MM month, DD day, HH hour, NN minute,
  // SS second ("YYYY/MM/DD HH:NN"). Empty: the kind's default.
  const std::string& EditFormat() const { return FEditFormat; }
  void SetEditFormat(std::string format);

  bool IsNull() const;
  // Days since 1899-12-30 (0 when null). A time edit holds the time of day only; its
  // midnight is a time, shown as one.
  double Value() const;
  void SetValue(double days);
  void Clear();

  std::function<void()> OnChange;

protected:
  void DataChanged() override;
  void ApplyEditable(bool editable) override;
  // Typing: a blank editor starts from today at its first section; a separator typed right
  // after a section filled up (and moved on by itself) is taken as already typed.
  // "/" and "-" both stand for the format's date separator, typed or pasted.
  void keyPressEvent(QKeyEvent* event) override;
  QValidator::State validate(QString& input, int& pos) const override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  void ApplyFormat();
  // The format shows no date: the value is a time of day, 00:00:00 included.
  bool HoldsTimeOnly() const;
  void ApplyRange();
  // setDateTime, keeping a time-only editor's range.
  void SetShown(const QDateTime& value);
  QChar DateSeparator() const;
  void ToOwnSeparator(QString& text) const;
  void UserChanged(const QDateTime& value);
  void Show(const TZEKValue& value);
  // The calendar of a blank editor shows today's month.
  void CalendarAtToday();

  TKind FKind = TKind::DateTime;
  std::string FEditFormat;
  bool FSetting = false;
  bool FMovedOn = false;  // the last digit filled its section and moved to the next
};

// Number editor (stand-in for the number editor of the grid pack): takes digits, a sign
// and up to DecimalPlaces decimals (none for an integer field); blank is null. MinValue and
// MaxValue both 0 mean no range.
class TZEKDBNumberEdit : public QLineEdit, public TZEKDataControl {
  Q_OBJECT
public:
  explicit TZEKDBNumberEdit(QWidget* parent = nullptr);
  int DecimalPlaces() const { return FDecimalPlaces; }
  void SetDecimalPlaces(int places);
  double MinValue() const { return FMin; }
  double MaxValue() const { return FMax; }
  void SetRange(double minValue, double maxValue);

  bool IsNull() const;
  double Value() const;  // 0 when null
  void SetValue(double value);
  void Clear();
  bool Modified() const { return FPending; }

  std::function<void()> OnChange;

protected:
  void DataChanged() override;
  void ApplyEditable(bool editable) override;

private:
  void UpdateValidator();
  int Places() const;
  void UserEdited(const QString& text);
  void Leave();
  TZEKFieldDataLink::TWriteResult WriteText(const QString& text, bool quietConvert);
  bool Acceptable(const QString& text) const;

  int FDecimalPlaces = 2;
  double FMin = 0;
  double FMax = 0;
  bool FPending = false;
  QString FLastGood;  // unbound: the last complete entry
};

// A named look-up box bound to `field` of the source, listing `listField` of the list
// source keyed by the field of the same name (a search condition's venue, city, class).
TZEKDBLookupComboBox* ZEKNewDBLookup(QWidget* parent, const char* name, TZEKDataSource* source, const char* field,
                                     TZEKDataSource* list, const char* listField = "CNAME");
// A named date editor bound to `field` of the source.
TZEKDBDateTimeEdit* ZEKNewDBDate(QWidget* parent, const char* name, TZEKDataSource* source, const char* field);
// A named time-of-day editor, unbound.
TZEKDBDateTimeEdit* ZEKNewDBTime(QWidget* parent, const char* name);

// The windows name these after the editors of the grid pack.
using TDBDateTimeEditEh = TZEKDBDateTimeEdit;
using TDBNumberEditEh = TZEKDBNumberEdit;

}  // namespace zek
