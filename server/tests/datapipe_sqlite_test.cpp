// The data pipe and the SQL pipe on the real server: loopback calls into a fresh SQLite file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "zek/data/ZEKPacket.h"
#include "zek/services/TPDBPipe.h"
#include "zek/server/ZEKDataPipe.h"
#include "zek/server/ZEKSchema.h"
#include "zek/testing/test_server.h"

using namespace zek;

namespace {

const std::string kContext = "NODE1\r\nG1\r\nU1\r\nN\r\n\r\n\r\n\r\n0\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n0\r\n";

class SqliteDataPipe : public ::testing::Test {
protected:
  void SetUp() override {
    client_.SetPort(server_.Port());
    server_.Exec(R"sql(
      CREATE TABLE ZEK_TEST_SEAT (SEATCODE INTEGER PRIMARY KEY, STATUS CHAR(1) NOT NULL, PRICE NUMERIC(10,2),
                                  NAME VARCHAR(20), SOLDTIME DATETIME, NOTE TEXT);
      INSERT INTO ZEK_TEST_SEAT VALUES (1, 'F', 80, '一排1号', NULL, NULL),
                                       (2, 'F', 80, '一排2号', NULL, NULL),
                                       (3, 'S', 120.5, '二排1号', '2024-05-01 19:30:00', 'x');
      CREATE TABLE ZEK_TEST_ORDER (ORDERCODE VARCHAR(20) PRIMARY KEY, CLIENT VARCHAR(40));
      CREATE TABLE ZEK_TEST_DISCOUNT (ORDERCODE VARCHAR(20), LINE INTEGER, AMOUNT NUMERIC(10,2));
      INSERT INTO ZEK_TEST_ORDER VALUES ('A1', '张三'), ('A2', 'O''Brien'), ('A3', NULL);
      INSERT INTO ZEK_TEST_DISCOUNT VALUES ('A1', 1, 5), ('A1', 2, 7.25), ('A2', 1, 10);
      CREATE TABLE OTHER_TABLE (A INTEGER);
      INSERT INTO OTHER_TABLE VALUES (1);
    )sql");
  }

  TZEKPacket Query(const std::string& sql) {
    std::string bytes;
    EXPECT_TRUE(pipe_.GetData(kContext, sql).TryGetBytes(bytes));
    return ZEKDecodePacket(bytes);
  }

  // The server's error text for a call that must fail.
  template <typename F> std::string Refusal(F&& call) {
    try {
      call();
    } catch (const EqxRemoteException& e) {
      return e.what();
    }
    ADD_FAILURE() << "the call did not fail";
    return {};
  }

  std::int64_t Scalar(const std::string& sql) { return server_.QueryInt(sql); }

  std::string Text(const std::string& sql) { return server_.QueryText(sql, "<no row>"); }

  int32_t ExecSQL(const std::string& sql) {
    TqxTypedProxy pipe2(&client_, "IDBPipe2");
    return pipe2.Call<int32_t>("ExecSQL", kContext, sql);
  }

  zek::testing::TZEKTestServer server_;
  TqxORBClient client_;
  TTPDBPipe pipe_{&client_};
};

// A change set of the seat table with the given flags on every field.
TZEKPacket SeatChangeSet(std::uint8_t statusFlags = ZEKProviderFlag::Default) {
  TZEKPacket p;
  p.ChangeSet = true;
  p.Fields = {TZEKFieldDef("SEATCODE", TZEKFieldType::Integer), TZEKFieldDef("STATUS", TZEKFieldType::FixedChar, 1),
              TZEKFieldDef("PRICE", TZEKFieldType::Currency), TZEKFieldDef("NAME", TZEKFieldType::String, 20)};
  p.Fields[1].ProviderFlags = statusFlags;
  return p;
}

void AddModification(TZEKPacket& p, std::vector<TZEKValue> old, std::vector<TZEKValue> changed) {
  p.Rows.push_back(TZEKPacketRow{TZEKRowState::Unmodified, std::move(old), {}});
  p.Rows.push_back(TZEKPacketRow{TZEKRowState::Modified, std::move(changed), {}});
}

TqxVariant Bytes(const TZEKPacket& p) { return TqxVariant::ByteArray(ZEKEncodePacket(p)); }

TZEKValue T(const char* s) { return TZEKValue::Text(s); }
TZEKValue I(std::int64_t v) { return TZEKValue::Int(v); }
TZEKValue M(std::int64_t tenThousandths) { return TZEKValue::Currency(tenThousandths); }
const TZEKValue U{};  // unassigned: unchanged cell

}  // namespace

// ---------------------------------------------------------------- schema

TEST(ZEKSchema, FreshDatabaseIsMigratedOnceAndNewerOnesAreRefused) {
  zek::testing::TZEKTestServer server;
  auto db = server.OpenDirect();
  {
    TZEKStatement s(*db, "PRAGMA user_version");
    ASSERT_TRUE(s.Step());
    EXPECT_EQ(s.ColumnInt(0), ZEKSchemaVersion());
  }
  {
    TZEKStatement s(*db, "PRAGMA journal_mode");
    ASSERT_TRUE(s.Step());
    EXPECT_EQ(s.ColumnText(0), "wal");
  }
  db->Exec("INSERT INTO ZEK_USER (NODECODE, USERCODE, ZEKPASSWORD) VALUES ('N1', 'U1', 'pw')");
  ZEKMigrate(*db);  // nothing left to do, nothing lost
  TZEKStatement count(*db, "SELECT COUNT(*) FROM ZEK_USER");
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(count.ColumnInt(0), 1);

  db->Exec("PRAGMA user_version = " + std::to_string(ZEKSchemaVersion() + 1));
  EXPECT_THROW(ZEKMigrate(*db), EZEKServerError);
}

// ---------------------------------------------------------------- GetData

TEST_F(SqliteDataPipe, GetDataTypesFieldsFromDeclaredColumnsAndFromValues) {
  TZEKPacket p = Query(
      "SELECT SEATCODE, STATUS, PRICE, NAME, SOLDTIME, NOTE, SEATCODE * 2 AS DOUBLED, NULL AS NOVALUE, "
      "PRICE / 4.0 AS QUARTER FROM ZEK_TEST_SEAT ORDER BY SEATCODE");
  ASSERT_EQ(p.Fields.size(), 9u);
  struct Expect {
    const char* name;
    TZEKFieldType type;
    int size;
  } expected[] = {{"SEATCODE", TZEKFieldType::Integer, 0},  {"STATUS", TZEKFieldType::FixedChar, 1},
                  {"PRICE", TZEKFieldType::Currency, 0},    {"NAME", TZEKFieldType::String, 20},
                  {"SOLDTIME", TZEKFieldType::DateTime, 0}, {"NOTE", TZEKFieldType::String, 0},
                  {"DOUBLED", TZEKFieldType::Integer, 0},   {"NOVALUE", TZEKFieldType::String, 0},
                  {"QUARTER", TZEKFieldType::Float, 0}};
  for (size_t i = 0; i < p.Fields.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(p.Fields[i].Name, expected[i].name);
    EXPECT_EQ(p.Fields[i].Type, expected[i].type);
    EXPECT_EQ(p.Fields[i].Size, expected[i].size);
  }
  EXPECT_TRUE(p.Fields[1].Required);  // NOT NULL
  EXPECT_FALSE(p.Fields[3].Required);

  ASSERT_EQ(p.Rows.size(), 3u);
  const auto& last = p.Rows[2].Values;
  EXPECT_EQ(last[0], I(3));
  EXPECT_EQ(last[1], T("S"));
  EXPECT_EQ(last[2], M(1205000));
  EXPECT_EQ(last[3], T("二排1号"));
  EXPECT_EQ(last[4], TZEKValue::DateTime(ZEKEncodeDateTime(2024, 5, 1, 19, 30, 0)));
  EXPECT_EQ(last[6], I(6));
  EXPECT_TRUE(last[7].IsNull());
  EXPECT_TRUE(p.Rows[0].Values[4].IsNull());
}

// The answer written while stepping is the answer typed from every value: where the declared
// types cannot type it (expressions, stored values that do not fit), it is built that way.
TEST_F(SqliteDataPipe, AnswerWrittenWhileSteppingIsTheAnswerTypedFromEveryValue) {
  server_.Exec(R"sql(
    CREATE TABLE ZEK_TEST_ODD (N SMALLINT, W DATETIME, B BLOB, L BIGINT, F REAL, OK BOOLEAN, M MONEY);
    INSERT INTO ZEK_TEST_ODD VALUES (70000, 'no date', x'00FF', 1099511627776, 1.5, 1, 2.5),
                                    (-5, '2024-01-01 08:00:00', 'text in a blob', -1, 2, 0, 7),
                                    (NULL, NULL, NULL, NULL, NULL, NULL, NULL);
  )sql");
  const char* queries[] = {
      "SELECT SEATCODE, STATUS, PRICE, NAME, SOLDTIME, NOTE FROM ZEK_TEST_SEAT ORDER BY SEATCODE",
      "SELECT SEATCODE * 2 AS DOUBLED, PRICE / 4.0 AS QUARTER, NULL AS NOVALUE FROM ZEK_TEST_SEAT",
      "SELECT N, W FROM ZEK_TEST_ODD",
      "SELECT B, L, F, OK, M FROM ZEK_TEST_ODD",
      "SELECT N FROM ZEK_TEST_ODD WHERE N < 0",
      "SELECT SEATCODE FROM ZEK_TEST_SEAT WHERE SEATCODE < 0",
      "SELECT ORDERCODE, CLIENT FROM ZEK_TEST_ORDER",
  };
  auto db = server_.OpenDirect();
  for (const char* sql : queries) {
    SCOPED_TRACE(sql);
    const std::string streamed = ZEKQueryPacketBytes(*db, sql, TZEKCaller::Unguarded());
    EXPECT_EQ(streamed, ZEKEncodePacket(ZEKQueryPacket(*db, sql, TZEKCaller::Unguarded())));
    std::string viaPipe;
    ASSERT_TRUE(pipe_.GetData(kContext, sql).TryGetBytes(viaPipe));
    EXPECT_EQ(viaPipe, streamed);
  }
  // Small integers travel at their field's width.
  const TZEKPacket p = ZEKDecodePacket(ZEKQueryPacketBytes(*db, "SELECT N FROM ZEK_TEST_ODD WHERE N < 0", TZEKCaller::Unguarded()));
  ASSERT_EQ(p.Fields[0].Type, TZEKFieldType::SmallInt);
  EXPECT_EQ(p.Rows.at(0).Values[0], I(-5));
}

TEST_F(SqliteDataPipe, QueryWithoutRowsStillCarriesItsFields) {
  TZEKPacket p = Query("SELECT NODECODE, UNIVERSALPASSWORD FROM ZEK_UNIVERSAL_PASSWORD WHERE NODECODE = 'none'");
  EXPECT_TRUE(p.Rows.empty());
  ASSERT_EQ(p.Fields.size(), 2u);
  EXPECT_EQ(p.Fields[0].Name, "NODECODE");
  EXPECT_EQ(p.Fields[0].Size, 20);
  EXPECT_EQ(p.Fields[1].Type, TZEKFieldType::String);
  EXPECT_EQ(p.Fields[1].Size, 32);
}

TEST_F(SqliteDataPipe, QuotedValueIsOneLiteral) {
  TZEKPacket p = Query("SELECT ORDERCODE FROM ZEK_TEST_ORDER WHERE CLIENT = 'O''Brien'");
  ASSERT_EQ(p.Rows.size(), 1u);
  EXPECT_EQ(p.Rows[0].Values[0], T("A2"));
  // A trailing semicolon and comment are no second statement.
  EXPECT_EQ(Query("SELECT 1 AS ONE; -- done\n").Rows.size(), 1u);
}

TEST_F(SqliteDataPipe, GetDataRefusesEverythingButOneReadOnlyQuery) {
  const std::string attached = server_.Folder() + "/other.db";
  const std::string refused[] = {
      "SELECT 1; SELECT 2",
      "SELECT 1; DELETE FROM ZEK_TEST_SEAT",
      "DELETE FROM ZEK_TEST_SEAT",
      "UPDATE ZEK_TEST_SEAT SET STATUS = 'X'",
      "INSERT INTO ZEK_TEST_SEAT (SEATCODE, STATUS) VALUES (9, 'F') RETURNING SEATCODE",
      "ATTACH DATABASE '" + attached + "' AS other",
      "PRAGMA user_version = 99",
      "PRAGMA journal_mode = DELETE",
      "PRAGMA wal_checkpoint",
      "PRAGMA optimize",
      "CREATE TABLE ZEK_NEW (A)",
      "DROP TABLE ZEK_TEST_SEAT",
      "BEGIN",
      "SAVEPOINT s1",
      "SELECT load_extension('/nonexistent')",
      "",
      "  -- nothing\n",
      "SELECT FROM WHERE",
  };
  for (const auto& sql : refused) {
    SCOPED_TRACE(sql);
    EXPECT_FALSE(Refusal([&] { pipe_.GetData(kContext, sql); }).empty());
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZEK_TEST_SEAT WHERE STATUS IN ('F', 'S')"), 3);
  EXPECT_EQ(Scalar("PRAGMA user_version"), ZEKSchemaVersion());
  EXPECT_FALSE(std::filesystem::exists(attached));
  EXPECT_EQ(Query("PRAGMA user_version").Rows.size(), 1u);  // reading a setting is a query
  // The connection keeps working, outside any transaction a refused BEGIN might have left.
  EXPECT_EQ(Query("SELECT COUNT(*) AS N FROM ZEK_TEST_SEAT").Rows[0].Values[0], I(3));
  EXPECT_EQ(ExecSQL("UPDATE ZEK_TEST_SEAT SET NOTE = 'y' WHERE SEATCODE = 1"), 1);
  EXPECT_EQ(Text("SELECT NOTE FROM ZEK_TEST_SEAT WHERE SEATCODE = 1"), "y");
}

// ---------------------------------------------------------------- SetData

TEST_F(SqliteDataPipe, ChangeSetIsAppliedWithInsertsAndDeletes) {
  TZEKPacket p = SeatChangeSet();
  AddModification(p, {I(1), T("F"), M(800000), T("一排1号")}, {U, T("S"), M(905000), U});
  p.Rows.push_back(TZEKPacketRow{TZEKRowState::Inserted, {I(7), T("F"), M(100000), T("O'Neil 座")}, {}});
  p.Rows.push_back(TZEKPacketRow{TZEKRowState::Deleted, {I(2), T("F"), M(800000), T("一排2号")}, {}});
  EXPECT_EQ(pipe_.SetData(kContext, Bytes(p), "zek_test_seat"), TqxVariant::Integer(3));

  EXPECT_EQ(Text("SELECT STATUS || '/' || PRICE FROM ZEK_TEST_SEAT WHERE SEATCODE = 1"), "S/90.5");
  EXPECT_EQ(Text("SELECT NAME FROM ZEK_TEST_SEAT WHERE SEATCODE = 7"), "O'Neil 座");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZEK_TEST_SEAT WHERE SEATCODE = 2"), 0);
}

TEST_F(SqliteDataPipe, ChangeSetConflictingWithAChangeMadeMeanwhileAppliesNothing) {
  // Read, then someone else sells seat 2, then our change set arrives.
  TZEKPacket read = Query("SELECT SEATCODE, STATUS, PRICE, NAME FROM ZEK_TEST_SEAT WHERE SEATCODE IN (1, 2)");
  ASSERT_EQ(read.Rows.size(), 2u);
  server_.Exec("UPDATE ZEK_TEST_SEAT SET STATUS = 'S' WHERE SEATCODE = 2");

  TZEKPacket p = SeatChangeSet();
  AddModification(p, read.Rows[0].Values, {U, T("B"), U, U});
  AddModification(p, read.Rows[1].Values, {U, T("B"), U, U});
  const std::string message = Refusal([&] { pipe_.SetData(kContext, Bytes(p), "ZEK_TEST_SEAT"); });
  EXPECT_NE(message.find("ZEK_TEST_SEAT"), std::string::npos) << message;
  EXPECT_EQ(Text("SELECT group_concat(STATUS, '') FROM (SELECT STATUS FROM ZEK_TEST_SEAT ORDER BY SEATCODE)"), "FSS");

  // With only the seat code as key the row is found whatever its status is.
  TZEKPacket keyed = SeatChangeSet(ZEKProviderFlag::InUpdate);
  keyed.Fields[0].Key();
  AddModification(keyed, read.Rows[1].Values, {U, T("B"), U, U});
  pipe_.SetData(kContext, Bytes(keyed), "ZEK_TEST_SEAT");
  EXPECT_EQ(Text("SELECT STATUS FROM ZEK_TEST_SEAT WHERE SEATCODE = 2"), "B");
}

TEST_F(SqliteDataPipe, NullsCompareAsValuesWhenRowsAreFound) {
  TZEKPacket p;
  p.ChangeSet = true;
  p.Fields = {TZEKFieldDef("SEATCODE", TZEKFieldType::Integer), TZEKFieldDef("SOLDTIME", TZEKFieldType::DateTime),
              TZEKFieldDef("NOTE", TZEKFieldType::Memo)};
  const double sold = ZEKEncodeDateTime(2024, 6, 2, 8, 5, 9);
  AddModification(p, {I(1), TZEKValue::Null(), TZEKValue::Null()}, {U, TZEKValue::DateTime(sold), T("")});
  AddModification(p, {I(3), TZEKValue::DateTime(ZEKEncodeDateTime(2024, 5, 1, 19, 30)), T("x")},
                  {U, TZEKValue::Null(), U});
  pipe_.SetData(kContext, Bytes(p), "ZEK_TEST_SEAT");
  EXPECT_EQ(Text("SELECT SOLDTIME FROM ZEK_TEST_SEAT WHERE SEATCODE = 1"), "2024-06-02 08:05:09");
  EXPECT_EQ(Scalar("SELECT SOLDTIME IS NULL FROM ZEK_TEST_SEAT WHERE SEATCODE = 3"), 1);
}

TEST_F(SqliteDataPipe, SetDataRefusals) {
  TZEKPacket ok = SeatChangeSet();
  AddModification(ok, {I(1), T("F"), M(800000), T("一排1号")}, {U, T("B"), U, U});

  TZEKPacket unknownColumn = ok;
  unknownColumn.Fields[3].Name = "NAME\" = NAME; --";

  TZEKPacket duplicate = SeatChangeSet();
  duplicate.Rows.push_back(TZEKPacketRow{TZEKRowState::Inserted, {I(9), T("F"), M(0), T("a")}, {}});
  duplicate.Rows.push_back(TZEKPacketRow{TZEKRowState::Inserted, {I(3), T("F"), M(0), T("b")}, {}});

  TZEKPacket noWhere = SeatChangeSet(ZEKProviderFlag::InUpdate);
  for (auto& f : noWhere.Fields) f.ProviderFlags = ZEKProviderFlag::InUpdate;
  AddModification(noWhere, {I(1), T("F"), M(800000), T("一排1号")}, {U, T("B"), U, U});

  TZEKPacket plainPacket = Query("SELECT SEATCODE FROM ZEK_TEST_SEAT");

  struct Case {
    const char* what;
    TqxVariant delta;
    std::string table;
    const char* named;  // the message names it
  } cases[] = {
      {"missing table", Bytes(ok), "ZEK_NO_SUCH", "ZEK_NO_SUCH"},
      {"not a ZEK_ table", Bytes(ok), "OTHER_TABLE", "OTHER_TABLE"},
      {"schema table", Bytes(ok), "sqlite_master", "sqlite_master"},
      {"injected table name", Bytes(ok), "ZEK_TEST_SEAT; DROP TABLE ZEK_USER", "ZEK_TEST_SEAT; DROP"},
      {"unknown column", Bytes(unknownColumn), "ZEK_TEST_SEAT", "NAME\""},
      {"constraint", Bytes(duplicate), "ZEK_TEST_SEAT", "ZEK_TEST_SEAT"},
      {"no field to find rows by", Bytes(noWhere), "ZEK_TEST_SEAT", "ZEK_TEST_SEAT"},
      {"data packet, not a change set", Bytes(plainPacket), "ZEK_TEST_SEAT", "ZEK_TEST_SEAT"},
      {"garbage", TqxVariant::ByteArray("not a packet"), "ZEK_TEST_SEAT", "ZEK_TEST_SEAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = Refusal([&] { pipe_.SetData(kContext, c.delta, c.table); });
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
  }
  EXPECT_EQ(Text("SELECT group_concat(STATUS, '') FROM (SELECT STATUS FROM ZEK_TEST_SEAT ORDER BY SEATCODE)"), "FFS");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZEK_TEST_SEAT"), 3);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ZEK_USER'"), 1);
}

TEST_F(SqliteDataPipe, NullChangeSetAppliesNothing) {
  TqxVarArray empty;
  empty.elementType = varByte;
  empty.elementSize = 1;
  empty.bounds = {{0, 0}};
  for (const TqxVariant& delta : {TqxVariant::Null(), TqxVariant::Array(empty)}) {
    EXPECT_EQ(pipe_.SetData(kContext, delta, "ZEK_TEST_SEAT"), TqxVariant::Integer(0));
  }
  EXPECT_EQ(Text("SELECT group_concat(STATUS, '') FROM (SELECT STATUS FROM ZEK_TEST_SEAT ORDER BY SEATCODE)"), "FFS");
}

// ---------------------------------------------------------------- master and detail

TEST_F(SqliteDataPipe, DetailRowsAreNestedUnderTheirMaster) {
  std::string bytes;
  ASSERT_TRUE(pipe_
                  .GetMasterDetailData(kContext, "SELECT ORDERCODE, CLIENT FROM ZEK_TEST_ORDER ORDER BY ORDERCODE",
                                       "SELECT LINE, AMOUNT FROM ZEK_TEST_DISCOUNT WHERE ORDERCODE = :orderCode "
                                       "ORDER BY LINE",
                                       "OrderDiscountDataSet")
                  .TryGetBytes(bytes));
  TZEKPacket p = ZEKDecodePacket(bytes);
  ASSERT_EQ(p.Fields.size(), 3u);
  const TZEKFieldDef& nested = p.Fields[2];
  EXPECT_EQ(nested.Name, "OrderDiscountDataSet");
  EXPECT_EQ(nested.Type, TZEKFieldType::DataSet);
  ASSERT_EQ(nested.Fields.size(), 2u);
  EXPECT_EQ(nested.Fields[1].Type, TZEKFieldType::Currency);
  const int d = p.DetailIndex("orderdiscountdataset");
  ASSERT_EQ(d, 0);
  ASSERT_EQ(p.Rows.size(), 3u);
  ASSERT_EQ(p.Rows[0].Details[0].size(), 2u);
  EXPECT_EQ(p.Rows[0].Details[0][1].Values[1], M(72500));
  ASSERT_EQ(p.Rows[1].Details[0].size(), 1u);
  EXPECT_EQ(p.Rows[1].Details[0][0].Values[1], M(100000));
  EXPECT_TRUE(p.Rows[2].Details[0].empty());

  EXPECT_NE(Refusal([&] {
              pipe_.GetMasterDetailData(kContext, "SELECT ORDERCODE FROM ZEK_TEST_ORDER",
                                        "SELECT LINE FROM ZEK_TEST_DISCOUNT WHERE ORDERCODE = :MISSING", "D");
            }).find("MISSING"),
            std::string::npos);
  EXPECT_FALSE(Refusal([&] {
                 pipe_.GetMasterDetailData(kContext, "SELECT ORDERCODE FROM ZEK_TEST_ORDER",
                                           "DELETE FROM ZEK_TEST_DISCOUNT WHERE ORDERCODE = :ORDERCODE", "D");
               }).empty());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZEK_TEST_DISCOUNT"), 3);
}

TEST_F(SqliteDataPipe, MasterWithoutRowsStillDescribesItsDetail) {
  std::string bytes;
  ASSERT_TRUE(pipe_
                  .GetMasterDetailData(kContext, "SELECT ORDERCODE FROM ZEK_TEST_ORDER WHERE 0",
                                       "SELECT LINE, AMOUNT FROM ZEK_TEST_DISCOUNT WHERE ORDERCODE = :ORDERCODE",
                                       "DETAIL")
                  .TryGetBytes(bytes));
  TZEKPacket p = ZEKDecodePacket(bytes);
  EXPECT_TRUE(p.Rows.empty());
  ASSERT_EQ(p.Fields.size(), 2u);
  ASSERT_EQ(p.Fields[1].Fields.size(), 2u);
  EXPECT_EQ(p.Fields[1].Fields[0].Type, TZEKFieldType::Integer);
}

// ---------------------------------------------------------------- ExecSQL and the rest

TEST_F(SqliteDataPipe, ExecSQLRunsOneWriteOnAZekTable) {
  EXPECT_EQ(ExecSQL("UPDATE ZEK_TEST_SEAT SET STATUS = 'B' WHERE STATUS = 'F'"), 2);
  EXPECT_EQ(ExecSQL("DELETE FROM ZEK_TEST_SEAT WHERE SEATCODE = 99"), 0);
  EXPECT_EQ(ExecSQL("INSERT INTO ZEK_TEST_ORDER (ORDERCODE, CLIENT) VALUES ('A9', 'x')"), 1);

  const std::string refused[] = {
      "UPDATE OTHER_TABLE SET A = 2",
      "DELETE FROM sqlite_master",
      "SELECT * FROM ZEK_TEST_SEAT",
      "UPDATE ZEK_TEST_SEAT SET STATUS = 'X'; UPDATE OTHER_TABLE SET A = 3",
      "ATTACH DATABASE '" + server_.Folder() + "/x.db' AS x",
      "DROP TABLE ZEK_TEST_ORDER",
      "PRAGMA foreign_keys = OFF",
      "COMMIT",
      "",
  };
  for (const auto& sql : refused) {
    SCOPED_TRACE(sql);
    EXPECT_FALSE(Refusal([&] { ExecSQL(sql); }).empty());
  }
  EXPECT_EQ(Scalar("SELECT A FROM OTHER_TABLE"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZEK_TEST_SEAT WHERE STATUS = 'X'"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZEK_TEST_ORDER"), 4);
}

TEST_F(SqliteDataPipe, OperationsThisServerDoesNotOfferSaySo) {
  const std::string messages[] = {
      Refusal([&] { pipe_.InsertData("a", "b", "c"); }),
      Refusal([&] { pipe_.InsertData2("a", "b", "c"); }),
      Refusal([&] { pipe_.InsertData3("a", "b", "c", "d", 1, true, "e"); }),
      Refusal([&] { pipe_.InsertData4("a", "b", "c", "d", 1, false, "e"); }),
      Refusal([&] { pipe_.GeneratePKID("a", "b", 1); }),
  };
  const char* names[] = {"InsertData", "InsertData2", "InsertData3", "InsertData4", "GeneratePKID"};
  for (size_t i = 0; i < std::size(names); ++i) {
    EXPECT_NE(messages[i].find("不支持"), std::string::npos) << messages[i];
    EXPECT_NE(messages[i].find(names[i]), std::string::npos) << messages[i];
  }
}

TEST_F(SqliteDataPipe, PasswordTablesTakeTheAdminProgramsChangeSets) {
  // The universal password program: no row yet, one is inserted; then updated.
  TZEKPacket read = Query("SELECT NODECODE, UniversalPassword FROM ZEK_UNIVERSAL_PASSWORD WHERE NodeCode = 'n1'");
  ASSERT_TRUE(read.Rows.empty());
  TZEKPacket insert;
  insert.ChangeSet = true;
  insert.Fields = read.Fields;
  insert.Rows.push_back(TZEKPacketRow{TZEKRowState::Inserted, {T("n1"), T("0123456789ABCDEF0123456789ABCDEF")}, {}});
  pipe_.SetData(kContext, Bytes(insert), "ZEK_UNIVERSAL_PASSWORD");
  EXPECT_EQ(Text("SELECT UNIVERSALPASSWORD FROM ZEK_UNIVERSAL_PASSWORD WHERE NODECODE = 'n1'"),
            "0123456789ABCDEF0123456789ABCDEF");

  // The password conversion: node, user and old password as key, the password updated.
  server_.Exec("INSERT INTO ZEK_USER (NODECODE, USERCODE, ZEKPASSWORD) VALUES ('N1', 'U1', 'old'), ('N1', 'U2', '')");
  TZEKPacket users = Query("SELECT NodeCode, UserCode, ZEKPASSWORD FROM ZEK_User WHERE NodeCode = 'N1' ORDER BY 2");
  ASSERT_EQ(users.Rows.size(), 2u);
  TZEKPacket change;
  change.ChangeSet = true;
  change.Fields = {TZEKFieldDef("NodeCode", TZEKFieldType::String).Flags(ZEKProviderFlag::InKey),
                   TZEKFieldDef("UserCode", TZEKFieldType::String).Flags(ZEKProviderFlag::InKey),
                   TZEKFieldDef("ZEKPassword", TZEKFieldType::String, 32).Flags(ZEKProviderFlag::Key)};
  AddModification(change, users.Rows[0].Values, {U, U, T("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")});
  AddModification(change, users.Rows[1].Values, {U, U, T("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB")});
  pipe_.SetData(kContext, Bytes(change), "ZEK_USER");
  EXPECT_EQ(Text("SELECT group_concat(substr(ZEKPASSWORD, 1, 1), '') FROM "
                 "(SELECT ZEKPASSWORD FROM ZEK_USER ORDER BY USERCODE)"),
            "AB");
  // Sent again, the old passwords no longer match: nothing is applied.
  EXPECT_FALSE(Refusal([&] { pipe_.SetData(kContext, Bytes(change), "ZEK_USER"); }).empty());
}

TEST(ZEKClientLimits, StatementRunningTooLongIsStoppedAndTheConnectionGoesOn) {
  zek::testing::TZEKTestServer server([](TZEKAppServerOptions& o) { o.clientStatementTimeoutMs = 200; });
  TqxORBClient client;
  client.SetPort(server.Port());
  TTPDBPipe pipe(&client);
  try {
    pipe.GetData(kContext, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT COUNT(*) FROM c");
    ADD_FAILURE();
  } catch (const EqxRemoteException& e) {
    EXPECT_NE(std::string(e.what()).find("超时"), std::string::npos) << e.what();
  }
  std::string bytes;
  ASSERT_TRUE(pipe.GetData(kContext, "SELECT 1 AS ONE").TryGetBytes(bytes));
  EXPECT_EQ(ZEKDecodePacket(bytes).Rows.size(), 1u);
}
