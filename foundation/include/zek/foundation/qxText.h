#pragma once
// ASCII letter-case helpers: names on the wire, in files and in data sets compare
// without regard to the case of a to z, leaving every other byte alone (code page 936
// trail bytes and UTF-8 included).
#include <string>
#include <string_view>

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

}  // namespace zek
