// The change log of a store: every row keeps its own pending change and its position in the
// log; a change set lists the changes in that order.
#include <algorithm>

#include "ZEKDataStore.h"

namespace zek::dataset_internal {

// Nested changes count one by one: a modified master row with two inserted detail rows gives 3.
// Details of deleted rows are not visited, so such a row counts once.
int CountChanges(const TStore& st) {
  int n = static_cast<int>(st.deleted.size());
  for (const auto& r : st.recs) {
    if (r->status != TZEKRowState::Unmodified) ++n;
    for (const auto& d : r->Details()) n += CountChanges(*d);
  }
  return n;
}

namespace {

// Smallest change-log position inside a store (0 when nothing changed).
std::uint64_t FirstSeq(const TStore& st) {
  std::uint64_t best = 0;
  // Position 0 means none, so it is neither taken as a candidate nor kept as the best: 7, 0, 3
  // gives 3.
  auto take = [&](std::uint64_t s) {
    if (s != 0 && (best == 0 || s < best)) best = s;
  };
  for (const auto& r : st.deleted) take(r->seq);
  for (const auto& r : st.recs) {
    if (r->status != TZEKRowState::Unmodified) take(r->seq);
    for (const auto& d : r->Details()) take(FirstSeq(*d));
  }
  return best;
}

}  // namespace

// Makes the current values the new starting point, through all nested stores. The originals and
// the deleted rows are freed, so CancelStore cannot go back past this.
void MergeStore(TStore& st) {
  st.deleted.clear();
  for (auto& r : st.recs) {
    r->status = TZEKRowState::Unmodified;
    r->loaded = TZEKRowState::Unmodified;
    r->DropOrig();
    r->seq = 0;
    for (auto& d : r->Details()) MergeStore(*d);
  }
}

// Undoes the pending changes: modified rows get their original values back, deleted rows return
// and inserted ones disappear.
void CancelStore(TStore& st) {
  st.Touch();
  std::vector<std::unique_ptr<TRecord>> kept;
  kept.reserve(st.recs.size() + st.deleted.size());
  auto restore = [&](std::unique_ptr<TRecord> r) {
    if (r->HasOrig()) {
      // The original has to be moved out before DropOrig discards it.
      r->v = std::move(r->more->orig);
      r->DropOrig();
    }
    r->status = TZEKRowState::Unmodified;
    r->seq = 0;
    r->calcGen = 0;
    kept.push_back(std::move(r));
  };
  // Inserted rows are not moved to kept, so clearing recs below destroys them together with their
  // details.
  for (auto& r : st.recs)
    if (r->status != TZEKRowState::Inserted) restore(std::move(r));
  for (auto& r : st.deleted) restore(std::move(r));
  st.recs.clear();
  st.deleted.clear();
  // Restored deletions were appended after the other rows; sorting by nat puts them back in place.
  // Rows 1 and 3 with 2 deleted arrive as 1, 3, 2 and end as 1, 2, 3.
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a->nat < b->nat; });
  st.recs = std::move(kept);
  for (auto& r : st.recs)
    for (auto& d : r->Details()) CancelStore(*d);
}

namespace {

// A row without a stored original still has its original values as the current ones.
std::vector<TZEKValue> OriginalValues(const TRecord& r) { return r.HasOrig() ? r.Orig().Values() : r.v.Values(); }

// Every row of a store as deleted (the details of a deleted master row).
void DeletedRows(const TStore& st, const std::vector<TZEKFieldDef>& defs, std::vector<TZEKPacketRow>& out) {
  auto add = [&](const TRecord& r) {
    TZEKPacketRow row;
    row.State = TZEKRowState::Deleted;
    row.Values = OriginalValues(r);
    const auto& details = r.Details();
    std::size_t k = 0;
    for (const TZEKFieldDef& f : defs) {
      if (f.Type != TZEKFieldType::DataSet) continue;
      // Each nested field gets a list, even an empty one, so that positions in Details keep
      // matching the order of the DataSet fields.
      row.Details.emplace_back();
      if (k < details.size()) DeletedRows(*details[k], f.Fields, row.Details.back());
      ++k;
    }
    out.push_back(std::move(row));
  };
  // Details inserted since the last merge are left out, as the receiver of the change set never
  // had them; those deleted earlier are added below.
  for (const auto& r : st.recs)
    if (r->status != TZEKRowState::Inserted) add(*r);
  for (const auto& r : st.deleted) add(*r);
}

}  // namespace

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
    // An unmodified row is listed only for its details and takes the place of their earliest
    // change: with details at 5 and 9 it sorts as 5. If nothing inside changed, it is left out.
    std::uint64_t s = 0;
    for (const auto& d : r->Details()) {
      std::uint64_t f = FirstSeq(*d);
      if (f != 0 && (s == 0 || f < s)) s = f;
    }
    if (s != 0) entries.push_back({s, r.get()});
  }
  for (const auto& r : st.deleted) entries.push_back({r->seq, r.get()});
  std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.seq < b.seq; });

  // Fills the nested cells of an entry's first row, with the details' own changes or, for a
  // deleted master, with all their original rows as deletions.
  auto nestedDelta = [&](const TRecord& r, TZEKPacketRow& row, bool asDeleted) {
    const auto& details = r.Details();
    std::size_t k = 0;
    for (const TZEKFieldDef& f : defs) {
      if (f.Type != TZEKFieldType::DataSet) continue;
      row.Details.emplace_back();
      if (k < details.size()) {
        if (asDeleted)
          DeletedRows(*details[k], f.Fields, row.Details.back());
        else
          DeltaRows(*details[k], f.Fields, row.Details.back());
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
        row.Values = r.v.Values();
        nestedDelta(r, row, false);
        out.push_back(std::move(row));
        break;
      case TZEKRowState::Modified: {
        row.State = TZEKRowState::Unmodified;
        row.Values = OriginalValues(r);
        nestedDelta(r, row, false);
        TZEKPacketRow changed;
        changed.State = TZEKRowState::Modified;
        const std::vector<TZEKValue> now = r.v.Values();
        changed.Values.resize(now.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
          if (defs[i].Type == TZEKFieldType::DataSet) continue;
          // Only cells that differ are assigned: a price going from 10 to 12 beside an unchanged
          // code gives an unassigned code and 12. A cell set to null differs too and travels as
          // null. Without a stored original every cell is sent.
          if (!r.HasOrig() || i >= row.Values.size() || now[i] != row.Values[i]) changed.Values[i] = now[i];
        }
        // Empty lists only, since the nested changes already went into the original row before it.
        changed.Details.resize(CountNested(defs));
        out.push_back(std::move(row));
        out.push_back(std::move(changed));
        break;
      }
      case TZEKRowState::Inserted:
        row.State = TZEKRowState::Inserted;
        row.Values = r.v.Values();
        nestedDelta(r, row, false);
        out.push_back(std::move(row));
        break;
      case TZEKRowState::Deleted:
        row.State = TZEKRowState::Deleted;
        row.Values = OriginalValues(r);
        nestedDelta(r, row, true);
        out.push_back(std::move(row));
        break;
    }
  }
}

}  // namespace zek::dataset_internal
