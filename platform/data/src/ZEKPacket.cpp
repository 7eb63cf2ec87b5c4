/*
 * Turns field definitions and rows into a binary packet and back, and pairs the rows of a change
 * set into changes. ZEKEncodePacket writes a whole packet through TWriter, while TZEKPacketWriter
 * appends plain rows one at a time to the caller's string; both use the same cell helpers, so
 * their layouts agree with what TZEKPacketReader reads. The streaming calls go in order: BeginRow,
 * one cell per field in field order, and Finish after the last row. A thread-local memory limit is
 * shared by decoding and by the making of changes.
 */
#include "zek/data/ZEKPacket.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ZEKPacketReader.h"

namespace zek {

namespace {

using packet_internal::kMagic;
using packet_internal::kMaxFields;

// ---- writing ----

// Little-endian numbers appended a whole word at a time.
template <typename W>
void AppendLE(std::string& out, W v) {
  static_assert(std::is_integral_v<W>);
  char bytes[sizeof(W)];
  // Both branches give the same bytes: the 16-bit value 0x1234 becomes 34 12 on any machine.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &v, sizeof v);
  } else {
    using U = std::make_unsigned_t<W>;
    const U u = static_cast<U>(v);
    for (std::size_t i = 0; i < sizeof(W); ++i) bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  }
  out.append(bytes, sizeof bytes);
}

void AppendText(std::string& out, std::string_view s) {
  // The length prefix has 32 bits; a longer text would have its length cut and the reader would
  // lose its place.
  if (s.size() > 0xFFFFFFFFu) throw EZEKPacketError("文本太长, 数据包装不下");
  AppendLE(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

// An integer cell's value at its field's width.
void AppendInteger(std::string& out, TZEKFieldType type, std::int64_t v) {
  // The casts drop high bits silently, so callers check the range first: through ZEKCoerce, or in
  // IntegerCell itself. The reader's Integer must use the same widths.
  switch (type) {
    case TZEKFieldType::SmallInt: AppendLE(out, static_cast<std::int16_t>(v)); break;
    case TZEKFieldType::Integer: AppendLE(out, static_cast<std::int32_t>(v)); break;
    default: AppendLE(out, v); break;
  }
}

// A value already of the field's type (tag included).
void AppendValue(std::string& out, TZEKFieldType type, const TZEKValue& v) {
  // Tag 2 says a value follows; 1 stands for null and 0 for unassigned, neither with further
  // bytes.
  out.push_back(2);
  switch (type) {
    case TZEKFieldType::String:
    case TZEKFieldType::FixedChar:
    case TZEKFieldType::Memo:
    case TZEKFieldType::Blob: AppendText(out, v.RawText()); break;
    case TZEKFieldType::SmallInt:
    case TZEKFieldType::Integer:
    case TZEKFieldType::LargeInt:
    case TZEKFieldType::Currency: AppendInteger(out, type, v.RawInt()); break;
    case TZEKFieldType::Float:
    case TZEKFieldType::DateTime: AppendLE(out, std::bit_cast<std::uint64_t>(v.RawFloat())); break;
    case TZEKFieldType::Boolean: out.push_back(v.RawBool() ? 1 : 0); break;
    case TZEKFieldType::DataSet: break;
  }
}

class TWriter {
public:
  std::string out;

  void U8(std::uint8_t v) { out.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) { AppendLE(out, v); }
  void U32(std::uint32_t v) { AppendLE(out, v); }
  void Text(std::string_view s) { AppendText(out, s); }

  void Fields(const std::vector<TZEKFieldDef>& fields, int depth) {
    if (depth > kZEKMaxPacketDepth) throw EZEKPacketError("数据包嵌套太深");
    if (fields.size() > kMaxFields) throw EZEKPacketError("字段太多, 数据包装不下");
    U16(static_cast<std::uint16_t>(fields.size()));
    for (const TZEKFieldDef& f : fields) {
      Text(f.Name);
      U8(static_cast<std::uint8_t>(f.Type));
      U32(static_cast<std::uint32_t>(f.Size < 0 ? 0 : f.Size));
      // Bit 4 is set for hidden fields, the reverse of Visible, so a required hidden field gives 1
      // | 4 = 5 and a plain visible one 0.
      U8(static_cast<std::uint8_t>((f.Required ? 1 : 0) | (f.ReadOnly ? 2 : 0) | (f.Visible ? 0 : 4)));
      U8(f.ProviderFlags);
      Text(f.DisplayLabel);
      if (f.Type == TZEKFieldType::DataSet) Fields(f.Fields, depth + 1);
    }
  }

  void Rows(const std::vector<TZEKFieldDef>& fields, const std::vector<TZEKPacketRow>& rows,
            bool changeSet, int depth) {
    if (rows.size() > 0xFFFFFFFFu) throw EZEKPacketError("行太多, 数据包装不下");
    U32(static_cast<std::uint32_t>(rows.size()));
    for (const TZEKPacketRow& row : rows) Row(fields, row, changeSet, depth);
  }

  void Row(const std::vector<TZEKFieldDef>& fields, const TZEKPacketRow& row, bool changeSet, int depth) {
    // Outside a change set the reader refuses any state but 0, so the row's own state is not
    // written there.
    U8(static_cast<std::uint8_t>(changeSet ? row.State : TZEKRowState::Unmodified));
    // Details holds one list per DataSet field, not per field: with fields A, D1, B, D2, the rows
    // of D2 are in Details[1].
    std::size_t nested = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const TZEKFieldDef& f = fields[i];
      if (f.Type == TZEKFieldType::DataSet) {
        const std::vector<TZEKPacketRow>* detail =
            nested < row.Details.size() ? &row.Details[nested] : nullptr;
        ++nested;
        // A missing list and an empty one are both written as tag 1, and both decode to an empty
        // list.
        if (detail == nullptr || detail->empty()) {
          U8(1);
        } else {
          if (depth + 1 > kZEKMaxPacketDepth) throw EZEKPacketError("数据包嵌套太深");
          U8(2);
          Rows(f.Fields, *detail, changeSet, depth + 1);
        }
        continue;
      }
      if (i >= row.Values.size() || row.Values[i].IsUnassigned()) {
        U8(0);
        continue;
      }
      const TZEKValue& raw = row.Values[i];
      if (raw.Kind() == TZEKValueKind::Null) {
        U8(1);
        continue;
      }
      AppendValue(out, f.Type, ZEKCoerce(raw, f.Type));
    }
  }
};

// Rows: const (the values are copied) or not (they are moved out, the rows left empty).
template <typename Rows>
std::vector<TZEKChange> PairChanges(const std::vector<TZEKFieldDef>& fields, Rows& rows) {
  // Constness of the rows picks the mode: ZEKReadChanges passes const rows and copies,
  // ZEKTakeChanges passes mutable ones and moves.
  constexpr bool kTake = !std::is_const_v<Rows>;
  const auto values = [](auto& row) -> std::vector<TZEKValue> {
    if constexpr (kTake) {
      return std::move(row.Values);
    } else {
      return row.Values;
    }
  };
  std::vector<TZEKChange> out;
  out.reserve(rows.size());
  auto details = [&](auto& row, TZEKChange& change) {
    std::size_t nested = 0;
    for (const TZEKFieldDef& f : fields) {
      if (f.Type != TZEKFieldType::DataSet) continue;
      // An absent list still adds an empty entry, which keeps Details in step with the index
      // DetailIndex returns.
      change.Details.push_back(nested < row.Details.size() ? PairChanges(f.Fields, row.Details[nested])
                                                           : std::vector<TZEKChange>());
      ++nested;
    }
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto& row = rows[i];
    TZEKChange change;
    change.Kind = row.State;
    switch (row.State) {
      case TZEKRowState::Unmodified:
        change.OldValues = values(row);
        // An original row followed by a Modified row makes one change: Unmodified, Modified,
        // Deleted gives two changes, the first with old and new values. Skipping the second row
        // matters, since a Modified row met by itself throws.
        if (i + 1 < rows.size() && rows[i + 1].State == TZEKRowState::Modified) {
          change.Kind = TZEKRowState::Modified;
          change.NewValues = values(rows[i + 1]);
          ++i;
        }
        break;
      case TZEKRowState::Modified:
        throw EZEKPacketError("修改集中修改后的行前面没有它原来的行");
      case TZEKRowState::Inserted: change.NewValues = values(row); break;
      case TZEKRowState::Deleted: change.OldValues = values(row); break;
    }
    details(row, change);
    out.push_back(std::move(change));
  }
  return out;
}

}  // namespace

// Counts DataSet fields only, so the result indexes a row's Details, not Fields; -1 when no
// DataSet field has the name.
int TZEKPacket::DetailIndex(std::string_view name) const {
  int k = 0;
  for (const TZEKFieldDef& f : Fields) {
    if (f.Type != TZEKFieldType::DataSet) continue;
    if (ZEKSameName(f.Name, name)) return k;
    ++k;
  }
  return -1;
}

// Missing trailing values become null, and the slot of a DataSet field is reset whatever was
// passed. The row is added only after all conversions succeed, so a throw leaves Rows as it was.
// The returned reference holds until Rows next grows.
TZEKPacketRow& TZEKPacket::AddRow(std::vector<TZEKValue> values) {
  if (values.size() > Fields.size()) throw EZEKPacketError("值比字段多");
  values.resize(Fields.size(), TZEKValue::Null());
  std::size_t nested = 0;
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    if (Fields[i].Type == TZEKFieldType::DataSet) {
      values[i] = TZEKValue();
      ++nested;
    } else {
      values[i] = ZEKCoerce(values[i], Fields[i].Type);
    }
  }
  TZEKPacketRow row;
  row.Values = std::move(values);
  row.Details.resize(nested);
  Rows.push_back(std::move(row));
  return Rows.back();
}

std::string ZEKEncodePacket(const TZEKPacket& packet) {
  TWriter w;
  w.out.append(kMagic, 4);
  w.U16(kZEKPacketVersion);
  w.U8(packet.ChangeSet ? 1 : 0);
  w.Fields(packet.Fields, 1);
  w.Rows(packet.Fields, packet.Rows, packet.ChangeSet, 1);
  return std::move(w.out);
}

namespace {
thread_local TZEKPacketMemoryLimit* tCurrentLimit = nullptr;
}  // namespace

// A nested limit starts with no more than the outer one has left: 500 asked inside an outer 100
// gives 100. Limits must end in reverse order of creation, on the same thread, for the destructor
// to restore the right one.
TZEKPacketMemoryLimit::TZEKPacketMemoryLimit(std::size_t bytes) : outer_(tCurrentLimit), left_(bytes) {
  if (outer_ && outer_->left_ < left_) left_ = outer_->left_;
  tCurrentLimit = this;
}

TZEKPacketMemoryLimit::~TZEKPacketMemoryLimit() { tCurrentLimit = outer_; }

TZEKPacketMemoryLimit* TZEKPacketMemoryLimit::Current() { return tCurrentLimit; }

TZEKPacketMemoryLimit::TLent::TLent(TZEKPacketMemoryLimit* limit) : before_(tCurrentLimit) { tCurrentLimit = limit; }

TZEKPacketMemoryLimit::TLent::~TLent() { tCurrentLimit = before_; }

TZEKPacket ZEKDecodePacket(std::string_view bytes) {
  packet_internal::TZEKPacketReader r(bytes);
  std::size_t budget = kZEKPacketMemoryFloor + kZEKPacketMemoryRatio * bytes.size();
  TZEKPacketMemoryLimit* limit = TZEKPacketMemoryLimit::Current();
  if (limit && limit->Left() < budget) budget = limit->Left();
  r.SetMemoryBudget(budget);
  TZEKPacket p;
  r.Header(p.ChangeSet);
  p.Fields = r.Fields(1);
  p.Rows = r.Rows(p.Fields, p.ChangeSet, 1);
  r.End();
  // Only what the rows used is taken: a budget of 1000 with 300 remaining takes 700. A decode that
  // throws takes nothing.
  if (limit) limit->Take(budget - r.MemoryBudget());
  return p;
}

TZEKPacketWriter::TZEKPacketWriter(std::string& out, const std::vector<TZEKFieldDef>& fields) : out_(out) {
  // The header is built apart, so a field list that is refused leaves the caller's string
  // untouched.
  TWriter w;
  w.out.append(kMagic, 4);
  w.U16(kZEKPacketVersion);
  w.U8(0);
  w.Fields(fields, 1);
  out_.append(w.out);
  // The string may already hold other bytes, so the place of the row count is remembered for
  // Finish; bytes before it must not shift meanwhile.
  rowCountAt_ = out_.size();
  AppendLE(out_, std::uint32_t{0});
}

void TZEKPacketWriter::BeginRow() {
  if (rows_ == 0xFFFFFFFFu) throw EZEKPacketError("行太多, 数据包装不下");
  ++rows_;
  out_.push_back(static_cast<char>(TZEKRowState::Unmodified));
}

void TZEKPacketWriter::NullCell() { out_.push_back(1); }

void TZEKPacketWriter::IntegerCell(TZEKFieldType type, std::int64_t v) {
  // Checked before the tag is appended, so a refused value leaves no half-written cell.
  if ((type == TZEKFieldType::SmallInt && (v < INT16_MIN || v > INT16_MAX)) ||
      (type == TZEKFieldType::Integer && (v < INT32_MIN || v > INT32_MAX)))
    throw EZEKConvertError(std::to_string(v) + " 超出字段的整数范围");
  out_.push_back(2);
  AppendInteger(out_, type, v);
}

void TZEKPacketWriter::BytesCell(std::string_view bytes) {
  out_.push_back(2);
  AppendText(out_, bytes);
}

void TZEKPacketWriter::Cell(const TZEKFieldDef& field, const TZEKValue& v) {
  // Nested rows cannot be streamed; a DataSet cell is written as null.
  if (v.IsNull() || field.Type == TZEKFieldType::DataSet) {
    NullCell();
    return;
  }
  AppendValue(out_, field.Type, ZEKCoerce(v, field.Type));
}

// Overwrites the zero placeholder, low byte first: 300 rows give 2C 01 00 00. Without this call
// the count stays 0 and the reader rejects the row bytes as surplus.
void TZEKPacketWriter::Finish() {
  char count[4];
  for (int i = 0; i < 4; ++i) count[i] = static_cast<char>((rows_ >> (8 * i)) & 0xFF);
  out_.replace(rowCountAt_, 4, count, 4);
}

bool ZEKLooksLikePacket(std::string_view bytes) {
  return bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view(kMagic, 4);
}

namespace {

// Counts an entry for every row, though a modified pair yields one change, because PairChanges
// reserves room for all rows. Moved values keep their blocks and add nothing.
std::size_t ChangesCost(const std::vector<TZEKPacketRow>& rows, bool copying) {
  std::size_t cost = 0;
  for (const TZEKPacketRow& row : rows) {
    cost += sizeof(TZEKChange);
    if (copying) {
      cost += ZEKAllocationCost(row.Values.size() * sizeof(TZEKValue));
      for (const TZEKValue& v : row.Values)
        if ((v.Kind() == TZEKValueKind::Text || v.Kind() == TZEKValueKind::Blob) &&
            !TZEKValue::FitsInline(v.RawText().size()))
          cost += ZEKAllocationCost(sizeof(std::size_t) + v.RawText().size());
    }
    for (const auto& list : row.Details) cost += ChangesCost(list, copying);
  }
  return cost;
}

// The entries are made while the rows still hold their values: they count against what the
// thread's packets may take, as the rows did (with the copies of the values when they are copied).
void ChargeChanges(const std::vector<TZEKPacketRow>& rows, bool copying) {
  TZEKPacketMemoryLimit* limit = TZEKPacketMemoryLimit::Current();
  if (!limit) return;
  const std::size_t cost = ChangesCost(rows, copying);
  if (cost > limit->Left()) throw EZEKPacketError("数据包的行数超过其大小所能容纳的");
  limit->Take(cost);
}

}  // namespace

// An unassigned new value means the field was left alone, while a null one counts as a change.
bool TZEKChange::Changed(std::size_t field) const {
  if (Kind == TZEKRowState::Inserted) return true;
  if (Kind != TZEKRowState::Modified) return false;
  return field < NewValues.size() && !NewValues[field].IsUnassigned();
}

// With old values 5, "a" and new values unassigned, "b", field 0 gives 5 and field 1 gives "b".
// kNone is static so that the returned reference outlives the call.
const TZEKValue& TZEKChange::Value(std::size_t field) const {
  static const TZEKValue kNone{};
  if (field < NewValues.size() && !NewValues[field].IsUnassigned()) return NewValues[field];
  if (field < OldValues.size()) return OldValues[field];
  return kNone;
}

std::vector<TZEKChange> ZEKReadChanges(const TZEKPacket& changeSet) {
  if (!changeSet.ChangeSet) throw EZEKPacketError("数据不是修改集");
  ChargeChanges(changeSet.Rows, true);
  return PairChanges(changeSet.Fields, changeSet.Rows);
}

// Moves the values out, so the emptied rows are dropped afterwards. If pairing throws midway,
// earlier rows have already lost their values and the packet should not be read again.
std::vector<TZEKChange> ZEKTakeChanges(TZEKPacket& changeSet) {
  if (!changeSet.ChangeSet) throw EZEKPacketError("数据不是修改集");
  ChargeChanges(changeSet.Rows, false);
  std::vector<TZEKChange> changes = PairChanges(changeSet.Fields, changeSet.Rows);
  changeSet.Rows.clear();
  changeSet.Rows.shrink_to_fit();
  return changes;
}

}  // namespace zek
