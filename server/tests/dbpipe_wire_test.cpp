// The data pipe end to end over loopback: proxy -> accept loop -> stub -> servant.
#include <gtest/gtest.h>

#include <mutex>

#include "qxTestPeer.h"
#include "zek/contracts/IDBPipe2.h"
#include "zek/server/ZEKDataPipe.h"
#include "zek/services/TPDBPipe.h"
#include "zek/server/ZEKORBServer.h"

using namespace zek;

namespace {

struct Recorded {
  std::mutex mutex;
  std::vector<std::string> calls;
  TqxVariant lastDelta;
  std::string lastPeer;
};

Recorded& Record() {
  static Recorded r;
  return r;
}

class TRecordingPipe : public TTPDBPipe_serv {
public:
  TqxVariant GetData(const std::string& context, const std::string& query) override {
    Note("GetData|" + context + "|" + query);
    if (query == "fail") throw std::runtime_error("查询失败: " + query);
    CallInfo()->environment->SetText(3, "seen");
    return TqxVariant::ByteArray("packet:" + query);
  }
  TqxVariant SetData(const std::string& context, const TqxVariant& delta, const std::string& table) override {
    Note("SetData|" + context + "|" + table);
    std::lock_guard lock(Record().mutex);
    Record().lastDelta = delta;
    return TqxVariant::Integer(1);
  }
  std::string InsertData(const std::string& a, const std::string& b, const std::string& c) override {
    return Note("InsertData|" + a + b + c);
  }
  std::string InsertData2(const std::string& a, const std::string& b, const std::string& c) override {
    return Note("InsertData2|" + a + b + c);
  }
  std::string InsertData3(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                          int32_t n, bool flag, const std::string& e) override {
    return Note("InsertData3|" + a + b + c + d + std::to_string(n) + (flag ? "T" : "F") + e);
  }
  std::string InsertData4(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                          int32_t n, bool flag, const std::string& e) override {
    return Note("InsertData4|" + a + b + c + d + std::to_string(n) + (flag ? "T" : "F") + e);
  }
  TqxVariant GetMasterDetailData(const std::string& context, const std::string& m, const std::string& d,
                                 const std::string& f) override {
    Note("GetMasterDetailData|" + context + "|" + m + "|" + d + "|" + f);
    return TqxVariant::Null();
  }
  std::string GeneratePKID(const std::string& a, const std::string& b, int32_t n) override {
    return Note("GeneratePKID|" + a + b + std::to_string(n));
  }

private:
  std::string Note(const std::string& s) {
    std::lock_guard lock(Record().mutex);
    Record().calls.push_back(s);
    Record().lastPeer = CallInfo()->peerAddress;
    return s;
  }
};

class DataPipeOverLoopback : public ::testing::Test {
protected:
  void SetUp() override {
    TTPDBPipe_stub::RegisterStub();
    server_.SetServantClass("ITPDBPipe", [] { return std::make_unique<TRecordingPipe>(); });
    server_.Listen("127.0.0.1", 0);
    server_.Start();
    client_.SetPort(server_.Port());
    std::lock_guard lock(Record().mutex);
    Record().calls.clear();
  }
  TZEKORBServer server_;
  TqxORBClient client_;
};

}  // namespace

TEST_F(DataPipeOverLoopback, EveryOperationArrivesWithItsArguments) {
  TTPDBPipe pipe(&client_);
  TqxVariant packet = pipe.GetData("上下文", "select 1");
  std::string bytes;
  ASSERT_TRUE(packet.TryGetBytes(bytes));
  EXPECT_EQ(bytes, "packet:select 1");
  EXPECT_EQ(client_.Environment().Text(3), "seen");  // the reply's environment

  EXPECT_EQ(pipe.SetData("c", TqxVariant::ByteArray(std::string("\x00\xFF\x80", 3)), "ZEK_USER"), TqxVariant::Integer(1));
  {
    std::lock_guard lock(Record().mutex);
    std::string raw;
    ASSERT_TRUE(Record().lastDelta.TryGetBytes(raw));
    EXPECT_EQ(raw, std::string("\x00\xFF\x80", 3));  // raw bytes are never converted
  }
  EXPECT_EQ(pipe.InsertData("a", "b", "c"), "InsertData|abc");
  EXPECT_EQ(pipe.InsertData2("a", "b", "c"), "InsertData2|abc");
  EXPECT_EQ(pipe.InsertData3("a", "b", "c", "d", -5, true, "e"), "InsertData3|abcd-5Te");
  EXPECT_EQ(pipe.InsertData4("a", "b", "c", "d", 7, false, "e"), "InsertData4|abcd7Fe");
  EXPECT_TRUE(pipe.GetMasterDetailData("ctx", "m", "d", "OrderDiscountDataSet").IsNull());
  EXPECT_EQ(pipe.GeneratePKID("x", "y", 3), "GeneratePKID|xy3");

  std::lock_guard lock(Record().mutex);
  EXPECT_EQ(Record().calls.front(), "GetData|上下文|select 1");
  EXPECT_EQ(Record().calls[6], "GetMasterDetailData|ctx|m|d|OrderDiscountDataSet");
  EXPECT_EQ(Record().lastPeer, "127.0.0.1");
}

TEST_F(DataPipeOverLoopback, ChangeSetsThatAreNotByteArraysTravelAsNull) {
  TTPDBPipe pipe(&client_);
  TqxVarArray empty;
  empty.elementType = varByte;
  empty.elementSize = 1;
  empty.bounds = {{0, 0}};
  for (const TqxVariant& delta : {TqxVariant::Array(empty), TqxVariant::Null(), TqxVariant::Integer(3)}) {
    pipe.SetData("c", delta, "T");
    std::lock_guard lock(Record().mutex);
    EXPECT_TRUE(Record().lastDelta.IsNull());
  }
}

TEST_F(DataPipeOverLoopback, FailuresAreErrorRepliesOnTheSameConnection) {
  TTPDBPipe pipe(&client_);
  try {
    pipe.GetData("c", "fail");
    ADD_FAILURE();
  } catch (const EqxRemoteException& e) {
    EXPECT_STREQ(e.what(), "查询失败: fail");
  }
  TqxTypedProxy lower(&client_, "ITPDBPipe");
  try {
    lower.Call<TqxVariant>("getdata", std::string("c"), std::string("q"));
    ADD_FAILURE();
  } catch (const EqxRemoteException& e) {
    EXPECT_STREQ(e.what(), "<ITPDBPipe.getdata> 未被实现!");
  }
  TqxTypedProxy unknown(&client_, "INothing");
  EXPECT_THROW(unknown.Call<int32_t>("X"), EqxRemoteException);
  // A request whose arguments are short fails on the server, not the connection.
  TqxTypedProxy shortArgs(&client_, "ITPDBPipe");
  EXPECT_THROW(shortArgs.Call<TqxVariant>("GetData", std::string("only one")), EqxRemoteException);
  EXPECT_TRUE(client_.Connected());
  std::string bytes;
  EXPECT_TRUE(pipe.GetData("c", "again").TryGetBytes(bytes));
}

namespace {

// Answers with the statement's length and leaves it in the reply's environment.
class TStatementPipe : public TqxContractServant<IDBPipe2> {
public:
  int32_t ExecSQL(const std::string&, const std::string& statement) override {
    CallInfo()->environment->SetText(3, "pipe2:" + statement);
    return static_cast<int32_t>(statement.size());
  }
};

// "ITPDBPipe" with the letters that the bits of n pick in lower case.
std::string Spelling(unsigned n) {
  std::string name = "ITPDBPipe";
  for (size_t i = 0; i < name.size(); ++i)
    if (n >> i & 1u) name[i] = LowerAsciiChar(name[i]);
  return name;
}

}  // namespace

// A connection keeps what it found for each interface it called: calls that go from one
// interface to another, that spell a name in more letter cases than the connection keeps,
// or that name no interface each reach their own servant, told about their own call.
TEST(DataPipeConnection, EveryCallReachesItsOwnInterfaceHoweverItIsSpelled) {
  TTPDBPipe_stub::RegisterStub();
  TqxContractStub<IDBPipe2>::RegisterStub();
  TZEKORBServer server;
  server.SetServantClass("ITPDBPipe", [] { return std::make_unique<TRecordingPipe>(); });
  server.SetServantClass("IDBPipe2", [] { return std::make_unique<TStatementPipe>(); });
  server.Listen("127.0.0.1", 0);
  server.Start();
  TqxORBClient client;
  client.SetPort(server.Port());
  TTPDBPipe pipe(&client);
  TqxTypedProxy pipe2(&client, "IDBPipe2");
  std::string bytes;
  for (int round = 0; round < 3; ++round) {
    const std::string statement = "DELETE FROM ZEK_T" + std::to_string(round);
    ASSERT_TRUE(pipe.GetData("c", "q" + std::to_string(round)).TryGetBytes(bytes));
    EXPECT_EQ(bytes, "packet:q" + std::to_string(round));
    EXPECT_EQ(client.Environment().Text(3), "seen");
    EXPECT_EQ(pipe2.Call<int32_t>("ExecSQL", std::string("c"), statement), static_cast<int32_t>(statement.size()));
    EXPECT_EQ(client.Environment().Text(3), "pipe2:" + statement);
  }
  for (unsigned n = 0; n < 100; ++n) {
    TqxTypedProxy spelled(&client, Spelling(n));
    ASSERT_TRUE(spelled.Call<TqxVariant>("GetData", std::string("c"), "s" + std::to_string(n)).TryGetBytes(bytes))
        << Spelling(n);
    EXPECT_EQ(bytes, "packet:s" + std::to_string(n)) << Spelling(n);
  }
  // A spelling beyond those the connection keeps, of the other interface.
  TqxTypedProxy pipe2Lower(&client, "idbpipe2");
  EXPECT_EQ(pipe2Lower.Call<int32_t>("ExecSQL", std::string("c"), std::string("yz")), 2);
  EXPECT_EQ(client.Environment().Text(3), "pipe2:yz");
  for (const char* name : {"INothing", "I管道", "itpdbpipe2"}) {
    TqxTypedProxy unknown(&client, name);
    try {
      unknown.Call<int32_t>("X");
      ADD_FAILURE() << name;
    } catch (const EqxRemoteException& e) {
      EXPECT_EQ(std::string(e.what()), "<" + std::string(name) + ".X> 未被实现!");
    }
  }
  // Each call's own texts, whatever the call before it sent.
  for (const std::string& query : {std::string(10000, 'x'), std::string(), std::string("选座 q"), std::string("q")}) {
    ASSERT_TRUE(pipe.GetData("上下文", query).TryGetBytes(bytes));
    EXPECT_EQ(bytes, "packet:" + query);
    std::lock_guard lock(Record().mutex);
    EXPECT_EQ(Record().calls.back(), "GetData|上下文|" + query);
  }
  EXPECT_EQ(pipe2.Call<int32_t>("ExecSQL", std::string("c"), std::string("x")), 1);
  ASSERT_TRUE(pipe.GetData("c", "last").TryGetBytes(bytes));
  EXPECT_EQ(bytes, "packet:last");
  EXPECT_EQ(server.ConnectionCount(), 1u);  // all of it on the one connection
  server.Stop();
}

TEST(DataPipeWire, InsertData3ArgumentsInWireOrder) {
  zek::test::TScriptedPeer peer;
  std::string args;
  peer.Run([&](zek::test::TScriptedPeer& p) {
    auto c = p.Accept();
    TqxTransport t(c.get());
    t.Prepare(true);  // announcement
    t.Commit();
    t.Prepare(true);
    TqxDataBuffer& b = t.Buffer();
    b.ReadSmallInt();
    b.ReadSmallInt();
    TqxORBEnvironment().LoadFrom(b);
    b.ReadString();
    EXPECT_EQ(b.ReadString(), "InsertData3");
    args = b.Content().substr(b.Position());
    t.Commit();
    t.Prepare(false);
    t.Buffer().WriteSmallInt(30);
    t.Buffer().WriteSmallInt(1);
    TqxORBEnvironment().SaveTo(t.Buffer());
    t.Buffer().WriteString("r");
    t.Commit();
  });
  TqxORBClient client;
  client.SetPort(peer.Port());
  TTPDBPipe pipe(&client);
  EXPECT_EQ(pipe.InsertData3("a", "b", "c", "d", 258, true, "e"), "r");
  ASSERT_EQ(peer.Join(), "");
  const std::string s = [](std::initializer_list<int> l) {
    std::string r;
    for (int x : l) r += static_cast<char>(x);
    return r;
  }({1, 0, 0, 0, 'a', 1, 0, 0, 0, 'b', 1, 0, 0, 0, 'c', 1, 0, 0, 0, 'd', 2, 1, 0, 0, 1, 1, 0, 0, 0, 'e'});
  EXPECT_EQ(args, s);
}
