#pragma once
// TZEKDataSource: the link between one client data set and the controls that show it.
// Controls (and other window parts such as the seat map) register as links on the source
// rather than on the data set, so a window can switch a whole group of controls to
// another data set, or silence them, in one place.
//
// - While disabled (SetEnabled(false)) or without an active data set the links see the
//   source as Inactive and get no events; enabling it again sends LayoutChanged and
//   DataSetChanged so every link re-reads.
// - SetDataSet sends LayoutChanged and DataSetChanged to the links (and OnStateChange).
// - OnDataChange runs when the rows, the current row or a value of it changed (field is
//   the changed field's index, -1 for the whole row); OnStateChange when the data set's
//   state changed. Both run after the links have been told.
// - The data set is not owned and must outlive the source, or be unset first
//   (SetDataSet(nullptr)).
#include "zek/data/ZEKClientDataSet.h"

#include <QObject>

#include <functional>
#include <vector>

namespace zek {

class TZEKDataSource;

// A control bound to a data source.
class IZEKDataLink {
public:
  virtual ~IZEKDataLink() = default;
  virtual void DataLinkEvent(TZEKDataSource& source, TZEKDataEvent event, int field) = 0;
  // The source is being destroyed; the link must forget it (and not call RemoveLink).
  virtual void DataSourceDestroyed(TZEKDataSource& source) { (void)source; }
};

class TZEKDataSource : public QObject, public IZEKDataSetListener {
  Q_OBJECT

public:
  explicit TZEKDataSource(QObject* parent = nullptr);
  explicit TZEKDataSource(TZEKClientDataSet* dataSet, QObject* parent = nullptr);
  ~TZEKDataSource() override;
  TZEKDataSource(const TZEKDataSource&) = delete;
  TZEKDataSource& operator=(const TZEKDataSource&) = delete;

  TZEKClientDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TZEKClientDataSet* dataSet);

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);

  // A control that is typed into calls Edit() to put the data set into edit mode (an empty
  // set inserts a row). With AutoEdit off, controls stay read-only until the window edits.
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool autoEdit);

  // The data set's state as the links see it: Inactive when disabled or without an open set.
  TZEKDataSetState State() const;
  // Whether the links may show data (enabled, data set open).
  bool IsLinked() const { return State() != TZEKDataSetState::Inactive; }
  // Puts a browsing data set into edit (when AutoEdit). True when it is now Edit or Insert.
  bool Edit();

  void AddLink(IZEKDataLink* link);
  void RemoveLink(IZEKDataLink* link);

  std::function<void(TZEKDataSource& sender, int field)> OnDataChange;
  std::function<void(TZEKDataSource& sender)> OnStateChange;

  void DataSetEvent(TZEKClientDataSet& dataSet, TZEKDataEvent event, int field) override;
  void DataSetDestroyed(TZEKClientDataSet& dataSet) override;

signals:
  void DataChanged(int field);
  void StateChanged();

private:
  void Broadcast(TZEKDataEvent event, int field);
  void Dispatch(TZEKDataEvent event, int field);

  TZEKClientDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  bool FAutoEdit = true;
  std::vector<IZEKDataLink*> FLinks;
};

}  // namespace zek
