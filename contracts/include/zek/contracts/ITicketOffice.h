#pragma once
// The box office's sale service: seats, sale classes and rights of a product; creating an
// order with its seats, settling it, releasing it; tickets and bookings. Packets and
// change sets are the client data set's bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "zek/foundation/qxMarshal.h"

namespace zek {

class ITicketOffice {
public:
  static constexpr const char* kInterfaceName = "ITicketOffice";

  virtual ~ITicketOffice() = default;
  // The seat rows of one section of a product.
  virtual TqxPacket GetSeat(const std::string& context, const std::string& sectionCode,
                            const std::string& productCode) = 0;
  // The product's sale classes, each with its privilege and price-level rows nested.
  virtual TqxPacket GetSaleClass(const std::string& context, const std::string& productCode) = 0;
  // The product's right rows that concern the caller, with the product's STATUS.
  virtual TqxPacket GetProductPrivilege(const std::string& context, const std::string& productCode) = 0;
  // Takes the seats of the change set into a new order (a sale or a booking); a packet
  // without rows when any of them was taken meanwhile. The context comes second here.
  virtual TqxPacket CreateOrderAndBooking(bool isBooking, const std::string& context, const std::string& productCode,
                                          const std::string& sectionCode, int32_t seatCount,
                                          const TqxPacket& seatChanges) = 0;
  // Frees the seats of an order that was not settled.
  virtual bool ReleaseSeat(const std::string& context, const std::string& orderCode) = 0;
  // Settles an order; true when it is settled.
  virtual bool SaleAccount(const std::string& context, const std::string& saleType, const std::string& sortCode,
                           const std::string& orderCode, const TqxPacket& order, const TqxPacket& money) = 0;
  // True while the order is not settled.
  virtual bool ISAccountFail(const std::string& context, const std::string& orderCode) = 0;
  // The ticket-data row of one seat of a settled order; the product code is left out by
  // the earlier sale window.
  virtual TqxPacket OutputTicket(const std::string& context, const std::string& seatCode,
                                 const std::string& outputKind, const std::string& giftFlag,
                                 const std::string& saleClassCode, const std::optional<std::string>& productCode) = 0;
  // The ticket rows of a seat of an order; none when it has no ticket.
  virtual TqxPacket GetTicketInfo(const std::string& context, const std::string& orderCode,
                                  const std::string& seatCode) = 0;
  // Saves a booking order with its price levels and customer.
  virtual bool SaveFreeBookInfo(const std::string& context, const std::string& saleType, const std::string& sortCode,
                                const std::string& orderCode, const TqxPacket& order) = 0;

  static constexpr auto Methods() {
    return std::tuple{
        TqxMethod<&ITicketOffice::GetSeat>{"GetSeat"},
        TqxMethod<&ITicketOffice::GetSaleClass>{"GetSaleClass"},
        TqxMethod<&ITicketOffice::GetProductPrivilege>{"GetProductPrivilege"},
        TqxMethod<&ITicketOffice::CreateOrderAndBooking>{"CreateOrderAndBooking"},
        TqxMethod<&ITicketOffice::ReleaseSeat>{"ReleaseSeat"},
        TqxMethod<&ITicketOffice::SaleAccount>{"SaleAccount"},
        TqxMethod<&ITicketOffice::ISAccountFail>{"ISAccountFail"},
        TqxMethod<&ITicketOffice::OutputTicket>{"OutputTicket"},
        TqxMethod<&ITicketOffice::GetTicketInfo>{"GetTicketInfo"},
        TqxMethod<&ITicketOffice::SaveFreeBookInfo>{"SaveFreeBookInfo"},
    };
  }
};

}  // namespace zek
