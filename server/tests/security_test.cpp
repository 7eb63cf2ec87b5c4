// Who may do what on the real server, and the limits that hold against hostile and careless
// peers: loopback calls into a fresh SQLite file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zek/data/ZEKPacket.h"
#include "zek/services/TPDBPipe.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/foundation/ZEKLocalAdmin.h"
#include "zek/server/ZEKDataPipe.h"
#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKRights.h"
#include "zek/testing/file_limit.h"
#include "zek/testing/silent_peers.h"
#include "zek/testing/test_clerk.h"
#include "zek/testing/test_server.h"

using namespace zek;
using namespace std::chrono_literals;

namespace {

std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TqxVariant Bytes(const TZEKPacket& p) { return TqxVariant::ByteArray(ZEKEncodePacket(p)); }
TZEKValue T(const std::string& s) { return TZEKValue::Text(s); }
const TZEKValue U{};  // unassigned: unchanged cell

// Waits until cond holds or the time runs out.
bool Eventually(const std::function<bool()>& cond, std::chrono::milliseconds within = 5s) {
  const auto end = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return cond();
}

// A guarded server as zek-appserver runs, with the demo's three levels, the order tables
// the customer dialog writes, and a client per test.
class Guarded : public ::testing::Test {
protected:
  explicit Guarded(const std::function<void(TZEKAppServerOptions&)>& adjust = {})
      : server_([&](TZEKAppServerOptions& o) {
          o.login.requireSession = true;
          o.login.failureDelayStep = 1ms;
          o.login.failureDelayMax = 5ms;
          if (adjust) adjust(o);
        }) {
    AddUser("clerk", "N", "G1", "OW");
    AddUser("boss", "C", "G1", "OW");
    AddUser("lead", "G", "G2", "G2");
    server_.Exec("INSERT INTO ZEK_UNIVERSAL_PASSWORD VALUES ('01', '" + ZEKUniversalPasswordDigest("01", "master") +
                 "')");
    server_.Exec("INSERT INTO ZEK_ORDER_SHOW (NODECODE, ORDERCODE, PRODUCTCODE, ORDERSTATUS, INVOICEHEAD, FETCHWAY) "
                 "VALUES ('01', 'A1', 'P1', 'B', '', '1')");
    client_.SetHost("127.0.0.1");
    client_.SetPort(server_.Port());
  }

  void AddUser(const std::string& user, const std::string& level, const std::string& group,
               const std::string& owner) {
    server_.Exec("INSERT INTO ZEK_USER (NODECODE, USERCODE, ZEKPASSWORD, GROUPCODE, USERLEVEL, OWNERCODE) VALUES "
                 "('01', '" + user + "', '" + ZEKUserPasswordDigest("01", user, "pw") + "', '" + group + "', '" +
                 level + "', '" + owner + "')");
  }

  std::string LogIn(const std::string& user) {
    TqxTypedProxy login(&client_, ILogin::kInterfaceName);
    return login.Call<std::string>("Login", std::string("01"), user, std::string("pw"), std::string());
  }

  TZEKPacket Query(const std::string& context, const std::string& sql) {
    TTPDBPipe pipe(&client_);
    std::string bytes;
    EXPECT_TRUE(pipe.GetData(context, sql).TryGetBytes(bytes));
    return ZEKDecodePacket(bytes);
  }

  int32_t ExecSQL(const std::string& context, const std::string& sql) {
    TqxTypedProxy pipe2(&client_, "IDBPipe2");
    return pipe2.Call<int32_t>("ExecSQL", context, sql);
  }

  void SetData(const std::string& context, const TZEKPacket& delta, const std::string& table) {
    TTPDBPipe pipe(&client_);
    pipe.SetData(context, Bytes(delta), table);
  }

  std::string Text(const std::string& sql) { return server_.QueryText(sql, "<no row>"); }

  // The password conversion's change set for one user of node 01.
  TZEKPacket PasswordChange(const std::string& user, const std::string& newDigest) {
    TZEKPacket change;
    change.ChangeSet = true;
    change.Fields = {TZEKFieldDef("NodeCode", TZEKFieldType::String).Flags(ZEKProviderFlag::InKey),
                     TZEKFieldDef("UserCode", TZEKFieldType::String).Flags(ZEKProviderFlag::InKey),
                     TZEKFieldDef("ZEKPassword", TZEKFieldType::String, 32).Flags(ZEKProviderFlag::Key)};
    change.Rows.push_back(
        TZEKPacketRow{TZEKRowState::Unmodified, {T("01"), T(user), T(ZEKUserPasswordDigest("01", user, "pw"))}, {}});
    change.Rows.push_back(TZEKPacketRow{TZEKRowState::Modified, {U, U, T(newDigest)}, {}});
    return change;
  }

  zek::testing::TZEKTestServer server_;
  TqxORBClient client_;
};

// ---------------------------------------------------------------- authorization

TEST_F(Guarded, AClerkReadsNoPasswordDigestHoweverTheQueryIsPut) {
  const std::string ctx = LogIn("clerk");
  struct TCase {
    const char* sql;
    size_t rows;  // every cell of the last column must be null
  };
  const TCase cases[] = {
      {"SELECT USERCODE, ZEKPASSWORD FROM ZEK_USER", 3},
      {"SELECT * FROM ZEK_USER WHERE USERCODE = 'boss'", 1},
      {"SELECT NODECODE, UNIVERSALPASSWORD FROM ZEK_UNIVERSAL_PASSWORD", 1},
      {"SELECT (SELECT ZEKPASSWORD FROM ZEK_USER WHERE USERCODE = 'boss') AS P", 1},
      {"SELECT upper(ZEKPASSWORD) || '' AS P FROM ZEK_USER", 3},
      {"WITH u AS (SELECT ZEKPASSWORD AS P FROM ZEK_USER) SELECT P FROM u", 3},
      {"SELECT USERCODE FROM ZEK_USER WHERE ZEKPASSWORD IS NOT NULL", 0},  // no oracle either
      {"SELECT USERCODE FROM ZEK_USER WHERE substr(ZEKPASSWORD, 1, 1) IN ('0','1','2','3','4','5','6','7','8',"
       "'9','A','B','C','D','E','F')",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    TZEKPacket p = Query(ctx, c.sql);
    ASSERT_EQ(p.Rows.size(), c.rows);
    for (const auto& r : p.Rows) EXPECT_TRUE(r.Values.back().IsNull());
  }
  // Master and detail alike.
  TTPDBPipe pipe(&client_);
  std::string bytes;
  ASSERT_TRUE(pipe.GetMasterDetailData(ctx, "SELECT NODECODE FROM ZEK_UNIVERSAL_PASSWORD",
                                       "SELECT USERCODE, ZEKPASSWORD FROM ZEK_USER WHERE NODECODE = :NODECODE", "U")
                  .TryGetBytes(bytes));
  TZEKPacket md = ZEKDecodePacket(bytes);
  ASSERT_EQ(md.Rows.size(), 1u);
  ASSERT_EQ(md.Rows[0].Details[0].size(), 3u);
  for (const auto& d : md.Rows[0].Details[0]) EXPECT_TRUE(d.Values[1].IsNull());
}

TEST_F(Guarded, NoLevelRaisesItselfOrWritesAPasswordThroughTheSqlPipe) {
  for (const char* user : {"clerk", "boss"}) {
    SCOPED_TRACE(user);
    // The context text may claim any level: the session's own rights hold.
    TZEKContext claimed;
    claimed.SetAsString(LogIn(user));
    claimed.SetLoginUserLevel("A");
    const std::string ctx = claimed.AsString();
    for (const char* sql : {
             "UPDATE ZEK_USER SET USERLEVEL = 'A' WHERE USERCODE = 'clerk'",
             "UPDATE ZEK_USER SET ZEKPASSWORD = '00000000000000000000000000000000' WHERE USERCODE = 'boss'",
             "INSERT INTO ZEK_USER (NODECODE, USERCODE, ZEKPASSWORD, USERLEVEL) VALUES ('01', 'x', 'y', 'A')",
             "DELETE FROM ZEK_USER WHERE USERCODE = 'boss'",
             "UPDATE ZEK_UNIVERSAL_PASSWORD SET UNIVERSALPASSWORD = NULL",
             "INSERT INTO ZEK_UNIVERSAL_PASSWORD VALUES ('02', 'x')",
             "UPDATE ZEK_ORDER_SHOW SET ORDERSTATUS = 'X'",  // a column the customer dialog does not write
             "DELETE FROM ZEK_ORDER_SHOW",
             "UPDATE ZEK_TERMINAL SET ISVALID = 'Y'",  // written through its own service only
         }) {
      SCOPED_TRACE(sql);
      EXPECT_TRUE(Contains(ErrorOf([&] { ExecSQL(ctx, sql); }), "无权")) << sql;
    }
  }
  EXPECT_EQ(Text("SELECT group_concat(USERCODE || USERLEVEL, ',') FROM ZEK_USER"), "clerkN,bossC,leadG");
  EXPECT_EQ(Text("SELECT ZEKPASSWORD FROM ZEK_USER WHERE USERCODE = 'boss'"), ZEKUserPasswordDigest("01", "boss", "pw"));
  EXPECT_EQ(Text("SELECT ORDERSTATUS FROM ZEK_ORDER_SHOW"), "B");
}

TEST_F(Guarded, TheCustomerDialogsColumnsAreWrittenByEveryLevel) {
  for (const char* user : {"clerk", "boss", "lead"}) {
    SCOPED_TRACE(user);
    const std::string ctx = LogIn(user);
    EXPECT_EQ(ExecSQL(ctx, std::string("UPDATE ZEK_ORDER_SHOW SET INVOICEHEAD = '") + user +
                               "', FETCHWAY = '2' WHERE NODECODE = '01' AND ORDERCODE = 'A1'"),
              1);
    EXPECT_EQ(Text("SELECT INVOICEHEAD FROM ZEK_ORDER_SHOW"), user);
    // Only through the SQL pipe, as the dialog writes it.
    TZEKPacket change;
    change.ChangeSet = true;
    change.Fields = {TZEKFieldDef("NODECODE", TZEKFieldType::String).Flags(ZEKProviderFlag::InKey),
                     TZEKFieldDef("ORDERCODE", TZEKFieldType::String).Flags(ZEKProviderFlag::InKey),
                     TZEKFieldDef("INVOICEHEAD", TZEKFieldType::String).Flags(ZEKProviderFlag::InUpdate)};
    change.Rows.push_back(TZEKPacketRow{TZEKRowState::Unmodified, {T("01"), T("A1"), T(user)}, {}});
    change.Rows.push_back(TZEKPacketRow{TZEKRowState::Modified, {U, U, T("x")}, {}});
    EXPECT_TRUE(Contains(ErrorOf([&] { SetData(ctx, change, "ZEK_ORDER_SHOW"); }), "无权"));
  }
}

// A text column holds texts that fit it, whatever type the value written to it has.
TEST_F(Guarded, AValueForATextColumnIsCheckedWhateverItsType) {
  const std::string ctx = LogIn("clerk");
  struct TCase {
    const char* value;
    const char* error;  // empty: written
  };
  const TCase cases[] = {
      {"zeroblob(30000000)", "字段 INVOICEHEAD 最多 64 个字节"},
      {"CAST(printf('%.65c', 'x') AS BLOB)", "字段 INVOICEHEAD 最多 64 个字节 (一个汉字两个字节), 输入的有 65 个字节"},
      {"x'F09F9880'", "字段 INVOICEHEAD 含有无法保存的字符"},
      {"x'E4BDA0'", ""},
      {"123456789012345678", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string before = Text("SELECT quote(INVOICEHEAD) FROM ZEK_ORDER_SHOW");
    const std::string error = ErrorOf([&] {
      ExecSQL(ctx, std::string("UPDATE ZEK_ORDER_SHOW SET INVOICEHEAD = ") + c.value +
                       " WHERE NODECODE = '01' AND ORDERCODE = 'A1'");
    });
    if (*c.error) {
      EXPECT_TRUE(Contains(error, c.error)) << error;
      EXPECT_EQ(Text("SELECT quote(INVOICEHEAD) FROM ZEK_ORDER_SHOW"), before);
    } else {
      EXPECT_EQ(error, "(no error)");
    }
  }
}

TEST_F(Guarded, NoSessionWritesAPasswordThroughAChangeSet) {
  const std::string ctx = LogIn("boss");
  const std::string known = ZEKUserPasswordDigest("01", "boss", "mine");
  EXPECT_TRUE(Contains(ErrorOf([&] { SetData(ctx, PasswordChange("boss", known), "ZEK_USER"); }), "无权"));
  EXPECT_TRUE(Contains(ErrorOf([&] { SetData(ctx, PasswordChange("clerk", known), "zek_user"); }), "无权"));
  // Nor may a change set find rows by a digest (a guess would show in the count).
  TZEKPacket probe = PasswordChange("clerk", known);
  probe.Rows.pop_back();
  probe.Rows.back().State = TZEKRowState::Deleted;
  EXPECT_TRUE(Contains(ErrorOf([&] { SetData(ctx, probe, "ZEK_USER"); }), "无权"));
  TZEKPacket universal;
  universal.ChangeSet = true;
  universal.Fields = {TZEKFieldDef("NODECODE", TZEKFieldType::String).Key(),
                      TZEKFieldDef("UNIVERSALPASSWORD", TZEKFieldType::String, 32)};
  universal.Rows.push_back(TZEKPacketRow{TZEKRowState::Inserted, {T("02"), T(known)}, {}});
  EXPECT_TRUE(Contains(ErrorOf([&] { SetData(ctx, universal, "ZEK_UNIVERSAL_PASSWORD"); }), "无权"));

  EXPECT_EQ(Text("SELECT ZEKPASSWORD FROM ZEK_USER WHERE USERCODE = 'boss'"), ZEKUserPasswordDigest("01", "boss", "pw"));
  EXPECT_EQ(Text("SELECT ZEKPASSWORD FROM ZEK_USER WHERE USERCODE = 'clerk'"),
            ZEKUserPasswordDigest("01", "clerk", "pw"));
  EXPECT_EQ(Text("SELECT COUNT(*) FROM ZEK_UNIVERSAL_PASSWORD"), "1");
}

TEST(Rights, ServantsCheckTheSessionsLevelAndGroup) {
  struct TCase {
    const char* level;
    const char* group;
    const char* owner;
    bool terminals;  // may write ZEK_TERMINAL through its service
  };
  const TCase cases[] = {
      {"A", "G1", "OW", true},  {"C", "G1", "OW", true},  {"G", "G2", "G2", true},
      {"G", "G1", "OW", false}, {"N", "G2", "G2", false}, {"", "G1", "G1", false},
  };
  for (const auto& c : cases) {
    TZEKCaller caller{TZEKCallerKind::Session, "01", "u", c.level, c.group, c.owner, nullptr, false};
    SCOPED_TRACE(std::string(c.level) + c.group + c.owner);
    EXPECT_EQ(ZEKWriteRefusal(caller, zwpServant, "zek_terminal", zwkUpdate).empty(), c.terminals);
    EXPECT_FALSE(ZEKWriteRefusal(caller, zwpStatement, "ZEK_TERMINAL", zwkUpdate).empty());  // not through the pipe
    EXPECT_FALSE(ZEKWriteRefusal(caller, zwpChangeSet, "ZEK_PRODUCT", zwkUpdate).empty());   // not listed
    EXPECT_EQ(ZEKReadColumn(caller, "zek_user", "zekpassword"), TZEKColumnRead::AsNull);
  }
  // Nobody is nothing; the programs' token reads its two tables only.
  EXPECT_EQ(ZEKReadColumn(TZEKCaller{}, "ZEK_PRODUCT", "CNAME"), TZEKColumnRead::Refuse);
  EXPECT_EQ(ZEKReadColumn(TZEKCaller::LocalAdmin(), "ZEK_USER", "ZEKPASSWORD"), TZEKColumnRead::Allow);
  EXPECT_EQ(ZEKReadColumn(TZEKCaller::LocalAdmin(), "ZEK_PRODUCT", "CNAME"), TZEKColumnRead::Refuse);
  EXPECT_THROW(ZEKCheckServantWrite(TZEKCaller{}, "ZEK_TERMINAL", zwkInsert), EZEKServerError);
}

class SlowLogins : public Guarded {
protected:
  SlowLogins()
      : Guarded([](TZEKAppServerOptions& o) {
          o.login.freeFailures = 1;
          o.login.failureDelayStep = 20s;
          o.login.failureDelayMax = 20s;
        }) {}
};

TEST_F(SlowLogins, ABackOffEndsWhenThePeerHangsUp) {
  EXPECT_EQ(ErrorOf([&] { LogIn("nobody"); }), kLoginFailedMessage);  // now "nobody" and this address wait
  TqxTypedProxy login(&client_, ILogin::kInterfaceName);
  TqxDataBuffer& b = login.PrepareCall(ILogin::kInterfaceName, "Login");
  for (const char* arg : {"01", "nobody", "guess", ""}) b.WriteString(arg);
  login.SendCall();
  std::this_thread::sleep_for(100ms);  // the attempt waits its 20 s now
  client_.SetActive(false);  // hangs up while its attempt waits
  // No thread is left sleeping for the peer that has gone, which has failed once more.
  EXPECT_TRUE(Eventually([&] { return server_.Server().Broker().ConnectionCount() == 0; }, 3s));
  EXPECT_TRUE(Eventually([&] { return server_.Server().Login().Throttle().UserFailures("01", "nobody") == 2; }, 3s));
}

// A guess during a back-off is answered no sooner for being right: it waits before its
// password is looked at, so hanging up on a slow answer learns nothing and counts as a
// failure; no session was opened for it.
TEST_F(SlowLogins, AGuessInABackOffIsNotCheckedBeforeItsWaitEnds) {
  EXPECT_EQ(ErrorOf([&] { LogIn("clerk-typo"); }), kLoginFailedMessage);  // this address waits 20 s now
  for (int guess = 0; guess < 3; ++guess) {
    TqxORBClient c;
    c.SetHost("127.0.0.1");
    c.SetPort(server_.Port());
    TqxTypedProxy login(&c, ILogin::kInterfaceName);
    TqxDataBuffer& b = login.PrepareCall(ILogin::kInterfaceName, "Login");
    for (const char* arg : {"01", "clerk", "pw", ""}) b.WriteString(arg);  // the right password
    login.SendCall();
    std::this_thread::sleep_for(100ms);
    c.SetActive(false);
  }
  EXPECT_TRUE(Eventually([&] { return server_.Server().Login().Throttle().UserFailures("01", "clerk") == 3; }, 3s));
  EXPECT_EQ(server_.Server().Login().Sessions().CountOf("01", "clerk"), 0u);
}

// Workstations behind one address logging in together are all let in: an address without
// failures has no bound on its logins at once.
TEST_F(Guarded, TwentyWorkstationsBehindOneAddressLogInTogether) {
  std::atomic<int> in{0};
  std::vector<std::thread> stations;
  for (int i = 0; i < 20; ++i)
    stations.emplace_back([&, i] {
      TqxORBClient c;
      c.SetHost("127.0.0.1");
      c.SetPort(server_.Port());
      TqxTypedProxy login(&c, ILogin::kInterfaceName);
      const char* users[] = {"clerk", "boss", "lead"};
      try {
        login.Call<std::string>("Login", std::string("01"), std::string(users[i % 3]), std::string("pw"), std::string());
        ++in;
      } catch (const std::exception&) {
      }
    });
  for (auto& t : stations) t.join();
  EXPECT_EQ(in.load(), 20);
}

class ShortBackOff : public Guarded {
protected:
  ShortBackOff()
      : Guarded([](TZEKAppServerOptions& o) {
          o.login.freeFailures = 1;
          o.login.failureDelayStep = 50ms;
          o.login.failureDelayMax = 50ms;
        }) {}
};

// Once its back-off has passed, the right password is let in, for the user guessed at and
// for the others behind the same address, however many guesses came before.
TEST_F(ShortBackOff, TheRightPasswordIsLetInOnceTheBackOffHasPassed) {
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ErrorOf([&] { LogIn("clerk-typo"); }), kLoginFailedMessage);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ErrorOf([&] { LogIn("nobody"); }), kLoginFailedMessage);
  EXPECT_EQ(server_.Server().Login().Throttle().AddressFailures("127.0.0.1"), 9);
  for (const char* user : {"clerk", "boss", "lead"}) {
    SCOPED_TRACE(user);
    EXPECT_NO_THROW(LogIn(user));
  }
}

// ---------------------------------------------------------------- the password programs' token

TEST_F(Guarded, TheLocalTokenOpensExactlyWhatThePasswordProgramsDo) {
  const std::string token = ZEKReadLocalAdminToken(server_.Port());
  ASSERT_EQ(token.size(), 64u);
  struct stat st {};
  ASSERT_EQ(stat(ZEKLocalAdminTokenPath(server_.Port()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(ZEKLocalAdminDirectory().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Without it, this machine gets nothing.
  EXPECT_EQ(ErrorOf([&] { Query("", "SELECT USERCODE FROM ZEK_USER"); }), kNoSessionMessage);

  client_.Environment().SetText(2, token);
  TZEKPacket users =
      Query("", "SELECT NodeCode, UserCode, ZEKPASSWORD FROM ZEK_User WHERE NodeCode = '01' ORDER BY UserCode");
  ASSERT_EQ(users.Rows.size(), 3u);
  EXPECT_EQ(users.Rows[1].Values[2].RawText(), ZEKUserPasswordDigest("01", "clerk", "pw"));
  const std::string next = ZEKUserPasswordDigest("01", "clerk", "new");
  SetData("", PasswordChange("clerk", next), "ZEK_USER");
  EXPECT_EQ(Text("SELECT ZEKPASSWORD FROM ZEK_USER WHERE USERCODE = 'clerk'"), next);

  // Nothing more: other tables, other columns, the SQL pipe, the other services.
  EXPECT_TRUE(Contains(ErrorOf([&] { Query("", "SELECT CNAME FROM ZEK_PRODUCT"); }), "ZEK_PRODUCT"));
  TZEKPacket level;
  level.ChangeSet = true;
  level.Fields = {TZEKFieldDef("NODECODE", TZEKFieldType::String).Flags(ZEKProviderFlag::InKey),
                  TZEKFieldDef("USERCODE", TZEKFieldType::String).Flags(ZEKProviderFlag::InKey),
                  TZEKFieldDef("USERLEVEL", TZEKFieldType::String).Flags(ZEKProviderFlag::InUpdate)};
  level.Rows.push_back(TZEKPacketRow{TZEKRowState::Unmodified, {T("01"), T("clerk"), T("N")}, {}});
  level.Rows.push_back(TZEKPacketRow{TZEKRowState::Modified, {U, U, T("A")}, {}});
  EXPECT_TRUE(Contains(ErrorOf([&] { SetData("", level, "ZEK_USER"); }), "无权"));
  EXPECT_EQ(ErrorOf([&] { ExecSQL("", "UPDATE ZEK_USER SET USERLEVEL = 'A'"); }), kLocalAdminOnlyMessage);
  EXPECT_EQ(Text("SELECT USERLEVEL FROM ZEK_USER WHERE USERCODE = 'clerk'"), "N");

  // A token that is not the server's opens nothing.
  client_.Environment().SetText(2, std::string(64, 'A'));
  EXPECT_EQ(ErrorOf([&] { Query("", "SELECT USERCODE FROM ZEK_USER"); }), kNoSessionMessage);
}

class GuardedRemote : public Guarded {
protected:
  GuardedRemote() : Guarded([](TZEKAppServerOptions& o) { o.login.loopbackIsRemote = true; }) {}
};

TEST_F(GuardedRemote, FromAnotherMachineTheTokenOpensNothing) {
  client_.Environment().SetText(2, ZEKReadLocalAdminToken(server_.Port()));
  EXPECT_EQ(ErrorOf([&] { Query("", "SELECT USERCODE FROM ZEK_USER"); }), kNoSessionMessage);
}

// ---------------------------------------------------------------- memory and frames

// A change set of rows without fields: one byte a row, tiny once compressed; decoded it
// took over a hundred bytes of memory a row.
std::string ChangeSetBomb(size_t rows) {
  std::string b = "ZEKP";
  b += '\x01';
  b += '\x00';
  b += '\x01';       // change set
  b.append(2, '\0');  // no fields
  for (int i = 0; i < 4; ++i) b += static_cast<char>((rows >> (8 * i)) & 0xFF);
  b.append(rows, '\0');  // unmodified rows
  return b;
}

TEST(PacketMemory, RowsCostingFarMoreThanTheirBytesAreRefused) {
  EXPECT_THROW(ZEKDecodePacket(ChangeSetBomb(4u << 20)), EZEKPacketError);
  // A change set of ordinary rows of the same size still decodes.
  TZEKPacket p;
  p.ChangeSet = true;
  p.Fields = {TZEKFieldDef("CODE", TZEKFieldType::String).Key(), TZEKFieldDef("NAME", TZEKFieldType::String)};
  for (int i = 0; i < 100000; ++i)
    p.Rows.push_back(TZEKPacketRow{TZEKRowState::Inserted, {T("C" + std::to_string(i)), T(std::string(40, 'n'))}, {}});
  const std::string bytes = ZEKEncodePacket(p);
  EXPECT_GT(bytes.size(), 4u << 20);
  EXPECT_EQ(ZEKDecodePacket(bytes).Rows.size(), 100000u);
}

TEST_F(Guarded, AChangeSetBombIsAnErrorReplyAndTheConnectionGoesOn) {
  const std::string ctx = LogIn("clerk");
  TTPDBPipe pipe(&client_);
  const std::string message =
      ErrorOf([&] { pipe.SetData(ctx, TqxVariant::ByteArray(ChangeSetBomb(4u << 20)), "ZEK_ORDER_SHOW"); });
  EXPECT_TRUE(Contains(message, "ZEK_ORDER_SHOW")) << message;
  EXPECT_EQ(Query(ctx, "SELECT ORDERCODE FROM ZEK_ORDER_SHOW").Rows.size(), 1u);
}

// A change set of well-formed rows that decode to about ten times their bytes: within what
// a packet may take for its size, but far more than its connection has left once the message
// itself is counted.
std::string SparseChangeSet(size_t bytes) {
  std::vector<TZEKFieldDef> fields;
  for (int i = 0; i < 6; ++i) fields.emplace_back("F" + std::to_string(i), TZEKFieldType::Integer);
  std::string out;
  TZEKPacketWriter w(out, fields);
  while (out.size() < bytes) {
    w.BeginRow();
    for (int i = 0; i < 6; ++i) {
      if (i % 2) w.NullCell();
      else w.IntegerCell(TZEKFieldType::Integer, i);
    }
  }
  w.Finish();
  out[6] = '\x01';  // a change set of unmodified rows
  return out;
}

class Budgeted : public Guarded {
protected:
  Budgeted() : Guarded([](TZEKAppServerOptions& o) { o.limits.connectionMemory = size_t{64} << 20; }) {}
};

TEST_F(Budgeted, AChangeSetDecodesToNoMoreThanItsConnectionHasLeft) {
  const std::string ctx = LogIn("clerk");
  const std::string sparse = SparseChangeSet(size_t{12} << 20);
  // On its own the packet may decode: it stays within what a packet of its size may take.
  const size_t rows = ZEKDecodePacket(sparse).Rows.size();
  EXPECT_GT(rows * (sizeof(TZEKPacketRow) + 6 * sizeof(TZEKValue)), size_t{64} << 20);
  TTPDBPipe pipe(&client_);
  const auto start = std::chrono::steady_clock::now();
  const std::string message =
      ErrorOf([&] { pipe.SetData(ctx, TqxVariant::ByteArray(sparse), "ZEK_ORDER_SHOW"); });
  EXPECT_TRUE(Contains(message, "数据包的行数超过其大小所能容纳的")) << message;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_EQ(Query(ctx, "SELECT ORDERCODE FROM ZEK_ORDER_SHOW").Rows.size(), 1u);
  EXPECT_TRUE(Eventually([&] { return server_.Server().Broker().RequestMemory() == 0; }));
}

// A change set of many short rows: tiny once compressed, and each of its rows takes several
// blocks when decoded (the row's cells, its text, the entry it is paired into).
std::string ManyShortRowsChangeSet(size_t rows) {
  TZEKPacket p;
  p.ChangeSet = true;
  p.Fields = {TZEKFieldDef("NOTE", TZEKFieldType::String, 40)};
  p.Rows.reserve(rows);
  for (size_t i = 0; i < rows; ++i)
    p.Rows.push_back(TZEKPacketRow{TZEKRowState::Inserted, {T("a note of twenty byte")}, {}});
  return ZEKEncodePacket(p);
}

// The decoding of a change set counts what its rows really take: within what was counted for
// the message it decoded to several times what its connection had left.
TEST_F(Budgeted, AChangeSetIsCountedForWhatItsRowsReallyTake) {
  const std::string ctx = LogIn("clerk");
  const std::string changes = ManyShortRowsChangeSet(400000);
  TTPDBPipe pipe(&client_);
  const std::string message =
      ErrorOf([&] { pipe.SetData(ctx, TqxVariant::ByteArray(changes), "ZEK_NO_SUCH_TABLE"); });
  EXPECT_TRUE(Contains(message, "数据包的行数超过其大小所能容纳的")) << message;
  EXPECT_TRUE(Eventually([&] { return server_.Server().Broker().RequestMemory() == 0; }));
  // A change set of the same rows that fits what is left is decoded (and then told what is wrong).
  const std::string fewer =
      ErrorOf([&] { pipe.SetData(ctx, TqxVariant::ByteArray(ManyShortRowsChangeSet(40000)), "ZEK_NO_SUCH_TABLE"); });
  EXPECT_TRUE(Contains(fewer, "表 ZEK_NO_SUCH_TABLE 不存在")) << fewer;
}

// A value longer than the answer may hold (three copies of it within what the connection has
// left) is refused before SQLite loads it; the connection goes on.
TEST_F(Budgeted, AValueTooLongForTheAnswerIsRefusedBeforeItIsLoaded) {
  const std::string ctx = LogIn("clerk");
  server_.Exec("CREATE TABLE ZEK_TEST_NOTE (CODE VARCHAR(8), NOTE BLOB);"
               "INSERT INTO ZEK_TEST_NOTE VALUES ('N1', zeroblob(40000000));");
  sqlite3_memory_highwater(1);
  const sqlite3_int64 before = sqlite3_memory_used();
  const std::string message = ErrorOf([&] { Query(ctx, "SELECT CODE, NOTE FROM ZEK_TEST_NOTE"); });
  const sqlite3_int64 loaded = sqlite3_memory_highwater(0) - before;
  EXPECT_TRUE(Contains(message, "查询结果超过允许的大小")) << message;
  EXPECT_LT(loaded, sqlite3_int64{8} << 20);
  EXPECT_EQ(Query(ctx, "SELECT CODE, length(NOTE) AS N FROM ZEK_TEST_NOTE").Rows.size(), 1u);
  EXPECT_TRUE(Eventually([&] { return server_.Server().Broker().RequestMemory() == 0; }));
}

// 24 MB that compress badly: far more than the socket buffers hold.
const std::string kLargeAnswer =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 24) "
    "SELECT randomblob(1000000) AS B FROM n";

// Answers count against the server's request memory until they are sent: one waiting for a
// reader that does not read keeps its share, and another large answer is refused meanwhile.
class Answering : public Guarded {
protected:
  Answering()
      : Guarded([](TZEKAppServerOptions& o) {
          o.limits.connectionMemory = size_t{128} << 20;
          o.limits.totalMemory = size_t{128} << 20;
        }) {}
};

TEST_F(Answering, AnAnswerKeepsItsShareUntilItIsSent) {
  const std::string ctx = LogIn("clerk");
  auto slow = std::make_unique<zek::testing::TZEKTestClerk>(server_.Port(), "clerk", "pw");
  slow->SendQueryUnread(kLargeAnswer);
  auto& broker = server_.Server().Broker();
  EXPECT_TRUE(Eventually([&] { return broker.RequestMemory() >= TZEKAnswerBudget::kCopies * 24000000; }, 20s));

  const std::string refused = ErrorOf([&] { Query(ctx, kLargeAnswer); });
  EXPECT_TRUE(Contains(refused, "查询结果超过目前允许的大小")) << refused;
  EXPECT_TRUE(Contains(refused, "请稍后再试")) << refused;
  EXPECT_EQ(Query(ctx, "SELECT 1 AS X").Rows.size(), 1u);

  slow.reset();  // the reader leaves: its answer's share is given back
  EXPECT_TRUE(Eventually([&] { return broker.RequestMemory() == 0; }, 20s));
  EXPECT_EQ(Query(ctx, kLargeAnswer).Rows.size(), 24u);
}

// What a large answer leaves for the next one goes back to the system once large answers stop.
TEST_F(Answering, RoomsKeptForLargeAnswersGoBackOnceTheyStop) {
  const std::string ctx = LogIn("clerk");
  server_.Exec("CREATE TABLE ZEK_TEST_NOTE (CODE VARCHAR(8), NOTE BLOB);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8) "
               "INSERT INTO ZEK_TEST_NOTE SELECT 'N' || i, randomblob(1000000) FROM n;");
  EXPECT_EQ(Query(ctx, "SELECT CODE, NOTE FROM ZEK_TEST_NOTE").Rows.size(), 8u);
  EXPECT_TRUE(Eventually([] { return TqxMessageRooms::Kept() >= 8000000; }, 20s));
  EXPECT_TRUE(Eventually([] { return TqxMessageRooms::Kept() == 0; }, 20s));
  EXPECT_EQ(server_.Server().Broker().RequestMemory(), 0u);
}

// Memory goes back after a quiet time, but never from under a request being served: one
// still answering (here to a reader that does not read) keeps the trim waiting past the
// quiet time, and it comes once that request has ended.
class Trimming : public Guarded {
protected:
  Trimming() : Guarded([](TZEKAppServerOptions& o) { o.limits.roomsQuiet = 200ms; }) {}
};

TEST_F(Trimming, NoTrimWhileARequestIsBeingServed) {
  auto& broker = server_.Server().Broker();
  const std::string ctx = LogIn("clerk");
  auto slow = std::make_unique<zek::testing::TZEKTestClerk>(server_.Port(), "clerk", "pw");
  slow->SendQueryUnread(kLargeAnswer);
  EXPECT_TRUE(Eventually([&] { return broker.RequestMemory() >= TZEKAnswerBudget::kCopies * 24000000; }, 20s));

  // Another large answer wants a trim once it has been sent.
  const size_t trims = broker.Trims();
  EXPECT_EQ(Query(ctx, kLargeAnswer).Rows.size(), 24u);
  std::this_thread::sleep_for(5 * server_.Server().Options().limits.roomsQuiet);
  EXPECT_EQ(broker.Trims(), trims);

  slow.reset();  // the reader leaves: its request ends
  EXPECT_TRUE(Eventually([&] { return broker.Trims() > trims; }, 20s));
  EXPECT_EQ(Query(ctx, "SELECT 1 AS X").Rows.size(), 1u);
}

// Whether the server closed the connection within the time.
bool ClosedByServer(TqxTcpConnection& c, std::chrono::milliseconds within) {
  if (!c.WaitReadable(within)) return false;
  // The server's farewell (an empty frame's header), then the close.
  TqxFrameHeader farewell;
  try {
    c.ReadExact(&farewell, sizeof farewell);
    char byte;
    c.ReadExact(&byte, 1);
  } catch (const EqxSocketError&) {
    return true;
  }
  return false;
}

class Limited : public Guarded {
protected:
  explicit Limited(size_t connectionMemory = 1u << 20)
      : Guarded([connectionMemory](TZEKAppServerOptions& o) {
          o.limits.maxConnections = 3;
          o.limits.loginRoom = 0;  // three in all, logged in or not
          o.limits.preSessionFrameBytes = 4096;
          o.limits.frameTimeout = 300ms;
          o.limits.noSessionIdle = 300ms;
          o.limits.replyTimeout = 300ms;
          o.clientWriteTimeoutMs = 200;
          o.limits.connectionMemory = connectionMemory;
        }) {}

  // A connected socket that has sent nothing.
  std::unique_ptr<TqxTcpConnection> Peer() {
    auto c = std::make_unique<TqxTcpConnection>();
    c->Connect("127.0.0.1", server_.Port());
    return c;
  }
};

TEST_F(Limited, BeforeASessionOnlySmallFramesAreTaken) {
  const std::string big = "SELECT '" + std::string(8000, 'x') + "' AS X";
  EXPECT_EQ(ErrorOf([&] { Query("", big); }), kQxCannotConnect);  // closed before it is inflated
  const std::string ctx = LogIn("clerk");
  EXPECT_EQ(Query(ctx, big).Rows.size(), 1u);
}

TEST_F(Limited, AConnectionBeyondTheCapIsRefusedAndTheOthersAreServed) {
  std::vector<std::unique_ptr<TqxORBClient>> clients;
  std::string ctx;
  for (int i = 0; i < 3; ++i) {
    auto& c = clients.emplace_back(std::make_unique<TqxORBClient>());
    c->SetHost("127.0.0.1");
    c->SetPort(server_.Port());
    TqxTypedProxy login(c.get(), ILogin::kInterfaceName);
    ctx = login.Call<std::string>("Login", std::string("01"), std::string("clerk"), std::string("pw"), std::string());
  }
  auto fourth = Peer();
  EXPECT_TRUE(ClosedByServer(*fourth, 2s));
  EXPECT_EQ(server_.Server().Broker().ConnectionCount(), 3u);
  // The three go on; when one leaves, its place is free at once.
  TTPDBPipe pipe(clients[1].get());
  std::string bytes;
  EXPECT_TRUE(pipe.GetData(ctx, "SELECT 1 AS X").TryGetBytes(bytes));
  clients[0]->SetActive(false);
  EXPECT_TRUE(Eventually([&] { return server_.Server().Broker().ConnectionCount() == 2; }));
  auto fifth = Peer();
  EXPECT_FALSE(ClosedByServer(*fifth, 100ms));
}

TEST_F(Limited, SlowAndSilentPeersAreClosedButASessionsIdleConnectionStays) {
  auto silent = Peer();
  auto slow = Peer();
  slow->WriteAll("QXTP", 4);  // half a header, then nothing
  EXPECT_TRUE(ClosedByServer(*silent, 3s));
  EXPECT_TRUE(ClosedByServer(*slow, 3s));

  const std::string ctx = LogIn("clerk");
  std::this_thread::sleep_for(700ms);
  EXPECT_FALSE(client_.Connection().WaitReadable(0ms));  // nothing came: not closed
  EXPECT_EQ(Query(ctx, "SELECT 1 AS X").Rows.size(), 1u);
}

// Room for an answer larger than the socket buffers hold.
class LimitedWithRoom : public Limited {
protected:
  LimitedWithRoom() : Limited(size_t{128} << 20) {}
};

TEST_F(LimitedWithRoom, AReplyThePeerDoesNotReadIsAbandoned) {
  const std::string ctx = LogIn("clerk");
  // About 16 MB of answer that compresses badly: far more than the socket buffers hold.
  TTPDBPipe pipe(&client_);
  TqxDataBuffer& b = pipe.PrepareCall(ITPDBPipe::kInterfaceName, "GetData");
  b.WriteString(ctx);
  b.WriteString(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 16) "
      "SELECT randomblob(1000000) AS B FROM n");
  pipe.SendCall();
  EXPECT_TRUE(Eventually([&] { return server_.Server().Broker().ConnectionCount() == 0; }, 10s));
}

// A request counted over the connection's memory is refused before its body is read; the
// server serves on, and what requests hold is given back.
TEST_F(Limited, ARequestOverTheConnectionsMemoryIsRefusedUnread) {
  const std::string ctx = LogIn("clerk");
  std::string text;
  for (unsigned i = 0; text.size() < 600000; ++i) text += std::to_string(i * 2654435761u);
  EXPECT_EQ(ErrorOf([&] { Query(ctx, "SELECT '" + text + "' AS X"); }), kQxCannotConnect);
  const std::string again = LogIn("clerk");
  EXPECT_EQ(Query(again, "SELECT '" + text.substr(0, 100000) + "' AS X").Rows.size(), 1u);
  EXPECT_TRUE(Eventually([&] { return server_.Server().Broker().RequestMemory() == 0; }));
}

// Connections without a session: few from one address, and never the room of the logged-in.
class Crowded : public Guarded {
protected:
  Crowded()
      : Guarded([](TZEKAppServerOptions& o) {
          o.limits.maxConnections = 6;
          o.limits.maxNoSessionConnections = 4;
          o.limits.maxNoSessionPerAddress = 2;
          o.limits.sessionIdle = 400ms;
          o.limits.sessionCheck = 50ms;
          o.limits.noSessionIdle = 300ms;
        }) {}

  // A connected socket from this loopback address that has sent nothing.
  std::unique_ptr<TqxTcpConnection> PeerFrom(const char* address) {
    return zek::testing::ZEKPeerFrom(address, server_.Port());
  }
};

TEST_F(Crowded, PeersWithoutASessionAreCappedPerAddressAndLeaveRoomForLogins) {
  auto a1 = PeerFrom("127.0.0.2"), a2 = PeerFrom("127.0.0.2");
  std::this_thread::sleep_for(100ms);  // both wait for a request now
  auto a3 = PeerFrom("127.0.0.2");  // a third from one address: the one waiting longest there gives way
  EXPECT_TRUE(ClosedByServer(*a1, 2s));
  EXPECT_FALSE(ClosedByServer(*a3, 50ms));
  auto b1 = PeerFrom("127.0.0.3"), b2 = PeerFrom("127.0.0.3");
  // Four without a session are all there may be: the one waiting longest gives way.
  auto c1 = PeerFrom("127.0.0.4");
  EXPECT_TRUE(ClosedByServer(*a2, 2s));
  EXPECT_FALSE(ClosedByServer(*c1, 50ms));
  // The clerk gets in, and the logged-in workstation takes none of their room.
  const std::string ctx = LogIn("clerk");
  EXPECT_EQ(Query(ctx, "SELECT 1 AS X").Rows.size(), 1u);
  EXPECT_TRUE(ClosedByServer(*a3, 2s));
  EXPECT_FALSE(ClosedByServer(*b1, 50ms));
}

// A box office behind one address: silent peers from that address never keep its
// workstations from logging in, nor reset them once they have.
TEST_F(Crowded, SilentPeersOfAnAddressNeverKeepItsWorkstationsOut) {
  auto s1 = PeerFrom("127.0.0.1"), s2 = PeerFrom("127.0.0.1");
  std::this_thread::sleep_for(100ms);  // both wait for a request now
  const std::string ctx = LogIn("clerk");
  EXPECT_EQ(Query(ctx, "SELECT 1 AS X").Rows.size(), 1u);
  std::vector<std::unique_ptr<TqxTcpConnection>> more;
  for (int i = 0; i < 6; ++i) more.push_back(PeerFrom("127.0.0.1"));
  EXPECT_EQ(Query(ctx, "SELECT 2 AS X").Rows.size(), 1u);
  EXPECT_EQ(server_.Server().Login().Throttle().UserFailures("01", "clerk"), 0);
}

// Peers without a session from many addresses, each well under its share, are held by the
// accept thread until a request of theirs has come: no thread each, and a clerk logs in
// and is served while they stay.
TEST_F(Guarded, SilentPeersFromManyAddressesGetNoThreadAndLoginsGetIn) {
  const size_t threads = zek::testing::ZEKThreadCount();
  std::vector<std::unique_ptr<TqxTcpConnection>> silent;
  for (int i = 0; i < 200; ++i)
    silent.push_back(zek::testing::ZEKPeerFrom("127.0." + std::to_string(1 + i / 100) + "." + std::to_string(2 + i % 100),
                                               server_.Port()));
  EXPECT_TRUE(Eventually([&] { return server_.Server().Broker().ConnectionCount() == silent.size(); }));
  EXPECT_LT(zek::testing::ZEKThreadCount(), threads + 10);
  const std::string ctx = LogIn("clerk");
  EXPECT_EQ(Query(ctx, "SELECT 1 AS X").Rows.size(), 1u);
  EXPECT_EQ(server_.Server().Broker().ConnectionCount(), silent.size() + 1);
  for (auto& peer : silent) EXPECT_FALSE(peer->WaitReadable(0ms));  // none was closed
}

// Memory goes back once every connection has gone, also when the last to go was a peer that
// waited in the accept thread's poll.
TEST_F(Guarded, MemoryGoesBackWhenTheLastToLeaveNeverSentARequest) {
  auto& broker = server_.Server().Broker();
  auto silent = zek::testing::ZEKPeerFrom("127.0.1.2", server_.Port());
  EXPECT_TRUE(Eventually([&] { return broker.ConnectionCount() == 1; }));
  const size_t threads = zek::testing::ZEKThreadCount();
  EXPECT_EQ(Query(LogIn("clerk"), "SELECT 1 AS X").Rows.size(), 1u);
  client_.SetActive(false);  // the workstation leaves, its thread with it; the silent peer stays
  EXPECT_TRUE(Eventually([&] { return broker.ConnectionCount() == 1 && zek::testing::ZEKThreadCount() <= threads; }, 20s));
  const size_t trims = broker.Trims();
  silent.reset();
  EXPECT_TRUE(Eventually([&] { return broker.ConnectionCount() == 0 && broker.Trims() > trims; }, 20s));
}

// Peers that called without logging in wait for their next request without a thread, as
// they waited for their first, and are served again on the same connection when they call.
class Churned : public Guarded {
protected:
  Churned() : Guarded([](TZEKAppServerOptions& o) { o.limits.maxNoSessionPerAddress = 1000; }) {}
};

TEST_F(Churned, PeersRefusedForWantOfASessionWaitWithoutAThread) {
  const size_t threads = zek::testing::ZEKThreadCount();
  std::vector<std::unique_ptr<TqxORBClient>> peers;
  for (int i = 0; i < 100; ++i) {
    auto& c = peers.emplace_back(std::make_unique<TqxORBClient>());
    c->SetHost("127.0.0.1");
    c->SetPort(server_.Port());
    EXPECT_EQ(ErrorOf([&] { TTPDBPipe(c.get()).GetData("", "SELECT 1 AS X"); }), kNoSessionMessage);
  }
  EXPECT_TRUE(Eventually([&] { return zek::testing::ZEKThreadCount() < threads + 10; }));
  EXPECT_EQ(server_.Server().Broker().ConnectionCount(), peers.size());
  TqxTypedProxy login(peers[7].get(), ILogin::kInterfaceName);
  const std::string ctx =
      login.Call<std::string>("Login", std::string("01"), std::string("clerk"), std::string("pw"), std::string());
  std::string bytes;
  EXPECT_TRUE(TTPDBPipe(peers[7].get()).GetData(ctx, "SELECT 1 AS X").TryGetBytes(bytes));
  EXPECT_EQ(server_.Server().Broker().ConnectionCount(), peers.size());  // the same connections
}

// A first request larger than the read-ahead (packed, still under the size a peer without a
// session may send) is handed to its thread with what has come, and answered.
TEST_F(Guarded, AFirstRequestLargerThanTheReadAheadIsAnswered) {
  std::string text;
  for (unsigned i = 0; text.size() < 56000; ++i) text += std::to_string(i * 2654435761u);
  EXPECT_EQ(ErrorOf([&] { Query("", "SELECT '" + text + "' AS X"); }), kNoSessionMessage);
}

// One login's token on many connections: a workstation's few are served, no more; the
// user's sessions together likewise; everybody else logs in.
class Capped : public Guarded {
protected:
  Capped()
      : Guarded([](TZEKAppServerOptions& o) {
          o.login.maxConnectionsPerSession = 3;
          o.login.maxConnectionsPerUser = 4;
        }) {}

  std::unique_ptr<TqxORBClient> Station(const std::string& token = {}) {
    auto c = std::make_unique<TqxORBClient>();
    c->SetHost("127.0.0.1");
    c->SetPort(server_.Port());
    if (!token.empty()) c->Environment().SetText(2, token);
    return c;
  }
  static std::string Call(TqxORBClient& c, const std::string& ctx) {
    return ErrorOf([&] { TTPDBPipe(&c).GetData(ctx, "SELECT 1 AS X"); });
  }
};

// Logged-in workstations filling every place leave the login room free: another user
// still logs in.
class Full : public Guarded {
protected:
  Full()
      : Guarded([](TZEKAppServerOptions& o) {
          o.limits.maxConnections = 3;
          o.limits.loginRoom = 1;
        }) {}
};

TEST_F(Full, LoggedInConnectionsLeaveRoomForALogin) {
  std::vector<std::unique_ptr<TqxORBClient>> clients;
  for (const char* user : {"clerk", "clerk", "boss"}) {
    auto& c = clients.emplace_back(std::make_unique<TqxORBClient>());
    c->SetHost("127.0.0.1");
    c->SetPort(server_.Port());
    TqxTypedProxy login(c.get(), ILogin::kInterfaceName);
    const std::string ctx =
        login.Call<std::string>("Login", std::string("01"), std::string(user), std::string("pw"), std::string());
    // The server counts a connection as logged in when it next waits for a request: one
    // served after the login shows it has.
    EXPECT_NO_THROW(TTPDBPipe(c.get()).GetData(ctx, "SELECT 1 AS X"));
  }
  EXPECT_EQ(server_.Server().Broker().ConnectionCount(), 3u);
  EXPECT_NO_THROW(LogIn("lead"));
}

TEST_F(Capped, OneLoginIsServedOnAFewConnectionsOnly) {
  const std::string ctx = LogIn("clerk");
  const std::string token = client_.Environment().Text(2);
  std::vector<std::unique_ptr<TqxORBClient>> same;
  for (int i = 0; i < 3; ++i) same.push_back(Station(token));
  EXPECT_EQ(Call(*same[0], ctx), "(no error)");
  EXPECT_EQ(Call(*same[1], ctx), "(no error)");
  EXPECT_EQ(Call(*same[2], ctx), kTooManyConnectionsMessage);
  EXPECT_EQ(server_.Server().Login().Connections().CountOf(token), 3u);
  // A connection that goes gives its place back.
  same[0]->SetActive(false);
  EXPECT_TRUE(Eventually([&] { return Call(*same[2], ctx) == "(no error)"; }, 3s));
  // The user's other session shares the user's room: one more connection, then no more.
  auto second = Station();
  TqxTypedProxy login(second.get(), ILogin::kInterfaceName);
  EXPECT_NO_THROW(login.Call<std::string>("Login", std::string("01"), std::string("clerk"), std::string("pw"), std::string()));
  auto third = Station();
  TqxTypedProxy again(third.get(), ILogin::kInterfaceName);
  EXPECT_EQ(ErrorOf([&] {
              again.Call<std::string>("Login", std::string("01"), std::string("clerk"), std::string("pw"), std::string());
            }),
            kTooManyConnectionsMessage);
  // Everybody else is served.
  auto boss = Station();
  TqxTypedProxy bossLogin(boss.get(), ILogin::kInterfaceName);
  const std::string bossCtx =
      bossLogin.Call<std::string>("Login", std::string("01"), std::string("boss"), std::string("pw"), std::string());
  EXPECT_EQ(Call(*boss, bossCtx), "(no error)");
}

// A logged-in connection idle too long, or whose session ended, is closed; the workstation
// connects again at its next call, with its session where it still lives.
TEST_F(Crowded, IdleAndSessionlessConnectionsOfWorkstationsAreClosed) {
  const std::string ctx = LogIn("clerk");
  EXPECT_TRUE(Eventually([&] { return server_.Server().Broker().ConnectionCount() == 0; }, 3s));
  EXPECT_EQ(Query(ctx, "SELECT 1 AS X").Rows.size(), 1u);  // connected again, same session
  EXPECT_EQ(server_.Server().Broker().ConnectionCount(), 1u);
  server_.Server().Login().Sessions().Close(client_.Environment().Text(2));
  EXPECT_TRUE(Eventually([&] { return server_.Server().Broker().ConnectionCount() == 0; }, 2s));
  EXPECT_EQ(ErrorOf([&] { Query(ctx, "SELECT 1 AS X"); }), kNoSessionMessage);
}

// A session that ends leaves no connection open behind it, at once rather than at the next
// look; a call that crosses the close is told that it has no session, never that the server
// cannot be reached, and a login right after a logout gets in.
TEST_F(Guarded, ConnectionsOfAnEndedSessionCloseAtOnceAndTheNextCallLearnsWhy) {
  std::string ctx = LogIn("clerk");
  server_.Server().Login().Sessions().Close(client_.Environment().Text(2));
  EXPECT_TRUE(Eventually([&] { return server_.Server().Broker().ConnectionCount() == 0; }, 2s));
  EXPECT_EQ(ErrorOf([&] { Query(ctx, "SELECT 1 AS X"); }), kNoSessionMessage);

  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    ctx = LogIn("clerk");
    EXPECT_EQ(Query(ctx, "SELECT 1 AS X").Rows.size(), 1u);
    if (round % 2 == 0) {
      server_.Server().Login().Sessions().Close(client_.Environment().Text(2));  // dropped
      EXPECT_EQ(ErrorOf([&] { Query(ctx, "SELECT 1 AS X"); }), kNoSessionMessage);
    } else {
      TqxTypedProxy login(&client_, ILogin::kInterfaceName);
      login.Call<void>("Logout", ctx);  // the next round's login crosses the close
    }
  }
  EXPECT_TRUE(Eventually([&] { return server_.Server().Broker().ConnectionCount() == 0; }, 2s));
}

TEST_F(Limited, AWriteStopsWellBeforeTheOthersBusyTimeOut) {
  const std::string ctx = LogIn("clerk");
  const auto start = std::chrono::steady_clock::now();
  const std::string message = ErrorOf([&] {
    ExecSQL(ctx,
            "UPDATE ZEK_ORDER_SHOW SET INVOICEHEAD = (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
            "WHERE i < 100000000) SELECT COUNT(*) FROM n)");
  });
  EXPECT_TRUE(Contains(message, "超时")) << message;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// Four megabytes of empty variants would take twelve times that once decoded: the request is
// refused with a message and the connection goes on.
TEST_F(Guarded, AVariantArrayThatWouldOutgrowItsMessageIsRefused) {
  const std::string ctx = LogIn("clerk");
  TqxTypedProxy copy(&client_, "ICopyProduct");
  TqxDataBuffer& b = copy.PrepareCall("ICopyProduct", "CopyProduct");
  b.WriteString(ctx);
  b.WriteString("P1");
  const uint32_t n = 1000000;
  b.WriteInteger(0x200C);  // an array of variants
  b.WriteWord(1);
  b.WriteWord(0);
  b.WriteLongWord(16);
  b.WriteLongWord(n);
  b.WriteInteger(0);
  const std::string empties(size_t{n} * 4, '\0');
  b.WriteRaw(empties.data(), empties.size());
  copy.SendCall();
  EXPECT_EQ(ErrorOf([&] { copy.ReadReply(); }), EqxDecodeMemoryError().what());
  EXPECT_EQ(Query(ctx, "SELECT 1 AS X").Rows.size(), 1u);
}

class LongQueries : public Guarded {
protected:
  LongQueries() : Guarded([](TZEKAppServerOptions& o) { o.clientStatementTimeoutMs = 4000; }) {}
};

// Two runaway reads of one account run on; a third query of that account waits for them,
// another clerk's is served.
TEST_F(LongQueries, AnAccountRunsAtMostTwoLongQueriesAtOnce) {
  const std::string runaway = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000000000) "
                              "SELECT COUNT(*) AS C FROM n";
  std::atomic<int> stopped{0};
  std::vector<std::thread> runaways;
  for (int i = 0; i < 2; ++i)
    runaways.emplace_back([&] {
      TqxORBClient c;
      c.SetHost("127.0.0.1");
      c.SetPort(server_.Port());
      TqxTypedProxy login(&c, ILogin::kInterfaceName);
      const std::string ctx =
          login.Call<std::string>("Login", std::string("01"), std::string("clerk"), std::string("pw"), std::string());
      TTPDBPipe pipe(&c);
      if (Contains(ErrorOf([&] { pipe.GetData(ctx, runaway); }), "超时")) ++stopped;
    });
  const std::string clerk = LogIn("clerk");
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(Contains(ErrorOf([&] { Query(clerk, "SELECT 1 AS X"); }), "查询运行了很久"));
  TqxORBClient other;
  other.SetHost("127.0.0.1");
  other.SetPort(server_.Port());
  TqxTypedProxy login(&other, ILogin::kInterfaceName);
  const std::string boss =
      login.Call<std::string>("Login", std::string("01"), std::string("boss"), std::string("pw"), std::string());
  std::string bytes;
  EXPECT_TRUE(TTPDBPipe(&other).GetData(boss, "SELECT 1 AS X").TryGetBytes(bytes));
  for (auto& t : runaways) t.join();
  EXPECT_EQ(stopped.load(), 2);
  EXPECT_EQ(Query(clerk, "SELECT 1 AS X").Rows.size(), 1u);  // once they ended
}

// What the codec says in English reaches the clerk in Chinese.
TEST_F(Guarded, ACodecErrorReachesTheClerkInChinese) {
  const std::string ctx = LogIn("clerk");
  TqxTypedProxy pipe(&client_, ITPDBPipe::kInterfaceName);
  TqxDataBuffer& b = pipe.PrepareCall(ITPDBPipe::kInterfaceName, "GetData");
  b.WriteString(ctx);  // and no query
  pipe.SendCall();
  EXPECT_EQ(ErrorOf([&] { pipe.ReadReply(); }), "消息不完整或格式不对, 无法读取");
  EXPECT_EQ(Query(ctx, "SELECT 1 AS X").Rows.size(), 1u);
}

// What the data codec finds wrong in a change set reaches the clerk as a Chinese sentence,
// with no English in it.
TEST_F(Guarded, AChangeSetTheCodecRefusesIsToldInChinese) {
  const std::string ctx = LogIn("clerk");
  const std::string good = ZEKEncodePacket(PasswordChange("clerk", std::string(32, 'A')));
  std::string huge = ChangeSetBomb(64);
  huge.replace(9, 4, std::string("\xFF\xFF\xFF\x0F", 4));  // rows far beyond its bytes
  struct TCase {
    const char* what;
    std::string bytes;
    std::string detail;
  };
  const std::vector<TCase> cases = {
      {"cut short", good.substr(0, good.size() - 3), "数据包不完整"},
      {"more rows than its bytes hold", huge, "行数"},
      {"bytes after its end", good + "xyz", "数据包之后还有多余的字节"},
      {"not a packet", "hello world", "不是数据包"},
  };
  TTPDBPipe pipe(&client_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = ErrorOf([&] { pipe.SetData(ctx, TqxVariant::ByteArray(c.bytes), "ZEK_USER"); });
    EXPECT_TRUE(Contains(message, "保存表 ZEK_USER 失败: " + c.detail)) << message;
    EXPECT_EQ(message.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << message;
  }
}

TEST(ServerFrames, AnAnswerLargerThanAFrameIsAnErrorReplyAndTheConnectionGoesOn) {
  zek::testing::TZEKTestServer server;
  const size_t old = TqxTransport::MaxFrameSize();
  TqxTransport::SetMaxFrameSize(1u << 20);
  TqxORBClient client;
  client.SetPort(server.Port());
  TTPDBPipe pipe(&client);
  const std::string message = ErrorOf([&] {
    pipe.GetData("", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) "
                     "SELECT hex(randomblob(500000)) AS B FROM n");
  });
  std::string bytes;
  const bool goesOn = pipe.GetData("", "SELECT 1 AS X").TryGetBytes(bytes);
  TqxTransport::SetMaxFrameSize(old);
  EXPECT_TRUE(Contains(message, "超过允许的大小")) << message;
  EXPECT_TRUE(goesOn);
}

// ---------------------------------------------------------------- smaller

TEST_F(Guarded, ClientsSeeNoFilePathsOfTheServer) {
  const std::string ctx = LogIn("boss");
  for (const char* sql : {"PRAGMA database_list", "SELECT * FROM pragma_database_list", "PRAGMA temp_store_directory",
                          "SELECT file FROM pragma_database_list"}) {
    const std::string message = ErrorOf([&] { Query(ctx, sql); });
    EXPECT_TRUE(Contains(message, "不允许的操作")) << sql << ": " << message;
    EXPECT_FALSE(Contains(message, server_.Folder())) << sql;
  }
  EXPECT_EQ(Query(ctx, "PRAGMA user_version").Rows.size(), 1u);
}

TEST_F(Guarded, AFailedDatabaseOpenIsAnErrorReplyThatNamesNoFile) {
  // The file goes after the server started: a new connection's own open fails.
  std::filesystem::remove(server_.DbPath());
  const std::string message = ErrorOf([&] { LogIn("clerk"); });
  EXPECT_TRUE(Contains(message, "无法打开数据库")) << message;
  EXPECT_FALSE(Contains(message, server_.Folder())) << message;
}

TEST(ServerDatabase, AFullDiskIsReportedAsSuch) {
  zek::testing::TZEKTestServer server;
  server.Exec("CREATE TABLE ZEK_FILL (ID INTEGER PRIMARY KEY, V BLOB)");
  auto db = server.OpenDirect();
  db->Exec("PRAGMA max_page_count = 40");
  TZEKPacket p;
  p.ChangeSet = true;
  p.Fields = {TZEKFieldDef("ID", TZEKFieldType::Integer).Key(), TZEKFieldDef("V", TZEKFieldType::Blob)};
  for (int i = 1; i <= 200; ++i)
    p.Rows.push_back(TZEKPacketRow{TZEKRowState::Inserted, {TZEKValue::Int(i), TZEKValue::Blob(std::string(2000, 'x'))}, {}});
  const std::string message = ErrorOf([&] { ZEKApplyChangeSet(*db, "ZEK_FILL", p, TZEKCaller::Unguarded()); });
  EXPECT_TRUE(Contains(message, "full")) << message;
  EXPECT_FALSE(Contains(message, "rollback")) << message;
  TZEKStatement count(*db, "SELECT COUNT(*) FROM ZEK_FILL");
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(count.ColumnInt(0), 0);  // nothing half applied
}

// A disk that takes no more (here: the file size this process may write) reaches the clerk
// in Chinese words, not in SQLite's English ones.
TEST(ServerDatabase, AFullDiskReachesTheClerkInChinese) {
  zek::testing::TZEKTestServer server([](TZEKAppServerOptions& o) { o.login.requireSession = false; });
  server.Exec("CREATE TABLE ZEK_FILL (ID INTEGER PRIMARY KEY, V VARCHAR(4000))");
  TqxORBClient client;
  client.SetHost("127.0.0.1");
  client.SetPort(server.Port());
  // Rows of 40 KB until the disk is full.
  std::string message;
  {
    const zek::testing::TZEKFileSizeLimit full(server.DbPath(), 64 * 1024);
    for (int call = 0; call < 200 && message.empty(); ++call) {
      TZEKPacket p;
      p.ChangeSet = true;
      p.Fields = {TZEKFieldDef("ID", TZEKFieldType::Integer).Key(), TZEKFieldDef("V", TZEKFieldType::String, 4000)};
      for (int i = 1; i <= 10; ++i)
        p.Rows.push_back(TZEKPacketRow{TZEKRowState::Inserted, {TZEKValue::Int(call * 10 + i), T(std::string(4000, 'x'))}, {}});
      const std::string error = ErrorOf([&] { TTPDBPipe(&client).SetData("", Bytes(p), "ZEK_FILL"); });
      if (error != "(no error)") message = error;
    }
  }
  EXPECT_TRUE(Contains(message, "数据库错误: ")) << message;
  EXPECT_EQ(std::count_if(message.begin(), message.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }), 0)
      << message;
}

TEST(ServerDatabase, AReadOnlyDatabaseFileIsRefusedAtStart) {
  if (geteuid() == 0) GTEST_SKIP() << "the super-user writes read-only files";
  std::string path;
  {
    zek::testing::TZEKTestServer first;
    path = first.Folder() + "-ro.db";
    std::filesystem::copy_file(first.DbPath(), path);
  }
  chmod(path.c_str(), 0444);
  TZEKAppServerOptions o;
  o.dbPath = path;
  o.port = 0;
  EXPECT_THROW(TZEKAppServer server(o), EZEKServerError);
  std::filesystem::remove(path);
}

}  // namespace
