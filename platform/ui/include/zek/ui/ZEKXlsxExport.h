#pragma once
// A data set's rows as an .xlsx workbook (the export of the product and order windows).
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"

namespace zek {

// Writes the visible rows of the data set, the given fields only (display labels as
// captions; times as "YYYY-MM-DD HH:MM", the rest as text), to an .xlsx file, under a title
// row unless the title is empty. Raises on failure.
void ZEKExportXlsx(TZEKClientDataSet& dataSet, const std::vector<std::string>& fields, const std::string& title,
                   const std::string& fileName);

}  // namespace zek
