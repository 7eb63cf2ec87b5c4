// The workstation's SQL pipe over the shell's broker client, against the real server.
#include <gtest/gtest.h>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/data/ZEKPacket.h"
#include "zek/foundation/qxTransport.h"
#include "zek/testing/test_server.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKCADBPipe2.h"
#include "zek/services/ZEKSqlText.h"

using namespace zek;

namespace {

// Each test gets a new fixture: a test server with three clients at levels 1, 2 and 3, and a
// broker client pointed at it. The expected row counts below depend on these rows.
class SqlPipe : public ::testing::Test {
protected:
  void SetUp() override {
    // Quotes are doubled by hand here, not by QuotedStr, so the stored names are an independent
    // check: O'Brien and x' OR '1'='1.
    server_.Exec(R"sql(
      CREATE TABLE ZEK_TEST_CLIENT (CLIENTCODE VARCHAR(10) PRIMARY KEY, NAME VARCHAR(40), LEVEL INTEGER);
      INSERT INTO ZEK_TEST_CLIENT VALUES ('C1', 'O''Brien', 1), ('C2', 'x'' OR ''1''=''1', 2), ('C3', '李四', 3);
    )sql");
  }

  static TZEKPacket Decode(const std::string& bytes) { return ZEKDecodePacket(bytes); }

  zek::testing::TZEKTestServer server_;
  // Declared after server_ because it needs the server's port; it is also destroyed first.
  zek::testing::TZEKBrokerClientScope client_{server_.Port()};
};

}  // namespace

// Names holding quotes must come back as data. If the quote in the second name ended the literal,
// its OR '1'='1' would match all three rows instead of one.
TEST_F(SqlPipe, QuotedValuesFindExactlyTheirRows) {
  TCADBPipe pipe;
  for (const char* name : {"O'Brien", "x' OR '1'='1", "李四"}) {
    SCOPED_TRACE(name);
    TZEKPacket p = Decode(pipe.GetData("ctx", "SELECT CLIENTCODE FROM ZEK_TEST_CLIENT WHERE NAME = " + QuotedStr(name)));
    EXPECT_EQ(p.Rows.size(), 1u);
  }
  // Quoted, this is just a name nobody has, so no row matches; the packet still describes both
  // columns.
  TZEKPacket none = Decode(pipe.GetData("ctx", "SELECT CLIENTCODE, NAME FROM ZEK_TEST_CLIENT WHERE NAME = " +
                                                   QuotedStr("' OR 1=1 --")));
  EXPECT_TRUE(none.Rows.empty());
  EXPECT_EQ(none.Fields.size(), 2u);

  // C1 and C3 satisfy both lists, while C'9 exists nowhere and must not upset the statement.
  // Sorted by code, C3 is the second row.
  TZEKPacket in = Decode(pipe.GetData("ctx", "SELECT CLIENTCODE FROM ZEK_TEST_CLIENT WHERE CLIENTCODE IN (" +
                                                 QuotedList({"C1", "C3", "C'9"}) + ") AND LEVEL IN (" +
                                                 SqlNumberList({1, 3}) + ") ORDER BY 1"));
  ASSERT_EQ(in.Rows.size(), 2u);
  EXPECT_EQ(in.Rows[1].Values[0], TZEKValue::Text("C3"));
}

// ExecSQL returns the number of changed rows: 1 for an update by key, 3 for one without a WHERE. A
// refused statement arrives as EqxRemoteException.
TEST_F(SqlPipe, ExecSQLCountsTheRowsItChanged) {
  TCADBPipe2 pipe2;
  EXPECT_EQ(pipe2.ExecSQL("ctx", "UPDATE ZEK_TEST_CLIENT SET NAME = " + QuotedStr("王'五") +
                                     " WHERE CLIENTCODE = " + QuotedStr("C1")),
            1);
  EXPECT_EQ(pipe2.ExecSQL("ctx", "UPDATE ZEK_TEST_CLIENT SET LEVEL = LEVEL + " + SqlNumber(1)), 3);
  EXPECT_THROW(pipe2.ExecSQL("ctx", "UPDATE sqlite_master SET sql = ''"), EqxRemoteException);
  TCADBPipe pipe;
  // A different object reads the result back: C1 has the new name with its quote intact, and its
  // level went from 1 to 2.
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
  // SQLite's changes() gives the row count of the last write on the same database connection, so 3
  // proves that reader and writer share it.
  TZEKPacket p = Decode(reader.GetData("ctx", "SELECT changes() AS N"));
  ASSERT_EQ(p.Rows.size(), 1u);
  EXPECT_EQ(p.Rows[0].Values[0], TZEKValue::Int(3));
}

// Runs an edit, an insert and a delete through one Delta(), then shows that a change set
// containing a conflict is refused as a whole.
TEST_F(SqlPipe, ClientDataSetEditsGoBackAsOneChangeSet) {
  TCADBPipe pipe;
  TZEKClientDataSet cds;
  cds.SetData(pipe.GetData("ctx", "SELECT CLIENTCODE, NAME, LEVEL FROM ZEK_TEST_CLIENT ORDER BY CLIENTCODE"));
  ASSERT_EQ(cds.RecordCount(), 3);
  ASSERT_TRUE(cds.Locate("CLIENTCODE", TZEKValue::Text("C2")));
  cds.Edit();
  cds.FieldByName("NAME").SetAsString("新名字");
  cds.Post();
  cds.Append();
  cds.FieldByName("CLIENTCODE").SetAsString("C4");
  cds.FieldByName("NAME").SetAsString("D'x");
  cds.FieldByName("LEVEL").SetAsInteger(4);
  cds.Post();
  ASSERT_TRUE(cds.Locate("CLIENTCODE", TZEKValue::Text("C3")));
  cds.Delete();
  // One call carries all three changes: C2 renamed, C4 added and C3 deleted.
  pipe.SetData("ctx", cds.Delta(), "ZEK_TEST_CLIENT");
  // Makes the sent changes part of the base data, so that the next Delta() does not send them
  // again.
  cds.MergeChangeLog();

  // A second data set reads the table afresh, so the comparison shows what the server stored and
  // not what cds holds.
  TZEKClientDataSet check;
  check.SetData(pipe.GetData("ctx", "SELECT CLIENTCODE, NAME FROM ZEK_TEST_CLIENT ORDER BY CLIENTCODE"));
  std::string rows;
  for (check.First(); !check.Eof(); check.Next())
    rows += check.FieldByName("CLIENTCODE").AsString() + "=" + check.FieldByName("NAME").AsString() + ";";
  EXPECT_EQ(rows, "C1=O'Brien;C2=新名字;C4=D'x;");

  // Someone renames C1 meanwhile: our edit of C1 is refused and nothing of it is applied.
  TCADBPipe2().ExecSQL("ctx", "UPDATE ZEK_TEST_CLIENT SET NAME = 'other' WHERE CLIENTCODE = 'C1'");
  // cds still holds O'Brien as the old name of C1, while the server now has 'other'.
  ASSERT_TRUE(cds.Locate("CLIENTCODE", TZEKValue::Text("C1")));
  cds.Edit();
  cds.FieldByName("LEVEL").SetAsInteger(9);
  cds.Post();
  // The edit of C4 has no conflict of its own; it is there to show that it falls together with
  // that of C1.
  ASSERT_TRUE(cds.Locate("CLIENTCODE", TZEKValue::Text("C4")));
  cds.Edit();
  cds.FieldByName("LEVEL").SetAsInteger(9);
  cds.Post();
  EXPECT_THROW(pipe.SetData("ctx", cds.Delta(), "ZEK_TEST_CLIENT"), EqxRemoteException);
  // A count of 0 means that neither C1 nor C4 reached level 9.
  TZEKPacket levels = Decode(pipe.GetData("ctx", "SELECT COUNT(*) AS N FROM ZEK_TEST_CLIENT WHERE LEVEL = 9"));
  EXPECT_EQ(levels.Rows[0].Values[0], TZEKValue::Int(0));
}

// The detail query is tied to the master by :ClientCode, which is matched to the column CLIENTCODE
// despite the different case.
TEST_F(SqlPipe, MasterDetailPacketOpensAsNestedDataSet) {
  server_.Exec(R"sql(
    CREATE TABLE ZEK_TEST_DISCOUNT (CLIENTCODE VARCHAR(10), AMOUNT NUMERIC(10,2));
    INSERT INTO ZEK_TEST_DISCOUNT VALUES ('C1', 5), ('C1', 2.5), ('C3', 1);
  )sql");
  TCADBPipe pipe;
  TZEKClientDataSet master;
  master.SetData(pipe.GetMasterDetailData("ctx", "SELECT CLIENTCODE FROM ZEK_TEST_CLIENT ORDER BY CLIENTCODE",
                                          "SELECT AMOUNT FROM ZEK_TEST_DISCOUNT WHERE CLIENTCODE = :ClientCode",
                                          "OrderDiscountDataSet"));
  TZEKClientDataSet detail;
  // The detail set shows the rows nested in the master's current record, so its record count
  // changes as the master moves.
  detail.SetDataSetField(&master, "OrderDiscountDataSet");
  std::string counts;
  for (master.First(); !master.Eof(); master.Next()) counts += std::to_string(detail.RecordCount());
  // One digit for each client in code order: C1 has two discounts, C2 none and C3 one.
  EXPECT_EQ(counts, "201");
}

// Order handling changes one order with a guarded statement and takes exactly 1 as done:
// a second clerk's identical statement finds the row already changed and gets 0, a
// statement that names no row gets 0, and nothing is counted twice.
TEST_F(SqlPipe, GuardedUpdateCountsOneThenNone) {
  TCADBPipe2 pipe2;
  // C2 starts at level 2, so the guard holds once; the first run sets 9 and the same statement
  // then finds no row.
  const std::string handle = "UPDATE ZEK_TEST_CLIENT SET LEVEL = " + SqlNumber(9) + " WHERE CLIENTCODE = " +
                             QuotedStr("C2") + " AND LEVEL = " + SqlNumber(2);
  EXPECT_EQ(pipe2.ExecSQL("ctx", handle), 1);
  EXPECT_EQ(pipe2.ExecSQL("ctx", handle), 0);
  EXPECT_EQ(pipe2.ExecSQL("ctx", "DELETE FROM ZEK_TEST_CLIENT WHERE CLIENTCODE = " + QuotedStr("C'9")), 0);
  EXPECT_EQ(pipe2.ExecSQL("ctx", "INSERT INTO ZEK_TEST_CLIENT VALUES (" + QuotedStr("C4") + ", " +
                                     QuotedStr("新") + ", " + SqlNumber(0) + ")"),
            1);
  // Removes C2, now at level 9, and the new C4 at level 0; C1 and C3 keep levels 1 and 3.
  EXPECT_EQ(pipe2.ExecSQL("ctx", "DELETE FROM ZEK_TEST_CLIENT WHERE LEVEL IN (" + SqlNumberList({0, 9}) + ")"), 2);
}
