#pragma once
// Reading bound rows as the seat map and the ticket face both do: a source's open set, and a
// cell's text trimmed or its number, where a blank or unreadable cell counts as none.
#include "zek/data/ZEKValue.h"
#include "zek/ui/ZEKDataSource.h"

#include <QString>

#include <algorithm>
#include <string>

namespace zek::ui_detail {

// The data set of a source when it is linked and open.
inline TZEKClientDataSet* OpenSet(TZEKDataSource* source) {
  if (source == nullptr || !source->IsLinked()) return nullptr;
  return source->DataSet();
}

inline QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Without leading and trailing blanks and control characters.
inline std::string Trimmed(const std::string& s) {
  const auto notSpace = [](unsigned char c) { return c > ' '; };
  auto b = std::find_if(s.begin(), s.end(), notSpace);
  auto e = std::find_if(s.rbegin(), s.rend(), notSpace).base();
  return b < e ? std::string(b, e) : std::string();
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
