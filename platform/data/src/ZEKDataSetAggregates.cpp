// Maintained aggregates of a client data set and the group positions of the current index.
#include <algorithm>

#include "ZEKDataSetImpl.h"

namespace zek {

// Stores the text without parsing it, so a faulty expression shows up at the first AggregateValue.
// The name must differ from fields and aggregates alike, because FieldByName searches both.
TZEKField TZEKClientDataSet::AddAggregate(std::string name, std::string expression, int groupingLevel,
                                          std::string indexName) {
  if (AggregateIndex(name) >= 0 || FieldIndex(name) >= 0) d_->Fail("Duplicate field name '" + name + "'");
  TImpl::TAggregate a;
  a.def.Name = name;
  a.def.Type = TZEKFieldType::Float;
  a.def.ReadOnly = true;
  a.def.Visible = false;
  a.text = std::move(expression);
  a.level = groupingLevel;
  a.indexName = std::move(indexName);
  d_->aggs.push_back(std::move(a));
  // The flag makes the index count into aggs instead of fields.
  return TZEKField(this, static_cast<int>(d_->aggs.size()) - 1, true);
}

int TZEKClientDataSet::AggregateIndex(std::string_view name) const {
  for (std::size_t i = 0; i < d_->aggs.size(); ++i)
    if (ZEKSameName(d_->aggs[i].def.Name, name)) return static_cast<int>(i);
  return -1;
}

TZEKValue TZEKClientDataSet::AggregateValue(std::string_view name) {
  int ai = AggregateIndex(name);
  if (ai < 0) d_->Fail("Aggregate '" + std::string(name) + "' not found");
  auto& d = *d_;
  auto& a = d.aggs[static_cast<std::size_t>(ai)];
  if (!d.active) return TZEKValue::Null();
  if (!a.parsed) {
    a.expr = TZEKExpression::Parse(a.text, d, true, "aggregate");
    a.parsed = true;
  }
  // An aggregate tied to an index or a group level has a value only while that index is in use;
  // otherwise it is null.
  if (a.level > 0 || !a.indexName.empty()) {
    if (!ZEKSameName(a.indexName, d.indexName) || !d.index.on) return TZEKValue::Null();
  }
  std::size_t begin = 0, end = d.view.size();
  // Widens from the cursor in both directions while the first parts of the key match, which relies
  // on equal keys being adjacent. With keys A A B B B C and cur at 3, the range is 2 up to, but
  // not including, 5.
  if (a.level > 0) {
    if (d.cur < 0) return TZEKValue::Null();
    std::size_t parts = std::min(static_cast<std::size_t>(a.level), d.index.fields.size());
    TRecord* c = d.view[static_cast<std::size_t>(d.cur)];
    begin = static_cast<std::size_t>(d.cur);
    while (begin > 0 && d.CompareRowKeys(d.view[begin - 1], c, parts) == 0) --begin;
    end = static_cast<std::size_t>(d.cur) + 1;
    while (end < d.view.size() && d.CompareRowKeys(d.view[end], c, parts) == 0) ++end;
  }
  std::vector<TImpl::TRecSource> sources;
  sources.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) sources.emplace_back(&d, d.view[i]);
  // Holds pointers into sources, so that vector must be complete before this one is filled.
  std::vector<const IZEKValueSource*> rows;
  rows.reserve(sources.size());
  for (const auto& s : sources) rows.push_back(&s);
  return a.expr.EvaluateGroup(rows);
}

// Level 0 or less treats the whole view as one group. With keys A A B at level 1, the third row is
// both First and Last. Without an active index a positive level makes every row its own group.
int TZEKClientDataSet::GetGroupState(int level) {
  auto& d = *d_;
  if (d.cur < 0) return 0;
  std::size_t parts = level <= 0 ? 0 : std::min(static_cast<std::size_t>(level), d.index.fields.size());
  TRecord* c = d.view[static_cast<std::size_t>(d.cur)];
  std::size_t i = static_cast<std::size_t>(d.cur);
  bool first = i == 0 || (parts > 0 && d.CompareRowKeys(d.view[i - 1], c, parts) != 0);
  bool last = i + 1 == d.view.size() || (parts > 0 && d.CompareRowKeys(d.view[i + 1], c, parts) != 0);
  if (level > 0 && !d.index.on) first = last = true;
  int flags = (first ? ZEKGroupPos::First : 0) | (last ? ZEKGroupPos::Last : 0);
  return flags == 0 ? ZEKGroupPos::Middle : flags;
}

}  // namespace zek
