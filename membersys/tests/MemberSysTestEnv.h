#pragma once
// Test surroundings of the member-system package: a temporary program folder (ZEK_HOME)
// with MemberPrint_hotq, an SQL pipe that runs the query on an SQLite file made from the
// server schema (the stand-in for the shell's TCADBPipe), the client runtime's context
// text, and the warnings the package shows.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zek/foundation/ZEKContext.h"
#include "zek/membersys/MemberSysShell.h"
#include "zek/membersys/uCoreMemberSys_WBN.h"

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

inline std::string ContextText(const std::string& nodeCode, const std::string& userCode = "U01") {
  TZEKContext context;
  context.SetLoginNodeCode(nodeCode);
  context.SetLoginUserCode(userCode);
  context.SetWorkingNodeCode(nodeCode);
  return context.AsString();
}

class TSqlitePipe {
public:
  TSqlitePipe() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("sqlite");
    Exec(ReadWholeFile(ZEK_MEMBERSYS_SCHEMA_SQL));
  }
  ~TSqlitePipe() { sqlite3_close(db_); }
  TSqlitePipe(const TSqlitePipe&) = delete;
  TSqlitePipe& operator=(const TSqlitePipe&) = delete;

  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string text = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error("schema: " + text);
    }
  }

  // One read-only statement, as the server's data pipe runs GetData.
  TMemberSysQueryResult GetData(const std::string& context, const std::string& query) {
    contexts.push_back(context);
    queries.push_back(query);
    if (!failWith.empty()) throw std::runtime_error(failWith);
    if (answerOverride) return answerOverride(query);
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, query.c_str(), -1, &statement, &tail) != SQLITE_OK) {
      throw std::runtime_error(std::string("SQL error: ") + sqlite3_errmsg(db_));
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(statement, sqlite3_finalize);
    if (!sqlite3_stmt_readonly(statement) || std::string(tail).find_first_not_of(" \t\r\n;") != std::string::npos) {
      throw std::runtime_error("only one read-only statement is allowed");
    }
    TMemberSysQueryResult result;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) result.Columns.push_back(sqlite3_column_name(statement, i));
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      }
      result.Rows.push_back(std::move(row));
    }
    return result;
  }

  std::vector<std::string> queries;
  std::vector<std::string> contexts;
  std::string failWith;
  std::function<TMemberSysQueryResult(const std::string&)> answerOverride;

private:
  sqlite3* db_ = nullptr;
};

struct TMemberSysEnv {
  std::filesystem::path home;
  std::filesystem::path printFolder;
  TSqlitePipe pipe;
  std::string runtimeContext = ContextText("01");
  std::vector<std::pair<std::string, std::string>> warnings;

  static TMemberSysEnv*& Current() {
    static TMemberSysEnv* current = nullptr;
    return current;
  }
};

// The hooks are process-wide; they always lead to the environment of the running test.
inline void InstallMemberSysHooks() {
  TMemberSysShellHooks hooks;
  hooks.ClientRuntimeContext = [] {
    auto* env = TMemberSysEnv::Current();
    return env ? env->runtimeContext : std::string();
  };
  hooks.SqlPipeGetData = [](const std::string& context, const std::string& query) {
    auto* env = TMemberSysEnv::Current();
    if (!env) throw std::runtime_error("no SQL pipe in this test");
    return env->pipe.GetData(context, query);
  };
  hooks.ShowWarningMessage = [](const std::string& text, const std::string& title) {
    if (auto* env = TMemberSysEnv::Current()) env->warnings.emplace_back(text, title);
  };
  SetMemberSysShellHooks(std::move(hooks));
}

// A temporary program folder and a freshly loaded package for each test.
class MemberSysFixture : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/zek-membersys-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // A folder name that a shell would split or expand.
    env.home = std::filesystem::path(pattern) / "prog dir $(touch pwned) 'x'";
    env.printFolder = env.home / "MemberPrint_hotq";
    std::filesystem::create_directories(env.printFolder);
    setenv("ZEK_HOME", env.home.c_str(), 1);
    TMemberSysEnv::Current() = &env;
    InstallMemberSysHooks();
    MemberSysPackageFinalize();
    MemberSysPackageInitialize();
  }
  void TearDown() override {
    MemberSysPackageFinalize();
    TMemberSysEnv::Current() = nullptr;
    unsetenv("ZEK_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(env.home.parent_path(), ignored);
  }

  // Reloads the package, as the shell does when it loads it again.
  void ReloadPackage() {
    MemberSysPackageFinalize();
    MemberSysPackageInitialize();
  }

  void AddSoapAddress(const std::string& node, const std::string& type, const std::string& soap,
                      const std::string& wsdl = "http://wsdl.invalid/?wsdl") {
    env.pipe.Exec("INSERT INTO ZEK_SOAPSERVER_ADDRESS (NODECODE, ADDRESSTYPE, WSDL_ADDR, SOAP_ADDR) VALUES (" +
                  MemberSysQuoteSql(node) + "," + MemberSysQuoteSql(type) + "," + MemberSysQuoteSql(wsdl) + "," +
                  MemberSysQuoteSql(soap) + ")");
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
