#pragma once
// The member-system package on a workstation (zek/testing/workstation.h): the demo server
// with its member rows of node 01, a program folder whose name a shell would split or
// expand, with MemberPrint_hotq, and a freshly loaded package for each test. The package's
// SQL-pipe calls go to that server; its pipe records what arrived.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zek/files/programfolder.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/membersys/ZEKMemberSysShell.h"
#include "zek/membersys/uCoreMemberSys_WBN.h"
#include "zek/testing/workstation.h"
#include "zek/ui/ZEKUIRuntime.h"

namespace zek::test {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  return ReadFileWhole(path.string()).value_or("");
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& text) {
  WriteFileAtomic(path.string(), text);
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

// The runtime's login context of a user at any node, as the shell leaves it after a login.
// The fixture's server keeps no sessions, so nodes without users can be tried; a real login
// is zek::testing::TZEKWorkstation::LogIn.
inline void LogIn(const std::string& nodeCode, const std::string& userCode = "U01") {
  ClientRuntime().LoginContext() = LoginContext(nodeCode, userCode);
}

inline void LogOut() { ClientRuntime().LoginContext() = TZEKContext(); }

class MemberSysFixture : public ::testing::Test {
protected:
  explicit MemberSysFixture(std::function<void(TZEKAppServerOptions&)> adjust = {}) : ws(Options(std::move(adjust))) {}

  void SetUp() override {
    std::filesystem::create_directories(PrintFolder());
    LogIn("01");
    MemberSysPackageFinalize();
    MemberSysPackageInitialize();
  }
  void TearDown() override {
    MemberSysPackageFinalize();
    LogOut();
    for (const auto& record : ws.Messages().Records()) {
      EXPECT_EQ(record.Kind, TZEKMessageKind::Warning) << "unexpected message box: " << record.Text;
    }
  }

  std::filesystem::path Home() { return ws.Home().Dir(); }
  std::filesystem::path PrintFolder() { return Home() / "MemberPrint_hotq"; }
  // The queries the server received and the context text of each, in order.
  std::vector<std::string> Queries() { return ws.Pipe().Texts("GetData"); }
  std::vector<std::string> Contexts() { return ws.Pipe().Contexts("GetData"); }
  std::vector<std::pair<std::string, std::string>> Warnings() {
    std::vector<std::pair<std::string, std::string>> warnings;
    for (const auto& record : ws.Messages().Records(TZEKMessageKind::Warning))
      warnings.emplace_back(record.Text, record.Title);
    return warnings;
  }

  // Reloads the package, as the shell does when it loads it again.
  void ReloadPackage() {
    MemberSysPackageFinalize();
    MemberSysPackageInitialize();
  }

  void AddSoapAddress(const std::string& node, const std::string& type, const std::string& soap,
                      const std::string& wsdl = "http://wsdl.invalid/?wsdl") {
    ws.Server().Exec("INSERT INTO ZEK_SOAPSERVER_ADDRESS (NODECODE, ADDRESSTYPE, WSDL_ADDR, SOAP_ADDR) VALUES (" +
                     MemberSysQuoteSql(node) + "," + MemberSysQuoteSql(type) + "," + MemberSysQuoteSql(wsdl) + "," +
                     MemberSysQuoteSql(soap) + ")");
  }

  // The stand-in for PrintApp.exe: records its arguments, working folder and the Print.xml
  // it finds there.
  void InstallPrintApp() {
    const auto script = PrintFolder() / "PrintApp.exe";
    WriteWholeFile(script,
                   "#!/bin/sh\n"
                   "log=\"$(pwd)/../printapp\"\n"
                   "{ echo \"argc=$#\"; for a in \"$@\"; do echo \"arg=$a\"; done; echo \"cwd=$(pwd)\"; } > \"$log.tmp\"\n"
                   "cp Print.xml \"$log.xml\" 2>/dev/null || echo \"no Print.xml\" >> \"$log.tmp\"\n"
                   "mv \"$log.tmp\" \"$log.log\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec);
  }

  std::filesystem::path PrintLog() { return Home() / "printapp.log"; }

  // Waits (bounded) for the print program's record; empty when it never ran.
  std::string WaitForPrintLog(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (std::filesystem::exists(PrintLog())) return ReadWholeFile(PrintLog());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

  zek::testing::TZEKWorkstation ws;

private:
  static zek::testing::TZEKWorkstationOptions Options(std::function<void(TZEKAppServerOptions&)> adjust) {
    zek::testing::TZEKWorkstationOptions options;
    options.Server = std::move(adjust);
    options.LoginUser.clear();  // each test logs in as it needs
    options.ProgramSubfolder = "prog dir $(touch pwned) 'x'";
    return options;
  }
};

}  // namespace zek::test
