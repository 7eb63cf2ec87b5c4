/*
 * Turns values into text that can be joined into an SQL statement. Texts are quoted and numbers
 * are checked or formatted, and a value that cannot be written throws EZEKSqlValueError. The list
 * functions build the inside of an IN (...) from the single-value functions.
 */
#include "zek/services/ZEKSqlText.h"

#include <charconv>
#include <cmath>

namespace zek {

std::string QuotedStr(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (char c : text) {
    // The server stops reading a statement at a NUL: the rest would be cut off unseen.
    if (c == '\0') throw EZEKSqlValueError("文本中不能含有空字符");
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string SqlNumber(std::int64_t value) { return std::to_string(value); }

// Infinity and NaN have no SQL literal. to_chars ignores the locale and gives the shortest text
// that reads back as the same double.
std::string SqlNumber(double value) {
  if (!std::isfinite(value)) throw EZEKSqlValueError("无效的数值");
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Accepts an optional minus, digits, and optionally a point with digits after it, then returns the
// text unchanged: "0007" stays "0007".
std::string SqlNumber(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  bool ok = digits > 0;
  if (ok && i < text.size() && text[i] == '.') {
    ++i;
    size_t fraction = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++fraction;
    ok = fraction > 0;
  }
  if (!ok || i != text.size()) throw EZEKSqlValueError("无效的数值: " + std::string(text));
  return std::string(text);
}

std::string SqlMoney(std::int64_t tenThousandths) {
  const bool negative = tenThousandths < 0;
  // Work on the unsigned magnitude: the smallest int64 has no positive twin.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(tenThousandths) : static_cast<std::uint64_t>(tenThousandths);
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / 10000);
  std::uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    std::string digits = std::to_string(fraction);
    // Restores the leading zeros lost by to_string: 10500 leaves fraction 500, padded to "0500"
    // and trimmed to "05", giving "1.05".
    digits.insert(0, 4 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    out += '.';
    out += digits;
  }
  return out;
}

std::string QuotedList(const std::vector<std::string>& texts) {
  if (texts.empty()) return "NULL";
  std::string out;
  for (const auto& t : texts) {
    if (!out.empty()) out += ", ";
    out += QuotedStr(t);
  }
  return out;
}

std::string SqlNumberList(const std::vector<std::int64_t>& values) {
  if (values.empty()) return "NULL";
  std::string out;
  for (auto v : values) {
    if (!out.empty()) out += ", ";
    out += SqlNumber(v);
  }
  return out;
}

}  // namespace zek
