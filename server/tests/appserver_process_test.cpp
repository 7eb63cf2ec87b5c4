// zek-appserver as a program: it serves on the port it prints and stops cleanly on a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "zek/services/TPDBPipe.h"
#include "zek/foundation/ZEKLocalAdmin.h"
#include "zek/testing/server_process.h"

using namespace zek;

namespace {

// zek-appserver on a fresh port and database.
struct ServerProcess : zek::testing::TZEKServerProcess {
  explicit ServerProcess(const std::string& db) : TZEKServerProcess(ZEK_APPSERVER_PATH, {"--db", db, "--port", "0"}) {}
};

}  // namespace

TEST(AppServerProcess, ServesAndStopsOnSignal) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    auto dir = std::filesystem::temp_directory_path() / ("zek-appserver-" + std::to_string(getpid()) + "-" + std::to_string(sig));
    std::filesystem::create_directories(dir);
    ServerProcess server((dir / "box.db").string());
    std::smatch m;
    std::string line = server.Line();
    ASSERT_TRUE(std::regex_search(line, m, std::regex("listening on 127\\.0\\.0\\.1:(\\d+)"))) << line;

    const int port = std::stoi(m[1]);
    TqxORBClient client;
    client.SetPort(port);
    // As the password programs do: the server's local-administration token in place of a session.
    const std::string token = ZEKReadLocalAdminToken(port);
    ASSERT_EQ(token.size(), 64u);
    client.Environment().SetText(2, token);
    TTPDBPipe pipe(&client);
    std::string packet;
    EXPECT_TRUE(pipe.GetData("", "select 1 as X").TryGetBytes(packet));
    EXPECT_FALSE(packet.empty());

    kill(server.pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(server.pid, &status, 0), server.pid);
    server.pid = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(server.Line().find("stopped"), std::string::npos);
    EXPECT_EQ(ZEKReadLocalAdminToken(port), "");  // the stopped server's token is gone
    std::filesystem::remove_all(dir);
  }
}
