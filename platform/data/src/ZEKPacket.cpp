#include "zek/data/ZEKPacket.h"

#include <cstdint>
#include <cstring>

namespace zek {

namespace {

constexpr char kMagic[4] = {'Z', 'E', 'K', 'P'};
constexpr std::size_t kMaxFields = 4096;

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

// ---- reading ----

class TReader {
public:
  explicit TReader(std::string_view in) : in_(in) {}

  std::size_t Left() const { return in_.size() - pos_; }

  void Need(std::size_t n, const char* what) const {
    if (n > Left()) throw EZEKPacketError(std::string("packet truncated in ") + what);
  }
  std::uint8_t U8(const char* what) {
    Need(1, what);
    return static_cast<std::uint8_t>(in_[pos_++]);
  }
  std::uint16_t U16(const char* what) {
    Need(2, what);
    std::uint16_t v = static_cast<std::uint16_t>(static_cast<std::uint8_t>(in_[pos_]) |
                                                 (static_cast<std::uint8_t>(in_[pos_ + 1]) << 8));
    pos_ += 2;
    return v;
  }
  std::uint32_t U32(const char* what) {
    Need(4, what);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(in_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return v;
  }
  std::uint64_t U64(const char* what) {
    Need(8, what);
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(in_[pos_ + i])) << (8 * i);
    pos_ += 8;
    return v;
  }
  double F64(const char* what) {
    std::uint64_t v = U64(what);
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
  }
  std::string Text(const char* what) { return std::string(TextView(what)); }
  std::string_view TextView(const char* what) {
    std::uint32_t n = U32(what);
    Need(n, what);
    std::string_view s = in_.substr(pos_, n);
    pos_ += n;
    return s;
  }

  void Header(bool& changeSet) {
    Need(7, "header");
    if (in_.substr(0, 4) != std::string_view(kMagic, 4)) throw EZEKPacketError("not a data packet (bad magic)");
    pos_ = 4;
    std::uint16_t version = U16("header");
    if (version != kZEKPacketVersion)
      throw EZEKPacketError("unknown data packet version " + std::to_string(version));
    std::uint8_t kind = U8("header");
    if (kind > 1) throw EZEKPacketError("unknown data packet kind " + std::to_string(kind));
    changeSet = kind == 1;
  }

  std::vector<TZEKFieldDef> Fields(int depth) {
    if (depth > kZEKMaxPacketDepth) throw EZEKPacketError("packet nesting too deep");
    std::uint16_t count = U16("field count");
    // name(4) type(1) size(4) flags(1) provider(1) label(4)
    constexpr std::size_t kMinField = 15;
    if (count > kMaxFields || static_cast<std::size_t>(count) * kMinField > Left())
      throw EZEKPacketError("field count " + std::to_string(count) + " does not fit the packet");
    std::vector<TZEKFieldDef> fields;
    fields.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
      TZEKFieldDef f;
      f.Name = Text("field name");
      if (f.Name.empty()) throw EZEKPacketError("field without a name");
      std::uint8_t type = U8("field type");
      if (type < 1 || type > 12) throw EZEKPacketError("unknown field type " + std::to_string(type));
      f.Type = static_cast<TZEKFieldType>(type);
      std::uint32_t size = U32("field size");
      if (size > 0x7FFFFFFFu) throw EZEKPacketError("field size out of range");
      f.Size = static_cast<int>(size);
      std::uint8_t flags = U8("field flags");
      f.Required = (flags & 1) != 0;
      f.ReadOnly = (flags & 2) != 0;
      f.Visible = (flags & 4) == 0;
      f.ProviderFlags = U8("provider flags");
      f.DisplayLabel = Text("display label");
      if (f.Type == TZEKFieldType::DataSet) f.Fields = Fields(depth + 1);
      if (ZEKFindField(fields, f.Name) >= 0) throw EZEKPacketError("duplicate field " + f.Name);
      fields.push_back(std::move(f));
    }
    return fields;
  }

  std::vector<TZEKPacketRow> Rows(const std::vector<TZEKFieldDef>& fields, bool changeSet, int depth) {
    if (depth > kZEKMaxPacketDepth) throw EZEKPacketError("packet nesting too deep");
    std::uint32_t count = U32("row count");
    const std::size_t minRow = 1 + fields.size();  // state + one tag per cell
    if (static_cast<std::uint64_t>(count) * minRow > Left())
      throw EZEKPacketError("row count " + std::to_string(count) + " does not fit the packet");
    std::size_t nestedCount = 0;
    for (const TZEKFieldDef& f : fields)
      if (f.Type == TZEKFieldType::DataSet) ++nestedCount;
    std::vector<TZEKPacketRow> rows(count);
    for (TZEKPacketRow& row : rows) {
      std::uint8_t state = U8("row state");
      if (state > 3) throw EZEKPacketError("unknown row state " + std::to_string(state));
      if (!changeSet && state != 0) throw EZEKPacketError("row state in a data packet");
      row.State = static_cast<TZEKRowState>(state);
      row.Values.resize(fields.size());
      if (nestedCount > 0) row.Details.resize(nestedCount);
      std::size_t nested = 0;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const TZEKFieldDef& f = fields[i];
        std::uint8_t tag = U8("cell");
        if (tag > 2) throw EZEKPacketError("unknown cell tag " + std::to_string(tag));
        if (f.Type == TZEKFieldType::DataSet) {
          if (tag == 2) row.Details[nested] = Rows(f.Fields, changeSet, depth + 1);
          ++nested;
          continue;
        }
        if (tag == 0) continue;
        TZEKValue& cell = row.Values[i];
        if (tag == 1) {
          cell.SetNull();
          continue;
        }
        switch (f.Type) {
          case TZEKFieldType::String:
          case TZEKFieldType::FixedChar:
          case TZEKFieldType::Memo: cell.SetText(TextView("text cell")); break;
          case TZEKFieldType::Blob: cell.SetBlob(TextView("blob cell")); break;
          case TZEKFieldType::SmallInt:
          case TZEKFieldType::Integer:
          case TZEKFieldType::LargeInt: {
            auto v = static_cast<std::int64_t>(U64("integer cell"));
            if ((f.Type == TZEKFieldType::SmallInt && (v < -32768 || v > 32767)) ||
                (f.Type == TZEKFieldType::Integer && (v < INT32_MIN || v > INT32_MAX)))
              throw EZEKPacketError("value out of range for field " + f.Name);
            cell.SetInt(v);
            break;
          }
          case TZEKFieldType::Currency: cell.SetCurrency(static_cast<std::int64_t>(U64("money cell"))); break;
          case TZEKFieldType::Float: cell.SetFloat(F64("float cell")); break;
          case TZEKFieldType::DateTime: cell.SetDateTime(F64("date cell")); break;
          case TZEKFieldType::Boolean: cell.SetBool(U8("Boolean cell") != 0); break;
          case TZEKFieldType::DataSet: break;
        }
      }
    }
    return rows;
  }

  void End() const {
    if (pos_ != in_.size()) throw EZEKPacketError("trailing bytes after the data packet");
  }

private:
  std::string_view in_;
  std::size_t pos_ = 0;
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
  TReader r(bytes);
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
