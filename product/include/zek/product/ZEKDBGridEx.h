#pragma once
// TZEKDBGridEx: the sortable grid of the product windows. A click on a column title sorts
// the grid's data set by that column, descending first, then each further click on the
// same title toggles; a lookup column sorts by its key field. The title shows an arrow of
// the direction, the title's pop-up menu offers "取消排序", the mouse wheel moves the
// current row, and in an editable grid a date or time cell is edited in a date editor laid
// over it. Opening the data set anew (a new query) returns it to its natural order.
//
// Sorting works by client-side indexes named "ASC" and "DESC". The names each data set was
// given, and its sort state, are kept per data set: one set's failed sort never changes
// another's order or arrow.
#include <QIdentityProxyModel>
#include <QMenu>
#include <QPointer>

#include <map>
#include <string>

#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDBGrid.h"

namespace zek {

enum class TSortStatus { ssNo, ssAsc, ssDesc };

// The sort routines; failures inside them are swallowed (the order stays as it was).
void SortAsc(const std::string& fieldNames, TZEKClientDataSet& dataSet);
void SortDesc(const std::string& fieldNames, TZEKClientDataSet& dataSet);
void SortNo(TZEKClientDataSet& dataSet);
TSortStatus SortState(const TZEKClientDataSet& dataSet);
// The index names recorded for the data set: position of the name (exact case), -1 absent.
int IndexOfSortIndex(const std::string& name, const TZEKClientDataSet& dataSet);
// Adds the index and records its name; -1 (nothing recorded) when adding failed.
int AddSortIndex(const std::string& name, const std::string& fieldNames, TZEKIndexOptions options,
                 TZEKClientDataSet& dataSet);
void RemoveSortIndex(const std::string& name, TZEKClientDataSet& dataSet);

class TZEKDBGridEx;

class TZEKDBGridTitlePopupMenu : public QMenu {
  Q_OBJECT
public:
  TZEKDBGridTitlePopupMenu(QWidget* owner, TZEKDBGridEx* grid);
  QAction* SortNoAction() const { return FSortNo; }
  void SortNoExecute();
  void SortNoUpdate();

private:
  TZEKDBGridEx* FGrid;
  QAction* FSortNo;
};

class TZEKDBGridEx : public TZEKDBGrid {
  Q_OBJECT
public:
  enum class TArrow { None, Up, Down };

  explicit TZEKDBGridEx(QWidget* parent = nullptr);
  ~TZEKDBGridEx() override;

  int SortColumn() const { return FSortColumn; }
  void SetSortColumn(int column);
  // The arrow the title of a column shows now.
  TArrow ArrowOf(int column) const;
  // The column whose field has exactly this name; -1 when none.
  int FindItemField(const std::string& fieldName) const;

  QMenu* TitlePopupMenu() const { return FTitlePopupMenu; }
  void SetTitlePopupMenu(QMenu* menu);
  // The menu a right click on a title opens: the one set, else the grid's own.
  QMenu* EffectiveTitleMenu();

  // Editing of the grid's cells (row select off); date and time cells get the date editor.
  void SetEditing(bool editing);
  bool Editing() const { return FEditing; }
  // How a date-time field is edited in place (default: date and time).
  void SetDateEditKind(const std::string& fieldName, TZEKDBDateTimeEdit::TKind kind);
  // The date editor over the current cell, or nullptr.
  TZEKDBDateTimeEdit* DateEditor() const { return FDateEditor; }
  // How a date-time column shows its values, in the platform's notation ("yyyy-mm-dd
  // hh:nn:ss"); its cells are edited in the date editor only.
  void SetDisplayFormat(const std::string& fieldName, const std::string& format);
  // A character typed on the grid goes to the date editor, when there is one; the grid's
  // own cells never take it (they are edited after a double click or F2).
  void ShowEditorChar(const QString& text);
  // A cell's own editor is open.
  bool CellEditorOpen() const { return state() == QAbstractItemView::EditingState; }

  // Redraws the sort arrow from the data set's state.
  void RefreshArrow();
  // A wheel step: +1 next row, -1 previous row (after the view's own scrolling).
  void WheelStep(int direction);

  void DataLinkEvent(TZEKDataSource& source, TZEKDataEvent event, int field) override;

protected:
  void TitleClick(int column) override;
  void wheelEvent(QWheelEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void HookDataSet();
  // The titles as the header shows them: blue over the columns that can be edited.
  void HookTitles();
  void ApplyDisplayFormats();
  void UpdateDateEditor();
  void FreeDateEditor();
  void TitleContextMenu(const QPoint& pos);

  int FSortColumn = -1;
  QPointer<QMenu> FTitlePopupMenu;
  TZEKDBGridTitlePopupMenu* FDefaultMenu = nullptr;
  TZEKClientDataSet* FHooked = nullptr;
  bool FEditing = false;
  TZEKDBDateTimeEdit* FDateEditor = nullptr;
  std::map<std::string, TZEKDBDateTimeEdit::TKind> FDateKinds;
  std::map<std::string, std::string> FDisplayFormats;
  QIdentityProxyModel* FTitles = nullptr;
};

}  // namespace zek
