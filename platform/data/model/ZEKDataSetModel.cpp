/*
 * Presents a client data set as a Qt table: columns are its visible fields that are not nested
 * sets, rows are its records, and a cell edit goes back through the set's own Edit and Post. The
 * model listens to the set and turns its events into Qt's row signals, cell repaints or a full
 * reset. When a row change is announced the set already holds the new rows, while Qt wants the old
 * layout until the begin call returns; changing_, pending_ and shownRows_ bridge that gap. Events
 * arriving within it only set resetLater_, and the reset follows once the row signals are done.
 */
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

// Clearing ds_ inside the reset leaves views with no rows or columns to ask about, and keeps the
// destructor from unregistering at a set that is gone.
void TZEKDataSetModel::DataSetDestroyed(TZEKClientDataSet&) {
  beginResetModel();
  ds_ = nullptr;
  columns_.clear();
  shownRows_ = 0;
  endResetModel();
}

// Sends no signals itself: once views are attached it must run between beginResetModel and
// endResetModel, as in Reset. A closed set still gets its columns, but no rows.
void TZEKDataSetModel::Rebuild() {
  columns_.clear();
  shownRows_ = 0;
  if (!ds_) return;
  for (int i = 0; i < ds_->FieldCount(); ++i) {
    const TZEKFieldDef& def = ds_->FieldDef(i);
    // columns_ maps a column to a field index: with fields 0 and 2 visible and 1 hidden it holds
    // {0, 2}, so column 1 shows field 2.
    if (def.Visible && def.Type != TZEKFieldType::DataSet) columns_.push_back(i);
  }
  if (ds_->Active()) shownRows_ = ds_->RecordCount();
}

void TZEKDataSetModel::Reset() {
  beginResetModel();
  Rebuild();
  endResetModel();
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
  // During a begin call the views must still get the count from before the change, though the set
  // already has one row more or less.
  return changing_ ? shownRows_ : ds_->RecordCount();
}

int TZEKDataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Translates a row as the views number it into the set's row. The two differ only while changing_
// is set. With an insertion at 2, view row 1 stays 1 and view row 2 is found at 3; a removed row
// has no counterpart and gives -1, which data() shows as an empty variant.
int TZEKDataSetModel::SetRow(int row) const {
  if (!changing_) return row;
  const int at = pending_.Row;
  switch (pending_.Kind) {
    case TZEKRowChange::TKind::Inserted: return row < at ? row : row + 1;
    case TZEKRowChange::TKind::Removed: return row < at ? row : row == at ? -1 : row - 1;
    case TZEKRowChange::TKind::Moved: {
      if (row == pending_.From) return at;
      // Take the moved row out, then make room at its target. For a move from 1 to 3, view row 2
      // becomes 1 and stays there, row 3 becomes 2, and row 4 becomes 3 and is pushed back to 4.
      const int rest = row < pending_.From ? row : row - 1;  // among the rows that stayed
      return rest < at ? rest : rest + 1;
    }
    case TZEKRowChange::TKind::Changed: break;
  }
  return row;
}

QVariant TZEKDataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return QVariant();
  int field = FieldOfColumn(index.column());
  if (field < 0) return QVariant();
  const int row = SetRow(index.row());
  if (row < 0) return QVariant();
  TZEKValue v = ds_->RowValue(row, field);
  if (v.IsNull()) return QString();
  // Editors get integers, floats and Booleans in their own type; money, date-times and texts fall
  // through to the text form used for display.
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
  // Fields of other kinds stay read-only in the views even when their definition is not marked so.
  if (!def.ReadOnly && (def.Kind == TZEKFieldKind::Data || def.Kind == TZEKFieldKind::InternalCalc))
    f |= Qt::ItemIsEditable;
  return f;
}

bool TZEKDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Edits are refused while changing_ is set: the index still counts rows the old way and would
  // address the wrong record.
  if (!index.isValid() || role != Qt::EditRole || changing_) return false;
  int field = FieldOfColumn(index.column());
  if (field < 0) return false;
  lastError_.clear();
  try {
    // Record numbers start at 1, model rows at 0. The cursor has to be on the row before Edit,
    // which works on the current record.
    if (ds_->RecNo() != index.row() + 1) ds_->SetRecNo(index.row() + 1);
    ds_->Edit();
    TZEKField f = ds_->Fields(field);
    if (value.isNull())
      f.Clear();
    else
      f.SetAsString(value.toString().toStdString());
    ds_->Post();
  } catch (const std::exception& e) {
    // The exception may come from the cursor move or from Edit itself, before any editing began,
    // so Cancel is called only in an editing state.
    if (ds_->State() == TZEKDataSetState::Edit || ds_->State() == TZEKDataSetState::Insert) ds_->Cancel();
    lastError_ = QString::fromStdString(e.what());
    return false;
  }
  return true;
}

// Returns false when the change does not account for the difference between the rows last shown
// and those the set has now; the caller then resets. With 5 rows shown, an insertion must find 6
// in the set and lie at 0 to 5.
bool TZEKDataSetModel::ApplyRowChange(const TZEKRowChange& change) {
  using K = TZEKRowChange::TKind;
  const int was = shownRows_;
  const int now = ds_->Active() ? ds_->RecordCount() : 0;
  const int lastColumn = columnCount() - 1;
  const QModelIndex top;
  switch (change.Kind) {
    case K::Inserted:
      if (now != was + 1 || change.Row < 0 || change.Row > was) return false;
      pending_ = change;
      changing_ = true;
      // Views may read cells from within this call, so pending_ and changing_ are set before it.
      // shownRows_ is updated before endInsertRows, so that it matches what the views are told
      // next.
      beginInsertRows(top, change.Row, change.Row);
      changing_ = false;
      shownRows_ = now;
      endInsertRows();
      return true;
    case K::Removed:
      if (now != was - 1 || change.Row < 0 || change.Row >= was) return false;
      pending_ = change;
      changing_ = true;
      beginRemoveRows(top, change.Row, change.Row);
      changing_ = false;
      shownRows_ = now;
      endRemoveRows();
      return true;
    case K::Moved: {
      if (now != was || change.From < 0 || change.From >= was || change.Row < 0 || change.Row >= was ||
          change.From == change.Row)
        return false;
      pending_ = change;
      changing_ = true;
      // Qt names the row the moved one goes before, counted before the move.
      const bool moving = beginMoveRows(top, change.From, change.From, top, change.Row > change.From ? change.Row + 1 : change.Row);
      changing_ = false;
      if (!moving) return false;
      endMoveRows();
      // A move signal speaks only of positions, so the row's cells are announced too in case their
      // values changed with it.
      if (lastColumn >= 0) emit dataChanged(index(change.Row, 0), index(change.Row, lastColumn));
      return true;
    }
    case K::Changed:
      if (now != was || change.Row < 0 || change.Count < 0 || change.Row + change.Count > was) return false;
      // A count of 0 is valid but has no last row to name, so nothing is sent.
      if (change.Count > 0 && lastColumn >= 0)
        emit dataChanged(index(change.Row, 0), index(change.Row + change.Count - 1, lastColumn));
      return true;
  }
  return false;
}

void TZEKDataSetModel::DataSetRowsChanged(TZEKClientDataSet&, const TZEKRowChange& change) {
  if (!ds_) return;
  if (changing_) {
    // Reached when a view's reaction to a begin call changes the set again. Row signals cannot be
    // nested, so the outer call makes up for it with a reset.
    resetLater_ = true;
    return;
  }
  // A change that does not fit the rows the views know (rows changed meanwhile without a
  // word) resets them.
  telling_ = true;
  const bool told = ApplyRowChange(change);
  telling_ = false;
  if (!told) resetLater_ = true;
  // The flag may be set even if the change itself was told properly, by an event that came in
  // meanwhile.
  if (resetLater_) {
    resetLater_ = false;
    Reset();
  }
  emit CurrentRowChanged(ds_->RecNo() - 1);
}

void TZEKDataSetModel::DataSetEvent(TZEKClientDataSet&, TZEKDataEvent event, int field) {
  switch (event) {
    case TZEKDataEvent::DataSetChanged:
    case TZEKDataEvent::LayoutChanged:
      if (changing_) {
        resetLater_ = true;
        break;
      }
      Reset();
      if (event == TZEKDataEvent::DataSetChanged) emit CurrentRowChanged(ds_->RecNo() - 1);
      break;
    case TZEKDataEvent::RecordChanged: {
      if (changing_) {
        resetLater_ = true;
        break;
      }
      int row = ds_->RecNo() - 1;
      if (row < 0 || row >= rowCount() || ds_->State() == TZEKDataSetState::Insert) break;
      int first = 0, last = columnCount() - 1;
      if (field >= 0) {
        // Narrows the repaint to the one column. A field without a column matches nothing, so the
        // whole row is repainted.
        for (std::size_t c = 0; c < columns_.size(); ++c)
          if (columns_[c] == field) first = last = static_cast<int>(c);
      }
      if (last >= first) emit dataChanged(index(row, first), index(row, last));
      break;
    }
    // While views are told about a row change, the cursor is told after it.
    case TZEKDataEvent::Scrolled:
      if (!changing_) emit CurrentRowChanged(ds_->RecNo() - 1);
      break;
    case TZEKDataEvent::StateChanged: emit StateChanged(); break;
  }
}

}  // namespace zek
