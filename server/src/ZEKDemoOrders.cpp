/*
 * Fills a demo database with six sample orders for one play, three from the call centre and three
 * from the web. FillOrders walks the table from DemoOrders: for each order it looks up the price
 * level of every seat, takes the seats unless the order is cancelled, writes one price row per
 * level, then the order row and its client row. The seats must already stand in ZEK_SEAT_SHOW, and
 * prices come from ZEK_PRODUCTPRICE. ZEKFillDemoOrders runs the whole fill inside one write
 * transaction.
 */
#include "zek/server/ZEKDemoOrders.h"

#include <cstdint>
#include <map>
#include <vector>

#include "zek/server/ZEKDemoData.h"

namespace zek {

namespace {

// Both numbers go into the seat code, where each has three decimal digits, so both must stay below
// 1000 or they run into the neighbouring part.
struct TDemoSeat {
  int row;
  int seat;
};

// No amount is kept here: what an order costs follows from the levels and prices found in the
// database. Branches look at just the first letter of status and from, while the full texts are
// stored.
struct TDemoOrder {
  const char* code;
  const char* from;    // "2" call centre, "3" web
  const char* status;  // B/A/C for the call centre, N/A/U for the web
  int createdDaysAgo;
  int hour;
  const char* clientType;
  const char* memberId;  // nullptr: none
  const char* payMode;
  const char* fetchWay;
  const char* invoiceHead;
  const char* name;
  const char* tel;
  const char* cellPhone;
  int identTypeId;  // 0: none
  const char* identCode;
  const char* address;
  const char* comment;
  std::vector<TDemoSeat> seats;
};

// The children's play in the theatre's stalls (section 07): rows 1-4 level A, 5-8 B,
// 9-12 C. Cancelled orders have given their seats back.
const char kProduct[] = "00000003";
const char kSection[] = "07";
// The same section as a number, for the leading part of the seat codes; it has to change together
// with kSection.
const int kSectionNo = 7;

const std::vector<TDemoOrder>& DemoOrders() {
  static const std::vector<TDemoOrder> orders = {
      {"90000001", "2", "B", 1, 9, "3", nullptr, "X", "2", "北京星辰科技有限公司", "张伟", "010-65001234",
       "13800000001", 1, "110101198001011234", "北京市朝阳区建国路88号", "工作日送达", {{3, 9}, {3, 10}, {5, 10}}},
      {"90000002", "2", "A", 2, 14, "3", nullptr, "C", "1", "", "李娜", "010-65005678", "13800000002", 2, "E12345678",
       "", "", {{3, 11}, {3, 12}}},
      {"90000003", "2", "C", 3, 10, "3", nullptr, "X", "1", "", "王强", "", "13800000003", 0, "", "", "", {{4, 9}}},
      {"90000004", "3", "N", 1, 20, "1", "1001", "W", "2", "", "赵敏", "021-55550001", "13900000004", 1,
       "310101199002023456", "上海市黄浦区南京东路1号", "请电话联系", {{10, 5}, {10, 6}, {10, 7}}},
      {"90000005", "3", "A", 2, 21, "3", nullptr, "X", "1", "", "陈静", "", "13900000005", 0, "", "", "", {{6, 9}}},
      {"90000006", "3", "U", 4, 22, "3", nullptr, "W", "2", "", "刘洋", "", "13900000006", 0, "",
       "广州市天河区体育西路2号", "", {{10, 8}}},
  };
  return orders;
}

void FillOrders(TZEKDatabase& db, const std::string& node) {
  TZEKStatement price(db, "SELECT PRICE FROM ZEK_PRODUCTPRICE WHERE NODECODE = ? AND PRODUCTCODE = ? AND PRICELEVEL = ?");
  TZEKStatement levelOf(db, "SELECT PRICELEVEL FROM ZEK_SEAT_SHOW WHERE NODECODE = ? AND PRODUCTCODE = ? AND SEATCODE = ?");
  // Only a seat whose STATUS is 'F' is changed, so one already taken keeps its ORDERCODE.
  TZEKStatement take(db, "UPDATE ZEK_SEAT_SHOW SET STATUS = 'B', ORDERCODE = ? WHERE NODECODE = ? AND PRODUCTCODE = ? "
                         "AND SEATCODE = ? AND STATUS = 'F'");
  // ?1 stands twice, for NODECODE and CREATENODE, so 18 binds are enough although more columns are
  // filled.
  TZEKStatement order(
      db,
      "INSERT INTO ZEK_ORDER_SHOW (NODECODE, ORDERCODE, DOMAINCODE, PRODUCTCODE, SECTIONCODE, ORDERSTATUS, SEATCOUNT, "
      "RECEIVABLES, SYSTEMBOOKING, CREATENODE, CREATEGROUP, CREATEUSER, CREATETIME, ISGIFT, SALECLASSCODE, ORDERFROM, "
      "CLIENTTYPE, MEMBERID, INVOICEHEAD, FETCHWAY, PAYMODECODE, ORDERHANDLERUSER, ORDERHANDLERTIME, ISFOREBOOK) "
      "VALUES (?1, ?2, '1', ?3, ?4, ?5, ?6, ?7, ?8, ?1, '00001', ?9, ?10, 'N', '01', ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
      "?18, 'N')");
  TZEKStatement level(db, "INSERT INTO ZEK_ORDER_DISCOUNT (NODECODE, ORDERCODE, PRICELEVEL, SEATAMOUNT, DISCOUNT, PRICE, "
                          "TICKETPRICE, TOTALPRICE, PRINTORIGINAL) VALUES (?, ?, ?, ?, 100, ?, ?, ?, 'N')");
  TZEKStatement client(db, "INSERT INTO ZEK_ORDER_CLIENT_SHOW (NODECODE, PKID, ORDERCODE, PRODUCTCODE, CNAME, CADDRESS, "
                           "TEL, CLIENTLEVEL, IDENTTYPEID, IDENTCODE, CELLPHONE, COMMENT) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, '1', ?, ?, ?, ?)");
  std::int64_t pkid = 9001;
  for (const TDemoOrder& o : DemoOrders()) {
    const bool cancelled = o.status[0] == 'C' || o.status[0] == 'U';
    const bool handled = o.status[0] == 'A';
    // Seats counted per price level. Order 90000001 has two seats in row 3 and one in row 5, so A
    // is 2 and B is 1: two price rows, and an amount due of two A prices plus one B price.
    std::map<std::string, int> levels;
    for (const TDemoSeat& s : o.seats) {
      // Section, row and seat packed into one number: section 7, row 3, seat 9 gives 7000000 +
      // 3000 + 9 = 7003009.
      const std::int64_t code = static_cast<std::int64_t>(kSectionNo) * 1000000 + s.row * 1000 + s.seat;
      levelOf.Reset();
      levelOf.BindText(1, node);
      levelOf.BindText(2, kProduct);
      levelOf.BindInt(3, code);
      if (!levelOf.Step()) throw EZEKServerError("演示订单的座位不存在");
      ++levels[levelOf.ColumnText(0)];
      // The level is counted before this point, so a cancelled order still gets its price rows and
      // amount while its seats stay untouched.
      if (cancelled) continue;
      take.Reset();
      take.BindText(1, o.code);
      take.BindText(2, node);
      take.BindText(3, kProduct);
      take.BindInt(4, code);
      take.Step();
    }
    double due = 0;
    for (const auto& [letter, count] : levels) {
      price.Reset();
      price.BindText(1, node);
      price.BindText(2, kProduct);
      price.BindText(3, letter);
      // A level without a price row is entered at 0 and does not stop the fill.
      const double each = price.Step() ? price.ColumnDouble(0) : 0;
      level.Reset();
      level.BindText(1, node);
      level.BindText(2, o.code);
      level.BindText(3, letter);
      level.BindInt(4, count);
      level.BindDouble(5, each);
      level.BindDouble(6, each);
      level.BindDouble(7, each * count);
      level.Step();
      due += each * count;
    }
    order.Reset();
    order.BindText(1, node);
    order.BindText(2, o.code);
    order.BindText(3, kProduct);
    order.BindText(4, kSection);
    order.BindText(5, o.status);
    order.BindInt(6, static_cast<std::int64_t>(o.seats.size()));
    order.BindDouble(7, due);
    order.BindText(8, o.from[0] == '2' ? "Y" : "N");
    order.BindText(9, o.from[0] == '2' ? "clerk" : "WEB");
    order.BindText(10, ZEKDemoDayAt(-o.createdDaysAgo, o.hour, 15));
    order.BindText(11, o.from);
    order.BindText(12, o.clientType);
    if (o.memberId) order.BindText(13, o.memberId);
    else order.BindNull(13);
    order.BindText(14, o.invoiceHead);
    order.BindText(15, o.fetchWay);
    order.BindText(16, o.payMode);
    if (handled) {
      order.BindText(17, "clerk");
      // Handled the day after it was made: an order from two days ago gives -2 + 1 = -1,
      // yesterday.
      order.BindText(18, ZEKDemoDayAt(-o.createdDaysAgo + 1, 10, 30));
    } else {
      order.BindNull(17);
      order.BindNull(18);
    }
    order.Step();
    client.Reset();
    client.BindText(1, node);
    client.BindInt(2, pkid++);
    client.BindText(3, o.code);
    client.BindText(4, kProduct);
    client.BindText(5, o.name);
    client.BindText(6, o.address);
    client.BindText(7, o.tel);
    if (o.identTypeId) client.BindInt(8, o.identTypeId);
    else client.BindNull(8);
    client.BindText(9, o.identCode);
    client.BindText(10, o.cellPhone);
    client.BindText(11, o.comment);
    client.Step();
  }
}

}  // namespace

void ZEKFillDemoOrders(TZEKDatabase& db, const std::string& node) {
  // A seat that does not exist makes FillOrders throw, which skips the Commit for all six orders.
  ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    FillOrders(db, node);
    tx.Commit();
  });
}

}  // namespace zek
