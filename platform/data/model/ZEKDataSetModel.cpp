#include "zek/data/ZEKDataSetModel.h"

namespace zek {

TZEKDataSetModel::TZEKDataSetModel(TZEKClientDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), ds_(dataSet) {
  Rebuild();
  ds_->AddListener(this);
}

TZEKDataSetModel::~TZEKDataSetModel() {
  if (ds_) ds_->RemoveListener(this);
}

void TZEKDataSetModel::DataSetDestroyed(TZEKClientDataSet&) {
  beginResetModel();
  ds_ = nullptr;
  columns_.clear();
  endResetModel();
}

void TZEKDataSetModel::Rebuild() {
  columns_.clear();
  if (!ds_) return;
  for (int i = 0; i < ds_->FieldCount(); ++i) {
    const TZEKFieldDef& def = ds_->FieldDef(i);
    if (def.Visible && def.Type != TZEKFieldType::DataSet) columns_.push_back(i);
  }
}

int TZEKDataSetModel::FieldOfColumn(int column) const {
  return column >= 0 && column < static_cast<int>(columns_.size()) ? columns_[static_cast<std::size_t>(column)] : -1;
}

int TZEKDataSetModel::ColumnOfField(std::string_view name) const {
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (ZEKSameName(ds_->FieldDef(columns_[c]).Name, name)) return static_cast<int>(c);
  return -1;
}

int TZEKDataSetModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !ds_ || !ds_->Active()) return 0;
  return ds_->RecordCount();
}

int TZEKDataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TZEKDataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return QVariant();
  int field = FieldOfColumn(index.column());
  if (field < 0) return QVariant();
  TZEKValue v = ds_->RowValue(index.row(), field);
  if (v.IsNull()) return QString();
  if (role == Qt::EditRole) {
    switch (v.Kind()) {
      case TZEKValueKind::Integer: return QVariant::fromValue<qlonglong>(v.RawInt());
      case TZEKValueKind::Float: return v.RawFloat();
      case TZEKValueKind::Boolean: return v.RawBool();
      default: break;
    }
  }
  return QString::fromStdString(v.AsString());
}

QVariant TZEKDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QVariant();
  if (orientation == Qt::Vertical) return section + 1;
  int field = FieldOfColumn(section);
  if (field < 0) return QVariant();
  return QString::fromStdString(ds_->FieldDef(field).ShownLabel());
}

Qt::ItemFlags TZEKDataSetModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  int field = FieldOfColumn(index.column());
  if (field < 0) return f;
  const TZEKFieldDef& def = ds_->FieldDef(field);
  if (!def.ReadOnly && (def.Kind == TZEKFieldKind::Data || def.Kind == TZEKFieldKind::InternalCalc))
    f |= Qt::ItemIsEditable;
  return f;
}

bool TZEKDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  int field = FieldOfColumn(index.column());
  if (field < 0) return false;
  lastError_.clear();
  try {
    if (ds_->RecNo() != index.row() + 1) ds_->SetRecNo(index.row() + 1);
    ds_->Edit();
    TZEKField f = ds_->Fields(field);
    if (value.isNull())
      f.Clear();
    else
      f.SetAsString(value.toString().toStdString());
    ds_->Post();
  } catch (const std::exception& e) {
    if (ds_->State() == TZEKDataSetState::Edit || ds_->State() == TZEKDataSetState::Insert) ds_->Cancel();
    lastError_ = QString::fromStdString(e.what());
    return false;
  }
  return true;
}

void TZEKDataSetModel::DataSetEvent(TZEKClientDataSet&, TZEKDataEvent event, int field) {
  switch (event) {
    case TZEKDataEvent::DataSetChanged:
    case TZEKDataEvent::LayoutChanged:
      beginResetModel();
      Rebuild();
      endResetModel();
      if (event == TZEKDataEvent::DataSetChanged) emit CurrentRowChanged(ds_->RecNo() - 1);
      break;
    case TZEKDataEvent::RecordChanged: {
      int row = ds_->RecNo() - 1;
      if (row < 0 || ds_->State() == TZEKDataSetState::Insert) break;
      int first = 0, last = columnCount() - 1;
      if (field >= 0) {
        for (std::size_t c = 0; c < columns_.size(); ++c)
          if (columns_[c] == field) first = last = static_cast<int>(c);
      }
      if (last >= first) emit dataChanged(index(row, first), index(row, last));
      break;
    }
    case TZEKDataEvent::Scrolled: emit CurrentRowChanged(ds_->RecNo() - 1); break;
    case TZEKDataEvent::StateChanged: emit StateChanged(); break;
  }
}

}  // namespace zek
