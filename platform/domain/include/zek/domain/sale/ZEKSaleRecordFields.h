#pragma once
// The sale's records (zek/contracts/ZEKSaleRecords.h) as the field definitions a workstation
// data set declares: types, sizes, provider flags, required and calculated fields as the
// table says. The records are the contracts'; their data-set form is the workstation's.
#include <string>
#include <vector>

#include "zek/contracts/ZEKSaleRecords.h"
#include "zek/data/ZEKClientDataSet.h"
#include "zek/data/ZEKFieldDef.h"

namespace zek {

inline TZEKFieldType ZEKFieldTypeOf(TZEKRecordType type) {
  switch (type) {
    case TZEKRecordType::Text: return TZEKFieldType::String;
    case TZEKRecordType::FixedText: return TZEKFieldType::FixedChar;
    case TZEKRecordType::Int16: return TZEKFieldType::SmallInt;
    case TZEKRecordType::Int32: return TZEKFieldType::Integer;
    case TZEKRecordType::Float:
    case TZEKRecordType::Money: return TZEKFieldType::Float;
    case TZEKRecordType::DateTime: return TZEKFieldType::DateTime;
    case TZEKRecordType::Nested: return TZEKFieldType::DataSet;
  }
  return TZEKFieldType::String;
}

// Nested fields come without their detail definitions (the packet brings them).
inline std::vector<TZEKFieldDef> ZEKRecordFieldDefs(TZEKRecord record) {
  std::vector<TZEKFieldDef> defs;
  defs.reserve(record.size());
  for (const TZEKRecordField& f : record) {
    TZEKFieldDef def(std::string(f.name), ZEKFieldTypeOf(f.type), f.size, f.Required());
    def.Flags(f.ProviderFlags());
    if (f.Calculated()) def.Calculated();
    defs.push_back(std::move(def));
  }
  return defs;
}

// Declares a data set's fields as the record has them.
inline void ZEKAddRecordFields(TZEKClientDataSet& ds, TZEKRecord record) {
  for (const TZEKFieldDef& def : ZEKRecordFieldDefs(record)) ds.AddField(def);
}

}  // namespace zek
