#pragma once
// TZEKDBGrid: a table over a data source's data set. One column per visible field in field
// order, titled with the field's display label; the current row is the data set's current
// row both ways (scrolling the set moves the grid, moving in the grid moves the set).
// Editing a cell edits the row and posts it through the data set; a refused value is shown
// in an error box titled "错误" and the row keeps its value. Read-only fields (and the whole
// grid with SetReadOnly) take no editing.
#include "zek/data/ZEKDataSetModel.h"
#include "zek/ui/ZEKDataSource.h"

#include <QTableView>

#include <functional>
#include <string>
#include <vector>

namespace zek {

class TZEKDBGrid : public QTableView, public IZEKDataLink {
  Q_OBJECT
public:
  explicit TZEKDBGrid(QWidget* parent = nullptr);
  ~TZEKDBGrid() override;

  TZEKDataSource* DataSource() const { return FSource; }
  void SetDataSource(TZEKDataSource* source);
  // The data set shown, or nullptr (no source, source disabled).
  TZEKClientDataSet* DataSet() const;
  // The item model over the data set, or nullptr.
  TZEKDataSetModel* DataModel() const { return FModel; }

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly);
  // Whole rows are selected (no cell editing is implied).
  bool RowSelect() const { return FRowSelect; }
  void SetRowSelect(bool rowSelect);

  int ColumnCount() const;
  // Name of the field shown in a column ("" when out of range).
  std::string ColumnFieldName(int column) const;
  std::string ColumnTitle(int column) const;
  // Column of the first field of this name (without case), -1 when none.
  int FindColumn(std::string_view fieldName) const;
  // Current cell: row (0-based, -1 none) and column.
  int Row() const;
  int Col() const;
  void SetCol(int column);
  std::string SelectedFieldName() const { return ColumnFieldName(Col()); }
  // A yes/no flag column (a one-character field titled 是否… or named in SetCheckMarkFields,
  // not editable here) shows a check mark instead of its letter; the data set keeps the letter.
  bool ShowsAsCheckMark(int column) const;
  // Flag fields whose titles do not ask (附券在左边).
  void SetCheckMarkFields(std::vector<std::string> fieldNames);
  // How a column's values read (an amount with its decimals); unset: the value's text.
  std::function<QString(int column, const QString& text)> OnGetCellText;
  // The text a cell shows; empty for a cell out of range.
  QString CellText(int row, int column) const;

  std::function<void(int column)> OnTitleClick;
  std::function<void()> OnDblClick;
  std::function<void(int column)> OnCellClick;

  void DataLinkEvent(TZEKDataSource& source, TZEKDataEvent event, int field) override;
  void DataSourceDestroyed(TZEKDataSource& source) override;

protected:
  // A click on a column title (the sortable grid sorts there).
  virtual void TitleClick(int column);
  // Makes the cell's value in the model and reports a refused one.
  friend class TZEKDBGridDelegate;
  void ReportRefused(const QString& message);

private:
  void Attach();
  void FollowCursor();
  // Columns of fields with a display width (in characters) take that width.
  void ApplyColumnWidths();
  void CurrentCellChanged(const QModelIndex& current, const QModelIndex& previous);
  void ApplyEditTriggers();

  TZEKDataSource* FSource = nullptr;
  TZEKClientDataSet* FShown = nullptr;
  TZEKDataSetModel* FModel = nullptr;
  bool FReadOnly = false;
  std::vector<std::string> FCheckMarkFields;
  bool FRowSelect = false;
  bool FSyncing = false;
  int FLastCol = 0;  // kept over model resets
};

}  // namespace zek
