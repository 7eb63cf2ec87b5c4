// Soak of the zek-appserver program itself, with its default limits: 1000 logged-in clients,
// each a user of its own, calling the data pipe while 2000 peers sit connected without a session, spread over 40
// loopback addresses as peers of a real site would be. Bounded: every client makes a fixed
// number of calls, then all leave. Loopback only.
// Counters: calls per second, the 50th and 99th percentile of a call, the server's memory
// at start, at its peak and once everybody has left, and how many idle peers it kept.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zek/foundation/qxORB.h"
#include "zek/foundation/qxSocket.h"
#include "zek/data/ZEKPacket.h"
#include "zek/server/ZEKDemoData.h"
#include "soak_driver.h"
#include "zek/services/TPDBPipe.h"
#include "zek/contracts/ILogin.h"
#include "zek/foundation/qxMarshal.h"
#include "zek/testing/server_process.h"
#include "zek/testing/test_users.h"

using namespace zek;
using namespace std::chrono_literals;

namespace {

constexpr int kClients = 1000;
constexpr int kIdlePeers = 2000;
constexpr int kPeerAddresses = 40;
constexpr int kCallsPerClient = 20;
constexpr int kDrivers = 16;

// Mebibytes of a /proc/PID/status line ("VmRSS", "VmHWM").
double StatusMiB(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1) / 1024;
  return 0;
}

// The soak's own user of client i.
std::string UserOf(int i) { return "soak" + std::to_string(i); }

// A connected socket from a loopback address of its own, that sends nothing.
int IdlePeer(int port, int n) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(10 + n % kPeerAddresses));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the server still holds the peer's connection.
bool StillOpen(int fd) {
  char byte;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void BM_SoakProcess(benchmark::State& state) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  const auto folder = std::filesystem::temp_directory_path() / ("zek-soak-process-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The server's default limits; every client is a workstation of a user of its own.
  zek::testing::TZEKServerProcess server(ZEK_APPSERVER_PATH, {"--db", (folder / "zek.db").string(), "--port", "0",
                                                              "--demo", "--demo-password", "soak"});
  const int port = server.ListeningPort();
  if (port == 0) {
    state.SkipWithError("zek-appserver did not start");
    return;
  }
  {
    TZEKDatabase db((folder / "zek.db").string());
    db.Exec("BEGIN IMMEDIATE");
    for (int i = 0; i < kClients; ++i) zek::testing::ZEKAddTestUser(db, kZEKDemoNodeCode, UserOf(i), "00001", "soak");
    db.Exec("COMMIT");
  }
  const pid_t pid = server.pid;

  for (auto _ : state) {
    std::this_thread::sleep_for(500ms);
    state.counters["server_rss_start_MiB"] = StatusMiB(pid, "VmRSS");
    std::vector<int> idle;
    for (int i = 0; i < kIdlePeers; ++i) idle.push_back(IdlePeer(port, i));

    std::vector<std::unique_ptr<TqxORBClient>> clients(kClients);
    std::vector<std::string> contexts(kClients);
    std::atomic<int> failures{0};
    {
      std::vector<std::thread> logins;
      for (int d = 0; d < kDrivers; ++d)
        logins.emplace_back([&, d] {
          for (int i = d; i < kClients; i += kDrivers) {
            clients[i] = std::make_unique<TqxORBClient>();
            clients[i]->SetHost("127.0.0.1");
            clients[i]->SetPort(port);
            try {
              TqxTypedProxy login(clients[i].get(), ILogin::kInterfaceName);
              contexts[i] = login.Call<std::string>("Login", std::string(kZEKDemoNodeCode), UserOf(i),
                                                    std::string("soak"), std::string());
            } catch (const std::exception&) {
              ++failures;
            }
          }
        });
      for (auto& t : logins) t.join();
    }
    state.counters["failed_logins"] = failures.load();

    const zek::bench::TSoakFigures f = zek::bench::DriveSoak(clients, contexts, kDrivers, kCallsPerClient);
    state.SetIterationTime(f.seconds);
    state.counters["calls_per_s"] = f.callsPerSecond;
    state.counters["p50_us"] = f.p50Us;
    state.counters["p99_us"] = f.p99Us;
    state.counters["failed_calls"] = f.failedCalls;
    state.counters["idle_peers_kept"] =
        static_cast<double>(std::count_if(idle.begin(), idle.end(), [](int fd) { return fd >= 0 && StillOpen(fd); }));
    state.counters["server_peak_MiB"] = StatusMiB(pid, "VmHWM");

    clients.clear();
    for (int fd : idle)
      if (fd >= 0) ::close(fd);
    state.counters["server_rss_after_MiB"] = zek::bench::SettledMiB([pid] { return StatusMiB(pid, "VmRSS"); }, 0.25);
  }
  server.Terminate();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SoakProcess)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One logged-in clerk sends a 60 MiB change set (inserted rows of 1,000 bytes) to the
// server with its default limits. Counter: how far the server's memory rose over what it
// held before (its peak, less its memory at start).
void BM_ChangeSetPeak(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / ("zek-change-set-peak-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  zek::testing::TZEKServerProcess server(
      ZEK_APPSERVER_PATH, {"--db", (folder / "zek.db").string(), "--port", "0", "--demo", "--demo-password", "peak"});
  const int port = server.ListeningPort();
  if (port == 0) {
    state.SkipWithError("zek-appserver did not start");
    return;
  }
  TZEKPacket changeSet;
  changeSet.ChangeSet = true;
  changeSet.Fields = {TZEKFieldDef("NOTE", TZEKFieldType::String, 1000)};
  constexpr int kRows = (60 << 20) / 1000;
  for (int i = 0; i < kRows; ++i)
    changeSet.Rows.push_back(
        TZEKPacketRow{TZEKRowState::Inserted, {TZEKValue::Text(std::string(1000, static_cast<char>('a' + i % 26)))}, {}});
  const TqxVariant bytes = TqxVariant::ByteArray(ZEKEncodePacket(changeSet));
  changeSet = TZEKPacket();
  for (auto _ : state) {
    std::this_thread::sleep_for(500ms);
    const double start = StatusMiB(server.pid, "VmRSS");
    TqxORBClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(port);
    TqxTypedProxy login(&client, ILogin::kInterfaceName);
    const std::string context = login.Call<std::string>("Login", std::string(kZEKDemoNodeCode),
                                                        std::string(kZEKDemoUserCode), std::string("peak"), std::string());
    TTPDBPipe pipe(&client);
    try {
      pipe.SetData(context, bytes, "ZEK_USER");  // refused once decoded: no right on the table
    } catch (const std::exception&) {
    }
    state.counters["change_set_MiB"] = static_cast<double>(bytes.ArrayValue().raw.size()) / (1 << 20);
    state.counters["server_rise_MiB"] = StatusMiB(server.pid, "VmHWM") - start;
  }
  server.Terminate();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ChangeSetPeak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
