// Broker speed against plain baselines measured in the same run:
// - a GetData round trip with a realistic 100-byte packet, a clerk's context text and a
//   real query, vs a TCP ping-pong of the same number of bytes each way, both ends on one
//   core (0) and on two (1);
// - a 16 MiB byte array through buffer, frame and socket vs libdeflate level 1 (the
//   transport's codec) and zlib level 1 compress and inflate of the same bytes, on random
//   bytes (0) and on an encoded seat packet (1).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "ping_pong.h"
#include "pinning.h"
#include "zek/data/ZEKPacket.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/server/ZEKDataPipe.h"
#include "zek/services/TPDBPipe.h"
#include "zek/server/ZEKORBServer.h"

using namespace zek;

namespace {

// Both ends here are programs that keep freed message memory from their start.
[[maybe_unused]] const bool kProgramMemory = (TqxTransport::KeepFreedMessageMemory(), true);

// Two seats as GetData answers them: field list, types and two rows, about 100 bytes.
const std::string& SmallPacket() {
  static const std::string p = [] {
    TZEKPacket packet;
    packet.Fields = {TZEKFieldDef("SEATCODE", TZEKFieldType::Integer).Key(),
                     TZEKFieldDef("STATUS", TZEKFieldType::FixedChar, 1), TZEKFieldDef("PRICE", TZEKFieldType::Currency)};
    packet.AddRow({TZEKValue::Int(1201), TZEKValue::Text("F"), TZEKValue::Currency(1800000)});
    packet.AddRow({TZEKValue::Int(1202), TZEKValue::Text("S"), TZEKValue::Currency(1800000)});
    return ZEKEncodePacket(packet);
  }();
  return p;
}

const std::string& ClerkContext() {
  static const std::string c = [] {
    TZEKContext ctx;
    ctx.SetLoginNodeCode("01");
    ctx.SetLoginGroupCode("0101");
    ctx.SetLoginUserCode("clerk07");
    ctx.SetLoginUserLevel("2");
    ctx.SetLoginOwnerCode("0001");
    ctx.SetWorkingNodeCode("01");
    ctx.SetWorkingDomainCode("0101");
    ctx.SetTerminalCode("T017");
    ctx.SetTerminalIdentify("BOX-OFFICE-17");
    return ctx.AsString();
  }();
  return c;
}

const char* const kSeatQuery =
    "SELECT SEATCODE, STATUS, PRICE FROM SEAT WHERE SHOWCODE = '20261217A' AND SECTIONCODE = 'A01' "
    "AND SEATCODE IN (1201, 1202)";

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
  const std::string& context = ClerkContext();
  pipe.GetData(context, kSeatQuery);  // the connection's thread runs
  {
    bench::TPinnedEnds pinned(static_cast<int>(state.range(0)));
    if (!pinned.Pinned()) state.SkipWithError("one core only");
    for (auto _ : state) benchmark::DoNotOptimize(pipe.GetData(context, kSeatQuery));
  }
  state.counters["packet"] = static_cast<double>(SmallPacket().size());
  state.counters["context"] = static_cast<double>(context.size());
  state.SetLabel(bench::PlacementLabel(static_cast<int>(state.range(0))));
  server.Stop();
}
BENCHMARK(BM_GetDataRoundTrip)->Arg(bench::kOneCore)->Arg(bench::kTwoCores)->UseRealTime();

// The same bytes each way as one GetData: the request's call, context and query, and the
// reply's packet, each with the broker's few bytes of framing.
void BM_TcpPingPong(benchmark::State& state) {
  bench::PingPong(state, 16 + 40 + ClerkContext().size() + std::strlen(kSeatQuery), 16 + 30 + SmallPacket().size());
}
BENCHMARK(BM_TcpPingPong)->Arg(bench::kOneCore)->Arg(bench::kTwoCores)->UseRealTime();

constexpr size_t kBig = 16u << 20;

const std::string& RandomBytes() {
  static const std::string p = [] {
    std::mt19937_64 gen(7);
    std::string s(kBig, '\0');
    for (size_t i = 0; i + 8 <= s.size(); i += 8) {
      const uint64_t x = gen();
      std::memcpy(s.data() + i, &x, 8);
    }
    return s;
  }();
  return p;
}

// An encoded seat packet as GetData sends a hall's seats, cut to 16 MiB.
const std::string& SeatBytes() {
  static const std::string p = [] {
    using T = TZEKFieldType;
    std::mt19937 gen(11);
    TZEKPacket packet;
    packet.Fields = {TZEKFieldDef("NODECODE", T::FixedChar, 2).Key(), TZEKFieldDef("SEATCODE", T::Integer).Key(),
                     TZEKFieldDef("ROWNO", T::SmallInt),           TZEKFieldDef("SEATNO", T::SmallInt),
                     TZEKFieldDef("STATUS", T::FixedChar, 1),      TZEKFieldDef("KIND", T::FixedChar, 1),
                     TZEKFieldDef("PRICELEVEL", T::FixedChar, 1),  TZEKFieldDef("PRICE", T::Currency),
                     TZEKFieldDef("X", T::SmallInt),               TZEKFieldDef("Y", T::SmallInt),
                     TZEKFieldDef("ORDERCODE", T::String, 16)};
    const char* statuses = "FFFFFFFBSO";
    const char* kinds = "NNNNNWWXZC";
    for (int i = 0; i < 400000; ++i) {
      const int row = 1 + (i / 100) % 400, seat = 1 + i % 100;
      const char status = statuses[gen() % 10];
      packet.AddRow({TZEKValue::Text("01"), TZEKValue::Int(100000 + i), TZEKValue::Int(row), TZEKValue::Int(seat),
                     TZEKValue::Text(std::string(1, status)), TZEKValue::Text(std::string(1, kinds[gen() % 10])),
                     TZEKValue::Text(std::string(1, static_cast<char>('A' + row / 40))),
                     TZEKValue::Currency(10000 * (180 + 20 * (row / 40))), TZEKValue::Int(seat * 3),
                     TZEKValue::Int(row * 3),
                     status == 'S' ? TZEKValue::Text("O" + std::to_string(2026000000 + gen() % 100000))
                                   : TZEKValue::Null()});
    }
    std::string s = ZEKEncodePacket(packet);
    while (s.size() < kBig) s += s;
    s.resize(kBig);
    return s;
  }();
  return p;
}

const std::string& BigBytes(int64_t kind) { return kind == 0 ? RandomBytes() : SeatBytes(); }

void BM_Transport16MiB(benchmark::State& state) {
  const std::string& packet = BigBytes(state.range(0));
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  TqxTcpConnection sendEnd(fds[0]), receiveEnd(fds[1]);
  // Transports live with their connection, and each connection with its own thread, as the
  // broker's do. The byte array is made once: a servant moves its packet into the variant.
  TqxTransport sender(&sendEnd), receiver(&receiveEnd);
  const TqxVariant array = TqxVariant::ByteArray(packet);
  std::mutex m;
  std::condition_variable cv;
  std::int64_t asked = 0;
  bool done = false;
  std::thread sending([&] {
    for (std::int64_t sent = 0;; ++sent) {
      {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return done || asked > sent; });
        if (done) return;
      }
      sender.Prepare(false);
      sender.Buffer().WriteOleVariant(array);
      sender.Commit();
    }
  });
  std::string bytes;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(m);
      ++asked;
    }
    cv.notify_one();
    receiver.Prepare(true);
    if (!receiver.Buffer().ReadOleVariant().TakeBytes(bytes)) state.SkipWithError("no byte array");
    receiver.Commit();
    benchmark::DoNotOptimize(bytes.data());
  }
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_one();
  sending.join();
  if (bytes != packet) state.SkipWithError("bytes changed on the way");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(packet.size()));
}
BENCHMARK(BM_Transport16MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Zlib16MiB(benchmark::State& state) {
  const std::string& packet = BigBytes(state.range(0));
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
BENCHMARK(BM_Zlib16MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The transport's own codec alone: zlib-format compress at level 1 and decompress.
void BM_Libdeflate16MiB(benchmark::State& state) {
  const std::string& packet = BigBytes(state.range(0));
  libdeflate_compressor* c = libdeflate_alloc_compressor(1);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::string packed(libdeflate_zlib_compress_bound(c, packet.size()), '\0'), unpacked(packet.size(), '\0');
  for (auto _ : state) {
    const size_t n = libdeflate_zlib_compress(c, packet.data(), packet.size(), packed.data(), packed.size());
    size_t m = 0;
    if (libdeflate_zlib_decompress(d, packed.data(), n, unpacked.data(), unpacked.size(), &m) != LIBDEFLATE_SUCCESS)
      state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(unpacked.data());
  }
  libdeflate_free_compressor(c);
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(packet.size()));
}
BENCHMARK(BM_Libdeflate16MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
