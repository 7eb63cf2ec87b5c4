#pragma once
// The broker's variant: the value kinds the wire can carry (see qxDataBuffer.h for the
// encoding). 8-bit texts are held as UTF-8 and become code page 936 on the wire.
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zek {

// Variant type codes as they travel in a tag's lower 16 bits.
enum : uint16_t {
  varEmpty = 0, varNull = 1, varSmallint = 2, varInteger = 3, varSingle = 4, varDouble = 5,
  varCurrency = 6, varDate = 7, varOleStr = 8, varDispatch = 9, varError = 10, varBoolean = 11,
  varVariant = 12, varUnknown = 13, varDecimal = 14, varShortInt = 16, varByte = 17, varWord = 18,
  varLongWord = 19, varInt64 = 20, varString = 256, varArray = 0x2000, varByRef = 0x4000,
};

class TqxVariant;

// One bound record as an OLE array descriptor stores it.
struct TqxArrayBound {
  uint32_t elements = 0;
  int32_t lowBound = 0;
  bool operator==(const TqxArrayBound&) const = default;
};

// An array variant. Bounds are kept in descriptor order (last dimension first).
// Elements of raw types live in `raw` (the memory image); wide texts, 8-bit texts and
// variants live in `items` (each a scalar variant of the element's kind).
struct TqxVarArray {
  uint16_t elementType = varByte;
  uint16_t features = 0;
  uint32_t elementSize = 1;
  std::vector<TqxArrayBound> bounds;
  std::string raw;
  std::vector<TqxVariant> items;

  // Number of elements: the product of the element counts.
  uint64_t ElementCount() const;
  bool operator==(const TqxVarArray&) const;
};

struct TqxCurrency {
  int64_t value = 0;  // ten-thousandths
  bool operator==(const TqxCurrency&) const = default;
};

struct TqxDate {
  double value = 0;  // days since 1899-12-30, time of day as the fraction
  bool operator==(const TqxDate&) const = default;
};

class TqxVariant {
public:
  TqxVariant() = default;  // empty
  static TqxVariant Null();
  static TqxVariant SmallInt(int16_t v);
  static TqxVariant Integer(int32_t v);
  static TqxVariant Single(float v);
  static TqxVariant Double(double v);
  static TqxVariant Currency(int64_t tenThousandths);
  static TqxVariant Date(double days);
  static TqxVariant WideText(std::u16string v);
  static TqxVariant Boolean(bool v);
  static TqxVariant ShortInt(int8_t v);
  static TqxVariant Byte(uint8_t v);
  static TqxVariant Word(uint16_t v);
  static TqxVariant LongWord(uint32_t v);
  static TqxVariant Int64(int64_t v);
  static TqxVariant Text(std::string utf8);  // 8-bit text (tag 256)
  static TqxVariant Array(TqxVarArray array);
  // A one-dimensional byte array with bounds 0..size-1: the form of a data packet.
  static TqxVariant ByteArray(std::string_view bytes);
  // As above, taking over a packet that is not needed any more instead of copying it.
  template <typename S>
    requires std::same_as<S, std::string>
  static TqxVariant ByteArray(S&& bytes) {
    return ByteArrayOf(std::move(bytes));
  }
  // A variant of any other type code (refused by the buffer unless valid): for tests of
  // the refusal and for values that only pass through.
  static TqxVariant OfType(uint16_t type);

  uint16_t Type() const { return type_; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsNull() const { return type_ == varNull; }
  bool IsArray() const { return (type_ & varArray) != 0; }

  int64_t AsInt64() const;       // integer kinds and Boolean
  double AsDouble() const;       // number kinds, currency, date
  bool AsBoolean() const;
  std::string AsText() const;    // 8-bit and wide texts as UTF-8; numbers in decimal
  std::u16string AsWideText() const;
  int64_t CurrencyValue() const;
  const TqxVarArray& ArrayValue() const;
  TqxVarArray& ArrayValue();
  // Bytes of a one-dimensional byte array (element tag 17); false for anything else.
  bool TryGetBytes(std::string& out) const;
  // As above, without a copy: valid while the variant and those sharing its array live.
  bool TryViewBytes(std::string_view& out) const;
  // As above, moving the bytes out when no other variant shares them (this variant's
  // array is left empty then).
  bool TakeBytes(std::string& out);

  bool operator==(const TqxVariant& other) const;

private:
  static TqxVariant ByteArrayOf(std::string bytes);
  using Storage = std::variant<std::monostate, int64_t, double, std::u16string, std::string,
                               std::shared_ptr<const TqxVarArray>>;
  TqxVariant(uint16_t type, Storage storage) : type_(type), storage_(std::move(storage)) {}
  uint16_t type_ = varEmpty;
  Storage storage_;
};

}  // namespace zek
