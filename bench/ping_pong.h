#pragma once
// The floor of a round trip: the same bytes each way over raw loopback TCP, the far end
// optionally doing some work of its own between reading and answering. Both ends are placed
// on one core or on two, as the state's first argument says.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "pinning.h"
#include "zek/foundation/qxSocket.h"

namespace zek::bench {

// A socket listening on a free loopback port; the port.
inline int ListenOnLoopback(int& port, int backlog = 1) {
  const int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(lfd, backlog);
  socklen_t len = sizeof a;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return lfd;
}

// makeWork runs on the far end's thread and returns what it does for every request.
inline void PingPong(benchmark::State& state, size_t request, size_t reply,
                     const std::function<std::function<void()>()>& makeWork = {}) {
  int port = 0;
  const int lfd = ListenOnLoopback(port);
  std::thread far([lfd, request, reply, &makeWork] {
    std::function<void()> work = makeWork ? makeWork() : std::function<void()>();
    int c = accept(lfd, nullptr, nullptr);
    int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    TqxTcpConnection conn(c);
    std::string in(request, '\0');
    const std::string out(reply, 'r');
    try {
      for (;;) {
        conn.ReadExact(in.data(), request);
        if (work) work();
        conn.WriteAll(out.data(), out.size());
      }
    } catch (...) {
    }
  });
  TqxTcpConnection client;
  client.Connect("127.0.0.1", port);
  const std::string out(request, 'q');
  std::string in(reply, '\0');
  client.WriteAll(out.data(), out.size());  // the far end's thread runs
  client.ReadExact(in.data(), reply);
  {
    TPinnedEnds pinned(static_cast<int>(state.range(0)));
    if (!pinned.Pinned()) state.SkipWithError("one core only");
    for (auto _ : state) {
      client.WriteAll(out.data(), out.size());
      client.ReadExact(in.data(), reply);
    }
  }
  client.Close();
  far.join();
  close(lfd);
  state.counters["request"] = static_cast<double>(request);
  state.counters["reply"] = static_cast<double>(reply);
  state.SetLabel(PlacementLabel(static_cast<int>(state.range(0))));
}

}  // namespace zek::bench
