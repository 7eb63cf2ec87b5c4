/*
 * Puts the seat, order, accounting and ticket requests of the sale-ticket core on the wire, one
 * server call per method. There is only a proxy here, so packets reach the user unconverted. It
 * keeps no current order: every call names its order, product or seat by code, and any sequence
 * between calls is up to the user.
 */
#pragma once
// The server side of the sale-ticket core ("ISaleTicketCore"). The core in platform/domain
// is its one user; failures raise with the server's text.
#include <string>

#include "zek/contracts/ISaleTicketCore.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

class TSaleTicketCore_proxy : public TqxContractProxy<ISaleTicketCore> {
public:
  using TqxContractProxy::TqxContractProxy;
  TqxPacket GetOrderSeatInfo(const std::string& context, const std::string& orderCode) override {
    return Call<&ISaleTicketCore::GetOrderSeatInfo>(context, orderCode);
  }
  bool CancelBooking(const std::string& context, const std::string& orderCode) override {
    return Call<&ISaleTicketCore::CancelBooking>(context, orderCode);
  }
  TqxPacket GetOrderSeats(const std::string& context, const std::string& orderCode) override {
    return Call<&ISaleTicketCore::GetOrderSeats>(context, orderCode);
  }
  // Seat codes are 32-bit numbers in this contract, whereas ITicketOffice takes them as text.
  TqxPacket GetSeatSection(const std::string& context, int32_t seatCode) override {
    return Call<&ISaleTicketCore::GetSeatSection>(context, seatCode);
  }
  TqxPacket GetIdentTypeBrief(const std::string& context) override {
    return Call<&ISaleTicketCore::GetIdentTypeBrief>(context);
  }
  // The product code comes before the section code. Both are texts, so the compiler accepts them
  // swapped.
  std::string GetSectionGroupCode(const std::string& context, const std::string& productCode,
                                  const std::string& sectionCode) override {
    return Call<&ISaleTicketCore::GetSectionGroupCode>(context, productCode, sectionCode);
  }
  // The amount paid comes before the receivables. Both are doubles, so a swapped pair compiles
  // without complaint.
  int32_t AccountOrder(const std::string& context, const std::string& orderCode, const std::string& payModeCode,
                       double paid, double receivables) override {
    return Call<&ISaleTicketCore::AccountOrder>(context, orderCode, payModeCode, paid, receivables);
  }
  TqxPacket OutputSeatTicket(const std::string& context, const std::string& productCode, int32_t seatCode,
                             const std::string& saleClassCode, bool isGift) override {
    return Call<&ISaleTicketCore::OutputSeatTicket>(context, productCode, seatCode, saleClassCode, isGift);
  }
  bool CanHandleOrder(const std::string& context, const std::string& productCode) override {
    return Call<&ISaleTicketCore::CanHandleOrder>(context, productCode);
  }
  bool CanCancelOrder(const std::string& context, const std::string& productCode) override {
    return Call<&ISaleTicketCore::CanCancelOrder>(context, productCode);
  }
  // The result is a number, unlike the bool of CancelBooking, so the two cannot be tested the same
  // way.
  int32_t CancelOrder(const std::string& context, const std::string& orderCode) override {
    return Call<&ISaleTicketCore::CancelOrder>(context, orderCode);
  }
  // Takes only the amount paid; unlike AccountOrder, it sends neither a pay mode nor receivables.
  int32_t AccountForeBookOrder(const std::string& context, const std::string& orderCode, double paid) override {
    return Call<&ISaleTicketCore::AccountForeBookOrder>(context, orderCode, paid);
  }
};

}  // namespace zek
