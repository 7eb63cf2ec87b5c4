// The sale-ticket core's server half and the two sale limits over loopback against the
// real server on a fresh demo database: settling, putting out tickets, cancelling, the
// ticket limit and the sale-point money, each with what it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zek/data/ZEKPacket.h"
#include "zek/foundation/qxTransport.h"
#include "zek/server/ZEKDemoData.h"
#include "zek/testing/test_clerk.h"
#include "zek/testing/test_orders.h"
#include "zek/testing/test_server.h"
#include "zek/testing/test_users.h"
#include "zek/testing/test_station.h"
#include "zek/services/ZEKCALogin.h"
#include "zek/services/ZEKCASaleLimits.h"
#include "zek/services/ZEKCASaleTicketCore.h"
#include "zek/services/ZEKCATicketOffice.h"

using namespace zek;

namespace {

// Runs a real application server inside the test process and drives it the way sale counters do.
// The fixture starts the server with sessions required, fills its database and adds the extra
// groups and users. A test then usually seeds orders straight into the tables, logs stations in
// and calls the server through proxies on their clients. It judges a call twice: by its answer,
// which is a result code, a decoded packet or a remote error's text, and by reading the tables
// back past the proxies. Seeding and login come first, because the calls need both the rows and a
// context from the login.
const char kPassword[] = "demo-pw";

// A workstation with the sale-ticket core's proxy on its own client.
class TStation : public zek::testing::TZEKTestStation {
public:
  using TZEKTestStation::TZEKTestStation;
  // Makes a new proxy on each call and hands it the address of this station's client, so the
  // station has to outlive whatever Core() returned.
  TSaleTicketCore_proxy Core() { return TSaleTicketCore_proxy(&Client()); }
};

using zek::testing::ZEKCellText;
using zek::testing::ZEKColumnText;
using zek::testing::ZEKFieldNames;
using zek::testing::ZEKRemoteError;

// GoogleTest constructs the fixture anew for each TEST_F, so every test has its own server. That
// is why the tests can reuse codes such as S0000001 and expect counts and sale money to start at
// 0.
class SaleCoreServices : public ::testing::Test {
protected:
  // EveryCallNeedsASession depends on this option, and so do the checks that a context has to
  // match the session it is used on.
  SaleCoreServices() : server_([](TZEKAppServerOptions& o) { o.login.requireSession = true; }) {
    auto db = server_.OpenDirect();
    // The demo users get the same password that LoggedIn sends, so "clerk", "seller" and "manager"
    // can log in without being added here. The rows below build on this data and have to come
    // after it.
    ZEKFillDemoData(*db, kPassword);
    // A group without any right on the products, and a second node with a clerk.
    db->Exec(R"sql(
      INSERT INTO ZEK_USERGROUP (NODECODE, OWNERCODE, GROUPCODE, CNAME, ENAME) VALUES ('01', '00001', '00003', '外围', 'O');
      INSERT INTO ZEK_NODE (NODECODE, CNAME, ENAME, DOMAINCODE) VALUES ('02', '外地票务', 'Elsewhere', '1');
      INSERT INTO ZEK_USERGROUP (NODECODE, OWNERCODE, GROUPCODE, CNAME, ENAME) VALUES ('02', '00001', '00001', '外地', 'E');
    )sql");
    // The groups inserted above have to exist before their users. The second node's user is again
    // called "clerk" and is again in a group 00001, so when that login is refused an order, the
    // node makes the difference and not the name or the group code.
    for (const auto& [node, user, group] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"01", "outsider", "00003"}, {"02", "clerk", "00001"}})
      zek::testing::ZEKAddTestUser(*db, node, user, group, kPassword);
  }

  // Opens a separate client per call, so two stations with the same user are two sessions. Later
  // calls pass the station's context along with its own client.
  std::unique_ptr<TStation> LoggedIn(const std::string& node, const std::string& user) {
    auto station = std::make_unique<TStation>(server_.Port());
    station->LogIn(node, user, kPassword);
    return station;
  }

  // Writes the order directly into the database instead of selling through the server, so a test
  // can start from an unsettled order with known seats. The order begins in status B, which the
  // settlement test relies on. Pass booking = true for the orders that the cancelling test lets
  // go.
  void Order(const std::string& code, std::vector<std::int64_t> seats, const std::string& section = "01",
             bool booking = false) {
    zek::testing::ZEKSeedOrder(*server_.OpenDirect(), code, section, std::move(seats), booking);
  }

  std::string Text(const std::string& sql) { return server_.QueryText(sql, "<none>"); }
  double Number(const std::string& sql) { return server_.QueryDouble(sql); }

  // Stations are locals of the test body and so are destroyed before this member: clients close
  // while the server still exists. Keep it that way, and don't store a station in a fixture member
  // declared before this one.
  zek::testing::TZEKTestServer server_;
};

// ================================================================ order data

TEST_F(SaleCoreServices, AnOrdersSeatsSectionAndGroup) {
  // The seats are passed out of order on purpose, so the sorted list expected below has to come
  // from the server. The codes read as section, three digits of row and three of seat: 2005001 is
  // section 2, row 5, seat 1.
  Order("S0000001", {2001002, 2001001, 2005001}, "02");
  auto clerk = LoggedIn("01", "clerk");
  auto core = clerk->Core();

  TZEKPacket seats = ZEKDecodePacket(core.GetOrderSeats(clerk->context, "S0000001").bytes);
  // Comparing whole vectors fixes the order of the columns as well as their names, so adding or
  // moving a column on the server breaks this check.
  EXPECT_EQ(ZEKFieldNames(seats.Fields), (std::vector<std::string>{"NODECODE", "SEATCODE", "FLOORNO", "ROWNO", "SEATNO", "ORDERCODE",
                                                   "STATUS", "KIND", "PRICELEVEL", "X", "Y", "ISADDITION", "SELECTED"}));
  // Price level, row, then the map's Y and X.
  EXPECT_EQ(ZEKColumnText(seats, "SEATCODE"), (std::vector<std::string>{"2001001", "2001002", "2005001"}));
  EXPECT_EQ(ZEKColumnText(seats, "STATUS"), (std::vector<std::string>{"B", "B", "B"}));

  TZEKPacket info = ZEKDecodePacket(core.GetOrderSeatInfo(clerk->context, "S0000001").bytes);
  EXPECT_EQ(ZEKFieldNames(info.Fields), (std::vector<std::string>{"SECTIONNAME", "FLOORNAME", "ROWNAME", "SEATCODE", "SEATNO", "STATUS",
                                                  "PRICELEVEL"}));
  EXPECT_EQ(ZEKCellText(info, 0, "SECTIONNAME"), "楼座");
  EXPECT_EQ(ZEKCellText(info, 0, "ROWNAME"), "1排");

  TZEKPacket section = ZEKDecodePacket(core.GetSeatSection(clerk->context, 2001001).bytes);
  ASSERT_EQ(section.Rows.size(), 1u);
  EXPECT_EQ(ZEKCellText(section, 0, "SECTIONCODE"), "02");
  EXPECT_EQ(ZEKCellText(section, 0, "TTC_SECTIONGROUPCODE"), "SG01");
  // Section 02 has a group and 01 is answered without an error, while section 10 further down is
  // refused for this product. A section without a group and a section the product doesn't have are
  // therefore different outcomes for the caller.
  EXPECT_EQ(core.GetSectionGroupCode(clerk->context, "00000001", "02"), "SG01");
  EXPECT_EQ(core.GetSectionGroupCode(clerk->context, "00000001", "01"), "");

  TZEKPacket ident = ZEKDecodePacket(core.GetIdentTypeBrief(clerk->context).bytes);
  EXPECT_EQ(ZEKFieldNames(ident.Fields), (std::vector<std::string>{"IDENTTYPEID", "IDENTTYPENAME", "CERTIFICATETYPE"}));
  EXPECT_EQ(ident.Rows.size(), 5u);

  // Unknown orders, seats and sections, and another node's order.
  EXPECT_NE(ZEKRemoteError([&] { core.GetOrderSeats(clerk->context, "NOSUCH"); }).find("不存在"), std::string::npos);
  EXPECT_NE(ZEKRemoteError([&] { core.GetSeatSection(clerk->context, 99); }).find("不存在"), std::string::npos);
  EXPECT_NE(ZEKRemoteError([&] { core.GetSectionGroupCode(clerk->context, "00000001", "10"); }), "");
  auto stranger = LoggedIn("02", "clerk");
  // Another node's order is reported with the same "不存在" (does not exist) text as an unknown code,
  // so the answer doesn't reveal that the order exists elsewhere.
  EXPECT_NE(ZEKRemoteError([&] { stranger->Core().GetOrderSeatInfo(stranger->context, "S0000001"); }).find("不存在"),
            std::string::npos);
  EXPECT_NE(ZEKRemoteError([&] { stranger->Core().GetSeatSection(stranger->context, 2001001); }), "");
  // A context that is not the session's.
  EXPECT_NE(ZEKRemoteError([&] { core.GetOrderSeats(stranger->context, "S0000001"); }), "");
}

// ================================================================ settlement

TEST_F(SaleCoreServices, SettlingTakesThePaymentOnceAndAddsTheSalePointsMoney) {
  Order("S0000001", {1001001, 1001002});  // two A seats: 760
  auto clerk = LoggedIn("01", "clerk");
  auto core = clerk->Core();
  // These three are kept as SQL text, not as results, because Text and Number run them again at
  // each check: the same money query gives 0 before the settlement and 760 after it.
  const std::string money = "SELECT ACTUALSALEMONEY FROM ZEK_GROUP_MAXSALEMONEY WHERE GROUPCODE = '00001'";
  const std::string status = "SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = 'S0000001'";
  const std::string payments = "SELECT COUNT(*) FROM ZEK_ORDER_ACCOUNT WHERE ORDERCODE = 'S0000001'";

  // Refusals change nothing.
  EXPECT_EQ(core.AccountOrder(clerk->context, "NOSUCH", "X", 760, 760), kZEKCoreOrderUnknown);
  // The last two arguments are the money handed over and the amount due that the clerk was shown.
  // Here the payment misses 760 by one cent. In the loop below the shown amount is 640 against a
  // real 760, and that is reported even for a payment of 640, which would also be too small.
  EXPECT_EQ(core.AccountOrder(clerk->context, "S0000001", "X", 759.99, 760), kZEKCorePaymentShort);
  // The clerk was shown another amount due (the order changed meanwhile): whatever is paid.
  for (const double paid : {640.0, 760.0, 800.0})
    EXPECT_EQ(core.AccountOrder(clerk->context, "S0000001", "X", paid, 640), kZEKCoreDueChanged) << paid;
  // The order has to be untouched after the refusals, because this same order is settled further
  // down. A payment row or sale money left by a refused call would upset the later counts as well.
  EXPECT_EQ(Text(status), "B");
  EXPECT_EQ(Number(payments), 0);
  EXPECT_EQ(Number(money), 0);
  // An unknown payment mode arrives as a remote error about "支付方式" (payment mode), not as a result
  // code, so a caller of AccountOrder has to handle both ways of being refused.
  EXPECT_NE(ZEKRemoteError([&] { core.AccountOrder(clerk->context, "S0000001", "?", 760, 760); }).find("支付方式"),
            std::string::npos);
  auto stranger = LoggedIn("02", "clerk");
  EXPECT_EQ(stranger->Core().AccountOrder(stranger->context, "S0000001", "X", 760, 760), kZEKCoreOrderUnknown);

  // A tampered level row: the order no longer adds up.
  server_.Exec("UPDATE ZEK_ORDER_DISCOUNT SET TOTALPRICE = 1 WHERE ORDERCODE = 'S0000001'");
  // Paid and shown amounts both equal the 760 due, so neither the short-payment nor the
  // changed-due answer applies. What is left is the order's level total of 1 against its 760.
  EXPECT_EQ(core.AccountOrder(clerk->context, "S0000001", "X", 760, 760), kZEKCoreAmountMismatch);
  // The total is put back because the successful settlement below needs an order that adds up
  // again.
  server_.Exec("UPDATE ZEK_ORDER_DISCOUNT SET TOTALPRICE = 760 WHERE ORDERCODE = 'S0000001'");
  EXPECT_EQ(Text(status), "B");

  // A payment above the amount due is change: the sale point's money grows by the amount due.
  EXPECT_EQ(core.AccountOrder(clerk->context, "S0000001", "C", 800, 760), kZEKCoreOk);
  EXPECT_EQ(Text(status), "A");
  EXPECT_NE(Text("SELECT ORDERHANDLERTIME FROM ZEK_ORDER_SHOW WHERE ORDERCODE = 'S0000001'"), "");
  EXPECT_EQ(Text("SELECT PAYEE || '/' || PAYMODECODE FROM ZEK_ORDER_SHOW WHERE ORDERCODE = 'S0000001'"), "clerk/C");
  EXPECT_EQ(Number(payments), 1);
  EXPECT_DOUBLE_EQ(Number(money), 760);

  // A second settlement of the same order is refused and takes no more money.
  EXPECT_EQ(core.AccountOrder(clerk->context, "S0000001", "X", 760, 760), kZEKCoreOrderHandled);
  // Still one payment row and still 760: repeating the call, as a clerk might after a lost answer,
  // neither records nor counts the money twice.
  EXPECT_EQ(Number(payments), 1);
  EXPECT_DOUBLE_EQ(Number(money), 760);
}

// ================================================================ tickets

// What a ticket shows of its order's level and class, and the form of its bar code: the node
// and 18 digits, the discount as "8折", the face price only when the order prints the
// original price, the class's name as the ticket mark.
TEST_F(SaleCoreServices, ATicketShowsItsLevelsDiscountAndClassAndANodeBarcode) {
  // Each row sets an order's discount in percent and its two print flags, then gives the expected
  // ticket. The seats cost 380. At 80 percent with both flags Y the ticket shows the full 380. At
  // 75 percent with printPrice N it shows 380 * 75 / 100 = 285. At 100 percent both prices are
  // 380. The mark is the percentage divided by ten, so 75 becomes 7.5折.
  struct TCase {
    const char* order;
    std::int64_t seat;
    int discount;
    const char* printPrice;
    const char* original;
    const char* parValue;
    const char* mark;
  } cases[] = {
      {"S0000001", 1001001, 80, "Y", "Y", "380", "8折"},
      {"S0000002", 1001002, 75, "N", "Y", "285", "7.5折"},
      {"S0000003", 1001003, 100, "Y", "N", "380", ""},
  };
  auto clerk = LoggedIn("01", "clerk");
  auto core = clerk->Core();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    // Each case has its own order and seat, since the orders of earlier cases stay in the same
    // database through the loop.
    Order(c.order, {c.seat});
    {
      // The block ends the test's direct database work before the server is called. Locals are
      // destroyed in reverse order, so both statements are gone before the connection they use.
      auto db = server_.OpenDirect();
      // Numbered parameters let one bound value serve several places: ?2 is the discount itself
      // and the factor in both prices. The total may equal the ticket price only because each of
      // these orders has a single seat.
      TZEKStatement level(*db,
                          "UPDATE ZEK_ORDER_DISCOUNT SET DISCOUNT = ?2, TICKETPRICE = PRICE * ?2 / 100, "
                          "TOTALPRICE = PRICE * ?2 / 100, PRINTORIGINAL = ?3 WHERE ORDERCODE = ?1");
      level.BindText(1, c.order);
      level.BindInt(2, c.discount);
      level.BindText(3, c.original);
      level.Step();
      // This has to run after the level update, because it sums the new totals into the order's
      // amount. With the old amount left in place, the order and its levels would disagree and the
      // settlement would be refused.
      TZEKStatement order(*db,
                          "UPDATE ZEK_ORDER_SHOW SET ISPRINTPRICE = ?2, RECEIVABLES = (SELECT SUM(TOTALPRICE) FROM "
                          "ZEK_ORDER_DISCOUNT d WHERE d.ORDERCODE = ?1) WHERE ORDERCODE = ?1");
      order.BindText(1, c.order);
      order.BindText(2, c.printPrice);
      order.Step();
    }
    // The amount is read back and passed both as paid and as shown, so the settlement meets an
    // exact payment: 304, 285 and 380 for the three cases.
    const double due =
        Number(std::string("SELECT RECEIVABLES FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '") + c.order + "'");
    ASSERT_EQ(core.AccountOrder(clerk->context, c.order, "X", due, due), kZEKCoreOk);
    TZEKPacket ticket = ZEKDecodePacket(core.OutputSeatTicket(clerk->context, "00000001", c.seat, "", false).bytes);
    ASSERT_EQ(ticket.Rows.size(), 1u);
    EXPECT_EQ(ZEKCellText(ticket, 0, "PARVALUE"), c.parValue);
    EXPECT_EQ(ZEKCellText(ticket, 0, "DISCOUNTMARK"), c.mark);
    EXPECT_EQ(ZEKCellText(ticket, 0, "TICKETMARK"),
              Text("SELECT CNAME FROM ZEK_SALECLASS WHERE PRODUCTCODE = '00000001' AND SALECLASSCODE = '01'"));
    const std::string barcode = ZEKCellText(ticket, 0, "BARCODE");
    EXPECT_EQ(barcode.size(), 20u) << barcode;
    EXPECT_EQ(barcode.substr(0, 2), "01");
    // Here npos is the good result, meaning that no character other than a digit was found. In the
    // checks on error texts npos means the expected words are missing.
    EXPECT_EQ(barcode.find_first_not_of("0123456789"), std::string::npos) << barcode;
  }
}

TEST_F(SaleCoreServices, EachSeatGetsOneTicketWithAUniqueBarcode) {
  // Two seats at 380 and one in row 5 at 280 make the 1040 settled below.
  Order("S0000001", {1001001, 1001002, 1005001});
  // This order stays unsettled until its status is changed by hand near the end, so its seat can
  // be refused first for the missing settlement and then for an unknown sale class.
  Order("S0000002", {1001003});
  auto clerk = LoggedIn("01", "clerk");
  auto core = clerk->Core();

  // Not settled yet: no ticket.
  EXPECT_NE(ZEKRemoteError([&] { core.OutputSeatTicket(clerk->context, "00000001", 1001001, "01", false); }).find("尚未收款"),
            std::string::npos);
  ASSERT_EQ(core.AccountOrder(clerk->context, "S0000001", "X", 1040, 1040), kZEKCoreOk);

  TZEKPacket first = ZEKDecodePacket(core.OutputSeatTicket(clerk->context, "00000001", 1001001, "01", false).bytes);
  ASSERT_EQ(first.Rows.size(), 1u);
  const std::vector<std::string> names = ZEKFieldNames(first.Fields);
  // Only the first 25 columns are held to a fixed order, and others may follow them. The slice
  // needs a packet with at least that many fields.
  const std::vector<std::string> leading(names.begin(), names.begin() + 25);
  EXPECT_EQ(leading, (std::vector<std::string>{"BARCODE", "PARVALUE", "SECTIONNAME", "SECTIONENAME", "SECTIONDES",
                                               "SECTIONEDES", "FLOORNAME", "FLOORENAME", "ROWNAME", "SEATNAME",
                                               "SEATDESC", "HAPPENTIME", "VIPMARK", "GIFTMARK", "DISCOUNTMARK",
                                               "TICKETMARK", "ORDERNO", "CLIENTNAME", "IDTYPENAME", "IDNUM",
                                               "TICKETSERIAL", "SALETEL", "ORDERHANDLERTIME", "PRINTTIME", "ORDERCODE"}));
  EXPECT_EQ(ZEKCellText(first, 0, "PARVALUE"), "380");
  EXPECT_EQ(ZEKCellText(first, 0, "SECTIONNAME"), "池座");
  EXPECT_EQ(ZEKCellText(first, 0, "SEATNAME"), "1号");
  EXPECT_EQ(ZEKCellText(first, 0, "ORDERCODE"), "S0000001");
  EXPECT_EQ(ZEKCellText(first, 0, "VIPMARK"), "VIP");

  // The same ticket again, and distinct tickets for the other seats.
  TZEKPacket again = ZEKDecodePacket(core.OutputSeatTicket(clerk->context, "00000001", 1001001, "01", false).bytes);
  // Asking again for a seat that has its ticket gives back the same barcode and serial, so a clerk
  // can repeat a print without creating a second ticket.
  EXPECT_EQ(ZEKCellText(again, 0, "BARCODE"), ZEKCellText(first, 0, "BARCODE"));
  EXPECT_EQ(ZEKCellText(again, 0, "TICKETSERIAL"), ZEKCellText(first, 0, "TICKETSERIAL"));
  // Two calls have been made but only one of the three seats has a ticket, so the order stays in
  // A. It moves to O below, once the third seat is printed: seats with tickets count, not calls.
  EXPECT_EQ(Text("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = 'S0000001'"), "A");
  // The last argument asks for a gift ticket: its value is 0 and it is marked 赠票 (gift ticket),
  // although the seat was settled at 380.
  TZEKPacket gift = ZEKDecodePacket(core.OutputSeatTicket(clerk->context, "", 1001002, "", true).bytes);
  EXPECT_EQ(ZEKCellText(gift, 0, "PARVALUE"), "0");
  EXPECT_EQ(ZEKCellText(gift, 0, "GIFTMARK"), "赠票");
  TZEKPacket third = ZEKDecodePacket(core.OutputSeatTicket(clerk->context, "00000001", 1005001, "01", false).bytes);
  EXPECT_EQ(ZEKCellText(third, 0, "PARVALUE"), "280");
  const std::set<std::string> barcodes{ZEKCellText(first, 0, "BARCODE"), ZEKCellText(gift, 0, "BARCODE"), ZEKCellText(third, 0, "BARCODE")};
  EXPECT_EQ(barcodes.size(), 3u);
  // Read together with the next line: three rows with three different serials mean that no serial
  // repeats and that the repeated call added no row.
  EXPECT_EQ(Number("SELECT COUNT(DISTINCT TICKETSERIAL) FROM ZEK_TICKET"), 3);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM ZEK_TICKET"), 3);
  // Every seat has its ticket: the order is printed.
  EXPECT_EQ(Text("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = 'S0000001'"), "O");

  // Refused: a seat of another product, a seat of no order, a seat of an unsettled order,
  // a sale class the product lacks, another node's clerk.
  EXPECT_NE(ZEKRemoteError([&] { core.OutputSeatTicket(clerk->context, "00000002", 1001001, "01", false); }), "");
  EXPECT_NE(ZEKRemoteError([&] { core.OutputSeatTicket(clerk->context, "00000001", 1001010, "01", false); }), "");
  EXPECT_NE(ZEKRemoteError([&] { core.OutputSeatTicket(clerk->context, "00000001", 1001003, "01", false); }), "");
  // Only the status is set, with no settlement behind it. The seat now gets past the refusal for
  // unsettled orders, so the next error has to be about the sale class, "销售政策".
  server_.Exec("UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = 'A' WHERE ORDERCODE = 'S0000002'");
  EXPECT_NE(ZEKRemoteError([&] { core.OutputSeatTicket(clerk->context, "00000001", 1001003, "99", false); }).find("销售政策"),
            std::string::npos);
  auto stranger = LoggedIn("02", "clerk");
  EXPECT_NE(ZEKRemoteError([&] { stranger->Core().OutputSeatTicket(stranger->context, "", 1001001, "", false); }), "");
  // The refused calls above left no ticket rows behind.
  EXPECT_EQ(Number("SELECT COUNT(*) FROM ZEK_TICKET"), 3);
}

TEST_F(SaleCoreServices, ClerksPrintingOneSeatAtOnceGetOneTicket) {
  Order("S0000001", {1001001});
  {
    auto clerk = LoggedIn("01", "clerk");
    ASSERT_EQ(clerk->Core().AccountOrder(clerk->context, "S0000001", "X", 380, 380), kZEKCoreOk);
  }
  constexpr int kClerks = 6;
  std::vector<std::unique_ptr<TStation>> stations;
  // Logging in before any thread starts leaves only the print call to the threads, so the calls
  // come closer together and are more likely to meet on the server.
  for (int i = 0; i < kClerks; ++i) stations.push_back(LoggedIn("01", "clerk"));
  // Sized before the threads start. Each thread writes only its own element and the vector never
  // grows, so no lock is needed.
  std::vector<std::string> barcodes(kClerks);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClerks; ++i)
    threads.emplace_back([&, i] {
      // The index is captured by value because the loop goes on changing i while the threads run;
      // everything else is captured by reference and has to live until the joins.
      TStation& s = *stations[static_cast<size_t>(i)];
      barcodes[static_cast<size_t>(i)] =
          ZEKCellText(ZEKDecodePacket(s.Core().OutputSeatTicket(s.context, "00000001", 1001001, "01", false).bytes), 0, "BARCODE");
    });
  // The barcodes may be read only after these joins, and destroying a std::thread that is still
  // joinable would end the whole process.
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(barcodes.begin(), barcodes.end()).size(), 1u);
  EXPECT_EQ(Number("SELECT COUNT(*) FROM ZEK_TICKET"), 1);
  // The barcode that the clerks were given has to be the one stored, not merely the same among
  // themselves.
  EXPECT_EQ(Text("SELECT BARCODE FROM ZEK_TICKET"), barcodes[0]);
}

// ================================================================ cancelling

TEST_F(SaleCoreServices, CancellingFreesTheSeatsOfAnUnsettledOrderOnly) {
  Order("B0000001", {1002001, 1002002}, "01", true);
  Order("B0000002", {1002003}, "01", true);
  auto clerk = LoggedIn("01", "clerk");
  auto core = clerk->Core();
  // Counts seats by order code whatever their status, so a count of 0 after a cancellation means
  // the seats no longer name the order at all.
  const auto seatsOf = [&](const std::string& order) {
    return Number("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE ORDERCODE = '" + order + "'");
  };

  EXPECT_TRUE(core.CanHandleOrder(clerk->context, "00000001"));
  EXPECT_TRUE(core.CanCancelOrder(clerk->context, "00000001"));
  auto outsider = LoggedIn("01", "outsider");
  EXPECT_FALSE(outsider->Core().CanHandleOrder(outsider->context, "00000001"));
  EXPECT_FALSE(outsider->Core().CanCancelOrder(outsider->context, "00000001"));
  // The same missing right shows in two ways: CancelOrder answers with a code, CancelBooking
  // raises a remote error. The seat count below confirms that neither attempt freed anything.
  EXPECT_EQ(outsider->Core().CancelOrder(outsider->context, "B0000001"), kZEKCoreNoRight);
  EXPECT_NE(ZEKRemoteError([&] { outsider->Core().CancelBooking(outsider->context, "B0000001"); }), "");
  EXPECT_EQ(seatsOf("B0000001"), 2);

  EXPECT_TRUE(core.CancelBooking(clerk->context, "B0000001"));
  EXPECT_EQ(seatsOf("B0000001"), 0);
  EXPECT_EQ(Text("SELECT STATUS FROM ZEK_SEAT_SHOW WHERE SEATCODE = 1002001"), "F");
  // The order row is kept and marked C, not deleted, so later calls can tell a cancelled order
  // from an unknown one.
  EXPECT_EQ(Text("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = 'B0000001'"), "C");
  // Cancelled already: still true, and still nothing to settle.
  EXPECT_TRUE(core.CancelBooking(clerk->context, "B0000001"));
  EXPECT_EQ(core.CancelOrder(clerk->context, "B0000001"), kZEKCoreOk);
  // A cancelled order gets the same answer as a settled one, so kZEKCoreOrderHandled alone doesn't
  // tell a caller that money was taken.
  EXPECT_EQ(core.AccountOrder(clerk->context, "B0000001", "X", 760, 760), kZEKCoreOrderHandled);

  // A settled order is not cancelled.
  ASSERT_EQ(core.AccountOrder(clerk->context, "B0000002", "X", 380, 380), kZEKCoreOk);
  // For a settled order CancelBooking returns false, while for an unknown one it raises an error.
  // CancelOrder reports both cases as codes.
  EXPECT_FALSE(core.CancelBooking(clerk->context, "B0000002"));
  EXPECT_EQ(core.CancelOrder(clerk->context, "B0000002"), kZEKCoreOrderHandled);
  EXPECT_EQ(seatsOf("B0000002"), 1);
  EXPECT_EQ(core.CancelOrder(clerk->context, "NOSUCH"), kZEKCoreOrderUnknown);
  EXPECT_NE(ZEKRemoteError([&] { core.CancelBooking(clerk->context, "NOSUCH"); }).find("不存在"), std::string::npos);
}

// A manager may cancel bookings and release another group's orders, but a counter sale
// under way stays its clerk's: the clerk settles it afterwards as if nobody had tried.
TEST_F(SaleCoreServices, ASaleUnderWayIsLeftToItsClerk) {
  zek::testing::TZEKTestClerk seller(server_.Port(), "seller", kPassword);  // the theatre's group
  // The first argument makes the difference under test: false creates the sale that the manager
  // may not end, true an order that the manager can release below. The packet is kept because the
  // seller's settlement is built from it.
  const std::string packet = seller.CreateOrder(false, "00000001", "01", {1003001, 1003002});
  const std::string sale = ZEKCellText(ZEKDecodePacket(packet), 0, "ORDERCODE");
  ASSERT_FALSE(sale.empty());
  const std::string unsaved = ZEKCellText(ZEKDecodePacket(seller.CreateOrder(true, "00000001", "01", {1003003})), 0,
                                          "ORDERCODE");
  const std::string booking = seller.Book("00000001", "01", {1003004});
  auto manager = LoggedIn("01", "manager");  // the box office's group, with right 4
  // The manager has two ways to free seats, this office call and the core's CancelBooking, and
  // both have to leave the sale alone. They refuse differently: one with an error saying "无权" (no
  // right), the other with false.
  TCATicketOffice office(manager->Client());
  // Unlike the helper of the same name in the cancelling test, this one counts only seats in
  // status B, those still held for the order.
  const auto seatsOf = [&](const std::string& order) {
    return Number("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE STATUS = 'B' AND ORDERCODE = '" + order + "'");
  };

  EXPECT_FALSE(manager->Core().CancelBooking(manager->context, sale));
  EXPECT_NE(ZEKRemoteError([&] { office.ReleaseSeat(manager->context, sale); }).find("无权"), std::string::npos);
  EXPECT_EQ(Text("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + sale + "'"), "B");
  EXPECT_EQ(seatsOf(sale), 2);
  // The settlement uses the packet from before the manager's attempts, so it succeeds only if they
  // left the order and its seats as they were.
  EXPECT_TRUE(seller.Office().SaleAccount(seller.Context(), "1", "01", sale,
                                          seller.SettlementPacket(packet, seller.LevelsOf("00000001", "01",
                                                                                          {1003001, 1003002}),
                                                                  "00000001"),
                                          ""));
  EXPECT_EQ(Text("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + sale + "'"), "A");

  // Bookings of the other group are the manager's to let go.
  EXPECT_TRUE(office.ReleaseSeat(manager->context, unsaved));
  EXPECT_EQ(seatsOf(unsaved), 0);
  EXPECT_TRUE(manager->Core().CancelBooking(manager->context, booking));
  EXPECT_EQ(Text("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + booking + "'"), "C");
}

// ================================================================ limits

TEST_F(SaleCoreServices, AllowedTicketCounts) {
  auto clerk = LoggedIn("01", "clerk");    // group 00001: the products' rows for everybody
  auto seller = LoggedIn("01", "seller");  // group 00002: rows of its own, half as many
  // An allowed count comes back unchanged, and one that is too high comes back as the maximum with
  // a minus sign: with a maximum of 20, 20 gives 20 and 21 gives -20. A count of 0 gives 1, and an
  // unknown product sets no limit, so 999 passes.
  struct TCase {
    TStation* who;
    const char* product;
    int32_t count;
    int32_t answer;
  } cases[] = {
      {clerk.get(), "00000001", 0, 1},    {clerk.get(), "00000001", 5, 5},    {clerk.get(), "00000001", 20, 20},
      {clerk.get(), "00000001", 21, -20}, {seller.get(), "00000001", 10, 10}, {seller.get(), "00000001", 11, -10},
      {clerk.get(), "00000004", 50, 50},  {clerk.get(), "00000004", 51, -50}, {clerk.get(), "NOSUCH", 999, 999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.product) + " x " + std::to_string(c.count));
    EXPECT_EQ(TMaxSaleTicketNum_proxy(&c.who->Client()).GetAllowedTicketNum(c.who->context, c.count, c.product),
              c.answer);
  }
  // A negative count is an error and not an answer, since a negative answer already stands for the
  // maximum that was exceeded.
  EXPECT_NE(ZEKRemoteError([&] { TMaxSaleTicketNum_proxy(&clerk->Client()).GetAllowedTicketNum(clerk->context, -1, "00000001"); }),
            "");
}

TEST_F(SaleCoreServices, SalePointMoneyByCheckedColumnsAndBoundValues) {
  auto clerk = LoggedIn("01", "clerk");
  TGroupMaxSaleMoney_proxy money(&clerk->Client());
  // The names are sent in mixed case and come back in capitals, so column names are matched
  // without regard to case.
  const std::vector<std::string> fields{"NodeCode", "GroupCode", "ActualSaleMoney", "MaxSaleMoney", "CreateGroup"};

  // The second and third lists are conditions paired by position: NodeCode = 01, GroupCode =
  // 00001, CreateGroup = 00001. A column without its value is refused, as the check with an empty
  // value list shows.
  TZEKPacket row = ZEKDecodePacket(
      money.LoadGroupMaxSaleMoney(clerk->context, fields, {"NodeCode", "GroupCode", "CreateGroup"}, {"01", "00001", "00001"})
          .bytes);
  EXPECT_EQ(ZEKFieldNames(row.Fields), (std::vector<std::string>{"NODECODE", "GROUPCODE", "ACTUALSALEMONEY", "MAXSALEMONEY",
                                                 "CREATEGROUP"}));
  ASSERT_EQ(row.Rows.size(), 1u);
  EXPECT_EQ(ZEKCellText(row, 0, "MAXSALEMONEY"), std::to_string(kZEKDemoCityMaxSaleMoney));
  // No field list: every column; no condition: every row of the node.
  TZEKPacket all = ZEKDecodePacket(money.LoadGroupMaxSaleMoney(clerk->context, {}, {}, {}).bytes);
  EXPECT_EQ(all.Fields.size(), 11u);
  EXPECT_EQ(all.Rows.size(), 2u);
  // A value is a value: a quote in it matches nothing.
  TZEKPacket none = ZEKDecodePacket(
      money.LoadGroupMaxSaleMoney(clerk->context, fields, {"GroupCode"}, {"00001' OR '1'='1"}).bytes);
  EXPECT_EQ(none.Rows.size(), 0u);

  // Names that are no column of the money rows, and another node's rows.
  const std::vector<std::vector<std::string>> badFields{
      {"NodeCode, (SELECT ZEKPASSWORD FROM ZEK_USER)"}, {"ZEKPASSWORD"}, {"*"}, {"GroupCode", "groupcode"}};
  // SQL can bind values but not column names, so names have to be checked against the known
  // columns. The last entry is refused because it names one column twice, differing only in case.
  for (const auto& f : badFields)
    EXPECT_NE(ZEKRemoteError([&] { money.LoadGroupMaxSaleMoney(clerk->context, f, {}, {}); }), "") << f[0];
  // "rowid" is a name SQLite itself accepts for ordinary tables, so this refusal has to come from
  // the server's own check and not from the database.
  for (const char* column : {"1=1 OR NodeCode", "GroupCode;", "rowid"})
    EXPECT_NE(ZEKRemoteError([&] { money.LoadGroupMaxSaleMoney(clerk->context, fields, {column}, {"x"}); }), "") << column;
  EXPECT_NE(ZEKRemoteError([&] { money.LoadGroupMaxSaleMoney(clerk->context, fields, {"NodeCode"}, {"02"}); }), "");
  EXPECT_NE(ZEKRemoteError([&] { money.LoadGroupMaxSaleMoney(clerk->context, fields, {"NodeCode"}, {}); }), "");

  // The check: within the maximum, past it, and after a settlement has taken money.
  const double limit = static_cast<double>(kZEKDemoCityMaxSaleMoney);
  EXPECT_TRUE(money.CheckGroupMaxSaleMoney(clerk->context, "01", "00001", limit));
  EXPECT_FALSE(money.CheckGroupMaxSaleMoney(clerk->context, "01", "00001", limit + 0.01));
  Order("S0000001", {1001001});
  ASSERT_EQ(clerk->Core().AccountOrder(clerk->context, "S0000001", "X", 380, 380), kZEKCoreOk);
  // The settlement took 380, which leaves limit - 380: that amount still fits exactly, and limit -
  // 379 is one too many.
  EXPECT_TRUE(money.CheckGroupMaxSaleMoney(clerk->context, "01", "00001", limit - 380));
  EXPECT_FALSE(money.CheckGroupMaxSaleMoney(clerk->context, "01", "00001", limit - 379));
  // A sale point without a row for that owner is never limited.
  EXPECT_TRUE(money.CheckGroupMaxSaleMoney(clerk->context, "01", "00009", 1e12));
  EXPECT_NE(ZEKRemoteError([&] { money.CheckGroupMaxSaleMoney(clerk->context, "02", "00001", 1); }), "");
  EXPECT_NE(ZEKRemoteError([&] { money.CheckGroupMaxSaleMoney(clerk->context, "01", "00001", -1); }), "");
}

TEST_F(SaleCoreServices, EveryCallNeedsASession) {
  auto clerk = LoggedIn("01", "clerk");
  // This client never logs in but sends the clerk's real context. The refusals show that a context
  // copied from another station isn't enough without a session on the calling client. One call is
  // tried on each of the three proxies.
  TStation anonymous(server_.Port());
  EXPECT_NE(ZEKRemoteError([&] { anonymous.Core().GetIdentTypeBrief(clerk->context); }), "");
  EXPECT_NE(ZEKRemoteError([&] { TMaxSaleTicketNum_proxy(&anonymous.Client()).GetAllowedTicketNum(clerk->context, 1, "00000001"); }),
            "");
  EXPECT_NE(ZEKRemoteError([&] { TGroupMaxSaleMoney_proxy(&anonymous.Client()).CheckGroupMaxSaleMoney(clerk->context, "01", "00001", 1); }),
            "");
}

}  // namespace
