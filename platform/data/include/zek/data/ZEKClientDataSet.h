#pragma once
// TZEKClientDataSet: an in-memory table with a cursor, editing, a change log, nested detail
// sets, filters, indexes, aggregates and calculated/lookup fields, loaded from and saved to
// data packets (ZEKPacket.h).
//
// Conventions
// - Field names compare without regard to letter case.
// - Values are read and written through TZEKField (FieldByName("STATUS").AsString()).
//   Writing needs the Edit or Insert state (or OnCalcFields for calculated fields).
// - An empty text written to a text field makes it null; a text longer than the field's
//   size in code page 936 bytes is refused.
// - The change log keeps, per changed row, its original values. Delta() is a change set
//   packet (see ZEKPacket.h for its layout). Data() holds the current rows without the log.
// - A change set loaded with SetData() becomes ordinary rows; each row keeps the state it
//   had in the change set, readable as UpdateStatus() (Unmodified for the original row of a
//   modification, Modified for the row of changed values, whose unchanged cells read null;
//   Inserted; Deleted) until the log is merged or new data is loaded.
// - Listeners (IZEKDataSetListener) hear about changes; nothing is sent while controls are
//   disabled, and EnableControls() sends one DataSetChanged. A post, a delete, a cancel or a
//   merge tells which rows changed (DataSetRowsChanged); opening, filtering, ordering and
//   other changes of many rows send DataSetChanged.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zek/data/ZEKFieldDef.h"
#include "zek/data/ZEKPacket.h"
#include "zek/data/ZEKValue.h"

namespace zek {

class TZEKClientDataSet;

enum class TZEKDataSetState { Inactive, Browse, Edit, Insert };

// What a listener is told.
enum class TZEKDataEvent {
  DataSetChanged,  // rows, their order or their number may have changed: re-read everything
  RecordChanged,   // a value of the current (edited) row changed; `field` is its index or -1
  Scrolled,        // the cursor moved to another row
  StateChanged,    // Browse / Edit / Insert / Inactive changed
  LayoutChanged    // the field list changed (new data, fields added)
};

// What a post, a delete, a cancel or a merge did to the rows the cursor can reach, told
// instead of DataSetChanged: the other rows kept their place and order. Positions are 0-based,
// as RowValue takes them.
struct TZEKRowChange {
  enum class TKind {
    Inserted,  // a row came at Row
    Removed,   // the row at Row went
    Changed,   // the values of rows Row .. Row + Count - 1 changed (Count 0: no row changed)
    Moved      // the row at From went to Row (its values may have changed too)
  };
  TKind Kind = TKind::Changed;
  int Row = 0;
  int Count = 1;
  int From = -1;
};

class IZEKDataSetListener {
public:
  virtual ~IZEKDataSetListener() = default;
  virtual void DataSetEvent(TZEKClientDataSet& dataSet, TZEKDataEvent event, int field) = 0;
  // Rows changed in place (see TZEKRowChange); the cursor may have moved as well. A listener
  // that does not take it hears DataSetChanged.
  virtual void DataSetRowsChanged(TZEKClientDataSet& dataSet, const TZEKRowChange& change) {
    (void)change;
    DataSetEvent(dataSet, TZEKDataEvent::DataSetChanged, -1);
  }
  // The data set is being destroyed: a listener must forget it (it is already removed).
  virtual void DataSetDestroyed(TZEKClientDataSet& dataSet) { (void)dataSet; }
};

using TZEKBookmark = std::uint64_t;  // 0 is no bookmark

struct TZEKIndexOptions {
  bool Descending = false;       // every field descending
  bool CaseInsensitive = false;  // ASCII letters compared without case
};

struct TZEKLocateOptions {
  bool CaseInsensitive = false;
  bool PartialKey = false;  // texts match when they start with the value
};

// Flags of GetGroupState.
namespace ZEKGroupPos {
constexpr int First = 1;
constexpr int Middle = 2;
constexpr int Last = 4;
}  // namespace ZEKGroupPos

// A handle on one field of a data set; reads and writes the active row (the current row,
// the edited row, or the row being calculated or filtered in an event).
class TZEKField {
public:
  TZEKField(TZEKClientDataSet* dataSet, int index, bool aggregate = false)
      : ds_(dataSet), index_(index), aggregate_(aggregate) {}

  int Index() const { return index_; }
  bool IsAggregate() const { return aggregate_; }
  const std::string& FieldName() const;
  const TZEKFieldDef& Def() const;
  TZEKFieldType DataType() const { return Def().Type; }
  TZEKFieldKind FieldKind() const { return Def().Kind; }
  int Size() const { return Def().Size; }
  const std::string& DisplayLabel() const { return Def().ShownLabel(); }
  bool Visible() const { return Def().Visible; }
  bool ReadOnly() const { return Def().ReadOnly; }
  bool Required() const { return Def().Required; }
  std::uint8_t ProviderFlags() const { return Def().ProviderFlags; }
  void SetVisible(bool v);
  void SetReadOnly(bool v);
  void SetRequired(bool v);
  void SetDisplayLabel(std::string v);
  void SetProviderFlags(std::uint8_t v);

  TZEKValue Value() const;
  bool IsNull() const { return Value().IsNull(); }
  std::string AsString() const { return Value().AsString(); }
  std::int64_t AsInteger() const { return Value().AsInteger(); }
  double AsFloat() const { return Value().AsFloat(); }
  std::int64_t AsCurrency() const { return Value().AsCurrency(); }  // ten-thousandths
  bool AsBoolean() const { return Value().AsBoolean(); }
  double AsDateTime() const { return Value().AsDateTime(); }
  // The value before the pending changes of the current row (its current value when unchanged).
  TZEKValue OldValue() const;

  void SetValue(const TZEKValue& v);
  void SetAsString(std::string_view v);
  void SetAsInteger(std::int64_t v) { SetValue(TZEKValue::Int(v)); }
  void SetAsFloat(double v) { SetValue(TZEKValue::Float(v)); }
  void SetAsCurrency(std::int64_t tenThousandths) { SetValue(TZEKValue::Currency(tenThousandths)); }
  void SetAsBoolean(bool v) { SetValue(TZEKValue::Bool(v)); }
  void SetAsDateTime(double days) { SetValue(TZEKValue::DateTime(days)); }
  void Clear() { SetValue(TZEKValue::Null()); }

  // The detail data set of a DataSet field (created on first use when no detail data set was
  // linked with SetDataSetField); it follows this data set's current row.
  TZEKClientDataSet& NestedDataSet() const;

private:
  TZEKClientDataSet* ds_;
  int index_;
  bool aggregate_;
};

class TZEKClientDataSet {
public:
  TZEKClientDataSet();
  explicit TZEKClientDataSet(std::string name);
  ~TZEKClientDataSet();
  TZEKClientDataSet(const TZEKClientDataSet&) = delete;
  TZEKClientDataSet& operator=(const TZEKClientDataSet&) = delete;

  const std::string& Name() const;
  void SetName(std::string name);

  // ---- fields ----
  // Declares a field before the set is opened (persistent field). Data fields must then be
  // found in every packet loaded; calculated, internal-calculated and lookup fields are the
  // set's own. Adding fields to an open set closes it.
  TZEKField AddField(const TZEKFieldDef& def);
  void ClearFields();
  int FieldCount() const;
  TZEKField Fields(int index);
  TZEKField FieldByName(std::string_view name);  // throws EZEKDataError naming the field
  int FieldIndex(std::string_view name) const;   // -1 when absent
  bool HasField(std::string_view name) const { return FieldIndex(name) >= 0 || AggregateIndex(name) >= 0; }
  const TZEKFieldDef& FieldDef(int index) const;
  TZEKFieldDef& FieldDefMutable(int index);

  // Maintained aggregate, e.g. AddAggregate("TotalMoney", "sum(Money)", 3, "MyIndex"). With a
  // grouping level above 0 it is computed over the rows that share the first `level` fields of
  // the named index with the current row, and is null unless that index is current.
  TZEKField AddAggregate(std::string name, std::string expression, int groupingLevel = 0,
                         std::string indexName = std::string());
  int AggregateIndex(std::string_view name) const;
  TZEKValue AggregateValue(std::string_view name);

  // ---- opening and packets ----
  void CreateDataSet();                 // empty set from the declared fields
  void SetData(std::string_view packet);  // empty bytes close the set
  void SetPacket(const TZEKPacket& packet);
  std::string Data() const;             // current rows as a data packet, without the log
  TZEKPacket DataPacket() const;
  std::string Delta() const;            // the change log as a change set packet
  TZEKPacket DeltaPacket() const;
  void Close();
  bool Active() const;
  void EmptyDataSet();                  // removes every row and the change log
  // Appends and posts one row from values in data-field order.
  void AppendRecord(const std::vector<TZEKValue>& values);

  // ---- change log ----
  int ChangeCount() const;              // changed rows, nested ones included
  void MergeChangeLog();
  void CancelUpdates();
  TZEKRowState UpdateStatus() const;    // of the current row

  // ---- cursor ----
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);
  bool Eof() const;
  bool Bof() const;
  bool IsEmpty() const;
  int RecordCount() const;   // rows the cursor can reach (after filtering)
  int RecNo() const;         // 1-based; -1 without a current row
  // Value of a field in the row at a cursor position (0-based, below RecordCount) without
  // moving the cursor; the row being edited shows its edited values. For item models.
  TZEKValue RowValue(int row, int field);
  void SetRecNo(int recNo);
  TZEKBookmark GetBookmark() const;
  void GotoBookmark(TZEKBookmark bookmark);  // throws when the row is gone or filtered out
  bool BookmarkValid(TZEKBookmark bookmark) const;
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const;
  // Re-reads calculated fields and re-applies filter and order (after an outside change that
  // OnCalcFields or OnFilterRecord depend on).
  void Refresh();

  // ---- editing ----
  TZEKDataSetState State() const;
  void Edit();    // on an empty set: Insert()
  void Insert();  // new row before the current one
  void Append();  // new row at the end
  void Post();
  void Cancel();
  void Delete();
  bool Modified() const;  // the edited row has unposted changes
  // Posts a pending edit when it changed something, otherwise cancels it.
  void CheckBrowseMode();

  // ---- events ----
  // Runs when the set has been opened on new rows (SetData, SetPacket, CreateDataSet), at its
  // first row; not when a nested set follows its master to another row.
  std::function<void(TZEKClientDataSet&)> AfterOpen;
  std::function<void(TZEKClientDataSet&)> BeforePost;
  std::function<void(TZEKClientDataSet&)> AfterPost;
  std::function<void(TZEKClientDataSet&)> OnNewRecord;
  std::function<void(TZEKClientDataSet&)> BeforeDelete;
  std::function<void(TZEKClientDataSet&)> AfterScroll;
  std::function<void(TZEKClientDataSet&)> OnCalcFields;
  // Returns whether the row being filtered is accepted (it is the active row meanwhile).
  std::function<bool(TZEKClientDataSet&)> OnFilterRecord;

  // ---- filters ----
  void SetFilter(std::string text);  // parsed at once; a malformed text throws naming it
  const std::string& Filter() const;
  void SetFiltered(bool on);         // applies the filter text and OnFilterRecord
  bool Filtered() const;

  // ---- indexes ----
  // ";"-separated fields; a field may be followed by " DESC" to sort it descending.
  void SetIndexFieldNames(std::string names);
  const std::string& IndexFieldNames() const;
  void AddIndex(std::string name, std::string fields, TZEKIndexOptions options = {},
                std::string descFields = std::string(), int groupingLevel = 0);
  void DeleteIndex(std::string_view name);
  bool HasIndex(std::string_view name) const;
  void SetIndexName(std::string name);  // "" = natural order
  const std::string& IndexName() const;
  // Position of the current row in its group of the current index at the level
  // (ZEKGroupPos flags; First|Last for a group of one). Level 0 is the whole set.
  int GetGroupState(int level);

  // ---- searching ----
  bool Locate(std::string_view fields, const std::vector<TZEKValue>& values, TZEKLocateOptions options = {});
  bool Locate(std::string_view field, const TZEKValue& value, TZEKLocateOptions options = {});
  // Value of resultField in the first row whose key fields equal the values; null when none.
  // The cursor does not move.
  TZEKValue Lookup(std::string_view keyFields, const std::vector<TZEKValue>& values,
                   std::string_view resultField);
  // Exact search on the leading fields of the current index; a failed search keeps the cursor.
  bool FindKey(const std::vector<TZEKValue>& values);
  // Moves to the first row whose key is at or after the values.
  void FindNearest(const std::vector<TZEKValue>& values);

  // ---- nested data sets ----
  // Makes this set the detail of `master`'s DataSet field: it then shows the detail rows of
  // the master's current row, and its changes travel in the master's Delta.
  void SetDataSetField(TZEKClientDataSet* master, std::string_view fieldName);
  TZEKClientDataSet* Master() const;
  // Fields copied from the master's current row into every new detail row (";"-separated,
  // same names in both sets). Empty by default.
  void SetLinkFields(std::string names);

  // ---- listeners ----
  void AddListener(IZEKDataSetListener* listener);
  void RemoveListener(IZEKDataSetListener* listener);

  struct TImpl;

private:
  friend class TZEKField;
  std::unique_ptr<TImpl> d_;
};

}  // namespace zek
