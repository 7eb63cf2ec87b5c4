/*
 * Shows a data set in a table view and keeps the view's current cell and the data set's cursor on
 * the same record. The data source links the grid to a set; Attach builds a model for it and drops
 * the old one whenever the source, its set or its enabled state changes. Cursor moves reach the
 * view through FollowCursor, and the user's moves go back through CurrentCellChanged, with
 * FSyncing keeping the first from triggering the second. The delegate draws the cells, shows flags
 * as check marks and reports refused edits.
 */
#include "zek/ui/ZEKDBGrid.h"

#include "zek/ui/message_dialogs.h"

#include <QHeaderView>

#include <algorithm>
#include <utility>
#include <QStyledItemDelegate>

#include <exception>

namespace zek {

// Edits go to the model, which edits and posts the row; a refusal is reported by the grid.
class TZEKDBGridDelegate : public QStyledItemDelegate {
public:
  explicit TZEKDBGridDelegate(TZEKDBGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

  // A yes/no flag is shown as a check mark (ticked for Y, T, 1, -1); the value stays.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // The handler runs before the check mark test, so a flag column is judged by the text the
    // handler returns, not by the stored value.
    if (FGrid->OnGetCellText) option->text = FGrid->OnGetCellText(index.column(), option->text);
    if (!FGrid->ShowsAsCheckMark(index.column())) return;
    const QString value = option->text.trimmed();
    option->text.clear();
    // An empty flag gets no box at all, which keeps it apart from an unticked one.
    if (value.isEmpty()) return;
    option->features |= QStyleOptionViewItem::HasCheckIndicator;
    // The comparison is exact after trimming: " Y " is ticked, while "N", "0" and a lower-case "y"
    // are not.
    option->checkState = value == QLatin1String("Y") || value == QLatin1String("T") || value == QLatin1String("1") ||
                                 value == QLatin1String("-1")
                             ? Qt::Checked
                             : Qt::Unchecked;
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // The base class writes the editor's value into the model first; only then can LastError tell
    // whether the row was refused.
    QStyledItemDelegate::setModelData(editor, model, index);
    auto* m = qobject_cast<TZEKDataSetModel*>(model);
    if (m != nullptr && !m->LastError().isEmpty()) FGrid->ReportRefused(m->LastError());
  }

private:
  TZEKDBGrid* FGrid;
};

TZEKDBGrid::TZEKDBGrid(QWidget* parent) : QTableView(parent) {
  setItemDelegate(new TZEKDBGridDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { TitleClick(column); });
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
    if (OnDblClick) OnDblClick();
  });
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (OnCellClick) OnCellClick(index.column());
  });
  ApplyEditTriggers();
}

// Gives the text after OnGetCellText but before the check mark is applied, so a ticked flag still
// reads as its letter here. Out of range positions, or no model, give an empty string.
QString TZEKDBGrid::CellText(int row, int column) const {
  if (FModel == nullptr || row < 0 || row >= FModel->rowCount() || column < 0 || column >= FModel->columnCount())
    return {};
  const QString text = FModel->data(FModel->index(row, column), Qt::DisplayRole).toString();
  return OnGetCellText ? OnGetCellText(column, text) : text;
}

TZEKDBGrid::~TZEKDBGrid() {
  // The link goes first so that no event can reach Attach while the grid is being torn down; the
  // view then lets go of the model before it is deleted.
  if (FSource != nullptr) FSource->RemoveLink(this);
  setModel(nullptr);
  delete FModel;
  FModel = nullptr;
}

void TZEKDBGrid::SetDataSource(TZEKDataSource* source) {
  if (source == FSource) return;
  if (FSource != nullptr) FSource->RemoveLink(this);
  FSource = source;
  if (FSource != nullptr) FSource->AddLink(this);
  // Two sources may share one data set; Attach then finds the same target and keeps the model,
  // with its current cell and column widths.
  Attach();
}

TZEKClientDataSet* TZEKDBGrid::DataSet() const {
  return FSource != nullptr && FSource->Enabled() ? FSource->DataSet() : nullptr;
}

void TZEKDBGrid::Attach() {
  TZEKClientDataSet* target = DataSet();
  // FShown is the set the model was built for. LayoutChanged and DataSetChanged both lead here, so
  // this test is what prevents a rebuild on each refresh of the same set.
  if (target == FShown) return;
  setModel(nullptr);
  delete FModel;
  FModel = nullptr;
  FShown = target;
  if (target == nullptr) return;
  FModel = new TZEKDataSetModel(target, this);
  setModel(FModel);
  connect(FModel, &TZEKDataSetModel::CurrentRowChanged, this, [this](int) { FollowCursor(); });
  // Column widths and the current cell belong to the view and do not survive a model reset in step
  // with the data, so both are set again.
  connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
    ApplyColumnWidths();
    FollowCursor();
  });
  // setModel gives the view a new selection model, so this connection has to be made after it and
  // again for each new model.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &TZEKDBGrid::CurrentCellChanged);
  ApplyColumnWidths();
  FollowCursor();
}

// A flag column needs three things: a one-character text field, a title starting with 是否 or a name
// in FCheckMarkFields, and no editing. A Size 1 field titled 是否有效 is shown as a box in a read-only
// grid, but as its letter where the user can type it.
bool TZEKDBGrid::ShowsAsCheckMark(int column) const {
  if (FModel == nullptr || FShown == nullptr || column < 0 || column >= FModel->columnCount()) return false;
  const TZEKFieldDef& def = FShown->FieldDef(FModel->FieldOfColumn(column));
  // One character, titled as a question (是否…) or named a flag, and not typed into here.
  const bool oneLetter = (def.Type == TZEKFieldType::String || def.Type == TZEKFieldType::FixedChar) && def.Size == 1;
  const bool flag = def.ShownLabel().rfind("是否", 0) == 0 ||
                    std::any_of(FCheckMarkFields.begin(), FCheckMarkFields.end(),
                                [&](const std::string& name) { return ZEKSameName(name, def.Name); });
  return oneLetter && flag && (FReadOnly || def.ReadOnly);
}

void TZEKDBGrid::SetCheckMarkFields(std::vector<std::string> fieldNames) {
  FCheckMarkFields = std::move(fieldNames);
  viewport()->update();
}

void TZEKDBGrid::ApplyColumnWidths() {
  if (FModel == nullptr) return;
  const int charWidth = fontMetrics().averageCharWidth();
  // The declared width, widened to the title and the texts shown (a time, a long name),
  // so nothing is cut while the grid has room.
  for (int c = 0; c < FModel->columnCount(); ++c) {
    const int declared = FShown->FieldDef(FModel->FieldOfColumn(c)).DisplayWidth;
    const int contents = std::max(sizeHintForColumn(c), horizontalHeader()->sectionSizeHint(c));
    // With a declared width of 10 and an average character of 7 pixels, 10 * 7 + 8 gives 78;
    // contents needing 90 pixels win and the column becomes 90. No declared width counts as 0, so
    // the contents decide alone.
    setColumnWidth(c, std::max(declared > 0 ? declared * charWidth + 8 : 0, contents));
  }
}

void TZEKDBGrid::FollowCursor() {
  if (FModel == nullptr || FShown == nullptr) return;
  // RecNo counts from 1 and view rows from 0, so record 5 is row 4; an inactive set gives -1 and
  // ends with no current cell.
  const int row = FShown->Active() ? FShown->RecNo() - 1 : -1;
  // While this is set, CurrentCellChanged ignores the moves made below, which would otherwise be
  // written back to the data set as if the user had made them.
  FSyncing = true;
  if (row >= 0 && row < FModel->rowCount() && FModel->columnCount() > 0) {
    // The column stays where the user is; without a current cell the last one used is taken, and
    // column 0 if the new layout has fewer columns.
    int col = currentIndex().isValid() ? currentIndex().column() : FLastCol;
    if (col >= FModel->columnCount()) col = 0;
    const QModelIndex target = FModel->index(row, col);
    if (currentIndex() != target) setCurrentIndex(target);
    scrollTo(target);
  } else if (selectionModel() != nullptr) {
    selectionModel()->clearCurrentIndex();
  }
  FSyncing = false;
}

void TZEKDBGrid::CurrentCellChanged(const QModelIndex& current, const QModelIndex& previous) {
  // A current cell that moves off a row the data set removed is followed by the set's own
  // cursor once the model is done.
  if (FSyncing || FShown == nullptr || !current.isValid() ||
      (FModel != nullptr && FModel->RowsChanging()))
    return;
  if (!previous.isValid()) {
    // The view picks a current cell by itself after a reset (or when it gets the focus):
    // that is no move of the user's, the data set's row stands.
    QMetaObject::invokeMethod(this, [this] { FollowCursor(); }, Qt::QueuedConnection);
    // The immediate call corrects the cell now; the queued one runs after the view has finished
    // its own handling and corrects it again if the view moved it meanwhile.
    FollowCursor();
    return;
  }
  // Stored before the row tests so that a move within one row is remembered too.
  FLastCol = current.column();
  if (previous.row() == current.row()) return;
  if (FShown->RecNo() == current.row() + 1) return;
  try {
    // Moving the set makes its cursor follow the cell; on failure FollowCursor brings the cell
    // back to the record the set is still on.
    FShown->SetRecNo(current.row() + 1);
  } catch (const std::exception& e) {
    // Leaving the row failed (its pending edit could not be posted): stay on it.
    ShowErrorMessage(e.what(), kZEKDefaultErrorTitle);
    FollowCursor();
  }
}

void TZEKDBGrid::DataLinkEvent(TZEKDataSource&, TZEKDataEvent event, int) {
  // The model follows the data set itself; the grid only changes models.
  if (event == TZEKDataEvent::LayoutChanged || event == TZEKDataEvent::DataSetChanged) Attach();
}

void TZEKDBGrid::DataSourceDestroyed(TZEKDataSource& source) {
  if (&source != FSource) return;
  // Cleared before Attach so that DataSet() returns null and the model is dropped, and so that the
  // destructor does not call a source that is gone.
  FSource = nullptr;
  Attach();
}

void TZEKDBGrid::SetReadOnly(bool readOnly) {
  FReadOnly = readOnly;
  ApplyEditTriggers();
}

void TZEKDBGrid::ApplyEditTriggers() {
  setEditTriggers(FReadOnly ? QAbstractItemView::NoEditTriggers
                            : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
}

void TZEKDBGrid::SetRowSelect(bool rowSelect) {
  FRowSelect = rowSelect;
  setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

int TZEKDBGrid::ColumnCount() const { return FModel == nullptr ? 0 : FModel->columnCount(); }

std::string TZEKDBGrid::ColumnFieldName(int column) const {
  if (FModel == nullptr) return std::string();
  const int f = FModel->FieldOfColumn(column);
  // A column without a field has a negative field index and gives an empty name.
  return f < 0 ? std::string() : FShown->FieldDef(f).Name;
}

std::string TZEKDBGrid::ColumnTitle(int column) const {
  if (FModel == nullptr) return std::string();
  return FModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
}

int TZEKDBGrid::FindColumn(std::string_view fieldName) const {
  return FModel == nullptr ? -1 : FModel->ColumnOfField(fieldName);
}

int TZEKDBGrid::Row() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

int TZEKDBGrid::Col() const { return currentIndex().isValid() ? currentIndex().column() : -1; }

void TZEKDBGrid::SetCol(int column) {
  if (FModel == nullptr || column < 0 || column >= FModel->columnCount()) return;
  // With no current cell the first row is used; an empty set fails the row test below and nothing
  // changes.
  const int row = Row() >= 0 ? Row() : 0;
  if (row < FModel->rowCount()) setCurrentIndex(FModel->index(row, column));
}

void TZEKDBGrid::TitleClick(int column) {
  if (OnTitleClick) OnTitleClick(column);
}

void TZEKDBGrid::ReportRefused(const QString& message) {
  ShowErrorMessage(message.toStdString(), kZEKDefaultErrorTitle);
}

}  // namespace zek
