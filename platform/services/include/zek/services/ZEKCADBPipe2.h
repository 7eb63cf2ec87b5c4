#pragma once
// The SQL pipe, write side: one INSERT, UPDATE or DELETE statement on a ZEK_ table.
// On the wire: interface "IDBPipe2", method "ExecSQL" (String context, String statement)
// -> Integer, the number of rows the statement changed.
#include <cstdint>
#include <string>

#include "zek/contracts/IDBPipe2.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

class TDBPipe2_proxy : public TqxContractProxy<IDBPipe2> {
public:
  using TqxContractProxy::TqxContractProxy;
  int32_t ExecSQL(const std::string& context, const std::string& statement) override {
    return Call<&IDBPipe2::ExecSQL>(context, statement);
  }
};

class TCADBPipe2 {
public:
  explicit TCADBPipe2(TqxORBClient& client = ZEKBrokerClient()) : pipe_(&client) {}

  // The number of rows the statement changed; failures raise.
  int32_t ExecSQL(const std::string& context, const std::string& statement) {
    return pipe_.ExecSQL(context, statement);
  }

private:
  TDBPipe2_proxy pipe_;
};

}  // namespace zek
