/*
 * Stands between one data set and the controls that show it, passing the set's events to the
 * registered links and then to its own handlers and signals. SetDataSet, SetEnabled and the
 * destruction of the set all make the links read again. While the source is disabled, State() is
 * Inactive and events from the set are dropped. Links are held as plain pointers, so a link must
 * remove itself before it is destroyed.
 */
#include "zek/ui/ZEKDataSource.h"

#include <algorithm>

namespace zek {

TZEKDataSource::TZEKDataSource(QObject* parent) : QObject(parent) {}

TZEKDataSource::TZEKDataSource(TZEKClientDataSet* dataSet, QObject* parent) : QObject(parent) {
  SetDataSet(dataSet);
}

TZEKDataSource::~TZEKDataSource() {
  if (FDataSet != nullptr) FDataSet->RemoveListener(this);
  std::vector<IZEKDataLink*> links;
  // The list is emptied before the links are told, so a link that calls RemoveLink in reply does
  // not alter the vector being walked.
  links.swap(FLinks);
  for (IZEKDataLink* l : links) l->DataSourceDestroyed(*this);
}

void TZEKDataSource::SetDataSet(TZEKClientDataSet* dataSet) {
  if (dataSet == FDataSet) return;
  if (FDataSet != nullptr) FDataSet->RemoveListener(this);
  FDataSet = dataSet;
  if (FDataSet != nullptr) FDataSet->AddListener(this);
  // The links drop what they showed of the old set and read the new one.
  Broadcast(TZEKDataEvent::LayoutChanged, -1);
  Dispatch(TZEKDataEvent::StateChanged, -1);
  Dispatch(TZEKDataEvent::DataSetChanged, -1);
}

void TZEKDataSource::DataSetDestroyed(TZEKClientDataSet& dataSet) {
  if (&dataSet != FDataSet) return;
  // The set has already forgotten this source; the links show nothing from now on.
  FDataSet = nullptr;
  Broadcast(TZEKDataEvent::LayoutChanged, -1);
  Dispatch(TZEKDataEvent::StateChanged, -1);
  Dispatch(TZEKDataEvent::DataSetChanged, -1);
}

void TZEKDataSource::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  // Links re-read either way: an enabled source shows the data, a disabled one shows none.
  std::vector<IZEKDataLink*> copy = FLinks;
  // Broadcast sends nothing while the source is disabled, so the links are told directly here;
  // otherwise switching off would leave the old data on show.
  for (IZEKDataLink* l : copy) {
    if (std::find(FLinks.begin(), FLinks.end(), l) == FLinks.end()) continue;
    l->DataLinkEvent(*this, TZEKDataEvent::LayoutChanged, -1);
    l->DataLinkEvent(*this, TZEKDataEvent::StateChanged, -1);
    l->DataLinkEvent(*this, TZEKDataEvent::DataSetChanged, -1);
  }
  if (OnStateChange) OnStateChange(*this);
  emit StateChanged();
}

void TZEKDataSource::SetAutoEdit(bool autoEdit) {
  if (autoEdit == FAutoEdit) return;
  FAutoEdit = autoEdit;
  // Whether the controls take input depends on it.
  Broadcast(TZEKDataEvent::StateChanged, -1);
}

TZEKDataSetState TZEKDataSource::State() const {
  if (!FEnabled || FDataSet == nullptr || !FDataSet->Active()) return TZEKDataSetState::Inactive;
  return FDataSet->State();
}

// Tells whether the set now takes input. Browse is opened for editing only with FAutoEdit; a set
// already in Edit or Insert gives true at once, and an inactive one false.
bool TZEKDataSource::Edit() {
  TZEKDataSetState s = State();
  if (s == TZEKDataSetState::Browse && FAutoEdit) {
    FDataSet->Edit();
    // Read again because the set decides whether it really entered Edit.
    s = State();
  }
  return s == TZEKDataSetState::Edit || s == TZEKDataSetState::Insert;
}

void TZEKDataSource::AddLink(IZEKDataLink* link) {
  // A link is kept once, so registering it twice does not deliver events twice.
  if (link != nullptr && std::find(FLinks.begin(), FLinks.end(), link) == FLinks.end()) FLinks.push_back(link);
}

void TZEKDataSource::RemoveLink(IZEKDataLink* link) {
  FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), link), FLinks.end());
}

void TZEKDataSource::DataSetEvent(TZEKClientDataSet& dataSet, TZEKDataEvent event, int field) {
  // Events from a set this source no longer shows are ignored.
  if (&dataSet != FDataSet || !FEnabled) return;
  Dispatch(event, field);
}

void TZEKDataSource::Broadcast(TZEKDataEvent event, int field) {
  if (!FEnabled) return;
  // A link may unregister (or free another) while it is told.
  std::vector<IZEKDataLink*> copy = FLinks;
  for (IZEKDataLink* l : copy)
    if (std::find(FLinks.begin(), FLinks.end(), l) != FLinks.end()) l->DataLinkEvent(*this, event, field);
}

void TZEKDataSource::Dispatch(TZEKDataEvent event, int field) {
  Broadcast(event, field);
  // Asked again after Broadcast, since a link may have disabled the source while handling the
  // event.
  if (!FEnabled) return;
  switch (event) {
    case TZEKDataEvent::StateChanged:
      if (OnStateChange) OnStateChange(*this);
      emit StateChanged();
      break;
    case TZEKDataEvent::DataSetChanged:
    case TZEKDataEvent::RecordChanged:
    case TZEKDataEvent::Scrolled:
      // The field index has meaning only for RecordChanged; a scroll or a full change reports -1,
      // meaning no single field.
      if (OnDataChange) OnDataChange(*this, event == TZEKDataEvent::RecordChanged ? field : -1);
      emit DataChanged(event == TZEKDataEvent::RecordChanged ? field : -1);
      break;
    case TZEKDataEvent::LayoutChanged:
      break;
  }
}

}  // namespace zek
