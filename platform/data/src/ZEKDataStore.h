#pragma once
// The rows behind a client data set and their change log. A store holds the rows of one
// level: the top rows of a set, or the detail rows of one master row (which every detail set
// on that master row shares). Each row keeps its own pending change; the log's order is the
// rows' change-log positions.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zek/data/ZEKFieldDef.h"
#include "zek/data/ZEKPacket.h"
#include "zek/data/ZEKValue.h"

namespace zek::dataset_internal {

// Process-wide counters: row ids (bookmarks), change-log positions, store generations.
extern std::atomic<std::uint64_t> gNextId;
extern std::atomic<std::uint64_t> gNextSeq;
extern std::atomic<std::uint64_t> gNextGen;

// Natural-order numbers leave this gap, so that a row inserted between two rows rarely
// needs the others renumbered.
constexpr std::uint64_t kNatGap = std::uint64_t{1} << 20;

struct TStore;

// A row's data cells in one heap block: a cell count, then per cell a byte of kind and
// width and its bytes (integers and money at the width their value needs, texts with their
// length). A 100,000-row set keeps a million cells; TZEKValue's 16 bytes each would be
// most of its memory. No block at all: no cells.
class TRowCells {
public:
  TRowCells() = default;
  TRowCells(const TZEKValue* values, std::size_t n) { Assign(values, n); }
  explicit TRowCells(const std::vector<TZEKValue>& values) { Assign(values.data(), values.size()); }
  TRowCells(const TRowCells& o) { CopyFrom(o); }
  TRowCells(TRowCells&& o) noexcept = default;
  TRowCells& operator=(const TRowCells& o) {
    if (this != &o) CopyFrom(o);
    return *this;
  }
  TRowCells& operator=(TRowCells&& o) noexcept = default;

  bool HasBlock() const { return block_ != nullptr; }
  std::size_t size() const;
  TZEKValue operator[](std::size_t i) const;
  std::vector<TZEKValue> Values() const;
  void Assign(const TZEKValue* values, std::size_t n);
  // Every cell set to `value`.
  void assign(std::size_t n, const TZEKValue& value);
  void Set(std::size_t i, const TZEKValue& value);
  void Reset() { block_.reset(); }

private:
  void CopyFrom(const TRowCells& o);
  std::unique_ptr<char[]> block_;
};

// What only some rows need, kept apart so that plain rows stay small.
struct TRecordMore {
  std::vector<TZEKValue> x;                      // calculated / lookup cells of the viewing set
  TRowCells orig;                                // data cells before the first pending change
  std::vector<std::shared_ptr<TStore>> details;  // one per nested field
};

struct TRecord {
  std::uint64_t id = gNextId++;
  std::uint64_t nat = 0;      // natural order
  std::uint64_t seq = 0;      // position in the change log
  std::uint64_t calcGen = 0;
  TRowCells v;                // data cells, in the level's layout
  std::unique_ptr<TRecordMore> more;
  TZEKRowState status = TZEKRowState::Unmodified;  // own pending change
  TZEKRowState loaded = TZEKRowState::Unmodified;  // state read from a change set

  TRecordMore& More() {
    if (!more) more = std::make_unique<TRecordMore>();
    return *more;
  }
  std::vector<TZEKValue>& X() { return More().x; }
  std::size_t XSize() const { return more ? more->x.size() : 0; }
  bool HasOrig() const { return more && more->orig.HasBlock(); }
  const TRowCells& Orig() const { return more->orig; }
  void SetOrig(TRowCells cells) { More().orig = std::move(cells); }
  void DropOrig() {
    if (more) more->orig.Reset();
  }
  const std::vector<std::shared_ptr<TStore>>& Details() const {
    static const std::vector<std::shared_ptr<TStore>> kNone;
    return more ? more->details : kNone;
  }
  std::vector<std::shared_ptr<TStore>>& DetailsToFill() { return More().details; }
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

const TZEKValue& NullValue();

std::size_t CountNested(const std::vector<TZEKFieldDef>& defs);

// ---- rows in and out ----

// A new empty row of a level (null cells, empty detail stores).
std::unique_ptr<TRecord> NewRecord(const std::vector<TZEKFieldDef>& layout, std::size_t extra);
// A store from packet rows (their states kept as loaded states).
std::shared_ptr<TStore> MakeStore(const std::vector<TZEKFieldDef>& defs, std::vector<TZEKPacketRow>&& rows);
// A store straight from packet bytes (a change set's rows keep their states as loaded
// states); `fields` receives the packet's field definitions.
std::shared_ptr<TStore> DecodeStore(std::string_view packet, std::vector<TZEKFieldDef>& fields);
// Packet rows of a store's current data (no states).
void DataRows(const TStore& st, const std::vector<TZEKFieldDef>& defs, std::vector<TZEKPacketRow>& out);
// Gives every row its place in natural order again, spaced by kNatGap.
void Renumber(TStore& st);

// ---- change log ----

int CountChanges(const TStore& st);
// The change log as change-set rows, in the order the changes were made.
void DeltaRows(const TStore& st, const std::vector<TZEKFieldDef>& defs, std::vector<TZEKPacketRow>& out);
// Forgets the pending changes: the current rows become the original ones.
void MergeStore(TStore& st);
// Undoes the pending changes: inserted rows go, deleted rows come back, original values return.
void CancelStore(TStore& st);

}  // namespace zek::dataset_internal
