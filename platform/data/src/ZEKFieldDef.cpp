#include "zek/data/ZEKFieldDef.h"

#include "zek/foundation/qxText.h"

#include <cmath>
#include <limits>

namespace zek {

bool ZEKSameName(std::string_view a, std::string_view b) { return SameTextAscii(a, b); }

int ZEKFindField(const std::vector<TZEKFieldDef>& fields, std::string_view name) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (ZEKSameName(fields[i].Name, name)) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> ZEKSplitFieldNames(std::string_view names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= names.size()) {
    std::size_t end = names.find(';', start);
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

TZEKValue ZEKCoerce(const TZEKValue& v, TZEKFieldType type) {
  if (v.IsNull()) return v;
  switch (type) {
    case TZEKFieldType::String:
    case TZEKFieldType::FixedChar:
    case TZEKFieldType::Memo:
      if (v.Kind() == TZEKValueKind::Text) return v;
      return TZEKValue::Text(v.AsString());
    case TZEKFieldType::Blob:
      if (v.Kind() == TZEKValueKind::Blob) return v;
      return TZEKValue::Blob(v.AsString());
    case TZEKFieldType::SmallInt:
    case TZEKFieldType::Integer:
    case TZEKFieldType::LargeInt: {
      std::int64_t x = v.Kind() == TZEKValueKind::Integer ? v.RawInt() : v.AsInteger();
      if (type == TZEKFieldType::SmallInt && (x < -32768 || x > 32767))
        throw EZEKConvertError(std::to_string(x) + " is out of the 16-bit integer range");
      if (type == TZEKFieldType::Integer &&
          (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max()))
        throw EZEKConvertError(std::to_string(x) + " is out of the 32-bit integer range");
      if (v.Kind() == TZEKValueKind::Integer) return v;
      return TZEKValue::Int(x);
    }
    case TZEKFieldType::Float:
      if (v.Kind() == TZEKValueKind::Float) return v;
      return TZEKValue::Float(v.AsFloat());
    case TZEKFieldType::Currency:
      if (v.Kind() == TZEKValueKind::Currency) return v;
      return TZEKValue::Currency(v.AsCurrency());
    case TZEKFieldType::DateTime:
      if (v.Kind() == TZEKValueKind::DateTime) return v;
      return TZEKValue::DateTime(v.AsDateTime());
    case TZEKFieldType::Boolean:
      if (v.Kind() == TZEKValueKind::Boolean) return v;
      return TZEKValue::Bool(v.AsBoolean());
    case TZEKFieldType::DataSet:
      throw EZEKConvertError("嵌套数据集字段没有普通值");
  }
  return v;
}

}  // namespace zek
