// Rows of a store: made empty, read from packets and written back to them.
#include "ZEKDataStore.h"

#include <algorithm>
#include <cstring>

#include "ZEKPacketReader.h"

namespace zek::dataset_internal {

// The counters start at 1, so a position taken from gNextSeq differs from the 0 that a new TRecord
// has in seq.
std::atomic<std::uint64_t> gNextId{1};
std::atomic<std::uint64_t> gNextSeq{1};
std::atomic<std::uint64_t> gNextGen{1};

// ---- row cells ----

namespace {

// A cell's first byte: its value kind in the low four bits; above them the width class of an
// integer or money (1, 2, 4 or 8 bytes), the value of a Boolean, or for texts and blobs
// whether the length takes one byte or four.
constexpr unsigned char Head(TZEKValueKind kind, unsigned w) {
  // The kind's number must stay below 16, or it would spill into the width bits. A kind numbered 3
  // with w = 2 gives 0x23.
  return static_cast<unsigned char>(static_cast<unsigned>(kind) | (w << 4));
}

// The class is the base-2 logarithm of the byte count, which lets CellSize turn it back with a
// shift. 127 gives 0, 128 gives 1, 40000 gives 2 and 3000000000 gives 3.
unsigned IntWidthClass(std::int64_t v) {
  if (v >= INT8_MIN && v <= INT8_MAX) return 0;
  if (v >= INT16_MIN && v <= INT16_MAX) return 1;
  if (v >= INT32_MIN && v <= INT32_MAX) return 2;
  return 3;
}

// The type of the argument decides how many bytes are written, so callers cast to the wanted width
// first. Bytes go out in the machine's own order, which Get expects too.
template <typename W>
void Put(std::string& out, W w) {
  char b[sizeof w];
  std::memcpy(b, &w, sizeof w);
  out.append(b, sizeof w);
}

// Cells follow one another without padding, so a number can start at an odd address; memcpy reads
// it where a cast pointer could not.
template <typename W>
W Get(const char* p) {
  W w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// CellSize and DecodeCell must agree with the layout written here. A change to one kind's bytes
// that misses either of them shifts the cells that follow it in the row.
void EncodeCell(std::string& out, const TZEKValue& v) {
  const TZEKValueKind kind = v.Kind();
  switch (kind) {
    case TZEKValueKind::Unassigned:
    case TZEKValueKind::Null: out.push_back(static_cast<char>(Head(kind, 0))); return;
    case TZEKValueKind::Integer:
    case TZEKValueKind::Currency: {
      // Money is stored as its raw scaled integer: 1.50 is 15000 in ten-thousandths, so the cell
      // takes one head byte and two value bytes.
      const std::int64_t x = v.RawInt();
      const unsigned w = IntWidthClass(x);
      out.push_back(static_cast<char>(Head(kind, w)));
      switch (w) {
        case 0: Put(out, static_cast<std::int8_t>(x)); break;
        case 1: Put(out, static_cast<std::int16_t>(x)); break;
        case 2: Put(out, static_cast<std::int32_t>(x)); break;
        default: Put(out, x); break;
      }
      return;
    }
    case TZEKValueKind::Float:
    case TZEKValueKind::DateTime:
      out.push_back(static_cast<char>(Head(kind, 0)));
      Put(out, v.RawFloat());
      return;
    case TZEKValueKind::Boolean: out.push_back(static_cast<char>(Head(kind, v.RawBool() ? 1 : 0))); return;
    case TZEKValueKind::Text:
    case TZEKValueKind::Blob: {
      const std::string_view t = v.RawText();
      // A length of 255 still fits the one-byte form with 2 bytes in front of the text; 256 needs
      // the four-byte form with 5.
      if (t.size() <= 0xFF) {
        out.push_back(static_cast<char>(Head(kind, 0)));
        out.push_back(static_cast<char>(t.size()));
      } else {
        out.push_back(static_cast<char>(Head(kind, 1)));
        Put(out, static_cast<std::uint32_t>(t.size()));
      }
      out.append(t);
      return;
    }
  }
}

// Bytes the cell at p takes.
std::size_t CellSize(const char* p) {
  const auto head = static_cast<unsigned char>(*p);
  const auto kind = static_cast<TZEKValueKind>(head & 0x0F);
  const unsigned w = head >> 4;
  switch (kind) {
    case TZEKValueKind::Integer:
    case TZEKValueKind::Currency: return 1 + (std::size_t{1} << w);
    case TZEKValueKind::Float:
    case TZEKValueKind::DateTime: return 9;
    case TZEKValueKind::Text:
    case TZEKValueKind::Blob:
      return w == 0 ? 2 + static_cast<unsigned char>(p[1]) : 5 + std::size_t{Get<std::uint32_t>(p + 1)};
    // Unassigned, null and Boolean cells are complete in their head byte.
    default: return 1;
  }
}

// Leaves p where it is; a caller that goes on to the next cell adds CellSize itself.
void DecodeCell(const char* p, TZEKValue& out) {
  const auto head = static_cast<unsigned char>(*p);
  const auto kind = static_cast<TZEKValueKind>(head & 0x0F);
  const unsigned w = head >> 4;
  switch (kind) {
    case TZEKValueKind::Unassigned: out = TZEKValue(); return;
    case TZEKValueKind::Null: out.SetNull(); return;
    case TZEKValueKind::Integer:
    case TZEKValueKind::Currency: {
      std::int64_t x = 0;
      switch (w) {
        // Reading through the signed type of the stored width restores the sign: a single byte
        // 0xFB comes back as -5, not 251.
        case 0: x = Get<std::int8_t>(p + 1); break;
        case 1: x = Get<std::int16_t>(p + 1); break;
        case 2: x = Get<std::int32_t>(p + 1); break;
        default: x = Get<std::int64_t>(p + 1); break;
      }
      if (kind == TZEKValueKind::Integer) out.SetInt(x);
      else out.SetCurrency(x);
      return;
    }
    case TZEKValueKind::Float: out.SetFloat(Get<double>(p + 1)); return;
    case TZEKValueKind::DateTime: out.SetDateTime(Get<double>(p + 1)); return;
    case TZEKValueKind::Boolean: out.SetBool(w != 0); return;
    case TZEKValueKind::Text:
    case TZEKValueKind::Blob: {
      // The length byte was stored through char, so it is read as unsigned; otherwise lengths from
      // 128 up would turn negative where char is signed.
      const std::size_t n = w == 0 ? static_cast<unsigned char>(p[1]) : Get<std::uint32_t>(p + 1);
      const std::string_view t(p + (w == 0 ? 2 : 5), n);
      if (kind == TZEKValueKind::Text) out.SetText(t);
      else out.SetBlob(t);
      return;
    }
  }
  out = TZEKValue();
}

// The cell count leads the block, seven bits a byte.
std::size_t ReadCount(const char*& p) {
  std::size_t n = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(*p++);
    n |= static_cast<std::size_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return n;
  }
}

// Counterpart of ReadCount: 300 goes out as 0xAC, then 0x02. Counts below 128 take one byte, and
// zero is still written as one byte.
void PutCount(std::string& out, std::size_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<char>((n & 0x7F) | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
}

// The block is exactly as long as the bytes and does not record that length; CopyFrom has to find
// it again by walking the cells.
std::unique_ptr<char[]> Block(const std::string& bytes) {
  auto block = std::make_unique_for_overwrite<char[]>(bytes.size());
  std::memcpy(block.get(), bytes.data(), bytes.size());
  return block;
}

// Encoding scratch, so that building a row allocates its block only.
std::string& Scratch() {
  // Callers on one thread share this string, and the next call empties it. Finish with the bytes,
  // as Assign does by copying them into a block, before asking for it again.
  thread_local std::string scratch;
  scratch.clear();
  return scratch;
}

}  // namespace

std::size_t TRowCells::size() const {
  if (!block_) return 0;
  // A local copy of the pointer, because ReadCount advances the one it is given.
  const char* p = block_.get();
  return ReadCount(p);
}

// No block or an index past the end gives an unassigned value instead of an error. Cells have no
// offset table, so reaching cell i steps over the i cells before it; to read a whole row, Values
// does it in one walk.
TZEKValue TRowCells::operator[](std::size_t i) const {
  TZEKValue v;
  if (!block_) return v;
  const char* p = block_.get();
  const std::size_t n = ReadCount(p);
  if (i >= n) return v;
  for (std::size_t k = 0; k < i; ++k) p += CellSize(p);
  DecodeCell(p, v);
  return v;
}

std::vector<TZEKValue> TRowCells::Values() const {
  std::vector<TZEKValue> out;
  if (!block_) return out;
  const char* p = block_.get();
  out.resize(ReadCount(p));
  for (TZEKValue& v : out) {
    DecodeCell(p, v);
    p += CellSize(p);
  }
  return out;
}

// The new block is built in full before it replaces the old one, so a throw on the way leaves the
// row as it was. With n = 0 there is still a block, holding just the count, and HasBlock is true.
void TRowCells::Assign(const TZEKValue* values, std::size_t n) {
  std::string& bytes = Scratch();
  PutCount(bytes, n);
  for (std::size_t i = 0; i < n; ++i) EncodeCell(bytes, values[i]);
  block_ = Block(bytes);
}

void TRowCells::assign(std::size_t n, const TZEKValue& value) {
  std::string& bytes = Scratch();
  PutCount(bytes, n);
  for (std::size_t i = 0; i < n; ++i) EncodeCell(bytes, value);
  block_ = Block(bytes);
}

void TRowCells::Set(std::size_t i, const TZEKValue& value) {
  // The new value may need another width than the old one, which would move the cells after it, so
  // the row is unpacked, changed and packed again. An index past the end changes nothing.
  std::vector<TZEKValue> values = Values();
  if (i >= values.size()) return;
  values[i] = value;
  Assign(values.data(), values.size());
}

// Must not be called with the row itself: block_ is replaced before the bytes are copied out of o.
// The assignment operator checks for that.
void TRowCells::CopyFrom(const TRowCells& o) {
  if (!o.block_) {
    block_.reset();
    return;
  }
  // Stepping over all the cells leaves p at the end of the block, and the distance from its start
  // is the number of bytes to copy.
  const char* p = o.block_.get();
  const std::size_t n = ReadCount(p);
  for (std::size_t k = 0; k < n; ++k) p += CellSize(p);
  const auto bytes = static_cast<std::size_t>(p - o.block_.get());
  block_ = std::make_unique_for_overwrite<char[]>(bytes);
  std::memcpy(block_.get(), o.block_.get(), bytes);
}

const TZEKValue& NullValue() {
  // One shared null that lives until the program ends, so callers can hold the reference.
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
  // Nested fields get a null cell here too, so a field's index in the layout is also its cell
  // index.
  r->v.assign(layout.size(), TZEKValue::Null());
  // X() would allocate the TRecordMore part, so it is not touched when there are no extra cells.
  if (extra > 0) r->X().assign(extra, TZEKValue::Null());
  for (const TZEKFieldDef& f : layout)
    if (f.Type == TZEKFieldType::DataSet) r->DetailsToFill().push_back(std::make_shared<TStore>());
  return r;
}

std::shared_ptr<TStore> MakeStore(const std::vector<TZEKFieldDef>& defs, std::vector<TZEKPacketRow>&& rows) {
  auto st = std::make_shared<TStore>();
  st->recs.reserve(rows.size());
  const std::size_t nested = CountNested(defs);
  std::uint64_t nat = 0;
  for (TZEKPacketRow& row : rows) {
    auto r = std::make_unique<TRecord>();
    // Rows are numbered 1048576, 2097152 and so on, which leaves room before the first row as
    // well.
    r->nat = (nat += kNatGap);
    // Short rows are padded and surplus cells dropped, so the row has one cell per field; the loop
    // below turns unassigned cells into nulls.
    row.Values.resize(defs.size());
    for (TZEKValue& v : row.Values)
      if (v.IsUnassigned()) v = TZEKValue::Null();
    r->v = TRowCells(row.Values);
    r->loaded = row.State;
    if (nested > 0) {
      auto& details = r->DetailsToFill();
      details.reserve(nested);
      // k counts nested fields, not all fields: with fields A, D1, B, D2, where the D's are
      // nested, D1 takes Details[0] and D2 Details[1]. A missing entry gives an empty store, so
      // the positions still line up.
      std::size_t k = 0;
      for (const TZEKFieldDef& f : defs) {
        if (f.Type != TZEKFieldType::DataSet) continue;
        if (k < row.Details.size())
          details.push_back(MakeStore(f.Fields, std::move(row.Details[k])));
        else
          details.push_back(std::make_shared<TStore>());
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
  // Each row's cells are read into one reused row of values, then packed into its block.
  std::vector<TZEKValue> cells(defs.size());
  // Records are made a batch ahead of their cells, so that they lie side by side and walks
  // over every row (the change log) stay quick; only a batch ahead, so that a row count
  // that the bytes cannot back up costs little before the reader refuses it.
  constexpr std::uint32_t kBatch = 4096;
  std::uint64_t nat = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    // With 5000 rows, i = 0 makes records 0 to 4095 and i = 4096 makes 4096 to 4999, so recs[i]
    // exists by the time it is read below.
    if (i % kBatch == 0)
      for (std::uint32_t j = i; j < count && j - i < kBatch; ++j) st->recs.push_back(std::make_unique<TRecord>());
    TRecord* r = st->recs[i].get();
    r->nat = (nat += kNatGap);
    for (TZEKValue& c : cells) c.SetNull();  // unassigned cells read as null
    r->loaded = reader.Row(defs, changeSet, 1, cells.data(), details.data());
    r->v.Assign(cells.data(), cells.size());
    if (nested > 0) {
      auto& mine = r->DetailsToFill();
      mine.reserve(nested);
      std::size_t k = 0;
      for (const TZEKFieldDef& f : defs) {
        if (f.Type != TZEKFieldType::DataSet) continue;
        mine.push_back(MakeStore(f.Fields, std::move(details[k])));
        // MakeStore takes the list by reference and leaves its elements in place, so it must be
        // emptied before it serves the next row.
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
  // The reader is consumed in packet order: header, field definitions, rows, end. The rows need
  // both the change-set flag and the fields read before them.
  reader.Header(changeSet);
  fields = reader.Fields(1);
  std::shared_ptr<TStore> st = ReadStore(reader, fields, changeSet);
  reader.End();
  return st;
}

void Renumber(TStore& st) {
  std::vector<TRecord*> all;
  for (auto& r : st.recs) all.push_back(r.get());
  // Deleted rows share the numbering with live ones and can come back, so both are sorted
  // together. Numbers 5, 6 and 9 become 1048576, 2097152 and 3145728. The lists themselves are not
  // reordered, since the relative order stays the same.
  for (auto& r : st.deleted) all.push_back(r.get());
  std::sort(all.begin(), all.end(), [](TRecord* a, TRecord* b) { return a->nat < b->nat; });
  std::uint64_t nat = 0;
  for (TRecord* r : all) r->nat = (nat += kNatGap);
}

// Packet rows of a store's current data (no states).
void DataRows(const TStore& st, const std::vector<TZEKFieldDef>& defs, std::vector<TZEKPacketRow>& out) {
  // Appends to out without clearing it. Rows in the deleted list are left out.
  out.reserve(out.size() + st.recs.size());
  for (const auto& r : st.recs) {
    TZEKPacketRow row;
    row.Values = r->v.Values();
    const auto& details = r->Details();
    std::size_t k = 0;
    for (const TZEKFieldDef& f : defs) {
      if (f.Type != TZEKFieldType::DataSet) continue;
      // An entry is added even when the row has no store for this field, so that Details keeps one
      // list per nested field, in field order, as MakeStore expects.
      row.Details.emplace_back();
      if (k < details.size()) DataRows(*details[k], f.Fields, row.Details.back());
      ++k;
    }
    out.push_back(std::move(row));
  }
}

}  // namespace zek::dataset_internal
