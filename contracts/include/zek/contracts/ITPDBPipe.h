/*
 * Declares an abstract interface for reading and writing table data, together with a compile-time
 * table that pairs each of its methods with a text name. An implementer overrides the pure
 * virtuals, while code that works by name takes the pairs from Methods() and the interface's own
 * name from kInterfaceName.
 */
#pragma once
// The data pipe: query text in, data packet out; change set and table name in.
#include <cstdint>
#include <string>
#include <tuple>

#include "zek/foundation/qxMarshal.h"

namespace zek {

class ITPDBPipe {
public:
  static constexpr const char* kInterfaceName = "ITPDBPipe";

  virtual ~ITPDBPipe() = default;
  virtual TqxVariant GetData(const std::string& context, const std::string& query) = 0;
  virtual TqxVariant SetData(const std::string& context, const TqxVariant& delta, const std::string& tableName) = 0;
  // InsertData and InsertData2 have identical signatures, as do InsertData3 and InsertData4, so
  // swapping two of them in Methods() would still compile.
  virtual std::string InsertData(const std::string& a, const std::string& b, const std::string& c) = 0;
  virtual std::string InsertData2(const std::string& a, const std::string& b, const std::string& c) = 0;
  virtual std::string InsertData3(const std::string& a, const std::string& b, const std::string& c,
                                  const std::string& d, int32_t n, bool flag, const std::string& e) = 0;
  virtual std::string InsertData4(const std::string& a, const std::string& b, const std::string& c,
                                  const std::string& d, int32_t n, bool flag, const std::string& e) = 0;
  virtual TqxVariant GetMasterDetailData(const std::string& context, const std::string& masterQuery,
                                         const std::string& detailQuery, const std::string& detailFieldName) = 0;
  virtual std::string GeneratePKID(const std::string& a, const std::string& b, int32_t n) = 0;

  // The tuple is written by hand: a virtual left out of it still compiles but has no entry here.
  // SetData alone spells out a signature, putting TqxChangeSetText where the virtual takes a
  // TqxVariant, so a change to its parameters must be made there too.
  static constexpr auto Methods() {
    return std::tuple{
        TqxMethod<&ITPDBPipe::GetData>{"GetData"},
        // The change set travels as a String of raw bytes; the empty text means null.
        TqxMethod<&ITPDBPipe::SetData, TqxVariant(std::string, TqxChangeSetText, std::string)>{"SetData"},
        TqxMethod<&ITPDBPipe::InsertData>{"InsertData"},
        TqxMethod<&ITPDBPipe::InsertData2>{"InsertData2"},
        TqxMethod<&ITPDBPipe::InsertData3>{"InsertData3"},
        TqxMethod<&ITPDBPipe::InsertData4>{"InsertData4"},
        TqxMethod<&ITPDBPipe::GetMasterDetailData>{"GetMasterDetailData"},
        TqxMethod<&ITPDBPipe::GeneratePKID>{"GeneratePKID"},
    };
  }
};

}  // namespace zek
