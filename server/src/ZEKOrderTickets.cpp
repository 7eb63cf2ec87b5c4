/*
 * Takes an order from claimed seats through price levels, payments and tickets to its end, all as
 * rows of one node. A new order starts in status 'B'; settlement moves it to 'A', the ticket of
 * its last unticketed seat to 'O', and a cancel to 'C' or 'U' with its seats freed. The functions
 * marked InTransaction or InTurn work inside a write transaction opened by their caller and leave
 * the commit to it. The others that open one with ZEKWrite commit only when the step succeeded, so
 * an empty code, a false or an unsettled result drops the rows already written.
 */
#include "zek/server/ZEKOrderTickets.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "zek/foundation/cp936text.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKSaleChecks.h"
#include "zek/server/ZEKServerClock.h"

namespace zek {

namespace {

// The money of a sum of stored amounts.
TZEKMoney ScalarMoney(TZEKDatabase& db, const char* sql, const std::string& node, const std::string& order) {
  // The texts passed in use plain "?" marks, so the node must come first and the order second. The
  // sum becomes TZEKMoney once, at the end, so that callers compare amounts with == and < on that
  // type and not on doubles.
  TZEKStatement s(db, sql);
  s.BindText(1, node);
  s.BindText(2, order);
  return s.Step() ? ZEKMoneyOf(s.ColumnDouble(0)) : 0;
}

// The node and 18 random decimal digits: a bar code nobody can work out from another
// ticket's. Unique by the table's key; the caller draws again on a clash.
std::string NewBarcode(const std::string& node) {
  unsigned char bytes[18];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop goes on from what it has. A
  // signal that interrupts the call is no failure and only repeats it; any other error ends the
  // ticket, as a partly filled buffer must not become a bar code.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EZEKServerError("无法生成条形码");
    }
    got += static_cast<size_t>(n);
  }
  std::string code = node;
  // Each byte gives one digit by its remainder: 237 becomes '7', 40 becomes '0'. The code is thus
  // always 18 characters longer than the node.
  for (unsigned char b : bytes) code.push_back(static_cast<char>('0' + b % 10));
  return code;
}

// 80 percent is "8折", 75 percent "7.5折".
std::string DiscountMark(std::int64_t percent) {
  char text[32];
  // The mark counts tenths of the full price, so the percent is split by 10: 75 gives 7 and 5, and
  // 5 gives "0.5折". Whole tenths leave out the decimal.
  if (percent % 10 == 0) std::snprintf(text, sizeof text, "%lld折", static_cast<long long>(percent / 10));
  else
    std::snprintf(text, sizeof text, "%lld.%lld折", static_cast<long long>(percent / 10),
                  static_cast<long long>(percent % 10));
  return text;
}

// Keeps "not given" apart from a stored text. Settlement depends on it: its COALESCE keeps the
// order's pay mode only when the parameter is NULL, and an empty text would overwrite it.
void BindTextOrNull(TZEKStatement& s, int index, const std::string& text) {
  if (text.empty()) s.BindNull(index);
  else s.BindText(index, text);
}

// NULL has to stay NULL here: a seat without a position is matched by "X IS NULL" when it is
// claimed, and a level without a discount is later read as 100 percent.
void BindIntOrNull(TZEKStatement& s, int index, const TZEKValue& v) {
  if (v.IsNull()) s.BindNull(index);
  else s.BindInt(index, v.RawInt());
}

}  // namespace

// Finds nothing rather than failing, so callers can choose between a result code and an error.
// Only the order code is trimmed before the lookup; the node code must come exactly as stored.
std::optional<TZEKOrder> ZEKFindOrder(TZEKDatabase& db, const std::string& nodeCode, const std::string& orderCode) {
  TZEKStatement s(db,
                  "SELECT ORDERCODE, PRODUCTCODE, SECTIONCODE, ORDERSTATUS, ISFOREBOOK, ORDERHANDLERTIME, SEATCOUNT, "
                  "SALECLASSCODE, RECEIVABLES, ISGIFT, ISPRINTPRICE FROM ZEK_ORDER_SHOW "
                  "WHERE NODECODE = ?1 AND ORDERCODE = ?2");
  s.BindText(1, nodeCode);
  s.BindText(2, ZEKTrim(orderCode));
  if (!s.Step()) return std::nullopt;
  TZEKOrder o;
  o.code = ZEKTrim(s.ColumnText(0));
  o.productCode = ZEKTrim(s.ColumnText(1));
  o.sectionCode = ZEKTrim(s.ColumnText(2));
  // The table admits only the statuses' letters.
  o.status = ZEKOrderStatusOf(ZEKTrim(s.ColumnText(3))).value_or(TZEKOrderStatus::Cancelled);
  o.isForeBook = ZEKTrim(s.ColumnText(4)) == "Y";
  // Only the presence of the time counts. Saving a booking or settling the order fills it, and
  // ZEKCancelBooking reads this flag when it may let go only orders nobody has handled.
  o.handled = s.ColumnType(5) != SQLITE_NULL;
  o.seatCount = s.ColumnInt(6);
  o.saleClassCode = ZEKTrim(s.ColumnText(7));
  o.receivables = ZEKMoneyOf(s.ColumnDouble(8));
  o.isGift = ZEKTrim(s.ColumnText(9)) == "Y";
  o.printPrice = ZEKTrim(s.ColumnText(10)) == "Y";
  return o;
}

// For callers that cannot go on without the order: a missing one becomes an error that names the
// code as it was passed in.
TZEKOrder ZEKLoadOrder(TZEKDatabase& db, const std::string& nodeCode, const std::string& orderCode) {
  std::optional<TZEKOrder> o = ZEKFindOrder(db, nodeCode, orderCode);
  if (!o) throw EZEKServerError("订单 " + orderCode + " 不存在");
  return *o;
}

// Returns quietly when both amounts agree and throws otherwise. There is no tolerance, because
// settlement compares the same two amounts exactly.
void ZEKCheckOrderAmount(TZEKMoney receivables, TZEKMoney levels) {
  if (receivables == levels) return;
  // Exact to the ten-thousandth: an amount off by less than a cent shows all its decimals,
  // or the message would name two equal amounts.
  const auto text = [](TZEKMoney m) {
    // A cent is 100 units of TZEKMoney. 123400 is a whole number of cents and takes the usual
    // money text, while 123450 is written out as "12.3450".
    if (m % 100 == 0) return ZEKMoneyText(m);
    char digits[48];
    std::snprintf(digits, sizeof digits, "%.4f", ZEKMoneyToDouble(m));
    return std::string(digits);
  };
  throw EZEKServerError("应收金额 " + text(receivables) + " 与各票价等级的金额之和 " + text(levels) + " 不符");
}

namespace {

// Claims the seats first and writes the order row last, since count and amount come from the
// claimed seats. An empty result means that a seat could not be had; seats claimed before it are
// still marked in the open transaction, so the caller must then roll back. A wrong section or seat
// code throws instead.
std::string CreateOrderInTurn(TZEKDatabase& db, const TZEKServiceCaller& caller, const TZEKNewOrder& order) {
  const std::string& product = order.productCode;
  const std::string& section = order.sectionCode;
  {
    // Checked on its own so that a wrong section is reported as such, and not as a seat that is
    // missing or gone.
    TZEKStatement s(db, "SELECT 1 FROM ZEK_SECTION_SHOW WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND SECTIONCODE = ?3");
    s.BindText(1, caller.nodeCode);
    s.BindText(2, product);
    s.BindText(3, section);
    if (!s.Step()) throw EZEKServerError("演出 " + product + " 没有分区 " + section);
  }
  std::string orderCode = order.orderCode;
  // A code given by the caller is used as it stands. Otherwise the node's "ORDER" sequence
  // supplies one, padded to eight digits: 123 becomes "00000123". A longer number is not cut, it
  // only makes a longer code.
  if (orderCode.empty()) {
    char code[32];
    std::snprintf(code, sizeof code, "%08lld", static_cast<long long>(ZEKNextNumber(db, caller.nodeCode, "ORDER")));
    orderCode = code;
  }

  // Check and claim are one statement. The seat must still be free and have the kind and position
  // the caller saw, so a seat changed in the meantime matches no row. Kind 'X' cannot be claimed
  // even if the claim names it. IS is used for X and Y because "=" would never match a NULL
  // position.
  TZEKStatement take(db,
                     "UPDATE ZEK_SEAT_SHOW SET STATUS = 'B', ORDERCODE = ?1 WHERE NODECODE = ?2 AND PRODUCTCODE = ?3 "
                     "AND SECTIONCODE = ?4 AND SEATCODE = ?5 AND STATUS = 'F' AND KIND = ?6 AND KIND <> 'X' "
                     "AND X IS ?7 AND Y IS ?8");
  // Tells a seat that is not in this section, which is an error of the call, from one that was
  // merely taken or changed, which gives the empty result.
  TZEKStatement exists(db,
                       "SELECT 1 FROM ZEK_SEAT_SHOW WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND SECTIONCODE = ?3 "
                       "AND SEATCODE = ?4");
  for (const auto& claim : order.seats) {
    exists.Reset();
    exists.BindText(1, caller.nodeCode);
    exists.BindText(2, product);
    exists.BindText(3, section);
    exists.BindInt(4, claim.seatCode);
    if (!exists.Step())
      throw EZEKServerError("座位 " + std::to_string(claim.seatCode) + " 不属于演出 " + product + " 的分区 " +
                            section);
    // A seat taken meanwhile: everything is rolled back.
    if (!ZEKIs(claim.status, TZEKSeatStatus::Free)) return std::string();
    take.Reset();
    take.BindText(1, orderCode);
    take.BindText(2, caller.nodeCode);
    take.BindText(3, product);
    take.BindText(4, section);
    take.BindInt(5, claim.seatCode);
    take.BindText(6, claim.kind.RawText());
    BindIntOrNull(take, 7, claim.x);
    BindIntOrNull(take, 8, claim.y);
    take.Step();
    // Changes() speaks of the last statement that wrote, so it has to be read right after the
    // claim. A seat listed twice also ends here: its second claim finds status 'B' and changes no
    // row.
    if (db.Changes() != 1) return std::string();
  }
  // Counted from the seats themselves; a venue-reserve order holds only seats of kind "C".
  TZEKStatement sum(db,
                    "SELECT COUNT(*), COALESCE(SUM(p.PRICE), 0), COALESCE(SUM(s.KIND = 'C'), 0) FROM ZEK_SEAT_SHOW s "
                    "LEFT JOIN ZEK_PRODUCTPRICE p ON p.NODECODE = s.NODECODE AND p.PRODUCTCODE = s.PRODUCTCODE "
                    "AND p.PRICELEVEL = s.PRICELEVEL WHERE s.NODECODE = ?1 AND s.PRODUCTCODE = ?2 AND "
                    "s.ORDERCODE = ?3");
  // The LEFT JOIN keeps a seat whose level has no price row: it is counted as a seat and adds
  // nothing to the sum, so SEATCOUNT still agrees with the claimed seats.
  sum.BindText(1, caller.nodeCode);
  sum.BindText(2, product);
  sum.BindText(3, orderCode);
  sum.Step();
  const std::int64_t count = sum.ColumnInt(0);
  const double money = sum.ColumnDouble(1);
  // All seats must be of kind 'C': 3 of 3 makes a venue-reserve order, 2 of 3 does not.
  const bool placeReserve = sum.ColumnInt(2) == count;
  TZEKStatement ins(db,
                    "INSERT INTO ZEK_ORDER_SHOW (NODECODE, ORDERCODE, DOMAINCODE, PRODUCTCODE, SECTIONCODE, "
                    "ORDERSTATUS, SEATCOUNT, RECEIVABLES, CREATENODE, CREATEGROUP, CREATEUSER, CREATETIME, "
                    "TERMINALCODE, ISGIFT, ISPLACERESERVE, ORDERFROM, ISFOREBOOK, SALECLASSCODE) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, 'B', ?6, ?7, ?1, ?8, ?9, ?10, ?11, ?14, ?12, '1', ?13, ?15)");
  // The parameter numbers follow these bindings, not the column order: ?1 fills both NODECODE and
  // CREATENODE, and ISGIFT takes ?14 between ?11 and ?12. When adding a column, match the number
  // and not the position.
  ins.BindText(1, caller.nodeCode);
  ins.BindText(2, orderCode);
  ins.BindText(3, order.domainCode);
  ins.BindText(4, product);
  ins.BindText(5, section);
  ins.BindInt(6, count);
  ins.BindDouble(7, money);
  ins.BindText(8, caller.groupCode);
  ins.BindText(9, caller.userCode);
  ins.BindText(10, ZEKServerNowText());
  BindTextOrNull(ins, 11, caller.terminalCode);
  ins.BindText(12, placeReserve ? "Y" : "N");
  ins.BindText(13, order.isBooking ? "Y" : "N");
  ins.BindText(14, order.isGift ? "Y" : "N");
  BindTextOrNull(ins, 15, order.saleClassCode);
  ins.Step();
  return orderCode;
}

}  // namespace

// For callers that combine the new order with other writes in their own transaction. They must not
// commit when the code comes back empty, or the seats claimed before the lost one would stay taken
// without an order row.
std::string ZEKCreateOrderInTransaction(TZEKDatabase& db, const TZEKServiceCaller& caller, const TZEKNewOrder& order) {
  return CreateOrderInTurn(db, caller, order);
}

std::string ZEKCreateOrder(TZEKDatabase& db, const TZEKServiceCaller& caller, const TZEKNewOrder& order) {
  return ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    std::string code = CreateOrderInTurn(db, caller, order);
    // Leaving without a commit is what gives back the seats claimed so far, and also the number
    // drawn for the code.
    if (!code.empty()) tx.Commit();
    return code;
  });
}

void ZEKDeleteOrderRows(TZEKDatabase& db, const char* table, const std::string& nodeCode,
                        const std::string& orderCode) {
  // A table name cannot be a bound parameter, so it is pasted into the statement as it stands.
  // Pass only a fixed name of a table that has NODECODE and ORDERCODE.
  TZEKStatement del(db, std::string("DELETE FROM ") + table + " WHERE NODECODE = ?1 AND ORDERCODE = ?2");
  del.BindText(1, nodeCode);
  del.BindText(2, orderCode);
  del.Step();
}

namespace {

// Applies the column's rule to one value: an optional field that is empty or null is stored as
// NULL, while a required text or integer always gets a value. Float and DateTime values go through
// ZEKBindValue without that distinction.
void BindRecordValue(TZEKStatement& s, int index, const TZEKRecordField& field, const TZEKValue& v) {
  switch (field.type) {
    case TZEKRecordType::Text:
    case TZEKRecordType::FixedText: {
      // Required texts lose blanks at both ends, optional ones only at the right, so leading
      // blanks in an optional text are kept. A required text that is empty is stored as an empty
      // string, not as NULL.
      const std::string text = field.Required() ? ZEKTrim(v.AsString()) : ZEKTrimRight(v.AsString());
      if (text.empty() && !field.Required()) s.BindNull(index);
      else s.BindText(index, text);
      break;
    }
    case TZEKRecordType::Int16:
    case TZEKRecordType::Int32:
      if (!v.IsNull()) s.BindInt(index, v.AsInteger());
      else if (field.Required()) s.BindInt(index, 0);
      else s.BindNull(index);
      break;
    case TZEKRecordType::Money:
      if (v.IsNull() && !field.Required()) s.BindNull(index);
      else s.BindDouble(index, ZEKMoneyToDouble(ZEKMoneyOf(v)));
      break;
    case TZEKRecordType::Float:
    case TZEKRecordType::DateTime: ZEKBindValue(s, index, v); break;
    case TZEKRecordType::Nested: throw std::logic_error("a nested field is no column: " + std::string(field.name));
  }
}

// A mismatch is a mistake in the calling code, hence logic_error and not the EZEKServerError used
// for refusals. Without the check, the binding loops would read past the end of the shorter list.
void CheckRecordValues(TZEKRecord fields, size_t values) {
  if (fields.size() != values) throw std::logic_error("the columns and their values differ in number");
}

}  // namespace

// Writes chosen columns of one order. The column names go into the SQL text and the values are
// bound, so fields must come from a fixed record, with at least one column, and values must stand
// in the same order.
void ZEKWriteOrderColumns(TZEKDatabase& db, const std::string& nodeCode, const std::string& orderCode,
                          TZEKRecord fields, const std::vector<TZEKValue>& values) {
  CheckRecordValues(fields, values.size());
  std::string sql = "UPDATE ZEK_ORDER_SHOW SET ";
  for (size_t i = 0; i < fields.size(); ++i) {
    // A status written as an ordinary column would get round the conditions that settlement,
    // ticketing and cancelling put on it.
    if (fields[i].name == "ORDERSTATUS") throw std::logic_error("an order's status is the order layer's to change");
    // ?1 and ?2 are kept for the key, so the fields start at ?3: two fields A and B give "A = ?3,
    // B = ?4". The binding loop below uses the same offset and must change together with this one.
    sql += (i ? ", " : "") + std::string(fields[i].name) + " = ?" + std::to_string(i + 3);
  }
  TZEKStatement u(db, sql + " WHERE NODECODE = ?1 AND ORDERCODE = ?2");
  u.BindText(1, nodeCode);
  u.BindText(2, orderCode);
  for (size_t i = 0; i < fields.size(); ++i) BindRecordValue(u, static_cast<int>(i + 3), fields[i], values[i]);
  u.Step();
}

// Inserts all rows through one prepared statement. Node and order code are not added here, so they
// must be among the fields if the table needs them. A row of the wrong length throws after earlier
// rows were inserted; the caller's transaction has to cover the whole call.
void ZEKInsertOrderRows(TZEKDatabase& db, const char* table, TZEKRecord fields,
                        const std::vector<std::vector<TZEKValue>>& rows) {
  std::string names, params;
  for (size_t i = 0; i < fields.size(); ++i) {
    names += (i ? ", " : "") + std::string(fields[i].name);
    params += (i ? ", ?" : "?") + std::to_string(i + 1);
  }
  TZEKStatement ins(db, std::string("INSERT INTO ") + table + " (" + names + ") VALUES (" + params + ")");
  for (const std::vector<TZEKValue>& row : rows) {
    CheckRecordValues(fields, row.size());
    ins.Reset();
    for (size_t i = 0; i < fields.size(); ++i) BindRecordValue(ins, static_cast<int>(i + 1), fields[i], row[i]);
    ins.Step();
  }
}

// Puts the order in status 'B' and records who handled it and when. That time makes the order
// count as handled, so ZEKCancelBooking with onlyUnhandled leaves it alone. The current status is
// not looked at; the caller must have made sure that the order may become a booking.
void ZEKSaveBookingInTransaction(TZEKDatabase& db, const TZEKServiceCaller& caller, const std::string& orderCode) {
  TZEKStatement u(db,
                  "UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = 'B', ORDERHANDLERUSER = ?3, ORDERHANDLERTIME = ?4 "
                  "WHERE NODECODE = ?1 AND ORDERCODE = ?2");
  u.BindText(1, caller.nodeCode);
  u.BindText(2, orderCode);
  u.BindText(3, caller.userCode);
  u.BindText(4, ZEKServerNowText());
  u.Step();
}

// Replaces the order's levels as a whole, so levels missing from the new list disappear. The
// totals must add up to the order's RECEIVABLES, or settlement answers AmountMismatch. Delete and
// inserts belong in one transaction, as ticketing needs the row of each seat's level.
void ZEKWriteOrderLevels(TZEKDatabase& db, const std::string& nodeCode, const std::string& orderCode,
                         const std::vector<TZEKOrderLevel>& levels) {
  ZEKDeleteOrderRows(db, "ZEK_ORDER_DISCOUNT", nodeCode, orderCode);
  TZEKStatement ins(db,
                    "INSERT INTO ZEK_ORDER_DISCOUNT (NODECODE, ORDERCODE, PRICELEVEL, SEATAMOUNT, DISCOUNT, PRICE, "
                    "TICKETPRICE, TOTALPRICE, PRINTORIGINAL) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  for (const auto& l : levels) {
    ins.Reset();
    ins.BindText(1, nodeCode);
    ins.BindText(2, orderCode);
    ins.BindText(3, l.level);
    ins.BindInt(4, l.seats);
    // A level without a discount is stored as NULL, which ticketing takes as 100 percent and so
    // prints no discount mark.
    BindIntOrNull(ins, 5, l.discount);
    ins.BindDouble(6, ZEKMoneyToDouble(l.price));
    ins.BindDouble(7, ZEKMoneyToDouble(l.ticketPrice));
    ins.BindDouble(8, ZEKMoneyToDouble(l.total));
    ins.BindText(9, l.printOriginal.empty() ? "N" : l.printOriginal);
    ins.Step();
  }
}

// Counts separately for each node and name: the first call inserts 1, later ones add 1. Raising
// and reading are one statement, so two callers cannot get the same value. The number belongs to
// the transaction around the call: if that is rolled back, the next call draws it again.
std::int64_t ZEKNextNumber(TZEKDatabase& db, const std::string& nodeCode, const std::string& name) {
  TZEKStatement up(db,
                   "INSERT INTO ZEK_SEQUENCE (NODECODE, SEQNAME, SEQVALUE) VALUES (?, ?, 1) "
                   "ON CONFLICT (NODECODE, SEQNAME) DO UPDATE SET SEQVALUE = SEQVALUE + 1 RETURNING SEQVALUE");
  up.BindText(1, nodeCode);
  up.BindText(2, name);
  if (!up.Step()) throw EZEKServerError("无法取得编号 " + name);
  const std::int64_t value = up.ColumnInt(0);
  // Runs the statement to its end. With RETURNING it is still active after its first row, and an
  // unfinished write can keep SQLite from committing.
  while (up.Step()) {
  }
  return value;
}

// Settles in a transaction of its own. The amount the operator saw is compared inside that
// transaction, so it cannot change between the comparison and the settlement.
TZEKSettleResult ZEKSettleOrder(TZEKDatabase& db, const TZEKServiceCaller& caller, const std::string& orderCode,
                                const std::vector<TZEKOrderPayment>& payments, std::optional<TZEKMoney> shownDue) {
  return ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    if (shownDue) {
      const std::optional<TZEKOrder> o = ZEKFindOrder(db, caller.nodeCode, orderCode);
      // An order that is missing or no longer unsettled passes this test on purpose: the
      // settlement below gives the more exact result for it.
      if (o && o->Unsettled() && o->receivables != *shownDue) return TZEKSettleResult::DueChanged;
    }
    // The order itself holds one pay mode, that of the first payment. Without payments the text is
    // empty and the order keeps the mode it has.
    const TZEKSettleResult result = ZEKSettleOrderInTransaction(
        db, caller, orderCode, payments, payments.empty() ? std::string() : payments.front().payModeCode);
    if (result == TZEKSettleResult::Settled) tx.Commit();
    return result;
  });
}

// Settles inside the caller's transaction. Commit only on Settled: PaymentShort, for one, is found
// after the payments were inserted, and a commit would keep them. A negative payment or an unknown
// pay mode throws.
TZEKSettleResult ZEKSettleOrderInTransaction(TZEKDatabase& db, const TZEKServiceCaller& caller,
                                             const std::string& orderCode,
                                             const std::vector<TZEKOrderPayment>& payments,
                                             const std::string& payModeCode) {
  const std::optional<TZEKOrder> o = ZEKFindOrder(db, caller.nodeCode, orderCode);
  if (!o) return TZEKSettleResult::UnknownOrder;
  if (!o->Unsettled()) return TZEKSettleResult::NotUnsettled;
  const std::string& order = o->code;
  const TZEKMoney levels = ScalarMoney(
      db, "SELECT COALESCE(SUM(TOTALPRICE), 0) FROM ZEK_ORDER_DISCOUNT WHERE NODECODE = ? AND ORDERCODE = ?",
      caller.nodeCode, order);
  // Tested before anything is written: the levels are what the tickets will show, so they must
  // make up exactly the amount to be collected.
  if (levels != o->receivables) return TZEKSettleResult::AmountMismatch;

  TZEKStatement known(db, "SELECT 1 FROM ZEK_PAYMODE WHERE PAYMODECODE = ?");
  // PKID numbers the payments within one order: the first gets 1, and each further one the highest
  // so far plus 1. The subquery runs again for every insert, so several payments in one call get
  // successive numbers.
  TZEKStatement add(db,
                    "INSERT INTO ZEK_ORDER_ACCOUNT (NODECODE, PKID, ORDERCODE, PAYMODECODE, RELACCEPTABLES, "
                    "CREDITCARDSTYLECODE, CREDITCARDCODE) VALUES (?1, (SELECT COALESCE(MAX(PKID), 0) + 1 FROM "
                    "ZEK_ORDER_ACCOUNT WHERE NODECODE = ?1 AND ORDERCODE = ?2), ?2, ?3, ?4, ?5, ?6)");
  for (const auto& p : payments) {
    const std::string mode = ZEKTrim(p.payModeCode);
    if (p.amount < 0) throw EZEKServerError("实收金额不能为负数");
    known.Reset();
    known.BindText(1, mode);
    if (!known.Step()) throw EZEKServerError("支付方式 " + mode + " 不存在");
    add.Reset();
    add.BindText(1, caller.nodeCode);
    add.BindText(2, order);
    add.BindText(3, mode);
    add.BindDouble(4, ZEKMoneyToDouble(p.amount));
    BindTextOrNull(add, 5, ZEKTrim(p.creditCardStyleCode));
    BindTextOrNull(add, 6, ZEKTrim(p.creditCardCode));
    add.Step();
  }
  // Read after the inserts, so that it covers payments recorded earlier as well as the ones just
  // added: 60 from before and 40 now settle an order of 100. More than the amount due is accepted.
  const TZEKMoney paid = ScalarMoney(
      db, "SELECT COALESCE(SUM(RELACCEPTABLES), 0) FROM ZEK_ORDER_ACCOUNT WHERE NODECODE = ? AND ORDERCODE = ?",
      caller.nodeCode, order);
  if (paid < o->receivables) return TZEKSettleResult::PaymentShort;

  // The status is tested once more in the UPDATE itself, so only an order that is still unsettled
  // can turn to 'A'; no changed row means that it was not. The payee also becomes the order's
  // handler, at the same time.
  TZEKStatement settle(db, std::string("UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = 'A', PAYEENODE = ?3, PAYEEGROUP = ?4, "
                                       "PAYEE = ?5, GATHERINGTIME = ?7, ORDERHANDLERUSER = ?5, ORDERHANDLERTIME = ?7"
                                       ", PAYMODECODE = COALESCE(?6, PAYMODECODE) ") +
                               "WHERE NODECODE = ?1 AND ORDERCODE = ?2 AND ORDERSTATUS IN (" +
                               kZEKUnsettledStatuses + ")");
  settle.BindText(1, caller.nodeCode);
  settle.BindText(2, order);
  settle.BindText(3, caller.nodeCode);
  settle.BindText(4, caller.groupCode);
  settle.BindText(5, caller.userCode);
  BindTextOrNull(settle, 6, ZEKTrim(payModeCode));
  settle.BindText(7, ZEKServerNowText());
  settle.Step();
  if (db.Changes() != 1) return TZEKSettleResult::NotUnsettled;

  // The sale point's money for the product's owner: the server's figure, not the
  // workstation's, and never beyond its limit.
  ZEKCheckSaleMoney(db, caller, o->productCode, ZEKMoneyToDouble(o->receivables));
  // The counter is kept per selling group and owner group of the product: 500 sold so far and an
  // order of 120 make 620. A group without such a row changes nothing here, and that is not
  // treated as an error.
  TZEKStatement money(db,
                      "UPDATE ZEK_GROUP_MAXSALEMONEY SET ACTUALSALEMONEY = ACTUALSALEMONEY + ?1 "
                      "WHERE NODECODE = ?2 AND GROUPCODE = ?3 AND CREATEGROUP = "
                      "(SELECT PRODUCTOWNERGROUP FROM ZEK_PRODUCT WHERE NODECODE = ?2 AND PRODUCTCODE = ?4)");
  money.BindDouble(1, ZEKMoneyToDouble(o->receivables));
  money.BindText(2, caller.nodeCode);
  money.BindText(3, caller.groupCode);
  money.BindText(4, o->productCode);
  money.Step();
  return TZEKSettleResult::Settled;
}

// Turns a settlement result into the message for the operator and always ends in a throw. The
// order is read anew, so an unknown one already fails in ZEKLoadOrder, and the figures in the
// messages are those now stored.
void ZEKRefuseSettlement(TZEKDatabase& db, const std::string& nodeCode, const std::string& orderCode,
                         TZEKSettleResult result) {
  const TZEKOrder o = ZEKLoadOrder(db, nodeCode, ZEKTrim(orderCode));
  switch (result) {
    case TZEKSettleResult::AmountMismatch:
      ZEKCheckOrderAmount(
          o.receivables,
          ScalarMoney(db, "SELECT COALESCE(SUM(TOTALPRICE), 0) FROM ZEK_ORDER_DISCOUNT WHERE NODECODE = ? AND ORDERCODE = ?",
                      nodeCode, o.code));
      break;
    case TZEKSettleResult::PaymentShort: {
      const TZEKMoney paid = ScalarMoney(
          db, "SELECT COALESCE(SUM(RELACCEPTABLES), 0) FROM ZEK_ORDER_ACCOUNT WHERE NODECODE = ? AND ORDERCODE = ?",
          nodeCode, o.code);
      throw EZEKServerError("实收金额 " + ZEKMoneyText(paid) + " 不足应收金额 " + ZEKMoneyText(o.receivables));
    }
    case TZEKSettleResult::DueChanged:
      throw EZEKServerError("订单 " + o.code + " 的应收金额已改为 " + ZEKMoneyText(o.receivables) + ", 请重新查询");
    case TZEKSettleResult::Settled:
    case TZEKSettleResult::UnknownOrder:
    case TZEKSettleResult::NotUnsettled: break;
  }
  throw EZEKServerError("订单 " + o.code + " 已经收款, 不能重复收款");
}

// Seat code 0 asks for all tickets of the order, any other code for that seat's alone. The rows
// come in the order of their serial numbers.
TZEKPacket ZEKOrderTicketRows(TZEKDatabase& db, const std::string& nodeCode, const std::string& orderCode,
                              std::int64_t seatCode) {
  TZEKPacket packet = ZEKBuildPacket(
      db,
      {"SELECT " + ZEKSelectList(kZEKTicketFields) +
           " FROM ZEK_TICKET_SHOW WHERE NODECODE = :NODE AND ORDERCODE = :ORDERCODE AND (:SEAT = 0 OR SEATCODE = :SEAT) "
       "ORDER BY TICKETSERIAL",
       "",
       {}},
      {{"NODE", TZEKValue::Text(nodeCode)},
       {"ORDERCODE", TZEKValue::Text(ZEKTrim(orderCode))},
       {"SEAT", TZEKValue::Int(seatCode)}});
  // The same field list builds the SELECT and describes the result, so names and columns stay in
  // step; change both together.
  ZEKApplyRecord(packet.Fields, kZEKTicketFields);
  return packet;
}

namespace {

// The seat's ticket made (once), not yet committed; the seat's order.
std::string OutputSeatTicketInTurn(TZEKDatabase& db, const TZEKServiceCaller& caller,
                                   const TZEKTicketRequest& request) {
  // The guard's check of the call, on the rows this transaction changes; the rights it read
  // answer the ticket's own right check below.
  const TZEKServiceCaller who = ZEKCheckedInCall(caller, db);
  // The seat row decides product, section, order and price level. The request's own product is
  // only compared with it further down.
  TZEKStatement seat(db,
                     "SELECT PRODUCTCODE, SECTIONCODE, ORDERCODE, STATUS, PRICELEVEL FROM ZEK_SEAT_SHOW "
                     "WHERE NODECODE = ? AND SEATCODE = ?");
  seat.BindText(1, caller.nodeCode);
  seat.BindInt(2, request.seatCode);
  if (!seat.Step()) throw EZEKServerError("座位 " + std::to_string(request.seatCode) + " 不存在");
  const std::string product = ZEKTrim(seat.ColumnText(0));
  const std::string section = ZEKTrim(seat.ColumnText(1));
  const std::string order = ZEKTrim(seat.ColumnText(2));
  const std::string seatStatus = ZEKTrim(seat.ColumnText(3));
  const std::string level = ZEKTrim(seat.ColumnText(4));
  // The values were copied out first, because a reset drops the current row.
  seat.Reset();
  // The rights are read for the seat's real product, not for the one the request names. An empty
  // list means that the caller asks for no check here.
  if (!request.rights.empty()) {
    const std::optional<TZEKCallerRights> rights = ZEKReadCallerRights(db, who, product);
    if (!rights || !rights->HoldsAny(request.rights)) throw EZEKServerError(request.refusal);
  }
  const std::string wanted = ZEKTrim(request.productCode);
  if (!wanted.empty() && wanted != product)
    throw EZEKServerError("座位 " + std::to_string(request.seatCode) + " 不属于演出 " + wanted);
  if (order.empty() || !(ZEKIs(seatStatus, TZEKSeatStatus::Taken) || ZEKIs(seatStatus, TZEKSeatStatus::Gift)))
    throw EZEKServerError("座位 " + std::to_string(request.seatCode) + " 不在任何订单中");

  // The same ticket again: a reprint never makes a second ticket of one seat.
  {
    // Comes before the settlement, sale class and price tests, so handing out an existing ticket
    // again does not depend on them. Nothing is written on this path; the caller simply reads the
    // ticket's row.
    TZEKStatement had(db,
                      "SELECT 1 FROM ZEK_TICKET WHERE NODECODE = ?1 AND ORDERCODE = ?2 AND (?3 = 0 OR SEATCODE = ?3) "
                      "LIMIT 1");
    had.BindText(1, caller.nodeCode);
    had.BindText(2, order);
    had.BindInt(3, request.seatCode);
    if (had.Step()) return order;
  }

  const std::optional<TZEKOrder> found = ZEKFindOrder(db, caller.nodeCode, order);
  if (!found || !found->Settled()) throw EZEKServerError("订单 " + order + " 尚未收款, 不能出票");
  const TZEKOrder& o = *found;
  // The request's sale class goes before the order's. Whichever is used must belong to the
  // product, and its name is printed as the ticket mark. With neither, both columns stay NULL.
  std::string saleClass = ZEKTrim(request.saleClassCode);
  if (saleClass.empty()) saleClass = o.saleClassCode;
  std::string className;
  if (!saleClass.empty()) {
    TZEKStatement c(db, "SELECT CNAME FROM ZEK_SALECLASS WHERE NODECODE = ? AND PRODUCTCODE = ? AND SALECLASSCODE = ?");
    c.BindText(1, caller.nodeCode);
    c.BindText(2, product);
    c.BindText(3, saleClass);
    if (!c.Step()) throw EZEKServerError("销售政策 " + saleClass + " 不属于演出 " + product);
    className = ZEKTrimRight(c.ColumnText(0));
  }
  const std::string kind = ZEKTrim(request.outputKind);
  if (kind.size() != 1) throw EZEKServerError("出票方式无效");
  // One sign is enough: the request, the order or the seat's own status. A gift ticket gets price
  // and par value 0 and the gift mark in place of a discount mark.
  const bool gift = request.isGift || o.isGift || ZEKIs(seatStatus, TZEKSeatStatus::Gift);

  // Price of the seat's level in the order: what was taken per ticket, and what the face
  // shows (the face price when the order prints the original price).
  TZEKStatement d(db,
                  "SELECT PRICE, COALESCE(TICKETPRICE, PRICE), DISCOUNT, PRINTORIGINAL FROM ZEK_ORDER_DISCOUNT "
                  "WHERE NODECODE = ? AND ORDERCODE = ? AND PRICELEVEL = ?");
  d.BindText(1, caller.nodeCode);
  d.BindText(2, order);
  d.BindText(3, level);
  if (!d.Step()) throw EZEKServerError("订单 " + order + " 没有票价等级 " + level + " 的价格");
  const double facePrice = d.ColumnDouble(0);
  const double ticketPrice = d.ColumnDouble(1);
  const std::int64_t discount = d.ColumnType(2) == SQLITE_NULL ? 100 : d.ColumnInt(2);
  const bool original = ZEKTrim(d.ColumnText(3)) == "Y";
  const double price = gift ? 0 : ticketPrice;
  // With a face price of 100 and a ticket price of 80, PRICE is 80 and PARVALUE is 100 only if the
  // order prints prices and the level asks for the original one; otherwise both are 80.
  const double parValue = gift ? 0 : (o.printPrice && original ? facePrice : ticketPrice);

  // Counted per node and product, and drawn once before the loop, so that a bar code clash does
  // not use up a second number.
  const std::int64_t serial = ZEKNextNumber(db, caller.nodeCode, "TICKET:" + product);
  TZEKStatement add(db, std::string("INSERT INTO ZEK_TICKET (BARCODE, NODECODE, ORDERCODE, PRODUCTCODE, SECTIONCODE, "
                                    "SEATCODE, PRICELEVEL, PRICE, PARVALUE, SALECLASSCODE, ISGIFT, OUTPUTKIND, GIFTMARK, "
                                    "DISCOUNTMARK, TICKETMARK, TICKETSERIAL, STATUS, PRINTCOUNT, PRINTTIME, PRINTUSER, "
                                    "PRINTGROUP, TERMINALCODE) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,'P',1,?,?,?,?) "
                                    "ON CONFLICT (BARCODE) DO NOTHING"));
  const std::string now = ZEKServerNowText();
  bool added = false;
  // A clash inserts nothing and leaves Changes() at 0, and the next round draws a fresh bar code.
  // After eight failures in a row the ticket is given up with an error, so the loop cannot run
  // without end.
  for (int attempt = 0; attempt < 8 && !added; ++attempt) {
    add.Reset();
    int i = 1;
    add.BindText(i++, NewBarcode(caller.nodeCode));
    add.BindText(i++, caller.nodeCode);
    add.BindText(i++, order);
    add.BindText(i++, product);
    add.BindText(i++, section);
    add.BindInt(i++, request.seatCode);
    add.BindText(i++, level);
    add.BindDouble(i++, price);
    add.BindDouble(i++, parValue);
    BindTextOrNull(add, i++, saleClass);
    add.BindText(i++, gift ? "Y" : "N");
    add.BindText(i++, kind);
    BindTextOrNull(add, i++, gift ? std::string("赠票") : std::string());
    // Only 1 to 99 percent counts as a discount; 0, 100 and more leave the mark NULL.
    BindTextOrNull(add, i++, !gift && discount > 0 && discount < 100 ? DiscountMark(discount) : std::string());
    BindTextOrNull(add, i++, className);
    add.BindInt(i++, serial);
    add.BindText(i++, now);
    add.BindText(i++, caller.userCode);
    add.BindText(i++, caller.groupCode);
    BindTextOrNull(add, i++, caller.terminalCode);
    add.Step();
    added = db.Changes() == 1;
  }
  if (!added) throw EZEKServerError("无法生成不重复的条形码");

  // Every seat ticketed: the order is printed.
  TZEKStatement done(db,
                     "UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = 'O' WHERE NODECODE = ?1 AND ORDERCODE = ?2 AND "
                     "ORDERSTATUS = 'A' AND NOT EXISTS (SELECT 1 FROM ZEK_SEAT_SHOW s WHERE s.NODECODE = ?1 AND "
                     "s.ORDERCODE = ?2 AND s.STATUS IN ('B', 'G') AND NOT EXISTS (SELECT 1 FROM ZEK_TICKET t "
                     "WHERE t.NODECODE = ?1 AND t.ORDERCODE = ?2 AND t.SEATCODE = s.SEATCODE))");
  // Runs after the insert, so the new ticket counts already. With three seats, the second ticket
  // leaves the order at 'A' and the third turns it to 'O'. Changing no row is the normal case
  // until then.
  done.BindText(1, caller.nodeCode);
  done.BindText(2, order);
  done.Step();
  return order;
}

}  // namespace

// Makes the seat's ticket, or finds the one it has, and returns its row. The order code is kept
// outside the transaction's function because the row may be read only after the commit.
TZEKPacket ZEKOutputSeatTicket(TZEKDatabase& db, const TZEKServiceCaller& caller, const TZEKTicketRequest& request) {
  std::string order;
  std::optional<TZEKPacket> answer = ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    order = OutputSeatTicketInTurn(db, caller, request);
    // Read before the commit, in the same transaction, unless other writers wait for the
    // turn: then after it, on this connection's own, so they do not wait for it.
    std::optional<TZEKPacket> rows;
    if (!db.TurnWanted()) rows = ZEKOrderTicketRows(db, caller.nodeCode, order, request.seatCode);
    tx.Commit();
    return rows;
  });
  return answer ? std::move(*answer) : ZEKOrderTicketRows(db, caller.nodeCode, order, request.seatCode);
}

// Returns true when the order is let go, also if it was so before, which makes a repeated cancel
// harmless. False means that it was left as it is: no longer unsettled, already ticketed, or
// handled while only unhandled orders were wanted.
bool ZEKCancelBooking(TZEKDatabase& db, const TZEKServiceCaller& caller, const std::string& orderCode,
                      bool onlyUnhandled) {
  return ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    const TZEKOrder o = ZEKLoadOrder(db, caller.nodeCode, ZEKTrim(orderCode));
    const std::string& order = o.code;
    if (ZEKLetGo(o.status)) {
      tx.Commit();
      return true;
    }
    if (!o.Unsettled() || (onlyUnhandled && o.handled)) return false;
    // One ticket for any seat is enough to refuse, since freeing the seats would let a seat with a
    // printed ticket be sold again.
    TZEKStatement printed(db, "SELECT 1 FROM ZEK_TICKET WHERE NODECODE = ? AND ORDERCODE = ? LIMIT 1");
    printed.BindText(1, caller.nodeCode);
    printed.BindText(2, order);
    if (printed.Step()) return false;
    // Who let the order go, unless a saved booking already names who handled it. A web order
    // let go is "U", where order handling looks for cancelled web orders.
    TZEKStatement cancel(db, std::string("UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = CASE ORDERFROM WHEN '3' THEN 'U' "
                                         "ELSE 'C' END, "
                                         "ORDERHANDLERUSER = COALESCE(ORDERHANDLERUSER, ?3), "
                                         "ORDERHANDLERTIME = COALESCE(ORDERHANDLERTIME, ?4) WHERE NODECODE = ?1 AND "
                                         "ORDERCODE = ?2"));
    cancel.BindText(1, caller.nodeCode);
    cancel.BindText(2, order);
    cancel.BindText(3, caller.userCode);
    cancel.BindText(4, ZEKServerNowText());
    cancel.Step();
    TZEKStatement free(db,
                       "UPDATE ZEK_SEAT_SHOW SET STATUS = 'F', ORDERCODE = '' WHERE NODECODE = ? AND ORDERCODE = ? "
                       "AND STATUS IN ('B', 'G')");
    // Sets the seats back to the state a new claim looks for, 'F' with no order code. It shares
    // the transaction with the status change, so no seat stays tied to a cancelled order.
    free.BindText(1, caller.nodeCode);
    free.BindText(2, order);
    free.Step();
    tx.Commit();
    return true;
  });
}

}  // namespace zek
