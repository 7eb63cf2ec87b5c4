#include "zek/foundation/qxTransport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

using namespace zek;

namespace {

// Two ends of a local stream socket.
struct Pair {
  std::unique_ptr<TqxTcpConnection> a, b;
  Pair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
    a = std::make_unique<TqxTcpConnection>(fds[0]);
    b = std::make_unique<TqxTcpConnection>(fds[1]);
  }
};

std::string ReadAll(TqxTcpConnection& c, size_t n) {
  std::string s(n, '\0');
  c.ReadExact(s.data(), n);
  return s;
}

std::string Header(uint32_t magic, uint32_t reserved, uint32_t packed, uint32_t unpacked) {
  std::string h(16, '\0');
  std::memcpy(h.data(), &magic, 4);
  std::memcpy(h.data() + 4, &reserved, 4);
  std::memcpy(h.data() + 8, &packed, 4);
  std::memcpy(h.data() + 12, &unpacked, 4);
  return h;
}

std::string Deflate(const std::string& s) {
  uLongf n = compressBound(static_cast<uLong>(s.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()), s.size(), 1);
  out.resize(n);
  return out;
}

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

}  // namespace

TEST(TqxTransport, EmptyPayloadIsAHeaderAlone) {
  Pair p;
  TqxTransport sender(p.a.get());
  sender.Prepare(false);
  sender.Commit();
  EXPECT_EQ(ReadAll(*p.b, 16), std::string("QXTP") + std::string(12, '\0'));

  p.a->WriteAll("QXTP\0\0\0\0\0\0\0\0\0\0\0\0", 16);
  TqxTransport receiver(p.b.get());
  receiver.Prepare(true);
  EXPECT_EQ(receiver.Buffer().Size(), 0u);
}

std::string Inflate(const std::string& body, size_t size) {
  std::string out(size, '\0');
  uLongf n = size;
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(body.data()), body.size()),
            Z_OK);
  out.resize(n);
  return out;
}

// What an old-style peer reads: the header, then one zlib stream with the level-1 header
// bytes that plain zlib inflates. Small frames may be stored blocks, larger ones are packed.
TEST(TqxTransport, FrameIsOneLevelOneZlibStream) {
  const struct {
    const char* name;
    std::string payload;
    bool packed;
  } cases[] = {
      {"small", "hello broker hello broker hello broker", false},
      {"just below four KiB", std::string(4095, 'a'), false},
      {"four KiB", std::string(4096, 'a'), true},
      {"seat rows", [] {
         std::string s;
         for (int i = 0; i < 2000; ++i) s += "SEAT" + std::to_string(i) + "F";
         return s;
       }(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    TqxTransport sender(p.a.get());
    std::string body;
    std::thread read([&] {
      const std::string header = ReadAll(*p.b, 16);
      uint32_t packed = 0, unpacked = 0;
      std::memcpy(&packed, header.data() + 8, 4);
      std::memcpy(&unpacked, header.data() + 12, 4);
      EXPECT_EQ(header.substr(0, 8), std::string("QXTP") + std::string(4, '\0'));
      EXPECT_EQ(unpacked, c.payload.size());
      body = ReadAll(*p.b, packed);
    });
    sender.Prepare(false);
    sender.Buffer().WriteRaw(c.payload.data(), c.payload.size());
    sender.Commit();
    read.join();
    EXPECT_EQ(sender.Buffer().Size(), 0u);  // emptied after sending
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(body.substr(0, 2), "\x78\x01");
    EXPECT_EQ(Inflate(body, c.payload.size()), c.payload);
    if (c.packed) {
      EXPECT_LT(body.size(), c.payload.size() / 2);
    }
  }
}

// Frames as zlib (an old-style peer) writes them, including one that carries more than
// its header announces: the rest is ignored.
TEST(TqxTransport, ReadsWhatZlibWrites) {
  Pair p;
  TqxTransport receiver(p.b.get());
  const std::string payload = RandomBytes(3000, 5) + std::string(50000, 's');
  for (size_t announced : {payload.size(), size_t{1000}}) {
    SCOPED_TRACE(announced);
    const std::string body = Deflate(payload);
    std::thread send([&] {
      const std::string frame = Header(0x50545851, 0, static_cast<uint32_t>(body.size()), static_cast<uint32_t>(announced)) + body;
      p.a->WriteAll(frame.data(), frame.size());
    });
    receiver.Prepare(true);
    send.join();
    EXPECT_EQ(receiver.Buffer().Content(), payload.substr(0, announced));
    receiver.Commit();
  }
}

TEST(TqxTransport, LargePayloadRoundTripsAndReservedIsIgnored) {
  Pair p;
  const std::string payload = RandomBytes(100000, 1);
  std::thread t([&] {
    TqxTransport sender(p.a.get());
    sender.Prepare(false);
    sender.Buffer().WriteRaw(payload.data(), payload.size());
    sender.Commit();
  });
  TqxTransport receiver(p.b.get());
  receiver.Prepare(true);
  t.join();
  EXPECT_EQ(receiver.Buffer().Content(), payload);
  EXPECT_EQ(receiver.Buffer().Position(), 0u);
  receiver.Commit();
  EXPECT_EQ(receiver.Buffer().Size(), 0u);

  const std::string body = Deflate("xyz");
  p.a->WriteAll((Header(0x50545851, 7, static_cast<uint32_t>(body.size()), 3) + body).data(), 16 + body.size());
  receiver.Prepare(true);
  EXPECT_EQ(receiver.Buffer().Content(), "xyz");
}

TEST(TqxTransport, ReceivedFramesThatAreWrong) {
  struct Case {
    const char* name;
    std::string bytes;
    bool closeAfter;
    const char* message;
    bool brokerError;  // EqxException rather than a plain exception
  };
  const std::string body = Deflate("abcdef");
  const auto sz = static_cast<uint32_t>(body.size());
  const Case cases[] = {
      {"other magic", "QXTQ" + std::string(12, '\0'), false, "无效的消息格式, 数据可能被篡改!", true},
      {"peer closes in the header", "QXT", true, "无法连接服务器!", true},
      {"peer closes in the body", Header(0x50545851, 0, sz, 6) + body.substr(0, 3), true, "无法连接服务器!", true},
      {"inflates to fewer bytes", Header(0x50545851, 0, sz, 7) + body, false, "消息不完整或格式不对, 无法读取", false},
      {"body that is not zlib", Header(0x50545851, 0, 4, 6) + "nope", false, nullptr, false},
      {"announces more than deflate can give", Header(0x50545851, 0, 4, 10000000) + "nope", false, "消息不完整或格式不对, 无法读取", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    p.a->WriteAll(c.bytes.data(), c.bytes.size());
    if (c.closeAfter) p.a->Close();
    TqxTransport receiver(p.b.get());
    try {
      receiver.Prepare(true);
      ADD_FAILURE() << "accepted";
    } catch (const EqxException& e) {
      EXPECT_TRUE(c.brokerError) << e.what();
      if (c.message) {
        EXPECT_STREQ(e.what(), c.message);
      }
    } catch (const std::exception& e) {
      EXPECT_FALSE(c.brokerError) << e.what();
      if (c.message) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
    EXPECT_FALSE(p.b->Connected());  // every failure closes the connection
  }
}

TEST(TqxTransport, MoreInflatedThanAnnouncedIsCutToTheAnnouncedLength) {
  Pair p;
  const std::string body = Deflate("abcdef");
  const std::string frame = Header(0x50545851, 0, static_cast<uint32_t>(body.size()), 4) + body;
  p.a->WriteAll(frame.data(), frame.size());
  TqxTransport receiver(p.b.get());
  receiver.Prepare(true);
  EXPECT_EQ(receiver.Buffer().Content(), "abcd");
}

TEST(TqxTransport, FrameSizeLimit) {
  const size_t old = TqxTransport::MaxFrameSize();
  TqxTransport::SetMaxFrameSize(1000);
  Pair p;
  const std::string frame = Header(0x50545851, 0, 10, 2000) + std::string(10, 'x');
  p.a->WriteAll(frame.data(), frame.size());
  TqxTransport receiver(p.b.get());
  try {
    receiver.Prepare(true);
    ADD_FAILURE() << "accepted";
  } catch (const EqxException& e) {
    EXPECT_STREQ(e.what(), "无效的消息格式, 数据可能被篡改!");
  }
  TqxTransport::SetMaxFrameSize(old);
}

TEST(TqxTransport, ATransportsOwnLimitHoldsBelowTheProcessWideOne) {
  Pair p;
  TqxTransport sender(p.a.get());
  TqxTransport receiver(p.b.get());
  receiver.SetFrameLimit(100);
  EXPECT_EQ(receiver.FrameLimit(), 100u);
  sender.Prepare(false);
  sender.Buffer().WriteString(std::string(200, 'x'));  // compresses well below 100, unpacks above
  sender.Commit();
  EXPECT_THROW(receiver.Prepare(true), EqxException);
  EXPECT_FALSE(p.b->Connected());  // refused before it is inflated, and the peer dropped
}

TEST(TqxTransport, AMessageAboveTheLimitIsNotSentAndTheConnectionStays) {
  const size_t old = TqxTransport::MaxFrameSize();
  TqxTransport::SetMaxFrameSize(1000);
  Pair p;
  TqxTransport sender(p.a.get());
  sender.Prepare(false);
  sender.Buffer().WriteString(std::string(2000, 'x'));
  EXPECT_THROW(sender.Commit(), EqxFrameTooLarge);
  EXPECT_TRUE(p.a->Connected());
  sender.Prepare(false);
  sender.Buffer().WriteString("small");
  sender.Commit();
  TqxTransport::SetMaxFrameSize(old);
  TqxTransport receiver(p.b.get());
  receiver.Prepare(true);
  EXPECT_EQ(receiver.Buffer().ReadString(), "small");
}

// Large buffers stay with a transport only while every transport's kept buffers fit in the
// process's budget: without room they are given back after the message.
TEST(TqxTransport, LargeBuffersAreKeptWithinTheBudgetAndGivenBackBeyondIt) {
  struct TReceiver {
    Pair p;
    TqxTransport sender{p.a.get()}, receiver{p.b.get()};
    // Receives one 4 MiB message; returns the room its buffers hold after it.
    size_t Receive() {
      std::thread send([&] {
        sender.Prepare(false);
        sender.Buffer().WriteString(std::string(4u << 20, 'x'));
        sender.Commit();
      });
      receiver.Prepare(true);
      send.join();
      EXPECT_EQ(receiver.Buffer().ReadString().size(), 4u << 20);
      receiver.Commit();
      receiver.ReleaseLargeBuffers();
      return receiver.Buffer().Room();
    }
  };
  TqxTransport::SetLargeBufferBudget(0);
  EXPECT_LT(TReceiver().Receive(), 1u << 20);

  TqxTransport::SetLargeBufferBudget(6u << 20);  // one receiver's buffers, not two
  {
    TReceiver first, second;
    EXPECT_GE(first.Receive(), 4u << 20);
    EXPECT_GE(first.Receive(), 4u << 20);  // kept: its own share counts once
    EXPECT_LT(second.Receive(), 1u << 20);
  }
  // The first gave its share back when it ended.
  EXPECT_GE(TReceiver().Receive(), 4u << 20);
  TqxTransport::SetLargeBufferBudget(128u << 20);
}

TEST(TqxTcpConnection, ADeadlineEndsAReadThatWaitsForAPeerThatSendsNothing) {
  Pair p;
  p.a->WriteAll("QX", 2);
  p.b->SetDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
  char header[16];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(p.b->ReadExact(header, sizeof header), EqxSocketError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Waiting for the next message: false when nothing came, true when it did.
  Pair q;
  EXPECT_FALSE(q.b->WaitReadable(std::chrono::milliseconds(20)));
  q.a->WriteAll("x", 1);
  EXPECT_TRUE(q.b->WaitReadable(std::chrono::milliseconds(1000)));
  EXPECT_FALSE(q.b->WaitHangUp(std::chrono::milliseconds(20)));
  q.a->Close();
  EXPECT_TRUE(q.b->WaitHangUp(std::chrono::milliseconds(1000)));
}

// A deadline set as a time after the first wait: bytes that have come are read however long
// ago it was set, and the read that has to wait fails that time after it began to wait.
TEST(TqxTcpConnection, ADeadlineAfterTheFirstWaitCountsFromThatWait) {
  using namespace std::chrono_literals;
  Pair p;
  p.a->WriteAll("QX", 2);
  p.b->SetDeadlineAfter(100ms);
  std::this_thread::sleep_for(200ms);
  char two[2];
  p.b->ReadExact(two, sizeof two);  // came before: no wait, no time-out
  EXPECT_EQ(std::string(two, 2), "QX");
  std::thread late([&] {
    std::this_thread::sleep_for(20ms);
    p.a->WriteAll("Y", 1);
  });
  char one;
  p.b->ReadExact(&one, 1);  // waits 20 ms of its 100
  late.join();
  EXPECT_EQ(one, 'Y');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(p.b->ReadExact(&one, 1), EqxSocketError);  // the deadline stands from the first wait
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // Cleared, a read waits without limit again.
  Pair q;
  q.b->SetDeadlineAfter(10ms);
  q.b->SetDeadline(std::nullopt);
  std::thread writer([&] {
    std::this_thread::sleep_for(60ms);
    q.a->WriteAll("Z", 1);
  });
  EXPECT_NO_THROW(q.b->ReadExact(&one, 1));
  writer.join();
  EXPECT_EQ(one, 'Z');
}

// Waiting without a time limit reads ahead: what came is read after it, and a close is
// reported by the read that follows.
TEST(TqxTcpConnection, WaitingWithoutALimitKeepsWhatCameForTheRead) {
  Pair p;
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    p.a->WriteAll("abcdef", 6);
  });
  EXPECT_TRUE(p.b->WaitReadable(std::chrono::milliseconds(-1)));
  writer.join();
  EXPECT_EQ(ReadAll(*p.b, 3), "abc");
  EXPECT_TRUE(p.b->WaitReadable(std::chrono::milliseconds(-1)));  // "def" is still there
  EXPECT_EQ(ReadAll(*p.b, 3), "def");
  p.a->Close();
  EXPECT_TRUE(p.b->WaitReadable(std::chrono::milliseconds(-1)));
  char c;
  EXPECT_THROW(p.b->ReadExact(&c, 1), EqxSocketError);
}

TEST(TqxTransport, SendingOnAClosedConnection) {
  Pair p;
  p.b->Close();
  TqxTransport sender(p.a.get());
  sender.Prepare(false);
  sender.Buffer().WriteInteger(1);
  try {
    // The first write may still land in the socket buffer; keep writing until it fails.
    for (int i = 0; i < 100; ++i) {
      sender.Prepare(false);
      sender.Buffer().WriteInteger(1);
      sender.Commit();
    }
    ADD_FAILURE() << "no failure";
  } catch (const EqxException& e) {
    EXPECT_STREQ(e.what(), "无法连接服务器!");
  }
  EXPECT_FALSE(p.a->Connected());
}
