// A sale of 10 seats end to end (create the order, settle it, output 10 tickets) through the
// ticket-office service over loopback, against the same SQLite statements run directly in
// one transaction; and clerks selling 2-seat orders at once in the arena's 20,000-seat
// section (orders per second for one clerk and for eight), against the same statements run
// serially on one connection, one transaction an order.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zek/server/ZEKDemoData.h"
#include "zek/testing/test_clerk.h"
#include "zek/testing/test_server.h"
#include "arena_seats.h"
#include "ping_pong.h"
#include "pinning.h"
#include "zek/foundation/qxSocket.h"

using namespace zek;

namespace {

using namespace zek::bench;

// Gives the caller a server of its own, with sessions required and freshly filled demo data, so
// seats sold in one benchmark are free again in the next. The durability is captured by value
// because the lambda is handed on to the test server.
std::unique_ptr<zek::testing::TZEKTestServer> DemoServer(TZEKDurability durability = TZEKDurability::Normal) {
  auto server = std::make_unique<zek::testing::TZEKTestServer>([durability](TZEKAppServerOptions& o) {
    o.login.requireSession = true;
    o.durability = durability;
  });
  ZEKFillDemoData(*server->OpenDirect(), "demo");
  return server;
}

// A clerk logged in, the section's seats and prices read, as before a sale.
std::unique_ptr<zek::testing::TZEKTestClerk> ReadyClerk(int port) {
  auto clerk = std::make_unique<zek::testing::TZEKTestClerk>(port, "clerk");
  clerk->CacheSeatRows(true);
  clerk->SeatRows(kConcert, kSection);
  clerk->Prices(kConcert);
  return clerk;
}

// Sale number `sale` of ten seats; false when it failed.
bool SellTen(zek::testing::TZEKTestClerk& clerk, int sale) {
  // The map is built once, on the first call, so later sales don't pay for it. Its count must
  // equal the number of seats TenSeats hands out, and a sale counts as good only when all ten bar
  // codes come back.
  static const std::map<std::string, int> levels = {{"D", 10}};
  return clerk.Sell(kConcert, kSection, TenSeats(sale), &levels).barCodes.size() == 10;
}

// Ten seats a sale, from sale number `sale` on, for every iteration.
void SellWhileRunning(benchmark::State& state, zek::testing::TZEKTestClerk& clerk, int sale) {
  for (auto _ : state) {
    // Each sale number stands for ten seats that are not given back, so the check comes before the
    // sale. The break is needed because SkipWithError does not leave a range loop by itself.
    if (sale >= kTenSeatSales) {
      state.SkipWithError("out of seats");
      break;
    }
    if (!SellTen(clerk, sale++)) state.SkipWithError("sale failed");
  }
}

void BM_SaleOfTenSeatsOverLoopback(benchmark::State& state) {
  auto server = DemoServer();
  auto clerk = ReadyClerk(server->Port());
  SellWhileRunning(state, *clerk, 0);
  // Items are sales, so the report shows sales per second and not tickets per second.
  state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------- the same statements, direct

class TDirect {
public:
  // Keeps only a reference: the database must outlive this object.
  explicit TDirect(TZEKDatabase& db) : db_(db) {}

  // Runs one statement with text and integer values; returns its first column's rows.
  template <typename... A> std::vector<std::string> Run(const char* sql, const A&... args) {
    TZEKStatement s(db_, sql);
    // The fold runs the Bind calls from left to right, so the first argument goes to parameter 1,
    // the second to 2 and so on. Arguments therefore follow the parameter numbers and not the
    // places where those numbers stand in the SQL text.
    int i = 0;
    (Bind(s, ++i, args), ...);
    // Every row is stepped even when the caller drops the result, so a query costs its full read.
    // The column check keeps a row without columns from being read at column 0.
    std::vector<std::string> out;
    while (s.Step()) out.push_back(s.ColumnCount() ? s.ColumnText(0) : std::string());
    return out;
  }
  void Exec(const char* sql) { db_.Exec(sql); }

private:
  // The C++ type of an argument picks the SQLite type it is bound as. A string literal takes the
  // const char* overload and needs no temporary string.
  static void Bind(TZEKStatement& s, int i, const std::string& v) { s.BindText(i, v); }
  static void Bind(TZEKStatement& s, int i, const char* v) { s.BindText(i, v); }
  static void Bind(TZEKStatement& s, int i, std::int64_t v) { s.BindInt(i, v); }
  // Without this overload an int argument would not compile: its conversions to int64 and to
  // double rank equally.
  static void Bind(TZEKStatement& s, int i, int v) { s.BindInt(i, v); }
  static void Bind(TZEKStatement& s, int i, double v) { s.BindDouble(i, v); }
  TZEKDatabase& db_;
};

// Local time in the same layout as the strftime calls in the SQL below, so times from both sources
// compare as text. The 19 characters and their terminator fit the buffer, and localtime_r fills
// the caller's tm and not one shared between threads.
std::string Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// What the servant reads to know the caller and its right on the product.
void CallerAndRight(TDirect& d) {
  // The results of these three reads are dropped; they run for their cost alone.
  d.Run("SELECT GROUPCODE, USERLEVEL FROM ZEK_USER WHERE NODECODE = ?1 AND USERCODE = ?2 AND ISVALID = 'Y'", "01",
        "clerk");
  d.Run("SELECT STATUS, ISREGIE, CREATEGROUP FROM ZEK_PRODUCT WHERE NODECODE = ? AND PRODUCTCODE = ?", "01", kConcert);
  // The right may be given to the user, the level, the group or the '(SYSTEM)' entry, and one
  // query looks for all four. Level "N" and group "00001" are passed as constants and not taken
  // from the first query's row.
  d.Run("SELECT OBJECTTYPE, ISVALID, ACTIONCODE FROM ZEK_PRODUCT_PRIVILEGE WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND "
        "((OBJECTTYPE = 'U' AND OBJECTCODE = ?3) OR (OBJECTTYPE = 'L' AND OBJECTCODE = ?4) OR (OBJECTTYPE = 'G' AND "
        "OBJECTCODE = ?5) OR (OBJECTTYPE = 'D' AND OBJECTCODE = '(SYSTEM)'))",
        "01", kConcert, "clerk", "N", "00001");
}

// The ticket rows the services answer with.
void TicketRows(TDirect& d, const std::string& order, std::int64_t seat) {
  // Seat 0 would switch the seat filter off and return all tickets of the order. DirectTicket
  // passes a real seat, and calls this both before and after it inserts the ticket.
  d.Run("SELECT BARCODE, PARVALUE, SECTIONNAME, SECTIONENAME, SECTIONDES, SECTIONEDES, FLOORNAME, FLOORENAME, ROWNAME, "
        "SEATNAME, SEATDESC, HAPPENTIME, VIPMARK, GIFTMARK, DISCOUNTMARK, TICKETMARK, ORDERNO, CLIENTNAME, IDTYPENAME, "
        "IDNUM, TICKETSERIAL, SALETEL, ORDERHANDLERTIME, PRINTTIME, ORDERCODE, SEATCODE, PRODUCTCODE FROM "
        "ZEK_TICKET_SHOW WHERE NODECODE = ?1 AND ORDERCODE = ?2 AND (?3 = 0 OR SEATCODE = ?3) ORDER BY TICKETSERIAL",
        "01", order, seat);
}

// The settlement reads this row twice, at its start and again just before it updates the order.
void OrderRow(TDirect& d, const std::string& order) {
  d.Run("SELECT ORDERCODE, PRODUCTCODE, SECTIONCODE, ORDERSTATUS, ISFOREBOOK, ORDERHANDLERTIME, SEATCOUNT, "
        "SALECLASSCODE FROM ZEK_ORDER_SHOW WHERE NODECODE = ?1 AND ORDERCODE = ?2",
        "01", order);
}

// The order creation's statements as the service runs them; the order's code.
std::string DirectCreate(TDirect& d, const std::vector<std::int64_t>& seats, double price) {
  const int count = static_cast<int>(seats.size());
  const double total = price * count;
  CallerAndRight(d);
  // This only asks whether the section exists for the product; the answer is not used here.
  d.Run("SELECT 1 FROM ZEK_SECTION_SHOW WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND SECTIONCODE = ?3", "01", kConcert,
        kSection);
  char code[16];
  // The upsert inserts 1 the first time and adds 1 after that, and RETURNING gives a row in both
  // cases, so front() has a value. The number is padded to eight digits: 42 becomes "00000042".
  std::snprintf(code, sizeof code, "%08lld",
                std::stoll(d.Run("INSERT INTO ZEK_SEQUENCE (NODECODE, SEQNAME, SEQVALUE) VALUES (?1, ?2, 1) ON "
                                 "CONFLICT (NODECODE, SEQNAME) DO UPDATE SET SEQVALUE = SEQVALUE + 1 RETURNING SEQVALUE",
                                 "01", "ORDER")
                                .front()));
  const std::string order = code;
  for (std::int64_t seat : seats) {
    d.Run("SELECT 1 FROM ZEK_SEAT_SHOW WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND SECTIONCODE = ?3 AND SEATCODE = ?4",
          "01", kConcert, kSection, seat);
    // The claim is conditional: it changes the seat only while its status is still 'F' and its
    // kind is 'N'. The number of changed rows is not looked at, so callers must pass seats no
    // earlier sale has taken.
    d.Run("UPDATE ZEK_SEAT_SHOW SET STATUS = 'B', ORDERCODE = ?1 WHERE NODECODE = ?2 AND PRODUCTCODE = ?3 AND "
          "SECTIONCODE = ?4 AND SEATCODE = ?5 AND STATUS = 'F' AND KIND = ?6 AND KIND <> 'X'",
          order, "01", kConcert, kSection, seat, "N");
  }
  // The LEFT JOIN keeps a seat whose level has no price, so the count stays right. SUM over no
  // rows is NULL, which COALESCE turns into 0. The order's total below comes from price times
  // count and not from this query.
  d.Run("SELECT COUNT(*), COALESCE(SUM(p.PRICE), 0), COALESCE(SUM(s.KIND = 'C'), 0) FROM ZEK_SEAT_SHOW s LEFT JOIN "
        "ZEK_PRODUCTPRICE p ON p.NODECODE = s.NODECODE AND p.PRODUCTCODE = s.PRODUCTCODE AND p.PRICELEVEL = "
        "s.PRICELEVEL WHERE s.NODECODE = ?1 AND s.PRODUCTCODE = ?2 AND s.ORDERCODE = ?3",
        "01", kConcert, order);
  // The values stand out of number order in the text: ?6 is the seat count, ?7 the total and ?5
  // the creation time. The order starts in status 'B', one of those the settlement's final update
  // accepts.
  d.Run("INSERT INTO ZEK_ORDER_SHOW (NODECODE, ORDERCODE, DOMAINCODE, PRODUCTCODE, SECTIONCODE, ORDERSTATUS, "
        "SEATCOUNT, RECEIVABLES, CREATENODE, CREATEGROUP, CREATEUSER, CREATETIME, ISGIFT, ISPLACERESERVE, ORDERFROM, "
        "ISFOREBOOK) VALUES (?1, ?2, '1', ?3, ?4, 'B', ?6, ?7, ?1, '00001', 'clerk', ?5, 'N', 'N', '1', 'N')",
        "01", order, kConcert, kSection, Now(), count, total);
  // The new order is read back with its account, discount and client rows. DirectSettle is what
  // adds account and discount rows, so for a new order those two reads find nothing yet and cost
  // only the lookup.
  d.Run("SELECT * FROM ZEK_ORDER_SHOW WHERE NODECODE = ?1 AND ORDERCODE = ?2", "01", order);
  d.Run("SELECT * FROM ZEK_ORDER_ACCOUNT WHERE NODECODE = ?1 AND ORDERCODE = ?2 ORDER BY PKID", "01", order);
  d.Run("SELECT * FROM ZEK_ORDER_DISCOUNT WHERE NODECODE = ?1 AND ORDERCODE = ?2 ORDER BY PRICELEVEL", "01", order);
  d.Run("SELECT * FROM ZEK_ORDER_CLIENTINFO WHERE NODECODE = ?1 AND ORDERCODE = ?2 ORDER BY PKID", "01", order);
  return order;
}

// The settlement's statements.
void DirectSettle(TDirect& d, const std::string& order, int count, char level, double price) {
  const double total = price * count;
  CallerAndRight(d);
  OrderRow(d, order);
  // Groups the order's seats by price level; a seat without a level is counted under an empty text
  // and not under NULL.
  d.Run("SELECT COALESCE(PRICELEVEL, ''), COUNT(*) FROM ZEK_SEAT_SHOW WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND "
        "ORDERCODE = ?3 GROUP BY PRICELEVEL",
        "01", kConcert, order);
  d.Run("SELECT PRICELEVEL, PRICE FROM ZEK_PRODUCTPRICE WHERE NODECODE = ?1 AND PRODUCTCODE = ?2", "01", kConcert);
  d.Run("SELECT 1 FROM ZEK_PAYMODE WHERE PAYMODECODE = ?1", "X");
  d.Run("SELECT 1 FROM ZEK_SALECLASS WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND SALECLASSCODE = ?3", "01", kConcert,
        "01");
  d.Run("SELECT SEATCODE FROM ZEK_SEAT_SHOW WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND ORDERCODE = ?3", "01", kConcert,
        order);
  OrderRow(d, order);
  d.Run("UPDATE ZEK_ORDER_SHOW SET RECEIVABLES = ?3, SALECLASSCODE = '01', ISSUITE = 'N', ISGIFT = 'N', "
        "ISPRINTPRICE = 'Y', PRINTTICKET = '1', FETCHWAY = '1', PAYMODECODE = 'X' WHERE NODECODE = ?1 AND ORDERCODE = ?2",
        "01", order, total);
  // Old discount rows go first, so that the loop below leaves exactly one row for each price
  // level.
  d.Run("DELETE FROM ZEK_ORDER_DISCOUNT WHERE NODECODE = ?1 AND ORDERCODE = ?2", "01", order);
  for (char l : zek::kZEKPriceLevels) {
    // Every level gets a row, but only the sale's own level carries figures. With 10 seats of
    // level D at 80, row D gets 10, 80 and 800, and the others get zeros. The zeros are written
    // 0.0 so the prices bind as doubles.
    const bool d4 = l == level;
    // The level goes in as a one-character string because a plain char would be promoted to int
    // and bound as a number.
    d.Run("INSERT INTO ZEK_ORDER_DISCOUNT (NODECODE, ORDERCODE, PRICELEVEL, SEATAMOUNT, DISCOUNT, PRICE, TICKETPRICE, "
          "TOTALPRICE, PRINTORIGINAL) VALUES (?1, ?2, ?3, ?4, 100, ?5, ?5, ?6, 'N')",
          "01", order, std::string(1, l), d4 ? count : 0, d4 ? price : 0.0, d4 ? total : 0.0);
  }
  d.Run("DELETE FROM ZEK_ORDER_ACCOUNT WHERE NODECODE = ?1 AND ORDERCODE = ?2", "01", order);
  d.Run("DELETE FROM ZEK_ORDER_CLIENTINFO WHERE NODECODE = ?1 AND ORDERCODE = ?2", "01", order);
  // The shared settlement.
  d.Run("SELECT ORDERSTATUS, PRODUCTCODE, RECEIVABLES, SALECLASSCODE, ISGIFT, ISPRINTPRICE, ORDERHANDLERTIME FROM "
        "ZEK_ORDER_SHOW WHERE NODECODE = ? AND ORDERCODE = ?",
        "01", order);
  // Adds up the rows just written. As the other levels hold zero, the sum is the order's total.
  d.Run("SELECT COALESCE(SUM(TOTALPRICE), 0) FROM ZEK_ORDER_DISCOUNT WHERE NODECODE = ? AND ORDERCODE = ?", "01", order);
  d.Run("SELECT 1 FROM ZEK_PAYMODE WHERE PAYMODECODE = ?", "X");
  // PKID counts within the order: highest plus one, with COALESCE giving 0 when there is none. The
  // delete above emptied the order's account rows, so this payment gets 1.
  d.Run("INSERT INTO ZEK_ORDER_ACCOUNT (NODECODE, PKID, ORDERCODE, PAYMODECODE, RELACCEPTABLES, CREDITCARDSTYLECODE, "
        "CREDITCARDCODE) VALUES (?1, (SELECT COALESCE(MAX(PKID), 0) + 1 FROM ZEK_ORDER_ACCOUNT WHERE NODECODE = ?1 AND "
        "ORDERCODE = ?2), ?2, 'X', ?3, NULL, NULL)",
        "01", order, total);
  // With a single payment row, this sum equals the total of the discount rows read above.
  d.Run("SELECT COALESCE(SUM(RELACCEPTABLES), 0) FROM ZEK_ORDER_ACCOUNT WHERE NODECODE = ? AND ORDERCODE = ?", "01",
        order);
  // The status list guards against settling an order twice: once it is 'A', the update matches no
  // row. COALESCE(NULL, PAYMODECODE) leaves the pay mode as the earlier update set it.
  d.Run("UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = 'A', PAYEENODE = ?3, PAYEEGROUP = '00001', PAYEE = ?4, GATHERINGTIME = "
        "strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), ORDERHANDLERUSER = ?4, ORDERHANDLERTIME = "
        "strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), PAYMODECODE = COALESCE(NULL, PAYMODECODE) WHERE NODECODE = "
        "?1 AND ORDERCODE = ?2 AND ORDERSTATUS IN ('N', 'B', 'P')",
        "01", order, "01", "clerk");
  // Adds the total to the running sales figure of group '00001' under the product's owner group.
  // If no such row exists, nothing changes.
  d.Run("UPDATE ZEK_GROUP_MAXSALEMONEY SET ACTUALSALEMONEY = ACTUALSALEMONEY + ?3 WHERE NODECODE = ?1 AND GROUPCODE "
        "= '00001' AND CREATEGROUP = (SELECT PRODUCTOWNERGROUP FROM ZEK_PRODUCT WHERE NODECODE = ?1 AND PRODUCTCODE = ?2)",
        "01", kConcert, total);
}

// One ticket's output.
void DirectTicket(TDirect& d, const std::string& order, std::int64_t seat, char level, double price) {
  // Text and not a char, for the same binding reason as in DirectSettle.
  const std::string levelText(1, level);
  {
    CallerAndRight(d);
    d.Run("SELECT PRODUCTCODE FROM ZEK_SEAT_SHOW WHERE NODECODE = ?1 AND SEATCODE = ?2", "01", seat);
    d.Run("SELECT PRODUCTCODE, SECTIONCODE, ORDERCODE, STATUS, PRICELEVEL FROM ZEK_SEAT_SHOW WHERE NODECODE = ? AND "
          "SEATCODE = ?",
          "01", seat);
    TicketRows(d, order, seat);
    d.Run("SELECT ORDERSTATUS, PRODUCTCODE, RECEIVABLES, SALECLASSCODE, ISGIFT, ISPRINTPRICE, ORDERHANDLERTIME FROM "
          "ZEK_ORDER_SHOW WHERE NODECODE = ? AND ORDERCODE = ?",
          "01", order);
    d.Run("SELECT CNAME FROM ZEK_SALECLASS WHERE NODECODE = ? AND PRODUCTCODE = ? AND SALECLASSCODE = ?", "01", kConcert,
          "01");
    d.Run("SELECT PRICE, COALESCE(TICKETPRICE, PRICE), DISCOUNT, PRINTORIGINAL FROM ZEK_ORDER_DISCOUNT WHERE NODECODE = "
          "? AND ORDERCODE = ? AND PRICELEVEL = ?",
          "01", order, levelText);
    // Tickets count in a sequence apart from the orders'. Each ticket takes the next number, so a
    // ten-seat sale uses ten.
    const std::int64_t serial =
        std::stoll(d.Run("INSERT INTO ZEK_SEQUENCE (NODECODE, SEQNAME, SEQVALUE) VALUES (?, ?, 1) ON CONFLICT "
                         "(NODECODE, SEQNAME) DO UPDATE SET SEQVALUE = SEQVALUE + 1 RETURNING SEQVALUE",
                         "01", "TICKET:00000004")
                      .front());
    // The bar code joins "01", the order code and the seat code: order "00000042" and seat
    // 10004001 give "010000004210004001". A repeated output of the same seat meets the conflict
    // clause and leaves the first ticket as it is. ?9 fills both PRICE and PARVALUE.
    d.Run("INSERT INTO ZEK_TICKET (BARCODE, NODECODE, ORDERCODE, PRODUCTCODE, SECTIONCODE, SEATCODE, PRICELEVEL, "
          "PRICE, PARVALUE, SALECLASSCODE, ISGIFT, OUTPUTKIND, GIFTMARK, DISCOUNTMARK, TICKETMARK, TICKETSERIAL, STATUS, "
          "PRINTCOUNT, PRINTTIME, PRINTUSER, PRINTGROUP, TERMINALCODE) VALUES (?1,?2,?3,?4,?5,?6,?8,?9,?9,'01','N','1',"
          "NULL,NULL,'普通票',?7,'P',1,strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'),'clerk','00001',NULL) ON "
          "CONFLICT (BARCODE) DO NOTHING",
          "01" + order + std::to_string(seat), "01", order, kConcert, kSection, seat, serial, levelText, price);
    // The order becomes 'O' only when none of its seats in status 'B' or 'G' lacks a ticket. In a
    // ten-seat sale the first nine runs change nothing and the tenth closes the order. It also
    // needs status 'A', so the settlement must come before the tickets.
    d.Run("UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = 'O' WHERE NODECODE = ?1 AND ORDERCODE = ?2 AND ORDERSTATUS = 'A' AND "
          "NOT EXISTS (SELECT 1 FROM ZEK_SEAT_SHOW s WHERE s.NODECODE = ?1 AND s.ORDERCODE = ?2 AND s.STATUS IN ('B', "
          "'G') AND NOT EXISTS (SELECT 1 FROM ZEK_TICKET t WHERE t.NODECODE = ?1 AND t.ORDERCODE = ?2 AND t.SEATCODE = "
          "s.SEATCODE))",
          "01", order);
    TicketRows(d, order, seat);
  }
}

// One sale's statements as the services run them, in the transaction the caller holds.
void DirectSale(TDirect& d, const std::vector<std::int64_t>& seats, char level, double price) {
  // The order of steps is fixed: creation yields the code that the others use, and settlement sets
  // the status that the last ticket's update looks for.
  const std::string order = DirectCreate(d, seats, price);
  DirectSettle(d, order, static_cast<int>(seats.size()), level, price);
  for (std::int64_t seat : seats) DirectTicket(d, order, seat, level, price);
}

// ---------------------------------------------------------------- the sale's calls, one by one

// Between clerks and the server: passes every byte on and counts them by call, as they go
// over the socket: what a clerk sends until the answer begins, then the answer until the
// clerk sends again.
class TCountingRelay {
public:
  explicit TCountingRelay(int serverPort) : serverPort_(serverPort) {
    // Listening comes first, so port_ is set before anyone can ask for it. The thread starts in
    // the body and not in the initializer list because Accept uses pipes_, which is declared after
    // accepter_ and would not exist yet.
    listen_ = bench::ListenOnLoopback(port_, 8);
    accepter_ = std::thread([this] { Accept(); });
  }
  ~TCountingRelay() {
    // The shutdown makes the blocked accept fail, which ends the accepting thread. Only after the
    // join is the descriptor closed, so its number can't be reused under a running accept. The
    // pipes are joined last, when no more can be added; each ends once one of its two ends closes,
    // so clerks must be gone by then.
    shutdown(listen_, SHUT_RDWR);
    accepter_.join();
    close(listen_);
    for (auto& t : pipes_) t.join();
  }
  // The threads hold this object's address, so it must not be copied.
  TCountingRelay(const TCountingRelay&) = delete;
  TCountingRelay& operator=(const TCountingRelay&) = delete;
  int Port() const { return port_; }
  // The calls (request bytes, reply bytes) counted since the last look.
  std::vector<std::pair<size_t, size_t>> Take() {
    std::lock_guard lock(guard_);
    // Hands over the list and leaves an empty one in a single step under the lock, so no call is
    // returned twice.
    return std::exchange(calls_, {});
  }

private:
  void Accept() {
    for (;;) {
      const int clerk = accept(listen_, nullptr, nullptr);
      if (clerk < 0) return;
      // Only the accepting thread touches pipes_ until the destructor has joined it, so the vector
      // needs no lock.
      pipes_.emplace_back([this, clerk] { Pass(clerk); });
    }
  }
  void Pass(int clerk) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(serverPort_));
    int one = 1;
    const int fds[2] = {clerk, server};
    // If the server can't be reached, the clerk's connection is simply closed. Both descriptors
    // are closed here on every path; Relay only returns.
    if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      // Without this, small pieces could be held back until earlier ones are acknowledged, which
      // would slow every call through the relay.
      for (int fd : fds) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      Relay(fds);
    }
    close(server);
    close(clerk);
  }
  void Relay(const int (&fds)[2]) {
    // Starts as true so that the clerk's first bytes open a call. If a clerk sends 200 and then
    // 100 bytes and the server answers with 500, the first piece opens a call, the second adds to
    // it, and the result is (300, 500). The clerk's next bytes open another.
    bool answering = true;
    std::vector<char> buffer(1 << 16);
    for (;;) {
      pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
      if (poll(p, 2, -1) < 0) return;
      for (int side = 0; side < 2; ++side) {
        // A hang-up or error also leads to recv, which then returns zero or less and ends the
        // relay.
        if (!(p[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t k = recv(fds[side], buffer.data(), buffer.size(), 0);
        if (k <= 0) return;
        // send may take only part of the data, so it repeats until the whole piece is passed on.
        // MSG_NOSIGNAL turns a closed peer into an error return where a signal would end the
        // process.
        for (ssize_t sent = 0; sent < k;) {
          const ssize_t n = send(fds[1 - side], buffer.data() + sent, static_cast<size_t>(k - sent), MSG_NOSIGNAL);
          if (n <= 0) return;
          sent += n;
        }
        std::lock_guard lock(guard_);
        if (side == 0 && answering) calls_.emplace_back(0, 0);
        answering = side == 1;
        // After a Take, or when the server speaks first, there may be no call to add to; such
        // bytes are passed on but not counted.
        if (calls_.empty()) continue;
        (side == 0 ? calls_.back().first : calls_.back().second) += static_cast<size_t>(k);
      }
    }
  }

  int serverPort_;
  int listen_ = -1;
  int port_ = 0;
  // Guards calls_, which the relay threads write and the caller of Take empties.
  std::mutex guard_;
  std::vector<std::pair<size_t, size_t>> calls_;
  std::thread accepter_;
  std::vector<std::thread> pipes_;
};

// The bytes of each call of one 10-seat sale, counted on the socket.
const std::vector<std::pair<size_t, size_t>>& SaleCallBytes() {
  // Runs once, on first use, and every later caller gets the same list. The clerk lives in the
  // inner block so that its connection closes before the relay's destructor waits for its threads,
  // and the server goes last.
  static const std::vector<std::pair<size_t, size_t>> calls = [] {
    auto server = DemoServer();
    TCountingRelay relay(server->Port());
    std::vector<std::pair<size_t, size_t>> counted;
    {
      auto clerk = ReadyClerk(relay.Port());
      SellTen(*clerk, 0);  // the first sale loads what later ones keep
      // Drops the login, the reads and the first sale, so that only the second sale's calls are
      // left to count.
      relay.Take();
      SellTen(*clerk, 1);
      counted = relay.Take();
    }
    return counted;
  }();
  return calls;
}

double PriceOf(TDirect& d, char level);

// The sale over loopback with both ends placed on one core, or on two.
void BM_SaleOfTenSeatsPlaced(benchmark::State& state) {
  auto server = DemoServer();
  auto clerk = ReadyClerk(server->Port());
  SellTen(*clerk, 0);  // every thread of the sale runs
  {
    bench::TPinnedEnds pinned(static_cast<int>(state.range(0)));
    // An error recorded before the loop makes the range loop run no iterations. Sale 0 was spent
    // on the warm-up above, so the timed sales start at 1.
    if (!pinned.Pinned()) state.SkipWithError("one core only");
    SellWhileRunning(state, *clerk, 1);
  }
  state.SetLabel(bench::PlacementLabel(static_cast<int>(state.range(0))));
}

// The sale's honest floor: its 12 calls (create, settle, one a ticket), each its bytes over
// raw loopback TCP to a thread that runs that call's statements in a transaction of its
// own on a connection opened as the server opens its file (WAL, synchronous=NORMAL,
// statements prepared once), and answers with the call's bytes.
void BM_SaleOfTenSeatsCallFloor(benchmark::State& state) {
  const std::vector<std::pair<size_t, size_t>>& calls = SaleCallBytes();
  // The far end picks its work by call number: 0 creates, 1 settles and 2 to 11 output seats 0 to
  // 9. Any other count would not fit that mapping, and a larger one would read past the ten seats.
  if (calls.size() != 12) {
    state.SkipWithError(("the sale made " + std::to_string(calls.size()) + " calls, not 12").c_str());
    return;
  }
  auto server = DemoServer();
  int port = 0;
  // The socket listens before the thread starts, so the client can connect even if the thread has
  // not reached accept yet.
  const int lfd = bench::ListenOnLoopback(port);
  const std::string path = server->DbPath();
  // calls and path are captured by reference; the join below keeps them alive for as long as the
  // thread runs.
  std::thread far([lfd, &calls, &path] {
    TZEKDatabase db(path);
    TDirect d(db);
    const double price = PriceOf(d, 'D');
    int c = accept(lfd, nullptr, nullptr);
    int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    TqxTcpConnection conn(c);
    std::string in(1 << 16, '\0');
    std::string out;
    std::string order;
    try {
      // The loop has no end condition: closing the client makes ReadExact throw, and the empty
      // catch lets the thread finish. The sale number rises after each full round of calls, in
      // step with the client's own count.
      for (int sale = 0;; ++sale) {
        const std::vector<std::int64_t> seats = TenSeats(sale);
        for (size_t call = 0; call < calls.size(); ++call) {
          if (calls[call].first > in.size()) in.resize(calls[call].first);
          conn.ReadExact(in.data(), calls[call].first);
          // Every call has its own transaction, so a sale commits 12 times here against once in
          // BM_SaleOfTenSeatsDirect. IMMEDIATE takes the write lock at the start and not at the
          // first write.
          d.Exec("BEGIN IMMEDIATE");
          if (call == 0) order = DirectCreate(d, seats, price);
          else if (call == 1) DirectSettle(d, order, static_cast<int>(seats.size()), 'D', price);
          else DirectTicket(d, order, seats[call - 2], 'D', price);
          d.Exec("COMMIT");
          // The answer goes out only after the commit, so the client's waiting time includes it.
          out.assign(calls[call].second, 'r');
          conn.WriteAll(out.data(), out.size());
        }
      }
    } catch (...) {
    }
  });
  TqxTcpConnection client;
  client.Connect("127.0.0.1", port);
  std::string out, in;
  const auto sell = [&] {
    // Each request waits for its full reply before the next is sent, so calls never overlap. Only
    // the sizes matter; the contents are filler.
    for (const auto& [request, reply] : calls) {
      out.assign(request, 'q');
      in.resize(reply);
      client.WriteAll(out.data(), out.size());
      client.ReadExact(in.data(), reply);
    }
  };
  int sale = 0;
  sell();  // the far end's thread runs
  ++sale;
  {
    bench::TPinnedEnds pinned(static_cast<int>(state.range(0)));
    if (!pinned.Pinned()) state.SkipWithError("one core only");
    for (auto _ : state) {
      if (sale >= kTenSeatSales) {
        state.SkipWithError("out of seats");
        break;
      }
      sell();
      ++sale;
    }
  }
  // The close must come before the join, or the far thread would wait in ReadExact for ever.
  client.Close();
  far.join();
  close(lfd);
  // Sums over one sale, so the counters give bytes per sale in each direction.
  size_t request = 0, reply = 0;
  for (const auto& [q, r] : calls) request += q, reply += r;
  state.counters["request"] = static_cast<double>(request);
  state.counters["reply"] = static_cast<double>(reply);
  state.SetLabel(bench::PlacementLabel(static_cast<int>(state.range(0))));
}

// A level's price for the concert.
double PriceOf(TDirect& d, char level) {
  // The level must have a price row: front() needs at least one result.
  return std::stod(d.Run("SELECT PRICE FROM ZEK_PRODUCTPRICE WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND "
                         "PRICELEVEL = ?3",
                         "01", kConcert, std::string(1, level))
                       .front());
}

// The floor of the sale over loopback: the same statements, prepared once on one
// connection as the server keeps its own, in one transaction.
void BM_SaleOfTenSeatsDirect(benchmark::State& state) {
  auto server = DemoServer();
  // A second connection to the server's own database file. The server stays up but gets no calls
  // during the run.
  TZEKDatabase db(server->DbPath());
  TDirect direct(db);
  const double price = PriceOf(direct, 'D');
  int sale = 0;
  for (auto _ : state) {
    if (sale >= kTenSeatSales) {
      state.SkipWithError("out of seats");
      break;
    }
    // The whole sale is one transaction, so the ten tickets share a single commit with the
    // creation and the settlement.
    direct.Exec("BEGIN IMMEDIATE");
    DirectSale(direct, TenSeats(sale++), 'D', price);
    direct.Exec("COMMIT");
  }
  state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------- concurrent clerks

// Pairs of ordinary seats of the arena's section, handed out to the clerks in turn.
struct TPairs {
  // Holds the odd seat of each pair; its partner is the next number.
  std::vector<std::int64_t> first;
  // Atomic, so clerks on several threads each draw a different pair. It may run past the end of
  // the list; takers check the index before using it.
  std::atomic<size_t> next{0};
  TPairs() {
    // 97 rows less the 3 left out, with 100 pairs each, give 9,400 pairs. Row 4, seat 1 becomes
    // 10004001.
    for (int row = 4; row <= 100; ++row) {
      if (row >= 50 && row <= 52) continue;  // the sound desk's rows
      for (int seat = 1; seat < 200; seat += 2) first.push_back(10000000 + row * 1000 + seat);
    }
  }
};

char LevelOfRow(std::int64_t seat) {
  // Takes a seat code and not a row number: 10030199 / 1000 is 10030, and the remainder by 1000 is
  // row 30, so level B. Both seats of a pair lie in one row and so share a level.
  const int row = static_cast<int>((seat / 1000) % 1000);
  return row <= 10 ? 'A' : row <= 30 ? 'B' : row <= 60 ? 'C' : 'D';
}

// A fresh box office for each run of the clerks, made before their threads start.
std::mutex gLoginMutex;
// Global because all threads of one run share them. Setup fills them before the threads start and
// Teardown clears them after they end, so the runs with one and with eight clerks each begin with
// unsold seats.
std::unique_ptr<zek::testing::TZEKTestServer> gShared;
std::unique_ptr<TPairs> gPairs;
void OpenSale(const benchmark::State&) {
  gShared = DemoServer();
  gPairs = std::make_unique<TPairs>();
}
// The same with every commit on the disk before it is answered (--sync full).
void OpenSaleFullSync(const benchmark::State&) {
  gShared = DemoServer(TZEKDurability::Full);
  gPairs = std::make_unique<TPairs>();
}
void CloseSale(const benchmark::State&) {
  gShared.reset();
  gPairs.reset();
}

void BM_ClerksSellingTwoSeatOrders(benchmark::State& state) {
  // Each clerk logs in and reads the section before the clock runs. Logins one at a time:
  // all clerks here share one address, and the server refuses more than a few logins from
  // one address at once.
  std::unique_ptr<zek::testing::TZEKTestClerk> clerk;
  {
    // The lock covers only the login; the reads that follow may run side by side.
    std::lock_guard lock(gLoginMutex);
    clerk = std::make_unique<zek::testing::TZEKTestClerk>(gShared->Port(), "clerk");
  }
  clerk->CacheSeatRows(true);
  clerk->SeatRows(kConcert, kSection);
  clerk->Prices(kConcert);
  // Each thread counts its own failures and reports them after the loop, so one lost sale does not
  // cut the run short.
  int failed = 0;
  for (auto _ : state) {
    const size_t i = gPairs->next++;
    if (i >= gPairs->first.size()) {
      state.SkipWithError("out of seats");
      break;
    }
    const std::int64_t a = gPairs->first[i];
    // Both seats are sold at the level of their row, so the map has one entry with a count of 2.
    const std::map<std::string, int> levels = {{std::string(1, LevelOfRow(a)), 2}};
    auto sale = clerk->Sell(kConcert, kSection, {a, a + 1}, &levels);
    if (sale.barCodes.size() != 2) ++failed;
  }
  if (failed) state.SkipWithError("sale failed");
  // The library adds up the items of all threads, so the rate is that of all clerks together.
  state.SetItemsProcessed(state.iterations());
}
// The same body under a name of its own, so that it can be registered with the full-sync setup and
// reported apart.
void BM_ClerksSellingTwoSeatOrdersFullSync(benchmark::State& state) { BM_ClerksSellingTwoSeatOrders(state); }

// The floor of the clerks: the same statements on one connection, one transaction an order.
void BM_SerialTwoSeatOrders(benchmark::State& state) {
  TZEKDatabase db(gShared->DbPath());
  TDirect direct(db);
  std::map<char, double> prices;
  // All four prices are read before the loop, so the timed part holds only the sales' own
  // statements.
  for (char level : std::string("ABCD")) prices[level] = PriceOf(direct, level);
  for (auto _ : state) {
    const size_t i = gPairs->next++;
    if (i >= gPairs->first.size()) {
      state.SkipWithError("out of seats");
      break;
    }
    const std::int64_t a = gPairs->first[i];
    direct.Exec("BEGIN IMMEDIATE");
    // Pairs come in row order, so the level can change during a run and is worked out for each
    // order.
    DirectSale(direct, {a, a + 1}, LevelOfRow(a), prices[LevelOfRow(a)]);
    direct.Exec("COMMIT");
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// The iteration count is fixed because every iteration uses up seats; it must stay within
// kTenSeatSales. Real time is used because much of the work happens on other threads, which the
// calling thread's CPU time would leave out.
BENCHMARK(BM_SaleOfTenSeatsOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();
BENCHMARK(BM_SaleOfTenSeatsDirect)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();
BENCHMARK(BM_SaleOfTenSeatsPlaced)
    ->Arg(bench::kOneCore)
    ->Arg(bench::kTwoCores)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->UseRealTime();
// The benchmark runs once for each placement, which it reads through state.range(0).
BENCHMARK(BM_SaleOfTenSeatsCallFloor)
    ->Arg(bench::kOneCore)
    ->Arg(bench::kTwoCores)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->UseRealTime();
// Iterations count per thread: eight clerks draw 2,400 pairs, which is rows 4 to 27 of the 9,400
// available.
BENCHMARK(BM_ClerksSellingTwoSeatOrders)
    ->Setup(OpenSale)
    ->Teardown(CloseSale)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(BM_ClerksSellingTwoSeatOrdersFullSync)
    ->Setup(OpenSaleFullSync)
    ->Teardown(CloseSale)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
// One thread draws 600 pairs, rows 4 to 9, so all its orders are level A.
BENCHMARK(BM_SerialTwoSeatOrders)
    ->Setup(OpenSale)
    ->Teardown(CloseSale)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600)
    ->UseRealTime();

BENCHMARK_MAIN();
