#pragma once
// A column of a client data set as texts, row by row in the set's current order and filter.
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"

namespace zek::testing {

inline std::vector<std::string> ZEKDataSetTexts(TZEKClientDataSet& ds, const char* field) {
  std::vector<std::string> out;
  for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(field).AsString());
  return out;
}

}  // namespace zek::testing
