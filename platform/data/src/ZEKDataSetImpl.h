#pragma once
// The private state of a client data set and the operations its parts share. Each part has
// a file of its own:
//   ZEKDataStore.cpp, ZEKChangeLog.cpp  rows and their pending changes (ZEKDataStore.h)
//   ZEKDataSetFields.cpp                field list, cell reads, calculated and lookup fields
//   ZEKDataSetView.cpp                  the view: rows the cursor reaches, filter and index
//   ZEKDataSetSearch.cpp                Locate, Lookup, FindKey
//   ZEKDataSetAggregates.cpp            maintained aggregates and grouping levels
//   ZEKDataSetNested.cpp                detail sets following their master's row
//   ZEKClientDataSet.cpp                opening, cursor, editing, listeners
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ZEKDataStore.h"
#include "ZEKSortKey.h"
#include "zek/data/ZEKClientDataSet.h"
#include "zek/data/ZEKExpression.h"

namespace zek {

using dataset_internal::NullValue;
using dataset_internal::TRecord;
using dataset_internal::TStore;

struct TZEKClientDataSet::TImpl : public IZEKFieldResolver {
  struct TFieldInfo {
    TZEKFieldDef def;
    bool persistent = false;
    int slot = -1;    // data: index in TRecord::v; others: index in TRecord::x
    int nested = -1;  // DataSet fields: index in TRecord::details
  };
  struct TIndexDef {
    std::string name;
    std::string fields;
    TZEKIndexOptions options;
    std::string descFields;
    int grouping = 0;
  };
  struct TActiveIndex {
    bool on = false;
    std::vector<int> fields;
    std::vector<bool> desc;
    bool ci = false;
  };
  struct TAggregate {
    TZEKFieldDef def;
    std::string text;
    int level = 0;
    std::string indexName;
    TZEKExpression expr;
    bool parsed = false;
  };
  struct TDetailLink {
    std::string fieldName;
    TZEKClientDataSet* ds;
  };

  class TRecSource : public IZEKValueSource {
  public:
    TRecSource(TImpl* d, TRecord* r) : d_(d), r_(r) {}
    const TZEKValue& FieldValue(int field) const override { return d_->Read(r_, field); }

  private:
    TImpl* d_;
    TRecord* r_;
  };

  explicit TImpl(TZEKClientDataSet* s) : self(s), store(std::make_shared<TStore>()) {}

  TZEKClientDataSet* self;
  std::string name;
  std::vector<TFieldInfo> fields;
  std::vector<TZEKFieldDef> layout;  // data cells of a row of this level
  std::size_t extraCount = 0;
  std::uint64_t fieldsGen = 1;
  bool active = false;
  TZEKDataSetState state = TZEKDataSetState::Inactive;
  std::shared_ptr<TStore> store;
  std::vector<TRecord*> view;
  int cur = -1;
  bool bof = true, eof = true;

  std::unique_ptr<TRecord> buf;  // the row being edited or inserted
  TRecord* editRec = nullptr;
  TRecord* insertBefore = nullptr;
  bool modified = false;
  TRecord* calcRec = nullptr;
  TRecord* filterRec = nullptr;
  std::uint64_t calcGen = 1;
  int disableCount = 0;
  std::vector<IZEKDataSetListener*> listeners;
  std::vector<TZEKValue> cellSlots;  // data cells as Read last unpacked them, per field
  std::string keyA, keyB;            // keys being compared

  std::string filterText;
  TZEKExpression filterExpr;
  bool filterParsed = true;
  bool filterPure = true;  // reads data fields only
  bool filtered = false;
  std::uint64_t viewGen = 0;   // store generation the view was built from
  bool viewByHandler = false;  // OnFilterRecord took part in building the view

  std::string indexFieldNames;
  std::string indexName;
  std::vector<TIndexDef> indexes;
  TActiveIndex index;

  std::vector<TAggregate> aggs;

  TZEKClientDataSet* master = nullptr;
  std::string masterField;
  std::uint64_t boundGen = 0;
  std::vector<std::string> linkFields;
  std::vector<TDetailLink> details;
  std::vector<std::unique_ptr<TZEKClientDataSet>> ownedDetails;

  // ---- helpers ----

  [[noreturn]] void Fail(const std::string& what) const {
    throw EZEKDataError(name.empty() ? what : name + ": " + what);
  }

  void CheckActive() const {
    if (!active) Fail("数据集已关闭, 无法执行此操作");
  }

  TRecord* Current() const { return cur >= 0 && cur < static_cast<int>(view.size()) ? view[static_cast<std::size_t>(cur)] : nullptr; }

  TRecord* ActiveRec() const {
    if (calcRec) return calcRec;
    if (filterRec) return filterRec;
    if (state == TZEKDataSetState::Edit || state == TZEKDataSetState::Insert) return buf.get();
    return Current();
  }

  // ---- listeners, cursor, opening (ZEKClientDataSet.cpp) ----

  void Notify(TZEKDataEvent e, int field = -1);
  // Rows of the view changed while the others kept their place (see TZEKRowChange).
  void NotifyRows(const TZEKRowChange& change);
  void Scrolled();
  void Activate(std::vector<TZEKFieldDef> newLayout, std::shared_ptr<TStore> st);

  // ---- fields (ZEKDataSetFields.cpp) ----

  int ResolveField(std::string_view n) const override;
  int FieldOrFail(std::string_view n) const;
  void EnsureCalc(TRecord* r);
  TZEKValue LookupValue(TRecord* r, const TZEKFieldDef& def);

  // The value of a field in a row: data cells as stored, calculated cells computed once per
  // calculation round, lookups read anew.
  const TZEKValue& Read(TRecord* r, int i) {
    if (r == nullptr || i < 0 || i >= static_cast<int>(fields.size())) return NullValue();
    TFieldInfo& f = fields[static_cast<std::size_t>(i)];
    switch (f.def.Kind) {
      case TZEKFieldKind::Data: {
        if (f.def.Type == TZEKFieldType::DataSet || f.slot < 0) return NullValue();
        // Rows keep their cells packed: the value is unpacked into the field's own slot,
        // valid until the field is read again.
        if (cellSlots.size() != fields.size()) cellSlots.resize(fields.size());
        TZEKValue& out = cellSlots[static_cast<std::size_t>(i)];
        out = r->v[static_cast<std::size_t>(f.slot)];
        if (out.IsUnassigned()) return NullValue();
        return out;
      }
      case TZEKFieldKind::Calculated:
      case TZEKFieldKind::InternalCalc:
        EnsureCalc(r);
        return r->X()[static_cast<std::size_t>(f.slot)];
      case TZEKFieldKind::Lookup: {
        if (r->XSize() != extraCount) r->X().resize(extraCount, TZEKValue::Null());
        TZEKValue& out = r->X()[static_cast<std::size_t>(f.slot)];
        out = LookupValue(r, f.def);
        return out;
      }
    }
    return NullValue();
  }

  // Builds the field list over a data layout: persistent fields keep their settings (data
  // ones must be in the layout), layout fields without a persistent field are added.
  void SetupFields(std::vector<TZEKFieldDef> newLayout);

  // Field definitions of this level as they travel in packets (the settings of the fields
  // that hold each cell; nested ones from the linked detail set when there is one).
  std::vector<TZEKFieldDef> PacketFields() const;

  // Data fields as declared, for CreateDataSet. A DataSet field declared without its
  // detail fields takes the declared fields of the detail sets linked to it, down every
  // level (a window declares each level on its own set).
  std::vector<TZEKFieldDef> DeclaredLayout(bool persistentOnly) const;

  // ---- the view: filter and index (ZEKDataSetView.cpp) ----

  bool FilterActive() const;
  bool Accept(TRecord* r);
  // A row's key in the current index (memcmp order), into `out`. Rows keep no keys: the
  // view is in key order, and a key is built again where one is compared.
  const std::string& BuildKey(TRecord* r, std::string& out);

  // Compares the first `parts` parts of two keys.
  int CompareKeys(const std::string& a, const std::string& b, std::size_t parts) const;
  // The same for two rows.
  int CompareRowKeys(TRecord* a, TRecord* b, std::size_t parts);

  bool Less(TRecord* a, TRecord* b);

  // Sorting compares a 16-byte key prefix held inline first; the whole keys of a sort lie
  // in one block of their own.
  struct TSortEntry {
    std::uint64_t p0, p1;
    TRecord* r;
    std::uint32_t at, size;  // the key in the sort's key block
  };

  // Builds the row's key at the end of `keys` and its entry.
  TSortEntry SortEntry(TRecord* r, std::string& keys);

  // Sorts the entries by key and makes them the view.
  void SortIntoView(std::vector<TSortEntry>& entries, const std::string& keys);

  // Puts the cursor on `keep` when it is in the view, else on the first row.
  void PlaceCursor(TRecord* keep);

  // Filters the store's rows and orders them. A row's key is built right after the filter
  // took it, while its cells are still in the cache.
  void RebuildView(TRecord* keep);

  // Whether the view holds exactly the rows the filter would take now, so that a new order
  // or a narrower filter can work on the view instead of every row. Not when the store was
  // changed through another set, nor when OnFilterRecord or a calculated or lookup field
  // takes part: their answers may have changed meanwhile.
  bool ViewRowsCurrent() const;

  // A new order over the same rows.
  void ResortView(TRecord* keep);

  // The filter switched on over a view of every row: drops the rows it refuses, keeping
  // the order.
  void FilterView(TRecord* keep);

  // The store changed through this set: a view that was current stays current.
  void StoreChanged(bool& wasCurrent) {
    wasCurrent = viewGen == store->gen;
    store->Touch();
  }
  void ViewFollowed(bool wasCurrent) {
    if (wasCurrent) viewGen = store->gen;
  }

  // Puts a changed or new row at its place in the view (or drops it when filtered out) and
  // the cursor on it. Returns what that did to the view's rows.
  TZEKRowChange Reposition(TRecord* r, int oldPos);

  void ParseFilter();
  void ResolveIndex();
  void ParseFilterQuiet();
  void ResolveIndexQuiet();

  // An index is chosen either by field names or by name: the choice takes `value` and the other
  // is cleared. A choice that does not resolve throws and leaves both as they were.
  void ChangeIndex(std::string& choice, std::string& other, std::string value);

  // ---- nested sets (ZEKDataSetNested.cpp) ----

  void BindDetails();

  // For a detail set: show the detail rows of the master's current row.
  void BindToMaster();

  // Leaves the master's list of detail sets (the master link itself stays).
  void UnlinkFromMaster();

  // A posted or deleted detail row changes its master's row: a browsing master (and its own
  // masters) goes into Edit, so the master's fields can still be written and posted after its
  // detail rows, as the windows do.
  void MastersFollowDetailChange();

  TRecord* ActiveRecForDetail() const {
    if ((state == TZEKDataSetState::Edit || state == TZEKDataSetState::Insert) && buf) return buf.get();
    return Current();
  }

  // A detail row needs a posted master row to live in.
  void EnsureMasterRow();
};

}  // namespace zek
