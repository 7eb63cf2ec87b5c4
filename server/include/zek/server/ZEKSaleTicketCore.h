/*
 * Declares the servant and stub types of the ISaleTicketCore contract; the servant's only own
 * state is a reference to the shared sessions. The rules in ZEKCallRules.cpp find the order, seat
 * or product by argument position, counting context as 0, so reordering parameters would check the
 * wrong value.
 */
#pragma once
// "ISaleTicketCore": what the workstation's sale-ticket core asks of the server, for the
// caller's node only. Settlement, ticket output and cancellation are ZEKOrderTickets'.
#include <string>

#include "zek/contracts/ISaleTicketCore.h"
#include "zek/server/ZEKLogin.h"

namespace zek {

using TSaleTicketCore_serv = TqxContractServant<ISaleTicketCore>;
using TSaleTicketCore_stub = TqxContractStub<ISaleTicketCore>;

class TZEKSaleTicketCore : public TSaleTicketCore_serv {
public:
  explicit TZEKSaleTicketCore(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket GetOrderSeatInfo(const std::string& context, const std::string& orderCode) override;
  // Without right "4" this call is refused with an error, while CancelOrder answers
  // kZEKCoreNoRight.
  bool CancelBooking(const std::string& context, const std::string& orderCode) override;
  TqxPacket GetOrderSeats(const std::string& context, const std::string& orderCode) override;
  TqxPacket GetSeatSection(const std::string& context, int32_t seatCode) override;
  TqxPacket GetIdentTypeBrief(const std::string& context) override;
  std::string GetSectionGroupCode(const std::string& context, const std::string& productCode,
                                  const std::string& sectionCode) override;
  int32_t AccountOrder(const std::string& context, const std::string& orderCode, const std::string& payModeCode,
                       double paid) override;
  // The rule looks up seatCode (argument 2): right "1" or "3" is needed, and "3" when another
  // group created the seat's order.
  TqxPacket OutputSeatTicket(const std::string& context, const std::string& productCode, int32_t seatCode,
                             const std::string& saleClassCode, bool isGift) override;
  bool CanHandleOrder(const std::string& context, const std::string& productCode) override;
  bool CanCancelOrder(const std::string& context, const std::string& productCode) override;
  int32_t CancelOrder(const std::string& context, const std::string& orderCode) override;
  int32_t AccountForeBookOrder(const std::string& context, const std::string& orderCode, double paid) override;

private:
  // Not owned: the sessions must outlive this servant.
  TZEKSessions& sessions_;
};

}  // namespace zek
