#pragma once
// Texts cross between the program (UTF-8 std::string) and Qt only at widgets: these are
// the conversions the windows use.
#include <string>
#include <string_view>

#include <QString>

namespace zek {

inline QString ZEKQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string ZEKStdString(const QString& text) { return text.toStdString(); }

// An entry box's text without the white space Qt sees at either end (Unicode spaces, the
// ideographic space included), as typed names and codes are read.
inline std::string ZEKTrimmedStdString(const QString& text) { return text.trimmed().toStdString(); }

}  // namespace zek
