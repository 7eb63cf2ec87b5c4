// Login and sessions against the real server over loopback, on a fresh database file.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>
#include <string>
#include <thread>

#include "zek/services/TPDBPipe.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/foundation/qxHash.h"
#include "zek/server/ZEKDemoData.h"
#include "zek/server/ZEKLogin.h"
#include "zek/testing/test_server.h"
#include "zek/testing/test_station.h"
#include "zek/testing/test_users.h"

using namespace zek;
using namespace std::chrono_literals;

namespace {

void AddUser(zek::testing::TZEKTestServer& server, const std::string& node, const std::string& user,
             const std::string& storedPassword, const std::string& level = "N", const std::string& valid = "Y") {
  auto db = server.OpenDirect();
  TZEKStatement s(*db,
                  "INSERT INTO ZEK_USER (NODECODE, USERCODE, USERNAME, ZEKPASSWORD, GROUPCODE, USERLEVEL, OWNERCODE, "
                  "OWNERGROUP, USERID, ISVALID) VALUES (?, ?, ?, ?, 'G1', ?, 'OW', 'OG', 42, ?)");
  s.BindText(1, node);
  s.BindText(2, user);
  s.BindText(3, "售票员" + user);
  s.BindText(4, storedPassword);
  s.BindText(5, level);
  s.BindText(6, valid);
  s.Step();
}

std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EqxRemoteException& e) {
    return e.what();
  }
  return "(no error)";
}

class Login : public ::testing::Test {
protected:
  // Loopback peers count as remote here, so every service needs a session.
  explicit Login(std::function<void(TZEKLoginOptions&)> adjust = {})
      : server_([&](TZEKAppServerOptions& o) {
          o.login.requireSession = true;
          o.login.loopbackIsRemote = true;
          o.login.failureDelayStep = 1ms;
          o.login.failureDelayMax = 5ms;
          // The test table: written by level N through the SQL pipe.
          o.tableRights.push_back({"ZEK_TEST_ROW", zwpStatement, zwkUpdate | zwkDelete, "N", false, {}, "test"});
          if (adjust) adjust(o.login);
        }) {
    AddUser(server_, "01", "clerk", ZEKUserPasswordDigest("01", "clerk", "secret"));
    AddUser(server_, "01", "other", ZEKUserPasswordDigest("01", "other", "otherpw"), "G");
    AddUser(server_, "01", "gone", ZEKUserPasswordDigest("01", "gone", "secret"), "N", "N");
    AddUser(server_, "01", "plain", "secret");  // never converted into a digest
    AddUser(server_, "nd", "lower", ZEKUserPasswordDigest("ND", "lower", "pw"));
    server_.Exec("INSERT INTO ZEK_UNIVERSAL_PASSWORD (NODECODE, UNIVERSALPASSWORD) VALUES ('01', '" +
                 ZEKUniversalPasswordDigest("01", "master") + "')");
    server_.Exec("INSERT INTO ZEK_USERGROUP (NODECODE, OWNERCODE, GROUPCODE, CNAME) VALUES ('01', 'OW', 'G1', "
                 "'售票组')");
    server_.Exec("INSERT INTO ZEK_NODE (NODECODE, CNAME, DOMAINCODE) VALUES ('01', '节点', '1')");
    server_.Exec("CREATE TABLE ZEK_TEST_ROW (CODE VARCHAR(8) PRIMARY KEY)");
    server_.Exec("INSERT INTO ZEK_TEST_ROW VALUES ('R1')");
    client_.SetHost("127.0.0.1");
    client_.SetPort(server_.Port());
  }

  std::string DoLogin(const std::string& node, const std::string& user, const std::string& password,
                      const std::string& terminal = {}) {
    TqxTypedProxy login(&client_, ILogin::kInterfaceName);
    return login.Call<std::string>("Login", node, user, password, terminal);
  }
  void DoLogout(const std::string& context) {
    TqxTypedProxy login(&client_, ILogin::kInterfaceName);
    login.Call<void>("Logout", context);
  }
  // A data pipe call whose packet holds the one test row.
  void Query(const std::string& context) {
    TTPDBPipe pipe(&client_);
    std::string bytes;
    EXPECT_TRUE(pipe.GetData(context, "SELECT CODE FROM ZEK_TEST_ROW").TryGetBytes(bytes));
  }
  std::string Token() { return client_.Environment().Text(2); }

  static std::string ContextOf(const std::string& node, const std::string& user) {
    TZEKContext c;
    c.SetLoginNodeCode(node);
    c.SetLoginUserCode(user);
    return c.AsString();
  }

  zek::testing::TZEKTestServer server_;
  TqxORBClient client_;
};

TEST_F(Login, RightPasswordAnswersTheUsersContextAndATokenThatOpensTheServices) {
  TZEKContext ctx;
  ctx.SetAsString(DoLogin("01", "clerk", "secret"));
  EXPECT_EQ(ctx.LoginNodeCode(), "01");
  EXPECT_EQ(ctx.LoginUserCode(), "clerk");
  EXPECT_EQ(ctx.LoginGroupCode(), "G1");
  EXPECT_EQ(ctx.LoginUserLevel(), "N");
  EXPECT_EQ(ctx.LoginOwnerCode(), "OW");
  EXPECT_EQ(ctx.GetOwnerGroup(), "OG");
  EXPECT_EQ(ctx.LoginUserName(), "售票员clerk");
  EXPECT_EQ(ctx.LoginGroupName(), "售票组");
  EXPECT_EQ(ctx.LoginUserId(), 42);
  EXPECT_EQ(ctx.WorkingNodeCode(), "01");
  EXPECT_EQ(ctx.WorkingDomainCode(), "1");
  EXPECT_TRUE(ctx.InLocalModel());

  ASSERT_EQ(Token().size(), 64u);
  EXPECT_EQ(Token().find_first_not_of("0123456789ABCDEF"), std::string::npos);
  Query(ctx.AsString());
  // The SQL pipe's write side too.
  TqxTypedProxy pipe2(&client_, "IDBPipe2");
  EXPECT_EQ(pipe2.Call<int32_t>("ExecSQL", ctx.AsString(), std::string("UPDATE ZEK_TEST_ROW SET CODE = 'R1'")), 1);
}

TEST_F(Login, EveryWrongPartGetsTheSameMessageAndNoToken) {
  struct TCase {
    const char* what;
    std::string node, user, password;
  };
  const TCase cases[] = {
      {"wrong password", "01", "clerk", "Secret"},
      {"password with a blank", "01", "clerk", "secret "},
      {"empty password", "01", "clerk", ""},
      {"unknown user", "01", "nobody", "secret"},
      {"user of another node", "02", "clerk", "secret"},
      {"empty node", "", "clerk", "secret"},
      {"user no longer valid", "01", "gone", "secret"},
      {"password stored in the clear", "01", "plain", "secret"},
      {"the digest itself as password", "01", "clerk", ZEKUserPasswordDigest("01", "clerk", "secret")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { DoLogin(c.node, c.user, c.password); }), kLoginFailedMessage) << c.what;
    EXPECT_EQ(Token(), "") << c.what;
  }
  EXPECT_EQ(server_.Server().Login().Sessions().Count(), 0u);
}

TEST_F(Login, UniversalPasswordOfTheNodeLogsInAnyValidUserOfIt) {
  TZEKContext ctx;
  ctx.SetAsString(DoLogin("01", "other", "master"));
  EXPECT_EQ(ctx.LoginUserCode(), "other");
  EXPECT_EQ(ctx.LoginUserLevel(), "G");
  // Stored from the trimmed text, so blanks around it do not matter.
  EXPECT_NO_THROW(DoLogin("01", "clerk", "  master "));
  // Not for a user that is no longer valid, nor on another node.
  EXPECT_EQ(ErrorOf([&] { DoLogin("01", "gone", "master"); }), kLoginFailedMessage);
  EXPECT_EQ(ErrorOf([&] { DoLogin("nd", "lower", "master"); }), kLoginFailedMessage);
}

TEST_F(Login, NodeCodeIsDigestedInCapitals) {
  TZEKContext ctx;
  ctx.SetAsString(DoLogin("nd", "lower", "pw"));
  EXPECT_EQ(ctx.LoginNodeCode(), "nd");
  EXPECT_EQ(ZEKUserPasswordDigest("nd", "lower", "pw"), TqxHash::MD5Hex("NODECODE=ND; USERCODE=lower; PASSWORD=pw;"));
  EXPECT_EQ(ZEKUniversalPasswordDigest("ab", " x y "), TqxHash::MD5Hex("NODECODE=AB; PASSWORD=x y;"));
}

TEST_F(Login, RequestsWithoutALiveSessionAreRefused) {
  const std::string ctx = ContextOf("01", "clerk");
  EXPECT_EQ(ErrorOf([&] { Query(ctx); }), kNoSessionMessage);

  // A token the server never gave out.
  client_.Environment().SetText(2, ZEKNewSessionToken());
  EXPECT_EQ(ErrorOf([&] { Query(ctx); }), kNoSessionMessage);

  // The connection stays usable: a login on it then works.
  DoLogin("01", "clerk", "secret");
  EXPECT_NO_THROW(Query(ctx));
}

TEST_F(Login, TheCallsContextMustNameTheSessionsNodeAndUser) {
  DoLogin("01", "clerk", "secret");
  EXPECT_EQ(ErrorOf([&] { Query(ContextOf("01", "other")); }), kWrongContextMessage);
  EXPECT_EQ(ErrorOf([&] { Query(ContextOf("02", "clerk")); }), kWrongContextMessage);
  EXPECT_EQ(ErrorOf([&] { Query("ctx"); }), kWrongContextMessage);  // not a context text
  TqxTypedProxy pipe2(&client_, "IDBPipe2");
  EXPECT_EQ(ErrorOf([&] {
              pipe2.Call<int32_t>("ExecSQL", ContextOf("01", "other"), std::string("DELETE FROM ZEK_TEST_ROW"));
            }),
            kWrongContextMessage);
  // Refusals leave the session alone and the arguments untouched for the next call.
  EXPECT_NO_THROW(Query(ContextOf("01", "clerk")));
  EXPECT_EQ(pipe2.Call<int32_t>("ExecSQL", ContextOf("01", "clerk"), std::string("DELETE FROM ZEK_TEST_ROW")), 1);
}

TEST_F(Login, LogoutEndsTheSessionAndClearsTheToken) {
  const std::string ctx = DoLogin("01", "clerk", "secret");
  const std::string token = Token();
  DoLogout(ctx);
  EXPECT_EQ(Token(), "");
  EXPECT_EQ(server_.Server().Login().Sessions().Count(), 0u);
  client_.Environment().SetText(2, token);  // replaying the old token
  EXPECT_EQ(ErrorOf([&] { Query(ctx); }), kNoSessionMessage);
}

TEST_F(Login, TheTokenIsCarriedAcrossReconnects) {
  const std::string ctx = DoLogin("01", "clerk", "secret");
  client_.SetActive(false);
  EXPECT_NO_THROW(Query(ctx));
  // A second login replaces the first session rather than adding one.
  const std::string first = Token();
  DoLogin("01", "clerk", "secret");
  EXPECT_NE(Token(), first);
  EXPECT_EQ(server_.Server().Login().Sessions().Count(), 1u);
}

TEST_F(Login, FailuresAreCountedPerUserAndAddressAndASuccessClearsOnlyItsOwnUser) {
  TZEKLoginThrottle& throttle = server_.Server().Login().Throttle();
  for (int i = 0; i < 4; ++i) ErrorOf([&] { DoLogin("01", "clerk", "wrong"); });
  EXPECT_EQ(throttle.UserFailures("01", "clerk"), 4);
  EXPECT_EQ(throttle.AddressFailures("127.0.0.1"), 4);
  // Another account's success resets nothing: not the user's, nor the address's.
  DoLogin("01", "other", "otherpw");
  EXPECT_EQ(throttle.UserFailures("01", "clerk"), 4);
  EXPECT_EQ(throttle.AddressFailures("127.0.0.1"), 4);
  // The user's own success clears the user's count; the address keeps its record.
  DoLogin("01", "clerk", "secret");
  EXPECT_EQ(throttle.UserFailures("01", "clerk"), 0);
  EXPECT_EQ(throttle.AddressFailures("127.0.0.1"), 4);
}

TEST_F(Login, SessionsOfOneUserAreBounded) {
  const size_t most = server_.Server().Login().Options().maxSessionsPerUser;
  std::vector<std::unique_ptr<TqxORBClient>> clients;
  std::vector<std::string> tokens;
  for (size_t i = 0; i < most + 3; ++i) {
    auto& c = clients.emplace_back(std::make_unique<TqxORBClient>());
    c->SetHost("127.0.0.1");
    c->SetPort(server_.Port());
    TqxTypedProxy login(c.get(), ILogin::kInterfaceName);
    login.Call<std::string>("Login", std::string("01"), std::string("clerk"), std::string("secret"), std::string());
    tokens.push_back(c->Environment().Text(2));
  }
  EXPECT_EQ(server_.Server().Login().Sessions().CountOf("01", "clerk"), most);
  // The oldest gave way; the newest live.
  EXPECT_FALSE(server_.Server().Login().Sessions().Alive(tokens.front()));
  EXPECT_TRUE(server_.Server().Login().Sessions().Alive(tokens.back()));
}

class LoginShortIdle : public Login {
protected:
  LoginShortIdle() : Login([](TZEKLoginOptions& o) { o.sessionIdle = 500ms; }) {}
};

TEST_F(LoginShortIdle, AnIdleSessionExpiresWhileAUsedOneLives) {
  const std::string ctx = DoLogin("01", "clerk", "secret");
  for (int i = 0; i < 8; ++i) {  // 8 × 100 ms of use: longer than the idle time in all
    std::this_thread::sleep_for(100ms);
    EXPECT_NO_THROW(Query(ctx)) << i;
  }
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(ErrorOf([&] { Query(ctx); }), kNoSessionMessage);
}

// A connection's context is read once while it stays the same; another login on the
// connection answers to its own user from its first call, the earlier user's very same
// context text included, and back again.
TEST_F(Login, AContextAcceptedBeforeNamesOnlyItsOwnSessionsUser) {
  const std::string clerk = ContextOf("01", "clerk"), other = ContextOf("01", "other");
  const struct {
    const char* user;
    const char* password;
    const std::string& accepted;
    const std::string& refused;
  } logins[] = {{"clerk", "secret", clerk, other}, {"other", "otherpw", other, clerk}, {"clerk", "secret", clerk, other}};
  for (const auto& l : logins) {
    SCOPED_TRACE(l.user);
    DoLogin("01", l.user, l.password);
    EXPECT_EQ(ErrorOf([&] { Query(l.refused); }), kWrongContextMessage);
    EXPECT_NO_THROW(Query(l.accepted));
    EXPECT_EQ(ErrorOf([&] { Query(l.refused); }), kWrongContextMessage);
  }
}

class LoginLoopback : public Login {
protected:
  LoginLoopback() : Login([](TZEKLoginOptions& o) { o.loopbackIsRemote = false; }) {}
};

TEST_F(LoginLoopback, WithoutTheTokenThisMachineIsLikeAnyOtherAddress) {
  EXPECT_EQ(ErrorOf([&] { Query(ContextOf("01", "")); }), kNoSessionMessage);
  TqxTypedProxy pipe2(&client_, "IDBPipe2");
  EXPECT_EQ(ErrorOf([&] {
              pipe2.Call<int32_t>("ExecSQL", ContextOf("01", "clerk"), std::string("DELETE FROM ZEK_TEST_ROW"));
            }),
            kNoSessionMessage);
  // A made-up token is no better.
  client_.Environment().SetText(2, ZEKNewSessionToken());
  EXPECT_EQ(ErrorOf([&] { Query(ContextOf("01", "")); }), kNoSessionMessage);
  // Once logged in, the session's rules hold on loopback too.
  DoLogin("01", "clerk", "secret");
  EXPECT_EQ(ErrorOf([&] { Query(ContextOf("01", "other")); }), kWrongContextMessage);
}

// A workstation's first login, while the writers' turn stays taken longer than the busy
// time-out (as when a thousand log in at once), waits for it instead of being refused.
TEST(LoginBusy, AFirstLoginThatFindsTheDatabaseBusyWaitsItsTurn) {
  zek::testing::TZEKTestServer server([](TZEKAppServerOptions& o) { o.busyTimeoutMs = 100; });
  auto db = server.OpenDirect();
  zek::testing::ZEKAddTestUser(*db, "01", "clerk", "G1", "pw");
  db->Exec("BEGIN IMMEDIATE");  // the writers' turn, held
  std::string error = "(not tried)";
  std::thread station([&] {
    zek::testing::TZEKTestStation s(server.Port());
    error = zek::testing::ZEKRemoteError([&] { s.LogIn("01", "clerk", "pw"); });
  });
  std::this_thread::sleep_for(250ms);
  db->Exec("COMMIT");
  station.join();
  EXPECT_EQ(error, "");
}

// ---------------------------------------------------------------- pieces

TEST(LoginPieces, ThrottleDelaysPerUserWithACapAndQueuesPerAddress) {
  TZEKLoginOptions o;
  o.freeFailures = 2;
  o.failureDelayStep = 1s;
  o.failureDelayMax = 3s;
  o.maxPendingPerAddress = 2;
  TZEKLoginThrottle t(o);
  using TOutcome = TZEKLoginThrottle::TOutcome;
  const std::string u = TZEKLoginThrottle::UserKey("01", "u");
  auto fail = [&](const std::string& user, const std::string& address) {
    t.End(t.Begin(user, address), TOutcome::Failed);
  };
  const auto now = std::chrono::steady_clock::now();
  const auto free = t.Begin(u, "a");
  EXPECT_LE(free.notBefore, now + 100ms);
  t.End(free, TOutcome::Abandoned);  // the peer hung up: nothing counted
  fail(u, "a");
  fail(u, "a");
  const auto first = t.Begin(u, "a");  // third attempt: one step
  EXPECT_GE(first.notBefore, now + 1s);
  const auto second = t.Begin(u, "a");  // a parallel attempt from the address queues behind it
  EXPECT_GE(second.notBefore, first.notBefore + 1s);
  EXPECT_TRUE(t.Begin(u, "a").refused);  // a third at once from the address is refused
  t.End(first, TOutcome::Failed);
  t.End(second, TOutcome::Failed);
  for (int i = 0; i < 10; ++i) fail(u, "a");
  // From another address the user's attempts wait no longer than the cap, whatever the
  // guesses from "a" were: a user cannot be locked out by someone else's guessing.
  const auto elsewhere = t.Begin(u, "b");
  EXPECT_LE(elsewhere.notBefore, std::chrono::steady_clock::now() + 3s + 100ms);
  t.End(elsewhere, TOutcome::Abandoned);
  // Other users from other addresses are not slowed down at all.
  const std::string v = TZEKLoginThrottle::UserKey("01", "v");
  const auto other = t.Begin(v, "c");
  EXPECT_LE(other.notBefore, std::chrono::steady_clock::now() + 100ms);
  // Their success resets nothing of "u".
  t.End(other, TOutcome::Succeeded);
  EXPECT_EQ(t.UserFailures("01", "u"), 14);
  // The user's own success clears the user; the address keeps its failures.
  t.End(t.Begin(u, "b"), TOutcome::Succeeded);
  EXPECT_EQ(t.UserFailures("01", "u"), 0);
  EXPECT_EQ(t.AddressFailures("a"), 14);
  EXPECT_EQ(t.AddressFailures("b"), 0);
}

TEST(LoginPieces, ConstantTimeCompareAndTokens) {
  EXPECT_TRUE(ZEKConstantTimeEqual("ABC", "ABC"));
  EXPECT_TRUE(ZEKConstantTimeEqual("", ""));
  EXPECT_FALSE(ZEKConstantTimeEqual("ABC", "ABD"));
  EXPECT_FALSE(ZEKConstantTimeEqual("ABC", "ABCD"));
  EXPECT_FALSE(ZEKConstantTimeEqual("", "A"));
  EXPECT_NE(ZEKNewSessionToken(), ZEKNewSessionToken());
}

// ---------------------------------------------------------------- demo data

class DemoData : public ::testing::Test {
protected:
  zek::testing::TZEKTestServer server_{[](TZEKAppServerOptions& o) {
    o.login.requireSession = true;
    o.login.loopbackIsRemote = true;
  }};

  long long Count(const std::string& sql) {
    auto db = server_.OpenDirect();
    TZEKStatement s(*db, sql);
    return s.Step() ? s.ColumnInt(0) : -1;
  }
};

TEST_F(DemoData, FillsANewDatabaseOnceWithABelievableBoxOffice) {
  auto db = server_.OpenDirect();
  TZEKDemoResult made = ZEKFillDemoData(*db, "pw1");
  ASSERT_TRUE(made.created);
  EXPECT_FALSE(ZEKFillDemoData(*db, "pw2").created);  // nothing twice, no password changed

  EXPECT_EQ(Count("SELECT COUNT(DISTINCT USERLEVEL) FROM ZEK_USER WHERE USERLEVEL IN ('C','G','N')"), 3);
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT GROUPCODE) FROM ZEK_USER"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_USER WHERE LENGTH(ZEKPASSWORD) <> 32"), 0);
  // Three plays in the theatre and a concert in the arena.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_PRODUCT WHERE STATUS = '5'"), 4);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_PRODUCTPRICE"), 16);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_PLACE p JOIN ZEK_PLACE_CITY c USING (NODECODE, CITYCODE)"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_SECTION_SHOW WHERE PRODUCTCODE = '00000001'"), 3);
  const long long seats = Count("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE = '00000001'");
  EXPECT_GE(seats, 300);
  for (const char* product : {"00000002", "00000003"})
    EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE = '") + product + "'"), seats);
  const long long arena = Count("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE = '00000004'");
  EXPECT_GE(arena, 20000);
  EXPECT_EQ(made.seats, 3 * seats + arena);
  EXPECT_EQ(made.seats, Count("SELECT COUNT(*) FROM ZEK_SEAT_SHOW"));
  // Every seat has a floor, row and price level the product prices, a place on the map,
  // and sits in a row and floor of its section; seats never share a spot.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_SEAT_SHOW s LEFT JOIN ZEK_PRODUCTPRICE p USING (NODECODE, PRODUCTCODE, "
                  "PRICELEVEL) WHERE p.PRICE IS NULL OR s.X IS NULL OR s.Y IS NULL"),
            0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_SEAT_SHOW s LEFT JOIN ZEK_ROW_SHOW r USING (NODECODE, PRODUCTCODE, "
                  "SECTIONCODE, FLOORNO, ROWNO) WHERE r.NAME IS NULL"),
            0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM (SELECT 1 FROM ZEK_SEAT_SHOW GROUP BY PRODUCTCODE, SECTIONCODE, X, Y "
                  "HAVING COUNT(*) > 1)"),
            0);
  EXPECT_GE(Count("SELECT COUNT(DISTINCT KIND) FROM ZEK_SEAT_SHOW WHERE KIND <> 'N'"), 3);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE STATUS <> 'F'"), 0);
}

TEST_F(DemoData, DemoUsersLogInWithTheChosenPasswordAndReadTheStockOverThePipe) {
  {
    auto db = server_.OpenDirect();
    ZEKFillDemoData(*db, "pw1");
  }
  TqxORBClient client;
  client.SetPort(server_.Port());
  TqxTypedProxy login(&client, ILogin::kInterfaceName);
  EXPECT_EQ(ErrorOf([&] { login.Call<std::string>("Login", std::string("01"), std::string("admin"),
                                                  std::string("demo"), std::string()); }),
            kLoginFailedMessage);
  TZEKContext ctx;
  ctx.SetAsString(login.Call<std::string>("Login", std::string(kZEKDemoNodeCode), std::string(kZEKDemoUserCode),
                                          std::string("pw1"), std::string("DEMO-01")));
  EXPECT_EQ(ctx.LoginUserLevel(), "C");
  EXPECT_EQ(ctx.TerminalCode(), "T0001");
  EXPECT_EQ(ctx.TerminalIdentify(), "DEMO-01");
  EXPECT_FALSE(ctx.LoginGroupName().empty());

  TTPDBPipe pipe(&client);
  std::string bytes;
  EXPECT_TRUE(pipe.GetData(ctx.AsString(),
                           "SELECT s.SEATCODE, s.X, s.Y, s.KIND, p.PRICE FROM ZEK_SEAT_SHOW s JOIN ZEK_PRODUCTPRICE p "
                           "USING (NODECODE, PRODUCTCODE, PRICELEVEL) WHERE s.SECTIONCODE = '01'")
                  .TryGetBytes(bytes));
  EXPECT_GT(bytes.size(), 1000u);
}

}  // namespace
