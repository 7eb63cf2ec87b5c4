#pragma once
// For tests: an order whose seats were taken, made by the server's order layer on the test
// database as the sale and booking windows leave it (status "B", seats "B" with the order's
// code, one row per price level at the product's prices), so that settling and printing can
// be tested without a workstation.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKOrderTickets.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek::testing {

struct TZEKTestOrder {
  std::string nodeCode = "01";
  std::string orderCode;
  std::string productCode = "00000001";
  std::string sectionCode = "01";
  std::vector<std::int64_t> seats;
  std::string createUser = "clerk";
  std::string createGroup = "00001";
  std::string saleClassCode = "01";
  bool isBooking = false;
  bool isGift = false;
};

inline void ZEKSeedOrder(TZEKDatabase& db, const TZEKTestOrder& o) {
  TZEKServiceCaller clerk;
  clerk.nodeCode = o.nodeCode;
  clerk.userCode = o.createUser;
  clerk.groupCode = o.createGroup;
  TZEKNewOrder order;
  order.orderCode = o.orderCode;
  order.domainCode = "1";
  order.productCode = o.productCode;
  order.sectionCode = o.sectionCode;
  order.isBooking = o.isBooking;
  order.saleClassCode = o.saleClassCode;
  order.isGift = o.isGift;
  // Each seat as the seat window last saw it.
  TZEKStatement seat(db, "SELECT STATUS, KIND, X, Y FROM ZEK_SEAT_SHOW WHERE NODECODE = ? AND PRODUCTCODE = ? AND "
                         "SECTIONCODE = ? AND SEATCODE = ?");
  for (std::int64_t code : o.seats) {
    seat.Reset();
    seat.BindText(1, o.nodeCode);
    seat.BindText(2, o.productCode);
    seat.BindText(3, o.sectionCode);
    seat.BindInt(4, code);
    if (!seat.Step()) throw std::runtime_error("no seat " + std::to_string(code));
    TZEKSeatClaim claim;
    claim.seatCode = code;
    claim.status = "F";
    claim.kind = TZEKValue::Text(seat.ColumnText(1));
    claim.x = seat.ColumnType(2) == SQLITE_NULL ? TZEKValue::Null() : TZEKValue::Int(seat.ColumnInt(2));
    claim.y = seat.ColumnType(3) == SQLITE_NULL ? TZEKValue::Null() : TZEKValue::Int(seat.ColumnInt(3));
    order.seats.push_back(std::move(claim));
  }
  if (ZEKCreateOrder(db, clerk, order).empty()) throw std::runtime_error("a seat of the order is not free");

  // One level row per price level of its seats, at the product's prices.
  std::vector<TZEKOrderLevel> levels;
  TZEKStatement byLevel(db,
                        "SELECT s.PRICELEVEL, COUNT(*), p.PRICE FROM ZEK_SEAT_SHOW s JOIN ZEK_PRODUCTPRICE p ON "
                        "p.NODECODE = s.NODECODE AND p.PRODUCTCODE = s.PRODUCTCODE AND p.PRICELEVEL = s.PRICELEVEL "
                        "WHERE s.NODECODE = ?1 AND s.ORDERCODE = ?2 GROUP BY s.PRICELEVEL ORDER BY s.PRICELEVEL");
  byLevel.BindText(1, o.nodeCode);
  byLevel.BindText(2, o.orderCode);
  while (byLevel.Step()) {
    TZEKOrderLevel l;
    l.level = byLevel.ColumnText(0);
    l.seats = byLevel.ColumnInt(1);
    l.discount = TZEKValue::Int(100);
    l.price = l.ticketPrice = ZEKMoneyOf(byLevel.ColumnDouble(2));
    l.total = l.price * l.seats;
    levels.push_back(std::move(l));
  }
  TZEKWriteTransaction tx(db);
  ZEKWriteOrderLevels(db, o.nodeCode, o.orderCode, levels);
  tx.Commit();
}

// An order of the demo clerk on node 01's first product: these seats of a section.
inline void ZEKSeedOrder(TZEKDatabase& db, const std::string& orderCode, const std::string& sectionCode,
                         std::vector<std::int64_t> seats, bool isBooking = false) {
  TZEKTestOrder o;
  o.orderCode = orderCode;
  o.sectionCode = sectionCode;
  o.seats = std::move(seats);
  o.isBooking = isBooking;
  ZEKSeedOrder(db, o);
}

}  // namespace zek::testing
