#pragma once
// The SQL pipe's write side, server end: interface "IDBPipe2", method "ExecSQL"
// (String context, String statement) -> Integer, the number of rows changed.
#include <cstdint>
#include <string>

#include "zek/foundation/qxMarshal.h"

namespace zek {

inline constexpr const char* kDBPipe2ServerInterfaceName = "IDBPipe2";

class TDBPipe2_serv : public TqxORBServant {
public:
  virtual int32_t ExecSQL(const std::string& context, const std::string& statement) = 0;
};

class TDBPipe2_stub : public TqxTypedStub<TDBPipe2_serv> {
public:
  static void RegisterStub() {
    qxRegisterStub(kDBPipe2ServerInterfaceName, [] { return std::make_unique<TDBPipe2_stub>(); });
  }

protected:
  const MethodTable& Table() const override {
    static const MethodTable table = [] {
      MethodTable t;
      Method(t, "ExecSQL", &TDBPipe2_serv::ExecSQL);
      return t;
    }();
    return table;
  }
};

// Exactly one INSERT, UPDATE or DELETE on a ZEK_ table, on the connection's database.
class TZEKDBPipe2 : public TDBPipe2_serv {
public:
  int32_t ExecSQL(const std::string& context, const std::string& statement) override;
};

}  // namespace zek
