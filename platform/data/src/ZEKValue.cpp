/*
 * Holds a variant value and its conversions between numbers, money, dates, Booleans, text and
 * blobs. Text and blob bytes go through SetBytes, which keeps short ones in the value itself and
 * longer ones in an owned heap block. The As methods switch on the stored kind, treat null and
 * blank text as zero or false, and throw EZEKConvertError for what they cannot convert. Money is
 * an integer count of ten-thousandths, and a date is a count of days from 1899-12-30 with the time
 * as fraction. The free functions at the end format and parse these forms and measure text in code
 * page 936 bytes.
 */
#include "zek/data/ZEKValue.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "zek/foundation/cp936.h"

namespace zek {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

[[noreturn]] void ConvertFail(std::string_view text, const char* target) {
  throw EZEKConvertError("'" + std::string(text) + "' 不是有效的" + target);
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
std::int64_t RoundToInt64(double v) {
  double r = std::nearbyint(v);  // default rounding: ties to even
  // The bound is the largest double below 2^63, so the cast cannot overflow. The test is written
  // as a negated range because NaN fails both comparisons and must end in the throw.
  if (!(r >= -9.2233720368547748e18 && r <= 9.2233720368547748e18))
    throw EZEKConvertError("数值超出整数的范围");
  return static_cast<std::int64_t>(r);
}

// Succeeds only if the whole trimmed text is one number in range. For "12x" out may already hold
// 12 when false comes back, so use out only after true.
bool ParseInt(std::string_view s, std::int64_t& out) {
  s = Trim(s);
  // std::from_chars takes a minus sign but refuses a plus, so the plus is dropped first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool ParseFloat(std::string_view s, double& out) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // std::from_chars also reads "inf" and "nan"; the isfinite test turns them away.
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// Exact decimal text -> ten-thousandths; more than four decimals are rounded half to even.
bool ParseCurrency(std::string_view s, std::int64_t& out) {
  // Works on digits alone, so "0.1" becomes exactly 1000 with no binary fraction in between.
  // Exponents are refused here; AsCurrency then tries the text as a float.
  s = Trim(s);
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  std::size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  // One side of the point may be missing, as in "5." or ".5", but not both.
  if (whole.empty() && frac.empty()) return false;
  for (char c : whole)
    if (c < '0' || c > '9') return false;
  for (char c : frac)
    if (c < '0' || c > '9') return false;
  // Fourteen digits times 10000 stays below 10^18 and fits in 64 bits; fifteen might not. Leading
  // zeros count too.
  if (whole.size() > 14) return false;
  std::int64_t v = 0;
  for (char c : whole) v = v * 10 + (c - '0');
  std::int64_t f = 0;
  // Missing decimals count as zeros: "1.5" gives f = 5000.
  for (std::size_t i = 0; i < 4; ++i) f = f * 10 + (i < frac.size() ? frac[i] - '0' : 0);
  v = v * 10000 + f;
  if (frac.size() > 4) {
    int next = frac[4] - '0';
    bool rest = false;
    for (std::size_t i = 5; i < frac.size(); ++i)
      if (frac[i] != '0') rest = true;
    // "1.00005" stands at 10000 with an exact tie and stays, being even; "1.00015" stands at 10001
    // and goes up to 10002. Any nonzero digit after the 5 breaks the tie upwards.
    if (next > 5 || (next == 5 && (rest || (v & 1)))) ++v;
  }
  out = neg ? -v : v;
  return true;
}

// Days from 0001-01-01 (proleptic Gregorian) for a civil date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts a leap day last and
  // keeps the month formula free of leap cases.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from 1 March: 1 January gives (153 * 10 + 2) / 5 + 0 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;  // days since 1970-01-01
}

// Inverse of DaysFromCivil: takes days since 1970-01-01, works in years starting in March and
// moves back to calendar years in the last line.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out the leap days passed so far, so that the last day of a leap year does
  // not spill into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// Comes to -25569. Encoding subtracts it and decoding adds it back, so both must use the same
// value.
const std::int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);  // 1899-12-30 in Unix days

bool ValidDate(int y, int m, int d) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  int limit = kDays[m - 1];
  // 2000 is a leap year and 1900 is not.
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) limit = 29;
  return d <= limit;
}

}  // namespace

// Matches the raw ::operator new in SetBytes. It leaves the length tag and the stored pointer as
// they are, so the caller has to overwrite them.
void TZEKValue::FreeHeap() { ::operator delete(const_cast<char*>(HeapBlock())); }

void TZEKValue::SetBytes(TZEKValueKind kind, std::string_view v) {
  // The old block goes last: v may be this value's own text.
  char* old = len_ == kHeap ? const_cast<char*>(HeapBlock()) : nullptr;
  if (v.size() <= kInline) {
    // memmove, because v may overlap this same buffer.
    std::memmove(buf_, v.data(), v.size());
    len_ = static_cast<std::uint8_t>(v.size());
  } else {
    const std::size_t n = v.size();
    // The block holds the length first and the bytes after it. Nothing in the value has changed
    // yet, so a failed allocation leaves it as it was.
    char* block = static_cast<char*>(::operator new(sizeof n + n));
    std::memcpy(block, &n, sizeof n);
    std::memcpy(block + sizeof n, v.data(), n);
    std::memcpy(buf_, &block, sizeof block);
    len_ = kHeap;
  }
  kind_ = kind;
  if (old != nullptr) ::operator delete(old);
}

// A heap value gets a block of its own, since two values sharing one pointer would both free it.
// Anything else is copied as the raw buffer with its tags, whatever the kind.
void TZEKValue::CopySlow(const TZEKValue& o) {
  if (o.len_ == kHeap) {
    SetBytes(o.kind_, o.RawText());
    return;
  }
  Release();
  std::memcpy(buf_, o.buf_, kInline);
  len_ = o.len_;
  kind_ = o.kind_;
}

TZEKValue TZEKValue::Null() {
  TZEKValue v;
  v.kind_ = TZEKValueKind::Null;
  return v;
}
TZEKValue TZEKValue::Int(std::int64_t x) {
  TZEKValue v;
  v.SetInt(x);
  return v;
}
TZEKValue TZEKValue::Float(double x) {
  TZEKValue v;
  v.SetFloat(x);
  return v;
}
// x is already scaled: 15000 stands for 1.5. CurrencyFromDouble does the scaling.
TZEKValue TZEKValue::Currency(std::int64_t x) {
  TZEKValue v;
  v.SetCurrency(x);
  return v;
}
TZEKValue TZEKValue::CurrencyFromDouble(double x) { return Currency(RoundToInt64(x * 10000.0)); }
TZEKValue TZEKValue::DateTime(double x) {
  TZEKValue v;
  v.SetDateTime(x);
  return v;
}
TZEKValue TZEKValue::Bool(bool x) {
  TZEKValue v;
  v.SetBool(x);
  return v;
}
TZEKValue TZEKValue::Text(std::string_view x) {
  TZEKValue v;
  v.SetText(x);
  return v;
}
TZEKValue TZEKValue::Blob(std::string_view x) {
  TZEKValue v;
  v.SetBlob(x);
  return v;
}

std::string TZEKValue::AsString() const {
  switch (kind_) {
    case TZEKValueKind::Unassigned:
    case TZEKValueKind::Null: return std::string();
    case TZEKValueKind::Integer: return std::to_string(RawInt());
    case TZEKValueKind::Float: return ZEKFloatToString(RawFloat());
    case TZEKValueKind::Currency: return ZEKCurrencyToString(RawInt());
    case TZEKValueKind::DateTime: return ZEKDateTimeToString(RawFloat());
    case TZEKValueKind::Boolean: return RawBool() ? "True" : "False";
    case TZEKValueKind::Text:
    case TZEKValueKind::Blob: return std::string(RawText());
  }
  return std::string();
}

std::int64_t TZEKValue::AsInteger() const {
  switch (kind_) {
    case TZEKValueKind::Unassigned:
    case TZEKValueKind::Null: return 0;
    case TZEKValueKind::Integer: return RawInt();
    case TZEKValueKind::Float:
    case TZEKValueKind::DateTime: return RoundToInt64(RawFloat());
    case TZEKValueKind::Currency: {
      // ten-thousandths -> whole, ties to even
      std::int64_t q = RawInt() / 10000, r = RawInt() % 10000;
      // Division truncates towards zero, so the remainder carries the sign: 25000 stays 2, 35000
      // becomes 4 and -35000 becomes -4.
      if (r > 5000 || (r == 5000 && (q & 1))) ++q;
      if (r < -5000 || (r == -5000 && (q & 1))) --q;
      return q;
    }
    case TZEKValueKind::Boolean: return RawBool() ? 1 : 0;
    case TZEKValueKind::Text:
    case TZEKValueKind::Blob: {
      if (Trim(RawText()).empty()) return 0;
      std::int64_t v;
      // Text must be a whole number: "1.5" throws here, while a Float of 1.5 is rounded to 2.
      if (ParseInt(RawText(), v)) return v;
      ConvertFail(RawText(), "整数");
    }
  }
  return 0;
}

double TZEKValue::AsFloat() const {
  switch (kind_) {
    case TZEKValueKind::Unassigned:
    case TZEKValueKind::Null: return 0.0;
    case TZEKValueKind::Integer: return static_cast<double>(RawInt());
    case TZEKValueKind::Float:
    case TZEKValueKind::DateTime: return RawFloat();
    case TZEKValueKind::Currency: return static_cast<double>(RawInt()) / 10000.0;
    case TZEKValueKind::Boolean: return RawBool() ? 1.0 : 0.0;
    case TZEKValueKind::Text:
    case TZEKValueKind::Blob: {
      if (Trim(RawText()).empty()) return 0.0;
      double v;
      if (ParseFloat(RawText(), v)) return v;
      ConvertFail(RawText(), "数值");
    }
  }
  return 0.0;
}

std::int64_t TZEKValue::AsCurrency() const {
  switch (kind_) {
    case TZEKValueKind::Unassigned:
    case TZEKValueKind::Null: return 0;
    case TZEKValueKind::Integer:
      // Checked by division before multiplying, because signed overflow is undefined.
      if (RawInt() > std::numeric_limits<std::int64_t>::max() / 10000 ||
          RawInt() < std::numeric_limits<std::int64_t>::min() / 10000)
        throw EZEKConvertError("数值超出金额的范围");
      return RawInt() * 10000;
    case TZEKValueKind::Float:
    case TZEKValueKind::DateTime: return RoundToInt64(RawFloat() * 10000.0);
    case TZEKValueKind::Currency: return RawInt();
    case TZEKValueKind::Boolean: return RawBool() ? 10000 : 0;
    case TZEKValueKind::Text:
    case TZEKValueKind::Blob: {
      if (Trim(RawText()).empty()) return 0;
      std::int64_t v;
      // The exact parser goes first. Only what it refuses, such as "1e3" or more than fourteen
      // whole digits, takes the float route, which rounds and checks the range.
      if (ParseCurrency(RawText(), v)) return v;
      double d;
      if (ParseFloat(RawText(), d)) return RoundToInt64(d * 10000.0);
      ConvertFail(RawText(), "金额");
    }
  }
  return 0;
}

bool TZEKValue::AsBoolean() const {
  switch (kind_) {
    case TZEKValueKind::Unassigned:
    case TZEKValueKind::Null: return false;
    case TZEKValueKind::Integer:
    case TZEKValueKind::Currency: return RawInt() != 0;
    case TZEKValueKind::Float:
    case TZEKValueKind::DateTime: return RawFloat() != 0.0;
    case TZEKValueKind::Boolean: return RawBool();
    case TZEKValueKind::Text:
    case TZEKValueKind::Blob: {
      std::string_view t = Trim(RawText());
      if (t.empty()) return false;
      // Only the first letter decides, so "True" and "yes" are both true. Digits are not accepted:
      // the text "1" throws.
      char c = t.front();
      if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
      if (c == 'N' || c == 'n' || c == 'F' || c == 'f') return false;
      ConvertFail(RawText(), "逻辑值");
    }
  }
  return false;
}

double TZEKValue::AsDateTime() const {
  switch (kind_) {
    case TZEKValueKind::Unassigned:
    case TZEKValueKind::Null: return 0.0;
    case TZEKValueKind::Integer: return static_cast<double>(RawInt());
    case TZEKValueKind::Float:
    case TZEKValueKind::DateTime: return RawFloat();
    case TZEKValueKind::Currency: return static_cast<double>(RawInt()) / 10000.0;
    // A Boolean has no date form. ConvertFail does not return, so control cannot fall into the
    // text case.
    case TZEKValueKind::Boolean: ConvertFail(AsString(), "日期时间");
    case TZEKValueKind::Text:
    case TZEKValueKind::Blob: {
      if (Trim(RawText()).empty()) return 0.0;
      double v;
      if (ZEKTryParseDateTime(RawText(), v)) return v;
      ConvertFail(RawText(), "日期时间");
    }
  }
  return 0.0;
}

bool TZEKValue::operator==(const TZEKValue& o) const {
  // Kinds must match before contents count: Int(1) differs from Float(1), and Null from
  // Unassigned.
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case TZEKValueKind::Unassigned:
    case TZEKValueKind::Null: return true;
    case TZEKValueKind::Integer:
    case TZEKValueKind::Currency: return RawInt() == o.RawInt();
    case TZEKValueKind::Float:
    // Two NaNs count as equal, unlike in plain double comparison.
    case TZEKValueKind::DateTime: return RawFloat() == o.RawFloat() || (std::isnan(RawFloat()) && std::isnan(o.RawFloat()));
    case TZEKValueKind::Boolean: return RawBool() == o.RawBool();
    case TZEKValueKind::Text:
    case TZEKValueKind::Blob: return RawText() == o.RawText();
  }
  return false;
}

double ZEKEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  if (!ValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59 || msec < 0 || msec > 999)
    throw EZEKConvertError("无效的日期或时间");
  // 1899-12-30 06:00 gives 0.25, and 06:00 on the day before gives -1.25, not -0.75.
  double days = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                                  static_cast<unsigned>(day)) -
                                    kEpochOffset);
  double frac = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
  // Days before the epoch keep the time as a positive fraction of a negative day count.
  return days >= 0 ? days + frac : days - frac;
}

void ZEKDecodeDateTime(double v, int& year, int& month, int& day, int& hour, int& minute,
                       int& second, int& msec) {
  // Refuses NaN and infinities before the casts below, where they would be undefined.
  if (!std::isfinite(v) || std::fabs(v) > 3.0e6) throw EZEKConvertError("无效的日期");
  double whole = std::trunc(v);
  double frac = std::fabs(v - whole);
  std::int64_t ms = static_cast<std::int64_t>(std::llround(frac * 86400000.0));
  std::int64_t dayNo = static_cast<std::int64_t>(whole);
  // Rounding to milliseconds can fill a whole day: 0.9999999999 gives 86400000 ms and so becomes
  // day 1 at midnight. For negative values the carry moves away from zero, as the fraction does.
  if (ms >= 86400000) {
    ms -= 86400000;
    dayNo += v >= 0 ? 1 : -1;
  }
  CivilFromDays(dayNo + kEpochOffset, year, month, day);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

std::string ZEKDateTimeToString(double days) {
  int y, mo, d, h, mi, s, ms;
  ZEKDecodeDateTime(days, y, mo, d, h, mi, s, ms);
  char buf[40];
  // Midnight prints as a bare date. Milliseconds alone are enough to bring out the time, though
  // they are not printed.
  if (h == 0 && mi == 0 && s == 0 && ms == 0)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return buf;
}

// Accepts year, month and day with one repeated separator, then an optional time that needs at
// least hours and minutes. out is written only on success.
bool ZEKTryParseDateTime(std::string_view text, double& out) {
  std::string_view s = Trim(text);
  auto num = [&](std::size_t& pos, std::size_t minDigits, std::size_t maxDigits, int& v) {
    std::size_t start = pos;
    v = 0;
    // Stops at maxDigits, so a surplus digit is left for the next separator check to refuse.
    while (pos < s.size() && pos - start < maxDigits && s[pos] >= '0' && s[pos] <= '9')
      v = v * 10 + (s[pos++] - '0');
    return pos - start >= minDigits;
  };
  std::size_t p = 0;
  int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
  if (!num(p, 4, 4, y)) return false;
  if (p >= s.size() || (s[p] != '-' && s[p] != '/')) return false;
  char sep = s[p++];
  if (!num(p, 1, 2, mo)) return false;
  if (p >= s.size() || s[p] != sep) return false;
  ++p;
  if (!num(p, 1, 2, d)) return false;
  if (p < s.size()) {
    if (s[p] != ' ' && s[p] != 'T') return false;
    while (p < s.size() && (s[p] == ' ' || s[p] == 'T')) ++p;
    if (!num(p, 1, 2, h)) return false;
    if (p >= s.size() || s[p] != ':') return false;
    ++p;
    if (!num(p, 1, 2, mi)) return false;
    if (p < s.size()) {
      if (s[p] != ':') return false;
      ++p;
      if (!num(p, 1, 2, sec)) return false;
      if (p < s.size()) {
        if (s[p] != '.') return false;
        ++p;
        std::size_t start = p;
        if (!num(p, 1, 3, ms)) return false;
        // Scales short fractions up to milliseconds: ".5" gives 500 and ".05" gives 50.
        for (std::size_t k = p - start; k < 3; ++k) ms *= 10;
        if (p != s.size()) return false;
      }
    }
  }
  // The encoder does the range checks; its exception becomes false, so that 2023-02-30 is simply
  // not a date.
  try {
    out = ZEKEncodeDateTime(y, mo, d, h, mi, sec, ms);
  } catch (const EZEKConvertError&) {
    return false;
  }
  return true;
}

std::string ZEKCurrencyToString(std::int64_t v) {
  bool neg = v < 0;
  // Negating as unsigned also gives the right magnitude for the smallest int64, which has no
  // positive counterpart.
  std::uint64_t a = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  std::string s = std::to_string(a / 10000);
  std::uint64_t frac = a % 10000;
  if (frac != 0) {
    char buf[8];
    // The four-digit padding keeps the place values: 10050 leaves 50, printed as "0050" and
    // trimmed to "1.005".
    std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(frac));
    std::string f(buf);
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return neg ? "-" + s : s;
}

std::string ZEKFloatToString(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  // Fifteen digits keep 0.1 short. If they do not read back to the same double, seventeen do.
  double back = std::strtod(buf, nullptr);
  if (back != v) std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Pure ASCII takes one byte per character in both encodings and skips the conversion. "座a" is 4
// bytes in UTF-8 and 3 here.
std::size_t ZEKCp936Length(std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return utf8.size();
  return Utf8ToCp936(utf8).size();
}

// Cuts between whole characters and returns UTF-8. With a limit of 3, "座座a" gives "座": the second
// character would reach 4, and the loop stops there instead of trying the shorter one behind it.
std::string ZEKCp936Truncate(std::string_view utf8, std::size_t maxBytes) {
  std::string out;
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length of the character; one cut off at the end of the input is
    // dropped.
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + len > utf8.size()) break;
    std::string_view ch = utf8.substr(i, len);
    std::size_t bytes = len == 1 ? 1 : Utf8ToCp936(ch).size();
    if (used + bytes > maxBytes) break;
    out.append(ch);
    used += bytes;
    i += len;
  }
  return out;
}

}  // namespace zek
