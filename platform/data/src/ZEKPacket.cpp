#include "zek/data/ZEKPacket.h"

#include <cstdint>
#include <cstring>

#include "ZEKPacketReader.h"

namespace zek {

namespace {

using packet_internal::kMagic;
using packet_internal::kMaxFields;

// ---- writing ----

class TWriter {
public:
  std::string out;

  void U8(std::uint8_t v) { out.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v & 0xFF));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
  }
  void U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
  }
  void F64(double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    U64(v);
  }
  void Text(std::string_view s) {
    if (s.size() > 0xFFFFFFFFu) throw EZEKPacketError("text too long for a packet");
    U32(static_cast<std::uint32_t>(s.size()));
    out.append(s);
  }

  void Fields(const std::vector<TZEKFieldDef>& fields, int depth) {
    if (depth > kZEKMaxPacketDepth) throw EZEKPacketError("packet nesting too deep");
    if (fields.size() > kMaxFields) throw EZEKPacketError("too many fields for a packet");
    U16(static_cast<std::uint16_t>(fields.size()));
    for (const TZEKFieldDef& f : fields) {
      Text(f.Name);
      U8(static_cast<std::uint8_t>(f.Type));
      U32(static_cast<std::uint32_t>(f.Size < 0 ? 0 : f.Size));
      U8(static_cast<std::uint8_t>((f.Required ? 1 : 0) | (f.ReadOnly ? 2 : 0) | (f.Visible ? 0 : 4)));
      U8(f.ProviderFlags);
      Text(f.DisplayLabel);
      if (f.Type == TZEKFieldType::DataSet) Fields(f.Fields, depth + 1);
    }
  }

  void Rows(const std::vector<TZEKFieldDef>& fields, const std::vector<TZEKPacketRow>& rows,
            bool changeSet, int depth) {
    if (rows.size() > 0xFFFFFFFFu) throw EZEKPacketError("too many rows for a packet");
    U32(static_cast<std::uint32_t>(rows.size()));
    for (const TZEKPacketRow& row : rows) Row(fields, row, changeSet, depth);
  }

  void Row(const std::vector<TZEKFieldDef>& fields, const TZEKPacketRow& row, bool changeSet, int depth) {
    U8(static_cast<std::uint8_t>(changeSet ? row.State : TZEKRowState::Unmodified));
    std::size_t nested = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const TZEKFieldDef& f = fields[i];
      if (f.Type == TZEKFieldType::DataSet) {
        const std::vector<TZEKPacketRow>* detail =
            nested < row.Details.size() ? &row.Details[nested] : nullptr;
        ++nested;
        if (detail == nullptr || detail->empty()) {
          U8(1);
        } else {
          if (depth + 1 > kZEKMaxPacketDepth) throw EZEKPacketError("packet nesting too deep");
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
      TZEKValue v = ZEKCoerce(raw, f.Type);
      U8(2);
      switch (f.Type) {
        case TZEKFieldType::String:
        case TZEKFieldType::FixedChar:
        case TZEKFieldType::Memo:
        case TZEKFieldType::Blob: Text(v.RawText()); break;
        case TZEKFieldType::SmallInt:
        case TZEKFieldType::Integer:
        case TZEKFieldType::LargeInt:
        case TZEKFieldType::Currency: U64(static_cast<std::uint64_t>(v.RawInt())); break;
        case TZEKFieldType::Float:
        case TZEKFieldType::DateTime: F64(v.RawFloat()); break;
        case TZEKFieldType::Boolean: U8(v.RawBool() ? 1 : 0); break;
        case TZEKFieldType::DataSet: break;
      }
    }
  }
};

std::vector<TZEKChange> PairChanges(const std::vector<TZEKFieldDef>& fields,
                                    const std::vector<TZEKPacketRow>& rows) {
  std::vector<TZEKChange> out;
  auto details = [&](const TZEKPacketRow& row, TZEKChange& change) {
    std::size_t nested = 0;
    for (const TZEKFieldDef& f : fields) {
      if (f.Type != TZEKFieldType::DataSet) continue;
      change.Details.push_back(nested < row.Details.size() ? PairChanges(f.Fields, row.Details[nested])
                                                           : std::vector<TZEKChange>());
      ++nested;
    }
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TZEKPacketRow& row = rows[i];
    TZEKChange change;
    change.Kind = row.State;
    switch (row.State) {
      case TZEKRowState::Unmodified:
        change.OldValues = row.Values;
        if (i + 1 < rows.size() && rows[i + 1].State == TZEKRowState::Modified) {
          change.Kind = TZEKRowState::Modified;
          change.NewValues = rows[i + 1].Values;
          ++i;
        }
        break;
      case TZEKRowState::Modified:
        throw EZEKPacketError("change set: modified row without its original row");
      case TZEKRowState::Inserted: change.NewValues = row.Values; break;
      case TZEKRowState::Deleted: change.OldValues = row.Values; break;
    }
    details(row, change);
    out.push_back(std::move(change));
  }
  return out;
}

}  // namespace

int TZEKPacket::DetailIndex(std::string_view name) const {
  int k = 0;
  for (const TZEKFieldDef& f : Fields) {
    if (f.Type != TZEKFieldType::DataSet) continue;
    if (ZEKSameName(f.Name, name)) return k;
    ++k;
  }
  return -1;
}

TZEKPacketRow& TZEKPacket::AddRow(std::vector<TZEKValue> values) {
  if (values.size() > Fields.size()) throw EZEKPacketError("more values than fields");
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

TZEKPacket ZEKDecodePacket(std::string_view bytes) {
  packet_internal::TZEKPacketReader r(bytes);
  r.SetMemoryBudget(kZEKPacketMemoryFloor + kZEKPacketMemoryRatio * bytes.size());
  TZEKPacket p;
  r.Header(p.ChangeSet);
  p.Fields = r.Fields(1);
  p.Rows = r.Rows(p.Fields, p.ChangeSet, 1);
  r.End();
  return p;
}

bool ZEKLooksLikePacket(std::string_view bytes) {
  return bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view(kMagic, 4);
}

bool TZEKChange::Changed(std::size_t field) const {
  if (Kind == TZEKRowState::Inserted) return true;
  if (Kind != TZEKRowState::Modified) return false;
  return field < NewValues.size() && !NewValues[field].IsUnassigned();
}

const TZEKValue& TZEKChange::Value(std::size_t field) const {
  static const TZEKValue kNone{};
  if (field < NewValues.size() && !NewValues[field].IsUnassigned()) return NewValues[field];
  if (field < OldValues.size()) return OldValues[field];
  return kNone;
}

std::vector<TZEKChange> ZEKReadChanges(const TZEKPacket& changeSet) {
  if (!changeSet.ChangeSet) throw EZEKPacketError("not a change set");
  return PairChanges(changeSet.Fields, changeSet.Rows);
}

}  // namespace zek
