#pragma once
// Reading bound rows as the seat map and the ticket face both do: a source's open set, and a
// cell's text trimmed (ZEKTrim) or its number, where a blank or unreadable cell counts as none.
#include "zek/data/ZEKValue.h"
#include "zek/foundation/cp936text.h"
#include "zek/ui/ZEKDataSource.h"
#include "zek/ui/qstring_helpers.h"

#include <string>

namespace zek::ui_detail {

// The data set of a source when it is linked and open.
inline TZEKClientDataSet* OpenSet(TZEKDataSource* source) {
  if (source == nullptr || !source->IsLinked()) return nullptr;
  return source->DataSet();
}

// The value as an int; 0 for a null or one that is no number.
inline int IntOf(const TZEKValue& v) {
  if (v.IsNull()) return 0;
  try {
    return static_cast<int>(v.AsInteger());
  } catch (const EZEKConvertError&) {
    return 0;
  }
}

}  // namespace zek::ui_detail
