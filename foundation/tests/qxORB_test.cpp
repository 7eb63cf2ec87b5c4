/*
 * Drives the client side of the request protocol against a scripted peer, then checks its parts
 * alone: the environment, the stub list, the base stub and the marshalling. A script runs on the
 * peer's own thread and has to read and answer the client's messages in the order they come: on
 * each connection an announcement, then requests. ReadMessage, Reply and ErrorReply play the
 * server, and Echo plays the caller, connecting when needed. Whatever a script throws is kept by
 * the peer and returned by Join, so the tests that run one expect an empty text from it.
 */
#include "zek/foundation/qxORB.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qxTestPeer.h"
#include "zek/foundation/qxMarshal.h"

using namespace zek;
using zek::test::TScriptedPeer;

namespace {

struct Message {
  int16_t version = 0;
  int16_t kind = 0;
  TqxORBEnvironment environment;
  std::string interfaceName, methodName;
  int32_t argument = 0;
};

// Reads one frame the way a server loop does.
Message ReadMessage(TqxTransport& t) {
  Message m;
  // Prepare(true) receives and unpacks a whole frame; the reads below then take the fields from
  // the buffer and must follow the wire order.
  t.Prepare(true);
  TqxDataBuffer& b = t.Buffer();
  m.version = b.ReadSmallInt();
  m.kind = b.ReadSmallInt();
  m.environment.LoadFrom(b);
  // Other kinds, such as the announcement, are read no further than the environment, so their
  // names stay empty and the argument stays 0.
  if (m.kind == qmkRequest) {
    m.interfaceName = b.ReadString();
    m.methodName = b.ReadString();
    m.argument = b.ReadInteger();
  }
  // Ends the received message and empties the buffer, so the same transport can be used for the
  // reply.
  t.Commit();
  return m;
}

void Reply(TqxTransport& t, int16_t version, int16_t kind, const std::string& text2, int32_t result) {
  t.Prepare(false);
  TqxDataBuffer& b = t.Buffer();
  b.WriteSmallInt(version);
  b.WriteSmallInt(kind);
  TqxORBEnvironment env;
  env.SetText(2, text2);
  // Differs from the default 999, so a test can tell an environment loaded from a reply from a
  // fresh one.
  env.SetNumber(7);
  env.SaveTo(b);
  b.WriteInteger(result);
  t.Commit();
}

void ErrorReply(TqxTransport& t, const std::string& text) {
  t.Prepare(false);
  t.Buffer().WriteSmallInt(30);
  t.Buffer().WriteSmallInt(-1);
  // The text follows the kind directly, with no environment between them, so the client has to
  // look at the kind before it decodes the rest.
  t.Buffer().WriteString(Utf8ToCp936(text));
  t.Commit();
}

// Accepts a connection, reads its announcement and one call, and answers the call's
// argument + 1; the connection stays open.
std::unique_ptr<TqxTcpConnection> ServeOneCall(TScriptedPeer& p, std::vector<int32_t>& served) {
  auto c = p.Accept();
  // The transport ends with this function but the connection is handed back, so the caller decides
  // whether a farewell goes out before it closes.
  TqxTransport t(c.get());
  ReadMessage(t);
  const Message m = ReadMessage(t);
  served.push_back(m.argument);
  Reply(t, 30, 1, "", m.argument + 1);
  return c;
}

int32_t Echo(TqxORBClient& client, int32_t n) {
  // The proxy lives for one call. What lasts between calls, the connection and the environment,
  // belongs to the client.
  TqxTypedProxy proxy(&client, "ITest");
  return proxy.Call<int32_t>("Echo", n);
}

}  // namespace

TEST(TqxORBEnvironment, DefaultsAndWireOrder) {
  TqxORBEnvironment env;
  EXPECT_EQ(env.Number(), 999);
  EXPECT_EQ(env.Info().localFlags[2], "O");
  env.SetText(1, "A");
  env.SetText(7, "G");
  TqxDataBuffer b;
  env.SaveTo(b);
  // Seven texts with a four-byte length each make 28 bytes, "A" and "G" add 2 and the number adds
  // 4: 34 in all.
  EXPECT_EQ(b.Size(), 7 * 4 + 2 + 4u);
  // Text 1 goes first: its length 1 as four little-endian bytes, then the letter.
  EXPECT_EQ(b.Content().substr(0, 5), std::string("\x01\0\0\0A", 5));
  env.NewConnectionId();
  EXPECT_EQ(env.Text(1).size(), 32u);
  EXPECT_EQ(env.Text(1).find_first_not_of("0123456789ABCDEF"), std::string::npos);
  TqxORBEnvironment other;
  other.NewConnectionId();
  EXPECT_NE(other.Text(1), env.Text(1));
}

TEST(TqxORBEnvironment, LoadingKeepsNothingOfTheLastMessage) {
  TqxORBEnvironment first;
  // Text n is 20 + n copies of one letter, from 21 times 'b' to 27 times 'h'. Loading the nearly
  // empty second environment over these would show any leftover.
  for (int n = 1; n <= 7; ++n) first.SetText(n, std::string(20 + n, static_cast<char>('a' + n)));
  first.SetNumber(5);
  TqxORBEnvironment second;
  second.SetText(3, "c");
  TqxDataBuffer b;
  first.SaveTo(b);
  // Both environments sit back to back in one buffer, so the second LoadFrom succeeds only if the
  // first stopped exactly at the end of its own fields.
  second.SaveTo(b);
  b.SetPosition(0);
  TqxORBEnvironment loaded;
  loaded.LoadFrom(b);
  EXPECT_EQ(loaded.Text(7), first.Text(7));
  EXPECT_EQ(loaded.Number(), 5);
  loaded.LoadFrom(b);
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(loaded.Text(n), second.Text(n)) << n;
  EXPECT_EQ(loaded.Number(), 999);
}

TEST(TqxORBClient, HostAndPortChangesClose) {
  TqxORBClient client;
  EXPECT_EQ(client.Host(), "127.0.0.1");
  EXPECT_EQ(client.Port(), 6666);

  TScriptedPeer peer;
  peer.Run([](TScriptedPeer& p) {
    auto c = p.Accept();
    TqxTransport t(c.get());
    ReadMessage(t);  // the announcement
    try {
      // Blocks until the client closes the connection and then throws. Catching that here keeps
      // the expected hang-up out of the text Join returns.
      ReadMessage(t);
    } catch (const EqxException&) {
      // the client hung up
    }
  });
  client.SetPort(peer.Port());
  client.SetActive(true);
  EXPECT_TRUE(client.Connected());
  client.SetHost("127.0.0.1");  // same text: nothing happens
  EXPECT_TRUE(client.Connected());
  client.SetPort(peer.Port());
  EXPECT_TRUE(client.Connected());
  // A changed host text closes the connection at once and leaves the client inactive; it does not
  // connect to the new host by itself.
  client.SetHost("LOCALHOST");
  EXPECT_FALSE(client.Connected());
  EXPECT_FALSE(client.Active());
  EXPECT_EQ(peer.Join(), "");
}

TEST(TqxORBClient, RefusedConnection) {
  int port;
  {
    // The system picked this port as free. The peer closes its listening socket at the end of the
    // block, so connecting to the port is then refused.
    TScriptedPeer closed;  // a port nobody listens on once it is gone
    port = closed.Port();
  }
  TqxORBClient client;
  client.SetPort(port);
  try {
    client.SetActive(true);
    ADD_FAILURE() << "connected";
  } catch (const EqxConnectionError& e) {
    EXPECT_STREQ(e.what(), "无法连接服务器!");
  }
  EXPECT_FALSE(client.Active());
  // A call on an inactive client tries to connect by itself, so it meets the same refusal as
  // SetActive.
  EXPECT_THROW(Echo(client, 1), EqxConnectionError);
}

TEST(TqxORBProxy, AnnouncementThenRequestAndTheEnvironmentTravels) {
  TScriptedPeer peer;
  std::vector<Message> seen;
  peer.Run([&](TScriptedPeer& p) {
    auto c = p.Accept();
    TqxTransport t(c.get());
    seen.push_back(ReadMessage(t));
    seen.push_back(ReadMessage(t));
    Reply(t, 30, 1, "token-1", seen.back().argument + 1);
    seen.push_back(ReadMessage(t));
    Reply(t, 30, 5, "token-2", 0);  // any kind but -1 is a reply
  });
  TqxORBClient client;
  client.SetPort(peer.Port());
  EXPECT_EQ(Echo(client, 41), 42);
  EXPECT_EQ(client.Environment().Text(2), "token-1");
  EXPECT_EQ(Echo(client, 1), 0);
  EXPECT_EQ(client.Environment().Text(2), "token-2");
  // The script fills seen on the peer's thread, so it must have ended before the checks below read
  // the vector.
  ASSERT_EQ(peer.Join(), "");

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].version, 30);
  EXPECT_EQ(seen[0].kind, 32767);
  EXPECT_EQ(seen[0].environment.Text(1).size(), 32u);
  EXPECT_EQ(seen[0].environment.Text(6), "127.0.0.1");
  // The first request was written before the connection existed.
  EXPECT_EQ(seen[1].kind, 0);
  EXPECT_EQ(seen[1].environment.Text(1), "");
  EXPECT_EQ(seen[1].environment.Text(6), "");
  EXPECT_EQ(seen[1].environment.Number(), 999);
  EXPECT_EQ(seen[1].interfaceName, "ITest");
  EXPECT_EQ(seen[1].methodName, "Echo");
  // The second carries what the first reply set.
  EXPECT_EQ(seen[2].environment.Text(2), "token-1");
  // A reply's environment replaces the whole of the client's: Reply sets just text 2 and the
  // number, so text 1 comes back empty and the number is 7.
  EXPECT_EQ(seen[2].environment.Text(1), "");
  EXPECT_EQ(seen[2].environment.Number(), 7);
}

TEST(TqxORBProxy, VersionAndErrorRepliesKeepTheConnection) {
  TScriptedPeer peer;
  peer.Run([](TScriptedPeer& p) {
    auto c = p.Accept();
    TqxTransport t(c.get());
    ReadMessage(t);
    ReadMessage(t);
    // The environment in this reply carries "x" in text 2. The check for "before" further down
    // shows that a reply of the wrong version is not loaded either.
    Reply(t, 29, 1, "x", 0);
    ReadMessage(t);
    ErrorReply(t, "座位已售出");
    ReadMessage(t);
    Reply(t, 30, 1, "ok", 5);
  });
  TqxORBClient client;
  client.SetPort(peer.Port());
  client.Environment().SetText(2, "before");
  try {
    Echo(client, 1);
    ADD_FAILURE();
  } catch (const EqxRemoteException& e) {
    EXPECT_STREQ(e.what(), "ORB的版本不对, 应为V3.0!");
  }
  EXPECT_TRUE(client.Connected());
  try {
    Echo(client, 2);
    ADD_FAILURE();
  } catch (const EqxRemoteException& e) {
    EXPECT_STREQ(e.what(), "座位已售出");
  }
  EXPECT_EQ(client.Environment().Text(2), "before");  // not reloaded from an error
  EXPECT_TRUE(client.Connected());
  // The script accepts once, so this answer can only have come over the connection that saw both
  // errors.
  EXPECT_EQ(Echo(client, 3), 5);
  EXPECT_EQ(peer.Join(), "");
}

TEST(TqxORBProxy, ReconnectsWithANewIdentifierAfterTheServerLeft) {
  TScriptedPeer peer;
  std::string firstId, secondId;
  peer.Run([&](TScriptedPeer& p) {
    {
      auto c = p.Accept();
      TqxTransport t(c.get());
      firstId = ReadMessage(t).environment.Text(1);
      ReadMessage(t);
      Reply(t, 30, 1, "", 1);
      // Takes the client's second request; leaving the block then destroys the connection while
      // the client still waits for its reply.
      ReadMessage(t);
    }  // closed without a reply
    auto c = p.Accept();
    TqxTransport t(c.get());
    secondId = ReadMessage(t).environment.Text(1);
    ReadMessage(t);
    Reply(t, 30, 1, "", 3);
  });
  TqxORBClient client;
  client.SetPort(peer.Port());
  EXPECT_EQ(Echo(client, 0), 1);
  try {
    // A connection lost without a farewell fails the call instead of sending it again, as the
    // server may already have acted on the request. Only the next call connects anew.
    Echo(client, 0);
    ADD_FAILURE();
  } catch (const EqxException& e) {
    EXPECT_STREQ(e.what(), "无法连接服务器!");
  }
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(Echo(client, 0), 3);
  EXPECT_EQ(peer.Join(), "");
  EXPECT_EQ(firstId.size(), 32u);
  EXPECT_EQ(secondId.size(), 32u);
  EXPECT_NE(firstId, secondId);
}

// The server closes a kept connection between requests with a farewell and reads no more: a
// request that crossed it goes again on a new connection, once. On the connection made for
// the call a farewell is the end of it.
TEST(TqxORBProxy, ARequestThatMetTheServersFarewellGoesAgainOnANewConnection) {
  TScriptedPeer peer;
  std::vector<int32_t> served;
  peer.Run([&](TScriptedPeer& p) {
    for (int connection = 0; connection < 2; ++connection) {
      auto c = ServeOneCall(p, served);
      // Waiting for the bytes without reading them makes sure the request is already on its way
      // when the farewell goes out, so the two really cross.
      ASSERT_TRUE(c->WaitReadable(std::chrono::milliseconds(5000)));  // the next request, left unread
      TqxTransport::SendFarewell(*c);
    }
    auto c = p.Accept();
    TqxTransport t(c.get());
    ReadMessage(t);
    ASSERT_TRUE(c->WaitReadable(std::chrono::milliseconds(5000)));
    TqxTransport::SendFarewell(*c);
  });
  TqxORBClient client;
  client.SetPort(peer.Port());
  EXPECT_EQ(Echo(client, 1), 2);
  EXPECT_EQ(Echo(client, 5), 6);
  try {
    // Request 5 met the farewell on the first connection and was served on the second. Request 7
    // meets one on the second, goes again on the third and meets another there, so the call gives
    // up.
    Echo(client, 7);
    ADD_FAILURE();
  } catch (const EqxConnectionError& e) {
    EXPECT_STREQ(e.what(), kQxCannotConnect);
  }
  EXPECT_EQ(peer.Join(), "");
  EXPECT_EQ(served, (std::vector<int32_t>{1, 5}));  // each served once; 7 never
}

// A kept connection the server closed after answering: the call right after goes on it,
// meets the farewell and goes again on a new one; after a quiet moment a close without a
// farewell (a server that went away) is seen before the call, which connects again.
TEST(TqxORBProxy, AConnectionTheServerClosedGivesWayToANewOne) {
  TScriptedPeer peer;
  std::vector<int32_t> served;
  peer.Run([&](TScriptedPeer& p) {
    // Each round serves one call and closes its connection when c goes out of scope; only the
    // first says farewell. The client therefore needs a new connection for each of its three
    // calls.
    for (const bool farewell : {true, false, false}) {
      auto c = ServeOneCall(p, served);
      if (farewell) TqxTransport::SendFarewell(*c);
    }
  });
  TqxORBClient client;
  client.SetPort(peer.Port());
  EXPECT_EQ(Echo(client, 1), 2);
  EXPECT_EQ(Echo(client, 3), 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // quiet: the close is looked for
  try {
    EXPECT_EQ(Echo(client, 5), 6);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
    // Without this connection the script would stay in accept and Join would never return. Once
    // wake closes, the script's read fails and its thread ends.
    TqxTcpConnection wake;  // the script waits for a third connection
    wake.Connect("127.0.0.1", peer.Port());
  }
  EXPECT_EQ(peer.Join(), "");
  EXPECT_EQ(served, (std::vector<int32_t>{1, 3, 5}));
}

TEST(TqxORBProxy, AResultThatCannotBeReadKeepsTheConnection) {
  TScriptedPeer peer;
  peer.Run([](TScriptedPeer& p) {
    auto c = p.Accept();
    TqxTransport t(c.get());
    ReadMessage(t);
    ReadMessage(t);
    t.Prepare(false);
    t.Buffer().WriteSmallInt(30);
    t.Buffer().WriteSmallInt(1);
    TqxORBEnvironment().SaveTo(t.Buffer());
    t.Buffer().WriteSmallInt(1);  // two bytes where four are due
    t.Commit();
    ReadMessage(t);
    Reply(t, 30, 1, "", 9);
  });
  TqxORBClient client;
  client.SetPort(peer.Port());
  try {
    Echo(client, 0);
    ADD_FAILURE();
  } catch (const EqxStreamReadError& e) {
    EXPECT_STREQ(e.what(), "消息不完整或格式不对, 无法读取");  // as the clerk reads it
  }
  // The frame had been received whole before its result was decoded, so the stream stands at the
  // start of the next message and can still be used.
  EXPECT_TRUE(client.Connected());
  EXPECT_EQ(Echo(client, 0), 9);
  EXPECT_EQ(peer.Join(), "");
}

TEST(TqxORBProxy, AnErrorReplyWithBytesThatAreNotCp936IsStillShown) {
  TScriptedPeer peer;
  peer.Run([](TScriptedPeer& p) {
    auto c = p.Accept();
    TqxTransport t(c.get());
    ReadMessage(t);
    ReadMessage(t);
    // "座位" 0xFF "已售出" straight from a server that wrote a stray byte.
    t.Prepare(false);
    t.Buffer().WriteSmallInt(30);
    t.Buffer().WriteSmallInt(-1);
    // The stray byte is added after the conversion, as Utf8ToCp936 yields valid code page 936
    // only.
    t.Buffer().WriteString(std::string("\xD7\xF9\xCE\xBB\xFF") + Utf8ToCp936("已售出"));
    t.Commit();
    ReadMessage(t);
    // A result text with the same stray byte is data: it stays an error.
    t.Prepare(false);
    t.Buffer().WriteSmallInt(30);
    t.Buffer().WriteSmallInt(1);
    TqxORBEnvironment().SaveTo(t.Buffer());
    t.Buffer().WriteString("\xD7\xF9\xFF");
    t.Commit();
    ReadMessage(t);
    Reply(t, 30, 1, "", 4);
  });
  TqxORBClient client;
  client.SetPort(peer.Port());
  try {
    Echo(client, 1);
    ADD_FAILURE() << "no error";
  } catch (const EqxRemoteException& e) {
    // The stray byte becomes U+FFFD (EF BF BD in UTF-8) and the characters on both sides of it
    // survive.
    EXPECT_STREQ(e.what(), "座位\xEF\xBF\xBD已售出");
  }
  EXPECT_TRUE(client.Connected());
  TqxTypedProxy proxy(&client, "ITest");
  // Results are decoded strictly, unlike error texts: a replaced character would pass for real
  // data.
  EXPECT_THROW(proxy.Call<std::string>("Name", int32_t{2}), ECp936Error);
  EXPECT_TRUE(client.Connected());
  EXPECT_EQ(Echo(client, 3), 4);
  EXPECT_EQ(peer.Join(), "");
}

namespace {

// Overrides nothing, so Invoke runs the base class's version. The counting is done by the factory
// that makes the stub, not here.
class CountingStub : public TqxORBStub {};

}  // namespace

TEST(TqxORBMetaList, FirstRegistrationWinsInAnyLetterCase) {
  TqxORBMetaList list;
  int made = 0;
  list.Register("ITPDBPipe", [&] { ++made; return std::make_unique<CountingStub>(); });
  // The later factories return null, so if either had replaced the first, the stubClass check
  // below would fail.
  list.Register("ITPDBPipe", [] { return std::unique_ptr<TqxORBStub>(); });
  list.Register("itpdbpipe", [] { return std::unique_ptr<TqxORBStub>(); });
  EXPECT_EQ(list.Count(), 1u);
  const TqxORBMetaInfo* info = list.Find("ITPDBPIPE");
  ASSERT_NE(info, nullptr);
  EXPECT_NE(info->stubClass(), nullptr);
  // The count of 1 comes from the stubClass call above: neither registering nor finding an entry
  // makes a stub.
  EXPECT_EQ(made, 1);

  auto owned = std::make_shared<int>(5);
  std::weak_ptr<int> watch = owned;
  // After the move the list holds the sole reference, so the weak pointer expires only if Clear
  // really lets go of the object.
  list.Item(0).ownedObject = std::move(owned);
  list.Clear();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(list.Count(), 0u);
}

TEST(TqxORBStub, BaseInvokeIsNotImplemented) {
  CountingStub stub;
  try {
    stub.Invoke("X", "Y");
    ADD_FAILURE();
  } catch (const EqxRemoteException& e) {
    EXPECT_STREQ(e.what(), "<X.Y> 未被实现!");
  }
}

// A trailing text that an earlier caller leaves out: nothing on the wire, absent when read
// at the request's end, present otherwise.
TEST(TqxMarshal, TrailingOptionalTextIsLeftOutAndReadAsAbsentAtTheEnd) {
  using TWire = TqxWire<std::tuple<std::string, std::optional<std::string>>>;
  TqxDataBuffer without;
  TWire::Write(without, {"头", std::nullopt});
  TqxDataBuffer only;
  only.WriteString(Utf8ToCp936("头"));
  // The absent text leaves no marker behind: the bytes equal those of a message that has just the
  // first text.
  EXPECT_EQ(without.Content(), only.Content());
  without.SetPosition(0);
  EXPECT_EQ(TWire::Read(without), std::make_tuple(std::string("头"), std::optional<std::string>()));

  TqxDataBuffer with;
  TWire::Write(with, {"头", std::string("00000001")});
  with.SetPosition(0);
  EXPECT_EQ(TWire::Read(with), std::make_tuple(std::string("头"), std::optional<std::string>("00000001")));
  // An empty text is still a text.
  TqxDataBuffer empty;
  // An empty text still writes its length of 0, so the reader is not yet at the end and takes it
  // as present.
  TWire::Write(empty, {"", std::string()});
  empty.SetPosition(0);
  EXPECT_EQ(std::get<1>(TWire::Read(empty)), std::optional<std::string>(""));
}

TEST(TqxMarshal, TextsTravelInCodePage936) {
  struct Case { const char* name; std::string utf8; std::string wire; };
  // The second text has 7 bytes in UTF-8 (1 + 3 + 3) but 5 on the wire (1 + 2 + 2), so its length
  // has to be counted after the conversion.
  const Case cases[] = {
      {"ASCII as it is", "SELECT 1", "SELECT 1"},
      {"Chinese after ASCII", "A区中", "A\xC7\xF8\xD6\xD0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TqxDataBuffer b;
    TqxWire<std::string>::Write(b, c.utf8);
    TqxDataBuffer expected;
    expected.WriteString(c.wire);
    EXPECT_EQ(b.Content(), expected.Content());
    b.SetPosition(0);
    EXPECT_EQ(TqxWire<std::string>::Read(b), c.utf8);
  }
  TqxDataBuffer refused;
  // The conversion has to fail before the length is written, or the buffer would keep the start of
  // a text that never follows.
  EXPECT_THROW(TqxWire<std::string>::Write(refused, "\xF0\x9F\x98\x80"), ECp936Error);
  EXPECT_EQ(refused.Size(), 0u);  // nothing half written
}
