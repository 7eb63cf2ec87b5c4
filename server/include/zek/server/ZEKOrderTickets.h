#pragma once
// The server's order layer: the one reader of an order; creating an order with its seats;
// and settling orders, saving bookings, putting out tickets and cancelling unsettled
// orders, the one place the server changes an order's state after its seats were taken.
// Each of those runs in one transaction of its own (BEGIN IMMEDIATE) and changes nothing
// when it refuses; the ...InTransaction, column and level writers run inside the caller's.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zek/contracts/ZEKSaleRecords.h"
#include "zek/data/ZEKMoney.h"
#include "zek/data/ZEKPacket.h"
#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

// Unsettled: the seats are taken (or booked) and no money was taken yet.
inline constexpr const char* kZEKUnsettledStatuses = "'N', 'B', 'P'";

// An order as the server reads it; the one reader of the order row.
struct TZEKOrder {
  std::string code;
  std::string productCode;
  std::string sectionCode;
  TZEKOrderStatus status = TZEKOrderStatus::New;
  bool isForeBook = false;
  bool handled = false;  // ORDERHANDLERTIME set: settled, released, or a booking that was saved
  bool isGift = false;
  bool printPrice = false;
  std::int64_t seatCount = 0;
  TZEKMoney receivables = 0;
  std::string saleClassCode;

  bool Settled() const { return ZEKSettled(status); }
  bool Unsettled() const { return ZEKUnsettled(status); }
  // Seats held and nothing settled or saved yet: the order may still be settled or released.
  bool Open() const { return (status == TZEKOrderStatus::New || status == TZEKOrderStatus::Booked) && !handled; }
};

// The order of that code in the node; none for an unknown code or another node's order.
std::optional<TZEKOrder> ZEKFindOrder(TZEKDatabase& db, const std::string& nodeCode, const std::string& orderCode);
// The same; refuses an unknown order ("订单 … 不存在").
TZEKOrder ZEKLoadOrder(TZEKDatabase& db, const std::string& nodeCode, const std::string& orderCode);

// Refuses an amount due that is not its price levels' sum.
void ZEKCheckOrderAmount(TZEKMoney receivables, TZEKMoney levels);

// A seat as the workstation saw it when it took it.
struct TZEKSeatClaim {
  std::int64_t seatCode = 0;
  std::string status;
  TZEKValue kind, x, y;
};

struct TZEKNewOrder {
  std::string orderCode;  // empty: the node's next order number
  std::string domainCode;
  std::string productCode;
  std::string sectionCode;
  std::vector<TZEKSeatClaim> seats;
  bool isBooking = false;
  std::string saleClassCode;  // empty: none yet
  bool isGift = false;
};

// Creates an order of the caller (status "B") holding the claimed seats, its amount due at
// the product's face prices, in the caller's write transaction (ZEKWrite), which commits
// it. A seat is taken only as it was claimed: free, of the same kind and place; when one is
// not, the answer is empty and the caller must roll back (seats before it were taken).
// Refuses a section the product lacks and a seat outside the section.
std::string ZEKCreateOrderInTransaction(TZEKDatabase& db, const TZEKServiceCaller& caller, const TZEKNewOrder& order);
// The same in a write transaction of its own.
std::string ZEKCreateOrder(TZEKDatabase& db, const TZEKServiceCaller& caller, const TZEKNewOrder& order);

// A price level of an order, as the order window fills it.
struct TZEKOrderLevel {
  std::string level;
  std::int64_t seats = 0;
  TZEKValue discount;  // percent; null: none
  TZEKMoney price = 0, ticketPrice = 0, total = 0;
  std::string printOriginal;  // empty: "N"
};

// Replaces the order's price-level rows, inside the caller's write transaction.
void ZEKWriteOrderLevels(TZEKDatabase& db, const std::string& nodeCode, const std::string& orderCode,
                         const std::vector<TZEKOrderLevel>& levels);
// Drops the order's rows of one of its detail tables (a fixed name of ours), before they
// are written anew.
void ZEKDeleteOrderRows(TZEKDatabase& db, const char* table, const std::string& nodeCode, const std::string& orderCode);

// Columns of an order's row or of its detail rows as a window fills them in: fields of a
// sale record (zek/contracts/ZEKSaleRecords.h), one value each, in the fields' order. A
// text is stored trimmed at the right, an empty one as NULL; a required text (a code or a
// name) trimmed and never NULL. A null number or amount is NULL, or 0 when required; an
// amount is stored to the ten-thousandth.
// Writes such columns of the order's row, inside the caller's write transaction. The
// order's status is not among them: it changes only by the order layer's own functions.
void ZEKWriteOrderColumns(TZEKDatabase& db, const std::string& nodeCode, const std::string& orderCode,
                          TZEKRecord fields, const std::vector<TZEKValue>& values);
// Adds rows of such columns to one of the order's detail tables (a fixed name of ours),
// inside the caller's write transaction.
void ZEKInsertOrderRows(TZEKDatabase& db, const char* table, TZEKRecord fields,
                        const std::vector<std::vector<TZEKValue>>& rows);

// Marks a booking of the caller's node as saved: status "B", the user who saved it and the
// time (ORDERHANDLERUSER, ORDERHANDLERTIME), inside the caller's write transaction. The
// caller has checked that the booking is open.
void ZEKSaveBookingInTransaction(TZEKDatabase& db, const TZEKServiceCaller& caller, const std::string& orderCode);

// The next number of a node's named counter, inside the caller's write transaction.
std::int64_t ZEKNextNumber(TZEKDatabase& db, const std::string& nodeCode, const std::string& name);

enum class TZEKSettleResult {
  Settled,
  UnknownOrder,    // no order of that code in the caller's node
  NotUnsettled,    // settled, printed or cancelled already
  AmountMismatch,  // the level rows' TOTALPRICE do not add up to RECEIVABLES
  PaymentShort,    // the payments do not cover RECEIVABLES
  DueChanged,      // RECEIVABLES is not the amount due the clerk was shown
};

struct TZEKOrderPayment {
  std::string payModeCode;
  TZEKMoney amount = 0;
  std::string creditCardStyleCode;  // empty: none (stored as NULL)
  std::string creditCardCode;
};

// Settles an unsettled order of the caller's node: records the new payments, checks that
// the level rows add up to the amount due and the payments cover it, sets status "A", the
// payee and ORDERHANDLERTIME, and adds the amount due to the caller's sale-point money for
// the product's owner group. The order's pay mode becomes the first payment's. With shownDue
// (the amount due the clerk was shown), an order whose stored amount due differs is left
// as it is (DueChanged).
TZEKSettleResult ZEKSettleOrder(TZEKDatabase& db, const TZEKServiceCaller& caller, const std::string& orderCode,
                                const std::vector<TZEKOrderPayment>& payments,
                                std::optional<TZEKMoney> shownDue = std::nullopt);

// The same inside the caller's open write transaction, for a servant that writes more of
// the order in that transaction; the caller rolls back unless it answers Settled. An empty
// payModeCode leaves the order's pay mode as it is.
TZEKSettleResult ZEKSettleOrderInTransaction(TZEKDatabase& db, const TZEKServiceCaller& caller,
                                             const std::string& orderCode,
                                             const std::vector<TZEKOrderPayment>& payments,
                                             const std::string& payModeCode);

// The one wording of a refused settlement, for the services that raise it as an error.
[[noreturn]] void ZEKRefuseSettlement(TZEKDatabase& db, const std::string& nodeCode, const std::string& orderCode,
                                      TZEKSettleResult result);

struct TZEKTicketRequest {
  std::string productCode;  // empty: the seat's own product (the earlier sale window)
  std::int64_t seatCode = 0;
  std::string outputKind = "1";
  std::string saleClassCode;  // empty: the order's class
  bool isGift = false;
  // Rights on the seat's product of which the caller must hold one (none: not asked here),
  // and the refusal's text.
  std::string rights;
  std::string refusal;
};

// The ticket of a seat of a settled order of the caller's node, as the ticket-data row
// (ZEK_TICKET_SHOW): put out at the first call, with a serial of its product and a bar code
// of the node and 18 random digits, unique among all tickets; the same ticket at every
// later call. A gift (asked for, a gift order, or a gift seat "G") is worth 0 and marked
// "赠票"; a discounted level is marked like "8折"; the ticket mark is the sale class's name.
// The order becomes "O" when each of its seats has a ticket. Refuses (EZEKServerError) a
// seat without a settled order. One write transaction, the answer read before its commit.
TZEKPacket ZEKOutputSeatTicket(TZEKDatabase& db, const TZEKServiceCaller& caller, const TZEKTicketRequest& request);

// The ticket-data rows of an order's tickets (one seat's when seatCode is not 0).
TZEKPacket ZEKOrderTicketRows(TZEKDatabase& db, const std::string& nodeCode, const std::string& orderCode,
                              std::int64_t seatCode);

// Cancels an unsettled order of the caller's node and frees its seats ("C"; "U" for a web
// order). True also for an order cancelled already; false for a settled or printed one.
// Refuses an unknown order.
// With onlyUnhandled, also false for a booking that was saved (ORDERHANDLERTIME set).
bool ZEKCancelBooking(TZEKDatabase& db, const TZEKServiceCaller& caller, const std::string& orderCode,
                      bool onlyUnhandled = false);

}  // namespace zek
