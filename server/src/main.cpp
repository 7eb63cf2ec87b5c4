// zek-appserver: the stand-in application server.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <memory>
#include <string>

#include "zek/foundation/qxTransport.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKDemoData.h"
#include "zek/server/ZEKDemoOrders.h"

namespace {

// Shared by both printers below: a wrong command line gets it on stderr, a request for help on
// stdout before the details.
constexpr const char* kUsage =
    "usage: zek-appserver --db FILE [--host 127.0.0.1] [--port 6666]\n"
    "                     [--demo [--demo-password TEXT]] [--session-idle SECONDS]\n"
    "                     [--max-frame-mib N] [--max-connections N] [--login-frame-kib N]\n"
    "                     [--frame-timeout SECONDS] [--sessions-per-user N]\n"
    "                     [--connection-idle SECONDS] [--sync normal|full]\n";

void Usage() { std::fputs(kUsage, stderr); }

void Help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "The stand-in application server of the box-office workstation, on an SQLite file.\n"
      "  --db FILE                 the database (made when missing)\n"
      "  --host ADDRESS            the address to listen on (default 127.0.0.1)\n"
      "  --port N                  the port (default 6666; 0 takes a free one and prints it)\n"
      "  --demo                    fill a new database with a demo box office and print its logins\n"
      "  --demo-password TEXT      the demo users' password (default demo)\n"
      "  --session-idle SECONDS    end sessions idle this long (default 12 hours)\n"
      "  --max-frame-mib N         refuse messages larger than N MiB (default 64)\n"
      "  --max-connections N       refuse connections beyond N at once (default 4096; half of them at\n"
      "                            most, and 64 from one address, before a login)\n"
      "  --login-frame-kib N       refuse messages larger than N KiB before a login (default 64)\n"
      "  --frame-timeout SECONDS   close peers that stall a message or idle without a session (default 30)\n"
      "  --sessions-per-user N     keep at most N sessions of one user, the oldest ending first (default 16)\n"
      "  --connection-idle SECONDS close a logged-in connection idle this long (default 8 hours)\n"
      "  --sync normal|full        normal (default): a power loss may take the last commits, never\n"
      "                            the file; full: every commit is on the disk when it is answered,\n"
      "                            at about half the sales a second\n"
      "  -h, --help                print this and quit\n",
      stdout);
}

// A whole number within [low, high], or -1.
long WholeNumber(const std::string& text, long low, long high) {
  // Nine digits at most keep the value under 999999999, or equal to it, which fits even a 32-bit
  // long, so stol cannot overflow or throw. Signs and spaces are refused too. Leading zeros count
  // towards the length: "000080" gives 80, while "0000000080" gives -1.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  const long n = std::stol(text);
  // The -1 can stand for failure only while low is not negative, as in each call below.
  return n < low || n > high ? -1 : n;
}

}  // namespace

// Reads the options, prepares limits and signals for the whole process, then builds, fills and
// starts the server and sleeps until a stop signal. Exit status is 2 for a bad command line, 1
// when start-up throws, and 0 after a normal stop or the help text.
int main(int argc, char** argv) {
  zek::TqxTransport::KeepFreedMessageMemory();
  zek::TZEKAppServerOptions options;
  // Only noted while parsing and acted on after the loop, so the order of the options does not
  // matter. The password is read only when demo is set.
  bool demo = false;
  std::string demoPassword = "demo";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the argument after the option and moves i onto it, so the loop does not read it again
    // as an option. When there is none it ends the process itself, so callers need no check.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--db") options.dbPath = value();
    else if (arg == "--host") options.host = value();
    else if (arg == "--port") {
      // Zero is a valid port here, so only a negative result means a refusal.
      const long port = WholeNumber(value(), 0, 65535);
      if (port < 0) { Usage(); return 2; }
      options.port = static_cast<int>(port);
    }
    else if (arg == "--max-frame-mib") {
      // Largest message a peer may send or announce; larger frames are refused.
      const long mib = WholeNumber(value(), 1, 4095);
      if (mib < 0) { Usage(); return 2; }
      // Set on the transport at once, not carried in the options. The largest value, 4095 MiB, is
      // 4293918720 bytes, just below 2^32.
      zek::TqxTransport::SetMaxFrameSize(static_cast<size_t>(mib) << 20);
    }
    else if (arg == "--max-connections") {
      const long n = WholeNumber(value(), 1, 1000000);
      if (n < 0) { Usage(); return 2; }
      options.limits.maxConnections = static_cast<size_t>(n);
    }
    else if (arg == "--login-frame-kib") {
      // Largest message from a peer that has not logged in.
      const long kib = WholeNumber(value(), 1, 65536);
      if (kib < 0) { Usage(); return 2; }
      // KiB to bytes: the upper bound of 65536 gives 67108864 bytes, which is 64 MiB.
      options.limits.preSessionFrameBytes = static_cast<size_t>(kib) << 10;
    }
    else if (arg == "--frame-timeout") {
      // A message begun must arrive within this time; a peer without a session that sends
      // nothing for this long is closed; a reply not read for this long is abandoned.
      const long seconds = WholeNumber(value(), 1, 86400);
      if (seconds < 0) { Usage(); return 2; }
      options.limits.frameTimeout = options.limits.noSessionIdle = options.limits.replyTimeout =
          std::chrono::seconds(seconds);
    }
    else if (arg == "--sessions-per-user") {
      const long n = WholeNumber(value(), 1, 10000);
      if (n < 0) { Usage(); return 2; }
      options.login.maxSessionsPerUser = static_cast<size_t>(n);
    }
    else if (arg == "--connection-idle") {
      // The upper bound is 31 days, 2678400 seconds, well within the nine digits WholeNumber
      // accepts.
      const long seconds = WholeNumber(value(), 1, 31 * 86400);
      if (seconds < 0) { Usage(); return 2; }
      options.limits.sessionIdle = std::chrono::seconds(seconds);
    }
    else if (arg == "--sync") {
      const std::string sync = value();
      if (sync == "normal") options.durability = zek::TZEKDurability::Normal;
      else if (sync == "full") options.durability = zek::TZEKDurability::Full;
      else { Usage(); return 2; }
    }
    else if (arg == "--demo") demo = true;
    else if (arg == "--demo-password") demoPassword = value();
    else if (arg == "--session-idle") {
      const long seconds = std::atol(value().c_str());
      if (seconds <= 0) { Usage(); return 2; }
      options.login.sessionIdle = std::chrono::seconds(seconds);
    }
    else if (arg == "--help" || arg == "-h") { Help(); return 0; }
    else { Usage(); return 2; }
  }
  // The database is the one option without which the server does not start; an empty name counts
  // as missing.
  if (options.dbPath.empty()) {
    Usage();
    return 2;
  }

  // Each connection holds a socket and its own database files: the server takes every
  // descriptor the system lets it have.
  rlimit files{};
  // Raising the soft limit up to the hard one needs no privilege. If either call fails, the server
  // carries on with the limit it has.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  // Block the stop signals before any thread starts, then wait for them here.
  sigset_t stopSignals;
  // New threads inherit the mask of the thread that makes them. One made before the block could
  // still take SIGTERM, whose default action ends the process without reaching Stop.
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Declared outside the try block because the port, the wait and the stop below still need it.
  std::unique_ptr<zek::TZEKAppServer> server;
  try {
    server = std::make_unique<zek::TZEKAppServer>(options);
    // The demo data is written before Start, and this block's own database handle is gone by then
    // too.
    if (demo) {
      // The logins are shown once, when the demo box office is made; never later.
      zek::TZEKDatabase db(options.dbPath, false, options.busyTimeoutMs, options.durability);
      zek::TZEKDemoResult made = zek::ZEKFillDemoData(db, demoPassword);
      // Orders go in only together with a newly made box office, so starting again with the demo
      // option on a filled database adds no second set and prints no logins.
      if (made.created) zek::ZEKFillDemoOrders(db, zek::kZEKDemoNodeCode);
      if (made.created) {
        std::printf("zek-appserver: demo box office created (%d seats in all); logins, password \"%s\":\n", made.seats,
                    demoPassword.c_str());
        for (const auto& l : made.logins)
          std::printf("  node %s  user %-8s level %s  group %s\n", l.nodeCode.c_str(), l.userCode.c_str(),
                      l.userLevel.c_str(), l.groupCode.c_str());
      }
    }
    server->Start();
  } catch (const std::exception& e) {
    // Failures of the constructor, the demo fill and Start all end up here, before the listening
    // line is printed.
    std::fprintf(stderr, "zek-appserver: %s\n", e.what());
    return 1;
  }
  // The port is asked of the server, not of the options: with port 0 the options do not tell which
  // one was taken.
  std::printf("zek-appserver: database %s, listening on %s:%d\n", options.dbPath.c_str(), options.host.c_str(),
              server->Port());
  // Output to a pipe or a file is buffered in full; without the flush, a program waiting for this
  // line would not see it while the server runs.
  std::fflush(stdout);
  int sig = 0;
  // A stop signal that came during start-up has stayed pending, so it is taken here at once and
  // not lost.
  sigwait(&stopSignals, &sig);
  // Runs as ordinary code on the main thread, not in a signal handler, so it may lock, allocate
  // and wait.
  server->Stop();
  std::printf("zek-appserver: stopped\n");
  return 0;
}
