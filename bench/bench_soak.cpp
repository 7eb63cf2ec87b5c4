// Soak: the guarded server on the demo box office with 1000 logged-in clients calling the
// data pipe while 2000 peers sit connected without a session. Bounded: every client makes a
// fixed number of calls, then all leave. Loopback only, client and server in one process.
// Counters: calls per second, the 99th percentile of a call, the process's peak memory, and
// its memory once every connection has closed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "soak_driver.h"
#include "zek/services/TPDBPipe.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKDemoData.h"
#include "zek/server/ZEKLogin.h"

using namespace zek;
using namespace std::chrono_literals;

namespace {

constexpr int kClients = 1000;
constexpr int kIdlePeers = 2000;
constexpr int kCallsPerClient = 20;
constexpr int kDrivers = 16;

// Kibibytes of a /proc/self/status line ("VmRSS", "VmHWM").
double StatusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1);
  return 0;
}

// Each connection takes a descriptor at both ends and the server's database connection
// three more: far past the usual 1024.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

void BM_Soak(benchmark::State& state) {
  RaiseDescriptorLimit();
  const auto folder = std::filesystem::temp_directory_path() / ("zek-soak-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  TZEKAppServerOptions options;
  options.dbPath = (folder / "zek.db").string();
  options.port = 0;
  options.limits.maxConnections = kClients + kIdlePeers + 16;
  // Every peer here comes from one address (bench_soak_process spreads them over many).
  options.limits.maxNoSessionConnections = options.limits.maxNoSessionPerAddress = kClients + kIdlePeers + 16;
  options.limits.noSessionIdle = 10min;  // the idle peers stay for the whole run
  // All clients log in as one user (bench_soak_process gives each its own).
  options.login.maxSessionsPerUser = kClients;
  options.login.maxConnectionsPerUser = kClients;
  options.localAdminToken = false;
  auto server = std::make_unique<TZEKAppServer>(options);
  {
    TZEKDatabase db(options.dbPath);
    ZEKFillDemoData(db, "soak");
  }
  server->Start();

  for (auto _ : state) {
    state.counters["rss_before_MiB"] = StatusKiB("VmRSS") / 1024;
    std::vector<std::unique_ptr<TqxTcpConnection>> idle;
    for (int i = 0; i < kIdlePeers; ++i) {
      idle.push_back(std::make_unique<TqxTcpConnection>());
      idle.back()->Connect("127.0.0.1", server->Port());
    }
    std::vector<std::unique_ptr<TqxORBClient>> clients(kClients);
    std::vector<std::string> contexts(kClients);
    for (int i = 0; i < kClients; ++i) {
      clients[i] = std::make_unique<TqxORBClient>();
      clients[i]->SetHost("127.0.0.1");
      clients[i]->SetPort(server->Port());
      TqxTypedProxy login(clients[i].get(), ILogin::kInterfaceName);
      contexts[i] = login.Call<std::string>("Login", std::string(kZEKDemoNodeCode), std::string(kZEKDemoUserCode),
                                            std::string("soak"), std::string());
    }

    const zek::bench::TSoakFigures f = zek::bench::DriveSoak(clients, contexts, kDrivers, kCallsPerClient);
    state.SetIterationTime(f.seconds);
    state.counters["calls_per_s"] = f.callsPerSecond;
    state.counters["p50_us"] = f.p50Us;
    state.counters["p99_us"] = f.p99Us;
    state.counters["failed_calls"] = f.failedCalls;
    state.counters["served_connections"] = static_cast<double>(server->Broker().ConnectionCount());
    state.counters["peak_rss_MiB"] = StatusKiB("VmHWM") / 1024;

    clients.clear();
    idle.clear();
    const auto closing = std::chrono::steady_clock::now();
    const auto end = closing + 30s;
    while (server->Broker().ConnectionCount() > 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(10ms);
    state.counters["close_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count();
    state.counters["left_connections"] = static_cast<double>(server->Broker().ConnectionCount());
    state.counters["rss_after_close_MiB"] = zek::bench::SettledMiB([] { return StatusKiB("VmRSS") / 1024; }, 0.25);
  }
  server.reset();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Soak)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
