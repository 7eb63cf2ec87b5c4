// The workstation's SQL pipe over the shell's broker client, against the real server.
#include <gtest/gtest.h>

#include "zek/data/ZEKPacket.h"
#include "zek/foundation/qxTransport.h"
#include "zek/server/ZEKTestServer.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKCADBPipe2.h"
#include "zek/services/ZEKSqlText.h"

using namespace zek;

namespace {

class SqlPipe : public ::testing::Test {
protected:
  void SetUp() override {
    ZEKBrokerClient().SetHost("127.0.0.1");
    ZEKBrokerClient().SetPort(server_.Port());
    server_.Exec(R"sql(
      CREATE TABLE ZEK_TEST_CLIENT (CLIENTCODE VARCHAR(10) PRIMARY KEY, NAME VARCHAR(40), LEVEL INTEGER);
      INSERT INTO ZEK_TEST_CLIENT VALUES ('C1', 'O''Brien', 1), ('C2', 'x'' OR ''1''=''1', 2), ('C3', '李四', 3);
    )sql");
  }
  void TearDown() override { ZEKBrokerClient().SetActive(false); }

  static TZEKPacket Decode(const TqxVariant& v) {
    std::string bytes;
    EXPECT_TRUE(v.TryGetBytes(bytes));
    return ZEKDecodePacket(bytes);
  }

  test::TZEKTestServer server_;
};

}  // namespace

TEST_F(SqlPipe, QuotedValuesFindExactlyTheirRows) {
  TCADBPipe pipe;
  for (const char* name : {"O'Brien", "x' OR '1'='1", "李四"}) {
    SCOPED_TRACE(name);
    TZEKPacket p = Decode(pipe.GetData("ctx", "SELECT CLIENTCODE FROM ZEK_TEST_CLIENT WHERE NAME = " + QuotedStr(name)));
    EXPECT_EQ(p.Rows.size(), 1u);
  }
  TZEKPacket none = Decode(pipe.GetData("ctx", "SELECT CLIENTCODE, NAME FROM ZEK_TEST_CLIENT WHERE NAME = " +
                                                   QuotedStr("' OR 1=1 --")));
  EXPECT_TRUE(none.Rows.empty());
  EXPECT_EQ(none.Fields.size(), 2u);

  TZEKPacket in = Decode(pipe.GetData("ctx", "SELECT CLIENTCODE FROM ZEK_TEST_CLIENT WHERE CLIENTCODE IN (" +
                                                 QuotedList({"C1", "C3", "C'9"}) + ") AND LEVEL IN (" +
                                                 SqlNumberList({1, 3}) + ") ORDER BY 1"));
  ASSERT_EQ(in.Rows.size(), 2u);
  EXPECT_EQ(in.Rows[1].Values[0], TZEKValue::Text("C3"));
}

TEST_F(SqlPipe, ExecSQLCountsTheRowsItChanged) {
  TCADBPipe2 pipe2;
  EXPECT_EQ(pipe2.ExecSQL("ctx", "UPDATE ZEK_TEST_CLIENT SET NAME = " + QuotedStr("王'五") +
                                     " WHERE CLIENTCODE = " + QuotedStr("C1")),
            1);
  EXPECT_EQ(pipe2.ExecSQL("ctx", "UPDATE ZEK_TEST_CLIENT SET LEVEL = LEVEL + " + SqlNumber(1)), 3);
  EXPECT_THROW(pipe2.ExecSQL("ctx", "UPDATE sqlite_master SET sql = ''"), EqxRemoteException);
  TCADBPipe pipe;
  TZEKPacket p = Decode(pipe.GetData("ctx", "SELECT NAME, LEVEL FROM ZEK_TEST_CLIENT WHERE CLIENTCODE = 'C1'"));
  ASSERT_EQ(p.Rows.size(), 1u);
  EXPECT_EQ(p.Rows[0].Values[0], TZEKValue::Text("王'五"));
  EXPECT_EQ(p.Rows[0].Values[1], TZEKValue::Int(2));
}

TEST_F(SqlPipe, EveryObjectSharesTheShellsOneConnection) {
  // Each server connection has a database connection of its own, and changes() is per
  // database connection: reading it through a second object shows the first one's write.
  TCADBPipe2 writer;
  EXPECT_EQ(writer.ExecSQL("ctx", "UPDATE ZEK_TEST_CLIENT SET LEVEL = 0"), 3);
  TCADBPipe reader;
  TZEKPacket p = Decode(reader.GetData("ctx", "SELECT changes() AS N"));
  ASSERT_EQ(p.Rows.size(), 1u);
  EXPECT_EQ(p.Rows[0].Values[0], TZEKValue::Int(3));
}
