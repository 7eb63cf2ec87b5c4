// The ticket-office service over loopback against the real server on a fresh demo database:
// each operation's main path and refusals, bad input that must change nothing, and clerks
// racing for the same seats.
#include <algorithm>
#include <atomic>
#include <barrier>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/data/ZEKPacket.h"
#include "zek/server/ZEKDemoData.h"
#include "zek/server/ZEKLogin.h"
#include "zek/testing/test_clerk.h"
#include "zek/testing/test_server.h"

namespace zek {
namespace {

using zek::testing::TZEKTestClerk;
using zek::testing::TZEKTestServer;
using zek::testing::ZEKRunAtOnce;

// The theatre's first play: section 01 (stalls, levels A-C), 02 (balcony), 03 (boxes).
// Seat codes: section * 1,000,000 + row * 1000 + number.
const char kPlay[] = "00000001";
std::int64_t Seat(int section, int row, int number) {
  return static_cast<std::int64_t>(section) * 1000000 + row * 1000 + number;
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

class TicketOffice : public ::testing::Test {
protected:
  TicketOffice()
      : server_([](TZEKAppServerOptions& o) { o.login.requireSession = true; }) {
    ZEKFillDemoData(*server_.OpenDirect(), "demo");
  }

  TZEKTestClerk Clerk(const std::string& user = "clerk") { return TZEKTestClerk(server_.Port(), user); }

  // One text of the server's own query, rows joined by "|".
  std::string Query(const std::string& sql) {
    auto db = server_.OpenDirect();
    TZEKStatement s(*db, sql);
    std::string out;
    while (s.Step()) {
      if (!out.empty()) out += "|";
      for (int i = 0; i < s.ColumnCount(); ++i) out += (i ? "," : "") + s.ColumnText(i);
    }
    return out;
  }

  // Everything a sale can change.
  std::string Snapshot() {
    return Query("SELECT SEATCODE, STATUS, ORDERCODE FROM ZEK_SEAT_SHOW WHERE STATUS <> 'F' OR ORDERCODE <> '' "
                 "ORDER BY SEATCODE") +
           "#" + Query("SELECT ORDERCODE, ORDERSTATUS, SEATCOUNT, RECEIVABLES FROM ZEK_ORDER_SHOW ORDER BY ORDERCODE") +
           "#" + Query("SELECT COUNT(*) FROM ZEK_ORDER_DISCOUNT") + "#" + Query("SELECT COUNT(*) FROM ZEK_ORDER_ACCOUNT") +
           "#" + Query("SELECT COUNT(*) FROM ZEK_TICKET") + "#" +
           Query("SELECT GROUPCODE, ACTUALSALEMONEY FROM ZEK_GROUP_MAXSALEMONEY ORDER BY GROUPCODE") + "#" +
           Query("SELECT COUNT(*) FROM ZEK_ORDER_CLIENT_SHOW");
  }

  static std::string OrderCodeOf(const std::string& packet) {
    TZEKClientDataSet order("cdsOrder");
    order.SetData(packet);
    return order.IsEmpty() ? std::string() : order.FieldByName("ORDERCODE").AsString();
  }

  TZEKTestServer server_;
};

TEST_F(TicketOffice, SeatsSaleClassesAndRightsOfAProduct) {
  TZEKTestClerk clerk = Clerk();
  TCATicketOffice& office = clerk.Office();

  TZEKClientDataSet seats("cdsSeat");
  seats.SetData(office.GetSeat(clerk.Context(), "01", kPlay));
  EXPECT_EQ(seats.RecordCount(), 12 * 20);
  // How the server applies the change set later: key, where-only and unflagged fields.
  const auto flags = [&](const char* name) { return seats.FieldDef(seats.FieldIndex(name)).ProviderFlags; };
  EXPECT_EQ(flags("SEATCODE"), ZEKProviderFlag::Key);
  EXPECT_EQ(flags("STATUS"), ZEKProviderFlag::Key);
  EXPECT_EQ(flags("KIND"), ZEKProviderFlag::InWhere);
  EXPECT_EQ(flags("X"), ZEKProviderFlag::InWhere);
  EXPECT_EQ(flags("ROWNO"), 0);
  EXPECT_EQ(flags("SELECTED"), 0);
  EXPECT_EQ(flags("PRICELEVEL"), ZEKProviderFlag::Default);
  ASSERT_TRUE(seats.Locate("SEATCODE", TZEKValue::Int(Seat(1, 1, 9))));
  EXPECT_EQ(seats.FieldByName("KIND").AsString(), "Z");
  EXPECT_EQ(seats.FieldByName("STATUS").AsString(), "F");
  EXPECT_EQ(seats.FieldByName("SELECTED").AsString(), "N");
  EXPECT_EQ(seats.FieldByName("PRICELEVEL").AsString(), "A");

  TZEKClientDataSet classes("cdsSaleClass");
  classes.SetData(office.GetSaleClass(clerk.Context(), kPlay));
  EXPECT_EQ(classes.RecordCount(), 7);
  const std::vector<std::string> order = {"SORTCODE", "CNAME", "TICKETNUM", "LABEL", "APPLYTIME", "ENDTIME", "ISSUITE",
                                          "ISPRINTED", "ISPRINTORIGINALLY", "qrySaleClassPrivileges",
                                          "qrySaleClassLevel", "ISVIEW"};
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(classes.FieldDef(static_cast<int>(i) + 3).Name, order[i]);
  ASSERT_TRUE(classes.Locate("CNAME", TZEKValue::Text("四人套票")));
  TZEKClientDataSet& levels = classes.FieldByName("qrySaleClassLevel").NestedDataSet();
  EXPECT_EQ(levels.RecordCount(), 4);
  // A package class fills its package price; the other two method fields stay NULL.
  EXPECT_FALSE(levels.FieldByName("TOTALPRICES").IsNull());
  EXPECT_TRUE(levels.FieldByName("GIFTNUM").IsNull());
  EXPECT_TRUE(levels.FieldByName("DISCOUNT").IsNull());
  TZEKClientDataSet& grants = classes.FieldByName("qrySaleClassPrivileges").NestedDataSet();
  ASSERT_TRUE(grants.Locate("OBJECTTYPE", TZEKValue::Text("D")));
  EXPECT_EQ(grants.FieldByName("OBJECTCODE").AsString(), "(SYSTEM)");
  EXPECT_EQ(grants.FieldByName("ISVALID").AsString(), "Y");

  // Only rows that concern the caller: the group's, with the product's status.
  TZEKClientDataSet rights("cdsProductPrivilege");
  rights.SetData(office.GetProductPrivilege(clerk.Context(), kPlay));
  EXPECT_EQ(rights.RecordCount(), 10);
  for (rights.First(); !rights.Eof(); rights.Next()) {
    EXPECT_EQ(rights.FieldByName("ObjectType").AsString(), "G");
    EXPECT_EQ(rights.FieldByName("OBJECTCODE").AsString(), "00001");
    EXPECT_EQ(rights.FieldByName("IsValid").AsString(), "Y");
    EXPECT_EQ(rights.FieldByName("STATUS").AsString(), "5");
  }
  TZEKTestClerk seller = Clerk("seller");
  TZEKClientDataSet sellerRights("cdsProductPrivilege");
  sellerRights.SetData(seller.Office().GetProductPrivilege(seller.Context(), kPlay));
  EXPECT_EQ(sellerRights.RecordCount(), 4);

  EXPECT_EQ(ErrorOf([&] { office.GetSeat(clerk.Context(), "01", "99999999"); }), "演出 99999999 不存在");
  EXPECT_EQ(ErrorOf([&] { office.GetSaleClass(clerk.Context(), "99999999"); }), "演出 99999999 不存在");
}

TEST_F(TicketOffice, EveryCallNeedsTheSessionsOwnContext) {
  TZEKTestClerk clerk = Clerk();
  TZEKContext other;
  other.SetAsString(clerk.Context());
  other.SetLoginUserCode("manager");
  EXPECT_EQ(ErrorOf([&] { clerk.Office().GetSeat(other.AsString(), "01", kPlay); }), kWrongContextMessage);
  // The order creation's context comes after its flag, and is checked all the same.
  const std::string changes = clerk.SeatChanges(kPlay, "01", {Seat(1, 5, 5)});
  EXPECT_EQ(ErrorOf([&] { clerk.Office().CreateOrderAndBooking(false, other.AsString(), kPlay, "01", 1, changes); }),
            kWrongContextMessage);
  TCALogin(clerk.Client()).Logout(clerk.Context());
  EXPECT_EQ(ErrorOf([&] { clerk.Office().GetSaleClass(clerk.Context(), kPlay); }), kNoSessionMessage);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM ZEK_ORDER_SHOW"), "0");
}

TEST_F(TicketOffice, ASaleTakesTheSeatsSettlesAndOutputsOneTicketPerSeat) {
  TZEKTestClerk clerk = Clerk();
  TCATicketOffice& office = clerk.Office();
  const std::vector<std::int64_t> seats = {Seat(1, 3, 5), Seat(1, 3, 6), Seat(1, 7, 1)};  // two of A, one of B

  const std::string packet = clerk.CreateOrder(false, kPlay, "01", seats);
  TZEKClientDataSet order("cdsOrder");
  order.SetData(packet);
  ASSERT_EQ(order.RecordCount(), 1);
  const std::string code = order.FieldByName("OrderCode").AsString();
  EXPECT_EQ(code.size(), 8u);
  EXPECT_EQ(order.FieldByName("ISPlaceReserve").AsString(), "N");
  EXPECT_EQ(order.FieldByName("SEATCOUNT").AsInteger(), 3);
  EXPECT_EQ(order.FieldByName("ORDERSTATUS").AsString(), "B");
  EXPECT_EQ(order.FieldByName("CREATEUSER").AsString(), "clerk");
  for (const char* nested : {"qryAccount", "qryDiscount", "qryOrderClientInfo"})
    EXPECT_EQ(order.FieldDef(order.FieldIndex(nested)).Type, TZEKFieldType::DataSet) << nested;
  EXPECT_LT(order.FieldIndex("qryDiscount"), order.FieldIndex("SALECLASSCODE"));
  EXPECT_LT(order.FieldIndex("qryOrderClientInfo"), order.FieldIndex("ORDERFROM"));
  EXPECT_EQ(Query("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE STATUS = 'B' AND ORDERCODE = '" + code + "'"), "3");
  EXPECT_TRUE(office.ISAccountFail(clerk.Context(), code));
  EXPECT_EQ(ErrorOf([&] { office.OutputTicket(clerk.Context(), std::to_string(seats[0]), "1", "N", "01", kPlay); }),
            "订单 " + code + " 尚未收款, 不能出票");

  const std::string settle = clerk.SettlementPacket(packet, {{"A", 2}, {"B", 1}}, kPlay);
  ASSERT_TRUE(office.SaleAccount(clerk.Context(), "1", "01", code, settle, ""));
  EXPECT_FALSE(office.ISAccountFail(clerk.Context(), code));
  EXPECT_EQ(Query("SELECT ORDERSTATUS, RECEIVABLES, SALECLASSCODE, PAYEE FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" +
                  code + "'"),
            "A,1040.0,01,clerk");
  EXPECT_EQ(Query("SELECT COUNT(*), SUM(TOTALPRICE) FROM ZEK_ORDER_DISCOUNT WHERE ORDERCODE = '" + code + "'"),
            "12,1040.0");
  EXPECT_EQ(Query("SELECT PAYMODECODE, RELACCEPTABLES FROM ZEK_ORDER_ACCOUNT WHERE ORDERCODE = '" + code + "'"),
            "X,1040.0");
  // The sale point's money grows by the order's amount on the server.
  EXPECT_EQ(Query("SELECT ACTUALSALEMONEY FROM ZEK_GROUP_MAXSALEMONEY WHERE GROUPCODE = '00001'"), "1040.0");

  std::set<std::string> barCodes;
  for (std::int64_t seat : seats) {
    TZEKClientDataSet ticket("cdsTicket");
    ticket.SetData(office.OutputTicket(clerk.Context(), std::to_string(seat), "1", "N", "01", kPlay));
    ASSERT_EQ(ticket.RecordCount(), 1);
    EXPECT_EQ(ticket.FieldDef(0).Name, "BARCODE");
    barCodes.insert(ticket.FieldByName("BARCODE").AsString());
    EXPECT_EQ(ticket.FieldByName("ORDERCODE").AsString(), code);
    EXPECT_EQ(ticket.FieldByName("SECTIONNAME").AsString(), "池座");
    EXPECT_EQ(ticket.FieldByName("SALETEL").AsString(), "订票热线 010-12345678");
    EXPECT_FALSE(ticket.FieldByName("PRINTTIME").IsNull());
  }
  EXPECT_EQ(barCodes.size(), 3u);
  EXPECT_EQ(Query("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + code + "'"), "O");
  EXPECT_EQ(Query("SELECT group_concat(PARVALUE) FROM (SELECT PARVALUE FROM ZEK_TICKET ORDER BY SEATCODE)"),
            "380.0,380.0,280.0");

  // A ticket asked for again is the same ticket; the earlier window sends no product code.
  TZEKClientDataSet again("cdsTicket");
  again.SetData(office.OutputTicket(clerk.Context(), std::to_string(seats[0]), "1", "N", "01"));
  TZEKClientDataSet info("TicketInfo");
  info.SetData(office.GetTicketInfo(clerk.Context(), code, std::to_string(seats[0])));
  ASSERT_EQ(info.RecordCount(), 1);
  EXPECT_EQ(again.FieldByName("BARCODE").AsString(), info.FieldByName("BARCODE").AsString());
  EXPECT_TRUE(barCodes.count(info.FieldByName("BARCODE").AsString()));
  EXPECT_EQ(Query("SELECT COUNT(*) FROM ZEK_TICKET"), "3");
  TZEKClientDataSet none("TicketInfo");
  none.SetData(office.GetTicketInfo(clerk.Context(), code, std::to_string(Seat(1, 3, 7))));
  EXPECT_EQ(none.RecordCount(), 0);
}

// The sale point's money limit holds on the server whatever the workstation checked: a
// settlement that would take it over is refused and changes nothing.
TEST_F(TicketOffice, ASettlementBeyondTheSalePointsMoneyLimitIsRefused) {
  server_.Exec("UPDATE ZEK_GROUP_MAXSALEMONEY SET MAXSALEMONEY = 1500 WHERE GROUPCODE = '00001'");
  TZEKTestClerk clerk = Clerk();
  TCATicketOffice& office = clerk.Office();
  const std::string first = clerk.CreateOrder(false, kPlay, "01", {Seat(1, 3, 5), Seat(1, 3, 6), Seat(1, 7, 1)});
  ASSERT_TRUE(office.SaleAccount(clerk.Context(), "1", "01", OrderCodeOf(first),
                                 clerk.SettlementPacket(first, {{"A", 2}, {"B", 1}}, kPlay), ""));
  const std::string second = clerk.CreateOrder(false, kPlay, "01", {Seat(1, 4, 5), Seat(1, 4, 6)});
  const std::string before = Snapshot();
  EXPECT_EQ(ErrorOf([&] {
              office.SaleAccount(clerk.Context(), "1", "01", OrderCodeOf(second),
                                 clerk.SettlementPacket(second, {{"A", 2}}, kPlay), "");
            }),
            "不能售票，原因如下：销售金额不能超过销售点最高售票金额！");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(office.ISAccountFail(clerk.Context(), OrderCodeOf(second)));
  // Up to the limit itself is still a sale.
  server_.Exec("UPDATE ZEK_GROUP_MAXSALEMONEY SET MAXSALEMONEY = 1800 WHERE GROUPCODE = '00001'");
  EXPECT_TRUE(office.SaleAccount(clerk.Context(), "1", "01", OrderCodeOf(second),
                                 clerk.SettlementPacket(second, {{"A", 2}}, kPlay), ""));
  EXPECT_EQ(Query("SELECT ACTUALSALEMONEY FROM ZEK_GROUP_MAXSALEMONEY WHERE GROUPCODE = '00001'"), "1800.0");
}

TEST_F(TicketOffice, AReleasedOrderFreesItsSeatsOnceAndCannotBeSettled) {
  TZEKTestClerk clerk = Clerk();
  TCATicketOffice& office = clerk.Office();
  const std::vector<std::int64_t> seats = {Seat(1, 9, 1), Seat(1, 9, 2)};
  const std::string packet = clerk.CreateOrder(false, kPlay, "01", seats);
  const std::string code = OrderCodeOf(packet);
  ASSERT_FALSE(code.empty());

  EXPECT_TRUE(office.ReleaseSeat(clerk.Context(), code));
  EXPECT_EQ(Query("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE STATUS <> 'F' OR ORDERCODE <> ''"), "0");
  EXPECT_TRUE(office.ReleaseSeat(clerk.Context(), code));  // closing asks twice
  EXPECT_TRUE(office.ISAccountFail(clerk.Context(), code));
  const std::string settle = clerk.SettlementPacket(packet, {{"C", 2}}, kPlay);
  EXPECT_FALSE(office.SaleAccount(clerk.Context(), "1", "01", code, settle, ""));
  EXPECT_EQ(Query("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + code + "'"), "C");

  // A settled order keeps its seats.
  const TZEKTestClerk::TSale sale = clerk.Sell(kPlay, "01", seats, nullptr, false);
  ASSERT_FALSE(sale.orderCode.empty());
  EXPECT_FALSE(office.ReleaseSeat(clerk.Context(), sale.orderCode));
  EXPECT_EQ(Query("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE ORDERCODE = '" + sale.orderCode + "'"), "2");
}

TEST_F(TicketOffice, ABookingIsSavedOnceWithItsCustomer) {
  TZEKTestClerk clerk = Clerk();
  TCATicketOffice& office = clerk.Office();
  const std::vector<std::int64_t> seats = {Seat(2, 5, 1), Seat(2, 5, 2)};  // balcony, level D
  const std::string packet = clerk.CreateOrder(true, kPlay, "02", seats);
  TZEKClientDataSet order("cdsOrder");
  order.SetData(packet);
  ASSERT_EQ(order.RecordCount(), 1);
  const std::string code = order.FieldByName("ORDERCODE").AsString();
  EXPECT_GE(order.FieldIndex("SQLForeBookClient"), 0);
  EXPECT_GE(order.FieldIndex("SQLForeBookDiscount"), 0);
  EXPECT_LT(order.FieldIndex("qryAccount"), 0);

  const std::string save = clerk.SettlementPacket(packet, {{"D", 2}}, kPlay, -1, true);
  ASSERT_TRUE(office.SaveFreeBookInfo(clerk.Context(), "1", "01", code, save));
  EXPECT_EQ(Query("SELECT ORDERSTATUS, ISFOREBOOK, RECEIVABLES FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + code + "'"),
            "B,Y,160.0");
  EXPECT_EQ(Query("SELECT CNAME, TEL, SALESORT FROM ZEK_ORDER_CLIENT_SHOW WHERE ORDERCODE = '" + code + "'"),
            "张三,010-88888888,01");
  EXPECT_EQ(Query("SELECT SEATCOUNT, CNAME FROM ZEK_FOREBOOKORDER_SHOW WHERE ORDERCODE = '" + code + "'"), "2,张三");
  // A saved booking is not released by the sale window's closing, nor saved twice, nor sold.
  EXPECT_FALSE(office.ReleaseSeat(clerk.Context(), code));
  EXPECT_EQ(ErrorOf([&] { office.SaveFreeBookInfo(clerk.Context(), "1", "01", code, save); }),
            "预订单 " + code + " 已经保存过, 不能重复保存");
  EXPECT_EQ(ErrorOf([&] { office.SaleAccount(clerk.Context(), "1", "01", code, save, ""); }),
            "订单 " + code + " 是预订单, 不能在此收款");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE STATUS = 'B' AND ORDERCODE = '" + code + "'"), "2");
}

TEST_F(TicketOffice, RightsToSellAndBookAreCheckedOnTheServer) {
  // The theatre's seller loses the sale right by a withdrawn row of the user; booking stays.
  server_.Exec("INSERT INTO ZEK_PRODUCT_PRIVILEGE (NODECODE, PRODUCTCODE, OBJECTTYPE, OBJECTCODE, ACTIONCODE, ISVALID) "
               "VALUES ('01', '00000001', 'U', 'seller', '1', 'N'), ('01', '00000001', 'U', 'seller', '2', 'Y')");
  TZEKTestClerk seller = Clerk("seller");
  EXPECT_EQ(ErrorOf([&] { seller.CreateOrder(false, kPlay, "01", {Seat(1, 5, 1)}); }),
            "您无权对本次演出进行“售票”操作!");
  EXPECT_FALSE(OrderCodeOf(seller.CreateOrder(true, kPlay, "01", {Seat(1, 5, 1)})).empty());
  // A product of status 7 grants nothing.
  server_.Exec("UPDATE ZEK_PRODUCT SET STATUS = '7' WHERE PRODUCTCODE = '00000002'");
  TZEKTestClerk clerk = Clerk();
  EXPECT_EQ(ErrorOf([&] { clerk.CreateOrder(true, "00000002", "04", {Seat(4, 5, 1)}); }),
            "您无权对本次演出进行“预订”操作!");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM ZEK_ORDER_SHOW"), "1");
}

// Each case must be refused with its message and change nothing at all.
TEST_F(TicketOffice, BadInputIsRefusedWithAClearMessageAndChangesNothing) {
  TZEKTestClerk clerk = Clerk();
  TCATicketOffice& office = clerk.Office();
  const std::string ctx = clerk.Context();
  // One order settled, one waiting for settlement.
  const TZEKTestClerk::TSale settled = clerk.Sell(kPlay, "01", {Seat(1, 11, 1)}, nullptr, false);
  const std::vector<std::int64_t> open = {Seat(1, 11, 5), Seat(1, 11, 6)};
  const std::string openPacket = clerk.CreateOrder(false, kPlay, "01", open);
  const std::string openCode = OrderCodeOf(openPacket);
  ASSERT_FALSE(settled.orderCode.empty());
  ASSERT_FALSE(openCode.empty());
  const std::string good = clerk.SettlementPacket(openPacket, {{"C", 2}}, kPlay);
  const auto tampered = [&](const std::function<void(TZEKClientDataSet&)>& change) {
    TZEKClientDataSet order("cdsOrder");
    order.SetData(good);
    change(order);
    return order.Data();
  };
  const auto level = [](TZEKClientDataSet& order, const char* letter) -> TZEKClientDataSet& {
    TZEKClientDataSet& levels = order.FieldByName("qryDiscount").NestedDataSet();
    levels.Locate("PRICELEVEL", TZEKValue::Text(letter));
    levels.Edit();
    return levels;
  };
  const std::string otherSection = clerk.SeatChanges(kPlay, "02", {Seat(2, 1, 1)});
  const std::string otherProduct = clerk.SeatChanges("00000002", "04", {Seat(4, 1, 1)});
  // The node code is a key field: an original value naming node 02.
  TZEKClientDataSet seatRows("cdsSeat");
  seatRows.SetData(office.GetSeat(ctx, "01", kPlay));
  seatRows.Locate("SEATCODE", TZEKValue::Int(Seat(1, 12, 2)));
  seatRows.Edit();
  seatRows.FieldByName("NODECODE").SetAsString("02");
  seatRows.Post();
  seatRows.MergeChangeLog();
  seatRows.Edit();
  seatRows.FieldByName("STATUS").SetAsString("B");
  seatRows.Post();
  const std::string foreignNode = seatRows.Delta();

  const std::string before = Snapshot();
  struct TCase {
    const char* what;
    std::function<void()> call;
    std::string message;
  };
  const std::vector<TCase> cases = {
      {"seat of another section", [&] { office.CreateOrderAndBooking(false, ctx, kPlay, "01", 1, otherSection); },
       "座位 " + std::to_string(Seat(2, 1, 1)) + " 不属于演出 00000001 的分区 01"},
      {"seat of another product", [&] { office.CreateOrderAndBooking(false, ctx, kPlay, "04", 1, otherProduct); },
       "演出 00000001 没有分区 04"},
      {"seat of another product, its own section",
       [&] { office.CreateOrderAndBooking(false, ctx, kPlay, "01", 1, otherProduct); },
       "座位 " + std::to_string(Seat(4, 1, 1)) + " 不属于演出 00000001 的分区 01"},
      {"seat of another node", [&] { office.CreateOrderAndBooking(false, ctx, kPlay, "01", 1, foreignNode); },
       "座位 " + std::to_string(Seat(1, 12, 2)) + " 不属于本节点"},
      {"no change set", [&] { office.CreateOrderAndBooking(false, ctx, kPlay, "01", 3, ""); }, "座位修改集为空"},
      {"a data packet for a change set",
       [&] { office.CreateOrderAndBooking(false, ctx, kPlay, "01", 1, office.GetSeat(ctx, "01", kPlay)); },
       "座位数据不是修改集"},
      {"tampered face price",
       [&] {
         office.SaleAccount(ctx, "1", "01", openCode, tampered([&](TZEKClientDataSet& o) {
                              TZEKClientDataSet& l = level(o, "C");
                              l.FieldByName("PRICE").SetAsFloat(1);
                              l.FieldByName("TOTALPRICE").SetAsFloat(2);
                              l.Post();
                              o.Edit();
                              o.FieldByName("RECEIVABLES").SetAsFloat(2);
                              o.Post();
                            }),
                            "");
       },
       "票价等级 C 的票价 1.00 与演出的票价不符"},
      {"amount due other than the levels' sum",
       [&] {
         office.SaleAccount(ctx, "1", "01", openCode, tampered([](TZEKClientDataSet& o) {
                              o.Edit();
                              o.FieldByName("RECEIVABLES").SetAsFloat(1);
                              o.Post();
                            }),
                            "");
       },
       "应收金额 1.00 与各票价等级的金额之和 360.00 不符"},
      {"amount due off the levels' sum by less than half a cent",
       [&] {
         office.SaleAccount(ctx, "1", "01", openCode, tampered([](TZEKClientDataSet& o) {
                              o.Edit();
                              o.FieldByName("RECEIVABLES").SetAsCurrency(3600040);
                              o.Post();
                            }),
                            "");
       },
       "应收金额 360.0040 与各票价等级的金额之和 360.00 不符"},
      {"a level's seat count changed",
       [&] {
         office.SaleAccount(ctx, "1", "01", openCode, tampered([&](TZEKClientDataSet& o) {
                              TZEKClientDataSet& l = level(o, "C");
                              l.FieldByName("SEATAMOUNT").SetAsInteger(1);
                              l.Post();
                            }),
                            "");
       },
       "票价等级 C 的张数 (1) 与订单的座位数 (2) 不符"},
      {"paid less than due",
       [&] {
         office.SaleAccount(ctx, "1", "01", openCode, clerk.SettlementPacket(openPacket, {{"C", 2}}, kPlay, 359.99),
                            "");
       },
       "实收金额 359.99 不足应收金额 360.00"},
      {"settled order sent again",
       [&] {
         office.SaleAccount(ctx, "1", "01", settled.orderCode,
                            clerk.SettlementPacket(openPacket, {{"C", 2}}, kPlay), "");
       },
       "订单 " + settled.orderCode + " 已经收款, 不能重复收款"},
      {"unknown order: settle", [&] { office.SaleAccount(ctx, "1", "01", "99999999", good, ""); },
       "订单 99999999 不存在"},
      {"unknown order: release", [&] { office.ReleaseSeat(ctx, "99999999"); }, "订单 99999999 不存在"},
      {"unknown order: state", [&] { office.ISAccountFail(ctx, "99999999"); }, "订单 99999999 不存在"},
      {"unknown order: ticket", [&] { office.GetTicketInfo(ctx, "99999999", "1"); }, "订单 99999999 不存在"},
      {"unknown order: booking", [&] { office.SaveFreeBookInfo(ctx, "1", "01", "99999999", good); },
       "订单 99999999 不存在"},
      {"a sale order saved as booking", [&] { office.SaveFreeBookInfo(ctx, "1", "01", openCode, good); },
       "订单 " + openCode + " 不是预订单"},
      {"ticket of an unsettled order",
       [&] { office.OutputTicket(ctx, std::to_string(open[0]), "1", "N", "01", kPlay); },
       "订单 " + openCode + " 尚未收款, 不能出票"},
      {"ticket of a seat of another product",
       [&] { office.OutputTicket(ctx, std::to_string(Seat(1, 11, 1)), "1", "N", "01", "00000002"); },
       "座位 " + std::to_string(Seat(1, 11, 1)) + " 不属于演出 00000002"},
      {"seat code that is no number", [&] { office.OutputTicket(ctx, "1 OR 1=1", "1", "N", "01", kPlay); },
       "座位编号 1 OR 1=1 不对"},
      {"unknown output kind", [&] { office.OutputTicket(ctx, std::to_string(Seat(1, 11, 1)), "2", "N", "01", kPlay); },
       "不支持的出票方式 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf(c.call), c.message);
    EXPECT_EQ(Snapshot(), before);
  }
  // The good packet still settles: the refusals left the order as it was.
  EXPECT_TRUE(office.SaleAccount(ctx, "1", "01", openCode, good, ""));
  EXPECT_EQ(ErrorOf([&] { office.SaleAccount(ctx, "1", "01", openCode, good, ""); }),
            "订单 " + openCode + " 已经收款, 不能重复收款");
}

// The sale and booking windows' texts must fit their fields as the workstation counts them
// (code-page-936 bytes, a Chinese character two): longer ones, or characters that code page
// cannot hold, are refused naming the field, and the order stays as it was.
TEST_F(TicketOffice, TextsThatDoNotFitTheirFieldAreRefusedNamingTheField) {
  TZEKTestClerk clerk = Clerk();
  TCATicketOffice& office = clerk.Office();
  const std::string ctx = clerk.Context();
  const std::vector<std::int64_t> seats = {Seat(1, 9, 1)};
  const std::string packet = clerk.CreateOrder(false, kPlay, "01", seats);
  const std::string code = OrderCodeOf(packet);
  ASSERT_FALSE(code.empty());
  const std::string good = clerk.SettlementPacket(packet, clerk.LevelsOf(kPlay, "01", seats), kPlay);
  std::string head32, name10;
  for (int i = 0; i < 32; ++i) head32 += "票";
  for (int i = 0; i < 10; ++i) name10 += "星";
  // The window as it is, with one registered client.
  TZEKClientDataSet window("cdsOrder");
  window.SetData(good);
  {
    TZEKClientDataSet& clients = window.FieldByName("qryOrderClientInfo").NestedDataSet();
    clients.Append();
    clients.FieldByName("NODECODE").SetAsString("01");
    clients.FieldByName("PKID").SetAsInteger(1);
    clients.FieldByName("ORDERCODE").SetAsString(code);
    clients.FieldByName("PRODUCTCODE").SetAsString(kPlay);
    clients.FieldByName("NAME").SetAsString("李四");
    clients.FieldByName("IDENTTYPEID").SetAsInteger(1);
    clients.FieldByName("IDNUM").SetAsString("110101199001011234");
    clients.FieldByName("SEATCODE").SetAsInteger(seats[0]);
    clients.FieldByName("USERREGTYPE").SetAsString("1");
    clients.Post();
  }
  const std::string withClient = window.Data();
  // A peer need not keep to the window's field sizes: it widens them in the packet it sends.
  const auto edited = [](const std::string& sent, const char* detail, const char* field, const std::string& text) {
    TZEKPacket p = ZEKDecodePacket(sent);
    std::vector<TZEKFieldDef>* fields = &p.Fields;
    TZEKPacketRow* row = &p.Rows.at(0);
    if (detail) {
      fields = &p.Fields.at(static_cast<size_t>(p.FieldIndex(detail))).Fields;
      row = &row->Details.at(static_cast<size_t>(p.DetailIndex(detail))).at(0);
    }
    const auto i = static_cast<size_t>(ZEKFindField(*fields, field));
    (*fields)[i].Size = std::max((*fields)[i].Size, static_cast<int>(text.size()));
    row->Values.at(i) = TZEKValue::Text(text);
    return ZEKEncodePacket(p);
  };
  const std::string before = Snapshot() + "#" + Query("SELECT COUNT(*) FROM ZEK_ORDER_CLIENTINFO");
  struct TCase {
    const char* what;
    const char* detail;
    const char* field;
    std::string text, message;
  };
  const std::vector<TCase> cases = {
      {"invoice head one byte over", nullptr, "INVOICEHEAD", head32 + "a",
       "字段 INVOICEHEAD 最多 64 个字节 (一个汉字两个字节), 输入的有 65 个字节, 已撤销"},
      {"invoice head of a megabyte", nullptr, "INVOICEHEAD", std::string(1 << 20, 'x'),
       "字段 INVOICEHEAD 最多 64 个字节 (一个汉字两个字节), 输入的有 1048576 个字节, 已撤销"},
      {"emoji in the invoice head", nullptr, "INVOICEHEAD", "星光\xF0\x9F\x98\x80",
       "字段 INVOICEHEAD 含有无法保存的字符, 已撤销"},
      {"fetch way too long", nullptr, "FETCHWAY", "12", "字段 FETCHWAY 最多 1 个字节 (一个汉字两个字节), 输入的有 2 个字节, 已撤销"},
      {"registered client's name too long", "qryOrderClientInfo", "NAME", name10 + "a",
       "字段 NAME 最多 20 个字节 (一个汉字两个字节), 输入的有 21 个字节, 已撤销"},
      {"card number of the payment too long", "qryAccount", "CREDITCARDCODE", std::string(23, '6'),
       "字段 CREDITCARDCODE 最多 22 个字节 (一个汉字两个字节), 输入的有 23 个字节, 已撤销"},
      {"card kind of the payment too long", "qryAccount", "CREDITCARDSTYLECODE", name10.substr(0, 27) + "a",
       "字段 CREDITCARDSTYLECODE 最多 18 个字节 (一个汉字两个字节), 输入的有 19 个字节, 已撤销"},
      {"a price level's print mark of a megabyte", "qryDiscount", "PRINTORIGINAL", std::string(1 << 20, 'x'),
       "字段 PRINTORIGINAL 最多 1 个字节 (一个汉字两个字节), 输入的有 1048576 个字节, 已撤销"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf([&] { office.SaleAccount(ctx, "1", "01", code, edited(withClient, c.detail, c.field, c.text), ""); }),
              c.message);
    EXPECT_EQ(Snapshot() + "#" + Query("SELECT COUNT(*) FROM ZEK_ORDER_CLIENTINFO"), before);
  }
  // Texts that just fit are kept as typed.
  ASSERT_TRUE(office.SaleAccount(
      ctx, "1", "01", code,
      edited(edited(edited(withClient, nullptr, "INVOICEHEAD", head32), "qryOrderClientInfo", "NAME", name10),
             "qryAccount", "CREDITCARDCODE", std::string(22, '6')),
      ""));
  EXPECT_EQ(Query("SELECT o.INVOICEHEAD = '" + head32 + "', c.NAME, a.CREDITCARDCODE FROM ZEK_ORDER_SHOW o "
                  "JOIN ZEK_ORDER_CLIENTINFO c ON c.ORDERCODE = o.ORDERCODE JOIN ZEK_ORDER_ACCOUNT a ON "
                  "a.ORDERCODE = o.ORDERCODE WHERE o.ORDERCODE = '" + code + "'"),
            "1," + name10 + "," + std::string(22, '6'));

  // The booking's customer.
  const std::vector<std::int64_t> booked = {Seat(2, 5, 1)};
  const std::string bookingPacket = clerk.CreateOrder(true, kPlay, "02", booked);
  const std::string bookingCode = OrderCodeOf(bookingPacket);
  ASSERT_FALSE(bookingCode.empty());
  const std::string save =
      clerk.SettlementPacket(bookingPacket, clerk.LevelsOf(kPlay, "02", booked), kPlay, -1, true);
  const std::string bookings = Query("SELECT COUNT(*) FROM ZEK_ORDER_CLIENT_SHOW");
  EXPECT_EQ(ErrorOf([&] {
              office.SaveFreeBookInfo(ctx, "1", "01", bookingCode,
                                      edited(save, "SQLForeBookClient", "CNAME", name10 + "星"));
            }),
            "字段 CNAME 最多 20 个字节 (一个汉字两个字节), 输入的有 22 个字节, 已撤销");
  EXPECT_EQ(ErrorOf([&] {
              office.SaveFreeBookInfo(ctx, "1", "01", bookingCode, edited(save, "SQLForeBookDiscount", "PRINTORIGINAL", "YY"));
            }),
            "字段 PRINTORIGINAL 最多 1 个字节 (一个汉字两个字节), 输入的有 2 个字节, 已撤销");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM ZEK_ORDER_CLIENT_SHOW"), bookings);
}

TEST_F(TicketOffice, ASeatChangedMeanwhileGivesAnEmptyPacketAndTakesNothing) {
  TZEKTestClerk clerk = Clerk();
  const std::vector<std::int64_t> seats = {Seat(1, 8, 1), Seat(1, 8, 2), Seat(1, 8, 3)};
  struct TCase {
    const char* what;
    std::string sql;  // run between reading the seats and creating the order
  };
  const std::vector<TCase> cases = {
      {"sold", "UPDATE ZEK_SEAT_SHOW SET STATUS = 'B', ORDERCODE = 'X1' WHERE SEATCODE = 1008003"},
      {"kind changed", "UPDATE ZEK_SEAT_SHOW SET KIND = 'Z' WHERE SEATCODE = 1008003"},
      {"moved", "UPDATE ZEK_SEAT_SHOW SET X = X + 1 WHERE SEATCODE = 1008003"},
      {"never offered", "UPDATE ZEK_SEAT_SHOW SET KIND = 'X' WHERE SEATCODE = 1008003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_.Exec("UPDATE ZEK_SEAT_SHOW SET STATUS = 'F', ORDERCODE = '', KIND = 'N', X = 20 + (SEATNO - 1) * 28 "
                 "WHERE SEATCODE = 1008003");
    const std::string changes = clerk.SeatChanges(kPlay, "01", seats);
    server_.Exec(c.sql);
    const std::string before = Snapshot();
    EXPECT_EQ(OrderCodeOf(clerk.Office().CreateOrderAndBooking(false, clerk.Context(), kPlay, "01", 3, changes)), "");
    EXPECT_EQ(Snapshot(), before);
  }
}

// Eight clerks at once, each after four seats of one row where neighbours overlap: a seat
// is never in two orders, a loser gets an empty packet, and a seat nobody won stays free.
TEST_F(TicketOffice, EightClerksRacingForOverlappingSeats) {
  constexpr int kClerks = 8;
  std::vector<std::unique_ptr<TZEKTestClerk>> clerks;
  for (int i = 0; i < kClerks; ++i) {
    clerks.push_back(std::make_unique<TZEKTestClerk>(server_.Port(), "clerk"));
    clerks.back()->CacheSeatRows(true);  // all free in the rows the clerks mark
  }
  const int rows[] = {2, 3, 4, 5, 7};  // stalls rows of ordinary seats only
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const int row = rows[round];
    std::vector<std::vector<std::int64_t>> wanted(kClerks);
    std::vector<std::string> changes(kClerks);
    for (int i = 0; i < kClerks; ++i) {
      for (int k = 0; k < 4; ++k) wanted[i].push_back(Seat(1, row, 1 + i * 2 + k));  // overlaps the next clerk's two
      changes[i] = clerks[i]->SeatChanges(kPlay, "01", wanted[i]);
    }
    std::vector<std::string> codes(kClerks);
    const std::vector<std::string> errors = ZEKRunAtOnce(kClerks, [&](int i) {
      codes[i] = OrderCodeOf(
          clerks[i]->Office().CreateOrderAndBooking(false, clerks[i]->Context(), kPlay, "01", 4, changes[i]));
    });

    std::set<std::int64_t> won;
    int winners = 0;
    for (int i = 0; i < kClerks; ++i) {
      EXPECT_EQ(errors[i], "");
      if (codes[i].empty()) continue;
      ++winners;
      for (std::int64_t s : wanted[i]) EXPECT_TRUE(won.insert(s).second) << "seat " << s << " sold twice";
      EXPECT_EQ(Query("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE STATUS = 'B' AND ORDERCODE = '" + codes[i] + "'"), "4");
    }
    EXPECT_GE(winners, 1);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE SEATCODE / 1000 = " + std::to_string(1000 + row) +
                    " AND STATUS <> 'F'"),
              std::to_string(won.size()));
    // Every seat somebody wanted but nobody won is free and in no order.
    for (int i = 0; i < kClerks; ++i)
      for (std::int64_t s : wanted[i]) {
        if (!won.count(s)) {
          EXPECT_EQ(Query("SELECT STATUS || ORDERCODE FROM ZEK_SEAT_SHOW WHERE SEATCODE = " + std::to_string(s)), "F");
        }
      }
  }
  EXPECT_EQ(Query("SELECT COUNT(*) FROM ZEK_ORDER_SHOW WHERE ORDERSTATUS = 'B'"),
            Query("SELECT COUNT(DISTINCT ORDERCODE) FROM ZEK_SEAT_SHOW WHERE STATUS = 'B'"));
}

// Eight clerks selling whole orders (create, settle, print) at once in one section, each
// its own seats: every sale succeeds, no seat is sold twice, every ticket is there.
TEST_F(TicketOffice, EightClerksSellingAtOnceAllSucceed) {
  constexpr int kClerks = 8, kOrders = 6;
  const char kConcert[] = "00000004", kSection[] = "10";  // the arena: rows 61-100 ordinary, level D
  std::vector<std::unique_ptr<TZEKTestClerk>> clerks;
  for (int i = 0; i < kClerks; ++i) {
    clerks.push_back(std::make_unique<TZEKTestClerk>(server_.Port(), "clerk"));
    if (i == 0) {
      clerks[0]->CacheSeatRows(true);
      clerks[0]->SeatRows(kConcert, kSection);
    } else {
      clerks[i]->ShareSeatRows(*clerks[0]);
    }
  }
  const std::map<std::string, int> levels = {{"D", 2}};
  std::vector<std::vector<std::string>> barCodes(kClerks);
  const std::vector<std::string> errors = ZEKRunAtOnce(kClerks, [&](int i) {
    for (int k = 0; k < kOrders; ++k) {
      const std::int64_t first = 10000000 + (61 + i) * 1000 + 1 + 2 * k;
      for (auto& code : clerks[i]->Sell(kConcert, kSection, {first, first + 1}, &levels).barCodes)
        barCodes[i].push_back(code);
    }
  });
  std::set<std::string> codes;
  for (int i = 0; i < kClerks; ++i) {
    EXPECT_EQ(errors[i], "") << "clerk " << i;
    EXPECT_EQ(barCodes[i].size(), 2u * kOrders) << "clerk " << i;
    codes.insert(barCodes[i].begin(), barCodes[i].end());
  }
  EXPECT_EQ(codes.size(), 2u * kOrders * kClerks);
  const std::string sold = std::to_string(2 * kOrders * kClerks);
  EXPECT_EQ(Query("SELECT COUNT(*) || '/' || COUNT(DISTINCT SEATCODE) FROM ZEK_TICKET WHERE PRODUCTCODE = '00000004'"),
            sold + "/" + sold);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE = '00000004' AND ORDERCODE <> ''"), sold);
  EXPECT_EQ(Query("SELECT COUNT(*) || '/' || SUM(ORDERSTATUS = 'O') FROM ZEK_ORDER_SHOW WHERE PRODUCTCODE = '00000004'"),
            std::to_string(kOrders * kClerks) + "/" + std::to_string(kOrders * kClerks));
}

}  // namespace
}  // namespace zek
