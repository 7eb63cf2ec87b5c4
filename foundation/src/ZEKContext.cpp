#include "zek/foundation/ZEKContext.h"

#include "zek/foundation/qxText.h"

#include <cstddef>
#include <string>
#include <utility>

namespace zek {

namespace {

// Where char is signed, bytes from 0x80 up are negative and would compare as less than a space;
// the cast keeps the bytes of Chinese text from counting as blanks.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

bool IsBlank(char c) { return Byte(c) >= 1 && Byte(c) <= ' '; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Malformed line inside SetAsString; turned into EZEKContextError there.
struct BadContextText {};

// "\r\n", a lone "\r" and a lone "\n" each end one line, so "a\r\n\r\nb" gives "a", "" and "b". An
// ending at the very end adds no further empty line. The views point into the given text, which
// must outlive them.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t p = 0;
  const std::size_t n = text.size();
  while (p < n) {
    const std::size_t start = p;
    while (p < n && text[p] != '\r' && text[p] != '\n') ++p;
    lines.push_back(text.substr(start, p - start));
    if (p < n && text[p] == '\r') ++p;
    if (p < n && text[p] == '\n') ++p;
  }
  return lines;
}


// A decimal number, optionally with fraction and exponent, spaces around it.
// Returns whether it parsed; *nonZero tells whether its value is not 0.
bool ParseNumberIsNonZero(std::string_view s, bool* nonZero) {
  std::size_t p = 0;
  const std::size_t n = s.size();
  while (p < n && s[p] == ' ') ++p;
  if (p < n && (s[p] == '+' || s[p] == '-')) ++p;
  std::size_t digits = 0;
  bool anyNonZero = false;
  while (p < n && IsDigit(s[p])) {
    anyNonZero = anyNonZero || s[p] != '0';
    ++digits;
    ++p;
  }
  if (p < n && s[p] == '.') {
    ++p;
    while (p < n && IsDigit(s[p])) {
      anyNonZero = anyNonZero || s[p] != '0';
      ++digits;
      ++p;
    }
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and an empty text do
  // not.
  if (digits == 0) return false;
  // The exponent is checked for form but does not affect the answer: "0e5" is zero and "1e-999" is
  // not, as no value is ever computed that could underflow.
  if (p < n && (s[p] == 'e' || s[p] == 'E')) {
    ++p;
    if (p < n && (s[p] == '+' || s[p] == '-')) ++p;
    std::size_t expDigits = 0;
    while (p < n && IsDigit(s[p])) {
      ++expDigits;
      ++p;
    }
    if (expDigits == 0) return false;
  }
  while (p < n && s[p] == ' ') ++p;
  if (p != n) return false;
  *nonZero = anyNonZero;
  return true;
}

bool ParseBoolean(std::string_view s) {
  bool nonZero = false;
  // Numbers are tried first, so "-1" is true and "0" or "0.0" false. The words match in any letter
  // case but without spaces around them.
  if (ParseNumberIsNonZero(s, &nonZero)) return nonZero;
  if (SameTextAscii(s, "True")) return true;
  if (SameTextAscii(s, "False")) return false;
  throw BadContextText{};
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal integer with leading spaces and a sign; "$" or "0x" introduces hex, which may use
// all 32 bits (so "$FFFFFFFF" is -1). Anything else, or a value out of range, fails.
std::int32_t ParseInt32(std::string_view s) {
  std::size_t p = 0;
  const std::size_t n = s.size();
  while (p < n && s[p] == ' ') ++p;
  bool negative = false;
  if (p < n && (s[p] == '+' || s[p] == '-')) {
    negative = s[p] == '-';
    ++p;
  }
  bool hex = false;
  if (p < n && s[p] == '$') {
    hex = true;
    ++p;
  } else if (p + 1 < n && s[p] == '0' && (s[p + 1] == 'x' || s[p + 1] == 'X')) {
    hex = true;
    p += 2;
  }
  // A sign or prefix with no digits after it, such as "-" or "$", is refused here, as is an empty
  // text.
  if (p == n) throw BadContextText{};
  std::uint64_t value = 0;
  for (; p < n; ++p) {
    if (hex) {
      const int d = HexValue(s[p]);
      if (d < 0) throw BadContextText{};
      value = value * 16 + static_cast<std::uint64_t>(d);
      if (value > 0xFFFFFFFFu) throw BadContextText{};
    } else {
      if (!IsDigit(s[p])) throw BadContextText{};
      value = value * 10 + static_cast<std::uint64_t>(s[p] - '0');
      // Checking after each digit keeps the 64-bit value from overflowing on long input. The bound
      // lets 2147483648 through because "-2147483648" needs it; without the minus sign it is
      // refused after the loop.
      if (value > 0x80000000u) throw BadContextText{};
    }
  }
  if (hex) {
    const auto bits = static_cast<std::uint32_t>(value);
    // Negated as unsigned, where wrapping is defined: "-$1" becomes 0xFFFFFFFF, which is -1.
    const auto v = static_cast<std::int32_t>(negative ? 0u - bits : bits);
    return v;
  }
  if (!negative && value > 0x7FFFFFFFu) throw BadContextText{};
  // Widened before negating, since 2147483648 does not fit a 32-bit signed integer while its
  // negative does.
  const auto magnitude = static_cast<std::int64_t>(value);
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

std::string FormatDelimitedText(const std::vector<std::string>& items, char delimiter,
                                char quote) {
  // A single empty item would otherwise give an empty text, which reads back as a list with no
  // items.
  if (items.size() == 1 && items.front().empty()) return std::string{quote, quote};
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += delimiter;
    const std::string& item = items[i];
    bool needsQuote = false;
    for (char c : item) {
      // Blanks force quotes because the parser ends an unquoted item at a blank as well as at the
      // delimiter.
      if (Byte(c) <= ' ' || c == quote || c == delimiter) {
        needsQuote = true;
        break;
      }
    }
    if (!needsQuote) {
      out += item;
      continue;
    }
    out += quote;
    for (char c : item) {
      // A quote inside an item is doubled, so a"b is written as "a""b" when the quote character is
      // the double quote.
      if (c == quote) out += quote;
      out += c;
    }
    out += quote;
  }
  return out;
}

// Blanks separate items just as the delimiter does: with a comma as delimiter, "a b,c" gives three
// items. A delimiter where an item should start yields an empty item, so "a,,b" gives "a", "" and
// "b".
std::vector<std::string> ParseDelimitedText(std::string_view text, char delimiter,
                                            char quote) {
  // A NUL ends the text, as it ends a C string.
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  const std::size_t n = text.size();
  std::vector<std::string> items;
  std::size_t p = 0;
  while (p < n && IsBlank(text[p])) ++p;
  while (p < n) {
    std::string item;
    if (text[p] == quote) {
      ++p;
      // Doubled quotes stand for one; a missing closing quote takes the rest.
      while (p < n) {
        if (text[p] == quote) {
          if (p + 1 < n && text[p + 1] == quote) {
            item += quote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      const std::size_t start = p;
      while (p < n && Byte(text[p]) > ' ' && text[p] != delimiter) ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    while (p < n && IsBlank(text[p])) ++p;
    if (p < n && text[p] == delimiter) {
      // A delimiter as the last byte stands for one more, empty item, so "a," gives "a" and "".
      // The outer loop ends at that point and would not add it.
      if (p + 1 == n) items.emplace_back();
      do {
        ++p;
      } while (p < n && IsBlank(text[p]));
    }
  }
  return items;
}

std::string TZEKContext::AsString() const {
  const std::string crlf = "\r\n";
  std::string out;
  for (const std::string* line : {&loginNodeCode_, &loginGroupCode_, &loginUserCode_,
                                  &loginUserLevel_, &loginOwnerCode_, &ownerGroup_}) {
    out += *line;
    out += crlf;
  }
  // A missing list and an empty one both leave this line blank; reading it back yields an empty
  // list. The line itself must stay, since the later ones are found by their index.
  if (subOwnerList_) out += FormatDelimitedText(*subOwnerList_);
  out += crlf;
  out += inDelegateModel_ ? "-1" : "0";
  out += crlf;
  for (const std::string* line : {&workingNodeCode_, &workingDomainCode_, &terminalCode_,
                                  &terminalIdentify_, &loginUserName_, &loginGroupName_}) {
    out += *line;
    out += crlf;
  }
  out += std::to_string(loginUserId_);
  out += crlf;
  out += std::to_string(loginTerminal_);
  out += crlf;
  return out;
}

void TZEKContext::SetAsString(std::string_view text) {
  if (loading_) return;
  // Own copy: the text may be a view into one of the fields being replaced.
  const std::string whole(text);
  try {
    const std::vector<std::string_view> lines = SplitLines(whole);
    // Asking for a line that is not there counts as a malformed text, which makes the first ten
    // lines mandatory.
    auto line = [&lines](std::size_t index) -> std::string {
      if (index >= lines.size()) throw BadContextText{};
      return std::string(lines[index]);
    };
    // Fields are assigned one by one: those before a fault keep their new values.
    loginNodeCode_ = line(0);
    loginGroupCode_ = line(1);
    loginUserCode_ = line(2);
    loginUserLevel_ = line(3);
    loginOwnerCode_ = line(4);
    ownerGroup_ = line(5);
    GetSubOwnerList() = ParseDelimitedText(line(6));
    inDelegateModel_ = ParseBoolean(line(7));
    workingNodeCode_ = line(8);
    workingDomainCode_ = line(9);
    // Shorter texts are accepted in whole groups: 10 lines leave the terminal, name and number
    // fields as they were, 14 leave just the two numbers, and 16 fill everything. With 11 to 13
    // lines, or 15, a group is incomplete and the text is refused. Lines after the sixteenth are
    // ignored.
    if (lines.size() > 10) {
      terminalCode_ = line(10);
      terminalIdentify_ = line(11);
      loginUserName_ = line(12);
      loginGroupName_ = line(13);
    }
    if (lines.size() > 14) {
      loginUserId_ = ParseInt32(line(14));
      loginTerminal_ = ParseInt32(line(15));
    }
  } catch (const BadContextText&) {
    std::string message = "错误的操作上下文!\r{";
    message += whole;
    message += '}';
    throw EZEKContextError(message);
  }
}

void TZEKContext::SetOwnerGroup(const std::string& value) {
  if (value != ownerGroup_) ownerGroup_ = value;
}

TSubOwnerList& TZEKContext::GetSubOwnerList() {
  // The list comes into being on first use, so even a caller that just looks turns a missing list
  // into an empty one.
  if (!subOwnerList_) subOwnerList_.emplace();
  return *subOwnerList_;
}

void TZEKContext::AssignSubOwnerList(const TSubOwnerList& list) {
  TSubOwnerList& own = GetSubOwnerList();
  if (&own != &list) own = list;
}

}  // namespace zek
