// TZEKClientDataSet: opening and packets, the change log, the cursor, editing and listeners.
// The other parts are listed in ZEKDataSetImpl.h.
#include "zek/data/ZEKClientDataSet.h"

#include <algorithm>

#include "ZEKDataSetImpl.h"

namespace zek {

using namespace dataset_internal;

// Callbacks may add or drop listeners, so the loop walks a copy and looks each one up in the live
// list before calling it; one removed by an earlier callback is skipped. Events raised while
// controls are disabled are dropped, not queued: EnableControls sends a single DataSetChanged in
// their place.
void TZEKClientDataSet::TImpl::Notify(TZEKDataEvent e, int field) {
  if (disableCount > 0) return;
  std::vector<IZEKDataSetListener*> copy = listeners;
  for (IZEKDataSetListener* l : copy)
    if (std::find(listeners.begin(), listeners.end(), l) != listeners.end()) l->DataSetEvent(*self, e, field);
}

void TZEKClientDataSet::TImpl::NotifyRows(const TZEKRowChange& change) {
  if (disableCount > 0) return;
  std::vector<IZEKDataSetListener*> copy = listeners;
  for (IZEKDataSetListener* l : copy)
    if (std::find(listeners.begin(), listeners.end(), l) != listeners.end()) l->DataSetRowsChanged(*self, change);
}

// Details are rebound before anyone is told, so a listener reading them sees the rows of the new
// master row. Setting calcGen to 0 makes EnsureCalc work out the calculated fields again at the
// next read. AfterScroll is not held back by disableCount, unlike the listener event.
void TZEKClientDataSet::TImpl::Scrolled() {
  if (TRecord* r = Current()) r->calcGen = 0;
  BindDetails();
  Notify(TZEKDataEvent::Scrolled);
  if (self->AfterScroll) self->AfterScroll(*self);
}

// Shared last step of CreateDataSet, SetData and SetPacket. An edit still in buf is dropped
// without being posted. The events go out after the view is rebuilt, so listeners that read rows
// at once find the new ones.
void TZEKClientDataSet::TImpl::Activate(std::vector<TZEKFieldDef> newLayout, std::shared_ptr<TStore> st) {
  buf.reset();
  editRec = nullptr;
  SetupFields(std::move(newLayout));
  store = std::move(st);
  active = true;
  state = TZEKDataSetState::Browse;
  // Values cached under an earlier generation count as stale from here on.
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
    // Taken off the list before the call, so the loop moves on even if the listener does not
    // remove itself, and its own RemoveListener call finds nothing left to do.
    d_->listeners.erase(d_->listeners.begin());
    l->DataSetDestroyed(*this);
  }
  d_->UnlinkFromMaster();
  // Details not owned here live on and must not keep a pointer to this object. Owned ones are
  // destroyed last, with their master pointer already null.
  for (auto& l : d_->details) l.ds->d_->master = nullptr;
  d_->details.clear();
  d_->ownedDetails.clear();
}

const std::string& TZEKClientDataSet::Name() const { return d_->name; }
void TZEKClientDataSet::SetName(std::string name) { d_->name = std::move(name); }

// ---- opening and packets ----

void TZEKClientDataSet::CreateDataSet() {
  auto& d = *d_;
  // Passing false takes in fields left from an earlier packet as well as declared ones, so a set
  // once filled by a packet can be reopened empty with the same layout.
  std::vector<TZEKFieldDef> lay = d.DeclaredLayout(false);
  if (lay.empty()) d.Fail("数据集没有定义字段");
  d.Activate(lay, std::make_shared<TStore>());
}

// An empty packet closes the set instead of failing. Otherwise the packet is decoded in full
// before Activate touches anything, so a decoding error leaves the open data as it was.
void TZEKClientDataSet::SetData(std::string_view packet) {
  if (packet.empty()) {
    Close();
    return;
  }
  auto& d = *d_;
  std::vector<TZEKFieldDef> fields;
  std::shared_ptr<TStore> st = DecodeStore(packet, fields);
  if (d.master != nullptr) d.Fail("A nested data set gets its data from its master");
  d.Activate(std::move(fields), std::move(st));
}

void TZEKClientDataSet::SetPacket(const TZEKPacket& packet) {
  auto& d = *d_;
  if (d.master != nullptr) d.Fail("A nested data set gets its data from its master");
  // The caller's packet stays intact, while the rows of the copy can be moved into the store.
  // MakeStore needs the field list, so that is moved out only afterwards.
  TZEKPacket copy = packet;
  std::shared_ptr<TStore> st = MakeStore(copy.Fields, std::move(copy.Rows));
  d.Activate(std::move(copy.Fields), std::move(st));
}

// Rows come from the store. An edit that is not yet posted lives in buf and is therefore not part
// of the packet; DeltaPacket behaves the same way.
TZEKPacket TZEKClientDataSet::DataPacket() const {
  auto& d = *d_;
  if (!d.active) d.Fail("数据集已关闭, 无法执行此操作");
  TZEKPacket p;
  p.Fields = d.PacketFields();
  DataRows(*d.store, p.Fields, p.Rows);
  return p;
}

std::string TZEKClientDataSet::Data() const { return ZEKEncodePacket(DataPacket()); }

TZEKPacket TZEKClientDataSet::DeltaPacket() const {
  auto& d = *d_;
  if (!d.active) d.Fail("数据集已关闭, 无法执行此操作");
  TZEKPacket p;
  p.ChangeSet = true;
  p.Fields = d.PacketFields();
  DeltaRows(*d.store, p.Fields, p.Rows);
  return p;
}

std::string TZEKClientDataSet::Delta() const { return ZEKEncodePacket(DeltaPacket()); }

// Drops a pending edit without posting it. Closing a set that is already inactive does nothing and
// sends no events.
void TZEKClientDataSet::Close() {
  auto& d = *d_;
  if (!d.active && d.state == TZEKDataSetState::Inactive) return;
  d.buf.reset();
  d.editRec = nullptr;
  d.active = false;
  d.state = TZEKDataSetState::Inactive;
  // The store is replaced, not emptied, so another holder of the shared pointer keeps its rows. A
  // nested set leaves its pointer alone, because its data comes from the master.
  if (d.master == nullptr) d.store = std::make_shared<TStore>();
  d.view.clear();
  d.cur = -1;
  d.bof = d.eof = true;
  d.Notify(TZEKDataEvent::StateChanged);
  d.Notify(TZEKDataEvent::DataSetChanged);
  d.BindDetails();
}

bool TZEKClientDataSet::Active() const { return d_->active; }

// Rows go without a trace in the change log: the deleted list is cleared too, so unlike after
// Delete there is nothing to send back. Cancel is used instead of CheckBrowseMode because posting
// an edit to a row about to vanish would be pointless.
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

// Values are matched in order to the plain data fields; calculated, lookup and nested fields use
// up no value. With fields A (data), B (calculated), C (data), the list {1, 2} sets A to 1 and C
// to 2. An unassigned value uses up its place but keeps what Insert put there. Surplus values are
// ignored. On failure the new row is cancelled, so the set is not left in Insert state.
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
  // Posts a modified edit first, so that its change is merged along with the rest.
  CheckBrowseMode();
  MergeStore(*d.store);
  // The rows keep their values: only their states go.
  d.NotifyRows({TZEKRowChange::TKind::Changed, 0, static_cast<int>(d.view.size()), -1});
}

void TZEKClientDataSet::CancelUpdates() {
  auto& d = *d_;
  if (!d.active) return;
  Cancel();
  TRecord* keep = d.Current();
  CancelStore(*d.store);
  // Rows may have got their old values back, so cached calculated values no longer fit them.
  ++d.calcGen;
  d.RebuildView(keep);
  d.Notify(TZEKDataEvent::DataSetChanged);
  d.Scrolled();
}

TZEKRowState TZEKClientDataSet::UpdateStatus() const {
  auto& d = *d_;
  // A new row is still in buf and has no stored record to ask.
  if (d.state == TZEKDataSetState::Insert) return TZEKRowState::Inserted;
  // Inside a calculation or filter callback the answer is about the row being worked on, which
  // need not be the one under the cursor.
  TRecord* r = d.calcRec ? d.calcRec : d.filterRec ? d.filterRec : d.state == TZEKDataSetState::Edit ? d.editRec : d.Current();
  if (r == nullptr) return TZEKRowState::Unmodified;
  return r->status != TZEKRowState::Unmodified ? r->status : r->loaded;
}

// ---- cursor ----

void TZEKClientDataSet::First() {
  auto& d = *d_;
  d.CheckActive();
  // Settles a pending edit before the view is measured: a post can change the number of rows and
  // their order.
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
  // An empty view gives 0 - 1 = -1, which is the value for "no current row".
  d.cur = static_cast<int>(d.view.size()) - 1;
  d.eof = true;
  d.bof = d.view.empty();
  d.Scrolled();
}

// On the last row the cursor stays put and only eof is raised, without a scroll event. With three
// rows and cur at 2, Next leaves cur at 2 and makes Eof true, so a loop running until Eof visits
// the last row as well. Prior mirrors this with bof.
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

// Returns the signed number of rows really moved. From row 2 of 4, MoveBy(5) steps to 3 and 4; the
// third Next leaves cur unchanged and ends the loop, so the result is 2.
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
// A row being inserted counts, although it is not in the view before Post.
bool TZEKClientDataSet::IsEmpty() const { return d_->view.empty() && d_->state != TZEKDataSetState::Insert; }
int TZEKClientDataSet::RecordCount() const { return static_cast<int>(d_->view.size()); }
int TZEKClientDataSet::RecNo() const { return d_->cur < 0 ? -1 : d_->cur + 1; }

// Reads a cell without moving the cursor. An index out of range yields null, not an error. The row
// being edited is read from buf, so unposted values show up in place.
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
  // Checked after CheckBrowseMode, since posting may have changed the row count. Record numbers
  // start at 1, cur at 0.
  if (recNo < 1 || recNo > static_cast<int>(d.view.size())) d.Fail("记录号 " + std::to_string(recNo) + " 超出范围");
  d.cur = recNo - 1;
  d.bof = d.eof = false;
  d.Scrolled();
}

// A bookmark is the record's id, not its position, so it still finds the row after the view is
// reordered. 0 stands for no row.
TZEKBookmark TZEKClientDataSet::GetBookmark() const {
  TRecord* r = d_->Current();
  return r ? r->id : 0;
}

// Looks through the view alone: a row that is in the store but not in the current view does not
// count as valid.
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
  d.Fail("找不到记录 (书签已失效)");
}

void TZEKClientDataSet::DisableControls() { ++d_->disableCount; }

// Calls nest: after two DisableControls the first EnableControls stays silent and the second sends
// one event for whatever was held back. A surplus call is ignored, so the counter cannot drop
// below zero.
void TZEKClientDataSet::EnableControls() {
  auto& d = *d_;
  if (d.disableCount == 0) return;
  if (--d.disableCount == 0) d.Notify(TZEKDataEvent::DataSetChanged);
}

bool TZEKClientDataSet::ControlsDisabled() const { return d_->disableCount > 0; }

// Rebuilds the view with the current row passed along and rebinds the details, but does not go
// through Scrolled, so AfterScroll is not raised.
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

// Run before cursor moves and other steps that need a settled row. A modified edit is posted, an
// untouched one dropped, so a new row nobody typed into disappears. If Post fails, the exception
// also stops the caller's move.
void TZEKClientDataSet::CheckBrowseMode() {
  auto& d = *d_;
  if (d.state != TZEKDataSetState::Edit && d.state != TZEKDataSetState::Insert) return;
  if (d.modified)
    Post();
  else
    Cancel();
}

// Works on a copy: the stored record keeps its values until Post moves the copy back, which is
// what lets Cancel simply throw buf away. With no current row it starts an insert instead.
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
  // The extra part of a record is optional, so it is copied just when the row has one.
  if (r->more) {
    b->X() = r->more->x;
    b->DetailsToFill() = r->more->details;
  }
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
  // Remembers the row the new one goes in front of. Append clears this afterwards, and Post reads
  // null as "at the end".
  d.insertBefore = d.Current();
  d.buf = NewRecord(d.layout, d.extraCount);
  d.editRec = nullptr;
  d.state = TZEKDataSetState::Insert;
  d.modified = false;
  // The link fields take the master's current values, so the new row belongs to that master row.
  // They are written straight into buf, past the checks and events of SetValue. Names missing on
  // either side are skipped.
  if (d.master != nullptr && !d.linkFields.empty()) {
    for (const std::string& lf : d.linkFields) {
      int mi = d.master->FieldIndex(lf);
      int di = d.ResolveField(lf);
      if (mi < 0 || di < 0) continue;
      auto& f = d.fields[static_cast<std::size_t>(di)];
      if (f.def.Kind != TZEKFieldKind::Data) continue;
      d.buf->v.Set(static_cast<std::size_t>(f.slot), d.master->Fields(mi).Value());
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
  // Defaults set by OnNewRecord do not count as user changes; otherwise CheckBrowseMode would post
  // a row that was never filled in.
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
  // Runs ahead of the required check, so the handler can still fill in missing values. If it
  // throws or a required field is null, the set stays in its edit state with buf untouched, and
  // the input can be corrected.
  if (BeforePost) BeforePost(*this);
  for (const auto& f : d.fields) {
    if (!f.def.Required || f.def.Kind != TZEKFieldKind::Data || f.def.Type == TZEKFieldType::DataSet) continue;
    if (d.buf->v[static_cast<std::size_t>(f.slot)].IsNull()) d.Fail("字段 '" + f.def.ShownLabel() + "' 必须有值");
  }
  TRecord* posted;
  int oldPos = -1;
  bool viewWasCurrent;
  d.StoreChanged(viewWasCurrent);
  if (d.state == TZEKDataSetState::Edit) {
    TRecord* r = d.editRec;
    // The originals are saved at the first change only. A value going 10, 12, 15 over two posts
    // keeps 10 as its original. A row with status Inserted stays Inserted when edited again.
    if (r->status == TZEKRowState::Unmodified) {
      r->SetOrig(r->v);
      r->status = TZEKRowState::Modified;
      r->seq = gNextSeq++;
    }
    r->v = std::move(d.buf->v);
    if (d.buf->more) r->X() = std::move(d.buf->more->x);
    else if (r->more) r->more->x.clear();
    r->calcGen = 0;
    posted = r;
    oldPos = d.cur;
  } else {
    std::unique_ptr<TRecord> r = std::move(d.buf);
    r->status = TZEKRowState::Inserted;
    r->seq = gNextSeq++;
    r->calcGen = 0;
    auto& recs = d.store->recs;
    // The records are kept in ascending order of nat, which the binary searches here and in Delete
    // depend on.
    auto byNat = [](const std::unique_ptr<TRecord>& a, std::uint64_t n) { return a->nat < n; };
    TRecord* before = d.insertBefore;
    std::size_t pos = recs.size();
    if (before != nullptr) {
      auto it = std::lower_bound(recs.begin(), recs.end(), before->nat, byNat);
      // If the remembered row is not found at its place, the new one goes to the end.
      if (it == recs.end() || it->get() != before) before = nullptr;
    }
    if (before != nullptr) {
      auto it = std::lower_bound(recs.begin(), recs.end(), before->nat, byNat);
      pos = static_cast<std::size_t>(it - recs.begin());
      std::uint64_t prev = pos > 0 ? recs[pos - 1]->nat : 0;
      // A new number must fit strictly between its neighbours. Between 10 and 12 there is 11;
      // between 10 and 11 there is none, so the store is renumbered and the lower neighbour read
      // again.
      if (before->nat - prev < 2) {
        Renumber(*d.store);
        prev = pos > 0 ? recs[pos - 1]->nat : 0;
      }
      r->nat = prev + (before->nat - prev) / 2;
    } else {
      std::uint64_t last = 0;
      // Deleted rows still hold their numbers, so they count too: the new last row gets a number
      // above theirs.
      for (const auto& x : d.store->deleted) last = std::max(last, x->nat);
      if (!recs.empty()) last = std::max(last, recs.back()->nat);
      r->nat = last + kNatGap;
    }
    posted = r.get();
    recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(pos), std::move(r));
  }
  // The state is back to Browse before the view and listeners are updated, so callbacks see the
  // stored row and may start a new edit.
  d.buf.reset();
  d.editRec = nullptr;
  d.insertBefore = nullptr;
  d.modified = false;
  d.state = TZEKDataSetState::Browse;
  const TZEKRowChange change = d.Reposition(posted, oldPos);
  d.ViewFollowed(viewWasCurrent);
  d.Notify(TZEKDataEvent::StateChanged);
  d.NotifyRows(change);
  d.BindDetails();
  d.MastersFollowDetailChange();
  if (AfterPost) AfterPost(*this);
}

// Does nothing outside Edit and Insert, so callers need not test the state first.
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
  // An edited row shows its stored values again; a new row was never in the view.
  d.NotifyRows({TZEKRowChange::TKind::Changed, std::max(d.cur, 0), wasInsert || d.cur < 0 ? 0 : 1, -1});
  // Insert had bound the details to the new row; this brings them back to the current one.
  if (wasInsert) d.Scrolled();
}

// During an insert this just discards the new row. Otherwise a pending edit is dropped, and the
// row leaves the view before it leaves the store.
void TZEKClientDataSet::Delete() {
  auto& d = *d_;
  d.CheckActive();
  if (d.state == TZEKDataSetState::Insert) {
    Cancel();
    return;
  }
  Cancel();
  TRecord* r = d.Current();
  if (r == nullptr) d.Fail("数据集为空, 无法执行此操作");
  if (BeforeDelete) BeforeDelete(*this);
  // BeforeDelete may have moved the cursor or removed the row, so the current record is fetched
  // again.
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
  // A row added since the last merge disappears for good, since adding and deleting cancel out.
  // Others move to the deleted list, where the change log still finds them.
  if (owned->status != TZEKRowState::Inserted) {
    owned->status = TZEKRowState::Deleted;
    owned->seq = gNextSeq++;
    d.store->deleted.push_back(std::move(owned));
  }
  d.ViewFollowed(viewWasCurrent);
  // The cursor keeps its position, so the following row becomes current. After deleting the last
  // of three rows, cur goes from 2 to 1; after deleting the sole row it is -1.
  if (d.cur >= static_cast<int>(d.view.size())) d.cur = static_cast<int>(d.view.size()) - 1;
  d.bof = d.eof = d.view.empty();
  d.NotifyRows({TZEKRowChange::TKind::Removed, pos, 1, -1});
  d.Scrolled();
  d.MastersFollowDetailChange();
}

// ---- listeners ----

void TZEKClientDataSet::AddListener(IZEKDataSetListener* listener) {
  // Null and repeated registrations are ignored, so a listener gets an event once.
  if (listener != nullptr && std::find(d_->listeners.begin(), d_->listeners.end(), listener) == d_->listeners.end())
    d_->listeners.push_back(listener);
}

void TZEKClientDataSet::RemoveListener(IZEKDataSetListener* listener) {
  auto& l = d_->listeners;
  l.erase(std::remove(l.begin(), l.end(), listener), l.end());
}

}  // namespace zek
