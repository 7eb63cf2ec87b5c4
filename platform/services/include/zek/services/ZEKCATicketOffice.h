/*
 * Takes a box-office sale through its server calls: reading seats and sale classes, creating an
 * order or booking, accounting or releasing it, and fetching ticket data. The client-access class
 * converts between byte strings and packets with two private helpers, and its proxy makes the
 * remote call. No sale state is kept between calls, so the caller holds the order code and passes
 * it to each later step. Code that needs the contract itself can get the proxy through Service().
 */
#pragma once
// The box office's sale service ("ITicketOffice" on the server). Every call sends the
// login context text and raises with the server's text when the server refuses.
// Packets and change sets are the bytes a client data set takes and gives (SetData,
// Delta); an empty text is no packet.
#include <cstdint>
#include <optional>
#include <string>

#include "zek/contracts/ITicketOffice.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

// Arguments are forwarded in the contract's order, which is not uniform across methods, so check
// the order before adding a call. The override on each method ties its signature to ITicketOffice
// at compile time.
class TTicketOffice_proxy : public TqxContractProxy<ITicketOffice> {
public:
  using TqxContractProxy::TqxContractProxy;

  // The section code precedes the product code here, the reverse of CreateOrderAndBooking. Both
  // are texts, so a mix-up compiles.
  TqxPacket GetSeat(const std::string& context, const std::string& sectionCode,
                    const std::string& productCode) override {
    return Call<&ITicketOffice::GetSeat>(context, sectionCode, productCode);
  }
  TqxPacket GetSaleClass(const std::string& context, const std::string& productCode) override {
    return Call<&ITicketOffice::GetSaleClass>(context, productCode);
  }
  TqxPacket GetProductPrivilege(const std::string& context, const std::string& productCode) override {
    return Call<&ITicketOffice::GetProductPrivilege>(context, productCode);
  }
  // The booking flag comes before the context; in the other methods the context is first.
  TqxPacket CreateOrderAndBooking(bool isBooking, const std::string& context, const std::string& productCode,
                                  const std::string& sectionCode, int32_t seatCount,
                                  const TqxPacket& seatChanges) override {
    return Call<&ITicketOffice::CreateOrderAndBooking>(isBooking, context, productCode, sectionCode, seatCount,
                                                       seatChanges);
  }
  bool ReleaseSeat(const std::string& context, const std::string& orderCode) override {
    return Call<&ITicketOffice::ReleaseSeat>(context, orderCode);
  }
  bool SaleAccount(const std::string& context, const std::string& saleType, const std::string& sortCode,
                   const std::string& orderCode, const TqxPacket& order, const TqxPacket& money) override {
    return Call<&ITicketOffice::SaleAccount>(context, saleType, sortCode, orderCode, order, money);
  }
  bool ISAccountFail(const std::string& context, const std::string& orderCode) override {
    return Call<&ITicketOffice::ISAccountFail>(context, orderCode);
  }
  // The product code is optional so that a call without one stays distinct from a call with an
  // empty one. The other texts are always sent.
  TqxPacket OutputTicket(const std::string& context, const std::string& seatCode, const std::string& outputKind,
                         const std::string& giftFlag, const std::string& saleClassCode,
                         const std::optional<std::string>& productCode) override {
    return Call<&ITicketOffice::OutputTicket>(context, seatCode, outputKind, giftFlag, saleClassCode, productCode);
  }
  TqxPacket GetTicketInfo(const std::string& context, const std::string& orderCode,
                          const std::string& seatCode) override {
    return Call<&ITicketOffice::GetTicketInfo>(context, orderCode, seatCode);
  }
  bool SaveFreeBookInfo(const std::string& context, const std::string& saleType, const std::string& sortCode,
                        const std::string& orderCode, const TqxPacket& order) override {
    return Call<&ITicketOffice::SaveFreeBookInfo>(context, saleType, sortCode, orderCode, order);
  }
};

class TCATicketOffice {
public:
  // On the shell's broker client unless another is given; the client must outlive this.
  explicit TCATicketOffice(TqxORBClient& client = ZEKBrokerClient()) : proxy_(&client) {}

  std::string GetSeat(const std::string& context, const std::string& sectionCode, const std::string& productCode) {
    return Bytes(proxy_.GetSeat(context, sectionCode, productCode));
  }
  std::string GetSaleClass(const std::string& context, const std::string& productCode) {
    return Bytes(proxy_.GetSaleClass(context, productCode));
  }
  std::string GetProductPrivilege(const std::string& context, const std::string& productCode) {
    return Bytes(proxy_.GetProductPrivilege(context, productCode));
  }
  // A packet without rows: the seats are no longer free.
  std::string CreateOrderAndBooking(bool isBooking, const std::string& context, const std::string& productCode,
                                    const std::string& sectionCode, int32_t seatCount, const std::string& seatChanges) {
    // The packet made from seatChanges is a temporary that lives until the whole call has
    // finished, so the proxy can take it by reference.
    return Bytes(proxy_.CreateOrderAndBooking(isBooking, context, productCode, sectionCode, seatCount,
                                              Packet(seatChanges)));
  }
  bool ReleaseSeat(const std::string& context, const std::string& orderCode) {
    return proxy_.ReleaseSeat(context, orderCode);
  }
  bool SaleAccount(const std::string& context, const std::string& saleType, const std::string& sortCode,
                   const std::string& orderCode, const std::string& order, const std::string& money) {
    // Order and money are converted independently, so one may be empty while the other carries
    // data.
    return proxy_.SaleAccount(context, saleType, sortCode, orderCode, Packet(order), Packet(money));
  }
  bool ISAccountFail(const std::string& context, const std::string& orderCode) {
    return proxy_.ISAccountFail(context, orderCode);
  }
  std::string OutputTicket(const std::string& context, const std::string& seatCode, const std::string& outputKind,
                           const std::string& giftFlag, const std::string& saleClassCode,
                           const std::string& productCode) {
    // The text converts to a filled optional, even when it is empty: passing "" sends an empty
    // product code, not an absent one. To send none, use the overload with one argument fewer.
    return Bytes(proxy_.OutputTicket(context, seatCode, outputKind, giftFlag, saleClassCode, productCode));
  }
  // The earlier sale window's form: four texts after the context, no product code.
  std::string OutputTicket(const std::string& context, const std::string& seatCode, const std::string& outputKind,
                           const std::string& giftFlag, const std::string& saleClassCode) {
    // The argument count alone picks this overload: context plus four texts lands here, context
    // plus five lands above. std::nullopt marks the product code as absent.
    return Bytes(proxy_.OutputTicket(context, seatCode, outputKind, giftFlag, saleClassCode, std::nullopt));
  }
  std::string GetTicketInfo(const std::string& context, const std::string& orderCode, const std::string& seatCode) {
    return Bytes(proxy_.GetTicketInfo(context, orderCode, seatCode));
  }
  bool SaveFreeBookInfo(const std::string& context, const std::string& saleType, const std::string& sortCode,
                        const std::string& orderCode, const std::string& order) {
    return proxy_.SaveFreeBookInfo(context, saleType, sortCode, orderCode, Packet(order));
  }

  // Gives the proxy as the contract interface, for code written against ITicketOffice. Calls made
  // this way skip Bytes and Packet, so the caller handles packets and isNull itself. The reference
  // is valid only while this object lives.
  ITicketOffice& Service() { return proxy_; }

private:
  // Tests the null flag first, so a null packet gives an empty string whatever its bytes hold. A
  // non-null packet with empty bytes gives the same result, and callers cannot tell the two apart.
  static std::string Bytes(const TqxPacket& packet) { return packet.isNull ? std::string() : packet.bytes; }
  // The reverse of Bytes: "" gives a default-constructed packet, while "ab" gives
  // TqxPacket::Of("ab"). Used for the seat changes, order and money arguments.
  static TqxPacket Packet(const std::string& bytes) { return bytes.empty() ? TqxPacket{} : TqxPacket::Of(bytes); }

  TTicketOffice_proxy proxy_;
};

}  // namespace zek
