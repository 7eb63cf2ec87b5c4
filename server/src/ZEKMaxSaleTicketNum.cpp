/*
 * Answers how many tickets one order may hold: the requested count when it fits the limit for the
 * caller's node, group and product, otherwise that limit negated.
 */
#include "zek/server/ZEKMaxSaleTicketNum.h"

#include "zek/contracts/IMaxSaleTicketNum.h"
#include "zek/foundation/cp936text.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKSaleChecks.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

using TMaxSaleTicketNum_serv = TqxContractServant<IMaxSaleTicketNum>;
using TMaxSaleTicketNum_stub = TqxContractStub<IMaxSaleTicketNum>;

class TZEKMaxSaleTicketNum : public TMaxSaleTicketNum_serv {
public:
  explicit TZEKMaxSaleTicketNum(TZEKSessions& sessions) : sessions_(sessions) {}
  int32_t GetAllowedTicketNum(const std::string& context, int32_t seatCount, const std::string& productCode) override;

private:
  TZEKSessions& sessions_;
};

int32_t TZEKMaxSaleTicketNum::GetAllowedTicketNum(const std::string& context, int32_t seatCount,
                                                  const std::string& productCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  // Without this check a count of -3 would pass the limit comparison below and come back as 1.
  if (seatCount < 0) throw EZEKServerError("票张数量不能为负数");
  const std::optional<std::int64_t> most = ZEKMaxTicketsPerOrder(db, caller.nodeCode, productCode, caller.groupCode);
  // A count of 0 is always allowed; the answer must still be positive.
  const int32_t allowed = seatCount > 0 ? seatCount : 1;
  if (!most || seatCount <= *most) return allowed;
  // The sign marks the refusal and the size carries the limit: 6 seats against a limit of 4 give
  // -4.
  return static_cast<int32_t>(-*most);
}

// Call before Start, since connection threads read the servant map without a lock. The factory
// captures a reference, so sessions must outlive its use by the server.
void ZEKInstallMaxSaleTicketNum(TZEKORBServer& server, TZEKSessions& sessions) {
  TMaxSaleTicketNum_stub::RegisterStub();
  server.SetServantClass(IMaxSaleTicketNum::kInterfaceName, [&sessions] { return std::make_unique<TZEKMaxSaleTicketNum>(sessions); });
}

}  // namespace zek
