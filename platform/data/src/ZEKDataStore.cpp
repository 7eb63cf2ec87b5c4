// Rows of a store: made empty, read from packets and written back to them.
#include "ZEKDataStore.h"

#include <algorithm>

#include "ZEKPacketReader.h"

namespace zek::dataset_internal {

std::atomic<std::uint64_t> gNextId{1};
std::atomic<std::uint64_t> gNextSeq{1};
std::atomic<std::uint64_t> gNextGen{1};

const TZEKValue& NullValue() {
  static const TZEKValue kNull = TZEKValue::Null();
  return kNull;
}

std::size_t CountNested(const std::vector<TZEKFieldDef>& defs) {
  std::size_t n = 0;
  for (const TZEKFieldDef& f : defs)
    if (f.Type == TZEKFieldType::DataSet) ++n;
  return n;
}

std::unique_ptr<TRecord> NewRecord(const std::vector<TZEKFieldDef>& layout, std::size_t extra) {
  auto r = std::make_unique<TRecord>();
  r->v.assign(layout.size(), TZEKValue::Null());
  r->x.assign(extra, TZEKValue::Null());
  for (const TZEKFieldDef& f : layout)
    if (f.Type == TZEKFieldType::DataSet) r->details.push_back(std::make_shared<TStore>());
  return r;
}

std::shared_ptr<TStore> MakeStore(const std::vector<TZEKFieldDef>& defs, std::vector<TZEKPacketRow>&& rows) {
  auto st = std::make_shared<TStore>();
  st->recs.reserve(rows.size());
  const std::size_t nested = CountNested(defs);
  std::uint64_t nat = 0;
  for (TZEKPacketRow& row : rows) {
    auto r = std::make_unique<TRecord>();
    r->nat = (nat += kNatGap);
    r->v = std::move(row.Values);
    r->v.resize(defs.size());
    for (TZEKValue& v : r->v)
      if (v.IsUnassigned()) v = TZEKValue::Null();
    r->loaded = row.State;
    if (nested > 0) {
      r->details.reserve(nested);
      std::size_t k = 0;
      for (const TZEKFieldDef& f : defs) {
        if (f.Type != TZEKFieldType::DataSet) continue;
        if (k < row.Details.size())
          r->details.push_back(MakeStore(f.Fields, std::move(row.Details[k])));
        else
          r->details.push_back(std::make_shared<TStore>());
        ++k;
      }
    }
    st->recs.push_back(std::move(r));
  }
  return st;
}

namespace {

// The top row list of a packet, read into a store.
std::shared_ptr<TStore> ReadStore(packet_internal::TZEKPacketReader& reader, const std::vector<TZEKFieldDef>& defs,
                                  bool changeSet) {
  const std::uint32_t count = reader.RowCount(defs, 1);
  auto st = std::make_shared<TStore>();
  st->recs.reserve(count);
  const std::size_t nested = CountNested(defs);
  std::vector<std::vector<TZEKPacketRow>> details(nested);
  // Records are made a batch ahead of their cells, so that they lie side by side and walks
  // over every row (the change log) stay quick; only a batch ahead, so that a row count
  // that the bytes cannot back up costs little before the reader refuses it.
  constexpr std::uint32_t kBatch = 4096;
  std::uint64_t nat = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i % kBatch == 0)
      for (std::uint32_t j = i; j < count && j - i < kBatch; ++j) st->recs.push_back(std::make_unique<TRecord>());
    TRecord* r = st->recs[i].get();
    r->nat = (nat += kNatGap);
    r->v.assign(defs.size(), NullValue());  // unassigned cells read as null
    r->loaded = reader.Row(defs, changeSet, 1, r->v.data(), details.data());
    if (nested > 0) {
      r->details.reserve(nested);
      std::size_t k = 0;
      for (const TZEKFieldDef& f : defs) {
        if (f.Type != TZEKFieldType::DataSet) continue;
        r->details.push_back(MakeStore(f.Fields, std::move(details[k])));
        details[k].clear();
        ++k;
      }
    }
  }
  return st;
}

}  // namespace

std::shared_ptr<TStore> DecodeStore(std::string_view packet, std::vector<TZEKFieldDef>& fields) {
  // Rows are decoded straight into records: no packet rows in between.
  packet_internal::TZEKPacketReader reader(packet);
  bool changeSet = false;
  reader.Header(changeSet);
  fields = reader.Fields(1);
  std::shared_ptr<TStore> st = ReadStore(reader, fields, changeSet);
  reader.End();
  return st;
}

void Renumber(TStore& st) {
  std::vector<TRecord*> all;
  for (auto& r : st.recs) all.push_back(r.get());
  for (auto& r : st.deleted) all.push_back(r.get());
  std::sort(all.begin(), all.end(), [](TRecord* a, TRecord* b) { return a->nat < b->nat; });
  std::uint64_t nat = 0;
  for (TRecord* r : all) r->nat = (nat += kNatGap);
}

// Packet rows of a store's current data (no states).
void DataRows(const TStore& st, const std::vector<TZEKFieldDef>& defs, std::vector<TZEKPacketRow>& out) {
  out.reserve(out.size() + st.recs.size());
  for (const auto& r : st.recs) {
    TZEKPacketRow row;
    row.Values = r->v;
    std::size_t k = 0;
    for (const TZEKFieldDef& f : defs) {
      if (f.Type != TZEKFieldType::DataSet) continue;
      row.Details.emplace_back();
      if (k < r->details.size()) DataRows(*r->details[k], f.Fields, row.Details.back());
      ++k;
    }
    out.push_back(std::move(row));
  }
}

}  // namespace zek::dataset_internal
