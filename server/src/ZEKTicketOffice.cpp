/*
 * Answers a ticket window's calls: seat plans, sale classes, rights, orders, payment, tickets and
 * bookings. Each call resolves its caller from the context string, checks its arguments against
 * the database and then answers with a packet or a flag; bad input ends in EZEKServerError.
 * CreateOrderAndBooking opens an order on chosen seats, and SaleAccount then settles a sale while
 * SaveFreeBookInfo completes a booking. Both load the order again or reuse it under the write
 * lock, since it may have changed after the checks. The helpers above the servant turn packets
 * into checked values, and the servants share only the session table.
 */
#include "zek/server/ZEKTicketOffice.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "zek/contracts/ITicketOffice.h"
#include "zek/data/ZEKMoney.h"
#include "zek/data/ZEKPacket.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/foundation/cp936text.h"
#include "zek/foundation/qxText.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKOrderTickets.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKReadTransaction.h"
#include "zek/server/ZEKRowWatch.h"
#include "zek/server/ZEKServerClock.h"
#include "zek/server/ZEKSaleChecks.h"

namespace zek {

using TTicketOffice_serv = TqxContractServant<ITicketOffice>;
using TTicketOffice_stub = TqxContractStub<ITicketOffice>;

// Keeps no state between calls: the database and the call's details come from the servant base,
// and what a call works out lives in its locals and lambdas.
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
  // Every call starts here, right after it fetches its database. The returned caller supplies the
  // node code that all the queries below are limited to, so node data is never chosen by an
  // argument.
  TZEKServiceCaller Caller(const std::string& context);

  // Held by reference and not owned. The factory in ZEKInstallTicketOffice hands the same object
  // to each servant, so it must outlive them.
  TZEKSessions& sessions_;
};

namespace {

// ---------------------------------------------------------------- small helpers

std::string Code(std::string_view text) { return ZEKTrim(text); }

// A seat code of a call's argument (the sale records' rule); refuses anything else.
std::int64_t SeatCodeOf(const std::string& text) {
  const std::optional<std::int64_t> code = ZEKSeatCodeOf(text);
  if (!code) throw EZEKServerError("座位编号 " + text + " 不对");
  return *code;
}

// `what` names the packet in the error text, so one helper serves seats, sales and bookings.
// Emptiness is tested first to give its own message. Only EZEKDataError is turned into a server
// error; other exceptions pass through unchanged.
TZEKPacket DecodeRequestPacket(const TqxPacket& bytes, const std::string& what) {
  if (bytes.Empty()) throw EZEKServerError(what + "为空");
  try {
    return ZEKDecodePacket(bytes.bytes);
  } catch (const EZEKDataError& e) {
    throw EZEKServerError(what + "的格式不对: " + e.what());
  }
}

// Field access by name in a row of a packet's fields; a field the packet lacks reads null.
class TRowReader {
public:
  // Both arguments are kept as references. The packet they come from must stay alive and in place
  // for as long as the reader, and any reader obtained from Details, is used.
  TRowReader(const std::vector<TZEKFieldDef>& fields, const TZEKPacketRow& row) : fields_(fields), row_(row) {}
  const TZEKValue& operator[](std::string_view name) const {
    // One shared null, so that a reference can be returned even when there is no value to refer
    // to. A row that holds fewer values than there are fields reads null for the rest.
    static const TZEKValue null = TZEKValue::Null();
    const int i = ZEKFindField(fields_, name);
    if (i < 0 || static_cast<size_t>(i) >= row_.Values.size()) return null;
    return row_.Values[static_cast<size_t>(i)];
  }
  bool Has(std::string_view name) const { return ZEKFindField(fields_, name) >= 0; }
  std::string Text(std::string_view name) const { return Code((*this)[name].AsString()); }
  // The nested rows of a DataSet field, with their field definitions; none when absent.
  std::vector<TRowReader> Details(std::string_view name) const {
    std::vector<TRowReader> out;
    const int i = ZEKFindField(fields_, name);
    if (i < 0 || fields_[static_cast<size_t>(i)].Type != TZEKFieldType::DataSet) return out;
    // A row keeps its nested sets in a list of their own, one per DataSet field in field order, so
    // the field index has to be turned into a position among the DataSet fields. With fields CODE,
    // SET1, NAME, SET2, asking for SET2 gives i = 3; the loop meets SET1 (0) and SET2 (1), and
    // Details[1] is read.
    int detail = -1;
    for (int k = 0; k <= i; ++k)
      if (fields_[static_cast<size_t>(k)].Type == TZEKFieldType::DataSet) ++detail;
    // A row that carries fewer nested sets than its fields announce is treated like one without
    // the field: the caller gets no rows, not an error.
    if (detail < 0 || static_cast<size_t>(detail) >= row_.Details.size()) return out;
    for (const auto& r : row_.Details[static_cast<size_t>(detail)])
      out.emplace_back(fields_[static_cast<size_t>(i)].Fields, r);
    return out;
  }

private:
  const std::vector<TZEKFieldDef>& fields_;
  const TZEKPacketRow& row_;
};

// ---------------------------------------------------------------- products and rights

struct TProduct {
  std::string status;
  std::string isRegie;
  std::string createGroup;
  std::string ownerGroup;
  std::string domainCode;
};

// Throws when the node has no such product. The read calls below ignore the returned values and
// use it only for that, so that an unknown product is an error and not an empty answer;
// CreateOrderAndBooking takes the domain code from it.
TProduct LoadProduct(TZEKDatabase& db, const std::string& node, const std::string& productCode) {
  TZEKStatement s(db,
                  "SELECT STATUS, ISREGIE, CREATEGROUP, PRODUCTOWNERGROUP, DOMAINCODE FROM ZEK_PRODUCT "
                  "WHERE NODECODE = ?1 AND PRODUCTCODE = ?2");
  s.BindText(1, node);
  s.BindText(2, Code(productCode));
  if (!s.Step()) throw EZEKServerError("演出 " + productCode + " 不存在");
  return {Code(s.ColumnText(0)), Code(s.ColumnText(1)), Code(s.ColumnText(2)), Code(s.ColumnText(3)),
          Code(s.ColumnText(4))};
}

// The product's right rows that concern the caller: the user, the user's level, group, and
// everybody.
const char* const kCallerRightsSql =
    "SELECT NODECODE, PRODUCTCODE, OBJECTTYPE, OBJECTCODE, ISVALID, ACTIONCODE, ACTIONNAME, STATUS "
    "FROM ZEK_PRODUCT_PRIVILEGE_SHOW WHERE NODECODE = :NODE AND PRODUCTCODE = :PRODUCT AND ("
    "(OBJECTTYPE = 'U' AND OBJECTCODE = :USERCODE) OR (OBJECTTYPE = 'L' AND OBJECTCODE = :USERLEVEL) OR "
    "(OBJECTTYPE = 'G' AND OBJECTCODE = :GROUPCODE) OR (OBJECTTYPE = 'D' AND OBJECTCODE = '(SYSTEM)')) "
    "ORDER BY OBJECTTYPE, OBJECTCODE, ACTIONCODE";

// The word that RequireRight puts into its refusal for a right: selling, booking, or collecting
// booked tickets. It has no part in the decision itself.
const char* RightName(char right) {
  switch (right) {
    case '1': return "售票";
    case '2': return "预订";
    case '3': return "预订取票";
    default: return "操作";
  }
}

// Throws when the right is lacking, so callers need not test a result. It reads through `db`, and
// so belongs to whatever transaction the caller has open; the check lambdas below rely on that to
// judge right and order together.
void RequireRight(TZEKDatabase& db, const TZEKServiceCaller& caller, const std::string& productCode, char right) {
  if (!ZEKCallerHoldsRight(db, caller, productCode, std::string(1, right)))
    throw EZEKServerError(std::string("您无权对本次演出进行“") + RightName(right) + "”操作!");
}

// ---------------------------------------------------------------- orders

// The packet of an order: the order row with its payments, price levels and clients
// (a sale), or its customer and price levels (a booking). No rows when the code is empty.
TZEKPacket OrderPacket(TZEKDatabase& db, const std::string& node, const std::string& orderCode, bool isBooking) {
  // Where each nested set's rows are kept, and their order.
  struct TDetailSource {
    std::string_view name;
    const char* table;
    const char* orderBy;
  };
  // Matches the nested set names of kZEKSaleOrderDetails and kZEKBookingOrderDetails to their
  // tables. A set added to either list needs an entry here, or OrderPacket throws for every order
  // of that sort. The two discount sets read the same table under different names.
  static constexpr TDetailSource kSources[] = {
      {"qryAccount", "ZEK_ORDER_ACCOUNT", "PKID"},
      {"qryDiscount", "ZEK_ORDER_DISCOUNT", "PRICELEVEL"},
      {"qryOrderClientInfo", "ZEK_ORDER_CLIENTINFO", "PKID"},
      {"SQLForeBookClient", "ZEK_ORDER_CLIENT_SHOW", "PKID"},
      {"SQLForeBookDiscount", "ZEK_ORDER_DISCOUNT", "PRICELEVEL"},
  };
  // Builds one nested query. Its parameters are named after columns of the order row, NODECODE and
  // ORDERCODE, while the outer query uses NODE and ORDER; the call to ZEKBuildPacket passes values
  // for the outer pair only.
  const auto detailQuery = [](const TZEKOrderDetail& d) {
    const TDetailSource* source = nullptr;
    for (const TDetailSource& k : kSources)
      if (k.name == d.name) source = &k;
    if (!source) throw EZEKServerError("订单数据没有 " + std::string(d.name));
    return TZEKPacketQuery{"SELECT " + ZEKSelectList(d.fields) + " FROM " + source->table +
                               " WHERE NODECODE = :NODECODE AND ORDERCODE = :ORDERCODE ORDER BY " + source->orderBy,
                           std::string(d.name),
                           {}};
  };
  const std::span<const TZEKOrderDetail> details = isBooking ? std::span<const TZEKOrderDetail>(kZEKBookingOrderDetails)
                                                             : std::span<const TZEKOrderDetail>(kZEKSaleOrderDetails);
  TZEKPacketQuery query{"SELECT " + ZEKSelectList(kZEKOrderFields) +
                            " FROM ZEK_ORDER_SHOW WHERE NODECODE = :NODE AND ORDERCODE = :ORDER",
                        "",
                        {}};
  for (const TZEKOrderDetail& d : details) query.details.push_back(detailQuery(d));
  TZEKPacket packet =
      ZEKBuildPacket(db, query, {{"NODE", TZEKValue::Text(node)}, {"ORDER", TZEKValue::Text(orderCode)}});
  // The nested queries are handed over as a list apart from the row's columns, so their place
  // among the fields is set afterwards, from the `before` of each entry.
  for (const TZEKOrderDetail& d : details) ZEKPlaceNestedField(packet, std::string(d.name), std::string(d.before));
  return packet;
}

// ---------------------------------------------------------------- seat change sets


// The seats a change set of seat rows takes: one modification per seat, with the seat's
// values from before. The count the workstation sends is not used.
std::vector<TZEKSeatClaim> ReadSeatClaims(const TqxPacket& bytes, const std::string& node) {
  TZEKPacket changeSet = DecodeRequestPacket(bytes, "座位修改集");
  // A plain packet is refused because the claims are built from the rows' old values, which are
  // read out of a change set.
  if (!changeSet.ChangeSet) throw EZEKServerError("座位数据不是修改集");
  const int seat = changeSet.FieldIndex("SEATCODE"), status = changeSet.FieldIndex("STATUS"),
            kind = changeSet.FieldIndex("KIND"), x = changeSet.FieldIndex("X"), y = changeSet.FieldIndex("Y"),
            nodeField = changeSet.FieldIndex("NODECODE");
  // NODECODE is left out of this test because it is optional. The other five must be present: `at`
  // below indexes with them unchecked, and -1 cast to size_t would point far outside the row.
  if (seat < 0 || status < 0 || kind < 0 || x < 0 || y < 0)
    throw EZEKServerError("座位修改集缺少字段 SEATCODE、STATUS、KIND、X 或 Y");
  std::vector<TZEKChange> changes;
  try {
    changes = ZEKReadChanges(changeSet);
  } catch (const EZEKDataError& e) {
    throw EZEKServerError(std::string("座位修改集的格式不对: ") + e.what());
  }
  std::vector<TZEKSeatClaim> claims;
  std::set<std::int64_t> seen;
  for (const auto& c : changes) {
    // Unchanged rows may travel in the set and are passed over. Inserted and deleted rows are
    // refused, as a claim can only be made on a seat that exists.
    if (c.Kind == TZEKRowState::Unmodified) continue;
    if (c.Kind != TZEKRowState::Modified) throw EZEKServerError("座位修改集只能修改座位, 不能增加或删除座位");
    // Reads the old values only. The claim says what the workstation saw before it changed the
    // seat; what it wrote into the row as new values is ignored.
    const auto at = [&](int i) -> const TZEKValue& { return c.OldValues[static_cast<size_t>(i)]; };
    TZEKSeatClaim claim;
    try {
      claim.seatCode = at(seat).AsInteger();
    } catch (const EZEKDataError&) {
      throw EZEKServerError("座位修改集中的座位编号不对");
    }
    // Tested only if the set carries the column. A seat of another node is then refused before any
    // claim is made from it.
    if (nodeField >= 0 && Code(at(nodeField).AsString()) != node)
      throw EZEKServerError("座位 " + std::to_string(claim.seatCode) + " 不属于本节点");
    // insert reports false for a code that is already there, so the second row of a seat ends the
    // call. Without this, one seat would be claimed, and counted, twice.
    if (!seen.insert(claim.seatCode).second)
      throw EZEKServerError("座位 " + std::to_string(claim.seatCode) + " 在修改集中出现了两次");
    claim.status = Code(at(status).AsString());
    claim.kind = TZEKValue::Text(Code(at(kind).AsString()));
    // A missing coordinate stays null and does not become 0, which keeps a seat without a position
    // apart from one at position 0.
    claim.x = at(x).IsNull() ? TZEKValue::Null() : TZEKValue::Int(at(x).AsInteger());
    claim.y = at(y).IsNull() ? TZEKValue::Null() : TZEKValue::Int(at(y).AsInteger());
    claims.push_back(std::move(claim));
  }
  // Reached also when the set has rows but all of them are unmodified. Callers can therefore rely
  // on at least one claim.
  if (claims.empty()) throw EZEKServerError("没有选择座位");
  return claims;
}


// ---------------------------------------------------------------- price levels of a packet


// The price-level rows of an order packet, checked against the order's seats and the
// product's prices: a level's seat count is the order's, its face price the product's, and
// its amount is neither negative nor missing where seats are. Returns the rows; `sum` gets
// the amounts' sum.
std::vector<TZEKOrderLevel> CheckLevels(TZEKDatabase& db, const std::string& node, const TZEKOrder& order,
                                   const std::vector<TRowReader>& rows, TZEKMoney& sum) {
  // Seats per price level as the database has them. Seats without a level are counted under the
  // empty key; no row can match that key, because an empty level is refused below.
  std::map<std::string, std::int64_t> seats;
  {
    TZEKStatement s(db,
                    "SELECT COALESCE(PRICELEVEL, ''), COUNT(*) FROM ZEK_SEAT_SHOW WHERE NODECODE = ?1 AND "
                    "PRODUCTCODE = ?2 AND ORDERCODE = ?3 GROUP BY PRICELEVEL");
    s.BindText(1, node);
    s.BindText(2, order.productCode);
    s.BindText(3, order.code);
    while (s.Step()) seats[Code(s.ColumnText(0))] = s.ColumnInt(1);
  }
  // The product's face prices. The column's double is converted to currency here so that the
  // comparison below is between two TZEKMoney values.
  std::map<std::string, TZEKMoney> prices;
  {
    TZEKStatement s(db, "SELECT PRICELEVEL, PRICE FROM ZEK_PRODUCTPRICE WHERE NODECODE = ?1 AND PRODUCTCODE = ?2");
    s.BindText(1, node);
    s.BindText(2, order.productCode);
    while (s.Step()) prices[Code(s.ColumnText(0))] = TZEKValue::Float(s.ColumnDouble(1)).AsCurrency();
  }
  std::vector<TZEKOrderLevel> out;
  std::set<std::string> levels;
  // Cleared first, so the result does not depend on what the caller's variable held. If a later
  // row is refused, it is left with a partial sum and must not be used.
  sum = 0;
  std::int64_t seatTotal = 0;
  for (const auto& r : rows) {
    TZEKOrderLevel l;
    l.level = r.Text("PRICELEVEL");
    if (l.level.empty() || !levels.insert(l.level).second)
      throw EZEKServerError("票价等级 " + l.level + " 为空或重复");
    // One handler covers all the conversions of the row, so a malformed number of any kind is
    // reported with the level it belongs to. Missing counts read as 0 and a missing discount stays
    // null.
    try {
      l.seats = r["SEATAMOUNT"].IsNull() ? 0 : r["SEATAMOUNT"].AsInteger();
      l.price = ZEKMoneyOf(r["PRICE"]);
      l.ticketPrice = ZEKMoneyOf(r["TICKETPRICE"]);
      l.total = ZEKMoneyOf(r["TOTALPRICE"]);
      l.discount = r["DISCOUNT"].IsNull() ? TZEKValue::Null() : TZEKValue::Int(r["DISCOUNT"].AsInteger());
    } catch (const EZEKDataError&) {
      throw EZEKServerError("票价等级 " + l.level + " 的数据不对");
    }
    l.printOriginal = r.Text("PRINTORIGINAL");
    // A level that has no seats in the order is expected to show 0, so a packet may list all of
    // the product's levels and not just the sold ones.
    const auto held = seats.find(l.level);
    const std::int64_t expected = held == seats.end() ? 0 : held->second;
    if (l.seats != expected)
      throw EZEKServerError("票价等级 " + l.level + " 的张数 (" + std::to_string(l.seats) + ") 与订单的座位数 (" +
                            std::to_string(expected) + ") 不符");
    // The face price matters only where seats are sold. A row with 0 seats may name a price, or
    // even a level, that the product does not have.
    if (l.seats > 0) {
      const auto face = prices.find(l.level);
      if (face == prices.end() || face->second != l.price)
        throw EZEKServerError("票价等级 " + l.level + " 的票价 " + ZEKMoneyText(l.price) + " 与演出的票价不符");
    }
    // A level without seats must have a total of exactly 0, otherwise it would add money to the
    // sum that no seat accounts for.
    if (l.total < 0 || l.ticketPrice < 0 || (l.seats == 0 && l.total != 0))
      throw EZEKServerError("票价等级 " + l.level + " 的金额不对");
    sum += l.total;
    seatTotal += l.seats;
    out.push_back(std::move(l));
  }
  // The loop cannot notice a level that was left out. Take an order with 3 seats in A and 1 in B:
  // rows A 3, B 1, C 0 give 4 and pass; with B missing, each row is still right, but the total is
  // 3 against 4 and is refused here.
  if (seatTotal != order.seatCount)
    throw EZEKServerError("各票价等级的张数之和与订单的座位数 " + std::to_string(order.seatCount) + " 不符");
  return out;
}

// The row's values for the record's fields, in the fields' order; a value in `set` (by
// field name) stands for the row's.
std::vector<TZEKValue> RecordValues(const TRowReader& row, TZEKRecord fields,
                                    const std::vector<std::pair<std::string_view, TZEKValue>>& set) {
  std::vector<TZEKValue> values;
  values.reserve(fields.size());
  // The record's fields drive the result, which is positional and must be written with the same
  // record. An entry of `set` whose name is not in the record is dropped silently. A field found
  // neither in `set` nor in the packet comes out null, and that null is what the write gets for
  // the column.
  for (const TZEKRecordField& f : fields) {
    auto given = std::find_if(set.begin(), set.end(), [&f](const auto& entry) { return entry.first == f.name; });
    values.push_back(given != set.end() ? given->second : row[f.name]);
  }
  return values;
}

// The order row's columns the sale's order window completes before it is settled.
TZEKRecord SaleOrderColumns() {
  // These names limit what a workstation can set on a sale's order: other columns in its packet
  // are not written from here. RECEIVABLES and ISGIFT must stay listed although SaleAccount
  // supplies their values itself, because RecordValues only looks up listed fields. The list is
  // static, so the returned record may refer to it.
  static const std::vector<TZEKRecordField> fields =
      ZEKRecordFields(kZEKOrderFields, {"RECEIVABLES", "SALECLASSCODE", "ISSUITE", "ISGIFT", "ISPRINTPRICE",
                                        "PRINTTICKET", "SYSTEMBOOKING", "CLIENTTYPE", "MEMBERID", "INVOICEHEAD",
                                        "FETCHWAY", "PAYMODECODE"});
  return fields;
}

// The order row's columns the booking window fills in when the booking is saved.
TZEKRecord BookingOrderColumns() {
  // Differs from the sale's list in that PRINTTICKET, SYSTEMBOOKING and PAYMODECODE are missing
  // and ORDERPASSWORD is added. A booking packet that carries one of the missing columns has it
  // ignored.
  static const std::vector<TZEKRecordField> fields =
      ZEKRecordFields(kZEKOrderFields, {"RECEIVABLES", "SALECLASSCODE", "ISSUITE", "ISGIFT", "ISPRINTPRICE",
                                        "CLIENTTYPE", "MEMBERID", "INVOICEHEAD", "FETCHWAY", "ORDERPASSWORD"});
  return fields;
}

// The single order row of an order packet, naming this order of this node.
TRowReader OrderRow(const TZEKPacket& packet, const std::string& node, const TZEKOrder& order) {
  if (packet.ChangeSet) throw EZEKServerError("订单数据不是数据包");
  if (packet.Rows.size() != 1) throw EZEKServerError("订单数据应当只有一行");
  // The reader refers into `packet`, so the caller must keep the packet alive as long as it uses
  // the returned row.
  TRowReader row(packet.Fields, packet.Rows.front());
  // The order code must match the order loaded from the database, which ties the packet to the
  // order the call names. The node is compared only if the packet has that column.
  if (row.Text("ORDERCODE") != order.code || (row.Has("NODECODE") && row.Text("NODECODE") != node))
    throw EZEKServerError("订单数据与订单 " + order.code + " 不符");
  return row;
}

// The price levels nested in an order row under `detail`, checked as CheckLevels does; the
// row's receivables must be their amounts' sum, which `receivables` gets.
std::vector<TZEKOrderLevel> CheckOrderLevels(TZEKDatabase& db, const std::string& node, const TZEKOrder& order,
                                        const TRowReader& row, std::string_view detail, TZEKMoney& receivables) {
  // CheckLevels has to run first, since it fills `receivables`, which the next line compares with
  // the row's own amount. Totals of 300 for level A and 80 for level B need a row amount of 380.
  // SaleAccount calls CheckLevels directly instead and leaves the amount to the settlement.
  std::vector<TZEKOrderLevel> levels = CheckLevels(db, node, order, row.Details(detail), receivables);
  ZEKCheckOrderAmount(ZEKMoneyOf(row["RECEIVABLES"]), receivables);
  return levels;
}

void CheckSaleClass(TZEKDatabase& db, const std::string& node, const TZEKOrder& order, const std::string& classCode) {
  // An order without a sale class is allowed, so an empty code passes without a query.
  if (classCode.empty()) return;
  TZEKStatement s(db, "SELECT 1 FROM ZEK_SALECLASS WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND SALECLASSCODE = ?3");
  s.BindText(1, node);
  s.BindText(2, order.productCode);
  s.BindText(3, classCode);
  if (!s.Step()) throw EZEKServerError("销售政策 " + classCode + " 不属于本演出");
}

}  // namespace

// ---------------------------------------------------------------- servant

TZEKServiceCaller TZEKTicketOffice::Caller(const std::string& context) {
  return ZEKSessionCaller(CallInfo(), sessions_, ZEKCallDatabase(*this), context);
}

TqxPacket TZEKTicketOffice::GetSeat(const std::string& context, const std::string& sectionCode,
                                    const std::string& productCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller c = Caller(context);
  LoadProduct(db, c.nodeCode, productCode);
  // SELECTED is no stored column: each seat is sent with the constant N, ready for the window to
  // mark its choice. A section code that matches nothing gives a packet without rows, unlike an
  // unknown product, which has already thrown.
  TZEKPacket packet =
      ZEKBuildPacket(db,
                     {"SELECT " + ZEKSelectList(kZEKSeatFields, {{"SELECTED", "'N' AS SELECTED"}}) +
                          " FROM ZEK_SEAT_SHOW WHERE NODECODE = :NODE AND PRODUCTCODE = :PRODUCT AND "
                          "SECTIONCODE = :SECTION ORDER BY SEATCODE",
                      "",
                      {}},
                     {{"NODE", TZEKValue::Text(c.nodeCode)},
                      {"PRODUCT", TZEKValue::Text(Code(productCode))},
                      {"SECTION", TZEKValue::Text(Code(sectionCode))}});
  ZEKApplyRecord(packet.Fields, kZEKSeatFields);
  return ZEKAnswerPacket(packet);
}

TqxPacket TZEKTicketOffice::GetSaleClass(const std::string& context, const std::string& productCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller c = Caller(context);
  LoadProduct(db, c.nodeCode, productCode);
  // Shared by both nested queries, which return the privileges and price levels of one class each
  // time. The parameters bear the names of columns of the outer row, so NODECODE, PRODUCTCODE and
  // SALECLASSCODE must stay in the outer SELECT.
  const char* ofClass = " WHERE NODECODE = :NODECODE AND PRODUCTCODE = :PRODUCTCODE AND SALECLASSCODE = :SALECLASSCODE";
  TZEKPacket packet = ZEKBuildPacket(
      db,
      {"SELECT NODECODE, PRODUCTCODE, SALECLASSCODE, SORTCODE, CNAME, TICKETNUM, LABEL, APPLYTIME, ENDTIME, "
       "ISSUITE, ISPRINTED, ISPRINTORIGINALLY, ISVIEW FROM ZEK_SALECLASS "
       "WHERE NODECODE = :NODE AND PRODUCTCODE = :PRODUCT ORDER BY SALECLASSCODE",
       "",
       {{std::string("SELECT NODECODE, PRODUCTCODE, OBJECTCODE, GROUPCODE, SALECLASSCODE, SALECLASSLEVEL, "
                     "CHANGEDISCOUNT, CHANGEPRINT, ISVALID, OBJECTTYPE FROM ZEK_SALECLASS_PRIVILEGE_SHOW") +
             ofClass + " ORDER BY OBJECTCODE, SALECLASSCODE, SALECLASSLEVEL, GROUPCODE, OBJECTTYPE",
         "qrySaleClassPrivileges",
         {}},
        {std::string("SELECT NODECODE, PRODUCTCODE, SALECLASSCODE, PRICELEVEL, TOTALPRICES, GIFTNUM, DISCOUNT "
                     "FROM ZEK_SALECLASS_LEVEL") +
             ofClass + " ORDER BY PRICELEVEL",
         "qrySaleClassLevel",
         {}}}},
      {{"NODE", TZEKValue::Text(c.nodeCode)}, {"PRODUCT", TZEKValue::Text(Code(productCode))}});
  for (const char* nested : {"qrySaleClassPrivileges", "qrySaleClassLevel"})
    ZEKPlaceNestedField(packet, nested, "ISVIEW");
  const int view = packet.FieldIndex("ISVIEW");
  // ISVIEW still travels with its values and is only marked as not to be shown. It also serves as
  // the anchor for placing the two nested sets above, so it cannot simply be dropped from the
  // query.
  if (view >= 0) packet.Fields[static_cast<size_t>(view)].Visible = false;
  return ZEKAnswerPacket(packet);
}

TqxPacket TZEKTicketOffice::GetProductPrivilege(const std::string& context, const std::string& productCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller c = Caller(context);
  LoadProduct(db, c.nodeCode, productCode);
  // The query does not filter by ISVALID or STATUS. Both columns are in the answer, so a receiver
  // has to look at them before it takes a row for a granted right.
  return ZEKAnswerPacket(ZEKBuildPacket(db, {kCallerRightsSql, "", {}},
                                {{"NODE", TZEKValue::Text(c.nodeCode)},
                                 {"PRODUCT", TZEKValue::Text(Code(productCode))},
                                 {"USERCODE", TZEKValue::Text(c.userCode)},
                                 {"USERLEVEL", TZEKValue::Text(c.userLevel)},
                                 {"GROUPCODE", TZEKValue::Text(c.groupCode)}}));
}

TqxPacket TZEKTicketOffice::CreateOrderAndBooking(bool isBooking, const std::string& context,
                                                  const std::string& productCode, const std::string& sectionCode,
                                                  int32_t, const TqxPacket& seatChanges) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller c = Caller(context);
  const std::string product = Code(productCode), section = Code(sectionCode);
  // What the checks hand to the write step, so that the packet is decoded and the product loaded
  // in one place.
  struct TChecked {
    TProduct product;
    std::vector<TZEKSeatClaim> claims;
  };
  // Only reads; ZEKCheckThenWrite passes its result to the lambda below. The product comes first,
  // then the right, then the seats, so a caller without the right is refused before its seat
  // packet is decoded.
  const auto check = [&] {
    TChecked checked{LoadProduct(db, c.nodeCode, product), {}};
    RequireRight(db, c, product, isBooking ? '2' : '1');
    checked.claims = ReadSeatClaims(seatChanges, c.nodeCode);
    std::vector<std::string> kinds;
    // One kind per claim, in the claims' order. These are the kinds the workstation reported as
    // the seats' old values.
    for (const auto& claim : checked.claims) kinds.emplace_back(claim.kind.RawText());
    ZEKCheckOrderSeats(db, c, product, kinds);
    return checked;
  };
  // The answer is read before the commit unless other writers wait.
  std::string orderCode;
  // The lambda ignores the flag that tells whether checks and write shared a transaction. It does
  // not load an existing order that could have changed; a seat lost in between shows as an empty
  // order code from ZEKCreateOrderInTransaction.
  std::optional<TZEKPacket> answer =
      ZEKCheckThenWrite(db, check, [&](TZEKWriteTransaction& tx, const TChecked& checked, bool) {
        TZEKNewOrder order;
        order.domainCode = checked.product.domainCode;
        order.productCode = product;
        order.sectionCode = section;
        order.seats = checked.claims;
        order.isBooking = isBooking;
        // Kept outside the lambda because the answer may have to be read by this code after the
        // transaction has ended.
        orderCode = ZEKCreateOrderInTransaction(db, c, order);
        std::optional<TZEKPacket> rows;
        // Reading the answer inside the transaction keeps other writers out for longer. If one is
        // waiting, `rows` stays empty, the commit follows at once, and the return statement below
        // reads the packet afterwards.
        if (!db.TurnWanted()) rows = OrderPacket(db, c.nodeCode, orderCode, isBooking);
        // A seat taken meanwhile: everything is rolled back; the answer has no rows.
        if (!orderCode.empty()) tx.Commit();
        return rows;
      });
  // With an empty order code this yields a packet that has its fields but no rows, which is how
  // the window learns that its seats were not obtained.
  return ZEKAnswerPacket(answer ? *answer : OrderPacket(db, c.nodeCode, orderCode, isBooking));
}

// Passes on the code of the loaded order and not the caller's text, so later steps work with the
// stored form.
bool TZEKTicketOffice::ReleaseSeat(const std::string& context, const std::string& orderCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller c = Caller(context);
  // Released before: its seats are free. A saved booking is not released here.
  return ZEKCancelBooking(db, c, ZEKLoadOrder(db, c.nodeCode, orderCode).code, true);
}

// Works in two steps: `check` validates the call and collects everything into TChecked, then the
// write lambda stores it and settles the order. The result is false only for a cancelled order and
// true only after the commit; other refusals are thrown.
bool TZEKTicketOffice::SaleAccount(const std::string& context, const std::string& saleType,
                                   const std::string& sortCode, const std::string& orderCode,
                                   const TqxPacket& orderPacket, const TqxPacket&) {
  // The sale point's money packet is not read: the server adds the order's own amount.
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller c = Caller(context);
  // An empty sale type counts as 1. Type 8 is the other one accepted, and its only effect here is
  // that ISGIFT is stored as Y.
  const std::string type = Code(saleType.empty() ? std::string("1") : saleType);
  (void)sortCode;
  // These two live outside `check` because the write lambda still reads from them: `row` and the
  // client readers in TChecked refer into `packet`. Moving either into the lambda would leave
  // those references dangling.
  std::optional<TZEKPacket> packet;
  std::optional<TRowReader> row;
  struct TChecked {
    TZEKOrder order;
    bool cancelled = false;
    std::vector<TZEKOrderLevel> levels;
    TZEKMoney receivables = 0;
    std::vector<TZEKOrderPayment> payments;
    std::vector<TRowReader> clients;
  };
  const auto check = [&] {
    // The guard's check of the call first, in the transaction of the call's checks.
    const TZEKServiceCaller who = ZEKCheckedInCall(c, db);
    TChecked checked;
    TZEKOrder& order = checked.order;
    order = ZEKLoadOrder(db, c.nodeCode, orderCode);
    if (order.isForeBook) throw EZEKServerError("订单 " + order.code + " 是预订单, 不能在此收款");
    RequireRight(db, who, order.productCode, '1');
    checked.cancelled = order.status == TZEKOrderStatus::Cancelled;
    // Leaves before the order packet is decoded, so `row` is still empty for a cancelled order.
    // The write lambda has to test the flag before it touches `row`.
    if (checked.cancelled) return checked;
    if (order.Settled() || !order.Open())
      ZEKRefuseSettlement(db, c.nodeCode, order.code, TZEKSettleResult::NotUnsettled);
    if (type != "1" && type != "8") throw EZEKServerError("销售类型 " + saleType + " 不对");

    packet = DecodeRequestPacket(orderPacket, "订单数据");
    // emplace is needed here: the reader has reference members and so cannot be assigned. It must
    // come after the packet is set, as it points into it.
    row.emplace(OrderRow(*packet, c.nodeCode, order));
    // The amount due, the levels' sum and the payments are the settlement's to check.
    TZEKMoney levelSum = 0;
    checked.levels = CheckLevels(db, c.nodeCode, order, row->Details("qryDiscount"), levelSum);
    checked.receivables = ZEKMoneyOf((*row)["RECEIVABLES"]);
    // One payment per nested row. They are only collected here and go to
    // ZEKSettleOrderInTransaction in the write step.
    for (const auto& p : row->Details("qryAccount")) {
      TZEKOrderPayment pay;
      pay.payModeCode = p.Text("PAYMODECODE");
      pay.amount = ZEKMoneyOf(p["RELACCEPTABLES"]);
      pay.creditCardStyleCode = p.Text("CREDITCARDSTYLECODE");
      pay.creditCardCode = p.Text("CREDITCARDCODE");
      checked.payments.push_back(std::move(pay));
    }
    CheckSaleClass(db, c.nodeCode, order, row->Text("SALECLASSCODE"));
    // The seats the order holds in the database, against which the clients' seats are checked.
    std::set<std::int64_t> orderSeats;
    {
      TZEKStatement s(db, "SELECT SEATCODE FROM ZEK_SEAT_SHOW WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND ORDERCODE = ?3");
      s.BindText(1, c.nodeCode);
      s.BindText(2, order.productCode);
      s.BindText(3, order.code);
      while (s.Step()) orderSeats.insert(s.ColumnInt(0));
    }
    checked.clients = row->Details("qryOrderClientInfo");
    for (const auto& cl : checked.clients) {
      // A missing seat code or 0 means client details that are not tied to a seat, and these pass.
      // If the order holds seats 101 and 102, a client row for 102 is accepted and one for 103 is
      // refused.
      const std::int64_t seat = cl["SEATCODE"].IsNull() ? 0 : cl["SEATCODE"].AsInteger();
      if (seat != 0 && !orderSeats.count(seat))
        throw EZEKServerError("客户信息中的座位 " + std::to_string(seat) + " 不属于订单 " + order.code);
    }
    return checked;
  };
  return ZEKCheckThenWrite(db, check, [&](TZEKWriteTransaction& tx, const TChecked& checked, bool together) {
    if (checked.cancelled) return false;
    const std::vector<TZEKOrderLevel>& levels = checked.levels;
    const TZEKMoney receivables = checked.receivables;
    const std::vector<TZEKOrderPayment>& payments = checked.payments;
    const std::vector<TRowReader>& clients = checked.clients;
    // Checked in a read transaction before: the order as it is now, under the write lock.
    const TZEKOrder order = together ? checked.order : ZEKLoadOrder(db, c.nodeCode, orderCode);
    // Repeats the state tests of `check` on the order just obtained. If the checks ran in an
    // earlier transaction, another call may have cancelled or settled it since. Nothing has been
    // written at this point, so returning without a commit is harmless.
    if (order.status == TZEKOrderStatus::Cancelled) return false;
    if (!order.Open()) ZEKRefuseSettlement(db, c.nodeCode, order.code, TZEKSettleResult::NotUnsettled);
    // The window's texts must fit their fields as the workstation counts them.
    TZEKRowWatch texts(db);
    // The order as the window completed it; settling it (status, payee, times, sale-point
    // money) is the shared settlement's, below.
    ZEKWriteOrderColumns(db, c.nodeCode, order.code, SaleOrderColumns(),
                         RecordValues(*row, SaleOrderColumns(),
                                      {{"RECEIVABLES", TZEKValue::Currency(receivables)},
                                       {"ISGIFT", TZEKValue::Text(type == "8" ? "Y" : "N")}}));
    ZEKWriteOrderLevels(db, c.nodeCode, order.code, levels);
    // Payments and clients are replaced as a whole, not merged with rows left from before. That
    // also lets the client numbering below start again at 1.
    ZEKDeleteOrderRows(db, "ZEK_ORDER_ACCOUNT", c.nodeCode, order.code);
    ZEKDeleteOrderRows(db, "ZEK_ORDER_CLIENTINFO", c.nodeCode, order.code);
    std::vector<std::vector<TZEKValue>> clientRows;
    for (const auto& cl : clients)
      clientRows.push_back(RecordValues(cl, kZEKOrderClientFields,
                                        {{"NODECODE", TZEKValue::Text(c.nodeCode)},
                                         {"PKID", TZEKValue::Int(static_cast<std::int64_t>(clientRows.size()) + 1)},
                                         {"PRODUCTCODE", TZEKValue::Text(order.productCode)},
                                         {"ORDERCODE", TZEKValue::Text(order.code)}}));
    ZEKInsertOrderRows(db, "ZEK_ORDER_CLIENTINFO", kZEKOrderClientFields, clientRows);
    const TZEKSettleResult settled = ZEKSettleOrderInTransaction(db, c, order.code, payments, std::string());
    // The lines after this one commit, so they count on ZEKRefuseSettlement not returning. The
    // columns, levels and clients written above are part of the same uncommitted transaction and
    // go with it.
    if (settled != TZEKSettleResult::Settled) ZEKRefuseSettlement(db, c.nodeCode, order.code, settled);
    texts.Check();
    tx.Commit();
    return true;
  });
}

bool TZEKTicketOffice::ISAccountFail(const std::string& context, const std::string& orderCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller c = Caller(context);
  // Means no more than that the order is not settled. An order nobody has tried to pay yet answers
  // true as well.
  return !ZEKLoadOrder(db, c.nodeCode, orderCode).Settled();
}

TqxPacket TZEKTicketOffice::OutputTicket(const std::string& context, const std::string& seatCodeText,
                                         const std::string& outputKind, const std::string& giftFlag,
                                         const std::string&, const std::optional<std::string>& productCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller c = Caller(context);
  const std::int64_t seatCode = SeatCodeOf(seatCodeText);
  if (Code(outputKind) != "1") throw EZEKServerError("不支持的出票方式 " + outputKind);
  const std::string gift = Code(giftFlag);
  // There is no default: an empty flag is refused too, so the window must state whether the ticket
  // is a gift.
  if (gift != "Y" && gift != "N") throw EZEKServerError("赠票标志 " + giftFlag + " 不对");
  TZEKTicketRequest request;
  // Selling or collecting booked tickets on the seat's product allows putting them out.
  request.rights = "13";
  // The right is not tested with RequireRight here but passed on with the request, so the refusal
  // text has to go along with it.
  request.refusal = "您无权对本次演出进行“出票”操作!";
  // A product code that was not given becomes an empty string in the request.
  request.productCode = productCode.value_or(std::string());
  request.seatCode = seatCode;
  request.outputKind = "1";
  // No sale class asked for: the ticket carries the order's (the earlier sale window sends
  // a sale sort in its place).
  request.isGift = gift == "Y";
  return ZEKAnswerPacket(ZEKOutputSeatTicket(db, c, request));
}

TqxPacket TZEKTicketOffice::GetTicketInfo(const std::string& context, const std::string& orderCode,
                                          const std::string& seatCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller c = Caller(context);
  const TZEKOrder order = ZEKLoadOrder(db, c.nodeCode, orderCode);
  // The seat code's text is parsed here, after the order is loaded, and a text that is no seat
  // code ends the call.
  return ZEKAnswerPacket(ZEKOrderTicketRows(db, c.nodeCode, order.code, SeatCodeOf(seatCode)));
}

bool TZEKTicketOffice::SaveFreeBookInfo(const std::string& context, const std::string& saleType,
                                        const std::string& sortCode, const std::string& orderCode,
                                        const TqxPacket& orderPacket) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller c = Caller(context);
  // Not const because the write step loads the order again into the same variable. The checks up
  // to there run before the write transaction and spare it the work of decoding and validation.
  TZEKOrder order = ZEKLoadOrder(db, c.nodeCode, orderCode);
  if (!order.isForeBook) throw EZEKServerError("订单 " + order.code + " 不是预订单");
  RequireRight(db, c, order.productCode, '2');
  if (order.status == TZEKOrderStatus::Cancelled) return false;
  // A booking can be saved once: it must still be open, and the test is repeated under the write
  // lock below.
  if (!order.Open()) throw EZEKServerError("预订单 " + order.code + " 已经保存过, 不能重复保存");
  const std::string type = Code(saleType);
  // An empty type is accepted and leads to ISGIFT N, the same as type 1.
  if (!type.empty() && type != "1" && type != "8") throw EZEKServerError("销售类型 " + saleType + " 不对");

  const TZEKPacket packet = DecodeRequestPacket(orderPacket, "预订单数据");
  const TRowReader row = OrderRow(packet, c.nodeCode, order);
  // Filled by CheckOrderLevels with the sum of the levels' totals. This sum, already compared with
  // the row's own amount, is what gets stored.
  TZEKMoney receivables = 0;
  const std::vector<TZEKOrderLevel> levels =
      CheckOrderLevels(db, c.nodeCode, order, row, "SQLForeBookDiscount", receivables);
  const std::vector<TRowReader> clients = row.Details("SQLForeBookClient");
  if (clients.size() != 1) throw EZEKServerError("预订单应当有一个客户");
  const TRowReader& client = clients.front();
  // Either a name or a telephone number is enough; only a client with neither is refused.
  if (client.Text("CNAME").empty() && client.Text("TEL").empty()) throw EZEKServerError("客户信息不能为空!");
  CheckSaleClass(db, c.nodeCode, order, row.Text("SALECLASSCODE"));

  return ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    TZEKRowWatch texts(db);
    // Two calls may both have passed the checks above for the same booking. The second to get the
    // write lock sees the first one's result here and is refused, or gets false if the booking was
    // cancelled.
    order = ZEKLoadOrder(db, c.nodeCode, orderCode);
    if (order.status == TZEKOrderStatus::Cancelled) return false;
    if (!order.Open()) throw EZEKServerError("预订单 " + order.code + " 已经保存过, 不能重复保存");
    ZEKWriteOrderColumns(db, c.nodeCode, order.code, BookingOrderColumns(),
                         RecordValues(row, BookingOrderColumns(),
                                      {{"RECEIVABLES", TZEKValue::Currency(receivables)},
                                       {"ISGIFT", TZEKValue::Text(type == "8" ? "Y" : "N")}}));
    ZEKSaveBookingInTransaction(db, c, order.code);
    ZEKWriteOrderLevels(db, c.nodeCode, order.code, levels);
    // Removes any client rows stored earlier, so the single row inserted below can always take
    // PKID 1.
    ZEKDeleteOrderRows(db, "ZEK_ORDER_CLIENT_SHOW", c.nodeCode, order.code);
    const std::string sort = Code(sortCode);
    std::vector<std::pair<std::string_view, TZEKValue>> fixed = {{"NODECODE", TZEKValue::Text(c.nodeCode)},
                                                                 {"PKID", TZEKValue::Int(1)},
                                                                 {"ORDERCODE", TZEKValue::Text(order.code)},
                                                                 {"PRODUCTCODE", TZEKValue::Text(order.productCode)}};
    // Added only when the call names a sort. Without an entry in `fixed`, RecordValues falls back
    // to the SALESORT of the client row in the packet, whereas an empty entry would overwrite it.
    if (!sort.empty()) fixed.emplace_back("SALESORT", TZEKValue::Text(sort));
    ZEKInsertOrderRows(db, "ZEK_ORDER_CLIENT_SHOW", kZEKBookingClientFields,
                       {RecordValues(client, kZEKBookingClientFields, fixed)});
    // Has to stand after the last insert and before the commit, so that the client's texts are
    // covered as well.
    texts.Check();
    tx.Commit();
    return true;
  });
}

void ZEKInstallTicketOffice(TZEKORBServer& server, TZEKSessions& sessions) {
  TTicketOffice_stub::RegisterStub();
  // The factory makes a new servant each time it is called and captures `sessions` by reference,
  // so the session table must live as long as the server can create or run servants.
  server.SetServantClass(ITicketOffice::kInterfaceName,
                         [&sessions] { return std::make_unique<TZEKTicketOffice>(sessions); });
}

}  // namespace zek
