#pragma once
// Header clicks on a grid of order handling: a left click on a sortable column sorts by it
// ascending, a further click on the same column reverses; a click on any other column, or
// beside the columns, removes the sort and leaves the rows as they are.
#include <QObject>

#include <functional>

class QTreeWidget;

namespace zek {

class TZEKOrderHeaderSort : public QObject {
public:
  TZEKOrderHeaderSort(QTreeWidget* grid, std::function<bool(int column)> sortable);

  void Click(int column);
  void Remove();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QTreeWidget* FGrid;
  std::function<bool(int)> FSortable;
  int FColumn = -1;
  Qt::SortOrder FOrder = Qt::AscendingOrder;
};

}  // namespace zek
