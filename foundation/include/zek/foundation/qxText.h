#pragma once
// ASCII letter-case helpers: names on the wire, in files and in data sets compare
// without regard to the case of a to z, leaving every other byte alone (code page 936
// trail bytes and UTF-8 included).
#include <string>
#include <string_view>
#include <vector>

namespace zek {

constexpr char UpperAsciiChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
constexpr char LowerAsciiChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAsciiChar(a[i]) != UpperAsciiChar(b[i])) return false;
  return true;
}

inline bool StartsWithTextAscii(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

inline std::string UpperCaseAscii(std::string s) {
  for (auto& c : s) c = UpperAsciiChar(c);
  return s;
}

// The non-empty lines of a list text (lines end in "\n" or "\r\n"), as string-list texts
// of the workstation hold them.
inline std::vector<std::string> ZEKTextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line);
    from = end + 1;
  }
  return lines;
}

}  // namespace zek
