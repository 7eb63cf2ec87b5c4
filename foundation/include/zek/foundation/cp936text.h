#pragma once
// Texts measured, cut and ordered by their code page 936 bytes, as the workstation's field
// sizes and sort orders count them. Input is UTF-8; a character that code page 936 cannot
// hold throws zek::ECp936Error (zek/foundation/cp936.h). ASCII letter case: qxText.h.
#include <cstddef>
#include <string>
#include <string_view>

namespace zek {

bool IsValidUtf8(std::string_view text);

// Number of code page 936 bytes of the text ("演出A" is 5).
std::size_t Cp936Length(std::string_view utf8);

// The longest leading part of the text, cut between characters, whose code page 936 form
// has at most maxBytes bytes ("演出A" cut to 3 is "演").
std::string Cp936Truncate(std::string_view utf8, std::size_t maxBytes);

// Orders two texts by their code page 936 bytes, taken as unsigned, shorter first on a
// common prefix: < 0, 0 or > 0.
int Cp936Compare(std::string_view a, std::string_view b);
// The same with single-byte ASCII letters compared ignoring case (the trail bytes of
// double-byte characters are never folded).
int Cp936CompareText(std::string_view a, std::string_view b);

struct Cp936Less {
  bool operator()(std::string_view a, std::string_view b) const { return Cp936Compare(a, b) < 0; }
};

// Remove leading and/or trailing spaces and control characters (bytes up to 0x20), as the
// platform's Trim does; other blanks (the ideographic space) stay.
std::string ZEKTrim(std::string_view text);
std::string ZEKTrimLeft(std::string_view text);
std::string ZEKTrimRight(std::string_view text);

// Remove leading and trailing ASCII white space only (space, tab, line feed, vertical tab,
// form feed, carriage return), as INI files, value lists and XML answers are read; other
// control characters stay.
std::string ZEKTrimWhitespace(std::string_view text);

}  // namespace zek
