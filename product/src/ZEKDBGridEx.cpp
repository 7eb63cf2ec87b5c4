/*
 * Sorts a client data set by the clicked title and keeps a date editor over the current cell while
 * the grid is being edited. The sort state sits in one process-wide map keyed by data set, so
 * grids on the same set share it, while each grid remembers its own sorted column. A title click
 * picks SortAsc or SortDesc, which rebuild an index, and RefreshArrow then derives the arrow from
 * the recorded state. Data link events renew the hooks, formats and arrow, as the set behind the
 * grid may have changed. UpdateDateEditor alone decides whether the date editor exists and where
 * it lies.
 */
#include "zek/product/ZEKDBGridEx.h"

#include <QBrush>
#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <vector>

namespace zek {

namespace {

// What the sort routines know of one data set; forgotten when the set goes.
struct TSortEntry : IZEKDataSetListener {
  // In order of adding; IndexOfSortIndex returns positions in this list.
  std::vector<std::string> names;
  TSortStatus state = TSortStatus::ssNo;
  // True once AfterOpen has been wrapped, so a second grid on the same set does not wrap it again.
  bool hooked = false;
  void DataSetEvent(TZEKClientDataSet&, TZEKDataEvent, int) override {}
  void DataSetDestroyed(TZEKClientDataSet& dataSet) override;
};

std::map<const TZEKClientDataSet*, std::unique_ptr<TSortEntry>>& Entries() {
  static std::map<const TZEKClientDataSet*, std::unique_ptr<TSortEntry>> entries;
  return entries;
}

// The erase deletes this very listener, so no member may be used after it. Without it, a new data
// set at the same address would inherit the old state.
void TSortEntry::DataSetDestroyed(TZEKClientDataSet& dataSet) { Entries().erase(&dataSet); }

// Creates the entry on first use and registers it as a listener. It lives on the heap and stays at
// its address until DataSetDestroyed erases it.
TSortEntry& EntryOf(TZEKClientDataSet& dataSet) {
  auto& entry = Entries()[&dataSet];
  if (!entry) {
    entry = std::make_unique<TSortEntry>();
    dataSet.AddListener(entry.get());
  }
  return *entry;
}

// Looks without creating, so a mere query leaves no entry behind; null means the set was never
// sorted or hooked.
const TSortEntry* FindEntry(const TZEKClientDataSet& dataSet) {
  auto it = Entries().find(&dataSet);
  return it == Entries().end() ? nullptr : it->second.get();
}

// Every new opening of the set (a new query) starts in natural order.
void HookOpen(TZEKClientDataSet& dataSet) {
  TSortEntry& entry = EntryOf(dataSet);
  if (entry.hooked) return;
  entry.hooked = true;
  // The set's own handler is kept and runs after SortNo, so it sees the natural order. Such a
  // handler must be assigned before the grid hooks the set, since a later assignment replaces this
  // wrapper.
  auto previous = std::move(dataSet.AfterOpen);
  dataSet.AfterOpen = [previous](TZEKClientDataSet& ds) {
    SortNo(ds);
    if (previous) previous(ds);
  };
}

// The index is dropped and added again because the same name may have to cover another field:
// descending by one column and then by a second one rebuilds "DESC" over the new field. The state
// is written last, so an exception on the way leaves the recorded state untouched.
void SortBy(const char* name, const std::string& fieldNames, TZEKIndexOptions options, TSortStatus state,
            TZEKClientDataSet& dataSet) {
  TSortEntry& entry = EntryOf(dataSet);
  try {
    RemoveSortIndex(name, dataSet);
    // AddSortIndex reports failure by -1 instead of throwing, so the catch below would not notice
    // it.
    if (AddSortIndex(name, fieldNames, options, dataSet) < 0) return;
    dataSet.SetIndexName(name);
    entry.state = state;
  } catch (const std::exception&) {
    // A failed sort leaves the set as it is.
  }
}

}  // namespace

// Positions shift as indexes are rebuilt: after a descending and an ascending sort "DESC" is at 0
// and "ASC" at 1; the next descending sort removes and appends "DESC", which leaves "ASC" at 0 and
// "DESC" at 1.
int IndexOfSortIndex(const std::string& name, const TZEKClientDataSet& dataSet) {
  const TSortEntry* entry = FindEntry(dataSet);
  if (!entry) return -1;
  auto it = std::find(entry->names.begin(), entry->names.end(), name);
  return it == entry->names.end() ? -1 : static_cast<int>(it - entry->names.begin());
}

int AddSortIndex(const std::string& name, const std::string& fieldNames, TZEKIndexOptions options,
                 TZEKClientDataSet& dataSet) {
  try {
    dataSet.AddIndex(name, fieldNames, options);
  } catch (const std::exception&) {
    return -1;
  }
  // Reached only when the data set accepted the index, so a failed add records no name.
  TSortEntry& entry = EntryOf(dataSet);
  entry.names.push_back(name);
  return static_cast<int>(entry.names.size()) - 1;
}

void RemoveSortIndex(const std::string& name, TZEKClientDataSet& dataSet) {
  // Only names recorded by AddSortIndex are touched; an index of the same name made elsewhere is
  // left alone.
  const int at = IndexOfSortIndex(name, dataSet);
  if (at < 0) return;
  try {
    if (dataSet.HasIndex(name)) dataSet.DeleteIndex(name);
  } catch (const std::exception&) {
  }
  // The name goes even when the index was already missing or its deletion threw, so the next add
  // does not record it twice.
  auto& names = EntryOf(dataSet).names;
  names.erase(names.begin() + at);
}

void SortAsc(const std::string& fieldNames, TZEKClientDataSet& dataSet) {
  SortBy("ASC", fieldNames, {}, TSortStatus::ssAsc, dataSet);
}

void SortDesc(const std::string& fieldNames, TZEKClientDataSet& dataSet) {
  TZEKIndexOptions options;
  options.Descending = true;
  SortBy("DESC", fieldNames, options, TSortStatus::ssDesc, dataSet);
}

// Only deselects the current index: "ASC" and "DESC" stay recorded until the next sort of their
// kind replaces them. The state becomes ssNo even if the deselection throws.
void SortNo(TZEKClientDataSet& dataSet) {
  try {
    if (!dataSet.IndexName().empty()) dataSet.SetIndexName("");
  } catch (const std::exception&) {
  }
  EntryOf(dataSet).state = TSortStatus::ssNo;
}

TSortStatus SortState(const TZEKClientDataSet& dataSet) {
  const TSortEntry* entry = FindEntry(dataSet);
  return entry ? entry->state : TSortStatus::ssNo;
}

// ---------------------------------------------------------------- titles and formats

namespace {

// The grid's titles with the editable columns' in blue.
class TTitleModel : public QIdentityProxyModel {
public:
  explicit TTitleModel(TZEKDBGridEx* grid) : QIdentityProxyModel(grid), FGrid(grid) {}
  // Answers only the text colour, and only while editing; other roles come from the grid's own
  // model. The empty QVariant leaves a title in the header's normal colour. The grid is asked on
  // each call, so switching the mode needs just a repaint of the header.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role == Qt::ForegroundRole && orientation == Qt::Horizontal && FGrid->Editing()) {
      const TZEKClientDataSet* ds = FGrid->DataSet();
      const int field = ds ? ds->FieldIndex(FGrid->ColumnFieldName(section)) : -1;
      if (field >= 0 && !ds->FieldDef(field).ReadOnly) return QBrush(Qt::blue);
      return QVariant();
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
  }

private:
  TZEKDBGridEx* FGrid;
};

// A platform date format ("yyyy-mm-dd hh:nn:ss") in Qt's notation.
QString QtDateFormat(const std::string& format) {
  // Here "m" is the month and "n" the minute, whereas Qt has "M" and "m"; "H" gives the 24-hour
  // clock. So "yyyy-mm-dd hh:nn:ss" becomes "yyyy-MM-dd HH:mm:ss". Other characters pass through
  // with their case kept.
  QString out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    switch (c) {
      case 'm': out += 'M'; break;
      case 'n': out += 'm'; break;
      case 'h': out += 'H'; break;
      default: out += QChar::fromLatin1(format[i]); break;
    }
  }
  return out;
}

// Shows a date-time column in its format; the column is edited in the date editor only.
class TDisplayFormatDelegate : public QStyledItemDelegate {
public:
  TDisplayFormatDelegate(const std::string& format, QObject* parent)
      : QStyledItemDelegate(parent), FFormat(QtDateFormat(format)) {}
  // The cell's text is parsed to a day number, split up and written anew in the column's format,
  // without milliseconds. Text that does not parse is shown as the base delegate shows it.
  QString displayText(const QVariant& value, const QLocale& locale) const override {
    double days = 0;
    if (!ZEKTryParseDateTime(value.toString().toStdString(), days)) return QStyledItemDelegate::displayText(value, locale);
    int y, mo, d, h, mi, s, ms;
    ZEKDecodeDateTime(days, y, mo, d, h, mi, s, ms);
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toString(FFormat);
  }
  // With no editor widget the view opens none on a double click or F2, which leaves the cell to
  // the editor that UpdateDateEditor lays over it.
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
  const QString& Format() const { return FFormat; }

private:
  QString FFormat;
};

}  // namespace

// ---------------------------------------------------------------- title menu

TZEKDBGridTitlePopupMenu::TZEKDBGridTitlePopupMenu(QWidget* owner, TZEKDBGridEx* grid)
    : QMenu(owner), FGrid(grid), FSortNo(addAction(QStringLiteral("取消排序"))) {
  connect(FSortNo, &QAction::triggered, this, [this] { SortNoExecute(); });
  // The sort state can change between two openings, so the entry is enabled or greyed each time
  // the menu is about to show.
  connect(this, &QMenu::aboutToShow, this, [this] { SortNoUpdate(); });
  SortNoUpdate();
}

void TZEKDBGridTitlePopupMenu::SortNoExecute() {
  if (TZEKClientDataSet* ds = FGrid->DataSet()) SortNo(*ds);
  // Must follow SortNo, because the arrow is read from the state SortNo has just reset.
  FGrid->RefreshArrow();
  SortNoUpdate();
}

void TZEKDBGridTitlePopupMenu::SortNoUpdate() {
  TZEKClientDataSet* ds = FGrid->DataSet();
  FSortNo->setEnabled(ds != nullptr && SortState(*ds) != TSortStatus::ssNo);
}

// ---------------------------------------------------------------- grid

TZEKDBGridEx::TZEKDBGridEx(QWidget* parent) : TZEKDBGrid(parent) {
  // The grid starts as a read-only list with whole rows selected; SetEditing flips both together.
  SetRowSelect(true);
  SetReadOnly(true);
  horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
          [this](const QPoint& pos) { TitleContextMenu(pos); });
}

// Done while the grid is still whole: the editor is a child of the viewport, which the base
// classes take down later.
TZEKDBGridEx::~TZEKDBGridEx() { FreeDateEditor(); }

// Moves the arrow only; the data set's order is not changed here.
void TZEKDBGridEx::SetSortColumn(int column) {
  FSortColumn = column;
  RefreshArrow();
}

int TZEKDBGridEx::FindItemField(const std::string& fieldName) const {
  for (int c = 0; c < ColumnCount(); ++c)
    if (ColumnFieldName(c) == fieldName) return c;
  return -1;
}

void TZEKDBGridEx::SetTitlePopupMenu(QMenu* menu) { FTitlePopupMenu = menu; }

QMenu* TZEKDBGridEx::EffectiveTitleMenu() {
  // The pointer is a QPointer, so it turns null when the menu that was set is deleted, and the
  // grid's own menu takes over.
  if (FTitlePopupMenu) return FTitlePopupMenu;
  if (!FDefaultMenu) FDefaultMenu = new TZEKDBGridTitlePopupMenu(this, this);
  return FDefaultMenu;
}

void TZEKDBGridEx::TitleContextMenu(const QPoint& pos) {
  // Beyond the last title there is no column, and no menu opens.
  if (horizontalHeader()->logicalIndexAt(pos) < 0) return;
  QMenu* menu = EffectiveTitleMenu();
  if (FDefaultMenu == menu) FDefaultMenu->SortNoUpdate();
  menu->popup(horizontalHeader()->mapToGlobal(pos));
}

// At most one column has an arrow. With FSortColumn 2 and a descending set, column 2 gives Down
// and column 0 None.
TZEKDBGridEx::TArrow TZEKDBGridEx::ArrowOf(int column) const {
  TZEKClientDataSet* ds = DataSet();
  if (!ds || column != FSortColumn) return TArrow::None;
  switch (SortState(*ds)) {
    case TSortStatus::ssAsc: return TArrow::Up;
    case TSortStatus::ssDesc: return TArrow::Down;
    case TSortStatus::ssNo: break;
  }
  return TArrow::None;
}

void TZEKDBGridEx::RefreshArrow() {
  QHeaderView* header = horizontalHeader();
  const TArrow arrow = ArrowOf(FSortColumn);
  header->setSortIndicatorShown(arrow != TArrow::None);
  if (arrow != TArrow::None)
    header->setSortIndicator(FSortColumn, arrow == TArrow::Up ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TZEKDBGridEx::HookDataSet() {
  TZEKClientDataSet* ds = DataSet();
  // Skips the work while the set is unchanged. When the grid returns to an earlier set, the hooked
  // flag of that set's entry prevents a second wrapping.
  if (ds == FHooked) return;
  FHooked = ds;
  if (ds) HookOpen(*ds);
}

void TZEKDBGridEx::DataLinkEvent(TZEKDataSource& source, TZEKDataEvent event, int field) {
  // The base class handles the event first. The two hooks then run on every event and change
  // something only when the set or the model is a different one; formats and arrow follow only
  // changes of layout or data.
  TZEKDBGrid::DataLinkEvent(source, event, field);
  HookDataSet();
  HookTitles();
  if (event == TZEKDataEvent::LayoutChanged || event == TZEKDataEvent::DataSetChanged) ApplyDisplayFormats();
  if (event == TZEKDataEvent::DataSetChanged || event == TZEKDataEvent::LayoutChanged) RefreshArrow();
}

void TZEKDBGridEx::TitleClick(int column) {
  TZEKDBGrid::TitleClick(column);
  TZEKClientDataSet* ds = DataSet();
  if (!ds || !ds->Active() || column < 0 || column >= ColumnCount()) return;
  HookDataSet();
  // The old column is kept for the toggle test below. FSortColumn changes before the sort, so an
  // arrow refresh during it already uses the new column.
  const int old = FSortColumn;
  FSortColumn = column;
  const int field = ds->FieldIndex(ColumnFieldName(column));
  std::string sortField = ColumnFieldName(column);
  // A lookup field's value comes from another data set, so the index is built on the set's own key
  // fields; rows are ordered by key, not by the text shown.
  if (field >= 0 && ds->FieldDef(field).Kind == TZEKFieldKind::Lookup) sortField = ds->FieldDef(field).KeyFields;
  // First click on column 2: old is -1, so descending. Second click: same column and ssDesc, so
  // ascending. Third click: the state is ssAsc, so descending again. Another column, or a set
  // reopened since, starts with descending.
  if (column == old && SortState(*ds) == TSortStatus::ssDesc)
    SortAsc(sortField, *ds);
  else
    SortDesc(sortField, *ds);
  FSortColumn = column;
  RefreshArrow();
}

void TZEKDBGridEx::WheelStep(int direction) {
  TZEKClientDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  // Focus is given up before the row moves, so the editor's focus-out handling runs while its own
  // row is still current.
  if (FDateEditor) FDateEditor->clearFocus();
  if (direction > 0) ds->Next();
  else ds->Prior();
  viewport()->update();
}

void TZEKDBGridEx::wheelEvent(QWheelEvent* event) {
  TZEKDBGrid::wheelEvent(event);
  const int delta = event->angleDelta().y();
  // A negative delta means the wheel turns towards the user, which goes to the next row. Each
  // event moves one row whatever its size: -120 and -240 both give one step.
  if (delta != 0) WheelStep(delta < 0 ? 1 : -1);
}

void TZEKDBGridEx::SetEditing(bool editing) {
  FEditing = editing;
  SetReadOnly(!editing);
  SetRowSelect(!editing);
  // Typing does not open a cell's editor (keyPressEvent hands characters to the date editor).
  if (editing)
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::SelectedClicked);
  HookTitles();
  // The blue titles depend on Editing(), and the model sends no change signal for it, so the
  // header is repainted by hand.
  horizontalHeader()->viewport()->update();
  UpdateDateEditor();
}

void TZEKDBGridEx::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Ctrl, Alt and Meta combinations go to the base class, as do Enter and Tab, whose text is not
  // printable. Shift is not excluded, so capitals count as characters.
  const bool character = !text.isEmpty() && text.at(0).isPrint() &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (FEditing && character && !CellEditorOpen()) {
    ShowEditorChar(text);
    // Accepted even when there is no date editor, so typing in another column does not reach the
    // base class either.
    event->accept();
    return;
  }
  TZEKDBGrid::keyPressEvent(event);
}

void TZEKDBGridEx::ShowEditorChar(const QString& text) {
  if (!FDateEditor) return;
  FDateEditor->setFocus();
  for (const QChar ch : text) {
    // Printable ASCII keys have their upper-case code as key code.
    const int key = ch.unicode() < 0x80 ? ch.toUpper().unicode() : 0;
    // For "a" (0x61) the key is 0x41, Qt's Key_A; "5" stays 0x35, Key_5. A character beyond ASCII
    // has key 0 and travels in the text alone. sendEvent delivers at once, so the event may live
    // on the stack.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(FDateEditor, &press);
  }
}

void TZEKDBGridEx::HookTitles() {
  QHeaderView* header = horizontalHeader();
  if (model() == nullptr) return;
  if (FTitles == nullptr) FTitles = new TTitleModel(this);
  // The proxy must follow the grid's current model. QTableView::setModel also hands its model to
  // the header, so the line after this puts the proxy back.
  if (FTitles->sourceModel() != model()) FTitles->setSourceModel(model());
  if (header->model() != FTitles) header->setModel(FTitles);
}

void TZEKDBGridEx::SetDisplayFormat(const std::string& fieldName, const std::string& format) {
  // Kept by field name, so a format may be set before the column exists; a later layout or data
  // event applies it.
  FDisplayFormats[fieldName] = format;
  ApplyDisplayFormats();
}

void TZEKDBGridEx::ApplyDisplayFormats() {
  for (int c = 0; c < ColumnCount(); ++c) {
    // Delegates are bound to column numbers, formats to field names. If a formatted field moves
    // from column 3 to column 1, column 3 is cleared and column 1 gets a new delegate.
    QAbstractItemDelegate* old = itemDelegateForColumn(c);
    const auto format = FDisplayFormats.find(ColumnFieldName(c));
    if (format == FDisplayFormats.end()) {
      // Column delegates are this method's property: one found on a column without a format is
      // removed and deleted, whoever set it.
      if (old != nullptr) {
        setItemDelegateForColumn(c, nullptr);
        old->deleteLater();
      }
      continue;
    }
    const auto* shown = dynamic_cast<TDisplayFormatDelegate*>(old);
    // Both sides are in Qt's notation. A delegate that already fits is kept, so frequent data
    // events do not replace it each time.
    if (shown != nullptr && shown->Format() == QtDateFormat(format->second)) continue;
    setItemDelegateForColumn(c, new TDisplayFormatDelegate(format->second, this));
    if (old != nullptr) old->deleteLater();
  }
}

void TZEKDBGridEx::SetDateEditKind(const std::string& fieldName, TZEKDBDateTimeEdit::TKind kind) {
  // Read when an editor is created; one that is already open keeps its kind.
  FDateKinds[fieldName] = kind;
}

void TZEKDBGridEx::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  TZEKDBGrid::currentChanged(current, previous);
  // Leaving the column frees the editor; the next focused date cell makes a new one.
  if (current.column() != previous.column()) FreeDateEditor();
  // Within one column the editor survives and is only moved to the new row.
  UpdateDateEditor();
}

void TZEKDBGridEx::FreeDateEditor() {
  delete FDateEditor;
  // The null makes UpdateDateEditor build a new editor for the next date cell.
  FDateEditor = nullptr;
}

// Brings the editor in line with the current cell: it is freed when the cell cannot take one,
// created when missing, and otherwise moved. It can be called at any time and repeated without
// harm.
void TZEKDBGridEx::UpdateDateEditor() {
  TZEKClientDataSet* ds = DataSet();
  const QModelIndex cell = currentIndex();
  if (!FEditing || !ds || !cell.isValid()) {
    FreeDateEditor();
    return;
  }
  const int field = ds->FieldIndex(ColumnFieldName(cell.column()));
  // Only a writable date-time field of the set gets an editor; -1 means the column's field is not
  // in it.
  if (field < 0 || ds->FieldDef(field).Type != TZEKFieldType::DateTime || ds->FieldDef(field).ReadOnly) {
    FreeDateEditor();
    return;
  }
  if (!FDateEditor) {
    FDateEditor = new TZEKDBDateTimeEdit(viewport());
    const std::string name = ds->FieldDef(field).Name;
    auto kind = FDateKinds.find(name);
    FDateEditor->SetKind(kind == FDateKinds.end() ? TZEKDBDateTimeEdit::TKind::DateTime : kind->second);
    FDateEditor->SetDataSource(DataSource());
    FDateEditor->SetDataField(name);
  }
  // visualRect gives viewport coordinates, which fit because the viewport is the editor's parent.
  FDateEditor->setGeometry(visualRect(cell));
  FDateEditor->show();
}

}  // namespace zek
