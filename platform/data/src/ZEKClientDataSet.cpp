#include "zek/data/ZEKClientDataSet.h"

#include "zek/foundation/qxText.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "ZEKPacketReader.h"
#include "zek/data/ZEKExpression.h"
#include "zek/foundation/cp936.h"

namespace zek {

namespace {

std::atomic<std::uint64_t> gNextId{1};
std::atomic<std::uint64_t> gNextSeq{1};
std::atomic<std::uint64_t> gNextGen{1};
constexpr std::uint64_t kNatGap = std::uint64_t{1} << 20;

struct TStore;

struct TRecord {
  std::uint64_t id = gNextId++;
  std::uint64_t nat = 0;                           // natural order
  std::vector<TZEKValue> v;                        // data cells, in the level's layout
  std::vector<TZEKValue> x;                        // calculated / lookup cells of the viewing set
  std::unique_ptr<std::vector<TZEKValue>> orig;    // data cells before the first pending change
  TZEKRowState status = TZEKRowState::Unmodified;  // own pending change
  TZEKRowState loaded = TZEKRowState::Unmodified;  // state read from a change set
  std::uint64_t seq = 0;                           // position in the change log
  std::uint64_t calcGen = 0;
  std::string key;                                 // sort key of the current index (memcmp order)
  std::vector<std::shared_ptr<TStore>> details;    // one per nested field
};

struct TStore {
  std::vector<std::unique_ptr<TRecord>> recs;     // by nat
  std::vector<std::unique_ptr<TRecord>> deleted;  // deleted rows still in the log
  // Changes whenever rows come, go or change, so that a view built from the store can tell
  // whether it still shows it (two detail sets may show the same store). Unique among
  // stores, so a view never takes another store's generation for its own.
  std::uint64_t gen = gNextGen++;
  void Touch() { gen = gNextGen++; }
};

const TZEKValue& NullValue() {
  static const TZEKValue kNull = TZEKValue::Null();
  return kNull;
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Sort keys are byte strings that compare with memcmp in index order. Each part is
// prefix-free: 0x00 null; 0x01 text (code page 936 bytes, 0x00/0x01 escaped, 0x00 ends);
// 0x02 Boolean (1 byte); 0x03 double (8 order-preserving bytes); integers and money as a
// length header around 0x80 followed by their significant bytes. A descending part has
// every byte inverted.
void AppendInt(std::string& out, std::int64_t v) {
  std::uint64_t u = v >= 0 ? static_cast<std::uint64_t>(v) : ~static_cast<std::uint64_t>(v);
  int n = 0;
  for (std::uint64_t t = u; t != 0; t >>= 8) ++n;
  out.push_back(static_cast<char>(v >= 0 ? 0x80 + n : 0x7F - n));
  for (int i = n - 1; i >= 0; --i) {
    auto b = static_cast<unsigned char>((u >> (8 * i)) & 0xFF);
    out.push_back(static_cast<char>(v >= 0 ? b : static_cast<unsigned char>(~b)));
  }
}

void AppendKeyPart(std::string& out, const TZEKValue& v, bool ci, bool desc) {
  const std::size_t start = out.size();
  switch (v.Kind()) {
    case TZEKValueKind::Unassigned:
    case TZEKValueKind::Null: out.push_back('\0'); break;
    case TZEKValueKind::Integer:
    case TZEKValueKind::Currency: AppendInt(out, v.RawInt()); break;
    case TZEKValueKind::Float:
    case TZEKValueKind::DateTime: {
      std::uint64_t bits;
      double d = v.RawFloat();
      if (d == 0.0) d = 0.0;  // -0 and +0 alike
      std::memcpy(&bits, &d, sizeof bits);
      bits = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
      out.push_back('\3');
      for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
      break;
    }
    case TZEKValueKind::Boolean:
      out.push_back('\2');
      out.push_back(v.RawBool() ? '\1' : '\0');
      break;
    case TZEKValueKind::Text:
    case TZEKValueKind::Blob: {
      out.push_back('\1');
      std::string_view text = v.RawText();
      std::string conv;
      if (v.Kind() == TZEKValueKind::Text && !IsAscii(text)) {
        try {
          conv = Utf8ToCp936(text);
          text = conv;
        } catch (const ECp936Error&) {
        }
      }
      for (char c : text) {
        if (ci && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '\0' || c == '\1') {
          out.push_back('\1');
          out.push_back(static_cast<char>(c + 1));
        } else {
          out.push_back(c);
        }
      }
      out.push_back('\0');
      break;
    }
  }
  if (desc)
    for (std::size_t i = start; i < out.size(); ++i) out[i] = static_cast<char>(~out[i]);
}

// Length of the first `parts` parts of a key.
std::size_t KeyPrefixLen(std::string_view key, const std::vector<bool>& desc, std::size_t parts) {
  std::size_t o = 0;
  for (std::size_t p = 0; p < parts && o < key.size(); ++p) {
    const unsigned char flip = desc[p] ? 0xFF : 0x00;
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(static_cast<unsigned char>(key[i]) ^ flip); };
    unsigned char h = at(o);
    if (h == 0x00) {
      o += 1;
    } else if (h == 0x01) {
      ++o;
      while (o < key.size()) {
        unsigned char c = at(o);
        if (c == 0x00) {
          ++o;
          break;
        }
        o += c == 0x01 ? 2 : 1;
      }
    } else if (h == 0x02) {
      o += 2;
    } else if (h == 0x03) {
      o += 9;
    } else if (h >= 0x80) {
      o += 1 + static_cast<std::size_t>(h - 0x80);
    } else {
      o += 1 + static_cast<std::size_t>(0x7F - h);
    }
  }
  return std::min(o, key.size());
}

std::size_t CountNested(const std::vector<TZEKFieldDef>& defs) {
  std::size_t n = 0;
  for (const TZEKFieldDef& f : defs)
    if (f.Type == TZEKFieldType::DataSet) ++n;
  return n;
}

std::shared_ptr<TStore> EmptyStores(const std::vector<TZEKFieldDef>&) { return std::make_shared<TStore>(); }

std::unique_ptr<TRecord> NewRecord(const std::vector<TZEKFieldDef>& layout, std::size_t extra) {
  auto r = std::make_unique<TRecord>();
  r->v.assign(layout.size(), TZEKValue::Null());
  r->x.assign(extra, TZEKValue::Null());
  for (const TZEKFieldDef& f : layout)
    if (f.Type == TZEKFieldType::DataSet) r->details.push_back(EmptyStores(f.Fields));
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

int CountChanges(const TStore& st) {
  int n = static_cast<int>(st.deleted.size());
  for (const auto& r : st.recs) {
    if (r->status != TZEKRowState::Unmodified) ++n;
    for (const auto& d : r->details) n += CountChanges(*d);
  }
  return n;
}

// Smallest change-log position inside a store (0 when nothing changed).
std::uint64_t FirstSeq(const TStore& st) {
  std::uint64_t best = 0;
  auto take = [&](std::uint64_t s) {
    if (s != 0 && (best == 0 || s < best)) best = s;
  };
  for (const auto& r : st.deleted) take(r->seq);
  for (const auto& r : st.recs) {
    if (r->status != TZEKRowState::Unmodified) take(r->seq);
    for (const auto& d : r->details) take(FirstSeq(*d));
  }
  return best;
}

void MergeStore(TStore& st) {
  st.deleted.clear();
  for (auto& r : st.recs) {
    r->status = TZEKRowState::Unmodified;
    r->loaded = TZEKRowState::Unmodified;
    r->orig.reset();
    r->seq = 0;
    for (auto& d : r->details) MergeStore(*d);
  }
}

void CancelStore(TStore& st) {
  st.Touch();
  std::vector<std::unique_ptr<TRecord>> kept;
  kept.reserve(st.recs.size() + st.deleted.size());
  auto restore = [&](std::unique_ptr<TRecord> r) {
    if (r->orig) {
      r->v = std::move(*r->orig);
      r->orig.reset();
    }
    r->status = TZEKRowState::Unmodified;
    r->seq = 0;
    r->calcGen = 0;
    kept.push_back(std::move(r));
  };
  for (auto& r : st.recs)
    if (r->status != TZEKRowState::Inserted) restore(std::move(r));
  for (auto& r : st.deleted) restore(std::move(r));
  st.recs.clear();
  st.deleted.clear();
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a->nat < b->nat; });
  st.recs = std::move(kept);
  for (auto& r : st.recs)
    for (auto& d : r->details) CancelStore(*d);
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

// Every row of a store as deleted (the details of a deleted master row).
void DeletedRows(const TStore& st, const std::vector<TZEKFieldDef>& defs, std::vector<TZEKPacketRow>& out) {
  auto add = [&](const TRecord& r) {
    TZEKPacketRow row;
    row.State = TZEKRowState::Deleted;
    row.Values = r.orig ? *r.orig : r.v;
    std::size_t k = 0;
    for (const TZEKFieldDef& f : defs) {
      if (f.Type != TZEKFieldType::DataSet) continue;
      row.Details.emplace_back();
      if (k < r.details.size()) DeletedRows(*r.details[k], f.Fields, row.Details.back());
      ++k;
    }
    out.push_back(std::move(row));
  };
  for (const auto& r : st.recs)
    if (r->status != TZEKRowState::Inserted) add(*r);
  for (const auto& r : st.deleted) add(*r);
}

void DeltaRows(const TStore& st, const std::vector<TZEKFieldDef>& defs, std::vector<TZEKPacketRow>& out) {
  struct TEntry {
    std::uint64_t seq;
    const TRecord* rec;
  };
  std::vector<TEntry> entries;
  for (const auto& r : st.recs) {
    if (r->status != TZEKRowState::Unmodified) {
      entries.push_back({r->seq, r.get()});
      continue;
    }
    std::uint64_t s = 0;
    for (const auto& d : r->details) {
      std::uint64_t f = FirstSeq(*d);
      if (f != 0 && (s == 0 || f < s)) s = f;
    }
    if (s != 0) entries.push_back({s, r.get()});
  }
  for (const auto& r : st.deleted) entries.push_back({r->seq, r.get()});
  std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.seq < b.seq; });

  auto nestedDelta = [&](const TRecord& r, TZEKPacketRow& row, bool asDeleted) {
    std::size_t k = 0;
    for (const TZEKFieldDef& f : defs) {
      if (f.Type != TZEKFieldType::DataSet) continue;
      row.Details.emplace_back();
      if (k < r.details.size()) {
        if (asDeleted)
          DeletedRows(*r.details[k], f.Fields, row.Details.back());
        else
          DeltaRows(*r.details[k], f.Fields, row.Details.back());
      }
      ++k;
    }
  };

  for (const TEntry& e : entries) {
    const TRecord& r = *e.rec;
    TZEKPacketRow row;
    switch (r.status) {
      case TZEKRowState::Unmodified:  // only details changed
        row.State = TZEKRowState::Unmodified;
        row.Values = r.v;
        nestedDelta(r, row, false);
        out.push_back(std::move(row));
        break;
      case TZEKRowState::Modified: {
        row.State = TZEKRowState::Unmodified;
        row.Values = r.orig ? *r.orig : r.v;
        nestedDelta(r, row, false);
        TZEKPacketRow changed;
        changed.State = TZEKRowState::Modified;
        changed.Values.resize(r.v.size());
        for (std::size_t i = 0; i < r.v.size(); ++i) {
          if (defs[i].Type == TZEKFieldType::DataSet) continue;
          if (!r.orig || i >= r.orig->size() || r.v[i] != (*r.orig)[i]) changed.Values[i] = r.v[i];
        }
        changed.Details.resize(CountNested(defs));
        out.push_back(std::move(row));
        out.push_back(std::move(changed));
        break;
      }
      case TZEKRowState::Inserted:
        row.State = TZEKRowState::Inserted;
        row.Values = r.v;
        nestedDelta(r, row, false);
        out.push_back(std::move(row));
        break;
      case TZEKRowState::Deleted:
        row.State = TZEKRowState::Deleted;
        row.Values = r.orig ? *r.orig : r.v;
        nestedDelta(r, row, true);
        out.push_back(std::move(row));
        break;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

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

  int ResolveField(std::string_view n) const override {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (ZEKSameName(fields[i].def.Name, n)) return static_cast<int>(i);
    return -1;
  }

  int FieldOrFail(std::string_view n) const {
    int i = ResolveField(n);
    if (i < 0) Fail("Field '" + std::string(n) + "' not found");
    return i;
  }

  void CheckActive() const {
    if (!active) Fail("Cannot perform this operation on a closed data set");
  }

  void Notify(TZEKDataEvent e, int field = -1) {
    if (disableCount > 0) return;
    std::vector<IZEKDataSetListener*> copy = listeners;
    for (IZEKDataSetListener* l : copy)
      if (std::find(listeners.begin(), listeners.end(), l) != listeners.end()) l->DataSetEvent(*self, e, field);
  }

  TRecord* Current() const { return cur >= 0 && cur < static_cast<int>(view.size()) ? view[static_cast<std::size_t>(cur)] : nullptr; }

  TRecord* ActiveRec() const {
    if (calcRec) return calcRec;
    if (filterRec) return filterRec;
    if (state == TZEKDataSetState::Edit || state == TZEKDataSetState::Insert) return buf.get();
    return Current();
  }

  bool HasCalc() const {
    for (const TFieldInfo& f : fields)
      if (f.def.Kind == TZEKFieldKind::Calculated || f.def.Kind == TZEKFieldKind::InternalCalc) return true;
    return false;
  }

  void EnsureCalc(TRecord* r) {
    if (r->x.size() != extraCount) {
      r->x.resize(extraCount, TZEKValue::Null());
      r->calcGen = 0;
    }
    if (r->calcGen == calcGen) return;
    r->calcGen = calcGen;
    for (const TFieldInfo& f : fields)
      if (f.def.Kind == TZEKFieldKind::Calculated) r->x[static_cast<std::size_t>(f.slot)] = TZEKValue::Null();
    if (!self->OnCalcFields) return;
    TRecord* saved = calcRec;
    calcRec = r;
    try {
      self->OnCalcFields(*self);
    } catch (...) {
      calcRec = saved;
      throw;
    }
    calcRec = saved;
  }

  const TZEKValue& Read(TRecord* r, int i) {
    if (r == nullptr || i < 0 || i >= static_cast<int>(fields.size())) return NullValue();
    TFieldInfo& f = fields[static_cast<std::size_t>(i)];
    switch (f.def.Kind) {
      case TZEKFieldKind::Data:
        if (f.def.Type == TZEKFieldType::DataSet || f.slot < 0 || f.slot >= static_cast<int>(r->v.size()))
          return NullValue();
        return r->v[static_cast<std::size_t>(f.slot)];
      case TZEKFieldKind::Calculated:
      case TZEKFieldKind::InternalCalc:
        EnsureCalc(r);
        return r->x[static_cast<std::size_t>(f.slot)];
      case TZEKFieldKind::Lookup: {
        if (r->x.size() != extraCount) r->x.resize(extraCount, TZEKValue::Null());
        TZEKValue& out = r->x[static_cast<std::size_t>(f.slot)];
        out = LookupValue(r, f.def);
        return out;
      }
    }
    return NullValue();
  }

  TZEKValue LookupValue(TRecord* r, const TZEKFieldDef& def) {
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

  bool FilterActive() const { return filtered && (!filterExpr.Empty() || self->OnFilterRecord); }

  bool Accept(TRecord* r) {
    if (!filterExpr.Empty()) {
      TRecSource src(this, r);
      if (!filterExpr.Matches(src)) return false;
    }
    if (self->OnFilterRecord) {
      TRecord* saved = filterRec;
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

  void BuildKey(TRecord* r) {
    r->key.clear();
    for (std::size_t i = 0; i < index.fields.size(); ++i)
      AppendKeyPart(r->key, Read(r, index.fields[i]), index.ci, index.desc[i]);
  }

  // Compares the first `parts` parts of two keys.
  int CompareKeys(const std::string& a, const std::string& b, std::size_t parts) const {
    std::string_view x(a), y(b);
    if (parts < index.fields.size()) {
      x = x.substr(0, KeyPrefixLen(x, index.desc, parts));
      y = y.substr(0, KeyPrefixLen(y, index.desc, parts));
    }
    int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }

  bool Less(const TRecord* a, const TRecord* b) const {
    if (index.on) {
      int c = a->key.compare(b->key);
      if (c != 0) return c < 0;
    }
    return a->nat < b->nat;
  }

  // Sorting compares a 16-byte key prefix held inline first.
  struct TSortEntry {
    std::uint64_t p0, p1;
    TRecord* r;
  };

  static TSortEntry SortEntry(TRecord* r) {
    unsigned char head[16] = {};
    std::memcpy(head, r->key.data(), std::min<std::size_t>(16, r->key.size()));
    std::uint64_t p0 = 0, p1 = 0;
    for (int i = 0; i < 8; ++i) {
      p0 = (p0 << 8) | head[i];
      p1 = (p1 << 8) | head[8 + i];
    }
    return {p0, p1, r};
  }

  // Sorts the entries by key and makes them the view.
  void SortIntoView(std::vector<TSortEntry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const TSortEntry& a, const TSortEntry& b) {
      if (a.p0 != b.p0) return a.p0 < b.p0;
      if (a.p1 != b.p1) return a.p1 < b.p1;
      if (a.r->key.size() > 16 || b.r->key.size() > 16) {
        int c = a.r->key.compare(b.r->key);
        if (c != 0) return c < 0;
      }
      return a.r->nat < b.r->nat;
    });
    view.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) view[i] = entries[i].r;
  }

  // Puts the cursor on `keep` when it is in the view, else on the first row.
  void PlaceCursor(TRecord* keep) {
    cur = -1;
    if (keep != nullptr) {
      auto it = std::find(view.begin(), view.end(), keep);
      if (it != view.end()) cur = static_cast<int>(it - view.begin());
    }
    if (cur < 0) cur = view.empty() ? -1 : 0;
    bof = eof = view.empty();
  }

  // Filters the store's rows and orders them. A row's key is built right after the filter
  // took it, while its cells are still in the cache.
  void RebuildView(TRecord* keep) {
    view.clear();
    const bool filt = FilterActive();
    if (index.on) {
      std::vector<TSortEntry> entries;
      entries.reserve(store->recs.size());
      for (auto& r : store->recs) {
        if (filt && !Accept(r.get())) continue;
        BuildKey(r.get());
        entries.push_back(SortEntry(r.get()));
      }
      SortIntoView(entries);
    } else {
      view.reserve(store->recs.size());
      for (auto& r : store->recs)
        if (!filt || Accept(r.get())) view.push_back(r.get());
    }
    viewGen = store->gen;
    viewByHandler = filt && static_cast<bool>(self->OnFilterRecord);
    PlaceCursor(keep);
  }

  // Whether the view holds exactly the rows the filter would take now, so that a new order
  // or a narrower filter can work on the view instead of every row. Not when the store was
  // changed through another set, nor when OnFilterRecord or a calculated or lookup field
  // takes part: their answers may have changed meanwhile.
  bool ViewRowsCurrent() const {
    if (viewGen != store->gen || viewByHandler) return false;
    return !FilterActive() || (!self->OnFilterRecord && filterPure);
  }

  // A new order over the same rows.
  void ResortView(TRecord* keep) {
    if (index.on) {
      std::vector<TSortEntry> entries;
      entries.reserve(view.size());
      for (TRecord* r : view) {
        BuildKey(r);
        entries.push_back(SortEntry(r));
      }
      SortIntoView(entries);
    } else {
      std::sort(view.begin(), view.end(), [](const TRecord* a, const TRecord* b) { return a->nat < b->nat; });
    }
    PlaceCursor(keep);
  }

  // The filter switched on over a view of every row: drops the rows it refuses, keeping
  // the order.
  void FilterView(TRecord* keep) {
    view.erase(std::remove_if(view.begin(), view.end(), [this](TRecord* r) { return !Accept(r); }), view.end());
    PlaceCursor(keep);
  }

  // The store changed through this set: a view that was current stays current.
  void StoreChanged(bool& wasCurrent) {
    wasCurrent = viewGen == store->gen;
    store->Touch();
  }
  void ViewFollowed(bool wasCurrent) {
    if (wasCurrent) viewGen = store->gen;
  }

  // Puts a changed or new row at its place in the view (or drops it when filtered out).
  void Reposition(TRecord* r, int oldPos) {
    if (oldPos >= 0 && oldPos < static_cast<int>(view.size()) && view[static_cast<std::size_t>(oldPos)] == r) {
      view.erase(view.begin() + oldPos);
    } else {
      auto it = std::find(view.begin(), view.end(), r);
      if (it != view.end()) {
        oldPos = static_cast<int>(it - view.begin());
        view.erase(it);
      }
    }
    if (!FilterActive() || Accept(r)) {
      if (index.on) BuildKey(r);
      auto it = std::upper_bound(view.begin(), view.end(), r,
                                 [this](const TRecord* a, const TRecord* b) { return Less(a, b); });
      cur = static_cast<int>(it - view.begin());
      view.insert(it, r);
    } else {
      cur = std::min(oldPos < 0 ? 0 : oldPos, static_cast<int>(view.size()) - 1);
    }
    bof = eof = view.empty();
  }

  // ---- fields ----

  void ParseFilter() {
    filterParsed = false;
    filterPure = true;
    filterExpr = TZEKExpression();
    if (fields.empty()) return;
    filterExpr = TZEKExpression::Parse(filterText, *this, false, "filter");
    filterParsed = true;
    for (int fi : filterExpr.Fields())
      if (fi < 0 || fi >= static_cast<int>(fields.size()) ||
          fields[static_cast<std::size_t>(fi)].def.Kind != TZEKFieldKind::Data)
        filterPure = false;
  }

  void ResolveIndex() {
    index = TActiveIndex();
    std::string names;
    TZEKIndexOptions opts;
    std::string desc;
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
      bool d = opts.Descending;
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
    index.on = !index.fields.empty();
  }

  // Builds the field list over a data layout: persistent fields keep their settings (data
  // ones must be in the layout), layout fields without a persistent field are added.
  void SetupFields(const std::vector<TZEKFieldDef>& newLayout) {
    bool anyPersistent = false;
    for (const TFieldInfo& f : fields)
      if (f.persistent) anyPersistent = true;
    std::vector<TFieldInfo> nf;
    std::vector<bool> used(newLayout.size(), false);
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
    layout = newLayout;
    extraCount = static_cast<std::size_t>(extra);
    ++fieldsGen;
    for (TAggregate& a : aggs) a.parsed = false;
  }

  // Field definitions of this level as they travel in packets (the settings of the fields
  // that hold each cell; nested ones from the linked detail set when there is one).
  std::vector<TZEKFieldDef> PacketFields() const {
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

  // Data fields as declared, for CreateDataSet. A DataSet field declared without its
  // detail fields takes the declared fields of the detail sets linked to it, down every
  // level (a window declares each level on its own set).
  std::vector<TZEKFieldDef> DeclaredLayout(bool persistentOnly) const {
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

  // ---- cursor ----

  void Scrolled() {
    if (TRecord* r = Current()) r->calcGen = 0;
    BindDetails();
    Notify(TZEKDataEvent::Scrolled);
    if (self->AfterScroll) self->AfterScroll(*self);
  }

  void BindDetails() {
    for (TDetailLink& l : details) l.ds->d_->BindToMaster();
  }

  // For a detail set: show the detail rows of the master's current row.
  void BindToMaster() {
    if (master == nullptr) return;
    TImpl* m = master->d_.get();
    if (state == TZEKDataSetState::Edit || state == TZEKDataSetState::Insert) {
      buf.reset();
      editRec = nullptr;
      state = TZEKDataSetState::Browse;
    }
    int fi = m->ResolveField(masterField);
    bool ok = m->active && fi >= 0 && m->fields[static_cast<std::size_t>(fi)].def.Type == TZEKFieldType::DataSet;
    if (!ok) {
      active = false;
      state = TZEKDataSetState::Inactive;
      store = std::make_shared<TStore>();
      view.clear();
      cur = -1;
      bof = eof = true;
      Notify(TZEKDataEvent::DataSetChanged);
      BindDetails();
      return;
    }
    const TFieldInfo& mf = m->fields[static_cast<std::size_t>(fi)];
    if (boundGen != m->fieldsGen) {
      SetupFields(mf.def.Fields);
      boundGen = m->fieldsGen;
      ParseFilterQuiet();
      ResolveIndexQuiet();
      Notify(TZEKDataEvent::LayoutChanged);
    }
    TRecord* mr = m->ActiveRecForDetail();
    store = (mr != nullptr && mf.nested >= 0 && mf.nested < static_cast<int>(mr->details.size()))
                ? mr->details[static_cast<std::size_t>(mf.nested)]
                : std::make_shared<TStore>();
    active = true;
    state = TZEKDataSetState::Browse;
    ++calcGen;
    RebuildView(nullptr);
    Notify(TZEKDataEvent::DataSetChanged);
    BindDetails();
    if (self->AfterScroll) self->AfterScroll(*self);
  }

  void ParseFilterQuiet() {
    try {
      ParseFilter();
    } catch (const EZEKDataError&) {
      filterExpr = TZEKExpression();
    }
  }
  void ResolveIndexQuiet() {
    try {
      ResolveIndex();
    } catch (const EZEKDataError&) {
      index = TActiveIndex();
    }
  }

  // An index is chosen either by field names or by name: the choice takes `value` and the other
  // is cleared. A choice that does not resolve throws and leaves both as they were.
  void ChangeIndex(std::string& choice, std::string& other, std::string value) {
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

  // A posted or deleted detail row changes its master's row: a browsing master (and its own
  // masters) goes into Edit, so the master's fields can still be written and posted after its
  // detail rows, as the windows do.
  void MastersFollowDetailChange() {
    for (TZEKClientDataSet* m = master; m != nullptr; m = m->d_->master) {
      TImpl& md = *m->d_;
      if (md.active && md.state == TZEKDataSetState::Browse && md.Current() != nullptr) m->Edit();
    }
  }

  TRecord* ActiveRecForDetail() const {
    if ((state == TZEKDataSetState::Edit || state == TZEKDataSetState::Insert) && buf) return buf.get();
    return Current();
  }

  // A detail row needs a posted master row to live in.
  void EnsureMasterRow() {
    if (master == nullptr) return;
    TImpl* m = master->d_.get();
    if (!m->active) Fail("The master data set is closed");
    if (m->state == TZEKDataSetState::Insert) {
      master->Post();  // rebinds this set to the new master row
    }
    if (m->ActiveRecForDetail() == nullptr) Fail("The master data set has no current row");
  }

  void Activate(const std::vector<TZEKFieldDef>& newLayout, std::shared_ptr<TStore> st) {
    buf.reset();
    editRec = nullptr;
    SetupFields(newLayout);
    store = std::move(st);
    active = true;
    state = TZEKDataSetState::Browse;
    ++calcGen;
    ParseFilter();
    ResolveIndex();
    RebuildView(nullptr);
    bof = true;
    Notify(TZEKDataEvent::LayoutChanged);
    Notify(TZEKDataEvent::DataSetChanged);
    Scrolled();
    if (self->AfterOpen) self->AfterOpen(*self);
  }
};

// ---------------------------------------------------------------------------------------------
// TZEKField

const std::string& TZEKField::FieldName() const { return Def().Name; }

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

TZEKValue TZEKField::OldValue() const {
  auto& d = *ds_->d_;
  if (aggregate_) return Value();
  const auto& f = d.fields.at(static_cast<std::size_t>(index_));
  TRecord* r = d.state == TZEKDataSetState::Edit ? d.editRec : d.Current();
  if (f.def.Kind == TZEKFieldKind::Data && r != nullptr && r->orig && f.slot >= 0 &&
      f.slot < static_cast<int>(r->orig->size()))
    return (*r->orig)[static_cast<std::size_t>(f.slot)];
  if (d.state == TZEKDataSetState::Insert) return TZEKValue::Null();
  return d.Read(r, index_);
}

void TZEKField::SetAsString(std::string_view v) { SetValue(TZEKValue::Text(std::string(v))); }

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
    if (s.empty()) {
      nv = TZEKValue::Null();
    } else {
      std::size_t len;
      try {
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
      throw EZEKConvertError("Field '" + def.Name + "': " + e.what());
    }
  }

  if (d.calcRec != nullptr) {
    if (def.Kind != TZEKFieldKind::Calculated && def.Kind != TZEKFieldKind::InternalCalc)
      d.Fail("Field '" + def.Name + "' cannot be modified while calculating");
    d.calcRec->x[static_cast<std::size_t>(f.slot)] = std::move(nv);
    return;
  }
  if (d.state != TZEKDataSetState::Edit && d.state != TZEKDataSetState::Insert)
    d.Fail("Data set not in edit or insert mode (field '" + def.Name + "')");
  if (def.Kind == TZEKFieldKind::Lookup || def.Kind == TZEKFieldKind::Calculated || def.ReadOnly)
    d.Fail("Field '" + def.Name + "' cannot be modified");
  TRecord* r = d.buf.get();
  if (def.Kind == TZEKFieldKind::Data) {
    r->v[static_cast<std::size_t>(f.slot)] = std::move(nv);
  } else {
    if (r->x.size() != d.extraCount) r->x.resize(d.extraCount, TZEKValue::Null());
    r->x[static_cast<std::size_t>(f.slot)] = std::move(nv);
  }
  d.modified = true;
  r->calcGen = 0;
  d.Notify(TZEKDataEvent::RecordChanged, index_);
}

TZEKClientDataSet& TZEKField::NestedDataSet() const {
  auto& d = *ds_->d_;
  if (aggregate_ || Def().Type != TZEKFieldType::DataSet) d.Fail("Field '" + Def().Name + "' is not a nested data set");
  for (auto& l : d.details)
    if (ZEKSameName(l.fieldName, Def().Name)) return *l.ds;
  auto det = std::make_unique<TZEKClientDataSet>(d.name + "." + Def().Name);
  TZEKClientDataSet* raw = det.get();
  d.ownedDetails.push_back(std::move(det));
  raw->SetDataSetField(ds_, Def().Name);
  return *raw;
}

// ---------------------------------------------------------------------------------------------
// TZEKClientDataSet

TZEKClientDataSet::TZEKClientDataSet() : d_(std::make_unique<TImpl>(this)) {}
TZEKClientDataSet::TZEKClientDataSet(std::string name) : d_(std::make_unique<TImpl>(this)) {
  d_->name = std::move(name);
}

TZEKClientDataSet::~TZEKClientDataSet() {
  // Controls and models outlive their data set in some windows: tell them first. One
  // listener's reaction may free another, which then leaves the list by itself.
  while (!d_->listeners.empty()) {
    IZEKDataSetListener* l = d_->listeners.front();
    d_->listeners.erase(d_->listeners.begin());
    l->DataSetDestroyed(*this);
  }
  if (d_->master != nullptr) {
    auto& links = d_->master->d_->details;
    links.erase(std::remove_if(links.begin(), links.end(), [this](const TImpl::TDetailLink& l) { return l.ds == this; }),
                links.end());
  }
  for (auto& l : d_->details) l.ds->d_->master = nullptr;
  d_->details.clear();
  d_->ownedDetails.clear();
}

const std::string& TZEKClientDataSet::Name() const { return d_->name; }
void TZEKClientDataSet::SetName(std::string name) { d_->name = std::move(name); }

TZEKField TZEKClientDataSet::AddField(const TZEKFieldDef& def) {
  if (def.Name.empty()) d_->Fail("A field needs a name");
  if (d_->active) Close();
  // Fields taken from an earlier packet go; declared ones stay.
  d_->fields.erase(std::remove_if(d_->fields.begin(), d_->fields.end(),
                                  [](const TImpl::TFieldInfo& f) { return !f.persistent; }),
                   d_->fields.end());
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
  if (a.level > 0 || !a.indexName.empty()) {
    if (!ZEKSameName(a.indexName, d.indexName) || !d.index.on) return TZEKValue::Null();
  }
  std::size_t begin = 0, end = d.view.size();
  if (a.level > 0) {
    if (d.cur < 0) return TZEKValue::Null();
    std::size_t parts = std::min(static_cast<std::size_t>(a.level), d.index.fields.size());
    const TRecord* c = d.view[static_cast<std::size_t>(d.cur)];
    begin = static_cast<std::size_t>(d.cur);
    while (begin > 0 && d.CompareKeys(d.view[begin - 1]->key, c->key, parts) == 0) --begin;
    end = static_cast<std::size_t>(d.cur) + 1;
    while (end < d.view.size() && d.CompareKeys(d.view[end]->key, c->key, parts) == 0) ++end;
  }
  std::vector<TImpl::TRecSource> sources;
  sources.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) sources.emplace_back(&d, d.view[i]);
  std::vector<const IZEKValueSource*> rows;
  rows.reserve(sources.size());
  for (const auto& s : sources) rows.push_back(&s);
  return a.expr.EvaluateGroup(rows);
}

// ---- opening and packets ----

void TZEKClientDataSet::CreateDataSet() {
  auto& d = *d_;
  std::vector<TZEKFieldDef> lay = d.DeclaredLayout(false);
  if (lay.empty()) d.Fail("No fields defined");
  d.Activate(lay, std::make_shared<TStore>());
}

void TZEKClientDataSet::SetData(std::string_view packet) {
  if (packet.empty()) {
    Close();
    return;
  }
  auto& d = *d_;
  // Rows are decoded straight into records: no packet rows in between.
  packet_internal::TZEKPacketReader reader(packet);
  bool changeSet = false;
  reader.Header(changeSet);
  std::vector<TZEKFieldDef> fields = reader.Fields(1);
  std::shared_ptr<TStore> st = ReadStore(reader, fields, changeSet);
  reader.End();
  if (d.master != nullptr) d.Fail("A nested data set gets its data from its master");
  d.Activate(fields, std::move(st));
}

void TZEKClientDataSet::SetPacket(const TZEKPacket& packet) {
  auto& d = *d_;
  if (d.master != nullptr) d.Fail("A nested data set gets its data from its master");
  TZEKPacket copy = packet;
  std::shared_ptr<TStore> st = MakeStore(copy.Fields, std::move(copy.Rows));
  d.Activate(copy.Fields, std::move(st));
}

TZEKPacket TZEKClientDataSet::DataPacket() const {
  auto& d = *d_;
  if (!d.active) d.Fail("Cannot perform this operation on a closed data set");
  TZEKPacket p;
  p.Fields = d.PacketFields();
  DataRows(*d.store, p.Fields, p.Rows);
  return p;
}

std::string TZEKClientDataSet::Data() const { return ZEKEncodePacket(DataPacket()); }

TZEKPacket TZEKClientDataSet::DeltaPacket() const {
  auto& d = *d_;
  if (!d.active) d.Fail("Cannot perform this operation on a closed data set");
  TZEKPacket p;
  p.ChangeSet = true;
  p.Fields = d.PacketFields();
  DeltaRows(*d.store, p.Fields, p.Rows);
  return p;
}

std::string TZEKClientDataSet::Delta() const { return ZEKEncodePacket(DeltaPacket()); }

void TZEKClientDataSet::Close() {
  auto& d = *d_;
  if (!d.active && d.state == TZEKDataSetState::Inactive) return;
  d.buf.reset();
  d.editRec = nullptr;
  d.active = false;
  d.state = TZEKDataSetState::Inactive;
  if (d.master == nullptr) d.store = std::make_shared<TStore>();
  d.view.clear();
  d.cur = -1;
  d.bof = d.eof = true;
  d.Notify(TZEKDataEvent::StateChanged);
  d.Notify(TZEKDataEvent::DataSetChanged);
  d.BindDetails();
}

bool TZEKClientDataSet::Active() const { return d_->active; }

void TZEKClientDataSet::EmptyDataSet() {
  auto& d = *d_;
  d.CheckActive();
  Cancel();
  d.store->recs.clear();
  d.store->deleted.clear();
  d.store->Touch();
  d.RebuildView(nullptr);
  d.Notify(TZEKDataEvent::DataSetChanged);
  d.Scrolled();
}

void TZEKClientDataSet::AppendRecord(const std::vector<TZEKValue>& values) {
  Append();
  try {
    std::size_t k = 0;
    for (int i = 0; i < FieldCount() && k < values.size(); ++i) {
      const TZEKFieldDef& def = d_->fields[static_cast<std::size_t>(i)].def;
      if (def.Kind != TZEKFieldKind::Data || def.Type == TZEKFieldType::DataSet) continue;
      if (!values[k].IsUnassigned()) Fields(i).SetValue(values[k]);
      ++k;
    }
    Post();
  } catch (...) {
    Cancel();
    throw;
  }
}

// ---- change log ----

int TZEKClientDataSet::ChangeCount() const { return d_->active ? CountChanges(*d_->store) : 0; }

void TZEKClientDataSet::MergeChangeLog() {
  auto& d = *d_;
  if (!d.active) return;
  CheckBrowseMode();
  MergeStore(*d.store);
  d.Notify(TZEKDataEvent::DataSetChanged);
}

void TZEKClientDataSet::CancelUpdates() {
  auto& d = *d_;
  if (!d.active) return;
  Cancel();
  TRecord* keep = d.Current();
  CancelStore(*d.store);
  ++d.calcGen;
  d.RebuildView(keep);
  d.Notify(TZEKDataEvent::DataSetChanged);
  d.Scrolled();
}

TZEKRowState TZEKClientDataSet::UpdateStatus() const {
  auto& d = *d_;
  if (d.state == TZEKDataSetState::Insert) return TZEKRowState::Inserted;
  TRecord* r = d.calcRec ? d.calcRec : d.filterRec ? d.filterRec : d.state == TZEKDataSetState::Edit ? d.editRec : d.Current();
  if (r == nullptr) return TZEKRowState::Unmodified;
  return r->status != TZEKRowState::Unmodified ? r->status : r->loaded;
}

// ---- cursor ----

void TZEKClientDataSet::First() {
  auto& d = *d_;
  d.CheckActive();
  CheckBrowseMode();
  d.cur = d.view.empty() ? -1 : 0;
  d.bof = true;
  d.eof = d.view.empty();
  d.Scrolled();
}

void TZEKClientDataSet::Last() {
  auto& d = *d_;
  d.CheckActive();
  CheckBrowseMode();
  d.cur = static_cast<int>(d.view.size()) - 1;
  d.eof = true;
  d.bof = d.view.empty();
  d.Scrolled();
}

void TZEKClientDataSet::Next() {
  auto& d = *d_;
  d.CheckActive();
  CheckBrowseMode();
  if (d.cur + 1 < static_cast<int>(d.view.size())) {
    ++d.cur;
    d.bof = d.eof = false;
    d.Scrolled();
  } else {
    d.eof = true;
    if (d.view.empty()) d.bof = true;
  }
}

void TZEKClientDataSet::Prior() {
  auto& d = *d_;
  d.CheckActive();
  CheckBrowseMode();
  if (d.cur > 0) {
    --d.cur;
    d.bof = d.eof = false;
    d.Scrolled();
  } else {
    d.bof = true;
    if (d.view.empty()) d.eof = true;
  }
}

int TZEKClientDataSet::MoveBy(int distance) {
  int moved = 0;
  while (distance > 0 && !Eof()) {
    int before = d_->cur;
    Next();
    if (d_->cur == before) break;
    ++moved;
    --distance;
  }
  while (distance < 0 && !Bof()) {
    int before = d_->cur;
    Prior();
    if (d_->cur == before) break;
    --moved;
    ++distance;
  }
  return moved;
}

bool TZEKClientDataSet::Eof() const { return d_->eof || d_->view.empty(); }
bool TZEKClientDataSet::Bof() const { return d_->bof || d_->view.empty(); }
bool TZEKClientDataSet::IsEmpty() const { return d_->view.empty() && d_->state != TZEKDataSetState::Insert; }
int TZEKClientDataSet::RecordCount() const { return static_cast<int>(d_->view.size()); }
int TZEKClientDataSet::RecNo() const { return d_->cur < 0 ? -1 : d_->cur + 1; }

TZEKValue TZEKClientDataSet::RowValue(int row, int field) {
  auto& d = *d_;
  if (row < 0 || row >= static_cast<int>(d.view.size()) || field < 0 || field >= FieldCount()) return TZEKValue::Null();
  if (d.state == TZEKDataSetState::Edit && row == d.cur && d.buf) return d.Read(d.buf.get(), field);
  return d.Read(d.view[static_cast<std::size_t>(row)], field);
}

void TZEKClientDataSet::SetRecNo(int recNo) {
  auto& d = *d_;
  d.CheckActive();
  CheckBrowseMode();
  if (recNo < 1 || recNo > static_cast<int>(d.view.size())) d.Fail("Record number " + std::to_string(recNo) + " out of range");
  d.cur = recNo - 1;
  d.bof = d.eof = false;
  d.Scrolled();
}

TZEKBookmark TZEKClientDataSet::GetBookmark() const {
  TRecord* r = d_->Current();
  return r ? r->id : 0;
}

bool TZEKClientDataSet::BookmarkValid(TZEKBookmark bookmark) const {
  if (bookmark == 0) return false;
  for (TRecord* r : d_->view)
    if (r->id == bookmark) return true;
  return false;
}

void TZEKClientDataSet::GotoBookmark(TZEKBookmark bookmark) {
  auto& d = *d_;
  d.CheckActive();
  CheckBrowseMode();
  for (std::size_t i = 0; i < d.view.size(); ++i) {
    if (d.view[i]->id == bookmark) {
      d.cur = static_cast<int>(i);
      d.bof = d.eof = false;
      d.Scrolled();
      return;
    }
  }
  d.Fail("Record not found (bookmark no longer valid)");
}

void TZEKClientDataSet::DisableControls() { ++d_->disableCount; }

void TZEKClientDataSet::EnableControls() {
  auto& d = *d_;
  if (d.disableCount == 0) return;
  if (--d.disableCount == 0) d.Notify(TZEKDataEvent::DataSetChanged);
}

bool TZEKClientDataSet::ControlsDisabled() const { return d_->disableCount > 0; }

void TZEKClientDataSet::Refresh() {
  auto& d = *d_;
  if (!d.active) return;
  CheckBrowseMode();
  ++d.calcGen;
  d.RebuildView(d.Current());
  d.Notify(TZEKDataEvent::DataSetChanged);
  d.BindDetails();
}

// ---- editing ----

TZEKDataSetState TZEKClientDataSet::State() const { return d_->state; }
bool TZEKClientDataSet::Modified() const { return d_->modified; }

void TZEKClientDataSet::CheckBrowseMode() {
  auto& d = *d_;
  if (d.state != TZEKDataSetState::Edit && d.state != TZEKDataSetState::Insert) return;
  if (d.modified)
    Post();
  else
    Cancel();
}

void TZEKClientDataSet::Edit() {
  auto& d = *d_;
  d.CheckActive();
  if (d.state == TZEKDataSetState::Edit || d.state == TZEKDataSetState::Insert) return;
  TRecord* r = d.Current();
  if (r == nullptr) {
    Insert();
    return;
  }
  d.EnsureCalc(r);
  auto b = std::make_unique<TRecord>();
  b->id = r->id;
  b->nat = r->nat;
  b->v = r->v;
  b->x = r->x;
  b->details = r->details;
  b->calcGen = 0;
  d.buf = std::move(b);
  d.editRec = r;
  d.modified = false;
  d.state = TZEKDataSetState::Edit;
  d.Notify(TZEKDataEvent::StateChanged);
}

void TZEKClientDataSet::Insert() {
  auto& d = *d_;
  d.CheckActive();
  CheckBrowseMode();
  d.EnsureMasterRow();
  d.insertBefore = d.Current();
  d.buf = NewRecord(d.layout, d.extraCount);
  d.editRec = nullptr;
  d.state = TZEKDataSetState::Insert;
  d.modified = false;
  if (d.master != nullptr && !d.linkFields.empty()) {
    for (const std::string& lf : d.linkFields) {
      int mi = d.master->FieldIndex(lf);
      int di = d.ResolveField(lf);
      if (mi < 0 || di < 0) continue;
      auto& f = d.fields[static_cast<std::size_t>(di)];
      if (f.def.Kind != TZEKFieldKind::Data) continue;
      d.buf->v[static_cast<std::size_t>(f.slot)] = d.master->Fields(mi).Value();
    }
  }
  d.Notify(TZEKDataEvent::StateChanged);
  d.BindDetails();
  if (OnNewRecord) {
    try {
      OnNewRecord(*this);
    } catch (...) {
      Cancel();
      throw;
    }
  }
  d.modified = false;
  d.Notify(TZEKDataEvent::RecordChanged);
  if (AfterScroll) AfterScroll(*this);
}

void TZEKClientDataSet::Append() {
  Insert();
  d_->insertBefore = nullptr;
}

void TZEKClientDataSet::Post() {
  auto& d = *d_;
  if (d.state != TZEKDataSetState::Edit && d.state != TZEKDataSetState::Insert) {
    if (!d.active) d.CheckActive();
    return;
  }
  if (BeforePost) BeforePost(*this);
  for (const auto& f : d.fields) {
    if (!f.def.Required || f.def.Kind != TZEKFieldKind::Data || f.def.Type == TZEKFieldType::DataSet) continue;
    if (d.buf->v[static_cast<std::size_t>(f.slot)].IsNull()) d.Fail("Field '" + f.def.ShownLabel() + "' must have a value");
  }
  TRecord* posted;
  int oldPos = -1;
  bool viewWasCurrent;
  d.StoreChanged(viewWasCurrent);
  if (d.state == TZEKDataSetState::Edit) {
    TRecord* r = d.editRec;
    if (r->status == TZEKRowState::Unmodified) {
      r->orig = std::make_unique<std::vector<TZEKValue>>(r->v);
      r->status = TZEKRowState::Modified;
      r->seq = gNextSeq++;
    }
    r->v = std::move(d.buf->v);
    r->x = std::move(d.buf->x);
    r->calcGen = 0;
    posted = r;
    oldPos = d.cur;
  } else {
    std::unique_ptr<TRecord> r = std::move(d.buf);
    r->status = TZEKRowState::Inserted;
    r->seq = gNextSeq++;
    r->calcGen = 0;
    auto& recs = d.store->recs;
    auto byNat = [](const std::unique_ptr<TRecord>& a, std::uint64_t n) { return a->nat < n; };
    TRecord* before = d.insertBefore;
    std::size_t pos = recs.size();
    if (before != nullptr) {
      auto it = std::lower_bound(recs.begin(), recs.end(), before->nat, byNat);
      if (it == recs.end() || it->get() != before) before = nullptr;
    }
    if (before != nullptr) {
      auto it = std::lower_bound(recs.begin(), recs.end(), before->nat, byNat);
      pos = static_cast<std::size_t>(it - recs.begin());
      std::uint64_t prev = pos > 0 ? recs[pos - 1]->nat : 0;
      if (before->nat - prev < 2) {
        Renumber(*d.store);
        prev = pos > 0 ? recs[pos - 1]->nat : 0;
      }
      r->nat = prev + (before->nat - prev) / 2;
    } else {
      std::uint64_t last = 0;
      for (const auto& x : d.store->deleted) last = std::max(last, x->nat);
      if (!recs.empty()) last = std::max(last, recs.back()->nat);
      r->nat = last + kNatGap;
    }
    posted = r.get();
    recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(pos), std::move(r));
  }
  d.buf.reset();
  d.editRec = nullptr;
  d.insertBefore = nullptr;
  d.modified = false;
  d.state = TZEKDataSetState::Browse;
  d.Reposition(posted, oldPos);
  d.ViewFollowed(viewWasCurrent);
  d.Notify(TZEKDataEvent::StateChanged);
  d.Notify(TZEKDataEvent::DataSetChanged);
  d.BindDetails();
  d.MastersFollowDetailChange();
  if (AfterPost) AfterPost(*this);
}

void TZEKClientDataSet::Cancel() {
  auto& d = *d_;
  if (d.state != TZEKDataSetState::Edit && d.state != TZEKDataSetState::Insert) return;
  bool wasInsert = d.state == TZEKDataSetState::Insert;
  d.buf.reset();
  d.editRec = nullptr;
  d.insertBefore = nullptr;
  d.modified = false;
  d.state = TZEKDataSetState::Browse;
  if (TRecord* r = d.Current()) r->calcGen = 0;
  d.Notify(TZEKDataEvent::StateChanged);
  d.Notify(TZEKDataEvent::DataSetChanged);
  if (wasInsert) d.Scrolled();
}

void TZEKClientDataSet::Delete() {
  auto& d = *d_;
  d.CheckActive();
  if (d.state == TZEKDataSetState::Insert) {
    Cancel();
    return;
  }
  Cancel();
  TRecord* r = d.Current();
  if (r == nullptr) d.Fail("Cannot perform this operation on an empty data set");
  if (BeforeDelete) BeforeDelete(*this);
  r = d.Current();
  if (r == nullptr) return;
  int pos = d.cur;
  bool viewWasCurrent;
  d.StoreChanged(viewWasCurrent);
  d.view.erase(d.view.begin() + pos);
  auto& recs = d.store->recs;
  auto it = std::lower_bound(recs.begin(), recs.end(), r->nat,
                             [](const std::unique_ptr<TRecord>& a, std::uint64_t n) { return a->nat < n; });
  if (it == recs.end() || it->get() != r)
    it = std::find_if(recs.begin(), recs.end(), [r](const std::unique_ptr<TRecord>& a) { return a.get() == r; });
  std::unique_ptr<TRecord> owned = std::move(*it);
  recs.erase(it);
  if (owned->status != TZEKRowState::Inserted) {
    owned->status = TZEKRowState::Deleted;
    owned->seq = gNextSeq++;
    d.store->deleted.push_back(std::move(owned));
  }
  d.ViewFollowed(viewWasCurrent);
  if (d.cur >= static_cast<int>(d.view.size())) d.cur = static_cast<int>(d.view.size()) - 1;
  d.bof = d.eof = d.view.empty();
  d.Notify(TZEKDataEvent::DataSetChanged);
  d.Scrolled();
  d.MastersFollowDetailChange();
}

// ---- filters ----

void TZEKClientDataSet::SetFilter(std::string text) {
  auto& d = *d_;
  CheckBrowseMode();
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

int TZEKClientDataSet::GetGroupState(int level) {
  auto& d = *d_;
  if (d.cur < 0) return 0;
  std::size_t parts = level <= 0 ? 0 : std::min(static_cast<std::size_t>(level), d.index.fields.size());
  const TRecord* c = d.view[static_cast<std::size_t>(d.cur)];
  std::size_t i = static_cast<std::size_t>(d.cur);
  bool first = i == 0 || (parts > 0 && d.CompareKeys(d.view[i - 1]->key, c->key, parts) != 0);
  bool last = i + 1 == d.view.size() || (parts > 0 && d.CompareKeys(d.view[i + 1]->key, c->key, parts) != 0);
  if (level > 0 && !d.index.on) first = last = true;
  int flags = (first ? ZEKGroupPos::First : 0) | (last ? ZEKGroupPos::Last : 0);
  return flags == 0 ? ZEKGroupPos::Middle : flags;
}

// ---- searching ----

namespace {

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
  if (values.empty() || values.size() > d.index.fields.size()) d.Fail("FindKey: wrong number of key values");
  bool ok = true;
  std::string key = KeyOf(d, values, ok);
  if (!ok) return false;
  const std::size_t parts = values.size();
  auto it = std::lower_bound(d.view.begin(), d.view.end(), key, [&](const TRecord* r, const std::string& k) {
    return d.CompareKeys(r->key, k, parts) < 0;
  });
  if (it == d.view.end() || d.CompareKeys((*it)->key, key, parts) != 0) return false;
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
  auto it = std::lower_bound(d.view.begin(), d.view.end(), key, [&](const TRecord* r, const std::string& k) {
    return d.CompareKeys(r->key, k, parts) < 0;
  });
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
      v = ZEKCoerce(values[i], f.def.IsText() ? TZEKFieldType::String : f.def.Type);
    } catch (const EZEKConvertError&) {
      ok = false;
      v = values[i];
    }
    if (v.Kind() == TZEKValueKind::Text && v.RawText().empty() && f.def.IsText()) v = TZEKValue::Null();
    AppendKeyPart(key, v, d.index.ci, d.index.desc[i]);
  }
  return key;
}

}  // namespace

// ---- nested ----

void TZEKClientDataSet::SetDataSetField(TZEKClientDataSet* master, std::string_view fieldName) {
  auto& d = *d_;
  if (d.master != nullptr) {
    auto& links = d.master->d_->details;
    links.erase(std::remove_if(links.begin(), links.end(), [this](const TImpl::TDetailLink& l) { return l.ds == this; }),
                links.end());
    d.master = nullptr;
  }
  if (master == nullptr) {
    Close();
    return;
  }
  for (TZEKClientDataSet* m = master; m != nullptr; m = m->d_->master)
    if (m == this) d.Fail("A data set cannot be its own master");
  d.master = master;
  d.masterField = std::string(fieldName);
  d.boundGen = 0;
  master->d_->details.push_back({d.masterField, this});
  d.BindToMaster();
}

TZEKClientDataSet* TZEKClientDataSet::Master() const { return d_->master; }

void TZEKClientDataSet::SetLinkFields(std::string names) { d_->linkFields = ZEKSplitFieldNames(names); }

// ---- listeners ----

void TZEKClientDataSet::AddListener(IZEKDataSetListener* listener) {
  if (listener != nullptr && std::find(d_->listeners.begin(), d_->listeners.end(), listener) == d_->listeners.end())
    d_->listeners.push_back(listener);
}

void TZEKClientDataSet::RemoveListener(IZEKDataSetListener* listener) {
  auto& l = d_->listeners;
  l.erase(std::remove(l.begin(), l.end(), listener), l.end());
}

}  // namespace zek
