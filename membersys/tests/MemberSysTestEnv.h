#pragma once
// Test surroundings of the member-system package: a temporary program folder (ZEK_HOME)
// with MemberPrint_hotq, the application server in-process on a fresh SQLite file with the
// shell's broker client pointed at it, the client runtime's login, and the shell's message
// boxes recorded instead of shown. The package's SQL-pipe calls go to that server through
// the shell's TCADBPipe; a hook on the way only notes what was sent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zek/foundation/ZEKContext.h"
#include "zek/membersys/MemberSysShell.h"
#include "zek/membersys/uCoreMemberSys_WBN.h"
#include "zek/server/ZEKTestServer.h"
#include "zek/services/ZEKCAKernel.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/message_dialogs.h"

namespace zek::test {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline TZEKContext LoginContext(const std::string& nodeCode, const std::string& userCode = "U01") {
  TZEKContext context;
  context.SetLoginNodeCode(nodeCode);
  context.SetLoginUserCode(userCode);
  context.SetWorkingNodeCode(nodeCode);
  return context;
}

inline std::string ContextText(const std::string& nodeCode, const std::string& userCode = "U01") {
  return LoginContext(nodeCode, userCode).AsString();
}

// Makes this the client runtime's current login, as the shell does after a login.
inline void LogIn(const std::string& nodeCode, const std::string& userCode = "U01") {
  ClientRuntime().LoginContext() = LoginContext(nodeCode, userCode);
}

inline void LogOut() { ClientRuntime().LoginContext() = TZEKContext(); }

// The rows the demo server has for its node 01: the member service on this machine and the
// certificate types.
inline void SeedDemoMemberRows(const TZEKTestServer& server) {
  server.Exec(
      "INSERT INTO ZEK_SOAPSERVER_ADDRESS (NODECODE, ADDRESSTYPE, WSDL_ADDR, SOAP_ADDR) VALUES"
      " ('01', 'G', 'http://127.0.0.1:8001/services/TicketManage?wsdl', 'http://127.0.0.1:8001/services/TicketManage'),"
      " ('01', 'L', 'http://localhost:8001/services/TicketManage?wsdl', 'http://localhost:8001/services/TicketManage');"
      "INSERT INTO ZEK_MEMBER_IDENTTYPE (NODECODE, IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE) VALUES"
      " ('01', 1, '身份证', '01'), ('01', 2, '护照', '02'), ('01', 3, '军官证', '03'),"
      " ('01', 4, '港澳通行证', '04'), ('01', 9, '其他', '99')");
}

// Points the shell's broker client at a server, with no connection or token left over.
inline void UseAppServer(int port) {
  ZEKBrokerClient().SetActive(false);
  ZEKBrokerClient().Environment().SetText(2, "");
  ZEKBrokerClient().SetHost("127.0.0.1");
  ZEKBrokerClient().SetPort(port);
}

struct TMemberSysEnv {
  explicit TMemberSysEnv(const std::function<void(TZEKAppServerOptions&)>& adjust = {}) : appServer(adjust) {}

  std::filesystem::path home;
  std::filesystem::path printFolder;
  TZEKTestServer appServer;
  // The same database served again after the test stopped the first server.
  std::unique_ptr<TZEKAppServer> restarted;
  TZEKMessageSeam messages;
  // What the package sent through the SQL pipe, in order.
  std::vector<std::string> queries;
  std::vector<std::string> contexts;

  std::vector<std::pair<std::string, std::string>> Warnings() const {
    std::vector<std::pair<std::string, std::string>> warnings;
    for (const auto& record : messages.Records(TZEKMessageKind::Warning)) warnings.emplace_back(record.Text, record.Title);
    return warnings;
  }

  static TMemberSysEnv*& Current() {
    static TMemberSysEnv* current = nullptr;
    return current;
  }
};

// Notes each query and its context, then passes it on to the shell's SQL pipe.
inline void InstallRecordingSqlPipe() {
  TMemberSysShellHooks hooks;
  hooks.SqlPipeGetData = [](const std::string& context, const std::string& query) {
    if (auto* env = TMemberSysEnv::Current()) {
      env->contexts.push_back(context);
      env->queries.push_back(query);
    }
    return MemberSysShellSqlPipeGetData(context, query);
  };
  SetMemberSysShellHooks(std::move(hooks));
}

// A temporary program folder, the server with the demo rows of node 01, a login at node 01
// and a freshly loaded package for each test.
class MemberSysFixture : public ::testing::Test {
protected:
  MemberSysFixture() = default;
  explicit MemberSysFixture(const std::function<void(TZEKAppServerOptions&)>& adjust) : env(adjust) {}

  void SetUp() override {
    char pattern[] = "/tmp/zek-membersys-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // A folder name that a shell would split or expand.
    env.home = std::filesystem::path(pattern) / "prog dir $(touch pwned) 'x'";
    env.printFolder = env.home / "MemberPrint_hotq";
    std::filesystem::create_directories(env.printFolder);
    setenv("ZEK_HOME", env.home.c_str(), 1);
    SeedDemoMemberRows(env.appServer);
    UseAppServer(env.appServer.Port());
    TMemberSysEnv::Current() = &env;
    InstallRecordingSqlPipe();
    LogIn("01");
    MemberSysPackageFinalize();
    MemberSysPackageInitialize();
  }
  void TearDown() override {
    MemberSysPackageFinalize();
    SetMemberSysShellHooks({});
    TMemberSysEnv::Current() = nullptr;
    ZEKBrokerClient().SetActive(false);
    ZEKBrokerClient().Environment().SetText(2, "");
    LogOut();
    unsetenv("ZEK_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(env.home.parent_path(), ignored);
    for (const auto& record : env.messages.Records()) {
      EXPECT_EQ(record.Kind, TZEKMessageKind::Warning) << "unexpected message box: " << record.Text;
    }
  }

  // Reloads the package, as the shell does when it loads it again.
  void ReloadPackage() {
    MemberSysPackageFinalize();
    MemberSysPackageInitialize();
  }

  void AddSoapAddress(const std::string& node, const std::string& type, const std::string& soap,
                      const std::string& wsdl = "http://wsdl.invalid/?wsdl") {
    env.appServer.Exec("INSERT INTO ZEK_SOAPSERVER_ADDRESS (NODECODE, ADDRESSTYPE, WSDL_ADDR, SOAP_ADDR) VALUES (" +
                       MemberSysQuoteSql(node) + "," + MemberSysQuoteSql(type) + "," + MemberSysQuoteSql(wsdl) +
                       "," + MemberSysQuoteSql(soap) + ")");
  }

  // The application server goes away: the broker client's calls fail until it is back.
  void StopAppServer() { env.appServer.Server().Stop(); }
  // The server comes back on the same port and database.
  void RestartAppServer() {
    TZEKAppServerOptions options = env.appServer.Server().Options();
    options.port = env.appServer.Port();
    env.restarted = std::make_unique<TZEKAppServer>(options);
    env.restarted->Start();
  }

  // The stand-in for PrintApp.exe: records its arguments, working folder and the Print.xml
  // it finds there.
  void InstallPrintApp() {
    const auto script = env.printFolder / "PrintApp.exe";
    WriteWholeFile(script,
                   "#!/bin/sh\n"
                   "log=\"$(pwd)/../printapp\"\n"
                   "{ echo \"argc=$#\"; for a in \"$@\"; do echo \"arg=$a\"; done; echo \"cwd=$(pwd)\"; } > \"$log.tmp\"\n"
                   "cp Print.xml \"$log.xml\" 2>/dev/null || echo \"no Print.xml\" >> \"$log.tmp\"\n"
                   "mv \"$log.tmp\" \"$log.log\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec);
  }

  std::filesystem::path PrintLog() const { return env.home / "printapp.log"; }

  // Waits (bounded) for the print program's record; empty when it never ran.
  std::string WaitForPrintLog(std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (std::filesystem::exists(PrintLog())) return ReadWholeFile(PrintLog());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

  TMemberSysEnv env;
};

}  // namespace zek::test
