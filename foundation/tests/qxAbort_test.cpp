// Giving up on a call that waits forever: a server that accepts and never answers keeps a
// broker call blocked (the broker keeps no time-out); Abort from another thread ends it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "qxTestPeer.h"
#include "zek/foundation/qxMarshal.h"
#include "zek/foundation/qxORB.h"

using namespace zek;
using zek::test::TScriptedPeer;

namespace {

int32_t Echo(TqxORBClient& client, int32_t n) {
  TqxTypedProxy proxy(&client, "ITest");
  return proxy.Call<int32_t>("Echo", n);
}

// Answers one Echo call on the next connection.
void EchoOnce(TScriptedPeer& p) {
  auto c = p.Accept();
  TqxTransport t(c.get());
  t.Prepare(true);  // the announcement
  t.Commit();
  t.Prepare(true);
  TqxDataBuffer& in = t.Buffer();
  in.ReadSmallInt();
  in.ReadSmallInt();
  TqxORBEnvironment env;
  env.LoadFrom(in);
  in.ReadString();
  in.ReadString();
  const int32_t n = in.ReadInteger();
  t.Commit();
  t.Prepare(false);
  TqxDataBuffer& out = t.Buffer();
  out.WriteSmallInt(kQxOrbVersion);
  out.WriteSmallInt(qmkReply);
  env.SaveTo(out);
  out.WriteInteger(n);
  t.Commit();
}

}  // namespace

TEST(TqxORBClientAbort, EndsACallBlockedOnASilentServer) {
  // Listening without ever accepting: the kernel completes the connection, nobody answers.
  TScriptedPeer silent;
  TqxORBClient client;
  client.SetPort(silent.Port());
  std::atomic<bool> done{false};
  std::string failure;
  std::thread caller([&] {
    try {
      Echo(client, 5);
      failure = "answered";
    } catch (const EqxException& e) {
      failure = e.what();
    }
    done = true;
  });
  // The call is sent and waits; no sleep decides the outcome, Abort works at any point.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done);
  client.Abort();
  caller.join();
  EXPECT_EQ(failure, kQxCannotConnect);
  EXPECT_FALSE(client.Connected());

  // Still aborted: a later call fails without waiting, until the owner clears it.
  EXPECT_THROW(Echo(client, 6), EqxException);
  TScriptedPeer peer;
  peer.Run(EchoOnce);
  client.SetPort(peer.Port());
  client.ClearAbort();
  EXPECT_EQ(Echo(client, 7), 7);
  EXPECT_EQ(peer.Join(), "");
}

TEST(TqxORBClientAbort, BeforeTheCallStartsItNeverConnects) {
  TScriptedPeer peer;
  TqxORBClient client;
  client.SetPort(peer.Port());
  client.Abort();
  EXPECT_THROW(client.SetActive(true), EqxConnectionError);
  EXPECT_FALSE(client.Connected());
  client.ClearAbort();
  peer.Run(EchoOnce);
  EXPECT_EQ(Echo(client, 9), 9);
  EXPECT_EQ(peer.Join(), "");
}

// Many aborts racing the call at every stage (connect, send, receive); run under the
// sanitizers this holds the locking of the socket against Abort.
TEST(TqxORBClientAbort, RacingTheCallAtAnyStage) {
  TScriptedPeer silent;
  for (int i = 0; i < 50; ++i) {
    TqxORBClient client;
    client.SetPort(silent.Port());
    std::thread caller([&] { EXPECT_THROW(Echo(client, i), EqxException); });
    if (i % 2) std::this_thread::yield();
    client.Abort();
    caller.join();
  }
}
