#pragma once
// Data packets and change sets: the bytes a client data set's data travels as.
//
// Format (all numbers little-endian, texts UTF-8 with a u32 byte count, no terminator):
//
//   magic      4 bytes  "ZEKP"
//   version    u16      2 (1 is still read: see below)
//   kind       u8       0 = data packet, 1 = change set
//   fields     u16 count, then per field (recursively for nested sets):
//                name      text
//                type      u8   (TZEKFieldType)
//                size      u32
//                flags     u8   bit0 required, bit1 read-only, bit2 hidden
//                provider  u8   ZEKProviderFlag bits
//                label     text
//                nested    (type DataSet only) u16 count + field definitions
//   rows       u32 count, then per row:
//                state     u8   (TZEKRowState; always 0 in a data packet)
//                one cell per field:
//                  tag     u8   0 unassigned, 1 null, 2 value
//                  value   (tag 2) by field type: texts, blob: u32 count + bytes;
//                          SmallInt: i16; Integer: i32; LargeInt, money: i64;
//                          float, date-time: IEEE double; Boolean: u8;
//                          DataSet: u32 row count + rows of the nested fields (same layout)
//
// Version 1 differs only in its integer cells: every SmallInt, Integer and LargeInt cell
// takes an i64 (checked against its field's range when read). Older peers and files saved
// before version 2 send it, so it is still read; packets are always written as version 2.
//
// A change set lists its entries in the order the changes were made:
//   modification  -> row Unmodified (original values) + row Modified (changed cells only,
//                    the others unassigned)
//   insertion     -> row Inserted (all values)
//   deletion      -> row Deleted (original values)
//   details only  -> row Unmodified (current values) not followed by a Modified row
// Nested detail changes travel in the nested cells of the entry's first row.
//
// Decoding never trusts counts: every count is checked against the bytes that remain,
// nesting is limited to kZEKMaxPacketDepth levels, and any fault is an EZEKPacketError.
// Its memory is in proportion to the packet's size: rows are added as they are read, and
// ZEKDecodePacket refuses a packet whose rows would take more than kZEKPacketMemoryFloor +
// kZEKPacketMemoryRatio bytes per byte of the packet (rows of one-byte cells, or of no
// fields at all, would otherwise grow tens of times their size).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zek/data/ZEKFieldDef.h"
#include "zek/data/ZEKValue.h"

namespace zek {

class EZEKPacketError : public EZEKDataError {
public:
  using EZEKDataError::EZEKDataError;
};

constexpr std::uint16_t kZEKPacketVersion = 2;
constexpr std::uint16_t kZEKPacketVersionWideIntegers = 1;
constexpr int kZEKMaxPacketDepth = 16;
constexpr std::size_t kZEKPacketMemoryFloor = 1u << 20;
constexpr std::size_t kZEKPacketMemoryRatio = 16;

// Bytes a heap block of n bytes really takes: the allocator's header, rounded up to its
// 16-byte grain, 32 at least. Decoding counts its blocks so.
constexpr std::size_t ZEKAllocationCost(std::size_t n) {
  const std::size_t block = (n + sizeof(std::size_t) + 15) & ~std::size_t{15};
  return block < 32 ? 32 : block;
}

// State of a row in a change set; also the update status of a data set row.
enum class TZEKRowState : std::uint8_t { Unmodified = 0, Modified = 1, Inserted = 2, Deleted = 3 };

struct TZEKPacketRow {
  TZEKRowState State = TZEKRowState::Unmodified;
  // One value per field, in field order; the cell of a DataSet field stays unassigned.
  std::vector<TZEKValue> Values;
  // One row list per DataSet field, in field order (empty when the row has no nested fields).
  std::vector<std::vector<TZEKPacketRow>> Details;
};

struct TZEKPacket {
  std::vector<TZEKFieldDef> Fields;  // data fields only
  std::vector<TZEKPacketRow> Rows;
  bool ChangeSet = false;

  int FieldIndex(std::string_view name) const { return ZEKFindField(Fields, name); }
  // Position of a DataSet field among the DataSet fields (index into Details), or -1.
  int DetailIndex(std::string_view name) const;
  // Appends a row of values given in field order (coerced to the field types).
  TZEKPacketRow& AddRow(std::vector<TZEKValue> values);
};

std::string ZEKEncodePacket(const TZEKPacket& packet);

// Writes a data packet of flat rows a cell at a time, for whoever steps through rows that
// are not kept anywhere (the server's query results). Cells go in field order; a DataSet
// field's cell is written as null.
class TZEKPacketWriter {
public:
  // Appends the packet's header and field definitions to `out`, which must outlive the writer.
  TZEKPacketWriter(std::string& out, const std::vector<TZEKFieldDef>& fields);

  void BeginRow();
  void NullCell();
  // Integer fields take the value as it is (range-checked), money fields as ten-thousandths.
  void IntegerCell(TZEKFieldType type, std::int64_t v);
  // Texts and blobs.
  void BytesCell(std::string_view bytes);
  // Any value, converted to the field's type as ZEKCoerce does (throws EZEKConvertError).
  void Cell(const TZEKFieldDef& field, const TZEKValue& v);
  // Writes the row count; the packet is complete after this.
  void Finish();

  std::uint32_t RowCount() const { return rows_; }

private:
  std::string& out_;
  std::size_t rowCountAt_ = 0;
  std::uint32_t rows_ = 0;
};

TZEKPacket ZEKDecodePacket(std::string_view bytes);

// While one lives on a thread, the packets ZEKDecodePacket decodes there take at most
// `bytes` all together, however large they are: a server gives a request what its
// connection has left, so a large message cannot decode to many times what was counted for it.
class TZEKPacketMemoryLimit {
public:
  explicit TZEKPacketMemoryLimit(std::size_t bytes);
  ~TZEKPacketMemoryLimit();
  TZEKPacketMemoryLimit(const TZEKPacketMemoryLimit&) = delete;
  TZEKPacketMemoryLimit& operator=(const TZEKPacketMemoryLimit&) = delete;

  std::size_t Left() const { return left_; }
  void Take(std::size_t bytes) { left_ -= bytes < left_ ? bytes : left_; }
  // The innermost limit of this thread, or none.
  static TZEKPacketMemoryLimit* Current();

  // Lends a thread's limit to another thread that works for it while it waits.
  class TLent {
  public:
    explicit TLent(TZEKPacketMemoryLimit* limit);
    ~TLent();
    TLent(const TLent&) = delete;
    TLent& operator=(const TLent&) = delete;

  private:
    TZEKPacketMemoryLimit* before_;
  };

private:
  TZEKPacketMemoryLimit* outer_;
  std::size_t left_;
};
// Whether the bytes start like a packet of ours (magic only).
bool ZEKLooksLikePacket(std::string_view bytes);

// One entry of a change set, paired up for whoever applies it (the server).
struct TZEKChange {
  // Modified, Inserted, Deleted, or Unmodified when only nested details changed.
  TZEKRowState Kind = TZEKRowState::Unmodified;
  std::vector<TZEKValue> OldValues;  // Modified/Deleted/Unmodified: the row as it was; empty for Inserted
  std::vector<TZEKValue> NewValues;  // Modified: changed cells, others unassigned; Inserted: all cells
  std::vector<std::vector<TZEKChange>> Details;  // per DataSet field, as TZEKPacketRow::Details

  // Whether the field's value is changed by this entry (always true for an insertion).
  bool Changed(std::size_t field) const;
  // The value after the change: the new value when assigned, else the old one.
  const TZEKValue& Value(std::size_t field) const;
};

// Pairs the rows of a change set into entries (recursively). Throws EZEKPacketError when the
// packet is not a change set or a Modified row does not follow its original.
std::vector<TZEKChange> ZEKReadChanges(const TZEKPacket& changeSet);
// As above, moving the values out of the rows instead of copying them: the packet keeps its
// fields and is left without rows, so a large change set is held once, not twice.
std::vector<TZEKChange> ZEKTakeChanges(TZEKPacket& changeSet);

}  // namespace zek
