#include "zek/server/ZEKSaleSortShow.h"

#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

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

}  // namespace zek
