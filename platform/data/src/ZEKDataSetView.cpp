// The view of a client data set: the rows the cursor reaches, after the filter, in the order
// of the current index.
#include <algorithm>
#include <cstring>

#include "ZEKDataSetImpl.h"

namespace zek {

using dataset_internal::AppendKeyPart;
using dataset_internal::KeyPrefixLen;

// Builds and maintains the view, the list of store rows the cursor moves over. RebuildView passes
// the store's rows through Accept and, with an index on, sorts them by byte keys; ResortView and
// FilterView rework the existing view when ViewRowsCurrent allows it, and Reposition moves a
// single row. ParseFilter and ResolveIndex turn the filter text and index choice into field
// positions, so both must run again when the field list changes. The public setters put the former
// choice back when a new one fails to resolve.
bool TZEKClientDataSet::TImpl::FilterActive() const { return filtered && (!filterExpr.Empty() || self->OnFilterRecord); }

// The expression is tried first, so the handler is called only for rows it lets through.
bool TZEKClientDataSet::TImpl::Accept(TRecord* r) {
  if (!filterExpr.Empty()) {
    TRecSource src(this, r);
    if (!filterExpr.Matches(src)) return false;
  }
  if (self->OnFilterRecord) {
    TRecord* saved = filterRec;
    // While filterRec is set, ActiveRec returns the row under test, so the handler can read its
    // fields through the set itself. The former value is put back even on an exception; otherwise
    // later reads would stay on this row.
    filterRec = r;
    bool ok;
    try {
      ok = self->OnFilterRecord(*self);
    } catch (...) {
      filterRec = saved;
      throw;
    }
    filterRec = saved;
    return ok;
  }
  return true;
}

// The result is `out` itself and lasts until that buffer is filled again; comparing two rows
// therefore takes two buffers, keyA and keyB.
const std::string& TZEKClientDataSet::TImpl::BuildKey(TRecord* r, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < index.fields.size(); ++i)
    AppendKeyPart(out, Read(r, index.fields[i]), index.ci, index.desc[i]);
  return out;
}

int TZEKClientDataSet::TImpl::CompareRowKeys(TRecord* a, TRecord* b, std::size_t parts) {
  return CompareKeys(BuildKey(a, keyA), BuildKey(b, keyB), parts);
}

int TZEKClientDataSet::TImpl::CompareKeys(const std::string& a, const std::string& b, std::size_t parts) const {
  std::string_view x(a), y(b);
  // Keys are cut to the same number of parts, so a row's full key can equal a search key made from
  // fewer values.
  if (parts < index.fields.size()) {
    x = x.substr(0, KeyPrefixLen(x, index.desc, parts));
    y = y.substr(0, KeyPrefixLen(y, index.desc, parts));
  }
  int c = x.compare(y);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Equal keys fall back on nat, the same tie-break SortIntoView uses. The two orders must agree, or
// Reposition would search a view sorted by another rule.
bool TZEKClientDataSet::TImpl::Less(TRecord* a, TRecord* b) {
  if (index.on) {
    int c = BuildKey(a, keyA).compare(BuildKey(b, keyB));
    if (c != 0) return c < 0;
  }
  return a->nat < b->nat;
}

TZEKClientDataSet::TImpl::TSortEntry TZEKClientDataSet::TImpl::SortEntry(TRecord* r, std::string& keys) {
  const std::string& key = BuildKey(r, keyA);
  // Entries hold 32-bit offsets into the key block, so the block may not grow past that range.
  // Offsets, unlike pointers, survive the block being reallocated as it grows.
  if (keys.size() + key.size() > UINT32_MAX) Fail("Index keys too long");
  const auto at = static_cast<std::uint32_t>(keys.size());
  keys.append(key);
  // Shorter keys are padded with zero bytes.
  unsigned char head[16] = {};
  std::memcpy(head, key.data(), std::min<std::size_t>(16, key.size()));
  std::uint64_t p0 = 0, p1 = 0;
  // Packs the first byte highest, so comparing the integers gives the same result as comparing the
  // bytes: a key of 41 42 (hex) gives p0 = 0x4142000000000000 and p1 = 0.
  for (int i = 0; i < 8; ++i) {
    p0 = (p0 << 8) | head[i];
    p1 = (p1 << 8) | head[8 + i];
  }
  return {p0, p1, r, at, static_cast<std::uint32_t>(key.size())};
}

void TZEKClientDataSet::TImpl::SortIntoView(std::vector<TSortEntry>& entries, const std::string& keys) {
  std::sort(entries.begin(), entries.end(), [&keys](const TSortEntry& a, const TSortEntry& b) {
    if (a.p0 != b.p0) return a.p0 < b.p0;
    if (a.p1 != b.p1) return a.p1 < b.p1;
    // With equal prefixes, only a key longer than 16 bytes can hold more to compare; otherwise nat
    // decides at once.
    if (a.size > 16 || b.size > 16) {
      const std::string_view all(keys);
      int c = all.substr(a.at, a.size).compare(all.substr(b.at, b.size));
      if (c != 0) return c < 0;
    }
    return a.r->nat < b.r->nat;
  });
  view.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) view[i] = entries[i].r;
}

// Pass the row to stay on, or null for the first row. An empty view leaves cur at -1 with both bof
// and eof set.
void TZEKClientDataSet::TImpl::PlaceCursor(TRecord* keep) {
  cur = -1;
  if (keep != nullptr) {
    auto it = std::find(view.begin(), view.end(), keep);
    if (it != view.end()) cur = static_cast<int>(it - view.begin());
  }
  if (cur < 0) cur = view.empty() ? -1 : 0;
  bof = eof = view.empty();
}

void TZEKClientDataSet::TImpl::RebuildView(TRecord* keep) {
  view.clear();
  const bool filt = FilterActive();
  if (index.on) {
    std::vector<TSortEntry> entries;
    entries.reserve(store->recs.size());
    std::string keys;
    for (auto& r : store->recs) {
      if (filt && !Accept(r.get())) continue;
      entries.push_back(SortEntry(r.get(), keys));
    }
    SortIntoView(entries, keys);
  } else {
    view.reserve(store->recs.size());
    for (auto& r : store->recs)
      if (!filt || Accept(r.get())) view.push_back(r.get());
  }
  // Records which store generation and which kind of filter the view reflects; ViewRowsCurrent
  // judges by these two.
  viewGen = store->gen;
  viewByHandler = filt && static_cast<bool>(self->OnFilterRecord);
  PlaceCursor(keep);
}

bool TZEKClientDataSet::TImpl::ViewRowsCurrent() const {
  if (viewGen != store->gen || viewByHandler) return false;
  return !FilterActive() || (!self->OnFilterRecord && filterPure);
}

// Works on the rows already in the view, so the filter is not asked again; callers check
// ViewRowsCurrent first.
void TZEKClientDataSet::TImpl::ResortView(TRecord* keep) {
  if (index.on) {
    std::vector<TSortEntry> entries;
    entries.reserve(view.size());
    std::string keys;
    for (TRecord* r : view) entries.push_back(SortEntry(r, keys));
    SortIntoView(entries, keys);
  } else {
    std::sort(view.begin(), view.end(), [](const TRecord* a, const TRecord* b) { return a->nat < b->nat; });
  }
  PlaceCursor(keep);
}

void TZEKClientDataSet::TImpl::FilterView(TRecord* keep) {
  view.erase(std::remove_if(view.begin(), view.end(), [this](TRecord* r) { return !Accept(r); }), view.end());
  PlaceCursor(keep);
}

// `oldPos` is only a hint: it is used when the row really stands there, otherwise the view is
// searched. The store itself is not touched.
TZEKRowChange TZEKClientDataSet::TImpl::Reposition(TRecord* r, int oldPos) {
  int was = -1;  // where the row was in the view
  if (oldPos >= 0 && oldPos < static_cast<int>(view.size()) && view[static_cast<std::size_t>(oldPos)] == r) {
    // The row leaves the view before its new place is sought: its cells may have changed, and
    // upper_bound needs the remaining rows to be in order.
    view.erase(view.begin() + oldPos);
    was = oldPos;
  } else {
    auto it = std::find(view.begin(), view.end(), r);
    if (it != view.end()) {
      oldPos = static_cast<int>(it - view.begin());
      was = oldPos;
      view.erase(it);
    }
  }
  int now = -1;
  if (!FilterActive() || Accept(r)) {
    auto it = std::upper_bound(view.begin(), view.end(), r, [this](TRecord* a, TRecord* b) { return Less(a, b); });
    cur = static_cast<int>(it - view.begin());
    now = cur;
    view.insert(it, r);
  } else {
    // A refused row leaves the cursor on the row that moved up into its place, or on the new last
    // one: removing position 4 of 5 rows gives min(4, 3) = 3. An emptied view gives -1.
    cur = std::min(oldPos < 0 ? 0 : oldPos, static_cast<int>(view.size()) - 1);
  }
  bof = eof = view.empty();

  using K = TZEKRowChange::TKind;
  if (was < 0 && now < 0) return {K::Changed, 0, 0, -1};  // a new row the filter refuses
  if (was < 0) return {K::Inserted, now, 1, -1};
  if (now < 0) return {K::Removed, was, 1, -1};
  // Both positions are counted with the row itself taken out, so equal numbers mean it kept its
  // place. A row going from 2 to 5 is reported as Moved, at 5, from 2.
  if (was == now) return {K::Changed, now, 1, -1};
  return {K::Moved, now, 1, was};
}

void TZEKClientDataSet::TImpl::ParseFilter() {
  // Stays false until parsing succeeds. Without fields the names cannot be resolved, so the text
  // is kept with an empty expression until a later parse.
  filterParsed = false;
  filterPure = true;
  filterExpr = TZEKExpression();
  if (fields.empty()) return;
  filterExpr = TZEKExpression::Parse(filterText, *this, false, "filter");
  filterParsed = true;
  // One calculated, internally calculated or lookup field is enough to make the filter impure,
  // which keeps ViewRowsCurrent from reusing a filtered view.
  for (int fi : filterExpr.Fields())
    if (fi < 0 || fi >= static_cast<int>(fields.size()) ||
        fields[static_cast<std::size_t>(fi)].def.Kind != TZEKFieldKind::Data)
      filterPure = false;
}

void TZEKClientDataSet::TImpl::ResolveIndex() {
  index = TActiveIndex();
  std::string names;
  TZEKIndexOptions opts;
  std::string desc;
  // A named index takes precedence over a list of field names.
  if (!indexName.empty()) {
    const TIndexDef* def = nullptr;
    for (const TIndexDef& x : indexes)
      if (ZEKSameName(x.name, indexName)) def = &x;
    if (def == nullptr) Fail("Index '" + indexName + "' not found");
    names = def->fields;
    opts = def->options;
    desc = def->descFields;
  } else {
    names = indexFieldNames;
  }
  if (names.empty() || fields.empty()) return;
  std::vector<std::string> descList = ZEKSplitFieldNames(desc);
  for (std::string part : ZEKSplitFieldNames(names)) {
    // A part is descending if the index option, a suffix or the descending list says so; none of
    // them turns it back to ascending.
    bool d = opts.Descending;
    // "Price DESC" has 10 characters: the last 5 match, leaving "Price" as a descending part. The
    // size test keeps a part that is nothing but the suffix from becoming an empty name.
    if (part.size() > 5 && ZEKSameName(part.substr(part.size() - 5), " DESC")) {
      d = true;
      part = part.substr(0, part.size() - 5);
      while (!part.empty() && part.back() == ' ') part.pop_back();
    }
    int fi = FieldOrFail(part);
    const TZEKFieldDef& def = fields[static_cast<std::size_t>(fi)].def;
    if (def.Kind == TZEKFieldKind::Calculated || def.Kind == TZEKFieldKind::Lookup)
      Fail("Field '" + def.Name + "' is calculated and cannot be indexed");
    if (def.Type == TZEKFieldType::DataSet || def.Type == TZEKFieldType::Blob)
      Fail("Field '" + def.Name + "' cannot be indexed");
    for (const std::string& dn : descList)
      if (ZEKSameName(dn, part)) d = true;
    index.fields.push_back(fi);
    index.desc.push_back(d);
  }
  index.ci = opts.CaseInsensitive;
  // Switched on last, so an exception on the way leaves the index off.
  index.on = !index.fields.empty();
}

// For rebinding and rollback, where a text that no longer fits the fields must not throw. The text
// is kept, but its expression then refuses no row.
void TZEKClientDataSet::TImpl::ParseFilterQuiet() {
  try {
    ParseFilter();
  } catch (const EZEKDataError&) {
    filterExpr = TZEKExpression();
  }
}

// On failure the set runs without an index, while the chosen name or fields stay stored for the
// next resolve.
void TZEKClientDataSet::TImpl::ResolveIndexQuiet() {
  try {
    ResolveIndex();
  } catch (const EZEKDataError&) {
    index = TActiveIndex();
  }
}

// `choice` and `other` refer to the set's own members, which ResolveIndex reads, so they are
// changed before the call. On failure the view is left alone, since it is still in the order of
// the former index.
void TZEKClientDataSet::TImpl::ChangeIndex(std::string& choice, std::string& other, std::string value) {
  std::string oldChoice = choice, oldOther = other;
  choice = std::move(value);
  other.clear();
  try {
    ResolveIndex();
  } catch (...) {
    choice = oldChoice;
    other = oldOther;
    ResolveIndexQuiet();
    throw;
  }
  if (active) {
    if (ViewRowsCurrent())
      ResortView(Current());
    else
      RebuildView(Current());
    Notify(TZEKDataEvent::DataSetChanged);
  }
}

// ---- filters ----

void TZEKClientDataSet::SetFilter(std::string text) {
  auto& d = *d_;
  CheckBrowseMode();
  // Kept so that a text that does not parse can be undone before the exception goes on to the
  // caller.
  std::string old = std::move(d.filterText);
  d.filterText = std::move(text);
  try {
    d.ParseFilter();
  } catch (...) {
    d.filterText = std::move(old);
    d.ParseFilterQuiet();
    throw;
  }
  if (d.active && d.filtered) Refresh();
}

const std::string& TZEKClientDataSet::Filter() const { return d_->filterText; }

void TZEKClientDataSet::SetFiltered(bool on) {
  auto& d = *d_;
  CheckBrowseMode();
  if (d.filtered == on) return;
  const bool viewCurrent = d.active && d.ViewRowsCurrent();
  d.filtered = on;
  if (d.active) {
    // Dropping rows is enough only when switching on over a current view. Switching off has to
    // bring back refused rows, which only the store still holds.
    if (on && viewCurrent && d.ViewRowsCurrent())
      d.FilterView(d.Current());  // the view held every row
    else
      d.RebuildView(d.Current());
    d.Notify(TZEKDataEvent::DataSetChanged);
    d.Scrolled();
  }
}

bool TZEKClientDataSet::Filtered() const { return d_->filtered; }

// ---- indexes ----

void TZEKClientDataSet::SetIndexFieldNames(std::string names) {
  CheckBrowseMode();
  d_->ChangeIndex(d_->indexFieldNames, d_->indexName, std::move(names));
}

const std::string& TZEKClientDataSet::IndexFieldNames() const { return d_->indexFieldNames; }

void TZEKClientDataSet::AddIndex(std::string name, std::string fields, TZEKIndexOptions options,
                                 std::string descFields, int groupingLevel) {
  auto& d = *d_;
  if (name.empty()) d.Fail("An index needs a name");
  if (HasIndex(name)) d.Fail("Index '" + name + "' already exists");
  // A closed set takes the definition unchecked; its fields are then checked when ResolveIndex
  // uses the index.
  if (d.active) {
    for (std::string part : ZEKSplitFieldNames(fields)) {
      if (part.size() > 5 && ZEKSameName(part.substr(part.size() - 5), " DESC")) part.resize(part.size() - 5);
      int fi = d.FieldOrFail(part);
      auto k = d.fields[static_cast<std::size_t>(fi)].def.Kind;
      if (k == TZEKFieldKind::Calculated || k == TZEKFieldKind::Lookup)
        d.Fail("Field '" + part + "' is calculated and cannot be indexed");
    }
  }
  d.indexes.push_back({std::move(name), std::move(fields), options, std::move(descFields), groupingLevel});
}

void TZEKClientDataSet::DeleteIndex(std::string_view name) {
  auto& d = *d_;
  auto it = std::find_if(d.indexes.begin(), d.indexes.end(),
                         [&](const TImpl::TIndexDef& x) { return ZEKSameName(x.name, name); });
  if (it == d.indexes.end()) d.Fail("Index '" + std::string(name) + "' not found");
  bool current = ZEKSameName(d.indexName, name);
  d.indexes.erase(it);
  // Clearing the choice resolves to no index, which puts an open view back in nat order.
  if (current) SetIndexName(std::string());
}

bool TZEKClientDataSet::HasIndex(std::string_view name) const {
  for (const auto& x : d_->indexes)
    if (ZEKSameName(x.name, name)) return true;
  return false;
}

void TZEKClientDataSet::SetIndexName(std::string name) {
  CheckBrowseMode();
  d_->ChangeIndex(d_->indexName, d_->indexFieldNames, std::move(name));
}

const std::string& TZEKClientDataSet::IndexName() const { return d_->indexName; }

}  // namespace zek
