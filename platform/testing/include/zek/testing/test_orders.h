#pragma once
// For tests: an order whose seats were taken, written straight into the test database as
// the sale and booking windows leave it (status "B", seats "B" with the order's code, one
// row per price level at the product's prices), so that settling and printing can be tested
// without the order-creation service.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "zek/server/ZEKDatabase.h"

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
  db.Exec("BEGIN IMMEDIATE");
  try {
    for (std::int64_t seat : o.seats) {
      TZEKStatement take(db,
                         "UPDATE ZEK_SEAT_SHOW SET STATUS = 'B', ORDERCODE = ? WHERE NODECODE = ? AND PRODUCTCODE = ? "
                         "AND SECTIONCODE = ? AND SEATCODE = ? AND STATUS = 'F'");
      take.BindText(1, o.orderCode);
      take.BindText(2, o.nodeCode);
      take.BindText(3, o.productCode);
      take.BindText(4, o.sectionCode);
      take.BindInt(5, seat);
      take.Step();
      if (db.Changes() != 1) throw std::runtime_error("seat " + std::to_string(seat) + " is not free");
    }
    TZEKStatement order(db,
                        "INSERT INTO ZEK_ORDER_SHOW (NODECODE, ORDERCODE, DOMAINCODE, PRODUCTCODE, SECTIONCODE, "
                        "ORDERSTATUS, SEATCOUNT, RECEIVABLES, CREATENODE, CREATEGROUP, CREATEUSER, CREATETIME, ISGIFT, "
                        "SALECLASSCODE, ORDERFROM, ISFOREBOOK) VALUES (?1, ?2, '1', ?3, ?4, 'B', ?5, 0, ?1, ?6, ?7, "
                        "strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), ?8, ?9, '1', ?10)");
    order.BindText(1, o.nodeCode);
    order.BindText(2, o.orderCode);
    order.BindText(3, o.productCode);
    order.BindText(4, o.sectionCode);
    order.BindInt(5, static_cast<std::int64_t>(o.seats.size()));
    order.BindText(6, o.createGroup);
    order.BindText(7, o.createUser);
    order.BindText(8, o.isGift ? "Y" : "N");
    order.BindText(9, o.saleClassCode);
    order.BindText(10, o.isBooking ? "Y" : "N");
    order.Step();
    TZEKStatement levels(db,
                         "INSERT INTO ZEK_ORDER_DISCOUNT (NODECODE, ORDERCODE, PRICELEVEL, SEATAMOUNT, DISCOUNT, PRICE, "
                         "TICKETPRICE, TOTALPRICE, PRINTORIGINAL) "
                         "SELECT s.NODECODE, s.ORDERCODE, s.PRICELEVEL, COUNT(*), 100, p.PRICE, p.PRICE, "
                         "p.PRICE * COUNT(*), 'N' FROM ZEK_SEAT_SHOW s JOIN ZEK_PRODUCTPRICE p ON p.NODECODE = "
                         "s.NODECODE AND p.PRODUCTCODE = s.PRODUCTCODE AND p.PRICELEVEL = s.PRICELEVEL "
                         "WHERE s.NODECODE = ?1 AND s.ORDERCODE = ?2 GROUP BY s.NODECODE, s.ORDERCODE, s.PRICELEVEL");
    levels.BindText(1, o.nodeCode);
    levels.BindText(2, o.orderCode);
    levels.Step();
    TZEKStatement due(db,
                      "UPDATE ZEK_ORDER_SHOW SET RECEIVABLES = (SELECT COALESCE(SUM(TOTALPRICE), 0) FROM "
                      "ZEK_ORDER_DISCOUNT d WHERE d.NODECODE = ?1 AND d.ORDERCODE = ?2) "
                      "WHERE NODECODE = ?1 AND ORDERCODE = ?2");
    due.BindText(1, o.nodeCode);
    due.BindText(2, o.orderCode);
    due.Step();
    db.Exec("COMMIT");
  } catch (...) {
    db.Exec("ROLLBACK");
    throw;
  }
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
