#pragma once
// A data grid as the clerk reads it: its column titles and, row by row, the texts its cells
// show.
#include <string>
#include <vector>

#include "zek/data/ZEKDataSetModel.h"
#include "zek/ui/ZEKDBGrid.h"

namespace zek::testing {

inline std::vector<std::string> ZEKGridTitles(const TZEKDBGrid& grid) {
  std::vector<std::string> out;
  for (int c = 0; c < grid.ColumnCount(); ++c) out.push_back(grid.ColumnTitle(c));
  return out;
}

// Each row's cell texts joined by "|".
inline std::vector<std::string> ZEKGridRows(const TZEKDBGrid& grid) {
  std::vector<std::string> out;
  const TZEKDataSetModel* model = grid.DataModel();
  if (model == nullptr) return out;
  for (int r = 0; r < model->rowCount(); ++r) {
    std::string row;
    for (int c = 0; c < grid.ColumnCount(); ++c)
      row += (c > 0 ? "|" : "") + model->data(model->index(r, c), Qt::DisplayRole).toString().toStdString();
    out.push_back(row);
  }
  return out;
}

}  // namespace zek::testing
