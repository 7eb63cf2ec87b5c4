// A sale of 10 seats end to end (create the order, settle it, output 10 tickets) through the
// ticket-office service over loopback, against the same SQLite statements run directly in
// one transaction; and clerks selling 2-seat orders at once in the arena's 20,000-seat
// section (orders per second for one clerk and for eight), against the same statements run
// serially on one connection, one transaction an order.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zek/server/ZEKDemoData.h"
#include "zek/testing/test_clerk.h"
#include "zek/testing/test_server.h"
#include "arena_seats.h"

using namespace zek;

namespace {

using namespace zek::bench;

std::unique_ptr<zek::testing::TZEKTestServer> DemoServer() {
  auto server = std::make_unique<zek::testing::TZEKTestServer>([](TZEKAppServerOptions& o) { o.login.requireSession = true; });
  ZEKFillDemoData(*server->OpenDirect(), "demo");
  return server;
}

void BM_SaleOfTenSeatsOverLoopback(benchmark::State& state) {
  auto server = DemoServer();
  zek::testing::TZEKTestClerk clerk(server->Port(), "clerk");
  clerk.CacheSeatRows(true);
  clerk.SeatRows(kConcert, kSection);
  clerk.Prices(kConcert);
  const std::map<std::string, int> levels = {{"D", 10}};
  int sale = 0;
  for (auto _ : state) {
    if (sale >= kTenSeatSales) {
      state.SkipWithError("out of seats");
      break;
    }
    auto result = clerk.Sell(kConcert, kSection, TenSeats(sale++), &levels);
    if (result.barCodes.size() != 10) state.SkipWithError("sale failed");
  }
  state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------- the same statements, direct

class TDirect {
public:
  explicit TDirect(TZEKDatabase& db) : db_(db) {}

  // Runs one statement with text and integer values; returns its first column's rows.
  template <typename... A> std::vector<std::string> Run(const char* sql, const A&... args) {
    TZEKStatement s(db_, sql);
    int i = 0;
    (Bind(s, ++i, args), ...);
    std::vector<std::string> out;
    while (s.Step()) out.push_back(s.ColumnCount() ? s.ColumnText(0) : std::string());
    return out;
  }
  void Exec(const char* sql) { db_.Exec(sql); }

private:
  static void Bind(TZEKStatement& s, int i, const std::string& v) { s.BindText(i, v); }
  static void Bind(TZEKStatement& s, int i, const char* v) { s.BindText(i, v); }
  static void Bind(TZEKStatement& s, int i, std::int64_t v) { s.BindInt(i, v); }
  static void Bind(TZEKStatement& s, int i, int v) { s.BindInt(i, v); }
  static void Bind(TZEKStatement& s, int i, double v) { s.BindDouble(i, v); }
  TZEKDatabase& db_;
};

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
  d.Run("SELECT GROUPCODE, USERLEVEL FROM ZEK_USER WHERE NODECODE = ?1 AND USERCODE = ?2 AND ISVALID = 'Y'", "01",
        "clerk");
  d.Run("SELECT STATUS, ISREGIE, CREATEGROUP FROM ZEK_PRODUCT WHERE NODECODE = ? AND PRODUCTCODE = ?", "01", kConcert);
  d.Run("SELECT OBJECTTYPE, ISVALID, ACTIONCODE FROM ZEK_PRODUCT_PRIVILEGE WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND "
        "((OBJECTTYPE = 'U' AND OBJECTCODE = ?3) OR (OBJECTTYPE = 'L' AND OBJECTCODE = ?4) OR (OBJECTTYPE = 'G' AND "
        "OBJECTCODE = ?5) OR (OBJECTTYPE = 'D' AND OBJECTCODE = '(SYSTEM)'))",
        "01", kConcert, "clerk", "N", "00001");
}

// The ticket rows the services answer with.
void TicketRows(TDirect& d, const std::string& order, std::int64_t seat) {
  d.Run("SELECT BARCODE, PARVALUE, SECTIONNAME, SECTIONENAME, SECTIONDES, SECTIONEDES, FLOORNAME, FLOORENAME, ROWNAME, "
        "SEATNAME, SEATDESC, HAPPENTIME, VIPMARK, GIFTMARK, DISCOUNTMARK, TICKETMARK, ORDERNO, CLIENTNAME, IDTYPENAME, "
        "IDNUM, TICKETSERIAL, SALETEL, ORDERHANDLERTIME, PRINTTIME, ORDERCODE, SEATCODE, PRODUCTCODE FROM "
        "ZEK_TICKET_SHOW WHERE NODECODE = ?1 AND ORDERCODE = ?2 AND (?3 = 0 OR SEATCODE = ?3) ORDER BY TICKETSERIAL",
        "01", order, seat);
}

void OrderRow(TDirect& d, const std::string& order) {
  d.Run("SELECT ORDERCODE, PRODUCTCODE, SECTIONCODE, ORDERSTATUS, ISFOREBOOK, ORDERHANDLERTIME, SEATCOUNT, "
        "SALECLASSCODE FROM ZEK_ORDER_SHOW WHERE NODECODE = ?1 AND ORDERCODE = ?2",
        "01", order);
}

// One sale's statements as the services run them, in the transaction the caller holds.
void DirectSale(TDirect& d, const std::vector<std::int64_t>& seats, char level, double price) {
  const int count = static_cast<int>(seats.size());
  const double total = price * count;
  const std::string levelText(1, level);
  // Create.
  CallerAndRight(d);
  d.Run("SELECT 1 FROM ZEK_SECTION_SHOW WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND SECTIONCODE = ?3", "01", kConcert,
        kSection);
  char code[16];
  std::snprintf(code, sizeof code, "%08lld",
                std::stoll(d.Run("INSERT INTO ZEK_SEQUENCE (NODECODE, SEQNAME, SEQVALUE) VALUES (?1, ?2, 1) ON "
                                 "CONFLICT (NODECODE, SEQNAME) DO UPDATE SET SEQVALUE = SEQVALUE + 1 RETURNING SEQVALUE",
                                 "01", "ORDER")
                                .front()));
  const std::string order = code;
  for (std::int64_t seat : seats) {
    d.Run("SELECT 1 FROM ZEK_SEAT_SHOW WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND SECTIONCODE = ?3 AND SEATCODE = ?4",
          "01", kConcert, kSection, seat);
    d.Run("UPDATE ZEK_SEAT_SHOW SET STATUS = 'B', ORDERCODE = ?1 WHERE NODECODE = ?2 AND PRODUCTCODE = ?3 AND "
          "SECTIONCODE = ?4 AND SEATCODE = ?5 AND STATUS = 'F' AND KIND = ?6 AND KIND <> 'X'",
          order, "01", kConcert, kSection, seat, "N");
  }
  d.Run("SELECT COUNT(*), COALESCE(SUM(p.PRICE), 0), COALESCE(SUM(s.KIND = 'C'), 0) FROM ZEK_SEAT_SHOW s LEFT JOIN "
        "ZEK_PRODUCTPRICE p ON p.NODECODE = s.NODECODE AND p.PRODUCTCODE = s.PRODUCTCODE AND p.PRICELEVEL = "
        "s.PRICELEVEL WHERE s.NODECODE = ?1 AND s.PRODUCTCODE = ?2 AND s.ORDERCODE = ?3",
        "01", kConcert, order);
  d.Run("INSERT INTO ZEK_ORDER_SHOW (NODECODE, ORDERCODE, DOMAINCODE, PRODUCTCODE, SECTIONCODE, ORDERSTATUS, "
        "SEATCOUNT, RECEIVABLES, CREATENODE, CREATEGROUP, CREATEUSER, CREATETIME, ISGIFT, ISPLACERESERVE, ORDERFROM, "
        "ISFOREBOOK) VALUES (?1, ?2, '1', ?3, ?4, 'B', ?6, ?7, ?1, '00001', 'clerk', ?5, 'N', 'N', '1', 'N')",
        "01", order, kConcert, kSection, Now(), count, total);
  d.Run("SELECT * FROM ZEK_ORDER_SHOW WHERE NODECODE = ?1 AND ORDERCODE = ?2", "01", order);
  d.Run("SELECT * FROM ZEK_ORDER_ACCOUNT WHERE NODECODE = ?1 AND ORDERCODE = ?2 ORDER BY PKID", "01", order);
  d.Run("SELECT * FROM ZEK_ORDER_DISCOUNT WHERE NODECODE = ?1 AND ORDERCODE = ?2 ORDER BY PRICELEVEL", "01", order);
  d.Run("SELECT * FROM ZEK_ORDER_CLIENTINFO WHERE NODECODE = ?1 AND ORDERCODE = ?2 ORDER BY PKID", "01", order);

  // Settle.
  CallerAndRight(d);
  OrderRow(d, order);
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
  d.Run("DELETE FROM ZEK_ORDER_DISCOUNT WHERE NODECODE = ?1 AND ORDERCODE = ?2", "01", order);
  for (char l : zek::kZEKPriceLevels) {
    const bool d4 = l == level;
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
  d.Run("SELECT COALESCE(SUM(TOTALPRICE), 0) FROM ZEK_ORDER_DISCOUNT WHERE NODECODE = ? AND ORDERCODE = ?", "01", order);
  d.Run("SELECT 1 FROM ZEK_PAYMODE WHERE PAYMODECODE = ?", "X");
  d.Run("INSERT INTO ZEK_ORDER_ACCOUNT (NODECODE, PKID, ORDERCODE, PAYMODECODE, RELACCEPTABLES, CREDITCARDSTYLECODE, "
        "CREDITCARDCODE) VALUES (?1, (SELECT COALESCE(MAX(PKID), 0) + 1 FROM ZEK_ORDER_ACCOUNT WHERE NODECODE = ?1 AND "
        "ORDERCODE = ?2), ?2, 'X', ?3, NULL, NULL)",
        "01", order, total);
  d.Run("SELECT COALESCE(SUM(RELACCEPTABLES), 0) FROM ZEK_ORDER_ACCOUNT WHERE NODECODE = ? AND ORDERCODE = ?", "01",
        order);
  d.Run("UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = 'A', PAYEENODE = ?3, PAYEEGROUP = '00001', PAYEE = ?4, GATHERINGTIME = "
        "strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), ORDERHANDLERUSER = ?4, ORDERHANDLERTIME = "
        "strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), PAYMODECODE = COALESCE(NULL, PAYMODECODE) WHERE NODECODE = "
        "?1 AND ORDERCODE = ?2 AND ORDERSTATUS IN ('N', 'B', 'P')",
        "01", order, "01", "clerk");
  d.Run("UPDATE ZEK_GROUP_MAXSALEMONEY SET ACTUALSALEMONEY = ACTUALSALEMONEY + ?3 WHERE NODECODE = ?1 AND GROUPCODE "
        "= '00001' AND CREATEGROUP = (SELECT PRODUCTOWNERGROUP FROM ZEK_PRODUCT WHERE NODECODE = ?1 AND PRODUCTCODE = ?2)",
        "01", kConcert, total);

  // Output the tickets.
  for (std::int64_t seat : seats) {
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
    const std::int64_t serial =
        std::stoll(d.Run("INSERT INTO ZEK_SEQUENCE (NODECODE, SEQNAME, SEQVALUE) VALUES (?, ?, 1) ON CONFLICT "
                         "(NODECODE, SEQNAME) DO UPDATE SET SEQVALUE = SEQVALUE + 1 RETURNING SEQVALUE",
                         "01", "TICKET:00000004")
                      .front());
    d.Run("INSERT INTO ZEK_TICKET (BARCODE, NODECODE, ORDERCODE, PRODUCTCODE, SECTIONCODE, SEATCODE, PRICELEVEL, "
          "PRICE, PARVALUE, SALECLASSCODE, ISGIFT, OUTPUTKIND, GIFTMARK, DISCOUNTMARK, TICKETMARK, TICKETSERIAL, STATUS, "
          "PRINTCOUNT, PRINTTIME, PRINTUSER, PRINTGROUP, TERMINALCODE) VALUES (?1,?2,?3,?4,?5,?6,?8,?9,?9,'01','N','1',"
          "NULL,NULL,'普通票',?7,'P',1,strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'),'clerk','00001',NULL) ON "
          "CONFLICT (BARCODE) DO NOTHING",
          "01" + order + std::to_string(seat), "01", order, kConcert, kSection, seat, serial, levelText, price);
    d.Run("UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = 'O' WHERE NODECODE = ?1 AND ORDERCODE = ?2 AND ORDERSTATUS = 'A' AND "
          "NOT EXISTS (SELECT 1 FROM ZEK_SEAT_SHOW s WHERE s.NODECODE = ?1 AND s.ORDERCODE = ?2 AND s.STATUS IN ('B', "
          "'G') AND NOT EXISTS (SELECT 1 FROM ZEK_TICKET t WHERE t.NODECODE = ?1 AND t.ORDERCODE = ?2 AND t.SEATCODE = "
          "s.SEATCODE))",
          "01", order);
    TicketRows(d, order, seat);
  }
}

// A level's price for the concert.
double PriceOf(TDirect& d, char level) {
  return std::stod(d.Run("SELECT PRICE FROM ZEK_PRODUCTPRICE WHERE NODECODE = ?1 AND PRODUCTCODE = ?2 AND "
                         "PRICELEVEL = ?3",
                         "01", kConcert, std::string(1, level))
                       .front());
}

// The floor of the sale over loopback: the same statements, prepared once on one
// connection as the server keeps its own, in one transaction.
void BM_SaleOfTenSeatsDirect(benchmark::State& state) {
  auto server = DemoServer();
  TZEKDatabase db(server->DbPath());
  TDirect direct(db);
  const double price = PriceOf(direct, 'D');
  int sale = 0;
  for (auto _ : state) {
    if (sale >= kTenSeatSales) {
      state.SkipWithError("out of seats");
      break;
    }
    direct.Exec("BEGIN IMMEDIATE");
    DirectSale(direct, TenSeats(sale++), 'D', price);
    direct.Exec("COMMIT");
  }
  state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------- concurrent clerks

// Pairs of ordinary seats of the arena's section, handed out to the clerks in turn.
struct TPairs {
  std::vector<std::int64_t> first;
  std::atomic<size_t> next{0};
  TPairs() {
    for (int row = 4; row <= 100; ++row) {
      if (row >= 50 && row <= 52) continue;  // the sound desk's rows
      for (int seat = 1; seat < 200; seat += 2) first.push_back(10000000 + row * 1000 + seat);
    }
  }
};

char LevelOfRow(std::int64_t seat) {
  const int row = static_cast<int>((seat / 1000) % 1000);
  return row <= 10 ? 'A' : row <= 30 ? 'B' : row <= 60 ? 'C' : 'D';
}

// A fresh box office for each run of the clerks, made before their threads start.
std::mutex gLoginMutex;
std::unique_ptr<zek::testing::TZEKTestServer> gShared;
std::unique_ptr<TPairs> gPairs;
void OpenSale(const benchmark::State&) {
  gShared = DemoServer();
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
    std::lock_guard lock(gLoginMutex);
    clerk = std::make_unique<zek::testing::TZEKTestClerk>(gShared->Port(), "clerk");
  }
  clerk->CacheSeatRows(true);
  clerk->SeatRows(kConcert, kSection);
  clerk->Prices(kConcert);
  int failed = 0;
  for (auto _ : state) {
    const size_t i = gPairs->next++;
    if (i >= gPairs->first.size()) {
      state.SkipWithError("out of seats");
      break;
    }
    const std::int64_t a = gPairs->first[i];
    const std::map<std::string, int> levels = {{std::string(1, LevelOfRow(a)), 2}};
    auto sale = clerk->Sell(kConcert, kSection, {a, a + 1}, &levels);
    if (sale.barCodes.size() != 2) ++failed;
  }
  if (failed) state.SkipWithError("sale failed");
  state.SetItemsProcessed(state.iterations());
}

// The floor of the clerks: the same statements on one connection, one transaction an order.
void BM_SerialTwoSeatOrders(benchmark::State& state) {
  TZEKDatabase db(gShared->DbPath());
  TDirect direct(db);
  std::map<char, double> prices;
  for (char level : std::string("ABCD")) prices[level] = PriceOf(direct, level);
  for (auto _ : state) {
    const size_t i = gPairs->next++;
    if (i >= gPairs->first.size()) {
      state.SkipWithError("out of seats");
      break;
    }
    const std::int64_t a = gPairs->first[i];
    direct.Exec("BEGIN IMMEDIATE");
    DirectSale(direct, {a, a + 1}, LevelOfRow(a), prices[LevelOfRow(a)]);
    direct.Exec("COMMIT");
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_SaleOfTenSeatsOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();
BENCHMARK(BM_SaleOfTenSeatsDirect)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();
BENCHMARK(BM_ClerksSellingTwoSeatOrders)
    ->Setup(OpenSale)
    ->Teardown(CloseSale)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(BM_SerialTwoSeatOrders)
    ->Setup(OpenSale)
    ->Teardown(CloseSale)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600)
    ->UseRealTime();

BENCHMARK_MAIN();
