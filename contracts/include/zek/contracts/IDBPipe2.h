#pragma once
// The SQL pipe, write side: one INSERT, UPDATE or DELETE statement on a ZEK_ table.
#include <cstdint>
#include <string>
#include <tuple>

#include "zek/foundation/qxMarshal.h"

namespace zek {

class IDBPipe2 {
public:
  static constexpr const char* kInterfaceName = "IDBPipe2";

  virtual ~IDBPipe2() = default;
  // The number of rows the statement changed; failures raise.
  virtual int32_t ExecSQL(const std::string& context, const std::string& statement) = 0;

  static constexpr auto Methods() {
    return std::tuple{
        TqxMethod<&IDBPipe2::ExecSQL>{"ExecSQL"},
    };
  }
};

}  // namespace zek
