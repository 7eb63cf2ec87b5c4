#pragma once
// The sale-ticket core: settles orders and bookings, prints an order's tickets on a
// ticket-face control, and cancels bookings, for the order window, order handling and the
// draw-tickets window. The server's half is "ISaleTicketCore" (ZEKCASaleTicketCore.h).
//
// Printing: PrintOrderTickets and RePrintOrderTickets read the product's faces and print one
// ticket per unprinted seat of the seat list through the ticket output (ZEKTicketOutput.h:
// the face of the order's section, its fitted pictures), each with the ticket-data row the
// server puts out for that seat. The four print
// handlers are called synchronously, on the caller's thread: before all, before each
// ticket (with its full seat name), after each printed ticket, after all. A ticket that
// fails leaves its seat's printed flag false and the result is 2.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/domain/ticketface/ZEKTicketFace.h"
#include "zek/domain/sale/ZEKTicketOutput.h"
#include "zek/foundation/qxORB.h"
#include "zek/ui/ZEKDataSource.h"

namespace zek {

class ISaleTicketCoreIntf;

// 0 = success for all three.
enum TSaleAccount_Result : int {
  sarSuccess = 0,
  sarOrderUnknown = 1,     // no such order
  sarOrderHandled = 2,     // settled, printed or cancelled already
  sarAmountMismatch = 3,   // the order's price levels do not add up to its amount due
  sarPaymentShort = 4,     // the amount paid does not cover the amount due
  sarDueChanged = 6,       // the stored amount due is no longer the one passed
};
enum TPrintTicket_Result : int {
  ptrSuccess = 0,
  ptrFailed = 1,         // nothing printed: no face or no seats
  ptrSomeNotPrinted = 2  // the seat list's printed flags tell which
};
enum TCancelForeBook_Result : int {
  cfrSuccess = 0,
  cfrOrderUnknown = 1,
  cfrOrderHandled = 2,  // settled or printed: no longer cancelled
  cfrNoRight = 5,
};

std::string _ResultSaleTicketCoreMsg(TSaleAccount_Result result);
std::string _ResultSaleTicketCoreMsg(TPrintTicket_Result result);
std::string _ResultSaleTicketCoreMsg(TCancelForeBook_Result result);

// One seat of the seat list.
struct Tpt_SeatInfo {
  std::string SeatCode;
  bool Printed = false;
};

// The core's seat list: the seats of one order, in print order, with what BuildSeatInfoList
// was told of them.
class Tpt_SeatInfoList {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  Tpt_SeatInfo* GetItems(int index) { return &FItems.at(static_cast<size_t>(index)); }
  const Tpt_SeatInfo* GetItems(int index) const { return &FItems.at(static_cast<size_t>(index)); }
  void Clear() { FItems.clear(); }
  void Add(std::string seatCode) { FItems.push_back({std::move(seatCode), false}); }

  std::string ProductCode;
  std::string SaleClassCode;
  bool IsGift = false;

private:
  std::vector<Tpt_SeatInfo> FItems;
};

// The core's process-wide seat list.
Tpt_SeatInfoList* pt_SeatInfoList();

// One price-level row of a booking to settle, fields in the booking list's order.
struct Tpt_OrderInfo {
  std::string ProductCode;
  std::string OrderCode;
  double CreateTime = 0;
  std::string PriceLevel;
  std::string Price;      // as text
  std::string SeatCount;  // as text
  double Receivables = 0;
  std::string ClientLevel;
  std::string CName;
  std::string Tel;
  std::string DisCount;  // as text
  std::string CreateUser;
  std::string OrderStatus;
  std::string Payee;
  double GatheringTime = 0;
  std::string SaleClassCode;
  std::string IsGift;
  std::string UserRegType;
};

// Created and freed by the caller.
class Tpt_OrderInfoList {
public:
  void Add(const Tpt_OrderInfo& info) { FItems.push_back(info); }
  int Count() const { return static_cast<int>(FItems.size()); }
  const Tpt_OrderInfo& GetItems(int index) const { return FItems.at(static_cast<size_t>(index)); }
  void Clear() { FItems.clear(); }

private:
  std::vector<Tpt_OrderInfo> FItems;
};

using TSaleTicketCoreNotifyEvent = std::function<void(ISaleTicketCoreIntf* sender)>;
using TSaleTicketCoreTextEvent = std::function<void(const std::string& text)>;

// What the core's print runs are given: the option and the four handlers. The core is the
// process's; a package sets these only through TZEKSaleTicketCoreRun (ZEKSaleTicketCoreRun.h).
struct TSaleTicketCoreRunSettings {
  bool StopAtFirstFailure = true;
  TSaleTicketCoreNotifyEvent OnBeforePrintTickets;
  TSaleTicketCoreTextEvent OnBeforePrintATicket;
  TSaleTicketCoreNotifyEvent OnAfterPrintTickets;
  TSaleTicketCoreTextEvent OnAfterPrintATicket;
};

class ISaleTicketCoreIntf {
public:
  virtual ~ISaleTicketCoreIntf() = default;

  // Settles every order of the list (its rows grouped by order code; each order's rows'
  // Receivables make its payment); true when all were settled.
  virtual bool AccountForeBookOrders(const std::string& context, const Tpt_OrderInfoList& orders,
                                     const std::string& productOwnerGroup) = 0;
  virtual void GetOrderSeatInfo(const std::string& context, const std::string& orderCode, std::string& packet) = 0;
  virtual bool CancelBooking(const std::string& context, const std::string& orderCode) = 0;
  virtual void GetOrderSeats(const std::string& context, const std::string& orderCode, std::string& packet) = 0;
  virtual void GetSeatSection(const std::string& context, const std::string& seatCode, std::string& packet) = 0;
  virtual void GetIdentTypeBrief(const std::string& context, std::string& packet) = 0;
  virtual void GetSectionGroupCode(const std::string& context, const std::string& productCode,
                                   const std::string& sectionCode, std::string& code) = 0;
  virtual TSaleAccount_Result AccountSaleOrder(const std::string& context, const std::string& orderCode,
                                               const std::string& payModeCode, double receivables,
                                               const std::string& productOwnerGroup) = 0;
  // printTime: the time the order was handled ("YYYY-MM-DD hh:nn:ss"), empty when no
  // ticket came back.
  virtual TPrintTicket_Result PrintOrderTickets(const std::string& context, const std::string& productCode,
                                                const std::string& sectionCode, const std::string& sectionGroupCode,
                                                const std::string& saleClassCode, Tpt_SeatInfoList& seats,
                                                TZEKTicketFace& tf, std::string& printTime) = 0;
  // The unprinted seats of the list again; seats not of the order count as not printed.
  virtual TPrintTicket_Result RePrintOrderTickets(const std::string& context, const std::string& orderCode,
                                                  const std::string& productCode, const std::string& sectionCode,
                                                  const std::string& sectionGroupCode, const std::string& saleClassCode,
                                                  Tpt_SeatInfoList& seats, TZEKTicketFace& tf) = 0;
  virtual bool CanHandleOrder(const std::string& context, const std::string& productCode) = 0;
  virtual bool CanCancelOrder(const std::string& context, const std::string& productCode) = 0;
  virtual void BuildSeatInfoList(Tpt_SeatInfoList& seats, const std::vector<std::string>& seatCodes,
                                 const std::string& context, const std::string& productCode,
                                 const std::string& saleClassCode, bool isGift) = 0;
  virtual TCancelForeBook_Result CancelOrder(const std::string& context, const std::string& orderCode) = 0;
  // True (the default): a print run stops at the first ticket that fails, as the order
  // window prints. False: it goes on with the other seats.
  virtual void SetCoreOption(bool stopAtFirstFailure) = 0;
  virtual void SetOnAfterPrintATicket(TSaleTicketCoreTextEvent handler) = 0;
  virtual void SetOnAfterPrintTickets(TSaleTicketCoreNotifyEvent handler) = 0;
  virtual void SetOnBeforePrintATicket(TSaleTicketCoreTextEvent handler) = 0;
  virtual void SetOnBeforePrintTickets(TSaleTicketCoreNotifyEvent handler) = 0;
  // The option and handlers as they are now, so that a run can put them back.
  virtual TSaleTicketCoreRunSettings GetRunSettings() const = 0;
};

// The process-wide core, on the shell's broker client.
ISaleTicketCoreIntf* _SaleTicketCoreIntf();

// A core on another broker client (the client must outlive it).
std::unique_ptr<ISaleTicketCoreIntf> ZEKCreateSaleTicketCore(TqxORBClient& client);

}  // namespace zek
