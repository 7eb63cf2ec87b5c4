// zek-appserver: the stand-in application server.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zek/foundation/TPDBPipe.h"
#include "zek/server/ZEKORBServer.h"

namespace {

void Usage() {
  std::fprintf(stderr, "usage: zek-appserver [--host 127.0.0.1] [--port 6666]\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 6666;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--host") host = value();
    else if (arg == "--port") port = std::atoi(value().c_str());
    else if (arg == "--help" || arg == "-h") { Usage(); return 0; }
    else { Usage(); return 2; }
  }

  // Block the stop signals before any thread starts, then wait for them here.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  zek::TTPDBPipe_stub::RegisterStub();
  zek::TZEKORBServer server;
  try {
    server.Listen(host, port);
    server.Start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zek-appserver: %s\n", e.what());
    return 1;
  }
  std::printf("zek-appserver: listening on %s:%d\n", host.c_str(), server.Port());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stopSignals, &sig);
  server.Stop();
  std::printf("zek-appserver: stopped\n");
  return 0;
}
