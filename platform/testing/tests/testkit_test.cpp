// The test kit itself: what it changes in the process comes back, the recording pipe notes
// what the server received and still answers, and the workstation logs in for real.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/files/programfolder.h"
#include "zek/foundation/qxTransport.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKCADBPipe2.h"
#include "zek/services/ZEKCAKernel.h"
#include "zek/testing/workstation.h"
#include "zek/ui/ZEKUIRuntime.h"

using namespace zek;

namespace {

// Tells an unset variable (nullopt) from one set to an empty text.
std::optional<std::string> ZekHome() {
  const char* value = std::getenv("ZEK_HOME");
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(TempProgramFolder, NamesTheProgramFolderAndGivesTheOldOneBack) {
  ::unsetenv("ZEK_HOME");
  std::string outer;
  {
    // Two nested folders show that each scope restores the value it found: the inner one gives
    // back the outer path, and the outer one gives back an unset variable.
    zek::testing::TZEKTempProgramFolder folder;
    outer = folder.path();
    EXPECT_EQ(ProgramFolder(), folder.path());
    {
      // Blanks, quotes and $( ) in the name would show up any step that passed the path through a
      // shell or split it.
      zek::testing::TZEKTempProgramFolder inner("prog dir $(x) 'y'");
      EXPECT_EQ(ZekHome(), inner.path());
      EXPECT_EQ(inner.Dir().filename(), "prog dir $(x) 'y'");
      inner.Write("sub/A.INI", "[s]\r\n");
      EXPECT_EQ(ReadFileWhole(ProgramPath("sub/A.INI")), "[s]\r\n");
      EXPECT_EQ(inner.Read("missing"), "<missing>");
    }
    EXPECT_EQ(ZekHome(), outer) << "the outer folder is the program folder again";
  }
  EXPECT_EQ(ZekHome(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(outer)) << "the folder went with its scope";
}

// The server is declared before the client scope because the scope needs its port; destruction
// runs the other way, so the client disconnects first.
class RecordingPipe : public ::testing::Test {
protected:
  void SetUp() override {
    // Exec opens the database directly, so creating the table adds nothing to the recorded calls.
    server.Exec("CREATE TABLE ZEK_TEST_ROW (CODE VARCHAR(4) PRIMARY KEY, NAME VARCHAR(20));"
                "INSERT INTO ZEK_TEST_ROW VALUES ('R1', '甲'), ('R2', '乙')");
  }
  // Reads through the data pipe, so each use adds one GetData call with the context "check" to the
  // log, which the counts in the tests include.
  std::string Names() {
    TZEKClientDataSet rows;
    rows.SetData(TCADBPipe().GetData("check", "SELECT NAME FROM ZEK_TEST_ROW ORDER BY CODE"));
    std::string out;
    for (rows.First(); !rows.Eof(); rows.Next()) out += rows.FieldByName("NAME").AsString() + ";";
    return out;
  }

  zek::testing::TZEKTestServer server{{}, true};
  zek::testing::TZEKBrokerClientScope client{server.Port()};
};

TEST_F(RecordingPipe, NotesEveryCallAndPassesItOn) {
  TCADBPipe pipe;
  TZEKClientDataSet rows;
  rows.SetData(pipe.GetData("ctx-1", "SELECT CODE, NAME FROM ZEK_TEST_ROW ORDER BY CODE"));
  ASSERT_EQ(rows.RecordCount(), 2);
  // The data set stands on its first row, R1, so the edit turns 甲 into 丙 and leaves R2 alone.
  rows.Edit();
  rows.FieldByName("NAME").SetAsString("丙");
  rows.Post();
  pipe.SetData("ctx-2", rows.Delta(), "ZEK_TEST_ROW");
  EXPECT_EQ(TCADBPipe2().ExecSQL("ctx-3", "DELETE FROM ZEK_TEST_ROW WHERE CODE = 'R2'"), 1);
  // R1 was renamed and R2 deleted, so one name is left.
  EXPECT_EQ(Names(), "丙;") << "every call reached the real pipe";

  const auto calls = server.Pipe().Calls();
  // GetData, SetData and ExecSQL from the test, then the GetData made by Names().
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].Method, "GetData");
  EXPECT_EQ(calls[0].Context, "ctx-1");
  EXPECT_EQ(calls[0].Text, "SELECT CODE, NAME FROM ZEK_TEST_ROW ORDER BY CODE");
  EXPECT_EQ(calls[1].Method, "SetData");
  EXPECT_EQ(calls[1].Context, "ctx-2");
  EXPECT_EQ(calls[1].Text, "ZEK_TEST_ROW");
  // The data set has not been reloaded since it was sent, so its delta can still be compared with
  // the recorded bytes.
  EXPECT_EQ(calls[1].Delta, rows.Delta());
  EXPECT_EQ(calls[2].Method, "ExecSQL");
  EXPECT_EQ(calls[2].Text, "DELETE FROM ZEK_TEST_ROW WHERE CODE = 'R2'");
  EXPECT_EQ(server.Pipe().Texts("ExecSQL"), std::vector<std::string>{"DELETE FROM ZEK_TEST_ROW WHERE CODE = 'R2'"});
  EXPECT_EQ(server.Pipe().Contexts("GetData"), (std::vector<std::string>{"ctx-1", "check"}));
}

TEST_F(RecordingPipe, ARefusedCallIsNotedAndStillFailsAndARestartKeepsRecording) {
  EXPECT_THROW(TCADBPipe2().ExecSQL("ctx", "DROP TABLE ZEK_TEST_ROW"), EqxRemoteException);
  // The refused statement is in the log, so the watch sees a call even when the pipe then rejects
  // it.
  EXPECT_EQ(server.Pipe().Texts(), std::vector<std::string>{"DROP TABLE ZEK_TEST_ROW"});
  EXPECT_EQ(Names(), "甲;乙;");

  const int port = server.Port();
  server.Stop();
  EXPECT_ANY_THROW(TCADBPipe().GetData("ctx", "SELECT 1 AS X"));
  // The two are the refused DROP and the GetData of Names(), both from before the stop.
  EXPECT_EQ(server.Pipe().Count(), 2u) << "a call to a stopped server arrives nowhere";
  server.Restart();
  EXPECT_EQ(server.Port(), port);
  // Emptied so that the count of 1 below can only come from the restarted server, which shows that
  // recording was installed again.
  server.Pipe().Clear();
  EXPECT_EQ(Names(), "甲;乙;") << "the same database on the same port";
  EXPECT_EQ(server.Pipe().Count(), 1u);
}

TEST(Workstation, LogsInThroughTheRuntimeAndPutsTheProcessBack) {
  // Taken while the clock still follows the system, for the comparison at the end.
  const QDateTime before = ZEKNow();
  ::setenv("ZEK_HOME", "/nonexistent/outer", 1);
  {
    zek::testing::TZEKWorkstation ws;
    EXPECT_EQ(ProgramFolder(), ws.Home().path());
    EXPECT_EQ(ClientRuntime().LoginContext().LoginUserCode(), kZEKDemoUserCode);
    EXPECT_EQ(ClientRuntime().LoginContext().LoginNodeCode(), kZEKDemoNodeCode);
    EXPECT_FALSE(ZEKBrokerClient().Environment().Text(2).empty()) << "the session token";
    // One session, from the login that the workstation makes when it starts.
    EXPECT_EQ(ws.Server().Server().Login().Sessions().Count(), 1u);
    EXPECT_FALSE(ws.Demo().logins.empty());

    EXPECT_EQ(ZEKNow(), zek::testing::ZEKTestNow());
    ws.AdvanceClock(1500);
    // The frozen clock moves only when told to, so exact equality holds: 10:00:00 becomes
    // 10:00:01.500.
    EXPECT_EQ(ZEKNow(), zek::testing::ZEKTestNow().addMSecs(1500));

    ws.LogIn("clerk");
    EXPECT_EQ(ClientRuntime().LoginContext().LoginUserCode(), "clerk");
    // A failed login must leave the earlier one in place, so the clerk is still the current user
    // afterwards.
    EXPECT_ANY_THROW(ws.LogIn("clerk", "wrong", kZEKDemoNodeCode));
    EXPECT_EQ(ClientRuntime().LoginContext().LoginUserCode(), "clerk");
    ws.LogOut();
    EXPECT_TRUE(ClientRuntime().LoginContext().LoginUserCode().empty());
    EXPECT_TRUE(ZEKBrokerClient().Environment().Text(2).empty());
  }
  // The variable had a value before the workstation, so this tells putting it back from merely
  // removing it.
  EXPECT_EQ(ZekHome(), "/nonexistent/outer");
  ::unsetenv("ZEK_HOME");
  EXPECT_TRUE(ClientRuntime().LoginContext().LoginUserCode().empty());
  EXPECT_FALSE(ZEKBrokerClient().Active());
  // A clock still frozen in May 2024 would read earlier than the system time taken at the start.
  EXPECT_GE(ZEKNow(), before) << "the clock follows the system again";
}

TEST(Workstation, WithSessionsOnTheServerTakesOnlyTheLoggedInUser) {
  zek::testing::TZEKWorkstationOptions options;
  options.Server = [](TZEKAppServerOptions& o) {
    o.login.requireSession = true;
    o.login.loopbackIsRemote = true;
  };
  options.LoginUser = "clerk";
  zek::testing::TZEKWorkstation ws(options);
  // Kept as text so the same context can be sent again after the logout; the session is then all
  // that differs between the accepted and the refused call.
  const std::string context = ClientRuntime().LoginContext().AsString();
  EXPECT_NO_THROW(TCADBPipe().GetData(context, "SELECT 1 AS X"));
  // The login leaves no entry in the pipe log, so the test's own call is the only one there.
  EXPECT_EQ(ws.Pipe().Contexts("GetData"), std::vector<std::string>{context});
  ws.LogOut();
  EXPECT_ANY_THROW(TCADBPipe().GetData(context, "SELECT 1 AS X"));
  EXPECT_EQ(ws.Pipe().Count(), 1u) << "the refused call never reached the pipe";
}

}  // namespace
