// The sale schema: its migrations on fresh and older databases, the keys that keep a seat,
// an order and a ticket unique, the demo box office it holds, and the _SHOW views the
// windows read over the data pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "zek/data/ZEKPacket.h"
#include "zek/services/TPDBPipe.h"
#include "zek/server/ZEKDemoData.h"
#include "zek/server/ZEKSchema.h"
#include "zek/testing/test_server.h"

using namespace zek;

namespace {

// Handed over as the first argument of both pipe calls, GetData and ExecSQL. It is sixteen
// CRLF-ended lines, starting with node 01, group 00001 and user clerk. The empty lines count as
// entries, so dropping one would shift all that follow it.
const std::string kContext = "01\r\n00001\r\nclerk\r\nN\r\n\r\n\r\n\r\n0\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n0\r\n";

// Returns the first column of the first row, or -1 when the query yields no row. An aggregate
// without GROUP BY such as COUNT(*) gives a row even over an empty table, so there 0 means nothing
// was found, while -1 can only come from a plain SELECT that matched nothing.
std::int64_t Scalar(TZEKDatabase& db, const std::string& sql) {
  TZEKStatement s(db, sql);
  return s.Step() ? s.ColumnInt(0) : -1;
}

// A database file of its own in a temporary folder.
class FreshFile : public zek::testing::TZEKTempFolder {
public:
  FreshFile() : TZEKTempFolder("zek-schema") {}
  std::string Path() const { return File("box.db"); }
};

// ---------------------------------------------------------------- migrations

TEST(SaleSchema, MigrationsBuildEveryTableAndViewOnAFreshDatabaseOnce) {
  // Declared before the database object because locals are destroyed in reverse order: the
  // database goes first and the temporary folder that holds its file goes after it.
  FreshFile file;
  TZEKDatabase db(file.Path(), true);
  ZEKMigrate(db);
  ZEKMigrate(db);  // a second start changes nothing
  // SQLite keeps user_version in the database file itself, so this compares what the two runs left
  // on disk with the version the code reports as its latest.
  EXPECT_EQ(Scalar(db, "PRAGMA user_version"), ZEKSchemaVersion());

  // The kind matters as much as the name. ZEK_ORDER_SHOW, ZEK_ORDER_CLIENT_SHOW and ZEK_SEAT_SHOW
  // are tables in spite of their suffix, and the order test below updates them directly; SQLite
  // refuses an UPDATE on a view that has no INSTEAD OF trigger.
  const std::map<std::string, std::string> expected = {
      {"ZEK_SECTIONGROUP", "table"},         {"ZEK_SECTIONGROUP_SHOW", "view"},
      {"ZEK_PRODUCTPRICE_SHOW", "view"},     {"ZEK_SEATINFO_SHOW", "view"},
      {"ZEK_SALECLASS", "table"},            {"ZEK_SALECLASS_LEVEL", "table"},
      {"ZEK_PRIVILEGE_OBJECT", "table"},     {"ZEK_SALECLASS_PRIVILEGE", "table"},
      {"ZEK_SALECLASS_PRIVILEGE_SHOW", "view"}, {"ZEK_QLWBN_SORTEDSALECLASS", "view"},
      {"ZEK_SALESORT", "table"},             {"ZEK_ACTION", "table"},
      {"ZEK_PRODUCT_PRIVILEGE", "table"},    {"ZEK_PRODUCT_PRIVILEGE_SHOW", "view"},
      {"ZEK_RESERVE_KIND", "table"},         {"ZEK_RESERVE_PRIVILEGE", "table"},
      {"ZEK_OBJECT_PROPERTY", "table"},      {"ZEK_OBJECT_PROPERTY_SHOW", "view"},
      {"ZEK_GROUP_MAXSALEMONEY", "table"},   {"ZEK_GROUP_MAXSALEMONEY_SHOW", "view"},
      {"ZEK_MAXSALETICKETNUM", "table"},     {"ZEK_PAYMODE", "table"},
      {"ZEK_PAYMODE_DISPLAY", "table"},      {"ZEK_ORDER_SHOW", "table"},
      {"ZEK_ORDER_DISCOUNT", "table"},       {"ZEK_ORDER_DISCOUNT_SHOW", "view"},
      {"ZEK_ORDER_ACCOUNT", "table"},        {"ZEK_ORDER_CLIENT_SHOW", "table"},
      {"ZEK_ORDER_CLIENTINFO", "table"},     {"ZEK_FOREBOOKORDER_SHOW", "view"},
      {"ZEK_TICKET", "table"},               {"ZEK_TICKET_SHOW", "view"},
      {"ZEK_TICKETFACE", "table"},           {"ZEK_TICKETFACE_ELEMENT", "table"},
      {"ZEK_TICKETFACE_SECTION", "table"},   {"ZEK_SEQUENCE", "table"},
      // The stock the sale stands on, from earlier migrations.
      {"ZEK_SEAT_SHOW", "table"},            {"ZEK_SECTION_SHOW", "table"},
      {"ZEK_SYSINFO_SHOW", "table"},         {"ZEK_TERMINAL", "table"},
  };
  for (const auto& [name, type] : expected) {
    TZEKStatement s(db, "SELECT type FROM sqlite_master WHERE name = ?");
    s.BindText(1, name);
    // ColumnText below needs a row, so a missing name ends the test here. The comparison with
    // sqlite_master is case-sensitive, so names in the map must be spelled as the migrations
    // create them.
    ASSERT_TRUE(s.Step()) << name;
    EXPECT_EQ(s.ColumnText(0), type) << name;
  }
  // Every view compiles against its tables.
  TZEKStatement views(db, "SELECT name FROM sqlite_master WHERE type = 'view'");
  // SQLite accepts CREATE VIEW even when a table or column it names does not exist and resolves
  // them only when the view is queried. Counting the rows forces that step; since a count of 0
  // passes, the views may be empty here.
  while (views.Step()) {
    const std::string name = views.ColumnText(0);
    EXPECT_GE(Scalar(db, "SELECT COUNT(*) FROM " + ZEKQuoteIdentifier(name)), 0) << name;
  }
}

// A database filled before seat codes were unique per node: the same codes in two products.
TEST(SaleSchema, SeatCodesOfOlderDatabasesBecomeUniquePerNode) {
  FreshFile file;
  TZEKDatabase db(file.Path(), true);
  // The second argument stops the migrations early, at a point where the table still accepts the
  // same seat code in two products. Without it the rows below would meet the later key and could
  // not be inserted.
  ZEKMigrate(db, 4);
  // Node 01 has two clashes, 10101 and 10102, each in both P1 and P2. Code 777 is in P2 alone, and
  // node 02 reuses 10101, which is no clash because codes only have to be unique within a node.
  db.Exec(R"sql(
    INSERT INTO ZEK_PRODUCT (NODECODE, PRODUCTCODE, CNAME) VALUES ('01', 'P1', 'a'), ('01', 'P2', 'b'), ('02', 'P1', 'c');
    INSERT INTO ZEK_SEAT_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, SEATCODE, FLOORNO, ROWNO, SEATNO) VALUES
      ('01', 'P1', '01', 10101, 1, 1, 1), ('01', 'P1', '01', 10102, 1, 1, 2),
      ('01', 'P2', '01', 10101, 1, 1, 1), ('01', 'P2', '01', 10102, 1, 1, 2), ('01', 'P2', '01', 777, 1, 1, 3),
      ('02', 'P1', '01', 10101, 1, 1, 1);
  )sql");
  ZEKMigrate(db);
  // Six seats went in and six must come out: clashes are settled by renumbering, not by dropping
  // rows.
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM ZEK_SEAT_SHOW"), 6);
  // The inner query gives one row for each node and code pair held by more than one seat, so 0
  // means the pairs are unique. The sum checked next is P1's untouched pair, 10101 + 10102 =
  // 20203.
  EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM (SELECT 1 FROM ZEK_SEAT_SHOW GROUP BY NODECODE, SEATCODE HAVING COUNT(*) > 1)"), 0);
  // The first product and other nodes keep their codes; only clashing seats move.
  EXPECT_EQ(Scalar(db, "SELECT SUM(SEATCODE) FROM ZEK_SEAT_SHOW WHERE NODECODE = '01' AND PRODUCTCODE = 'P1'"), 20203);
  // The clashing seat of P2 moves up by ten million: 10101 + 10000000 = 10010101. Its neighbour,
  // which held 10102, is covered only by the row count and the uniqueness check above.
  EXPECT_EQ(Scalar(db, "SELECT SEATCODE FROM ZEK_SEAT_SHOW WHERE NODECODE = '01' AND PRODUCTCODE = 'P2' AND SEATNO = 1"),
            10010101);
  EXPECT_EQ(Scalar(db, "SELECT SEATCODE FROM ZEK_SEAT_SHOW WHERE NODECODE = '01' AND PRODUCTCODE = 'P2' AND SEATNO = 3"), 777);
  EXPECT_EQ(Scalar(db, "SELECT SEATCODE FROM ZEK_SEAT_SHOW WHERE NODECODE = '02'"), 10101);
}

// ---------------------------------------------------------------- demo and keys

class SaleSchemaDemo : public ::testing::Test {
protected:
  // GoogleTest runs this once before the first test of the suite, so the tests share one server
  // and one filled database. The exact counts they expect hold only while each test takes back
  // what it writes, either by rolling back or by deleting its rows.
  static void SetUpTestSuite() {
    server_ = new zek::testing::TZEKTestServer();
    // The result is kept so that a test can check its created flag before relying on the demo
    // rows.
    made_ = ZEKFillDemoData(*server_->OpenDirect(), "pw");
  }
  // The pointer is cleared after the delete so that nothing static keeps pointing at the destroyed
  // server; a repeated run gets a new one from SetUpTestSuite.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Reads the database directly, past the server's pipe, on a connection opened for this one
  // query. The object OpenDirect returns lives until the full expression ends, which covers the
  // Scalar call. Being a separate connection, it sees committed rows only.
  std::int64_t Count(const std::string& sql) { return Scalar(*server_->OpenDirect(), sql); }

  // Takes the route of a client window: it connects to the server's port, sends the SQL through
  // the data pipe and decodes the packet that comes back. Use it where field types and sizes
  // matter, and Count where only a number does.
  TZEKPacket Query(const std::string& sql) {
    TqxORBClient client;
    client.SetPort(server_->Port());
    TTPDBPipe pipe(&client);
    std::string bytes;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
    // compile in a function that returns a packet. A failure is therefore recorded and the decode
    // below still runs.
    EXPECT_TRUE(pipe.GetData(kContext, sql).TryGetBytes(bytes));
    return ZEKDecodePacket(bytes);
  }

  static zek::testing::TZEKTestServer* server_;
  static TZEKDemoResult made_;
};

zek::testing::TZEKTestServer* SaleSchemaDemo::server_ = nullptr;
TZEKDemoResult SaleSchemaDemo::made_;

// Many of the expected numbers follow from the four demo products. The 普通票 grants come to 16 as
// four products times four price levels, and the sell and book rights come to 16 as four products
// times two actions times two groups. Adding a product or level to the demo data means
// recalculating these.
TEST_F(SaleSchemaDemo, HoldsABoxOfficeThatCanSellAndBook) {
  // The checks below describe freshly made demo data, so they stop here if the fill reports that
  // it created nothing.
  ASSERT_TRUE(made_.created);
  // Products on sale, each with sections, prices on several levels and free seats.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_PRODUCT p WHERE STATUS = '5' AND "
                  "(SELECT COUNT(DISTINCT PRICELEVEL) FROM ZEK_PRODUCTPRICE c WHERE c.PRODUCTCODE = p.PRODUCTCODE) >= 4 AND "
                  "(SELECT COUNT(*) FROM ZEK_SEAT_SHOW s WHERE s.PRODUCTCODE = p.PRODUCTCODE AND s.STATUS = 'F') > 0"),
            4);
  // Looks at the largest section of any product, counted per product and section pair. It is a
  // lower bound, so the hall may grow without touching this test.
  EXPECT_GE(Count("SELECT MAX(n) FROM (SELECT COUNT(*) AS n FROM ZEK_SEAT_SHOW GROUP BY PRODUCTCODE, SECTIONCODE)"), 20000);
  // Section codes are unique in the node, as seat codes are.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM (SELECT 1 FROM ZEK_SECTION_SHOW GROUP BY NODECODE, SECTIONCODE HAVING COUNT(*) > 1)"),
            0);

  // Sale classes of every method and sort on every product, a "普通票" and a member class.
  for (const char* method : {"TOTALPRICES", "GIFTNUM", "DISCOUNT"})
    EXPECT_EQ(Count(std::string("SELECT COUNT(DISTINCT PRODUCTCODE) FROM ZEK_SALECLASS_LEVEL WHERE ") + method +
                    " IS NOT NULL"),
              4)
        << method;
  // A comparison with NULL is not true in SQL, so level rows that leave these columns unset are
  // not counted; only a stored zero is.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_SALECLASS_LEVEL WHERE TOTALPRICES = 0 OR GIFTNUM = 0"), 0);
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT SORTCODE) FROM ZEK_SALECLASS"), 3);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_SALECLASS WHERE CNAME = '普通票'"), 4);
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT PRODUCTCODE) FROM ZEK_SALECLASS_PRIVILEGE WHERE OBJECTTYPE = 'M'"), 4);
  // Both sides are texts of the form year to second, where text order equals time order. ENDTIME
  // needs its own NULL test because a comparison with NULL would let such a class slip through
  // uncounted.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_SALECLASS WHERE APPLYTIME > datetime('now', 'localtime') OR "
                  "ENDTIME < datetime('now', 'localtime') OR ENDTIME IS NULL"),
            0);
  // Every level of "普通票" is granted to everybody, so the clerks of both groups may use it.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_SALECLASS_PRIVILEGE_SHOW v JOIN ZEK_SALECLASS c USING (NODECODE, PRODUCTCODE, "
                  "SALECLASSCODE) WHERE c.CNAME = '普通票' AND v.OBJECTCODE = '(SYSTEM)' AND v.ISVALID = 'Y'"),
            16);
  // The clerks' groups may sell ("1") and book ("2") every product.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_PRODUCT_PRIVILEGE_SHOW WHERE OBJECTTYPE = 'G' AND ISVALID = 'Y' AND "
                  "ACTIONCODE IN ('1', '2') AND OBJECTCODE IN (SELECT GROUPCODE FROM ZEK_USER WHERE USERLEVEL = 'N')"),
            16);

  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_RESERVE_KIND"), 5);
  EXPECT_GE(Count("SELECT COUNT(*) FROM ZEK_RESERVE_PRIVILEGE"), 4);
  // Faces with text, data, bar-code and QR elements on every product; a regular face each.
  for (const char* kind : {"TEText", "TEDBText", "TEBarcod", "TEQRCod"})
    EXPECT_EQ(Count(std::string("SELECT COUNT(DISTINCT PRODUCTCODE) FROM ZEK_TICKETFACE_ELEMENT WHERE ELEMENTTYPE = '") +
                    kind + "'"),
              4)
        << kind;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_TICKETFACE WHERE TICKETSTYLE = '1'"), 4);
  // The join matches SECTIONCODE of a face row with a section group's code, so rows of section
  // type 1 are keyed by group rather than by single section. A row whose code names no group of
  // its product drops out of the inner join and lowers the count.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_TICKETFACE_SECTION f JOIN ZEK_SECTIONGROUP g ON g.NODECODE = f.NODECODE AND "
                  "g.PRODUCTCODE = f.PRODUCTCODE AND g.SECTIONGROUPCODE = f.SECTIONCODE WHERE f.SECTIONTYPE = '1'"),
            3);
  // Cash is offered by the sale window; both groups have a money row for the owner's products.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_PAYMODE_DISPLAY WHERE ACTIONMODULE = '01' AND PAYMODECODE = 'X'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT GROUPCODE) FROM ZEK_GROUP_MAXSALEMONEY WHERE MAXSALEMONEY > 0"), 2);
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT PRODUCTCODE) FROM ZEK_MAXSALETICKETNUM WHERE GROUPCODE = '(SYSTEM)'"), 4);
}

// The two statements run in this order inside one transaction, and the refused row depends on the
// accepted one where a uniqueness rule is tested. A refused row should break only the rule named
// in what; otherwise another key could turn it away and hide that the intended one is gone.
struct TKeyCase {
  const char* what;
  const char* accepted;  // a row that fits
  const char* refused;   // the row the key or check turns away
};

// Order matters: the order K0000001 accepted in the status case is the one the customer and ticket
// cases refer to. Values outside the tested rule are varied on purpose. The repeated code 900001
// gets seat number 2, so the spot is free, while the doubled spot on floor 9, row 2 gets the new
// code 900004. Likewise the second ticket for seat 1001001 has its own bar code and serial, and
// the repeated bar code B3 is tried with a different seat.
const TKeyCase kKeyCases[] = {
    {"a seat code twice in a section",
     "INSERT INTO ZEK_SEAT_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, SEATCODE, FLOORNO, ROWNO, SEATNO) "
     "VALUES ('01', '00000001', '01', 900001, 9, 1, 1)",
     "INSERT INTO ZEK_SEAT_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, SEATCODE, FLOORNO, ROWNO, SEATNO) "
     "VALUES ('01', '00000001', '01', 900001, 9, 1, 2)"},
    {"a seat code of another product of the node",
     "INSERT INTO ZEK_SEAT_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, SEATCODE, FLOORNO, ROWNO, SEATNO) "
     "VALUES ('01', '00000001', '01', 900002, 9, 1, 3)",
     "INSERT INTO ZEK_SEAT_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, SEATCODE, FLOORNO, ROWNO, SEATNO) "
     "VALUES ('01', '00000002', '04', 900002, 9, 1, 3)"},
    {"two seats on one spot of a section",
     "INSERT INTO ZEK_SEAT_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, SEATCODE, FLOORNO, ROWNO, SEATNO) "
     "VALUES ('01', '00000001', '01', 900003, 9, 2, 1)",
     "INSERT INTO ZEK_SEAT_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, SEATCODE, FLOORNO, ROWNO, SEATNO) "
     "VALUES ('01', '00000001', '01', 900004, 9, 2, 1)"},
    {"a level row with two methods",
     "INSERT INTO ZEK_SALECLASS_LEVEL (NODECODE, PRODUCTCODE, SALECLASSCODE, PRICELEVEL, DISCOUNT) "
     "VALUES ('01', '00000001', '99', 'A', 80)",
     "INSERT INTO ZEK_SALECLASS_LEVEL (NODECODE, PRODUCTCODE, SALECLASSCODE, PRICELEVEL, TOTALPRICES, DISCOUNT) "
     "VALUES ('01', '00000001', '99', 'B', 200, 80)"},
    {"an unknown order status",
     "INSERT INTO ZEK_ORDER_SHOW (NODECODE, ORDERCODE, PRODUCTCODE, ORDERSTATUS) VALUES ('01', 'K0000001', '00000001', 'B')",
     "INSERT INTO ZEK_ORDER_SHOW (NODECODE, ORDERCODE, PRODUCTCODE, ORDERSTATUS) VALUES ('01', 'K0000002', '00000001', 'X')"},
    {"a second customer row for a booking",
     "INSERT INTO ZEK_ORDER_CLIENT_SHOW (NODECODE, PKID, ORDERCODE, CNAME) VALUES ('01', 1, 'K0000001', '张三')",
     "INSERT INTO ZEK_ORDER_CLIENT_SHOW (NODECODE, PKID, ORDERCODE, CNAME) VALUES ('01', 2, 'K0000001', '李四')"},
    {"a second ticket for a seat of an order",
     "INSERT INTO ZEK_TICKET (BARCODE, NODECODE, ORDERCODE, PRODUCTCODE, SEATCODE, TICKETSERIAL) "
     "VALUES ('B1', '01', 'K0000001', '00000001', 1001001, 1)",
     "INSERT INTO ZEK_TICKET (BARCODE, NODECODE, ORDERCODE, PRODUCTCODE, SEATCODE, TICKETSERIAL) "
     "VALUES ('B2', '01', 'K0000001', '00000001', 1001001, 2)"},
    {"a bar code twice",
     "INSERT INTO ZEK_TICKET (BARCODE, NODECODE, ORDERCODE, PRODUCTCODE, SEATCODE, TICKETSERIAL) "
     "VALUES ('B3', '01', 'K0000001', '00000001', 1001002, 3)",
     "INSERT INTO ZEK_TICKET (BARCODE, NODECODE, ORDERCODE, PRODUCTCODE, SEATCODE, TICKETSERIAL) "
     "VALUES ('B3', '01', 'K0000001', '00000001', 1001003, 4)"},
    {"a face style beyond 9",
     "INSERT INTO ZEK_TICKETFACE (NODECODE, PRODUCTCODE, TICKETSTYLE) VALUES ('01', '00000001', '9')",
     "INSERT INTO ZEK_TICKETFACE (NODECODE, PRODUCTCODE, TICKETSTYLE) VALUES ('01', '00000001', '10')"},
    {"a negative ticket limit",
     "INSERT INTO ZEK_MAXSALETICKETNUM (NODECODE, PRODUCTCODE, GROUPCODE, MAXTICKETNUM) VALUES ('01', '00000001', 'G9', 0)",
     "INSERT INTO ZEK_MAXSALETICKETNUM (NODECODE, PRODUCTCODE, GROUPCODE, MAXTICKETNUM) VALUES ('01', '00000002', 'G9', -1)"},
};

TEST_F(SaleSchemaDemo, KeysAndChecksTurnAwayWhatWouldCorruptASale) {
  // One connection is held for the whole test, since BEGIN, the inserts and ROLLBACK must all act
  // on the same transaction.
  auto db = server_->OpenDirect();
  db->Exec("BEGIN");  // nothing here stays for the other tests
  for (const auto& c : kKeyCases) {
    SCOPED_TRACE(c.what);
    // Both checks are non-fatal, so a failing case does not skip the ROLLBACK after the loop.
    EXPECT_NO_THROW(db->Exec(c.accepted));
    // By default SQLite undoes just the statement that broke a constraint and leaves the
    // transaction open, so rows accepted earlier are still there for the later cases.
    EXPECT_THROW(db->Exec(c.refused), EZEKServerError);
  }
  db->Exec("ROLLBACK");
}

// ---------------------------------------------------------------- views over the data pipe

std::vector<std::string> Names(const TZEKPacket& p) {
  // Keeps the packet's field order, so comparing the result with a list checks the order of
  // columns as well as their names.
  std::vector<std::string> names;
  for (const auto& f : p.Fields) names.push_back(f.Name);
  return names;
}

// Field names as the windows match them: without regard to letter case.
const TZEKFieldDef& Field(const TZEKPacket& p, const std::string& name) {
  const auto upper = [](std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // plain char can hold for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  for (const auto& f : p.Fields)
    if (upper(f.Name) == upper(name)) return f;
  // There is no empty field to refer to, so an unknown name throws and fails the test with the
  // name in its message.
  throw std::runtime_error("no field " + name);
}

TEST_F(SaleSchemaDemo, ViewsAnswerWithTheColumnsAndTypesTheWindowsRead) {
  // The sale point's money row with the eleven fields the money checker asks for.
  TZEKPacket money = Query("SELECT NodeCode, GroupCode, ActualSaleMoney, GroupName, MaxSaleMoney, CreateUser, "
                           "CreateUserName, CreateTime, GroupOwnerCode, CreateGroup, CreateGroupName "
                           "FROM ZEK_GROUP_MAXSALEMONEY_SHOW WHERE NodeCode = '01' AND GroupCode = '00001' AND "
                           "CreateGroup = '00001'");
  // Fatal because the lines below index Rows[0]. Values follow the order of the SELECT list: 3 is
  // GroupName and 6 is CreateUserName.
  ASSERT_EQ(money.Rows.size(), 1u);
  EXPECT_EQ(Field(money, "MaxSaleMoney").Type, TZEKFieldType::Float);
  EXPECT_EQ(Field(money, "CreateTime").Type, TZEKFieldType::DateTime);
  EXPECT_EQ(money.Rows[0].Values[3].AsString(), "城市票务中心");
  EXPECT_EQ(money.Rows[0].Values[6].AsString(), "系统管理员");

  // Sale classes keep the declared types of their rows.
  TZEKPacket classes = Query("SELECT * FROM ZEK_SALECLASS WHERE PRODUCTCODE = '00000001' ORDER BY SALECLASSCODE");
  EXPECT_EQ(classes.Rows.size(), 7u);
  EXPECT_EQ(Field(classes, "NODECODE").Type, TZEKFieldType::FixedChar);
  // Sizes are the declared widths of the columns and not the length of the values found, here 2
  // for the node code and 8 for the product code.
  EXPECT_EQ(Field(classes, "NODECODE").Size, 2);
  EXPECT_TRUE(Field(classes, "NODECODE").Required);
  EXPECT_EQ(Field(classes, "PRODUCTCODE").Size, 8);
  EXPECT_EQ(Field(classes, "TICKETNUM").Type, TZEKFieldType::SmallInt);
  EXPECT_EQ(Field(classes, "APPLYTIME").Type, TZEKFieldType::DateTime);
  TZEKPacket levels = Query("SELECT TOTALPRICES, GIFTNUM, DISCOUNT FROM ZEK_SALECLASS_LEVEL WHERE PRODUCTCODE = '00000001' "
                            "AND SALECLASSCODE = '03' AND PRICELEVEL = 'A'");
  ASSERT_EQ(levels.Rows.size(), 1u);
  EXPECT_EQ(levels.Fields[0].Type, TZEKFieldType::Float);
  EXPECT_DOUBLE_EQ(levels.Rows[0].Values[0].AsFloat(), 1140.0);  // four tickets of 380 at 75 percent
  // A level row carries exactly one method. This one sets a total price, so the gift number and
  // the discount stay NULL, in line with the check that the two-methods case above runs into.
  EXPECT_TRUE(levels.Rows[0].Values[1].IsNull());
  EXPECT_TRUE(levels.Rows[0].Values[2].IsNull());

  TZEKPacket privileges = Query("SELECT * FROM ZEK_SALECLASS_PRIVILEGE_SHOW WHERE PRODUCTCODE = '00000001' AND "
                                "SALECLASSCODE = '07' AND SALECLASSLEVEL = 'A' ORDER BY OBJECTTYPE, OBJECTCODE");
  // SELECT * returns the view's own column order, so this also fails if a column is added, renamed
  // or moved.
  EXPECT_EQ(Names(privileges), (std::vector<std::string>{"NODECODE", "PRODUCTCODE", "OBJECTCODE", "GROUPCODE",
                                                          "SALECLASSCODE", "SALECLASSLEVEL", "CHANGEDISCOUNT",
                                                          "CHANGEPRINT", "ISVALID", "OBJECTTYPE"}));
  EXPECT_EQ(privileges.Rows.size(), 4u);  // everybody, two manager levels, the gold members

  TZEKPacket prices = Query("SELECT PRICELEVEL, PRICE, TOTALSEATS, PRICEMARK FROM ZEK_PRODUCTPRICE_SHOW "
                            "WHERE PRODUCTCODE = '00000004' ORDER BY PRICELEVEL");
  ASSERT_EQ(prices.Rows.size(), 4u);
  EXPECT_EQ(Field(prices, "PRICELEVEL").Type, TZEKFieldType::FixedChar);
  std::int64_t total = 0;
  for (const auto& r : prices.Rows) total += r.Values[2].AsInteger();
  // The seat totals of the four price levels must add up to all seats of the product. A seat whose
  // level has no price row, or one counted under two levels, would break the equality.
  EXPECT_EQ(total, Count("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE = '00000004'"));

  TZEKPacket payModes = Query("SELECT d.PayModeCode, d.IsPrintNote, p.CName, p.EName, p.DisPlay FROM ZEK_PAYMODE_DISPLAY d "
                              "JOIN ZEK_PAYMODE p ON p.PAYMODECODE = d.PAYMODECODE WHERE d.ACTIONMODULE = '01' "
                              "ORDER BY p.DISPLAY");
  EXPECT_GE(payModes.Rows.size(), 2u);
  // Rows come back ordered by DISPLAY, so cash must be the first pay mode offered and not merely
  // be present.
  EXPECT_EQ(payModes.Rows[0].Values[0].AsString(), "X");

  // Counts the columns of the answer, not its rows.
  EXPECT_EQ(Names(Query("SELECT * FROM ZEK_OBJECT_PROPERTY_SHOW WHERE OBJECTTYPE = 'G' AND OBJECTCODE = '00002'")).size(), 6u);
  TZEKPacket sorted = Query("SELECT * FROM ZEK_QLWBN_SORTEDSALECLASS");
  EXPECT_EQ(sorted.Rows.size(), 7u);  // one row per code, whatever the products
  EXPECT_EQ(Field(sorted, "SALECLASSCODE").Type, TZEKFieldType::String);
  TZEKPacket groups = Query("SELECT SectionGroupCode, SectionGroupName FROM ZEK_SECTIONGROUP_SHOW "
                            "WHERE NODECODE = '01' AND PRODUCTCODE = '00000001'");
  ASSERT_EQ(groups.Rows.size(), 1u);
  // The group code just read is put into the query, which proves that sections really point at
  // that group through TTC_SECTIONGROUPCODE: two of them do.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ZEK_SECTION_SHOW WHERE PRODUCTCODE = '00000001' AND TTC_SECTIONGROUPCODE = '" +
                  groups.Rows[0].Values[0].AsString() + "'"),
            2);
}

// An order with a booking customer, a seat and a printed ticket, read the way the order
// handling, the booking list and the daily report read them.
TEST_F(SaleSchemaDemo, OrdersAndTicketsReadBackThroughTheirViews) {
  // Two seats at 380 make the order's 760. Level B is entered with no seats so that the booking
  // list has something to leave out, and only seat 3001001 gets a ticket. The rows are really
  // committed, because the pipe reads them through the server, so they are deleted by hand at the
  // end of the test.
  server_->Exec(R"sql(
    UPDATE ZEK_SEAT_SHOW SET STATUS = 'B', ORDERCODE = 'T0000001' WHERE NODECODE = '01' AND SEATCODE IN (3001001, 3001002);
    INSERT INTO ZEK_ORDER_SHOW (NODECODE, ORDERCODE, PRODUCTCODE, SECTIONCODE, ORDERSTATUS, SEATCOUNT, RECEIVABLES,
                                CREATEUSER, CREATETIME, SALECLASSCODE, ORDERFROM, ISFOREBOOK, ORDERHANDLERTIME)
      VALUES ('01', 'T0000001', '00000001', '03', 'A', 2, 760, 'clerk', '2026-12-01 10:00:00', '01', '1', 'Y',
              '2026-12-02 11:00:00');
    INSERT INTO ZEK_ORDER_DISCOUNT (NODECODE, ORDERCODE, PRICELEVEL, SEATAMOUNT, DISCOUNT, PRICE, TICKETPRICE, TOTALPRICE)
      VALUES ('01', 'T0000001', 'A', 2, 100, 380, 380, 760), ('01', 'T0000001', 'B', 0, 100, 280, 280, 0);
    INSERT INTO ZEK_ORDER_CLIENT_SHOW (NODECODE, PKID, ORDERCODE, PRODUCTCODE, CNAME, TEL, IDENTTYPEID, IDENTCODE)
      VALUES ('01', 1, 'T0000001', '00000001', '张三', '010-1', 1, '110101');
    INSERT INTO ZEK_TICKET (BARCODE, NODECODE, ORDERCODE, PRODUCTCODE, SECTIONCODE, SEATCODE, PRICELEVEL, PRICE,
                            PARVALUE, SALECLASSCODE, TICKETSERIAL, STATUS, PRINTTIME)
      VALUES ('000000010000001', '01', 'T0000001', '00000001', '03', 3001001, 'A', 380, 380, '01', 1, 'P',
              '2026-12-02 11:00:05');
  )sql");

  TZEKPacket ticket = Query("SELECT * FROM ZEK_TICKET_SHOW WHERE BARCODE = '000000010000001'");
  const std::vector<std::string> ticketFields = {
      "BARCODE",  "PARVALUE",  "SECTIONNAME", "SECTIONENAME", "SECTIONDES",   "SECTIONEDES",  "FLOORNAME",
      "FLOORENAME", "ROWNAME", "SEATNAME",    "SEATDESC",     "HAPPENTIME",   "VIPMARK",      "GIFTMARK",
      "DISCOUNTMARK", "TICKETMARK", "ORDERNO", "CLIENTNAME",  "IDTYPENAME",   "IDNUM",        "TICKETSERIAL",
      "SALETEL",  "ORDERHANDLERTIME", "PRINTTIME", "ORDERCODE", "NODECODE",   "PRODUCTCODE",  "SECTIONCODE",
      "SEATCODE", "PRICELEVEL", "PRICE",      "SALECLASSCODE", "ISGIFT",     "STATUS"};
  // The checks below pick values by position, which is only valid while this exact order holds.
  EXPECT_EQ(Names(ticket), ticketFields);
  ASSERT_EQ(ticket.Rows.size(), 1u);
  const auto& t = ticket.Rows[0].Values;
  // Positions used here: 2 and 3 are the section's two names, 8 the row name, 9 the seat name and
  // 12 the VIP mark.
  EXPECT_EQ(t[2].AsString(), "包厢");
  EXPECT_EQ(t[3].AsString(), "Boxes");
  EXPECT_EQ(t[8].AsString(), "1号包厢");
  EXPECT_EQ(t[9].AsString(), "1号");
  EXPECT_EQ(t[12].AsString(), "VIP");
  EXPECT_EQ(t[17].AsString(), "张三");  // the booking's customer: no one registered for the seat
  // The customer row stores only the number 1 as its identity type; the view turns it into the
  // type's name.
  EXPECT_EQ(t[18].AsString(), "身份证");
  EXPECT_EQ(Field(ticket, "HAPPENTIME").Type, TZEKFieldType::DateTime);
  EXPECT_EQ(Field(ticket, "TICKETSERIAL").Type, TZEKFieldType::Integer);
  // The declared width of 24 is expected although the bar code above has 15 characters.
  EXPECT_EQ(Field(ticket, "BARCODE").Size, 24);

  // The order query of order handling, with its joins, finds the order once.
  TZEKPacket order = Query(
      "SELECT o.NODECODE, o.ORDERCODE, o.SaleClassCode, p.CNAME as PRODUCTNAME, l.CNAME as PLACENAME, "
      "s.CNAME as SALECLASSNAME, c.CNAME as CUSTOMERNAME, i.CERTIFICATETYPE, o.SEATCOUNT, o.RECEIVABLES "
      "FROM ZEK_ORDER_SHOW o LEFT JOIN ZEK_PRODUCT p ON p.NODECODE = o.NODECODE AND p.PRODUCTCODE = o.PRODUCTCODE "
      "LEFT JOIN ZEK_PLACE l ON l.NODECODE = p.NODECODE AND l.PLACECODE = p.PLACECODE "
      "LEFT JOIN ZEK_SALECLASS s ON s.NODECODE = o.NODECODE AND s.PRODUCTCODE = o.PRODUCTCODE AND "
      "s.SALECLASSCODE = o.SALECLASSCODE "
      "LEFT JOIN ZEK_ORDER_CLIENT_SHOW c ON c.NODECODE = o.NODECODE AND c.ORDERCODE = o.ORDERCODE "
      "LEFT JOIN ZEK_MEMBER_IDENTTYPE i ON i.NODECODE = c.NODECODE AND i.IDENTTYPEID = c.IDENTTYPEID "
      "WHERE o.SEATCOUNT > 0 AND o.ORDERCODE = 'T0000001'");
  // LEFT JOINs keep the order even when a lookup finds nothing, so the risk is a join that
  // multiplies it. The key that refuses a second customer row per booking is what keeps the
  // customer join at one row.
  ASSERT_EQ(order.Rows.size(), 1u);
  EXPECT_EQ(order.Rows[0].Values[5].AsString(), "普通票");
  // Value 7 is CERTIFICATETYPE, the type's code from ZEK_MEMBER_IDENTTYPE, whereas the ticket view
  // gave its name.
  EXPECT_EQ(order.Rows[0].Values[7].AsString(), "01");
  EXPECT_EQ(Field(order, "ORDERCODE").Size, 10);

  // The seat detail of an order: one row per seat, with its level's price row.
  TZEKPacket seats = Query(
      "SELECT e.cname as SectionName, f.name as FloorName, r.name as RowName, s.SeatCode, s.SeatNo, s.Status, "
      "s.PriceLevel, d.Price, d.Discount, d.TOTALPRICE, d.SeatAmount FROM ZEK_SEAT_SHOW s "
      "JOIN ZEK_ORDER_DISCOUNT_SHOW d ON d.ORDERCODE = s.ORDERCODE AND d.PRICELEVEL = s.PRICELEVEL "
      "JOIN ZEK_SEATINFO_SHOW x ON x.NODECODE = s.NODECODE AND x.SEATCODE = s.SEATCODE "
      "JOIN zek_section_show e ON e.NODECODE = s.NODECODE AND e.PRODUCTCODE = s.PRODUCTCODE AND e.SECTIONCODE = s.SECTIONCODE "
      "JOIN zek_floor_show f ON f.NODECODE = s.NODECODE AND f.PRODUCTCODE = s.PRODUCTCODE AND "
      "f.SECTIONCODE = s.SECTIONCODE AND f.FLOORNO = s.FLOORNO "
      "JOIN zek_row_show r ON r.NODECODE = s.NODECODE AND r.PRODUCTCODE = s.PRODUCTCODE AND "
      "r.SECTIONCODE = s.SECTIONCODE AND r.FLOORNO = s.FLOORNO AND r.ROWNO = s.ROWNO "
      "WHERE s.NODECODE = '01' AND s.ORDERCODE = 'T0000001' ORDER BY s.PRICELEVEL, s.ROWNO, s.Y, s.X");
  // These are inner joins, so a seat without a matching price, section, floor or row would vanish,
  // and a lookup that matched twice would repeat it. No seat of the order is at level B, so that
  // price row adds nothing.
  EXPECT_EQ(seats.Rows.size(), 2u);

  // The booking list: one row per price level with seats.
  TZEKPacket bookings = Query("SELECT * FROM ZEK_FOREBOOKORDER_SHOW WHERE PRODUCTCODE = '00000001'");
  // Level A has two seats and yields the one row; level B has none and is left out.
  ASSERT_EQ(bookings.Rows.size(), 1u);
  EXPECT_EQ(Field(bookings, "SEATCOUNT").Type, TZEKFieldType::Integer);
  EXPECT_EQ(Field(bookings, "SALECLASSNAME").Size, 64);

  // The daily report counts the printed ticket on its handling day.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM zek_ticket_show t LEFT JOIN zek_order_show o ON o.ORDERCODE = t.ORDERCODE AND "
                  "o.NODECODE = t.NODECODE LEFT JOIN zek_seat_show s ON s.SEATCODE = t.SEATCODE AND s.NODECODE = t.NODECODE "
                  "WHERE t.PRODUCTCODE = '00000001' AND t.STATUS IN ('P', 'C') AND s.KIND = 'C' AND "
                  "o.ORDERHANDLERTIME BETWEEN '2026-12-02 00:00:00' AND '2026-12-02 23:59:59'"),
            1);

  // Customer data edited through the SQL pipe reports the one row it changed: a table, not a view.
  TqxORBClient client;
  client.SetPort(server_->Port());
  // This proxy reaches the interface by its name and the method by the string given to Call, so
  // neither spelling is checked by the compiler.
  TqxTypedProxy pipe2(&client, "IDBPipe2");
  // Each WHERE names the node and the order code, which together pick one row. A result of 0 would
  // mean that nothing matched.
  for (const std::string update :
       {"UPDATE ZEK_ORDER_CLIENT_SHOW SET CNAME = '李四' WHERE NODECODE = '01' AND ORDERCODE = 'T0000001'",
        "UPDATE ZEK_ORDER_SHOW SET INVOICEHEAD = '某公司', FETCHWAY = '1' WHERE NODECODE = '01' AND "
        "ORDERCODE = 'T0000001'"})
    EXPECT_EQ(pipe2.Call<int32_t>("ExecSQL", kContext, update), 1) << update;
  // Restores the shared database for the other tests. The seats are found by the order code they
  // still carry, and the same statement frees them and clears that code.
  server_->Exec(R"sql(
    DELETE FROM ZEK_TICKET WHERE ORDERCODE = 'T0000001';
    DELETE FROM ZEK_ORDER_CLIENT_SHOW WHERE ORDERCODE = 'T0000001';
    DELETE FROM ZEK_ORDER_DISCOUNT WHERE ORDERCODE = 'T0000001';
    DELETE FROM ZEK_ORDER_SHOW WHERE ORDERCODE = 'T0000001';
    UPDATE ZEK_SEAT_SHOW SET STATUS = 'F', ORDERCODE = '' WHERE ORDERCODE = 'T0000001';
  )sql");
}

}  // namespace
