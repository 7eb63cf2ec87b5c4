// Broker speed against plain baselines measured in the same run:
// - a GetData round trip with a 100-byte packet vs a TCP ping-pong of the same bytes;
// - a 16 MiB byte-array packet through the transport vs zlib level 1 on the same bytes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <random>
#include <thread>

#include "zek/server/ZEKDataPipe.h"
#include "zek/services/TPDBPipe.h"
#include "zek/server/ZEKORBServer.h"

using namespace zek;

namespace {

const std::string& SmallPacket() {
  static const std::string p(100, 'p');
  return p;
}

class TFixedPipe : public TTPDBPipe_serv {
public:
  TqxVariant GetData(const std::string&, const std::string&) override { return TqxVariant::ByteArray(SmallPacket()); }
  TqxVariant SetData(const std::string&, const TqxVariant&, const std::string&) override { return {}; }
  std::string InsertData(const std::string&, const std::string&, const std::string&) override { return {}; }
  std::string InsertData2(const std::string&, const std::string&, const std::string&) override { return {}; }
  std::string InsertData3(const std::string&, const std::string&, const std::string&, const std::string&, int32_t, bool,
                          const std::string&) override { return {}; }
  std::string InsertData4(const std::string&, const std::string&, const std::string&, const std::string&, int32_t, bool,
                          const std::string&) override { return {}; }
  TqxVariant GetMasterDetailData(const std::string&, const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  std::string GeneratePKID(const std::string&, const std::string&, int32_t) override { return {}; }
};

void BM_GetDataRoundTrip(benchmark::State& state) {
  TTPDBPipe_stub::RegisterStub();
  TZEKORBServer server;
  server.SetServantClass("ITPDBPipe", [] { return std::make_unique<TFixedPipe>(); });
  server.Listen("127.0.0.1", 0);
  server.Start();
  TqxORBClient client;
  client.SetPort(server.Port());
  TTPDBPipe pipe(&client);
  const std::string context(120, 'c');
  pipe.GetData(context, "select");
  for (auto _ : state) benchmark::DoNotOptimize(pipe.GetData(context, "select"));
  server.Stop();
}
BENCHMARK(BM_GetDataRoundTrip)->UseRealTime();

// The same bytes each way as one GetData: a request of ~200 bytes, a reply of ~150.
void BM_TcpPingPong(benchmark::State& state) {
  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(lfd, 1);
  socklen_t len = sizeof a;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  constexpr size_t kRequest = 200, kReply = 150;
  std::thread echo([lfd] {
    int c = accept(lfd, nullptr, nullptr);
    int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    TqxTcpConnection conn(c);
    char buf[kRequest];
    std::string reply(kReply, 'r');
    try {
      for (;;) {
        conn.ReadExact(buf, kRequest);
        conn.WriteAll(reply.data(), reply.size());
      }
    } catch (...) {
    }
  });
  TqxTcpConnection client;
  client.Connect("127.0.0.1", ntohs(a.sin_port));
  std::string request(kRequest, 'q');
  char buf[kReply];
  for (auto _ : state) {
    client.WriteAll(request.data(), request.size());
    client.ReadExact(buf, kReply);
  }
  client.Close();
  echo.join();
  close(lfd);
}
BENCHMARK(BM_TcpPingPong)->UseRealTime();

// Packet-like bytes: repeated records with varying fields, so zlib has work to do.
const std::string& BigPacket() {
  static const std::string p = [] {
    std::mt19937 gen(7);
    std::string s;
    s.reserve(16u << 20);
    while (s.size() < (16u << 20)) {
      s += "SEAT";
      for (int i = 0; i < 12; ++i) s += static_cast<char>('A' + gen() % 12);
      uint32_t x = gen();
      s.append(reinterpret_cast<const char*>(&x), 4);
      s += "FN";
    }
    s.resize(16u << 20);
    return s;
  }();
  return p;
}

void BM_Transport16MiB(benchmark::State& state) {
  const std::string& packet = BigPacket();
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  TqxTcpConnection sendEnd(fds[0]), receiveEnd(fds[1]);
  TqxVariant value = TqxVariant::ByteArray(packet);
  for (auto _ : state) {
    std::thread sender([&] {
      TqxTransport t(&sendEnd);
      t.Prepare(false);
      t.Buffer().WriteOleVariant(value);
      t.Commit();
    });
    TqxTransport r(&receiveEnd);
    r.Prepare(true);
    TqxVariant got = r.Buffer().ReadOleVariant();
    r.Commit();
    sender.join();
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(packet.size()));
}
BENCHMARK(BM_Transport16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Zlib16MiB(benchmark::State& state) {
  const std::string& packet = BigPacket();
  std::string packed(compressBound(packet.size()), '\0'), unpacked(packet.size(), '\0');
  for (auto _ : state) {
    uLongf n = packed.size();
    compress2(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(packet.data()), packet.size(), 1);
    uLongf m = unpacked.size();
    uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &m, reinterpret_cast<const Bytef*>(packed.data()), n);
    benchmark::DoNotOptimize(unpacked.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(packet.size()));
}
BENCHMARK(BM_Zlib16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
