// Orders and their customers through the SQL pipe: each node reads its own, and customers'
// data only with the rights of order handling and the booking manager. Loopback calls into
// the demo box office with its orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zek/data/ZEKPacket.h"
#include "zek/server/ZEKLogin.h"
#include "zek/services/TPDBPipe.h"
#include "zek/testing/demo_orders.h"
#include "zek/testing/test_server.h"
#include "zek/testing/test_station.h"
#include "zek/testing/test_users.h"

using namespace zek;
using zek::testing::ZEKRemoteError;

namespace {

const char kPassword[] = "demo-pw";

class PrivateRows : public ::testing::Test {
protected:
  PrivateRows() : server_([](TZEKAppServerOptions& o) { o.login.requireSession = true; }) {
    server_.FillDemo(kPassword);
    zek::testing::ZEKSeedDemoOrders(server_);
    auto db = server_.OpenDirect();
    // A group without any right on any product, and a user of another node with an order
    // and a customer of its own.
    zek::testing::ZEKAddTestUser(*db, "01", "nobody", "00009", kPassword);
    zek::testing::ZEKAddTestUser(*db, "02", "far", "00001", kPassword);
    db->Exec("INSERT INTO ZEK_ORDER_SHOW (NODECODE, ORDERCODE, PRODUCTCODE, ORDERSTATUS, INVOICEHEAD) "
             "VALUES ('02', 'F1', '00000001', 'B', '远方公司')");
    db->Exec("INSERT INTO ZEK_ORDER_CLIENT_SHOW (NODECODE, PKID, ORDERCODE, PRODUCTCODE, CNAME, TEL) "
             "VALUES ('02', 1, 'F1', '00000001', '远方顾客', '020-1')");
    // One of the demo's orders is a booking, with its customer.
    db->Exec("UPDATE ZEK_ORDER_SHOW SET ISFOREBOOK = 'Y' WHERE NODECODE = '01' AND ORDERCODE = '90000001'");
    ordersOf01_ = server_.QueryInt("SELECT COUNT(*) FROM ZEK_ORDER_SHOW WHERE NODECODE = '01'");
    clientsOf01_ = server_.QueryInt("SELECT COUNT(*) FROM ZEK_ORDER_CLIENT_SHOW WHERE NODECODE = '01'");
  }

  TZEKPacket Query(zek::testing::TZEKTestStation& s, const std::string& sql) {
    std::string bytes;
    EXPECT_TRUE(TTPDBPipe(&s.Client()).GetData(s.context, sql).TryGetBytes(bytes)) << sql;
    return ZEKDecodePacket(bytes);
  }

  // Rows of a query, and how many of them hold a value in the last column.
  std::pair<size_t, size_t> RowsAndValues(zek::testing::TZEKTestStation& s, const std::string& sql) {
    const TZEKPacket p = Query(s, sql);
    size_t values = 0;
    for (const auto& r : p.Rows) values += r.Values.back().IsNull() ? 0 : 1;
    return {p.Rows.size(), values};
  }

  zek::testing::TZEKTestServer server_;
  std::int64_t ordersOf01_ = 0;
  std::int64_t clientsOf01_ = 0;
};

TEST_F(PrivateRows, EachNodeReadsItsOwnOrdersAndCustomersOnlyWithTheRightsThatShowThem) {
  ASSERT_GT(clientsOf01_, 0);
  zek::testing::TZEKTestStation manager(server_.Port()), nobody(server_.Port()), far(server_.Port());
  manager.LogIn("01", "manager", kPassword);
  nobody.LogIn("01", "nobody", kPassword);
  far.LogIn("02", "far", kPassword);
  const auto n01 = static_cast<size_t>(ordersOf01_), c01 = static_cast<size_t>(clientsOf01_);
  struct TCase {
    const char* sql;
    std::pair<size_t, size_t> manager, nobody, far;  // rows, values in the last column
  };
  const TCase cases[] = {
      // Node 02 has no product of its own, on which its user could hold a right.
      {"SELECT ORDERCODE, CNAME FROM ZEK_ORDER_CLIENT_SHOW", {c01, c01}, {c01, 0}, {1, 0}},
      {"SELECT ORDERCODE FROM ZEK_ORDER_SHOW", {n01, n01}, {n01, n01}, {1, 1}},
      // No oracle either: a customer's data cannot be searched for.
      {"SELECT ORDERCODE FROM ZEK_ORDER_CLIENT_SHOW WHERE CNAME IS NOT NULL", {c01, c01}, {0, 0}, {0, 0}},
      {"SELECT o.ORDERCODE, c.CELLPHONE FROM ZEK_ORDER_SHOW o JOIN ZEK_ORDER_CLIENT_SHOW c "
       "ON c.NODECODE = o.NODECODE AND c.ORDERCODE = o.ORDERCODE WHERE o.NODECODE = '02'",
       {0, 0}, {0, 0}, {1, 0}},
      {"SELECT ORDERCODE, CNAME FROM ZEK_FOREBOOKORDER_SHOW WHERE NODECODE = '02'", {0, 0}, {0, 0}, {0, 0}},
      {"SELECT ORDERCODE FROM ZEK_TICKET WHERE NODECODE <> '02'", {0, 0}, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(RowsAndValues(manager, c.sql), c.manager);
    EXPECT_EQ(RowsAndValues(nobody, c.sql), c.nobody);
    EXPECT_EQ(RowsAndValues(far, c.sql), c.far);
  }
  // The manager sees the booking list's customers; nobody sees its rows without them.
  const auto booked = RowsAndValues(manager, "SELECT ORDERCODE, CNAME FROM ZEK_FOREBOOKORDER_SHOW");
  EXPECT_GT(booked.second, 0u);
  EXPECT_EQ(RowsAndValues(nobody, "SELECT ORDERCODE, CNAME FROM ZEK_FOREBOOKORDER_SHOW"),
            std::make_pair(booked.first, size_t{0}));
  EXPECT_EQ(RowsAndValues(nobody, "SELECT ORDERCODE, INVOICEHEAD FROM ZEK_ORDER_SHOW WHERE INVOICEHEAD <> ''"),
            std::make_pair(size_t{0}, size_t{0}));
  // Field types stay those of the columns.
  const TZEKPacket typed = Query(nobody, "SELECT CNAME FROM ZEK_ORDER_CLIENT_SHOW");
  EXPECT_EQ(typed.Fields[0].Type, TZEKFieldType::String);
  EXPECT_EQ(typed.Fields[0].Size, 20);
}

TEST_F(PrivateRows, NoOtherWayReachesTheTables) {
  zek::testing::TZEKTestStation nobody(server_.Port());
  nobody.LogIn("01", "nobody", kPassword);
  for (const char* sql : {
           "SELECT CNAME FROM main.ZEK_ORDER_CLIENT_SHOW",
           "SELECT CNAME FROM \"main\".\"ZEK_ORDER_CLIENT_SHOW\"",
           "SELECT CLIENTNAME FROM main.ZEK_TICKET_SHOW",
           "SELECT CNAME FROM main.ZEK_FOREBOOKORDER_SHOW",
           "SELECT ORDERCODE FROM main.ZEK_ORDER_SHOW WHERE NODECODE = '02'",
       }) {
    SCOPED_TRACE(sql);
    EXPECT_NE(ZEKRemoteError([&] { Query(nobody, sql); }).find("读取表"), std::string::npos);
  }
  // Master and detail alike.
  std::string bytes;
  ASSERT_TRUE(TTPDBPipe(&nobody.Client())
                  .GetMasterDetailData(nobody.context, "SELECT NODECODE, ORDERCODE FROM ZEK_ORDER_SHOW",
                                       "SELECT CNAME FROM ZEK_ORDER_CLIENT_SHOW WHERE NODECODE = :NODECODE AND "
                                       "ORDERCODE = :ORDERCODE",
                                       "C")
                  .TryGetBytes(bytes));
  const TZEKPacket md = ZEKDecodePacket(bytes);
  ASSERT_EQ(md.Rows.size(), static_cast<size_t>(ordersOf01_));
  for (const auto& r : md.Rows)
    for (const auto& d : r.Details[0]) EXPECT_TRUE(d.Values[0].IsNull());
  // A write statement copies no customer into a row it may write.
  TqxTypedProxy pipe2(&nobody.Client(), "IDBPipe2");
  const std::string order = server_.QueryText("SELECT MIN(ORDERCODE) FROM ZEK_ORDER_SHOW WHERE NODECODE = '01'", "");
  const std::string copy = "UPDATE ZEK_ORDER_SHOW SET INVOICEHEAD = (SELECT CNAME FROM ZEK_ORDER_CLIENT_SHOW "
                           "WHERE NODECODE = '02') WHERE NODECODE = '01' AND ORDERCODE = '" + order + "'";
  EXPECT_NE(ZEKRemoteError([&] { pipe2.Call<int32_t>("ExecSQL", nobody.context, copy); }).find("读取表"),
            std::string::npos);
  // The customer dialog's own statement still writes, once the views of a query are gone.
  Query(nobody, "SELECT CNAME FROM ZEK_ORDER_CLIENT_SHOW");
  EXPECT_EQ(pipe2.Call<int32_t>("ExecSQL", nobody.context,
                                "UPDATE ZEK_ORDER_SHOW SET INVOICEHEAD = '抬头', FETCHWAY = '1' WHERE NODECODE = '01' "
                                "AND ORDERCODE = '" + order + "'"),
            1);
  EXPECT_EQ(server_.QueryText("SELECT INVOICEHEAD FROM ZEK_ORDER_SHOW WHERE NODECODE = '01' AND ORDERCODE = '" +
                                  order + "'", ""),
            "抬头");
}

}  // namespace
