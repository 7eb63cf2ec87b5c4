#pragma once
// The SQL pipe's write side, server end.
#include <cstdint>
#include <string>

#include "zek/contracts/IDBPipe2.h"

namespace zek {

using TDBPipe2_serv = TqxContractServant<IDBPipe2>;
using TDBPipe2_stub = TqxContractStub<IDBPipe2>;

// Exactly one INSERT, UPDATE or DELETE on a ZEK_ table, on the connection's database.
class TZEKDBPipe2 : public TDBPipe2_serv {
public:
  int32_t ExecSQL(const std::string& context, const std::string& statement) override;
};

}  // namespace zek
