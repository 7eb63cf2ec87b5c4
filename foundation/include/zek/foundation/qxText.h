#pragma once
// ASCII letter-case helpers: names on the wire, in files and in data sets compare
// without regard to the case of a to z, leaving every other byte alone (code page 936
// trail bytes and UTF-8 included).
#include <string>
#include <string_view>
#include <utility>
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

// The "name=value" lines of a list text as pairs, in order: blanks and tabs around a line
// dropped, lines without "=" skipped.
inline std::vector<std::pair<std::string, std::string>> ZEKTextPairs(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    const std::size_t eq = line.find('=');
    if (eq != std::string_view::npos) pairs.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    from = end + 1;
  }
  return pairs;
}

}  // namespace zek
