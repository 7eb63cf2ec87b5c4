#pragma once
// Field definitions of a client data set and of a data packet.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zek/data/ZEKValue.h"

namespace zek {

class TZEKClientDataSet;

enum class TZEKFieldType : std::uint8_t {
  String = 1,     // variable text, Size = maximum length in code page 936 bytes (0 = unlimited)
  FixedChar = 2,  // fixed-width text (stored unpadded), Size as above
  SmallInt = 3,   // 16-bit integer
  Integer = 4,    // 32-bit integer
  LargeInt = 5,   // 64-bit integer
  Float = 6,
  Currency = 7,   // four decimals
  DateTime = 8,
  Boolean = 9,
  Blob = 10,      // raw bytes
  Memo = 11,      // text without size limit
  DataSet = 12    // nested detail rows; Fields holds their definitions
};

// What a field is in the data set. Only Data fields travel in packets.
enum class TZEKFieldKind : std::uint8_t {
  Data,
  Calculated,    // computed by OnCalcFields whenever needed, never stored
  InternalCalc,  // computed by OnCalcFields, kept with the row (can be indexed)
  Lookup         // value of LookupResultField in LookupDataSet where LookupKeyFields = KeyFields
};

// How the server applies a change set to a field.
namespace ZEKProviderFlag {
constexpr std::uint8_t InUpdate = 1;  // written by UPDATE / INSERT
constexpr std::uint8_t InWhere = 2;   // compared in the WHERE clause of UPDATE / DELETE
constexpr std::uint8_t InKey = 4;     // part of the row's key
constexpr std::uint8_t Default = InUpdate | InWhere;
constexpr std::uint8_t Key = InUpdate | InWhere | InKey;
}  // namespace ZEKProviderFlag

struct TZEKFieldDef {
  std::string Name;
  TZEKFieldType Type = TZEKFieldType::String;
  int Size = 0;
  bool Required = false;
  bool ReadOnly = false;
  bool Visible = true;
  std::string DisplayLabel;  // empty: the name is shown
  std::uint8_t ProviderFlags = ZEKProviderFlag::Default;
  TZEKFieldKind Kind = TZEKFieldKind::Data;
  int DisplayWidth = 0;

  // Lookup fields: ";"-separated key fields of this set, of the lookup set, and the result field.
  TZEKClientDataSet* LookupDataSet = nullptr;
  std::string KeyFields;
  std::string LookupKeyFields;
  std::string LookupResultField;

  // Type DataSet: the definitions of the detail rows.
  std::vector<TZEKFieldDef> Fields;

  TZEKFieldDef() = default;
  TZEKFieldDef(std::string name, TZEKFieldType type, int size = 0, bool required = false)
      : Name(std::move(name)), Type(type), Size(size), Required(required) {}

  // Fluent set-up, e.g. TZEKFieldDef("SEATCODE", TZEKFieldType::Integer).Key().Label("座位").
  TZEKFieldDef& Label(std::string text) { DisplayLabel = std::move(text); return *this; }
  TZEKFieldDef& Key() { ProviderFlags = ZEKProviderFlag::Key; return *this; }
  TZEKFieldDef& Flags(std::uint8_t flags) { ProviderFlags = flags; return *this; }
  TZEKFieldDef& Hidden() { Visible = false; return *this; }
  TZEKFieldDef& MakeRequired(bool v = true) { Required = v; return *this; }
  TZEKFieldDef& MakeReadOnly(bool v = true) { ReadOnly = v; return *this; }
  TZEKFieldDef& Calculated() { Kind = TZEKFieldKind::Calculated; return *this; }
  TZEKFieldDef& InternalCalc() { Kind = TZEKFieldKind::InternalCalc; return *this; }
  TZEKFieldDef& Lookup(TZEKClientDataSet* dataSet, std::string keyFields, std::string lookupKeyFields,
                       std::string resultField) {
    Kind = TZEKFieldKind::Lookup;
    LookupDataSet = dataSet;
    KeyFields = std::move(keyFields);
    LookupKeyFields = std::move(lookupKeyFields);
    LookupResultField = std::move(resultField);
    return *this;
  }
  TZEKFieldDef& Nested(std::vector<TZEKFieldDef> detailFields) {
    Type = TZEKFieldType::DataSet;
    Fields = std::move(detailFields);
    return *this;
  }

  const std::string& ShownLabel() const { return DisplayLabel.empty() ? Name : DisplayLabel; }
  bool IsText() const {
    return Type == TZEKFieldType::String || Type == TZEKFieldType::FixedChar || Type == TZEKFieldType::Memo;
  }
};

// Field names compare without regard to ASCII letter case.
bool ZEKSameName(std::string_view a, std::string_view b);
// Index of the field named so, or -1.
int ZEKFindField(const std::vector<TZEKFieldDef>& fields, std::string_view name);
// Splits "A;B; C" into trimmed, non-empty names.
std::vector<std::string> ZEKSplitFieldNames(std::string_view names);
const char* ZEKFieldTypeName(TZEKFieldType type);

// Converts a value to the native kind of a field type (texts for text fields, Integer for
// the integer types, ...). Unassigned and null stay as they are; integer ranges are checked.
// Throws EZEKConvertError.
TZEKValue ZEKCoerce(const TZEKValue& value, TZEKFieldType type);
// Whether ZEKCoerce gives the value back as it is (so it need not be copied).
bool ZEKHasFieldKind(const TZEKValue& value, TZEKFieldType type);

}  // namespace zek
