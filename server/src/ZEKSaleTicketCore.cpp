/*
 * Handles orders at the counter: shows their seats, settles or cancels them, puts out tickets and
 * answers the rights questions the dialogs ask. Each call resolves the context to a caller first,
 * and that caller's node limits the lookups made here. The money and seat changes themselves are
 * done by the order functions this code calls; what it adds is checking rights and status and
 * turning outcomes into the contract's result codes. Some methods throw on refusal while others
 * return a code, so a client must treat the two groups differently.
 */
#include "zek/server/ZEKSaleTicketCore.h"

#include <cmath>

#include "zek/contracts/ISaleTicketCore.h"
#include "zek/foundation/cp936text.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKOrderTickets.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

using TSaleTicketCore_serv = TqxContractServant<ISaleTicketCore>;
using TSaleTicketCore_stub = TqxContractStub<ISaleTicketCore>;

class TZEKSaleTicketCore : public TSaleTicketCore_serv {
public:
  explicit TZEKSaleTicketCore(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket GetOrderSeatInfo(const std::string& context, const std::string& orderCode) override;
  bool CancelBooking(const std::string& context, const std::string& orderCode) override;
  TqxPacket GetOrderSeats(const std::string& context, const std::string& orderCode) override;
  TqxPacket GetSeatSection(const std::string& context, int32_t seatCode) override;
  TqxPacket GetIdentTypeBrief(const std::string& context) override;
  std::string GetSectionGroupCode(const std::string& context, const std::string& productCode,
                                  const std::string& sectionCode) override;
  int32_t AccountOrder(const std::string& context, const std::string& orderCode, const std::string& payModeCode,
                       double paid, double receivables) override;
  TqxPacket OutputSeatTicket(const std::string& context, const std::string& productCode, int32_t seatCode,
                             const std::string& saleClassCode, bool isGift) override;
  bool CanHandleOrder(const std::string& context, const std::string& productCode) override;
  bool CanCancelOrder(const std::string& context, const std::string& productCode) override;
  int32_t CancelOrder(const std::string& context, const std::string& orderCode) override;
  int32_t AccountForeBookOrder(const std::string& context, const std::string& orderCode, double paid) override;

private:
  // Shared with whoever installed the service and not owned here; it must outlive the servant.
  TZEKSessions& sessions_;
};

namespace {

// An order of another node reads as one that does not exist.
std::string OrderProduct(TZEKDatabase& db, const std::string& node, const std::string& order) {
  return ZEKLoadOrder(db, node, order).productCode;
}


// Translates a settlement outcome into the number the client receives. The switch has no default,
// so a compiler can warn when an outcome is added; a value outside the list is reported as an
// order already handled, never as success.
int32_t ResultOf(TZEKSettleResult r) {
  switch (r) {
    case TZEKSettleResult::Settled: return kZEKCoreOk;
    case TZEKSettleResult::UnknownOrder: return kZEKCoreOrderUnknown;
    case TZEKSettleResult::NotUnsettled: return kZEKCoreOrderHandled;
    case TZEKSettleResult::AmountMismatch: return kZEKCoreAmountMismatch;
    case TZEKSettleResult::PaymentShort: return kZEKCorePaymentShort;
    case TZEKSettleResult::DueChanged: return kZEKCoreDueChanged;
  }
  return kZEKCoreOrderHandled;
}

}  // namespace

TqxPacket TZEKSaleTicketCore::GetOrderSeatInfo(const std::string& context, const std::string& orderCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string order = ZEKTrim(orderCode);
  // The product code is dropped: the call is made for the order lookup under the caller's node.
  // The query below would answer an unknown order with an empty packet, which looks just like an
  // order without seats.
  OrderProduct(db, caller.nodeCode, order);
  // Built on the first call and shared by later ones. The same list makes the SELECT and is
  // applied to the packet's fields afterwards, so the columns and their descriptions cannot drift
  // apart.
  static const std::vector<TZEKRecordField> kColumns = ZEKOrderSeatInfoRecord();
  TZEKPacket packet = ZEKBuildPacket(db,
                                     {"SELECT " + ZEKSelectList(kColumns) +
                                          " FROM ZEK_SEATINFO_SHOW WHERE NODECODE = :NODE AND ORDERCODE = :ORDERCODE "
                                          "ORDER BY PRICELEVEL, ROWNO, Y, X",
                                      "",
                                      {}},
                                     {{"NODE", TZEKValue::Text(caller.nodeCode)}, {"ORDERCODE", TZEKValue::Text(order)}});
  ZEKApplyRecord(packet.Fields, kColumns);
  return ZEKAnswerPacket(packet);
}

// Throws when the right is missing, but returns false for an order that cannot be cancelled as a
// booking. CancelOrder reports the same refusals as codes.
bool TZEKSaleTicketCore::CancelBooking(const std::string& context, const std::string& orderCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string order = ZEKTrim(orderCode);
  // The right is held per product, so the order has to be loaded before it can be checked.
  if (!ZEKCallerHoldsRight(db, caller, OrderProduct(db, caller.nodeCode, order), "4"))
    throw EZEKServerError("没有取消预订的权限");
  // Only a booking still to handle; one cancelled already is done ("cancel all" walks every
  // level row of an order). Status B only goes on to "A" or "C", which the cancellation's own
  // transaction sees. A sale under way is its clerk's, whatever rights the caller holds.
  const std::optional<TZEKOrder> booking = ZEKFindOrder(db, caller.nodeCode, order);
  if (!booking || !booking->isForeBook) return false;
  // A repeated cancel therefore succeeds without touching the order again, while any other status
  // than Booked gives false.
  if (booking->status != TZEKOrderStatus::Booked) return booking->status == TZEKOrderStatus::Cancelled;
  return ZEKCancelBooking(db, caller, order);
}

TqxPacket TZEKSaleTicketCore::GetOrderSeats(const std::string& context, const std::string& orderCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string order = ZEKTrim(orderCode);
  OrderProduct(db, caller.nodeCode, order);
  static const std::vector<TZEKRecordField> kColumns = ZEKOrderSeatRecord();
  // SELECTED is not read from the view: every seat goes out with the constant 'N', so the client
  // starts with none chosen.
  TZEKPacket packet = ZEKBuildPacket(db,
                                     {"SELECT " + ZEKSelectList(kColumns, {{"SELECTED", "'N' AS SELECTED"}}) +
                                          " FROM ZEK_SEAT_SHOW WHERE NODECODE = :NODE AND ORDERCODE = :ORDERCODE "
                                          "ORDER BY PRICELEVEL, ROWNO, Y, X",
                                      "",
                                      {}},
                                     {{"NODE", TZEKValue::Text(caller.nodeCode)}, {"ORDERCODE", TZEKValue::Text(order)}});
  ZEKApplyRecord(packet.Fields, kColumns);
  return ZEKAnswerPacket(packet);
}

// Finds the section by seat code alone; the product comes from the seat's own row. The join needs
// both product and section code, since a section is identified by the two together.
TqxPacket TZEKSaleTicketCore::GetSeatSection(const std::string& context, int32_t seatCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  TZEKPacket packet = ZEKBuildPacket(
      db,
      {"SELECT e.PRODUCTCODE, e.SECTIONCODE, e.CNAME, e.DESCRIPTION, e.BACKPIC, e.EXTRASTRING, e.STYLE, "
       "e.TTC_SECTIONGROUPCODE FROM ZEK_SEAT_SHOW s JOIN ZEK_SECTION_SHOW e ON e.NODECODE = s.NODECODE AND "
       "e.PRODUCTCODE = s.PRODUCTCODE AND e.SECTIONCODE = s.SECTIONCODE WHERE s.NODECODE = :NODE AND s.SEATCODE = :SEAT",
       "",
       {}},
      {{"NODE", TZEKValue::Text(caller.nodeCode)}, {"SEAT", TZEKValue::Int(seatCode)}});
  // The inner join gives no row either when the seat is unknown or when its section row is
  // missing, so both end in this message.
  if (packet.Rows.empty()) throw EZEKServerError("座位 " + std::to_string(seatCode) + " 不存在");
  ZEKMarkKeyFields(packet.Fields, {"PRODUCTCODE", "SECTIONCODE"});
  return ZEKAnswerPacket(packet);
}

TqxPacket TZEKSaleTicketCore::GetIdentTypeBrief(const std::string& context) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  TZEKPacket packet = ZEKBuildPacket(db,
                                     {"SELECT IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE FROM ZEK_MEMBER_IDENTTYPE "
                                      "WHERE NODECODE = :NODE ORDER BY IDENTTYPEID",
                                      "",
                                      {}},
                                     {{"NODE", TZEKValue::Text(caller.nodeCode)}});
  ZEKMarkKeyFields(packet.Fields, {"IDENTTYPEID"});
  return ZEKAnswerPacket(packet);
}

// An unknown section throws, whereas a section whose group code is blank gives an empty string;
// callers can tell the two apart.
std::string TZEKSaleTicketCore::GetSectionGroupCode(const std::string& context, const std::string& productCode,
                                                    const std::string& sectionCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  TZEKStatement s(db,
                  "SELECT TTC_SECTIONGROUPCODE FROM ZEK_SECTION_SHOW WHERE NODECODE = ? AND PRODUCTCODE = ? "
                  "AND SECTIONCODE = ?");
  s.BindText(1, caller.nodeCode);
  s.BindText(2, ZEKTrim(productCode));
  s.BindText(3, ZEKTrim(sectionCode));
  if (!s.Step()) throw EZEKServerError("演出 " + ZEKTrim(productCode) + " 没有分区 " + ZEKTrim(sectionCode));
  return ZEKTrim(s.ColumnText(0));
}

// Settles an order with at most one payment. receivables is the sum the client believes is due; it
// goes along with the payment so that the settlement can answer with a mismatch.
int32_t TZEKSaleTicketCore::AccountOrder(const std::string& context, const std::string& orderCode,
                                         const std::string& payModeCode, double paid, double receivables) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  std::vector<TZEKOrderPayment> payments;
  // Must come before the test on paid: NaN is not greater than 0, so it would otherwise count as
  // nothing paid.
  if (!std::isfinite(paid) || !std::isfinite(receivables)) throw EZEKServerError("付款金额无效");
  // Zero makes no payment entry at all, and the settlement is left to judge an empty list.
  if (paid > 0) {
    TZEKOrderPayment payment;
    // A blank pay mode is recorded as "X", the same mode AccountForeBookOrder uses for its
    // payments.
    payment.payModeCode = ZEKTrim(payModeCode).empty() ? "X" : ZEKTrim(payModeCode);
    payment.amount = ZEKMoneyOf(paid);
    payments.push_back(std::move(payment));
  }
  return ResultOf(ZEKSettleOrder(db, caller, orderCode, payments, ZEKMoneyOf(receivables)));
}

TqxPacket TZEKSaleTicketCore::OutputSeatTicket(const std::string& context, const std::string& productCode,
                                               int32_t seatCode, const std::string& saleClassCode, bool isGift) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  TZEKTicketRequest request;
  request.productCode = productCode;
  request.seatCode = seatCode;
  request.saleClassCode = saleClassCode;
  request.isGift = isGift;
  // Only the caller is resolved here; the request's fields go on just as received, so rules about
  // them belong in ZEKOutputSeatTicket.
  return ZEKAnswerPacket(ZEKOutputSeatTicket(db, caller, request));
}

bool TZEKSaleTicketCore::CanHandleOrder(const std::string& context, const std::string& productCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  // The same right "3" that AccountForeBookOrder demands; the two must change together, or the
  // dialog would offer what the call refuses.
  return ZEKCallerHoldsRight(db, caller, productCode, "3");
}

bool TZEKSaleTicketCore::CanCancelOrder(const std::string& context, const std::string& productCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  // Right "4" is also what CancelBooking and CancelOrder check, so a change here has to be made
  // there too.
  return ZEKCallerHoldsRight(db, caller, productCode, "4");
}

// Refusals come back as codes. Existence is settled first because the right is checked against the
// order's product, which is known only once the order is found.
int32_t TZEKSaleTicketCore::CancelOrder(const std::string& context, const std::string& orderCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string order = ZEKTrim(orderCode);
  const std::optional<TZEKOrder> found = ZEKFindOrder(db, caller.nodeCode, order);
  if (!found) return kZEKCoreOrderUnknown;
  if (!ZEKCallerHoldsRight(db, caller, found->productCode, "4")) return kZEKCoreNoRight;
  // A false from the cancellation is reported as an order already handled.
  return ZEKCancelBooking(db, caller, order) ? kZEKCoreOk : kZEKCoreOrderHandled;
}

// Settles a booking, with the whole decision inside one write transaction. Refusals of the booking
// itself are returned as codes.
int32_t TZEKSaleTicketCore::AccountForeBookOrder(const std::string& context, const std::string& orderCode,
                                                 double paid) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string order = ZEKTrim(orderCode);
  // The booking is read inside the transaction that settles it, so that the status checked is the
  // status acted on. Reading it beforehand would let another clerk settle or cancel it in between.
  return ZEKWrite(db, [&](TZEKWriteTransaction& tx) -> int32_t {
    const std::optional<TZEKOrder> booking = ZEKFindOrder(db, caller.nodeCode, order);
    // An order that exists but is no booking is answered as unknown, too.
    if (!booking || !booking->isForeBook) return kZEKCoreOrderUnknown;
    if (!ZEKCallerHoldsRight(db, caller, booking->productCode, "3")) return kZEKCoreNoRight;
    if (booking->status != TZEKOrderStatus::Booked) return kZEKCoreOrderHandled;
    std::vector<TZEKOrderPayment> payments;
    if (paid > 0) {
      TZEKOrderPayment payment;
      // The call carries no pay mode, so a fixed one is used, both here and in the settlement
      // below.
      payment.payModeCode = "X";
      payment.amount = ZEKMoneyOf(paid);
      payments.push_back(std::move(payment));
    }
    // This variant joins the transaction already open, unlike the ZEKSettleOrder that AccountOrder
    // calls with no transaction of its own.
    const TZEKSettleResult result = ZEKSettleOrderInTransaction(db, caller, order, payments, "X");
    // Only a settled order is committed. Every other outcome, like the early returns above, leaves
    // without Commit, so a new success value would have to be added here to be kept.
    if (result == TZEKSettleResult::Settled) tx.Commit();
    return ResultOf(result);
  });
}

// Each servant is created with the same sessions, captured by reference; they have to stay alive
// while the server can still call this factory.
void ZEKInstallSaleTicketCore(TZEKORBServer& server, TZEKSessions& sessions) {
  TSaleTicketCore_stub::RegisterStub();
  server.SetServantClass(ISaleTicketCore::kInterfaceName, [&sessions] { return std::make_unique<TZEKSaleTicketCore>(sessions); });
}

}  // namespace zek
