#pragma once
// One value of a client data set cell, of a packet cell or of an expression.
// Texts are UTF-8; money is a 64-bit count of ten-thousandths; date-times are days
// since 1899-12-30 with the time of day as the fraction.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zek {

// Any failure of the data layer: conversions, cursor and edit misuse, filters.
class EZEKDataError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A value that cannot be converted to the asked type ("abc" as an integer).
class EZEKConvertError : public EZEKDataError {
public:
  using EZEKDataError::EZEKDataError;
};

enum class TZEKValueKind : std::uint8_t {
  Unassigned,  // no value at all (unchanged cells of a change set)
  Null,
  Integer,     // int64
  Float,       // double
  Currency,    // int64 ten-thousandths
  DateTime,    // double days since 1899-12-30
  Boolean,
  Text,        // UTF-8
  Blob         // raw bytes
};

class TZEKValue {
public:
  TZEKValue() = default;  // unassigned
  static TZEKValue Null();
  static TZEKValue Int(std::int64_t v);
  static TZEKValue Float(double v);
  static TZEKValue Currency(std::int64_t tenThousandths);
  static TZEKValue CurrencyFromDouble(double v);  // rounded to four decimals, ties to even
  static TZEKValue DateTime(double days);
  static TZEKValue Bool(bool v);
  static TZEKValue Text(std::string v);
  static TZEKValue Blob(std::string bytes);

  // In-place assignment (decoders fill large tables with these).
  void SetNull() { kind_ = TZEKValueKind::Null; s_.clear(); }
  void SetInt(std::int64_t v) { kind_ = TZEKValueKind::Integer; i_ = v; s_.clear(); }
  void SetFloat(double v) { kind_ = TZEKValueKind::Float; d_ = v; s_.clear(); }
  void SetCurrency(std::int64_t v) { kind_ = TZEKValueKind::Currency; i_ = v; s_.clear(); }
  void SetDateTime(double v) { kind_ = TZEKValueKind::DateTime; d_ = v; s_.clear(); }
  void SetBool(bool v) { kind_ = TZEKValueKind::Boolean; b_ = v; s_.clear(); }
  void SetText(std::string_view v) { kind_ = TZEKValueKind::Text; s_.assign(v.data(), v.size()); }
  void SetBlob(std::string_view v) { kind_ = TZEKValueKind::Blob; s_.assign(v.data(), v.size()); }

  TZEKValueKind Kind() const { return kind_; }
  bool IsUnassigned() const { return kind_ == TZEKValueKind::Unassigned; }
  // Unassigned reads as null.
  bool IsNull() const { return kind_ == TZEKValueKind::Null || kind_ == TZEKValueKind::Unassigned; }
  bool IsNumeric() const {
    return kind_ == TZEKValueKind::Integer || kind_ == TZEKValueKind::Float ||
           kind_ == TZEKValueKind::Currency || kind_ == TZEKValueKind::DateTime ||
           kind_ == TZEKValueKind::Boolean;
  }

  // Conversions. Null reads as "", 0, 0.0, false. Failures throw EZEKConvertError.
  std::string AsString() const;
  std::int64_t AsInteger() const;   // floats and money are rounded, ties to even
  double AsFloat() const;
  std::int64_t AsCurrency() const;  // ten-thousandths
  bool AsBoolean() const;           // texts: first letter Y/T true, N/F false, "" false
  double AsDateTime() const;        // texts "YYYY-MM-DD[ hh:nn[:ss[.zzz]]]" (or with '/')

  // Raw access without conversion (the kind must match).
  std::int64_t RawInt() const { return i_; }
  double RawFloat() const { return d_; }
  bool RawBool() const { return b_; }
  const std::string& RawText() const { return s_; }  // Text and Blob

  // Exact equality: same kind and same payload (unassigned == unassigned, null == null).
  bool operator==(const TZEKValue& o) const;
  bool operator!=(const TZEKValue& o) const { return !(*this == o); }

private:
  TZEKValueKind kind_ = TZEKValueKind::Unassigned;
  union {
    std::int64_t i_ = 0;
    double d_;
    bool b_;
  };
  std::string s_;
};

// Date helpers on the day-count representation.
double ZEKEncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int msec = 0);
void ZEKDecodeDateTime(double days, int& year, int& month, int& day, int& hour, int& minute,
                       int& second, int& msec);
// "YYYY-MM-DD hh:nn:ss"; the time part is left out when it is exactly midnight.
std::string ZEKDateTimeToString(double days);
// Parses "YYYY-MM-DD", "YYYY-MM-DD hh:nn", "YYYY-MM-DD hh:nn:ss[.zzz]" ('/' also accepted,
// 'T' also accepted between date and time). Returns false on anything else.
bool ZEKTryParseDateTime(std::string_view text, double& days);
// Money as text: up to four decimals, trailing zeros dropped ("1.5", "-0.25", "3").
std::string ZEKCurrencyToString(std::int64_t tenThousandths);
// The shortest text that reads back as the same double (up to 15 significant digits first).
std::string ZEKFloatToString(double v);

// Number of bytes the UTF-8 text takes in code page 936 (throws ECp936Error when it has none).
std::size_t ZEKCp936Length(std::string_view utf8);
// Cuts a UTF-8 text so that its code page 936 form is at most maxBytes long, never inside a
// character.
std::string ZEKCp936Truncate(std::string_view utf8, std::size_t maxBytes);

}  // namespace zek
