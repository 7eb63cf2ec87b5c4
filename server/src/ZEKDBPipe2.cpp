/*
 * Runs a client's single writing statement through ZEKExecClientStatement and answers with the
 * number of changed rows, after reporting the call to a watch callback if one is set.
 */
#include "zek/server/ZEKDBPipe2.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <utility>

#include "zek/contracts/IDBPipe2.h"
#include "zek/server/ZEKAppServer.h"

namespace zek {

namespace {

class TZEKDBPipe2 : public TqxContractServant<IDBPipe2> {
public:
  explicit TZEKDBPipe2(TZEKPipeWatch watch) : FWatch(std::move(watch)) {}

  int32_t ExecSQL(const std::string& context, const std::string& statement) override {
    if (FWatch) FWatch("ExecSQL", context, statement, {});
    const std::int64_t changed = ZEKExecClientStatement(ZEKCallDatabase(*this), statement, ZEKCallCaller(*this));
    // The 64-bit count is capped, not cut: 3000000000 changed rows are reported as 2147483647
    // instead of a negative number.
    return changed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(changed);
  }

private:
  TZEKPipeWatch FWatch;
};

}  // namespace

void ZEKInstallDBPipe2(TZEKORBServer& server, TZEKPipeWatch watch) {
  TqxContractStub<IDBPipe2>::RegisterStub();
  server.SetServantClass(IDBPipe2::kInterfaceName, [watch] { return std::make_unique<TZEKDBPipe2>(watch); });
}

}  // namespace zek
