#pragma once
// Values placed into query texts of the SQL pipe. The pipe carries text only, so every
// value goes through these helpers: texts as quoted literals with each quote inside
// doubled, numbers as digits only. Nothing else may be pasted into a query.
#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zek {

// A value that cannot be written as an SQL literal (a NUL in a text, a number text with
// other characters than digits, an infinite number).
class EZEKSqlValueError : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

// 'text' with every ' doubled.
std::string QuotedStr(std::string_view text);

std::string SqlNumber(std::int64_t value);
template <std::integral T> std::string SqlNumber(T value) { return SqlNumber(static_cast<std::int64_t>(value)); }
// Shortest form that reads back as the same double.
std::string SqlNumber(double value);
// A number typed as text: optional minus, digits, optional decimal point with digits.
std::string SqlNumber(std::string_view text);
inline std::string SqlNumber(const char* text) { return SqlNumber(std::string_view(text)); }
inline std::string SqlNumber(const std::string& text) { return SqlNumber(std::string_view(text)); }
// Money in ten-thousandths as a decimal number ("12.5", "-0.0001", "3").
std::string SqlMoney(std::int64_t tenThousandths);

// The inside of IN (...): "'a', 'b'". An empty list gives NULL, which matches nothing.
std::string QuotedList(const std::vector<std::string>& texts);
std::string SqlNumberList(const std::vector<std::int64_t>& values);

}  // namespace zek
