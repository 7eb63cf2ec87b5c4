#pragma once
// The soaks' load: every logged-in client reads the products through the data pipe a fixed
// number of times, the clients shared out among a few driver threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zek/foundation/qxORB.h"
#include "zek/server/ZEKORBServer.h"
#include "zek/services/TPDBPipe.h"

namespace zek::bench {

// The memory a server settles at once its connections are gone, read in MiB by `rss`. It gives
// memory back a quiet time after the last large message or connection: settled is no drop of
// more than `dropMiB` for twice that long (at most 30 s in all).
template <typename ReadMiB>
double SettledMiB(ReadMiB rss, double dropMiB) {
  using namespace std::chrono_literals;
  const auto settled = 2 * TZEKORBLimits{}.roomsQuiet;
  double last = rss();
  auto since = std::chrono::steady_clock::now();
  for (const auto end = since + 30s; std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(250ms);
    const double now = rss();
    if (now < last - dropMiB) since = std::chrono::steady_clock::now();
    last = now;
    if (std::chrono::steady_clock::now() - since >= settled) break;
  }
  return last;
}

struct TSoakFigures {
  double seconds = 0;
  double callsPerSecond = 0;
  double p50Us = 0;
  double p99Us = 0;
  int failedCalls = 0;
};

inline TSoakFigures DriveSoak(std::vector<std::unique_ptr<TqxORBClient>>& clients,
                              const std::vector<std::string>& contexts, int drivers, int callsPerClient) {
  const int count = static_cast<int>(clients.size());
  std::vector<std::vector<double>> latencies(static_cast<size_t>(drivers));
  std::atomic<int> failures{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int d = 0; d < drivers; ++d) {
    threads.emplace_back([&, d] {
      for (int round = 0; round < callsPerClient; ++round) {
        for (int c = d; c < count; c += drivers) {
          TTPDBPipe pipe(clients[static_cast<size_t>(c)].get());
          const auto t0 = std::chrono::steady_clock::now();
          try {
            benchmark::DoNotOptimize(pipe.GetData(
                contexts[static_cast<size_t>(c)],
                "SELECT PRODUCTCODE, CNAME, HAPPENTIME FROM ZEK_PRODUCT WHERE NODECODE = '01'"));
          } catch (const std::exception&) {
            ++failures;
          }
          latencies[static_cast<size_t>(d)].push_back(
              std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  TSoakFigures f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  f.callsPerSecond = static_cast<double>(all.size()) / f.seconds;
  f.p50Us = all.empty() ? 0 : all[all.size() / 2];
  f.p99Us = all.empty() ? 0 : all[all.size() * 99 / 100];
  f.failedCalls = failures.load();
  return f;
}

}  // namespace zek::bench
