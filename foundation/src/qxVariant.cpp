/*
 * Implements a tagged value: type_ says what kind it is, and storage_ holds it as a 64-bit
 * integer, a double, UTF-8 or UTF-16 text, a shared array or nothing. The factories pair a tag
 * with its representation, and the reading methods convert from whichever one is held, often
 * through one another. Copies of a variant share one array until somebody asks for it mutable,
 * when a shared one is duplicated first.
 */
#include "zek/foundation/qxVariant.h"

#include "zek/foundation/qxDataBuffer.h"

#include <cmath>
#include <stdexcept>

#include "zek/foundation/cp936.h"

namespace zek {

// Multiplies the sizes of all dimensions: bounds of 3 and 4 elements give 12. No bounds, or any
// empty dimension, gives 0.
uint64_t TqxVarArray::ElementCount() const {
  if (bounds.empty()) return 0;
  uint64_t n = 1;
  for (const auto& b : bounds) {
    n *= b.elements;
    if (n == 0) return 0;
  }
  return n;
}

bool TqxVarArray::operator==(const TqxVarArray& o) const {
  return elementType == o.elementType && features == o.features && elementSize == o.elementSize &&
         bounds == o.bounds && raw == o.raw && items == o.items;
}

TqxVariant TqxVariant::Null() { return TqxVariant(varNull, std::monostate{}); }
TqxVariant TqxVariant::SmallInt(int16_t v) { return TqxVariant(varSmallint, int64_t{v}); }
TqxVariant TqxVariant::Integer(int32_t v) { return TqxVariant(varInteger, int64_t{v}); }
TqxVariant TqxVariant::Single(float v) { return TqxVariant(varSingle, double{v}); }
TqxVariant TqxVariant::Double(double v) { return TqxVariant(varDouble, v); }
// The integer counts ten-thousandths, so 125000 stands for 12.5.
TqxVariant TqxVariant::Currency(int64_t v) { return TqxVariant(varCurrency, v); }
TqxVariant TqxVariant::Date(double v) { return TqxVariant(varDate, v); }
TqxVariant TqxVariant::WideText(std::u16string v) { return TqxVariant(varOleStr, std::move(v)); }
TqxVariant TqxVariant::Boolean(bool v) { return TqxVariant(varBoolean, int64_t{v ? 1 : 0}); }
TqxVariant TqxVariant::ShortInt(int8_t v) { return TqxVariant(varShortInt, int64_t{v}); }
TqxVariant TqxVariant::Byte(uint8_t v) { return TqxVariant(varByte, int64_t{v}); }
TqxVariant TqxVariant::Word(uint16_t v) { return TqxVariant(varWord, int64_t{v}); }
TqxVariant TqxVariant::LongWord(uint32_t v) { return TqxVariant(varLongWord, int64_t{v}); }
TqxVariant TqxVariant::Int64(int64_t v) { return TqxVariant(varInt64, v); }
TqxVariant TqxVariant::Text(std::string utf8) { return TqxVariant(varString, std::move(utf8)); }
// Sets the tag with no value behind it; unless the type is varEmpty or varNull, reading it as text
// or number throws.
TqxVariant TqxVariant::OfType(uint16_t type) { return TqxVariant(type, std::monostate{}); }

// Arrays are made mutable and shared as const: the sole holder may change one in place.
TqxVariant TqxVariant::Array(TqxVarArray array) {
  // Only the low 12 bits of the element type go into the tag, so flag bits there cannot mix with
  // varArray.
  uint16_t type = static_cast<uint16_t>(varArray | (array.elementType & 0x0FFF));
  return TqxVariant(type, std::make_shared<TqxVarArray>(std::move(array)));
}

TqxVariant TqxVariant::ByteArray(std::string_view bytes) { return ByteArrayOf(std::string(bytes)); }

TqxVariant TqxVariant::ByteArrayOf(std::string bytes) {
  TqxVarArray a;
  a.elementType = varByte;
  a.features = 0x0080;  // FADF_HAVEVARTYPE, as a platform byte array carries
  a.elementSize = 1;
  // The size must be read before the next line moves the bytes away.
  a.bounds.push_back({static_cast<uint32_t>(bytes.size()), 0});
  a.raw = std::move(bytes);
  return Array(std::move(a));
}

int64_t TqxVariant::AsInt64() const {
  if (auto p = std::get_if<int64_t>(&storage_)) {
    // Integer division drops the fraction toward zero: 19999 gives 1, whereas a double of 1.9999
    // is rounded to 2 below.
    if (type_ == varCurrency) return *p / 10000;
    return *p;
  }
  if (auto d = std::get_if<double>(&storage_)) return static_cast<int64_t>(std::llround(*d));
  if (type_ == varString || type_ == varOleStr) return std::stoll(AsText());
  throw std::runtime_error("数据不是数值");
}

double TqxVariant::AsDouble() const {
  if (auto d = std::get_if<double>(&storage_)) return *d;
  if (auto p = std::get_if<int64_t>(&storage_)) {
    if (type_ == varCurrency) return static_cast<double>(*p) / 10000.0;
    return static_cast<double>(*p);
  }
  if (type_ == varString || type_ == varOleStr) return std::stod(AsText());
  throw std::runtime_error("数据不是数值");
}

bool TqxVariant::AsBoolean() const { return AsInt64() != 0; }

std::string TqxVariant::AsText() const {
  if (auto s = std::get_if<std::string>(&storage_)) return *s;
  if (auto w = std::get_if<std::u16string>(&storage_)) return Utf16ToUtf8(*w);
  if (type_ == varEmpty || type_ == varNull) return {};
  if (type_ == varCurrency || type_ == varSingle || type_ == varDouble || type_ == varDate) {
    // to_string writes six decimals, so 12.5 becomes 12.500000. Currency has already been divided
    // by 10000 in AsDouble.
    std::string s = std::to_string(AsDouble());
    return s;
  }
  if (std::holds_alternative<int64_t>(storage_)) return std::to_string(std::get<int64_t>(storage_));
  throw std::runtime_error("数据不是文本");
}

std::u16string TqxVariant::AsWideText() const {
  if (auto w = std::get_if<std::u16string>(&storage_)) return *w;
  return Utf8ToUtf16(AsText());
}

int64_t TqxVariant::CurrencyValue() const {
  // Returned as stored, since a detour through double could lose digits of a large amount.
  if (type_ == varCurrency) return std::get<int64_t>(storage_);
  // Rounds to the nearest ten-thousandth: 1.23456 becomes 12345.6 and then 12346.
  return static_cast<int64_t>(std::llround(AsDouble() * 10000.0));
}

const TqxVarArray& TqxVariant::ArrayValue() const {
  auto p = std::get_if<std::shared_ptr<const TqxVarArray>>(&storage_);
  if (!p || !*p) throw std::runtime_error("数据不是数组");
  return **p;
}

TqxVarArray& TqxVariant::ArrayValue() {
  auto p = std::get_if<std::shared_ptr<const TqxVarArray>>(&storage_);
  if (!p || !*p) throw std::runtime_error("数据不是数组");
  // Copy on write: copies of a variant never share a mutable array.
  if (p->use_count() > 1) *p = std::make_shared<TqxVarArray>(**p);
  // The array was created as a non-const object, so writing through the cast is well defined.
  return const_cast<TqxVarArray&>(**p);
}

bool TqxVariant::TryGetBytes(std::string& out) const {
  std::string_view bytes;
  if (!TryViewBytes(bytes)) return false;
  out = bytes;
  return true;
}

// Accepts one-dimensional byte arrays only. The view borrows the array's storage and ends with it,
// or with a change to its bytes; TryGetBytes copies instead.
bool TqxVariant::TryViewBytes(std::string_view& out) const {
  if (type_ != (varArray | varByte)) return false;
  const auto& a = ArrayValue();
  if (a.bounds.size() != 1) return false;
  out = a.raw;
  return true;
}

// Moves the bytes out when this variant is the array's only holder and copies them otherwise, so
// other holders never see their data vanish. After a move the variant is still a byte array, with
// zero elements; on false, out is unchanged.
bool TqxVariant::TakeBytes(std::string& out) {
  if (type_ != (varArray | varByte)) return false;
  auto p = std::get_if<std::shared_ptr<const TqxVarArray>>(&storage_);
  if (!p || !*p || (*p)->bounds.size() != 1) return TryGetBytes(out);
  if (p->use_count() > 1) return TryGetBytes(out);
  // The only holder: the array is this variant's own, as ArrayValue() would give it.
  auto& a = const_cast<TqxVarArray&>(**p);
  // What out held is a room the next large message can take.
  std::string before = std::move(out);
  out = std::move(a.raw);
  TqxMessageRooms::Give(std::move(before));
  // A moved-from string has unspecified content; clearing it makes raw agree with the zero element
  // count set next.
  a.raw.clear();
  a.bounds[0].elements = 0;
  return true;
}

bool TqxVariant::operator==(const TqxVariant& other) const {
  // Tags must match first, so SmallInt(1) and Integer(1) differ although both store the same
  // integer.
  if (type_ != other.type_) return false;
  // Compared by content; comparing storage_ would only compare the pointers of two equal but
  // separate arrays.
  if (IsArray()) return ArrayValue() == other.ArrayValue();
  return storage_ == other.storage_;
}

}  // namespace zek
