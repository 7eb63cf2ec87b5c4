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

extern char** environ;

using namespace zek;

namespace {

struct ServerProcess {
  pid_t pid = -1;
  FILE* out = nullptr;

  explicit ServerProcess(const std::string& db) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string path = ZEK_APPSERVER_PATH;
    std::vector<std::string> args = {path, "--db", db, "--port", "0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out = fdopen(fds[0], "r");
  }
  ~ServerProcess() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out) fclose(out);
  }
  std::string Line() {
    char buf[512];
    return fgets(buf, sizeof buf, out) ? std::string(buf) : std::string();
  }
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
