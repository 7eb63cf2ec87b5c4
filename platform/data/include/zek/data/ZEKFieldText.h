#pragma once
// The text of a field of a data set's current row, as the windows read codes and names.
#include <string>
#include <string_view>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/foundation/cp936text.h"

namespace zek {

// The row at hand, also one a filter or calculated-field handler is given before the set
// shows it: empty for a field the set does not have, or null.
inline std::string ZEKRowFieldText(TZEKClientDataSet& ds, std::string_view name) {
  if (ds.FieldIndex(name) < 0) return {};
  return ds.FieldByName(name).AsString();
}

// The current row: empty also for a closed or empty set.
inline std::string ZEKFieldText(TZEKClientDataSet& ds, std::string_view name) {
  if (!ds.Active() || ds.IsEmpty()) return {};
  return ZEKRowFieldText(ds, name);
}

// The same without the blanks and control characters at either end.
inline std::string ZEKTrimmedFieldText(TZEKClientDataSet& ds, std::string_view name) {
  return ZEKTrim(ZEKFieldText(ds, name));
}

}  // namespace zek
