/*
 * Small text helpers for the sale code: elapsed times, contexts read from text, and joined lines.
 */
#include "zek/domain/sale/ZEKSaleTexts.h"

#include <charconv>
#include <system_error>

namespace zek {

std::string ZEKSecondsText(std::int64_t milliseconds) {
  char text[32];
  // Writes the shortest text that reads back as the same number, so 1500 gives "1.5" and 2000
  // gives "2".
  const auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<double>(milliseconds) / 1000.0);
  return std::string(text, ec == std::errc() ? end : text);
}

std::string ZEKSeatUsedTimeText(std::int64_t milliseconds) { return "共计耗时 " + ZEKSecondsText(milliseconds) + " 秒."; }

std::string ZEKOrderUsedTimeText(std::int64_t milliseconds) { return "耗时 " + ZEKSecondsText(milliseconds) + "秒."; }

TZEKContext ZEKContextOf(const std::string& text) {
  TZEKContext context;
  context.SetAsString(text);
  return context;
}

std::string ZEKJoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The break goes between lines only: "a" and "b" give "a\r\nb", and no lines give an empty
    // text.
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace zek
