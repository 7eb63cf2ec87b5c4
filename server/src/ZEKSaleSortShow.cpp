/*
 * Serves the list of sale sorts of the caller's node. GetData resolves the session to a caller
 * first, because the node code that limits the query comes from there and not from the client; the
 * install function registers the stub and the factory that makes the servants.
 */
#include "zek/server/ZEKSaleSortShow.h"

#include <string>

#include "zek/contracts/ISaleSortShow.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

namespace {

using TSaleSortShow_serv = TqxContractServant<ISaleSortShow>;
using TSaleSortShow_stub = TqxContractStub<ISaleSortShow>;

class TZEKSaleSortShow : public TSaleSortShow_serv {
public:
  explicit TZEKSaleSortShow(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket GetData(const std::string& context) override;

private:
  // Borrowed from whoever installs the service; it must outlive the servant.
  TZEKSessions& sessions_;
};

}  // namespace

TqxPacket TZEKSaleSortShow::GetData(const std::string& context) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  return ZEKAnswerPacket(ZEKBuildPacket(db,
                                        {"SELECT NODECODE, OWNERCODE, SORTCODE, DISCOUNT, DOMAINCODE, CNAME, ENAME "
                                         "FROM ZEK_SALESORT WHERE NODECODE = :NODE ORDER BY SORTCODE",
                                         "",
                                         {}},
                                        {{"NODE", TZEKValue::Text(caller.nodeCode)}}));
}

// The lambda captures sessions by reference, so they must outlive the server's use of this
// factory.
void ZEKInstallSaleSortShow(TZEKORBServer& server, TZEKSessions& sessions) {
  TSaleSortShow_stub::RegisterStub();
  server.SetServantClass(ISaleSortShow::kInterfaceName, [&sessions] { return std::make_unique<TZEKSaleSortShow>(sessions); });
}

}  // namespace zek
