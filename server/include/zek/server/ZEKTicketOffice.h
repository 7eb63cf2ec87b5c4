#pragma once
// The box office's sale service on the server ("ITicketOffice"): seats, sale classes and
// rights of a product; orders with their seats, settlement, release; tickets; bookings.
// Seats are taken in one transaction that checks each seat's original state, so a seat
// is never sold twice; every call needs a live session whose context names its node and
// user, and only that node's rows are served.
#include <string>

#include "zek/contracts/ITicketOffice.h"
#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

using TTicketOffice_serv = TqxContractServant<ITicketOffice>;
using TTicketOffice_stub = TqxContractStub<ITicketOffice>;

class TZEKTicketOffice : public TTicketOffice_serv {
public:
  explicit TZEKTicketOffice(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket GetSeat(const std::string& context, const std::string& sectionCode,
                    const std::string& productCode) override;
  TqxPacket GetSaleClass(const std::string& context, const std::string& productCode) override;
  TqxPacket GetProductPrivilege(const std::string& context, const std::string& productCode) override;
  TqxPacket CreateOrderAndBooking(bool isBooking, const std::string& context, const std::string& productCode,
                                  const std::string& sectionCode, int32_t seatCount,
                                  const TqxPacket& seatChanges) override;
  bool ReleaseSeat(const std::string& context, const std::string& orderCode) override;
  bool SaleAccount(const std::string& context, const std::string& saleType, const std::string& sortCode,
                   const std::string& orderCode, const TqxPacket& order, const TqxPacket& money) override;
  bool ISAccountFail(const std::string& context, const std::string& orderCode) override;
  TqxPacket OutputTicket(const std::string& context, const std::string& seatCode, const std::string& outputKind,
                         const std::string& giftFlag, const std::string& saleClassCode,
                         const std::optional<std::string>& productCode) override;
  TqxPacket GetTicketInfo(const std::string& context, const std::string& orderCode,
                          const std::string& seatCode) override;
  bool SaveFreeBookInfo(const std::string& context, const std::string& saleType, const std::string& sortCode,
                        const std::string& orderCode, const TqxPacket& order) override;

private:
  TZEKServiceCaller Caller(const std::string& context);

  TZEKSessions& sessions_;
};

// Registers the stub and serves "ITicketOffice" on the server.
void ZEKInstallTicketOffice(TZEKORBServer& server, TZEKSessions& sessions);

}  // namespace zek
