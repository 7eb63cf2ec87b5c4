// Fields of a client data set: the field list over a packet's layout, reading cells
// (calculated and lookup ones included) and writing them through TZEKField.
#include <algorithm>

#include "ZEKDataSetImpl.h"
#include "zek/foundation/cp936.h"

namespace zek {

// The first match in list order wins; -1 means not found.
int TZEKClientDataSet::TImpl::ResolveField(std::string_view n) const {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (ZEKSameName(fields[i].def.Name, n)) return static_cast<int>(i);
  return -1;
}

int TZEKClientDataSet::TImpl::FieldOrFail(std::string_view n) const {
  int i = ResolveField(n);
  if (i < 0) Fail("Field '" + std::string(n) + "' not found");
  return i;
}

// A record's calculated values hold as long as its calcGen equals the data set's. Raising the data
// set's counter makes all records stale at once, setting a record's own to 0 just that one.
void TZEKClientDataSet::TImpl::EnsureCalc(TRecord* r) {
  if (r->XSize() != extraCount) {
    r->X().resize(extraCount, TZEKValue::Null());
    r->calcGen = 0;
  }
  if (r->calcGen == calcGen) return;
  // Marked as done before the handler runs, so a nested call for the same record returns at once
  // instead of recursing.
  r->calcGen = calcGen;
  // Only Calculated fields are cleared; InternalCalc values share the same storage and must
  // survive.
  for (const TFieldInfo& f : fields)
    if (f.def.Kind == TZEKFieldKind::Calculated) r->X()[static_cast<std::size_t>(f.slot)] = TZEKValue::Null();
  if (!self->OnCalcFields) return;
  TRecord* saved = calcRec;
  // While calcRec is set, SetValue writes into this record. The earlier value is put back even on
  // an exception, since calculating one row may set off the calculation of another.
  calcRec = r;
  try {
    self->OnCalcFields(*self);
  } catch (...) {
    calcRec = saved;
    throw;
  }
  calcRec = saved;
}

// The key values are collected in the order of KeyFields, which has to match LookupKeyFields. A
// single null or unknown key makes the result null without searching.
TZEKValue TZEKClientDataSet::TImpl::LookupValue(TRecord* r, const TZEKFieldDef& def) {
  if (def.LookupDataSet == nullptr || !def.LookupDataSet->Active()) return TZEKValue::Null();
  std::vector<std::string> keys = ZEKSplitFieldNames(def.KeyFields);
  std::vector<TZEKValue> vals;
  for (const std::string& k : keys) {
    int idx = ResolveField(k);
    if (idx < 0) return TZEKValue::Null();
    const TZEKValue& v = Read(r, idx);
    if (v.IsNull()) return TZEKValue::Null();
    vals.push_back(v);
  }
  return def.LookupDataSet->Lookup(def.LookupKeyFields, vals, def.LookupResultField);
}

// Declared fields come first in their own order, then the remaining packet columns, hidden if
// anything was declared. A data field's slot is its column in the packet, another field's slot a
// place among the extras. Declared Total (calculated) and Price over a packet with Id, Price gives
// Total slot 0 in the extras, Price slot 1 and a hidden Id slot 0.
void TZEKClientDataSet::TImpl::SetupFields(std::vector<TZEKFieldDef> newLayout) {
  bool anyPersistent = false;
  for (const TFieldInfo& f : fields)
    if (f.persistent) anyPersistent = true;
  std::vector<TFieldInfo> nf;
  nf.reserve(fields.size() + newLayout.size());
  std::vector<bool> used(newLayout.size(), false);
  // Numbers the nested columns among themselves: Id, Lines (nested), Note, Parts (nested) gives
  // -1, 0, -1, 1.
  std::vector<int> nestedOrdinal(newLayout.size(), -1);
  {
    int k = 0;
    for (std::size_t i = 0; i < newLayout.size(); ++i)
      if (newLayout[i].Type == TZEKFieldType::DataSet) nestedOrdinal[i] = k++;
  }
  int extra = 0;
  for (const TFieldInfo& f : fields) {
    if (!f.persistent) continue;
    TFieldInfo n = f;
    if (f.def.Kind == TZEKFieldKind::Data) {
      int idx = ZEKFindField(newLayout, f.def.Name);
      // The new list is still built on the side here, so a declared field missing from the packet
      // leaves the old fields in place.
      if (idx < 0) Fail("Field '" + f.def.Name + "' not found");
      used[static_cast<std::size_t>(idx)] = true;
      n.slot = idx;
      n.nested = nestedOrdinal[static_cast<std::size_t>(idx)];
      if (newLayout[static_cast<std::size_t>(idx)].Type == TZEKFieldType::DataSet) {
        n.def.Type = TZEKFieldType::DataSet;
        n.def.Fields = newLayout[static_cast<std::size_t>(idx)].Fields;
      }
    } else {
      n.slot = extra++;
    }
    nf.push_back(std::move(n));
  }
  for (std::size_t i = 0; i < newLayout.size(); ++i) {
    if (used[i]) continue;
    TFieldInfo n;
    n.def = newLayout[i];
    n.def.Kind = TZEKFieldKind::Data;
    if (anyPersistent) n.def.Visible = false;
    n.slot = static_cast<int>(i);
    n.nested = nestedOrdinal[i];
    nf.push_back(std::move(n));
  }
  fields = std::move(nf);
  layout = std::move(newLayout);
  extraCount = static_cast<std::size_t>(extra);
  // Lets PacketFields tell whether a detail was bound under the present field list.
  ++fieldsGen;
  // Field positions may have shifted, so aggregate expressions are parsed again at their next use.
  for (TAggregate& a : aggs) a.parsed = false;
}

// Starts from the layout so that the order matches the stored columns, then lays the live
// definitions over it. Type and nested fields stay those of the layout, unless a detail bound
// under the current field list supplies its own. The lookup pointer is cleared, as it means
// nothing outside this process.
std::vector<TZEKFieldDef> TZEKClientDataSet::TImpl::PacketFields() const {
  std::vector<TZEKFieldDef> out = layout;
  for (const TFieldInfo& f : fields) {
    if (f.def.Kind != TZEKFieldKind::Data || f.slot < 0 || f.slot >= static_cast<int>(out.size())) continue;
    TZEKFieldDef d = f.def;
    d.LookupDataSet = nullptr;
    d.Fields = out[static_cast<std::size_t>(f.slot)].Fields;
    d.Type = out[static_cast<std::size_t>(f.slot)].Type;
    if (d.Type == TZEKFieldType::DataSet) {
      for (const TDetailLink& l : details)
        if (ZEKSameName(l.fieldName, f.def.Name) && l.ds->d_->boundGen == fieldsGen && !l.ds->d_->layout.empty())
          d.Fields = l.ds->d_->PacketFields();
    }
    out[static_cast<std::size_t>(f.slot)] = std::move(d);
  }
  return out;
}

// A nested field without fields of its own collects the declared ones from the details linked to
// it by name, down through deeper levels. If several details share the field, the first definition
// of a name is kept.
std::vector<TZEKFieldDef> TZEKClientDataSet::TImpl::DeclaredLayout(bool persistentOnly) const {
  std::vector<TZEKFieldDef> lay;
  for (const TFieldInfo& f : fields) {
    if (f.def.Kind != TZEKFieldKind::Data || (persistentOnly && !f.persistent)) continue;
    TZEKFieldDef def = f.def;
    def.LookupDataSet = nullptr;
    if (def.Type == TZEKFieldType::DataSet && def.Fields.empty()) {
      for (const TDetailLink& l : details) {
        if (!ZEKSameName(l.fieldName, def.Name)) continue;
        for (TZEKFieldDef& nd : l.ds->d_->DeclaredLayout(true))
          if (ZEKFindField(def.Fields, nd.Name) < 0) def.Fields.push_back(std::move(nd));
      }
    }
    lay.push_back(std::move(def));
  }
  return lay;
}

// ---------------------------------------------------------------------------------------------
// TZEKField

const std::string& TZEKField::FieldName() const { return Def().Name; }

// The handle holds a position, not a pointer, so fetch it again after the field list changes: the
// same index may then mean another field.
const TZEKFieldDef& TZEKField::Def() const {
  auto& d = *ds_->d_;
  if (aggregate_) return d.aggs.at(static_cast<std::size_t>(index_)).def;
  return d.fields.at(static_cast<std::size_t>(index_)).def;
}

void TZEKField::SetVisible(bool v) {
  ds_->FieldDefMutable(index_).Visible = v;
  ds_->d_->Notify(TZEKDataEvent::LayoutChanged);
}
void TZEKField::SetReadOnly(bool v) { ds_->FieldDefMutable(index_).ReadOnly = v; }
void TZEKField::SetRequired(bool v) { ds_->FieldDefMutable(index_).Required = v; }
void TZEKField::SetDisplayLabel(std::string v) {
  ds_->FieldDefMutable(index_).DisplayLabel = std::move(v);
  ds_->d_->Notify(TZEKDataEvent::LayoutChanged);
}
void TZEKField::SetProviderFlags(std::uint8_t v) { ds_->FieldDefMutable(index_).ProviderFlags = v; }

TZEKValue TZEKField::Value() const {
  auto& d = *ds_->d_;
  if (aggregate_) return ds_->AggregateValue(Def().Name);
  return d.Read(d.ActiveRec(), index_);
}

// Gives the value before the first logged change if there is one, else the stored value. Loaded as
// 10, posted as 12 and now being edited to 15, the field still answers 10. A new row without
// originals gives null.
TZEKValue TZEKField::OldValue() const {
  auto& d = *ds_->d_;
  if (aggregate_) return Value();
  const auto& f = d.fields.at(static_cast<std::size_t>(index_));
  TRecord* r = d.state == TZEKDataSetState::Edit ? d.editRec : d.Current();
  if (f.def.Kind == TZEKFieldKind::Data && r != nullptr && r->HasOrig() && f.slot >= 0 &&
      f.slot < static_cast<int>(r->Orig().size()))
    return r->Orig()[static_cast<std::size_t>(f.slot)];
  if (d.state == TZEKDataSetState::Insert) return TZEKValue::Null();
  return d.Read(r, index_);
}

void TZEKField::SetAsString(std::string_view v) { SetValue(TZEKValue::Text(std::string(v))); }

// The value is converted and checked before the state is looked at, and nothing is stored until
// both have passed. A failed call thus leaves the record as it was.
void TZEKField::SetValue(const TZEKValue& value) {
  auto& d = *ds_->d_;
  if (aggregate_) d.Fail("Field '" + Def().Name + "' cannot be modified");
  auto& f = d.fields.at(static_cast<std::size_t>(index_));
  const TZEKFieldDef& def = f.def;

  TZEKValue nv;
  if (value.IsNull()) {
    nv = TZEKValue::Null();
  } else if (def.IsText()) {
    std::string s = value.Kind() == TZEKValueKind::Text ? std::string(value.RawText()) : value.AsString();
    // Empty text becomes null, so a required text field cannot be satisfied with it.
    if (s.empty()) {
      nv = TZEKValue::Null();
    } else {
      std::size_t len;
      try {
        // Size limits bytes in code page 936, not characters: two Chinese characters and one Latin
        // letter make 5, too long for Size 4. Memo fields and Size 0 have no limit, but their text
        // must still be encodable.
        len = ZEKCp936Length(s);
      } catch (const ECp936Error&) {
        d.Fail("Text for field '" + def.Name + "' cannot be written in code page 936");
      }
      if (def.Type != TZEKFieldType::Memo && def.Size > 0 && len > static_cast<std::size_t>(def.Size))
        d.Fail("Text for field '" + def.Name + "' is " + std::to_string(len) + " bytes long, the field holds " +
               std::to_string(def.Size));
      nv = TZEKValue::Text(std::move(s));
    }
  } else if (def.Type == TZEKFieldType::DataSet) {
    d.Fail("Field '" + def.Name + "' holds a nested data set");
  } else {
    try {
      nv = ZEKCoerce(value, def.Type);
    } catch (const EZEKConvertError& e) {
      throw EZEKConvertError("字段 '" + def.Name + "': " + e.what());
    }
  }

  // Inside OnCalcFields no edit mode is needed. The result goes to the record being calculated,
  // without setting modified or sending an event.
  if (d.calcRec != nullptr) {
    if (def.Kind != TZEKFieldKind::Calculated && def.Kind != TZEKFieldKind::InternalCalc)
      d.Fail("Field '" + def.Name + "' cannot be modified while calculating");
    d.calcRec->X()[static_cast<std::size_t>(f.slot)] = std::move(nv);
    return;
  }
  if (d.state != TZEKDataSetState::Edit && d.state != TZEKDataSetState::Insert)
    d.Fail("Data set not in edit or insert mode (field '" + def.Name + "')");
  if (def.Kind == TZEKFieldKind::Lookup || def.Kind == TZEKFieldKind::Calculated || def.ReadOnly)
    d.Fail("Field '" + def.Name + "' cannot be modified");
  TRecord* r = d.buf.get();
  if (def.Kind == TZEKFieldKind::Data) {
    r->v.Set(static_cast<std::size_t>(f.slot), nv);
  } else {
    if (r->XSize() != d.extraCount) r->X().resize(d.extraCount, TZEKValue::Null());
    r->X()[static_cast<std::size_t>(f.slot)] = std::move(nv);
  }
  d.modified = true;
  // Calculated fields may depend on this one, so they are worked out again at the next read.
  r->calcGen = 0;
  d.Notify(TZEKDataEvent::RecordChanged, index_);
}

// ---------------------------------------------------------------------------------------------
// The field list of TZEKClientDataSet

TZEKField TZEKClientDataSet::AddField(const TZEKFieldDef& def) {
  if (def.Name.empty()) d_->Fail("A field needs a name");
  if (d_->active) Close();
  // Fields taken from an earlier packet go; declared ones stay.
  d_->fields.erase(std::remove_if(d_->fields.begin(), d_->fields.end(),
                                  [](const TImpl::TFieldInfo& f) { return !f.persistent; }),
                   d_->fields.end());
  // Checked after the packet fields are gone, so a declared field may reuse the name of one of
  // them.
  if (d_->ResolveField(def.Name) >= 0) d_->Fail("Duplicate field name '" + def.Name + "'");
  TImpl::TFieldInfo f;
  f.def = def;
  f.persistent = true;
  d_->fields.push_back(std::move(f));
  ++d_->fieldsGen;
  return TZEKField(this, static_cast<int>(d_->fields.size()) - 1);
}

void TZEKClientDataSet::ClearFields() {
  Close();
  d_->fields.clear();
  d_->layout.clear();
  ++d_->fieldsGen;
}

int TZEKClientDataSet::FieldCount() const { return static_cast<int>(d_->fields.size()); }

TZEKField TZEKClientDataSet::Fields(int index) {
  if (index < 0 || index >= FieldCount()) d_->Fail("Field index " + std::to_string(index) + " out of range");
  return TZEKField(this, index);
}

// Real fields are searched before aggregates.
TZEKField TZEKClientDataSet::FieldByName(std::string_view name) {
  int i = d_->ResolveField(name);
  if (i >= 0) return TZEKField(this, i);
  int a = AggregateIndex(name);
  if (a >= 0) return TZEKField(this, a, true);
  d_->Fail("Field '" + std::string(name) + "' not found");
}

int TZEKClientDataSet::FieldIndex(std::string_view name) const { return d_->ResolveField(name); }

const TZEKFieldDef& TZEKClientDataSet::FieldDef(int index) const {
  if (index < 0 || index >= FieldCount()) d_->Fail("Field index " + std::to_string(index) + " out of range");
  return d_->fields[static_cast<std::size_t>(index)].def;
}

TZEKFieldDef& TZEKClientDataSet::FieldDefMutable(int index) {
  if (index < 0 || index >= FieldCount()) d_->Fail("Field index " + std::to_string(index) + " out of range");
  return d_->fields[static_cast<std::size_t>(index)].def;
}

}  // namespace zek
