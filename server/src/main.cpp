// zek-appserver: the stand-in application server.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "zek/server/ZEKAppServer.h"

namespace {

void Usage() {
  std::fprintf(stderr, "usage: zek-appserver --db FILE [--host 127.0.0.1] [--port 6666]\n");
}

}  // namespace

int main(int argc, char** argv) {
  zek::TZEKAppServerOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--db") options.dbPath = value();
    else if (arg == "--host") options.host = value();
    else if (arg == "--port") options.port = std::atoi(value().c_str());
    else if (arg == "--help" || arg == "-h") { Usage(); return 0; }
    else { Usage(); return 2; }
  }
  if (options.dbPath.empty()) {
    Usage();
    return 2;
  }

  // Block the stop signals before any thread starts, then wait for them here.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::unique_ptr<zek::TZEKAppServer> server;
  try {
    server = std::make_unique<zek::TZEKAppServer>(options);
    server->Start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zek-appserver: %s\n", e.what());
    return 1;
  }
  std::printf("zek-appserver: database %s, listening on %s:%d\n", options.dbPath.c_str(), options.host.c_str(),
              server->Port());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stopSignals, &sig);
  server->Stop();
  std::printf("zek-appserver: stopped\n");
  return 0;
}
