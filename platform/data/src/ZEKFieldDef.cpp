/*
 * Finds fields by name, splits semicolon-separated name lists, and fits values to field types.
 * ZEKCoerce first asks ZEKHasFieldKind whether a value already suits the type and returns it
 * unchanged if so; otherwise it converts or throws. The integer ranges appear in both functions
 * and must stay equal, or ZEKCoerce could return a value that ZEKHasFieldKind rejects.
 */
#include "zek/data/ZEKFieldDef.h"

#include "zek/foundation/qxText.h"

#include <cmath>
#include <limits>

namespace zek {

bool ZEKSameName(std::string_view a, std::string_view b) { return SameTextAscii(a, b); }

// Index of the first match in list order, or -1. The packet reader calls it before adding each
// field, so a hit there means a duplicate name.
int ZEKFindField(const std::vector<TZEKFieldDef>& fields, std::string_view name) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (ZEKSameName(fields[i].Name, name)) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> ZEKSplitFieldNames(std::string_view names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Empty parts are dropped, so "A; B;;" gives A and B. With start equal to the size, substr still
  // yields an empty part, and the next step ends the loop.
  while (start <= names.size()) {
    std::size_t end = names.find(';', start);
    // npos + 1 would wrap to 0 and restart the scan; the size instead puts start past the end.
    if (end == std::string_view::npos) end = names.size();
    std::string_view part = names.substr(start, end - start);
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
    if (!part.empty()) out.emplace_back(part);
    start = end + 1;
  }
  return out;
}

const char* ZEKFieldTypeName(TZEKFieldType type) {
  switch (type) {
    case TZEKFieldType::String: return "String";
    case TZEKFieldType::FixedChar: return "FixedChar";
    case TZEKFieldType::SmallInt: return "SmallInt";
    case TZEKFieldType::Integer: return "Integer";
    case TZEKFieldType::LargeInt: return "LargeInt";
    case TZEKFieldType::Float: return "Float";
    case TZEKFieldType::Currency: return "Currency";
    case TZEKFieldType::DateTime: return "DateTime";
    case TZEKFieldType::Boolean: return "Boolean";
    case TZEKFieldType::Blob: return "Blob";
    case TZEKFieldType::Memo: return "Memo";
    case TZEKFieldType::DataSet: return "DataSet";
  }
  return "?";
}

bool ZEKHasFieldKind(const TZEKValue& v, TZEKFieldType type) {
  // Null suits every type, DataSet included, so ZEKCoerce hands nulls back without converting
  // them.
  if (v.IsNull()) return true;
  const TZEKValueKind kind = v.Kind();
  switch (type) {
    case TZEKFieldType::String:
    case TZEKFieldType::FixedChar:
    case TZEKFieldType::Memo: return kind == TZEKValueKind::Text;
    case TZEKFieldType::Blob: return kind == TZEKValueKind::Blob;
    case TZEKFieldType::SmallInt:
      return kind == TZEKValueKind::Integer && v.RawInt() >= -32768 && v.RawInt() <= 32767;
    case TZEKFieldType::Integer:
      return kind == TZEKValueKind::Integer && v.RawInt() >= std::numeric_limits<std::int32_t>::min() &&
             v.RawInt() <= std::numeric_limits<std::int32_t>::max();
    case TZEKFieldType::LargeInt: return kind == TZEKValueKind::Integer;
    case TZEKFieldType::Float: return kind == TZEKValueKind::Float;
    case TZEKFieldType::Currency: return kind == TZEKValueKind::Currency;
    case TZEKFieldType::DateTime: return kind == TZEKValueKind::DateTime;
    case TZEKFieldType::Boolean: return kind == TZEKValueKind::Boolean;
    case TZEKFieldType::DataSet: return false;
  }
  return false;
}

TZEKValue ZEKCoerce(const TZEKValue& v, TZEKFieldType type) {
  if (ZEKHasFieldKind(v, type)) return v;
  switch (type) {
    case TZEKFieldType::String:
    case TZEKFieldType::FixedChar:
    case TZEKFieldType::Memo: return TZEKValue::Text(v.AsString());
    case TZEKFieldType::Blob: return TZEKValue::Blob(v.AsString());
    case TZEKFieldType::SmallInt:
    case TZEKFieldType::Integer:
    case TZEKFieldType::LargeInt: {
      // A value of Integer kind gets here only after failing the range test above: 40000 for a
      // SmallInt field throws below, while for an Integer field it was already returned unchanged.
      std::int64_t x = v.Kind() == TZEKValueKind::Integer ? v.RawInt() : v.AsInteger();
      if (type == TZEKFieldType::SmallInt && (x < -32768 || x > 32767))
        throw EZEKConvertError(std::to_string(x) + " is out of the 16-bit integer range");
      if (type == TZEKFieldType::Integer &&
          (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max()))
        throw EZEKConvertError(std::to_string(x) + " is out of the 32-bit integer range");
      return TZEKValue::Int(x);
    }
    case TZEKFieldType::Float: return TZEKValue::Float(v.AsFloat());
    case TZEKFieldType::Currency: return TZEKValue::Currency(v.AsCurrency());
    case TZEKFieldType::DateTime: return TZEKValue::DateTime(v.AsDateTime());
    case TZEKFieldType::Boolean: return TZEKValue::Bool(v.AsBoolean());
    case TZEKFieldType::DataSet: throw EZEKConvertError("嵌套数据集字段没有普通值");
  }
  return v;
}

}  // namespace zek
