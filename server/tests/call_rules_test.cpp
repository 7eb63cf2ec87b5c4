// Every method of every service has its rule on the server, and the rules hold over
// loopback for the clerk of an order, a clerk of another group, a user without rights on
// the product, a user of another node, a manager and an administrator.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "zek/contracts/ZEKContracts.h"
#include "zek/server/ZEKCallRules.h"
#include "zek/server/ZEKDemoData.h"
#include "zek/server/ZEKLogin.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKCADBPipe2.h"
#include "zek/services/ZEKCASaleLimits.h"
#include "zek/services/ZEKCASaleSearchShow.h"
#include "zek/services/ZEKCATerminal.h"
#include "zek/services/ZEKCASaleTicketCore.h"
#include "zek/testing/test_clerk.h"
#include "zek/testing/test_orders.h"
#include "zek/testing/test_server.h"
#include "zek/testing/test_users.h"
#include "zek/testing/test_station.h"

namespace zek {
namespace {

using zek::testing::TZEKTestClerk;
using zek::testing::TZEKTestServer;
using zek::testing::ZEKRemoteError;

template <typename... C> std::vector<std::string> AllMethods(TZEKContractList<C...>) {
  std::vector<std::string> out;
  for (const auto& [name, methods] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{{C::kInterfaceName, qxContractMethodNames<C>()}...})
    for (const auto& m : methods) out.push_back(name + "." + m);
  return out;
}

TEST(CallRuleTable, EveryMethodOfEveryContractHasARule) {
  std::vector<std::string> missing;
  for (const auto& method : AllMethods(TZEKAllContracts{})) {
    const size_t dot = method.find('.');
    if (!ZEKFindCallRule(method.substr(0, dot), method.substr(dot + 1))) missing.push_back(method);
  }
  EXPECT_EQ(missing, std::vector<std::string>{}) << "add their rules to server/src/ZEKCallRules.cpp";
  // What the server serves is covered too (it would not start otherwise).
  TZEKTestServer server;
  EXPECT_EQ(ZEKMethodsWithoutRule(server.Server().Broker().ServedInterfaces()), std::vector<std::string>{});
  EXPECT_EQ(ZEKFindCallRule("ITicketOffice", "NoSuchMethod"), nullptr);
}

// A method no stub serves runs nothing and is answered as not implemented, whoever calls;
// the methods the stubs serve still answer to their rules.
TEST(CallRuleGuard, AMethodNoStubServesIsNotImplementedWhoeverCalls) {
  TZEKTestServer server([](TZEKAppServerOptions& o) { o.login.requireSession = true; });
  server.FillDemo("demo");
  TZEKTestClerk clerk(server.Port(), "clerk");
  TqxORBClient stranger;
  stranger.SetHost("127.0.0.1");
  stranger.SetPort(server.Port());
  struct TCase {
    const char* what;
    TqxORBClient* client;
    const char* interfaceName;
    const char* methodName;
    std::string expected;
  };
  const TCase cases[] = {
      {"clerk, method in another letter case", &clerk.Client(), "ITPDBPipe", "getData", "<ITPDBPipe.getData> 未被实现!"},
      {"no session, method in another letter case", &stranger, "ITPDBPipe", "getData", "<ITPDBPipe.getData> 未被实现!"},
      {"clerk, method of no contract", &clerk.Client(), "ITicketOffice", "DropOrder", "<ITicketOffice.DropOrder> 未被实现!"},
      {"no session, interface nobody serves", &stranger, "INothing", "GetData", "<INothing.GetData> 未被实现!"},
      {"no session, a served method", &stranger, "ITPDBPipe", "GetData", kNoSessionMessage},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TqxTypedProxy proxy(c.client, c.interfaceName);
    EXPECT_EQ(ZEKRemoteError([&] { proxy.Call<TqxVariant>(c.methodName, clerk.Context(), std::string("SELECT 1")); }),
              c.expected);
  }
  // The connection stays, and the clerk's served call runs.
  TqxTypedProxy pipe(&clerk.Client(), "ITPDBPipe");
  EXPECT_TRUE(ZEKRemoteError([&] {
                pipe.Call<TqxVariant>("GetData", clerk.Context(), std::string("SELECT NODECODE FROM ZEK_NODE"));
              }).empty());
}

enum TOutcome { Ok, NoRight, Unknown };

const char* Name(TOutcome o) { return o == Ok ? "ok" : o == NoRight ? "no right" : "unknown"; }

// A failed call's outcome from the server's message; anything else fails the test.
TOutcome OutcomeOf(const std::function<void()>& call) {
  const std::string error = ZEKRemoteError(call);
  if (error.empty()) return Ok;
  if (error.find("无权") != std::string::npos) return NoRight;
  if (error.find("不存在") != std::string::npos) return Unknown;
  ADD_FAILURE() << "unexpected refusal: " << error;
  return NoRight;
}

TOutcome OutcomeOfCode(int32_t code) {
  if (code == kZEKCoreOk) return Ok;
  if (code == kZEKCoreNoRight) return NoRight;
  if (code == kZEKCoreOrderUnknown) return Unknown;
  ADD_FAILURE() << "unexpected result code " << code;
  return NoRight;
}

const char kProduct[] = "00000001";

class CallRules : public ::testing::Test {
protected:
  CallRules() : server_([](TZEKAppServerOptions& o) { o.login.requireSession = true; }) {
    auto db = server_.OpenDirect();
    ZEKFillDemoData(*db, "demo");
    // The theatre's group (seller, and its manager venue) sells and books only; managers
    // ("G") may also draw and cancel bookings; group 00003 has no right on the product; node
    // 02 has a clerk of its own.
    db->Exec(R"sql(
      DELETE FROM ZEK_PRODUCT_PRIVILEGE WHERE OBJECTTYPE = 'G' AND OBJECTCODE = '00002' AND ACTIONCODE IN ('3', '4');
      INSERT INTO ZEK_PRODUCT_PRIVILEGE (NODECODE, PRODUCTCODE, OBJECTTYPE, OBJECTCODE, ACTIONCODE, ISVALID)
        VALUES ('01', '00000001', 'L', 'G', '1', 'Y'), ('01', '00000001', 'L', 'G', '2', 'Y'),
               ('01', '00000001', 'L', 'G', '3', 'Y'), ('01', '00000001', 'L', 'G', '4', 'Y');
      INSERT INTO ZEK_USERGROUP (NODECODE, OWNERCODE, GROUPCODE, CNAME, ENAME) VALUES ('01', '00001', '00003', '外围', 'O');
      INSERT INTO ZEK_NODE (NODECODE, CNAME, ENAME, DOMAINCODE) VALUES ('02', '外地票务', 'Elsewhere', '1');
      INSERT INTO ZEK_USERGROUP (NODECODE, OWNERCODE, GROUPCODE, CNAME, ENAME) VALUES ('02', '00001', '00001', '外地', 'E');
    )sql");
    for (const auto& [node, user, group] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"01", "outsider", "00003"}, {"02", "clerk", "00001"}})
      zek::testing::ZEKAddTestUser(*db, node, user, group, "demo");
  }

  // A seat of the stalls no order has had yet.
  std::int64_t FreshSeat() {
    const int n = ++orders_;
    // Rows 2-5 and 7-9 of the stalls hold only ordinary seats.
    const int row = n <= 80 ? 2 + (n - 1) / 20 : 7 + (n - 81) / 20;
    return 1000000 + row * 1000 + (n - 1) % 20 + 1;
  }

  // An order of the demo clerk's group (00001) with one fresh seat of the stalls.
  std::string NewOrder(bool booking, bool settled = false) {
    lastSeat_ = FreshSeat();
    const std::string code = (booking ? "B" : "S") + std::to_string(1000000 + orders_);
    zek::testing::ZEKSeedOrder(*server_.OpenDirect(), code, "01", {lastSeat_}, booking);
    if (settled) {
      TZEKTestClerk clerk(server_.Port(), "clerk");
      TSaleTicketCore_proxy core(&clerk.Client());
      const double due = server_.QueryDouble("SELECT RECEIVABLES FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + code + "'");
      EXPECT_EQ(core.AccountOrder(clerk.Context(), code, "X", due, due), kZEKCoreOk);
    }
    return code;
  }
  double Due(const std::string& code) {
    return server_.QueryDouble("SELECT RECEIVABLES FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + code + "'");
  }

  TZEKTestServer server_;
  int orders_ = 0;
  std::int64_t lastSeat_ = 0;
};

TEST_F(CallRules, EachSaleCallAnswersEachKindOfCallerAsItsRuleSays) {
  struct TWho {
    const char* what;
    const char* node;
    const char* user;
  };
  const TWho callers[] = {
      {"clerk of the order", "01", "clerk"},      {"clerk of another group", "01", "seller"},
      {"user without rights", "01", "outsider"}, {"user of another node", "02", "clerk"},
      {"manager", "01", "venue"},                {"administrator", "01", "admin"},
  };
  std::map<std::string, std::unique_ptr<TZEKTestClerk>> stations;
  for (const auto& who : callers)
    stations[who.what] = std::make_unique<TZEKTestClerk>(server_.Port(), who.user, "demo", who.node);
  TZEKTestClerk& owner = *stations["clerk of the order"];

  using TCall = std::function<TOutcome(TZEKTestClerk&)>;
  struct TCase {
    const char* call;
    TCall run;
    std::vector<TOutcome> expected;  // in the order of callers
  };
  const TCase cases[] = {
      {"ITicketOffice.CreateOrderAndBooking (sale)",
       [&](TZEKTestClerk& c) {
         return OutcomeOf([&] { c.CreateOrder(false, kProduct, "01", {1011000 + ++orders_ % 8 + 1}); });
       },
       {Ok, Ok, NoRight, Unknown, Ok, Ok}},
      // Right 4 reaches another group's bookings; its sales under way stay its own.
      {"ITicketOffice.ReleaseSeat (sale)",
       [&](TZEKTestClerk& c) {
         const std::string order = NewOrder(false);
         return OutcomeOf([&] { c.Office().ReleaseSeat(c.Context(), order); });
       },
       {Ok, NoRight, NoRight, Unknown, NoRight, Ok}},
      {"ITicketOffice.ReleaseSeat (booking)",
       [&](TZEKTestClerk& c) {
         const std::string order = NewOrder(true);
         return OutcomeOf([&] { c.Office().ReleaseSeat(c.Context(), order); });
       },
       {Ok, NoRight, NoRight, Unknown, Ok, Ok}},
      // Only the order's own group settles a sale.
      {"ITicketOffice.SaleAccount",
       [&](TZEKTestClerk& c) {
         const std::vector<std::int64_t> seats = {FreshSeat()};
         const std::string created = owner.CreateOrder(false, kProduct, "01", seats);
         TZEKClientDataSet order("cdsOrder");
         order.SetData(created);
         const std::string code = order.FieldByName("ORDERCODE").AsString();
         const std::string settlement =
             owner.SettlementPacket(created, owner.LevelsOf(kProduct, "01", seats), kProduct);
         return OutcomeOf([&] { c.Office().SaleAccount(c.Context(), "1", "01", code, settlement, ""); });
       },
       {Ok, NoRight, NoRight, Unknown, NoRight, Ok}},
      {"ITicketOffice.ISAccountFail",
       [&](TZEKTestClerk& c) {
         const std::string order = NewOrder(false);
         return OutcomeOf([&] { c.Office().ISAccountFail(c.Context(), order); });
       },
       {Ok, Ok, NoRight, Unknown, Ok, Ok}},
      {"ITicketOffice.OutputTicket",
       [&](TZEKTestClerk& c) {
         NewOrder(false, true);
         const std::string seat = std::to_string(lastSeat_);
         return OutcomeOf([&] { c.Office().OutputTicket(c.Context(), seat, "1", "N", "01", kProduct); });
       },
       {Ok, NoRight, NoRight, Unknown, Ok, Ok}},
      {"ISaleTicketCore.AccountOrder",
       [&](TZEKTestClerk& c) {
         const std::string order = NewOrder(true);
         const double due = Due(order);
         return OutcomeOfCode(TSaleTicketCore_proxy(&c.Client()).AccountOrder(c.Context(), order, "X", due, due));
       },
       {Ok, NoRight, NoRight, Unknown, Ok, Ok}},
      {"ISaleTicketCore.OutputSeatTicket",
       [&](TZEKTestClerk& c) {
         NewOrder(true, true);
         const auto seat = static_cast<int32_t>(lastSeat_);
         return OutcomeOf([&] { TSaleTicketCore_proxy(&c.Client()).OutputSeatTicket(c.Context(), kProduct, seat, "01", false); });
       },
       {Ok, NoRight, NoRight, Unknown, Ok, Ok}},
      {"ISaleTicketCore.CancelBooking",
       [&](TZEKTestClerk& c) {
         const std::string order = NewOrder(true);
         return OutcomeOf([&] { TSaleTicketCore_proxy(&c.Client()).CancelBooking(c.Context(), order); });
       },
       {Ok, NoRight, NoRight, Unknown, Ok, Ok}},
      {"ISaleTicketCore.CancelOrder",
       [&](TZEKTestClerk& c) {
         const std::string order = NewOrder(true);
         return OutcomeOfCode(TSaleTicketCore_proxy(&c.Client()).CancelOrder(c.Context(), order));
       },
       {Ok, NoRight, NoRight, Unknown, Ok, Ok}},
      {"ISaleTicketCore.GetOrderSeats",
       [&](TZEKTestClerk& c) {
         const std::string order = NewOrder(true);
         return OutcomeOf([&] { TSaleTicketCore_proxy(&c.Client()).GetOrderSeats(c.Context(), order); });
       },
       {Ok, Ok, NoRight, Unknown, Ok, Ok}},
      {"IMaxSaleTicketNum.GetAllowedTicketNum",
       [&](TZEKTestClerk& c) {
         return OutcomeOf([&] { TMaxSaleTicketNum_proxy(&c.Client()).GetAllowedTicketNum(c.Context(), 2, kProduct); });
       },
       // Another node has no such product and no limit for it.
       {Ok, Ok, Ok, Ok, Ok, Ok}},
      {"IGroupMaxSaleMoneyServer.CheckGroupMaxSaleMoney (node 01)",
       [&](TZEKTestClerk& c) {
         return OutcomeOf(
             [&] { TGroupMaxSaleMoney_proxy(&c.Client()).CheckGroupMaxSaleMoney(c.Context(), "01", "00001", 1); });
       },
       {Ok, Ok, Ok, NoRight, Ok, Ok}},
  };

  for (const auto& c : cases) {
    for (size_t i = 0; i < std::size(callers); ++i) {
      SCOPED_TRACE(std::string(c.call) + " by the " + callers[i].what);
      const TOutcome got = c.run(*stations[callers[i].what]);
      EXPECT_EQ(got, c.expected[i]) << Name(got) << " instead of " << Name(c.expected[i]);
    }
  }
}

// A user disabled or demoted while logged in is taken as stored at the very next request.
TEST_F(CallRules, ADisabledOrDemotedUserCountsFromTheNextRequest) {
  TZEKTestClerk clerk(server_.Port(), "clerk");
  TCADBPipe pipe(clerk.Client());
  EXPECT_FALSE(pipe.GetData(clerk.Context(), "SELECT PRODUCTCODE FROM ZEK_PRODUCT").empty());
  server_.Exec("UPDATE ZEK_USER SET ISVALID = 'N' WHERE USERCODE = 'clerk'");
  EXPECT_EQ(ZEKRemoteError([&] { pipe.GetData(clerk.Context(), "SELECT PRODUCTCODE FROM ZEK_PRODUCT"); }),
            kUserGoneMessage);
  // Enabled again, the session is still gone: the user logs in anew.
  server_.Exec("UPDATE ZEK_USER SET ISVALID = 'Y' WHERE USERCODE = 'clerk'");
  EXPECT_EQ(ZEKRemoteError([&] { pipe.GetData(clerk.Context(), "SELECT PRODUCTCODE FROM ZEK_PRODUCT"); }),
            kNoSessionMessage);

  // The administrator saves terminals until demoted to an ordinary user.
  TZEKTestClerk admin(server_.Port(), "admin");
  TCATerminal terminal(admin.Client());
  auto save = [&](const std::string& where) {
    TZEKClientDataSet terminals;
    terminals.SetData(terminal.GetTerminal(admin.Context(), "00001"));
    terminals.Edit();
    terminals.FieldByName("LOCATION").SetAsString(where);
    terminals.Post();
    return terminal.SetTerminal(admin.Context(), terminals.Delta());
  };
  EXPECT_TRUE(save("西侧"));
  server_.Exec("UPDATE ZEK_USER SET USERLEVEL = 'N' WHERE USERCODE = 'admin'");
  EXPECT_FALSE(save("北侧"));
  EXPECT_EQ(server_.QueryText("SELECT LOCATION FROM ZEK_TERMINAL WHERE TERMINALCODE = 'T0001'", ""), "西侧");
}

// A right withdrawn or given back between two calls of one session holds from the next call.
TEST_F(CallRules, AWithdrawnRightCountsFromTheNextCall) {
  TZEKTestClerk clerk(server_.Port(), "clerk");
  auto sell = [&](std::int64_t seat) {
    return ZEKRemoteError([&] { clerk.CreateOrder(false, kProduct, "01", {seat}); });
  };
  const std::string withdraw =
      "UPDATE ZEK_PRODUCT_PRIVILEGE SET ISVALID = 'N' WHERE PRODUCTCODE = '00000001' AND ACTIONCODE = '1'";
  const std::string giveBack =
      "UPDATE ZEK_PRODUCT_PRIVILEGE SET ISVALID = 'Y' WHERE PRODUCTCODE = '00000001' AND ACTIONCODE = '1'";
  EXPECT_EQ(sell(1002001), "");
  server_.Exec(withdraw);
  // Nothing read for the sale before answers for a later call on the same connection.
  TCASaleSearchShow search(clerk.Client());
  EXPECT_FALSE(search.CanExecuteAction(clerk.Context(), kProduct, "1"));
  EXPECT_EQ(sell(1002002), "您无权对本次演出进行“售票”操作!");
  EXPECT_EQ(sell(1002002), "您无权对本次演出进行“售票”操作!");
  server_.Exec(giveBack);
  EXPECT_TRUE(search.CanExecuteAction(clerk.Context(), kProduct, "1"));
  EXPECT_EQ(sell(1002002), "");
  server_.Exec(withdraw);
  EXPECT_EQ(sell(1002003), "您无权对本次演出进行“售票”操作!");
  EXPECT_EQ(server_.QueryText("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE SEATCODE = 1002003 AND STATUS = 'F'", ""), "1");
}

// The back office withdraws a right the way it edits any table: rows read through the data
// pipe into a data set, changed there and sent back as a change set. The clerk's very next
// call on a connection that has just sold is refused, whatever the call acts on, and a
// right given back the same way sells again.
TEST(CallRuleRights, ARightWithdrawnThroughTheDataPipeRefusesTheNextSaleCall) {
  TZEKTestServer server([](TZEKAppServerOptions& o) {
    o.login.requireSession = true;
    o.tableRights.push_back(
        {"ZEK_PRODUCT_PRIVILEGE", zwpChangeSet, zwkUpdate, "C", false, {"ISVALID"}, "演出权限"});
  });
  ZEKFillDemoData(*server.OpenDirect(), "demo");
  TZEKTestClerk clerk(server.Port(), "clerk");
  TZEKTestClerk admin(server.Port(), "admin");
  TCADBPipe backOffice(admin.Client());
  // The clerk's group's rights to sell and to draw tickets on the product.
  const auto setRights = [&](const char* valid) {
    TZEKClientDataSet rows("cdsPrivilege");
    rows.SetData(backOffice.GetData(admin.Context(),
                                    "SELECT NODECODE, PRODUCTCODE, OBJECTTYPE, OBJECTCODE, ACTIONCODE, ISVALID FROM "
                                    "ZEK_PRODUCT_PRIVILEGE WHERE PRODUCTCODE = '00000001' AND OBJECTTYPE = 'G' AND "
                                    "OBJECTCODE = '00001' AND ACTIONCODE IN ('1', '3')"));
    ASSERT_EQ(rows.RecordCount(), 2);
    for (rows.First(); !rows.Eof(); rows.Next()) {
      rows.Edit();
      rows.FieldByName("ISVALID").SetAsString(valid);
      rows.Post();
    }
    backOffice.SetData(admin.Context(), rows.Delta(), "ZEK_PRODUCT_PRIVILEGE");
  };

  // A whole sale, then an order settled and waiting for its ticket: the rights are the
  // connection's to keep now.
  EXPECT_EQ(clerk.Sell(kProduct, "01", {1002001}).barCodes.size(), 1u);
  const std::string waiting = clerk.Sell(kProduct, "01", {1002002}, nullptr, false).orderCode;
  ASSERT_FALSE(waiting.empty());

  setRights("N");
  struct TCall {
    const char* what;
    std::function<void()> call;
    const char* refusal;
  };
  const TCall calls[] = {
      {"ticket of a settled order", [&] { clerk.Office().OutputTicket(clerk.Context(), "1002002", "1", "N", "01", kProduct); },
       "您无权对本次演出进行“售票或预订取票”操作!"},
      {"new order", [&] { clerk.CreateOrder(false, kProduct, "01", {1002003}); }, "您无权对本次演出进行“售票”操作!"},
  };
  for (const TCall& c : calls) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ZEKRemoteError(c.call), c.refusal);
  }
  EXPECT_EQ(server.QueryText("SELECT COUNT(*) FROM ZEK_TICKET WHERE SEATCODE = 1002002", ""), "0");
  EXPECT_EQ(server.QueryText("SELECT STATUS FROM ZEK_SEAT_SHOW WHERE SEATCODE = 1002003", ""), "F");

  setRights("Y");
  for (const TCall& c : calls) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ZEKRemoteError(c.call), "");
  }
}

// The order-handling window's statements change one order of the login node; a statement
// reaching further is refused and changes nothing.
TEST_F(CallRules, TheSqlPipeChangesOneOrderRowOfTheCallersNodeOnly) {
  const std::string first = NewOrder(false), second = NewOrder(true);
  server_.Exec("INSERT INTO ZEK_ORDER_SHOW (NODECODE, ORDERCODE, PRODUCTCODE, ORDERSTATUS, INVOICEHEAD, FETCHWAY) "
               "VALUES ('02', 'X0000001', '00000001', 'B', '外地', '1')");
  TZEKTestClerk clerk(server_.Port(), "clerk");
  TCADBPipe2 pipe(clerk.Client());
  auto heads = [&] {
    return server_.QueryText("SELECT GROUP_CONCAT(NODECODE || ':' || COALESCE(INVOICEHEAD, ''), ',') FROM "
                             "(SELECT * FROM ZEK_ORDER_SHOW ORDER BY NODECODE, ORDERCODE)",
                             "");
  };
  const std::string before = heads();
  const struct {
    const char* sql;
    const char* refusal;
  } refused[] = {
      {"UPDATE ZEK_ORDER_SHOW SET INVOICEHEAD = '全部', FETCHWAY = '2'", "本节点"},
      {"UPDATE ZEK_ORDER_SHOW SET INVOICEHEAD = '全部' WHERE NODECODE = '01'", "一行"},
      {"UPDATE ZEK_ORDER_SHOW SET INVOICEHEAD = '别人' WHERE ORDERCODE = 'X0000001'", "本节点"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.sql);
    const std::string error = ZEKRemoteError([&] { pipe.ExecSQL(clerk.Context(), r.sql); });
    EXPECT_NE(error.find(r.refusal), std::string::npos) << error;
    EXPECT_EQ(heads(), before);
  }
  EXPECT_EQ(pipe.ExecSQL(clerk.Context(),
                         "UPDATE ZEK_ORDER_SHOW SET INVOICEHEAD = '星光公司' WHERE NODECODE = '01' AND ORDERCODE = '" +
                             second + "'"),
            1);
  EXPECT_EQ(server_.QueryText("SELECT INVOICEHEAD FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + second + "'", ""),
            "星光公司");
  EXPECT_EQ(server_.QueryText("SELECT COALESCE(INVOICEHEAD, '') FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + first + "'",
                              "?"),
            "");
}

// A text the SQL pipe writes fits its column as the workstation counts it: code-page-936
// bytes (two for a Chinese character), and only characters that code page holds.
TEST_F(CallRules, TheSqlPipeWritesTextsAsTheFieldsHoldThem) {
  const std::string order = NewOrder(false);
  TZEKTestClerk clerk(server_.Port(), "clerk");
  TCADBPipe2 pipe(clerk.Client());
  auto setHead = [&](const std::string& value) {
    return "UPDATE ZEK_ORDER_SHOW SET INVOICEHEAD = " + value + " WHERE NODECODE = '01' AND ORDERCODE = '" + order + "'";
  };
  std::string head;
  for (int i = 0; i < 32; ++i) head += "票";
  const struct {
    std::string value;
    const char* refusal;
  } refused[] = {
      {"'" + head + "票'", "字段 INVOICEHEAD 最多 64 个字节"},
      {"'" + head + "a'", "字段 INVOICEHEAD 最多 64 个字节"},
      {"'星光' || char(128512)", "字段 INVOICEHEAD 含有无法保存的字符"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.value);
    const std::string error = ZEKRemoteError([&] { pipe.ExecSQL(clerk.Context(), setHead(r.value)); });
    EXPECT_NE(error.find(r.refusal), std::string::npos) << error;
  }
  EXPECT_EQ(server_.QueryText("SELECT COALESCE(INVOICEHEAD, '') FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '" + order + "'",
                              "?"),
            "");
  EXPECT_EQ(pipe.ExecSQL(clerk.Context(), setHead("'" + head + "'")), 1);
}

// The server takes no more seats than the sale point may sell at once, and no seat held
// back from the clerk's group, whatever the workstation sends.
TEST_F(CallRules, AnOrderTakesTheAllowedCountAndKindsOfSeatsOnly) {
  server_.Exec("INSERT INTO ZEK_MAXSALETICKETNUM (NODECODE, PRODUCTCODE, GROUPCODE, MAXTICKETNUM) "
               "VALUES ('01', '00000001', '00001', 2)");
  TZEKTestClerk clerk(server_.Port(), "clerk");    // the owner's group, reserve kind "E"
  TZEKTestClerk seller(server_.Port(), "seller");  // the venue's group, reserve kind "K"
  const struct {
    TZEKTestClerk* who;
    bool booking;
    std::string section;
    std::vector<std::int64_t> seats;
    const char* refusal;  // empty: taken
  } cases[] = {
      {&clerk, false, "01", {1002001, 1002002, 1002003}, "每次票张销售数量不能超过2张！"},
      {&clerk, true, "01", {1002001, 1002002, 1002003}, "每次票张销售数量不能超过2张！"},
      {&clerk, false, "01", {1002001, 1002002}, ""},
      {&clerk, false, "01", {1001009}, "类别为 Z"},        // the venue's own seats
      {&seller, false, "01", {1001010}, ""},
      {&seller, false, "01", {1006001}, "类别为 E"},       // the city box office's reserve
      {&clerk, false, "01", {1006002}, ""},
      {&clerk, false, "02", {2008001}, "类别为 K"},        // the theatre's reserve
      {&seller, true, "02", {2008002}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.seats.front()));
    const std::string error = ZEKRemoteError([&] { c.who->CreateOrder(c.booking, kProduct, c.section, c.seats); });
    if (*c.refusal) {
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      for (std::int64_t seat : c.seats)
        EXPECT_EQ(server_.QueryText("SELECT STATUS FROM ZEK_SEAT_SHOW WHERE SEATCODE = " + std::to_string(seat) +
                                        " AND PRODUCTCODE = '00000001'",
                                    ""),
                  "F");
    } else {
      EXPECT_EQ(error, "");
    }
  }
}

}  // namespace
}  // namespace zek
