#pragma once
// Qt item model over a client data set: one column per visible field in field order, the
// display labels as headers, one row per row the cursor can reach. Edits go through the data
// set (Edit, set, Post); the model follows the data set's changes through its listener.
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

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  void DataSetEvent(TZEKClientDataSet& dataSet, TZEKDataEvent event, int field) override;
  void DataSetDestroyed(TZEKClientDataSet& dataSet) override;

signals:
  // The data set's cursor moved to this row (-1: none).
  void CurrentRowChanged(int row);
  void StateChanged();

private:
  void Rebuild();

  TZEKClientDataSet* ds_;
  std::vector<int> columns_;
  QString lastError_;
};

}  // namespace zek
