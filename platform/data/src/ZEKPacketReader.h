#pragma once
// Packet reading for the data set, which decodes rows straight into its own records.
// Layout and checks as described in zek/data/ZEKPacket.h.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zek/data/ZEKPacket.h"

namespace zek {
namespace packet_internal {
// Internal to each file that reads packets: the calls stay direct and can be inlined.
namespace {

constexpr char kMagic[4] = {'Z', 'E', 'K', 'P'};
constexpr std::size_t kMaxFields = 4096;
constexpr std::uint32_t kMaxReservedRows = 1024;

class TZEKPacketReader {
public:
  explicit TZEKPacketReader(std::string_view in) : in_(in) {}

  // Memory the decoded rows may take at most; checked as rows are added, so a packet of
  // tiny rows cannot make its decoder take far more memory than its own size.
  void SetMemoryBudget(std::size_t bytes) { budget_ = bytes; }
  std::size_t MemoryBudget() const { return budget_; }
  void Charge(std::size_t bytes) {
    if (bytes > budget_) throw EZEKPacketError("数据包的行数超过其大小所能容纳的");
    budget_ -= bytes;
  }

  std::size_t Left() const { return in_.size() - pos_; }

  void Need(std::size_t n, const char* what) const {
    if (n > Left()) throw EZEKPacketError(std::string("数据包不完整 (") + what + ")");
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
    Need(7, "包头");
    if (in_.substr(0, 4) != std::string_view(kMagic, 4)) throw EZEKPacketError("不是数据包 (标记不对)");
    pos_ = 4;
    std::uint16_t version = U16("包头");
    if (version != kZEKPacketVersion && version != kZEKPacketVersionWideIntegers)
      throw EZEKPacketError("未知的数据包版本 " + std::to_string(version));
    wideIntegers_ = version == kZEKPacketVersionWideIntegers;
    std::uint8_t kind = U8("包头");
    if (kind > 1) throw EZEKPacketError("未知的数据包种类 " + std::to_string(kind));
    changeSet = kind == 1;
  }

  std::vector<TZEKFieldDef> Fields(int depth) {
    if (depth > kZEKMaxPacketDepth) throw EZEKPacketError("数据包嵌套太深");
    std::uint16_t count = U16("字段数");
    // name(4) type(1) size(4) flags(1) provider(1) label(4)
    constexpr std::size_t kMinField = 15;
    if (count > kMaxFields || static_cast<std::size_t>(count) * kMinField > Left())
      throw EZEKPacketError("字段数 " + std::to_string(count) + " 与数据包的大小不符");
    std::vector<TZEKFieldDef> fields;
    fields.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
      TZEKFieldDef f;
      f.Name = Text("字段名");
      if (f.Name.empty()) throw EZEKPacketError("字段没有名称");
      std::uint8_t type = U8("字段类型");
      if (type < 1 || type > 12) throw EZEKPacketError("未知的字段类型 " + std::to_string(type));
      f.Type = static_cast<TZEKFieldType>(type);
      std::uint32_t size = U32("字段大小");
      if (size > 0x7FFFFFFFu) throw EZEKPacketError("字段大小超出范围");
      f.Size = static_cast<int>(size);
      std::uint8_t flags = U8("字段标志");
      f.Required = (flags & 1) != 0;
      f.ReadOnly = (flags & 2) != 0;
      f.Visible = (flags & 4) == 0;
      f.ProviderFlags = U8("提供标志");
      f.DisplayLabel = Text("显示标签");
      if (f.Type == TZEKFieldType::DataSet) f.Fields = Fields(depth + 1);
      if (ZEKFindField(fields, f.Name) >= 0) throw EZEKPacketError("重复的字段 " + f.Name);
      fields.push_back(std::move(f));
    }
    return fields;
  }

  // Row count of a row list, checked against the bytes that remain.
  std::uint32_t RowCount(const std::vector<TZEKFieldDef>& fields, int depth) {
    if (depth > kZEKMaxPacketDepth) throw EZEKPacketError("数据包嵌套太深");
    std::uint32_t count = U32("行数");
    const std::size_t minRow = 1 + fields.size();  // state + one tag per cell
    if (static_cast<std::uint64_t>(count) * minRow > Left())
      throw EZEKPacketError("行数 " + std::to_string(count) + " 与数据包的大小不符");
    return count;
  }

  std::vector<TZEKPacketRow> Rows(const std::vector<TZEKFieldDef>& fields, bool changeSet, int depth) {
    const std::uint32_t count = RowCount(fields, depth);
    std::size_t nestedCount = 0;
    for (const TZEKFieldDef& f : fields)
      if (f.Type == TZEKFieldType::DataSet) ++nestedCount;
    // Rows are added as they are read: a count only says how many to expect, and room
    // reserved for it at every nesting level would cost far more than the bytes behind it.
    std::vector<TZEKPacketRow> rows;
    rows.reserve(count < kMaxReservedRows ? count : kMaxReservedRows);
    // What a row really takes: its place in the list (twice, as the list doubles while it
    // grows) and the blocks of its cells and nested lists.
    const std::size_t rowCost =
        2 * sizeof(TZEKPacketRow) + ZEKAllocationCost(fields.size() * sizeof(TZEKValue)) +
        (nestedCount ? ZEKAllocationCost(nestedCount * sizeof(std::vector<TZEKPacketRow>)) : 0);
    for (std::uint32_t r = 0; r < count; ++r) {
      Charge(rowCost);
      TZEKPacketRow& row = rows.emplace_back();
      row.Values.resize(fields.size());
      if (nestedCount > 0) row.Details.resize(nestedCount);
      row.State = Row(fields, changeSet, depth, row.Values.data(), row.Details.data());
    }
    return rows;
  }

  // One row: returns its state, puts its cells into values[0..fields.size()) (an unassigned
  // cell is left as it is) and the rows of its DataSet cells into details[0..nested count).
  TZEKRowState Row(const std::vector<TZEKFieldDef>& fields, bool changeSet, int depth, TZEKValue* values,
                   std::vector<TZEKPacketRow>* details) {
    std::uint8_t state = U8("行状态");
    if (state > 3) throw EZEKPacketError("未知的行状态 " + std::to_string(state));
    if (!changeSet && state != 0) throw EZEKPacketError("数据包中不应有行状态");
    std::size_t nested = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const TZEKFieldDef& f = fields[i];
      std::uint8_t tag = U8("单元");
      if (tag > 2) throw EZEKPacketError("未知的单元标记 " + std::to_string(tag));
      if (f.Type == TZEKFieldType::DataSet) {
        if (tag == 2) details[nested] = Rows(f.Fields, changeSet, depth + 1);
        ++nested;
        continue;
      }
      if (tag == 0) continue;
      TZEKValue& cell = values[i];
      if (tag == 1) {
        cell.SetNull();
        continue;
      }
      switch (f.Type) {
        case TZEKFieldType::String:
        case TZEKFieldType::FixedChar:
        case TZEKFieldType::Memo: cell.SetText(ChargedText(TextView("文本单元"))); break;
        case TZEKFieldType::Blob: cell.SetBlob(ChargedText(TextView("二进制单元"))); break;
        case TZEKFieldType::SmallInt:
        case TZEKFieldType::Integer:
        case TZEKFieldType::LargeInt: {
          const std::int64_t v = Integer(f.Type);
          if ((f.Type == TZEKFieldType::SmallInt && (v < -32768 || v > 32767)) ||
              (f.Type == TZEKFieldType::Integer && (v < INT32_MIN || v > INT32_MAX)))
            throw EZEKPacketError("字段 " + f.Name + " 的值超出范围");
          cell.SetInt(v);
          break;
        }
        case TZEKFieldType::Currency: cell.SetCurrency(static_cast<std::int64_t>(U64("金额单元"))); break;
        case TZEKFieldType::Float: cell.SetFloat(F64("浮点单元")); break;
        case TZEKFieldType::DateTime: cell.SetDateTime(F64("日期单元")); break;
        case TZEKFieldType::Boolean: cell.SetBool(U8("Boolean cell") != 0); break;
        case TZEKFieldType::DataSet: break;
      }
    }
    return static_cast<TZEKRowState>(state);
  }

  // A text too long to sit in its value takes a block of its own.
  std::string_view ChargedText(std::string_view text) {
    if (!TZEKValue::FitsInline(text.size())) Charge(ZEKAllocationCost(sizeof(std::size_t) + text.size()));
    return text;
  }

  // An integer cell: at its field's width, or always 64 bits in the older version.
  std::int64_t Integer(TZEKFieldType type) {
    if (wideIntegers_ || type == TZEKFieldType::LargeInt) return static_cast<std::int64_t>(U64("整数单元"));
    if (type == TZEKFieldType::SmallInt) return static_cast<std::int16_t>(U16("整数单元"));
    return static_cast<std::int32_t>(U32("整数单元"));
  }

  void End() const {
    if (pos_ != in_.size()) throw EZEKPacketError("数据包之后还有多余的字节");
  }

private:
  std::string_view in_;
  std::size_t pos_ = 0;
  std::size_t budget_ = SIZE_MAX;
  bool wideIntegers_ = false;
};

}  // namespace
}  // namespace packet_internal
}  // namespace zek
