#pragma once
// One value of a client data set cell, of a packet cell or of an expression.
// Texts are UTF-8; money is a 64-bit count of ten-thousandths; date-times are days
// since 1899-12-30 with the time of day as the fraction.
#include <cstdint>
#include <cstring>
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

// 16 bytes: a data set of 100,000 rows keeps well over a million of these. Texts of up to
// 14 bytes are held inline; longer ones in one heap block of their own.
class TZEKValue {
public:
  TZEKValue() noexcept : buf_{}, len_(0), kind_(TZEKValueKind::Unassigned) {}  // unassigned
  // Whether a text or blob of n bytes is held inline, without a block of its own.
  static constexpr bool FitsInline(std::size_t n) { return n <= kInline; }
  TZEKValue(const TZEKValue& o) : buf_{}, len_(0), kind_(TZEKValueKind::Unassigned) { CopyFrom(o); }
  TZEKValue(TZEKValue&& o) noexcept : len_(o.len_), kind_(o.kind_) {
    std::memcpy(buf_, o.buf_, kInline);
    o.len_ = 0;
    o.kind_ = TZEKValueKind::Unassigned;
  }
  TZEKValue& operator=(const TZEKValue& o) {
    if (this != &o) CopyFrom(o);
    return *this;
  }
  TZEKValue& operator=(TZEKValue&& o) noexcept {
    if (this != &o) {
      Release();
      std::memcpy(buf_, o.buf_, kInline);
      len_ = o.len_;
      kind_ = o.kind_;
      o.len_ = 0;
      o.kind_ = TZEKValueKind::Unassigned;
    }
    return *this;
  }
  ~TZEKValue() { Release(); }

  static TZEKValue Null();
  static TZEKValue Int(std::int64_t v);
  static TZEKValue Float(double v);
  static TZEKValue Currency(std::int64_t tenThousandths);
  static TZEKValue CurrencyFromDouble(double v);  // rounded to four decimals, ties to even
  static TZEKValue DateTime(double days);
  static TZEKValue Bool(bool v);
  static TZEKValue Text(std::string_view v);
  static TZEKValue Blob(std::string_view bytes);

  // In-place assignment (decoders fill large tables with these).
  void SetNull() { Release(); kind_ = TZEKValueKind::Null; }
  void SetInt(std::int64_t v) { SetWord(TZEKValueKind::Integer, v); }
  void SetFloat(double v) { SetWord(TZEKValueKind::Float, v); }
  void SetCurrency(std::int64_t v) { SetWord(TZEKValueKind::Currency, v); }
  void SetDateTime(double v) { SetWord(TZEKValueKind::DateTime, v); }
  void SetBool(bool v) { SetWord(TZEKValueKind::Boolean, static_cast<unsigned char>(v ? 1 : 0)); }
  void SetText(std::string_view v) { SetBytes(TZEKValueKind::Text, v); }
  void SetBlob(std::string_view v) { SetBytes(TZEKValueKind::Blob, v); }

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
  std::int64_t RawInt() const { return Word<std::int64_t>(); }
  double RawFloat() const { return Word<double>(); }
  bool RawBool() const { return buf_[0] != 0; }
  // Text and Blob (empty for other kinds); valid while the value is alive and unchanged.
  std::string_view RawText() const {
    if (len_ == kHeap) {
      const char* block = HeapBlock();
      std::size_t n;
      std::memcpy(&n, block, sizeof n);
      return std::string_view(block + sizeof n, n);
    }
    return std::string_view(buf_, len_);
  }

  // Exact equality: same kind and same payload (unassigned == unassigned, null == null).
  bool operator==(const TZEKValue& o) const;
  bool operator!=(const TZEKValue& o) const { return !(*this == o); }

private:
  static constexpr std::size_t kInline = 14;
  static constexpr std::uint8_t kHeap = 0xFF;  // len_: the text is in a heap block

  template <typename W>
  W Word() const {
    W w;
    std::memcpy(&w, buf_, sizeof w);
    return w;
  }
  template <typename W>
  void SetWord(TZEKValueKind kind, W w) {
    Release();
    std::memcpy(buf_, &w, sizeof w);
    kind_ = kind;
  }
  const char* HeapBlock() const {
    const char* p;
    std::memcpy(&p, buf_, sizeof p);
    return p;
  }
  void Release() {
    if (len_ == kHeap) FreeHeap();
    len_ = 0;
  }
  void FreeHeap();
  void SetBytes(TZEKValueKind kind, std::string_view v);
  void CopyFrom(const TZEKValue& o) {
    if (o.len_ == kHeap || len_ == kHeap) {
      CopySlow(o);
      return;
    }
    std::memcpy(buf_, o.buf_, kInline);
    len_ = o.len_;
    kind_ = o.kind_;
  }
  void CopySlow(const TZEKValue& o);

  // Integer, money, double, Boolean or inline text; for a long text the block's address
  // (a size_t length followed by the bytes).
  alignas(8) char buf_[kInline];
  std::uint8_t len_;  // inline text length, or kHeap
  TZEKValueKind kind_;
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
