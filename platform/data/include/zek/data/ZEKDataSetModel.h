#pragma once
// Qt item model over a client data set: one column per visible field in field order, the
// display labels as headers, one row per row the cursor can reach. Edits go through the data
// set (Edit, set, Post); the model follows the data set's changes through its listener: a
// post, a delete or a cancel inserts, removes, moves or changes rows, so that views keep their
// current cell, selection and scroll position; opening, filtering and ordering reset it.
#include <QAbstractTableModel>
#include <QString>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"

namespace zek {

class TZEKDataSetModel : public QAbstractTableModel, public IZEKDataSetListener {
  Q_OBJECT

public:
  explicit TZEKDataSetModel(TZEKClientDataSet* dataSet, QObject* parent = nullptr);
  ~TZEKDataSetModel() override;

  TZEKClientDataSet* DataSet() const { return ds_; }
  // Field index of a column, -1 when out of range.
  int FieldOfColumn(int column) const;
  int ColumnOfField(std::string_view name) const;
  // The message of the last refused edit (setData returned false).
  const QString& LastError() const { return lastError_; }
  // Views are being told about rows the data set inserted, removed or moved. A view moves its
  // current cell off a row that goes by itself meanwhile: that is no move of the user's.
  bool RowsChanging() const { return telling_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  void DataSetEvent(TZEKClientDataSet& dataSet, TZEKDataEvent event, int field) override;
  void DataSetRowsChanged(TZEKClientDataSet& dataSet, const TZEKRowChange& change) override;
  void DataSetDestroyed(TZEKClientDataSet& dataSet) override;

signals:
  // The data set's cursor moved to this row (-1: none).
  void CurrentRowChanged(int row);
  void StateChanged();

private:
  void Rebuild();
  void Reset();
  // The data set's row shown at a row of the model: while views are told about a row change
  // (between begin and end), the data set has made it already and the model still shows the
  // rows as they were. -1 for the row that went.
  int SetRow(int row) const;
  // Tells views about a row change; false when it does not fit the rows they know.
  bool ApplyRowChange(const TZEKRowChange& change);

  TZEKClientDataSet* ds_;
  std::vector<int> columns_;
  QString lastError_;
  int shownRows_ = 0;  // rows the views know of
  bool telling_ = false;   // from the first signal of a row change to its last
  bool changing_ = false;  // between begin and end: views know the rows as they were
  TZEKRowChange pending_;
  // Views react to row changes (a current cell that moves may move the data set's cursor):
  // a reset asked for meanwhile waits until they are told.
  bool resetLater_ = false;
};

}  // namespace zek
