// Nested data sets: a detail set shows the rows of its master's current row, and its changes
// travel in the master's change log.
#include <algorithm>

#include "ZEKDataSetImpl.h"

namespace zek {

// Keeps a detail set on the rows nested in its master's current row. BindToMaster takes the store
// straight out of the master's record, so both sets work on the same rows, and BindDetails carries
// a rebind down to the sets below. Changes act upwards: MastersFollowDetailChange puts browsing
// masters into Edit, and EnsureMasterRow posts an inserting master first. SetDataSetField makes
// the link and binds at once.
void TZEKClientDataSet::TImpl::BindDetails() {
  for (TDetailLink& l : details) l.ds->d_->BindToMaster();
}

void TZEKClientDataSet::TImpl::BindToMaster() {
  if (master == nullptr) return;
  TImpl* m = master->d_.get();
  // A pending edit is dropped, not posted: its buffer was made for the store being left.
  if (state == TZEKDataSetState::Edit || state == TZEKDataSetState::Insert) {
    buf.reset();
    editRec = nullptr;
    state = TZEKDataSetState::Browse;
  }
  int fi = m->ResolveField(masterField);
  bool ok = m->active && fi >= 0 && m->fields[static_cast<std::size_t>(fi)].def.Type == TZEKFieldType::DataSet;
  // The set closes on an empty store but keeps its master link, so a later rebind can open it
  // again.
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
  // Filter and index hold field positions, so they are resolved again after SetupFields and before
  // RebuildView uses them.
  if (boundGen != m->fieldsGen) {
    SetupFields(mf.def.Fields);
    boundGen = m->fieldsGen;
    ParseFilterQuiet();
    ResolveIndexQuiet();
    Notify(TZEKDataEvent::LayoutChanged);
  }
  // Ignores the rows a master is calculating or filtering, which ActiveRec would return.
  TRecord* mr = m->ActiveRecForDetail();
  store = (mr != nullptr && mf.nested >= 0 && mf.nested < static_cast<int>(mr->Details().size()))
              ? mr->Details()[static_cast<std::size_t>(mf.nested)]
              : std::make_shared<TStore>();
  active = true;
  state = TZEKDataSetState::Browse;
  ++calcGen;
  RebuildView(nullptr);
  Notify(TZEKDataEvent::DataSetChanged);
  BindDetails();
  if (self->AfterScroll) self->AfterScroll(*self);
}

void TZEKClientDataSet::TImpl::UnlinkFromMaster() {
  if (master == nullptr) return;
  auto& links = master->d_->details;
  links.erase(std::remove_if(links.begin(), links.end(), [this](const TDetailLink& l) { return l.ds == self; }),
              links.end());
}

void TZEKClientDataSet::TImpl::MastersFollowDetailChange() {
  for (TZEKClientDataSet* m = master; m != nullptr; m = m->d_->master) {
    TImpl& md = *m->d_;
    if (md.active && md.state == TZEKDataSetState::Browse && md.Current() != nullptr) m->Edit();
  }
}

void TZEKClientDataSet::TImpl::EnsureMasterRow() {
  if (master == nullptr) return;
  TImpl* m = master->d_.get();
  if (!m->active) Fail("The master data set is closed");
  if (m->state == TZEKDataSetState::Insert) {
    master->Post();  // rebinds this set to the new master row
  }
  if (m->ActiveRecForDetail() == nullptr) Fail("The master data set has no current row");
}

TZEKClientDataSet& TZEKField::NestedDataSet() const {
  auto& d = *ds_->d_;
  if (aggregate_ || Def().Type != TZEKFieldType::DataSet) d.Fail("Field '" + Def().Name + "' is not a nested data set");
  for (auto& l : d.details)
    if (ZEKSameName(l.fieldName, Def().Name)) return *l.ds;
  auto det = std::make_unique<TZEKClientDataSet>(d.name + "." + Def().Name);
  TZEKClientDataSet* raw = det.get();
  // The master owns the set; the link made next lets a second call find it instead of creating
  // another.
  d.ownedDetails.push_back(std::move(det));
  raw->SetDataSetField(ds_, Def().Name);
  return *raw;
}

// ---- nested ----

void TZEKClientDataSet::SetDataSetField(TZEKClientDataSet* master, std::string_view fieldName) {
  auto& d = *d_;
  if (d.master != nullptr) {
    d.UnlinkFromMaster();
    d.master = nullptr;
  }
  if (master == nullptr) {
    Close();
    return;
  }
  // A cycle would make BindDetails recurse without end. With A the master of B, linking A under B
  // walks B, then A, and fails.
  for (TZEKClientDataSet* m = master; m != nullptr; m = m->d_->master)
    if (m == this) d.Fail("A data set cannot be its own master");
  d.master = master;
  d.masterField = std::string(fieldName);
  // Generations start at 1, so 0 forces a layout setup even when the old and new masters are both
  // at, say, 3.
  d.boundGen = 0;
  master->d_->details.push_back({d.masterField, this});
  d.BindToMaster();
}

TZEKClientDataSet* TZEKClientDataSet::Master() const { return d_->master; }

void TZEKClientDataSet::SetLinkFields(std::string names) { d_->linkFields = ZEKSplitFieldNames(names); }

}  // namespace zek
