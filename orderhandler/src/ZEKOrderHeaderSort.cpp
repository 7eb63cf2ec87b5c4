/*
 * Sorts a tree widget by clicks on its header, with FColumn and FOrder holding the current sort. A
 * click on a sortable column sorts by it, while one on another column or on the empty header space
 * clears the state and the indicator. Clearing does not reorder the rows.
 */
#include "zek/orderhandler/ZEKOrderHeaderSort.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidget>

namespace zek {

TZEKOrderHeaderSort::TZEKOrderHeaderSort(QTreeWidget* grid, std::function<bool(int)> sortable)
    : QObject(grid), FGrid(grid), FSortable(std::move(sortable)) {
  // Sorting follows these clicks, not the view's own toggling.
  FGrid->setSortingEnabled(false);
  QHeaderView* header = FGrid->header();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setSortIndicator(-1, Qt::AscendingOrder);
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) { Click(column); });
  header->viewport()->installEventFilter(this);
}

void TZEKOrderHeaderSort::Click(int column) {
  if (column < 0 || !FSortable(column)) {
    Remove();
    return;
  }
  // Only a repeated click on an ascending column turns it descending: clicking column 2 three
  // times gives ascending, descending, ascending, and moving on to column 5 starts ascending
  // again.
  FOrder = column == FColumn && FOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  FColumn = column;
  FGrid->sortItems(column, FOrder);
}

void TZEKOrderHeaderSort::Remove() {
  FColumn = -1;
  FOrder = Qt::AscendingOrder;
  FGrid->header()->setSortIndicator(-1, Qt::AscendingOrder);
}

bool TZEKOrderHeaderSort::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FGrid->header()->viewport() && event->type() == QEvent::MouseButtonRelease) {
    // A click beside the columns: the header reports no section for it.
    const auto* click = static_cast<QMouseEvent*>(event);
    if (click->button() == Qt::LeftButton && FGrid->header()->logicalIndexAt(click->position().toPoint()) < 0)
      Remove();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zek
