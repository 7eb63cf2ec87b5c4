// Searching a client data set: Locate and Lookup over the view, FindKey and FindNearest on the
// current index.
#include <algorithm>

#include "ZEKDataSetImpl.h"
#include "zek/foundation/qxText.h"

namespace zek {

using dataset_internal::AppendKeyPart;

namespace {

// Finds rows by value in two ways. Locate and Lookup scan the view from the top and compare cells
// through LocateMatch, so they need no index; Locate moves the cursor, while Lookup only returns a
// value. FindKey and FindNearest need an active index: KeyOf encodes the wanted values as BuildKey
// encodes a row, and a binary search compares the two. That search relies on the view being in
// index order.
bool LocateMatch(const TZEKValue& have, const TZEKValue& want, const TZEKLocateOptions& o) {
  if ((o.CaseInsensitive || o.PartialKey) && !want.IsNull() && want.Kind() == TZEKValueKind::Text) {
    std::string h = have.AsString(), w(want.RawText());
    if (o.CaseInsensitive) {
      h = UpperCaseAscii(std::move(h));
      w = UpperCaseAscii(std::move(w));
    }
    return o.PartialKey ? h.compare(0, w.size(), w) == 0 : h == w;
  }
  bool ordered;
  return ZEKCompareValues(have, want, ordered) == 0;
}

}  // namespace

bool TZEKClientDataSet::Locate(std::string_view fieldNames, const std::vector<TZEKValue>& values,
                               TZEKLocateOptions options) {
  auto& d = *d_;
  d.CheckActive();
  CheckBrowseMode();
  std::vector<int> idx;
  for (const std::string& n : ZEKSplitFieldNames(fieldNames)) idx.push_back(d.FieldOrFail(n));
  if (idx.size() != values.size()) d.Fail("Locate needs one value per field");
  // The first match in view order wins, and when nothing matches the cursor stays where it was.
  for (std::size_t i = 0; i < d.view.size(); ++i) {
    bool all = true;
    for (std::size_t k = 0; k < idx.size() && all; ++k)
      all = LocateMatch(d.Read(d.view[i], idx[k]), values[k], options);
    if (all) {
      d.cur = static_cast<int>(i);
      d.bof = d.eof = false;
      d.Scrolled();
      return true;
    }
  }
  return false;
}

bool TZEKClientDataSet::Locate(std::string_view field, const TZEKValue& value, TZEKLocateOptions options) {
  return Locate(field, std::vector<TZEKValue>{value}, options);
}

// Sees only rows in the view, so a row the filter refused is not found. A closed set gives null
// instead of failing, but an unknown field still throws.
TZEKValue TZEKClientDataSet::Lookup(std::string_view keyFields, const std::vector<TZEKValue>& values,
                                    std::string_view resultField) {
  auto& d = *d_;
  if (!d.active) return TZEKValue::Null();
  std::vector<int> idx;
  for (const std::string& n : ZEKSplitFieldNames(keyFields)) idx.push_back(d.FieldOrFail(n));
  if (idx.size() != values.size()) d.Fail("Lookup needs one value per key field");
  int res = d.FieldOrFail(resultField);
  for (TRecord* r : d.view) {
    bool all = true;
    for (std::size_t k = 0; k < idx.size() && all; ++k) all = LocateMatch(d.Read(r, idx[k]), values[k], {});
    if (all) return d.Read(r, res);
  }
  return TZEKValue::Null();
}

namespace {

std::string KeyOf(TZEKClientDataSet::TImpl& d, const std::vector<TZEKValue>& values, bool& ok);

}  // namespace

bool TZEKClientDataSet::FindKey(const std::vector<TZEKValue>& values) {
  auto& d = *d_;
  d.CheckActive();
  CheckBrowseMode();
  if (!d.index.on) d.Fail("FindKey needs an index");
  // Fewer values than index fields are allowed: on a three-field index, two values compare the
  // first two parts and the third is ignored.
  if (values.empty() || values.size() > d.index.fields.size()) d.Fail("FindKey: wrong number of key values");
  bool ok = true;
  std::string key = KeyOf(d, values, ok);
  // A value that cannot be converted to its field's type cannot equal a stored one, so the search
  // ends as not found.
  if (!ok) return false;
  const std::size_t parts = values.size();
  // Each probed row's key is built into the shared keyA, so the wanted key has to stay in a string
  // of its own.
  auto it = std::lower_bound(d.view.begin(), d.view.end(), key, [&](TRecord* r, const std::string& k) {
    return d.CompareKeys(d.BuildKey(r, d.keyA), k, parts) < 0;
  });
  // lower_bound gives the first row not below the key, which may be a larger one, so equality is
  // checked before the cursor moves.
  if (it == d.view.end() || d.CompareKeys(d.BuildKey(*it, d.keyA), key, parts) != 0) return false;
  d.cur = static_cast<int>(it - d.view.begin());
  d.bof = d.eof = false;
  d.Scrolled();
  return true;
}

void TZEKClientDataSet::FindNearest(const std::vector<TZEKValue>& values) {
  auto& d = *d_;
  d.CheckActive();
  CheckBrowseMode();
  if (!d.index.on) d.Fail("FindNearest needs an index");
  if (values.empty() || values.size() > d.index.fields.size()) d.Fail("FindNearest: wrong number of key values");
  bool ok = true;
  std::string key = KeyOf(d, values, ok);
  if (d.view.empty()) return;
  const std::size_t parts = values.size();
  auto it = std::lower_bound(d.view.begin(), d.view.end(), key, [&](TRecord* r, const std::string& k) {
    return d.CompareKeys(d.BuildKey(r, d.keyA), k, parts) < 0;
  });
  // Past the last row the cursor is held on it: in a view of 5 rows, position 5 becomes 4.
  d.cur = std::min(static_cast<int>(it - d.view.begin()), static_cast<int>(d.view.size()) - 1);
  d.bof = d.eof = false;
  d.Scrolled();
}

namespace {

std::string KeyOf(TZEKClientDataSet::TImpl& d, const std::vector<TZEKValue>& values, bool& ok) {
  std::string key;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto& f = d.fields[static_cast<std::size_t>(d.index.fields[i])];
    TZEKValue v;
    try {
      // The bytes compare properly only when the value has the kind the field's cells have, so it
      // is converted first.
      v = ZEKCoerce(values[i], f.def.IsText() ? TZEKFieldType::String : f.def.Type);
    } catch (const EZEKConvertError&) {
      ok = false;
      v = values[i];
    }
    // Empty text in a text field is keyed as null.
    if (v.Kind() == TZEKValueKind::Text && v.RawText().empty() && f.def.IsText()) v = TZEKValue::Null();
    AppendKeyPart(key, v, d.index.ci, d.index.desc[i]);
  }
  return key;
}

}  // namespace

}  // namespace zek
