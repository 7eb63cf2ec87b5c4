#pragma once
// For tests: a server program run as a child process, its standard output read line by line,
// and killed when it goes out of scope unless the test reaped it itself.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace zek::testing {

struct TZEKServerProcess {
  pid_t pid = -1;  // -1 once the process was reaped
  FILE* out = nullptr;

  // Starts `program` with `args` after its own name.
  TZEKServerProcess(const std::string& program, std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out = fdopen(fds[0], "r");
  }
  TZEKServerProcess(const TZEKServerProcess&) = delete;
  TZEKServerProcess& operator=(const TZEKServerProcess&) = delete;
  ~TZEKServerProcess() {
    Kill();
    if (out) fclose(out);
  }

  // The next line it printed; empty once its output has ended.
  std::string Line() {
    char buf[512];
    return fgets(buf, sizeof buf, out) ? std::string(buf) : std::string();
  }

  // The port of the first "listening on 127.0.0.1:PORT" line it prints; 0 if its output ends
  // without one.
  int ListeningPort() {
    static const std::regex listening("listening on 127\\.0\\.0\\.1:(\\d+)");
    std::smatch m;
    for (std::string line = Line(); !line.empty(); line = Line())
      if (std::regex_search(line, m, listening)) return std::stoi(m[1]);
    return 0;
  }

  void Kill() { EndWith(SIGKILL); }
  // Asks it to stop as an operator would, so it cleans up after itself, and waits for it.
  void Terminate() { EndWith(SIGTERM); }

private:
  void EndWith(int signal) {
    if (pid <= 0) return;
    kill(pid, signal);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

}  // namespace zek::testing
