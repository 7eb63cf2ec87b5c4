// The partition, ticket-face and sale-search services over loopback against the real
// server on a fresh demo database: what the sale windows, the face designer and the
// product search dialogs receive, and what each refuses.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/data/ZEKPacket.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/foundation/qxTransport.h"
#include "zek/server/ZEKDemoData.h"
#include "zek/testing/test_server.h"
#include "zek/testing/test_station.h"
#include "zek/services/ZEKCALogin.h"
#include "zek/services/ZEKCASaleSearchShow.h"
#include "zek/services/ZEKCASaleSortShow.h"
#include "zek/services/ZEKCATicketFaceShow.h"
#include "zek/services/ZEKCATicketPartitionShow.h"

using namespace zek;

namespace {

// One password serves the accounts of both nodes: the fixture passes it to the demo data, digests
// it for node 02's clerk, and LoggedIn sends it. All three uses must agree or the logins fail.
const char kPassword[] = "demo-pw";

using TStation = zek::testing::TZEKTestStation;
using zek::testing::ZEKCellText;
using zek::testing::ZEKColumnText;
using zek::testing::ZEKFieldNames;
using zek::testing::ZEKRemoteError;

// The context text with some of its fields changed, as a tampered workstation would send.
std::string Tampered(const std::string& context, const std::function<void(TZEKContext&)>& change) {
  // The real context is parsed, changed and written back, so the result is well formed and differs
  // only in the fields the caller's function touches. A refusal can then be put down to those
  // fields and not to a broken text.
  TZEKContext ctx;
  ctx.SetAsString(context);
  change(ctx);
  return ctx.AsString();
}

// A nested level of one row as a packet of its own, for the cell helpers.
TZEKPacket Nested(const TZEKPacket& p, size_t row, const char* field) {
  // A nested level lies in two places: its field definitions hang on the parent's field, its rows
  // on the parent row. Details are numbered apart from ordinary fields, which is why two indexes
  // are looked up: in a face packet qryElement is field 11 but detail 0. A negative index from an
  // unknown name turns into a huge size_t, and at() then throws instead of reading past the end.
  TZEKPacket n;
  n.Fields = p.Fields.at(static_cast<size_t>(p.FieldIndex(field))).Fields;
  n.Rows = p.Rows.at(row).Details.at(static_cast<size_t>(p.DetailIndex(field)));
  return n;
}

// Fixture for the tests of these services. Googletest builds a new one for each test, so a test
// may change statuses, rights or tickets without putting them back. The constructor adds a second
// node on top of the demo data, chosen so that a query that forgets the node code returns visibly
// wrong rows.
class SaleServices : public ::testing::Test {
protected:
  // The default argument makes the fixture default-constructible, as TEST_F requires, while a
  // derived fixture can still switch the session guard off. The option is applied through the
  // lambda while server_ is being constructed, before the body below fills the database.
  explicit SaleServices(bool requireSession = true)
      : server_([requireSession](TZEKAppServerOptions& o) { o.login.requireSession = requireSession; }) {
    // The rows are written straight to the database, past the services, and before any station
    // logs in.
    auto db = server_.OpenDirect();
    ZEKFillDemoData(*db, kPassword);
    // A second node with a product of its own and one with a code node 01 uses too; its
    // clerk's group has the same code as the city box office of node 01.
    db->Exec(R"sql(
      INSERT INTO ZEK_NODE (NODECODE, CNAME, ENAME, DOMAINCODE) VALUES ('02', '外地票务', 'Elsewhere', '1');
      INSERT INTO ZEK_USERGROUP (NODECODE, OWNERCODE, GROUPCODE, CNAME, ENAME) VALUES ('02', '00001', '00001', '外地', 'E');
      INSERT INTO ZEK_PLACE (NODECODE, PLACECODE, CNAME, CITYCODE) VALUES ('02', '00009', '外地剧场', '010');
      INSERT INTO ZEK_PRODUCT (NODECODE, PRODUCTCODE, DOMAINCODE, CNAME, PLACECODE, HAPPENTIME, CREATEUSER, CREATEGROUP,
                               STATUS)
        VALUES ('02', '00000099', '1', '外地演出', '00009', datetime('now', '+3 days'), 'admin', '00001', '5'),
               ('02', '00000001', '1', '外地同号演出', '00009', datetime('now', '+3 days'), 'admin', '00001', '2');
      INSERT INTO ZEK_PRODUCTPRICE (NODECODE, PRODUCTCODE, PRICELEVEL, PRICE) VALUES ('02', '00000001', 'A', 999),
                                                                                     ('02', '00000099', 'A', 999);
      INSERT INTO ZEK_SECTION_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, CNAME) VALUES ('02', '00000099', '01', '外地');
      INSERT INTO ZEK_TICKETFACE (NODECODE, PRODUCTCODE, TICKETSTYLE, PRINTORDER) VALUES ('02', '00000001', '1', 'E'),
                                                                                        ('02', '00000099', '1', 'E');
      INSERT INTO ZEK_PRODUCT_PRIVILEGE (NODECODE, PRODUCTCODE, OBJECTTYPE, OBJECTCODE, ACTIONCODE, ISVALID)
        VALUES ('02', '00000099', 'G', '00001', '1', 'Y');
    )sql");
    // The user row has a statement of its own because its password column holds a digest that has
    // to be computed and bound. The digest takes the node and user codes as well as the password,
    // so both must match the codes in the row or this clerk cannot log in.
    TZEKStatement user(*db,
                       "INSERT INTO ZEK_USER (NODECODE, USERCODE, USERNAME, ZEKPASSWORD, GROUPCODE, USERLEVEL, ISVALID) "
                       "VALUES ('02', 'clerk', '外地售票员', ?, '00001', 'N', 'Y')");
    user.BindText(1, ZEKUserPasswordDigest("02", "clerk", kPassword));
    user.Step();
  }

  // Each call makes a new station with its own client and its own context, so one test can have
  // several users logged in to the same server side by side. The context text the services expect
  // as first argument is kept in the station.
  std::unique_ptr<TStation> LoggedIn(const std::string& node, const std::string& user) {
    auto station = std::make_unique<TStation>(server_.Port());
    station->LogIn(node, user, kPassword);
    return station;
  }

  // Scalar and Text query the database itself and do not go through the services, so a test can
  // hold a reply or a save against what is really stored.
  std::int64_t Scalar(const std::string& sql) { return server_.QueryInt(sql); }
  std::string Text(const std::string& sql) { return server_.QueryText(sql, "<none>"); }

  zek::testing::TZEKTestServer server_;
};

// ================================================================ partitions

TEST_F(SaleServices, PricesCountTheSeatsOfEachLevel) {
  auto clerk = LoggedIn("01", "clerk");
  TZEKPacket prices = ZEKDecodePacket(TCATicketPartitionShow(clerk->Client()).GetPrice(clerk->context, "00000001"));
  EXPECT_EQ(ZEKFieldNames(prices.Fields), (std::vector<std::string>{"PRICELEVEL", "PRICE", "TOTALSEATS", "PRICEMARK"}));
  EXPECT_EQ(ZEKColumnText(prices, "PRICELEVEL"), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(ZEKColumnText(prices, "PRICE"), (std::vector<std::string>{"380", "280", "180", "80"}));
  // The prices are fixed numbers of the demo data, but the seat totals are compared with a count
  // of the stored seats for the same node, product and level. A changed demo seating plan
  // therefore does not break the test, while a total that mixes levels or nodes does.
  for (size_t r = 0; r < prices.Rows.size(); ++r)
    EXPECT_EQ(std::stoll(ZEKCellText(prices, r, "TOTALSEATS")),
              Scalar("SELECT COUNT(*) FROM ZEK_SEAT_SHOW WHERE NODECODE = '01' AND PRODUCTCODE = '00000001' AND "
                     "PRICELEVEL = '" + ZEKCellText(prices, r, "PRICELEVEL") + "'"));
  // Field 0 is PRICELEVEL. The flag is masked out before comparing because ProviderFlags is a bit
  // set and may carry other flags besides InKey.
  EXPECT_EQ(prices.Fields[0].ProviderFlags & ZEKProviderFlag::InKey, ZEKProviderFlag::InKey);

  // The seat window's price list takes the packet and its own five extra levels.
  TZEKClientDataSet cdsPrice;
  // The packet must load into a data set that still accepts new rows. The appended ones stay on
  // the client: no change set is sent back from here.
  cdsPrice.SetData(TCATicketPartitionShow(clerk->Client()).GetPrice(clerk->context, "00000004"));
  for (const char* level : {"L", "S", "X", "Y", "Z"}) {
    cdsPrice.Append();
    cdsPrice.FieldByName("PRICELEVEL").SetAsString(level);
    cdsPrice.Post();
  }
  // Four levels came with product 00000004 and five were appended: 4 + 5 = 9.
  EXPECT_EQ(cdsPrice.RecordCount(), 9);
}

// The nesting is checked in two ways: first by unpacking the raw packet level by level with
// Nested, then by letting linked client data sets open it. The first pins down field names and
// their order, the second shows that the same shape works for a reader that follows current
// records.
TEST_F(SaleServices, ASectionComesWithItsFloorsAndRowsNested) {
  auto clerk = LoggedIn("01", "clerk");
  TCATicketPartitionShow partition(clerk->Client());
  TZEKPacket section = ZEKDecodePacket(partition.GetSection(clerk->context, "00000001", "02"));
  EXPECT_EQ(ZEKFieldNames(section.Fields),
            (std::vector<std::string>{"SECTIONCODE", "CNAME", "DESCRIPTION", "BACKPIC", "EXTRASTRING", "CELLROWS",
                                      "CELLCOLUMNS", "STYLE", "TTC_SECTIONGROUPCODE", "qryFloor"}));
  ASSERT_EQ(section.Rows.size(), 1u);
  EXPECT_EQ(ZEKCellText(section, 0, "CNAME"), "楼座");
  EXPECT_EQ(ZEKCellText(section, 0, "TTC_SECTIONGROUPCODE"), "SG01");
  TZEKPacket floors = Nested(section, 0, "qryFloor");
  EXPECT_EQ(ZEKFieldNames(floors.Fields), (std::vector<std::string>{"SECTIONCODE", "FLOORNO", "NAME", "EXTRASTRING", "qryRow"}));
  ASSERT_EQ(floors.Rows.size(), 1u);
  // FLOORNO is the stored number of the floor and not its position in the reply: the only floor of
  // section 02 has number 2.
  EXPECT_EQ(ZEKCellText(floors, 0, "FLOORNO"), "2");
  EXPECT_EQ(ZEKCellText(floors, 0, "NAME"), "二层");
  TZEKPacket rows = Nested(floors, 0, "qryRow");
  EXPECT_EQ(ZEKFieldNames(rows.Fields), (std::vector<std::string>{"ROWNO", "NAME", "ROWKIND"}));
  EXPECT_EQ(ZEKColumnText(rows, "ROWNO"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  // Row indexes start at 0, so index 7 is the eighth row.
  EXPECT_EQ(ZEKCellText(rows, 7, "NAME"), "8排");

  // The seat window reads it through three nested sets.
  TZEKClientDataSet cdsSection, cdsFloor, cdsRow;
  // The sets form a chain, row under floor under section, and are linked before the data arrives.
  // After SetData each nested set shows the rows that belong to the current record of its parent,
  // so the counts below are those of the first floor and not of the whole product.
  cdsFloor.SetDataSetField(&cdsSection, "qryFloor");
  cdsRow.SetDataSetField(&cdsFloor, "qryRow");
  cdsSection.SetData(partition.GetSection(clerk->context, "00000004", "10"));
  EXPECT_EQ(cdsSection.FieldByName("CNAME").AsString(), "内场");
  EXPECT_EQ(cdsFloor.RecordCount(), 1);
  EXPECT_EQ(cdsRow.RecordCount(), 100);

  // Section 10 does exist, under product 00000004, as the load above has shown. The error must
  // therefore come from matching product and section together and not from the section code alone.
  EXPECT_NE(ZEKRemoteError([&] { partition.GetSection(clerk->context, "00000001", "10"); }).find("没有分区 10"),
            std::string::npos);  // a section of another product
  // An unknown product raises an error naming its code. An empty price list would leave the caller
  // unable to tell a wrong code from a product without prices.
  EXPECT_NE(ZEKRemoteError([&] { partition.GetPrice(clerk->context, "00000077"); }).find("演出 00000077 不存在"),
            std::string::npos);
}

// ================================================================ sessions and nodes

// Every operation of the three services, called with a given context text.
struct TServiceCall {
  // Shown in the failure trace, since all operations run through the same loops.
  const char* name;
  // Client and context text are separate arguments so that a call can go out over one station's
  // connection with another station's context, or with a tampered one.
  std::function<void(TqxORBClient&, const std::string&)> call;
};

// The arguments are ones node 01's clerk may send, so an honest call ends without an error and
// only the context decides the outcome. SetTicketFace gets an empty change set: the demo's product
// 00000001 is not open for changes, so that call just returns false. An operation added to these
// services has to be listed here, or the session rules are not tested for it.
std::vector<TServiceCall> EveryOperation() {
  return {
      {"GetPrice", [](TqxORBClient& c, const std::string& x) { TCATicketPartitionShow(c).GetPrice(x, "00000001"); }},
      {"GetSection",
       [](TqxORBClient& c, const std::string& x) { TCATicketPartitionShow(c).GetSection(x, "00000001", "01"); }},
      {"GetTicketFace", [](TqxORBClient& c, const std::string& x) { TCATicketFaceShow(c).GetTicketFace(x, "00000001"); }},
      {"SetTicketFace", [](TqxORBClient& c, const std::string& x) { TCATicketFaceShow(c).SetTicketFace(x, "00000001", ""); }},
      {"GetSampleTicket",
       [](TqxORBClient& c, const std::string& x) { TCATicketFaceShow(c).GetSampleTicket(x, "00000001"); }},
      {"GetValidPlaceBrief", [](TqxORBClient& c, const std::string& x) { TCASaleSearchShow(c).GetValidPlaceBrief(x, true); }},
      {"GetProductClassBrief", [](TqxORBClient& c, const std::string& x) { TCASaleSearchShow(c).GetProductClassBrief(x); }},
      {"SearchProduct",
       [](TqxORBClient& c, const std::string& x) {
         // The search accepts exactly one condition row and refuses an empty packet, so the
         // smallest valid condition is one row with a null place code, which restricts nothing.
         TZEKPacket condition;
         condition.Fields.push_back(TZEKFieldDef("PLACECODE", TZEKFieldType::String, 16));
         condition.AddRow({TZEKValue::Null()});
         TCASaleSearchShow(c).SearchProduct(x, ZEKEncodePacket(condition));
       }},
      {"CanExecuteAction",
       [](TqxORBClient& c, const std::string& x) { TCASaleSearchShow(c).CanExecuteAction(x, "00000001", "1"); }},
      {"GetCanExecuteActionList",
       [](TqxORBClient& c, const std::string& x) { TCASaleSearchShow(c).GetCanExecuteActionList(x, "00000001", "1"); }},
      {"SaleSortShow.GetData", [](TqxORBClient& c, const std::string& x) { TCASaleSortShow(c).GetData(x); }},
  };
}

// Takes the station by value because it is used up here: the last step logs it out, and its
// context is worthless afterwards. Both the guarded and the unguarded fixture run this, so the
// same messages are expected from either.
void ExpectSessionRules(int port, std::unique_ptr<TStation> clerk) {
  // The forged contexts name accounts that really exist, the manager of node 01 and the clerk of
  // node 02. They are refused because they differ from the session, not because the user is
  // unknown.
  const std::string other = Tampered(clerk->context, [](TZEKContext& c) { c.SetLoginUserCode("manager"); });
  const std::string otherNode = Tampered(clerk->context, [](TZEKContext& c) { c.SetLoginNodeCode("02"); });
  TStation stranger(port);  // never logged in
  for (const auto& op : EveryOperation()) {
    SCOPED_TRACE(op.name);
    // The honest call comes first in each round. It shows that the operation works with these
    // arguments, so the refusals after it can only be due to the context or the connection.
    EXPECT_EQ(ZEKRemoteError([&] { op.call(clerk->Client(), clerk->context); }), "");
    EXPECT_EQ(ZEKRemoteError([&] { op.call(clerk->Client(), other); }), kWrongContextMessage);
    EXPECT_EQ(ZEKRemoteError([&] { op.call(clerk->Client(), otherNode); }), kWrongContextMessage);
    // The context text is the clerk's own and still valid, but it arrives over a connection that
    // never logged in. A session thus belongs to the connection, and knowing the text is not
    // enough. The message differs from the one for a context that does not fit an existing
    // session.
    EXPECT_EQ(ZEKRemoteError([&] { op.call(stranger.Client(), clerk->context); }), kNoSessionMessage);
  }
  // Logout has to wait until the first loop is through, because it ends the session that loop
  // relies on. The second loop sends the very text that worked before and must now be told that
  // there is no session.
  TCALogin(clerk->Client()).Logout(clerk->context);
  for (const auto& op : EveryOperation())
    EXPECT_EQ(ZEKRemoteError([&] { op.call(clerk->Client(), clerk->context); }), kNoSessionMessage) << op.name;
}

// The sale sorts are those of the caller's node only.
TEST_F(SaleServices, SaleSortsOfTheCallersNode) {
  auto clerk = LoggedIn("01", "clerk");
  TZEKPacket sorts = ZEKDecodePacket(TCASaleSortShow(clerk->Client()).GetData(clerk->context));
  EXPECT_EQ(ZEKFieldNames(sorts.Fields), (std::vector<std::string>{"NODECODE", "OWNERCODE", "SORTCODE", "DISCOUNT",
                                                                   "DOMAINCODE", "CNAME", "ENAME"}));
  EXPECT_EQ(ZEKColumnText(sorts, "SORTCODE"), (std::vector<std::string>{"01", "05", "08"}));
  EXPECT_EQ(ZEKColumnText(sorts, "CNAME"), (std::vector<std::string>{"普通票", "提票", "赠票"}));
  EXPECT_EQ(ZEKColumnText(sorts, "DISCOUNT"), (std::vector<std::string>{"100", "100", "0"}));
  // The fixture gives node 02 no sale sorts, so its clerk gets a packet without rows. That is a
  // normal reply and not an error, and it would hold node 01's three rows if the node were
  // ignored.
  auto elsewhere = LoggedIn("02", "clerk");
  EXPECT_TRUE(ZEKDecodePacket(TCASaleSortShow(elsewhere->Client()).GetData(elsewhere->context)).Rows.empty());
}

// Runs with requireSession on, the fixture's default. SaleServicesWithoutGuard repeats the same
// rules with it off.
TEST_F(SaleServices, EveryOperationWantsALiveSessionNamingItsNodeAndUser) {
  ExpectSessionRules(server_.Port(), LoggedIn("01", "clerk"));
}

// With the server's request guard off, the services still check the caller themselves.
class SaleServicesWithoutGuard : public SaleServices {
protected:
  // Turns off only the session requirement in the login options. The database, node 02 and the
  // helpers are the same as in SaleServices.
  SaleServicesWithoutGuard() : SaleServices(false) {}
};

// The expected messages are exactly those of the guarded run, so a caller cannot tell which layer
// refused it. If a service left out its own check, the forged and the stranger's calls would
// succeed here while the guarded test still passed.
TEST_F(SaleServicesWithoutGuard, TheServicesCheckTheSessionThemselves) {
  ExpectSessionRules(server_.Port(), LoggedIn("01", "clerk"));
}

TEST_F(SaleServices, AnotherNodesRowsAreNeitherShownNorChanged) {
  auto clerk = LoggedIn("01", "clerk");
  auto admin = LoggedIn("01", "admin");
  auto elsewhere = LoggedIn("02", "clerk");
  TCATicketPartitionShow partition(clerk->Client());
  TCATicketFaceShow faces(clerk->Client());
  TCASaleSearchShow search(clerk->Client());
  // Product 00000099 has a price, a section and a face, all in node 02, so a query without the
  // node code would find rows. The expected message is the one used for a code that exists
  // nowhere, which means a caller does not learn that another node has the product.
  const std::vector<std::pair<const char*, std::function<void()>>> refused = {
      {"GetPrice", [&] { partition.GetPrice(clerk->context, "00000099"); }},
      {"GetSection", [&] { partition.GetSection(clerk->context, "00000099", "01"); }},
      {"GetTicketFace", [&] { faces.GetTicketFace(clerk->context, "00000099"); }},
      {"GetSampleTicket", [&] { faces.GetSampleTicket(clerk->context, "00000099"); }},
  };
  for (const auto& [name, call] : refused)
    EXPECT_EQ(ZEKRemoteError(call), "演出 00000099 不存在") << name;
  // Node 02 grants action 1 on this product to group 00001, which is also the code of this clerk's
  // group in node 01. Matching the group code alone would therefore answer true. The rights calls
  // answer with false or an empty text where the calls above raise an error.
  EXPECT_FALSE(search.CanExecuteAction(clerk->context, "00000099", "1"));
  EXPECT_EQ(search.GetCanExecuteActionList(clerk->context, "00000099", "1\r\n2"), "");

  // The same product code reads node 01's rows only.
  TZEKPacket prices = ZEKDecodePacket(partition.GetPrice(clerk->context, "00000001"));
  // Node 02 has one price for the same product code, so leaving out the node would give five rows
  // instead of four.
  EXPECT_EQ(prices.Rows.size(), 4u);
  TZEKPacket places = ZEKDecodePacket(search.GetValidPlaceBrief(clerk->context, false));
  // With false the list is not limited to valid places, so node 02's place 00009 can be missing
  // only because of its node.
  EXPECT_EQ(ZEKColumnText(places, "PLACECODE"), (std::vector<std::string>{"00002", "00001"}));  // by name: 星光体… 体 < 大

  // Node 02's product 00000001 is open for faces and created by "admin": node 01's admin
  // still may not touch it, because his own 00000001 is on sale.
  TCATicketFaceShow adminFaces(admin->Client());
  // The change set comes from a real load and edit, so it is in order in itself. What must stop it
  // is the status of node 01's product.
  TZEKClientDataSet cdsFace;
  cdsFace.SetData(adminFaces.GetTicketFace(admin->context, "00000001"));
  cdsFace.Edit();
  cdsFace.FieldByName("PRINTORDER").SetAsString("X");
  cdsFace.Post();
  EXPECT_FALSE(adminFaces.SetTicketFace(admin->context, "00000001", cdsFace.Delta()));
  // Both nodes are checked because the save could go wrong in two directions: by judging the
  // status on node 02's row and writing to node 01, or by writing to node 02's face of the same
  // product and style.
  EXPECT_EQ(Text("SELECT PRINTORDER FROM ZEK_TICKETFACE WHERE NODECODE = '02' AND PRODUCTCODE = '00000001'"), "E");
  EXPECT_EQ(Text("SELECT PRINTORDER FROM ZEK_TICKETFACE WHERE NODECODE = '01' AND PRODUCTCODE = '00000001' AND "
                 "TICKETSTYLE = '1'"),
            "1");

  // Node 02's clerk sees node 02.
  TZEKPacket theirs = ZEKDecodePacket(TCATicketPartitionShow(elsewhere->Client()).GetPrice(elsewhere->context, "00000001"));
  // The filter has to work in the other direction too: one price of 999 and none of node 01's
  // four. Both clerks have the same user code, so the session must keep the node along with the
  // user.
  EXPECT_EQ(ZEKColumnText(theirs, "PRICE"), std::vector<std::string>{"999"});
  EXPECT_TRUE(TCASaleSearchShow(elsewhere->Client()).CanExecuteAction(elsewhere->context, "00000099", "1"));
}

// ================================================================ ticket faces

TEST_F(SaleServices, FacesComeWithTheirElementsAndSections) {
  auto clerk = LoggedIn("01", "clerk");
  TZEKPacket faces = ZEKDecodePacket(TCATicketFaceShow(clerk->Client()).GetTicketFace(clerk->context, "00000001"));
  EXPECT_EQ(ZEKFieldNames(faces.Fields),
            (std::vector<std::string>{"NODECODE", "PRODUCTCODE", "TICKETSTYLE", "TICKETWIDTH", "TICKETHEIGHT",
                                      "SUBQUANTITY", "SUBWIDTH", "SUBATLEFT", "PRINTNAME", "PRINTORDER", "BACKPIC",
                                      "qryElement", "qrySection"}));
  EXPECT_EQ(ZEKColumnText(faces, "TICKETSTYLE"), (std::vector<std::string>{"1", "2", "3", "4"}));
  // Element counts of styles 1 to 4, in the row order checked just above.
  const size_t elements[] = {10, 4, 7, 7};
  for (size_t f = 0; f < 4; ++f) EXPECT_EQ(Nested(faces, f, "qryElement").Rows.size(), elements[f]) << f;
  TZEKPacket first = Nested(faces, 0, "qryElement");
  EXPECT_EQ(ZEKColumnText(first, "ELEMENTTYPE")[6], "TEBarcod");
  EXPECT_EQ(ZEKColumnText(first, "ELEMENTTYPE")[7], "TEQRCod");
  // Face 1 has ten elements and the last one is number 10, so they are ordered as numbers. Ordered
  // as text, 10 would come right after 1 and the list would end with 9.
  EXPECT_EQ(ZEKColumnText(first, "ELEMENTNO").back(), "10");
  // A face without section rows still has the nested field; its level is simply empty.
  EXPECT_EQ(Nested(faces, 0, "qrySection").Rows.size(), 0u);
  TZEKPacket boxes = Nested(faces, 2, "qrySection");
  EXPECT_EQ(ZEKFieldNames(boxes.Fields),
            (std::vector<std::string>{"NODECODE", "PRODUCTCODE", "TICKETSTYLE", "SECTIONTYPE", "SECTIONCODE"}));
  EXPECT_EQ(ZEKColumnText(boxes, "SECTIONTYPE"), std::vector<std::string>{"2"});
  EXPECT_EQ(ZEKColumnText(boxes, "SECTIONCODE"), std::vector<std::string>{"03"});
  // SECTIONCODE can also hold the code of a section group: SG01 is the value section 02 carries in
  // TTC_SECTIONGROUPCODE, while face 3 above names a single section.
  EXPECT_EQ(ZEKColumnText(Nested(faces, 3, "qrySection"), "SECTIONCODE"), std::vector<std::string>{"SG01"});
  // The keys the designer's change sets are applied by.
  for (const char* key : {"NODECODE", "PRODUCTCODE", "TICKETSTYLE"})
    EXPECT_TRUE(faces.Fields[static_cast<size_t>(faces.FieldIndex(key))].ProviderFlags & ZEKProviderFlag::InKey);
  EXPECT_TRUE(first.Fields[static_cast<size_t>(first.FieldIndex("ELEMENTNO"))].ProviderFlags & ZEKProviderFlag::InKey);
  // A caption can be edited, so it must stay out of the key. Otherwise a row whose caption has
  // changed could no longer be found by its old identity.
  EXPECT_FALSE(first.Fields[static_cast<size_t>(first.FieldIndex("CAPTION"))].ProviderFlags & ZEKProviderFlag::InKey);
}

// The face list's data sets: faces with elements and sections nested.
struct TFaceSets {
  // The two nested sets follow the current record of face, so face has to stand on the right row
  // before elements or sections are edited. Their changes travel inside face.Delta(), which is the
  // only change set the tests send.
  TZEKClientDataSet face, element, section;
  TFaceSets() {
    element.SetDataSetField(&face, "qryElement");
    section.SetDataSetField(&face, "qrySection");
    for (auto* nested : {&element, &section}) nested->SetLinkFields("NODECODE;PRODUCTCODE;TICKETSTYLE");
  }
  // Moves the current face, and with it both nested sets. Callers assert the result, because after
  // a failed search the edits that follow would go to whichever face happens to be current.
  bool Find(const char* style) { return face.Locate("TICKETSTYLE", TZEKValue::Text(style)); }
};

class SaleFaces : public SaleServices {
protected:
  // Products open for changes are the creator's ("admin") in status 2 or 7.
  void SetStatus(const char* product, const char* status) {
    // Written directly to the database, as none of the services tested here changes a status. A
    // test that expects a save to succeed must call this first, since the demo's product 00000001
    // is not open for changes.
    server_.Exec(std::string("UPDATE ZEK_PRODUCT SET STATUS = '") + status + "' WHERE NODECODE = '01' AND PRODUCTCODE = '" +
                 product + "'");
  }
  // The condition is appended after AND and is limited to product 00000001 of node 01. A condition
  // containing OR needs its own brackets, because AND binds more tightly.
  std::int64_t Count(const std::string& table, const std::string& where) {
    return Scalar("SELECT COUNT(*) FROM " + table + " WHERE NODECODE = '01' AND PRODUCTCODE = '00000001' AND " + where);
  }
};

TEST_F(SaleFaces, OnlyTheCreatorOfAnOpenProductMayChangeFaces) {
  auto admin = LoggedIn("01", "admin");
  auto manager = LoggedIn("01", "manager");
  struct TCase {
    const char* status;
    // False runs the case as the manager, who did not create the product.
    bool byCreator;
    bool saved;
  };
  // The rows vary status and user separately: the creator succeeds in 2 and 7 and fails in 1 and
  // 5, and another user fails even in the two open states. Both conditions are therefore needed,
  // and neither can stand in for the other.
  const TCase cases[] = {{"2", true, true},   {"7", true, true},   {"1", true, false},
                         {"5", true, false},  {"2", false, false}, {"7", false, false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.byCreator ? " creator" : " other"));
    SetStatus("00000001", c.status);
    TStation& who = c.byCreator ? *admin : *manager;
    TCATicketFaceShow service(who.Client());
    TFaceSets sets;
    // The faces are loaded again in each round because earlier rounds may have saved. The change
    // set must start from the values now stored.
    sets.face.SetData(service.GetTicketFace(who.context, "00000001"));
    // Each round writes a different text, so a value left by an earlier save cannot pass for a new
    // one. Rounds one and two store P1 and P2; the four refused rounds must then leave P2 in
    // place.
    const std::string order = "P" + std::to_string(++n);
    sets.face.Edit();
    sets.face.FieldByName("PRINTORDER").SetAsString(order);
    sets.face.Post();
    const std::string before = Text("SELECT PRINTORDER FROM ZEK_TICKETFACE WHERE PRODUCTCODE = '00000001' AND "
                                    "NODECODE = '01' AND TICKETSTYLE = '1'");
    // Lacking permission is reported as false and not as an error. Errors are kept for change sets
    // that are themselves wrong, as a later test shows.
    EXPECT_EQ(service.SetTicketFace(who.context, "00000001", sets.face.Delta()), c.saved);
    EXPECT_EQ(Text("SELECT PRINTORDER FROM ZEK_TICKETFACE WHERE PRODUCTCODE = '00000001' AND NODECODE = '01' AND "
                   "TICKETSTYLE = '1'"),
              c.saved ? order : before);
  }
  // A product of another node, or none, is refused the same way.
  EXPECT_FALSE(TCATicketFaceShow(admin->Client()).SetTicketFace(admin->context, "00000077", ""));
}

// The designer's and the section dialog's edits in one save: the section rows of face 4
// rewritten (the same code deleted and inserted again), face 3 deleted with its rows,
// and a new face 5 whose new rows name no face of their own.
TEST_F(SaleFaces, OneSaveDeletesBeforeItInsertsAndLinksNewRowsToTheirFace) {
  SetStatus("00000001", "2");
  auto admin = LoggedIn("01", "admin");
  TCATicketFaceShow service(admin->Client());
  TFaceSets sets;
  sets.face.SetData(service.GetTicketFace(admin->context, "00000001"));

  // Emptying the nested sets removes only the section rows of face 4, because only the current
  // face's rows are visible in them.
  ASSERT_TRUE(sets.Find("4"));
  while (!sets.section.IsEmpty()) sets.section.Delete();
  // SG01 is the row face 4 had before, so the change set holds a delete and an insert with the
  // same key. If the server inserted first, the new row would collide with the one still stored.
  // Section 01 is a plain addition.
  for (const auto& [code, type] : {std::pair{"SG01", "1"}, std::pair{"01", "2"}}) {
    sets.section.Append();
    sets.section.FieldByName("SECTIONTYPE").SetAsString(type);
    sets.section.FieldByName("SECTIONCODE").SetAsString(code);
    sets.section.Post();
  }

  ASSERT_TRUE(sets.Find("3"));  // as the face list deletes: its rows first, then the face
  while (!sets.element.IsEmpty()) sets.element.Delete();
  while (!sets.section.IsEmpty()) sets.section.Delete();
  sets.face.Delete();

  sets.face.Append();
  sets.face.FieldByName("NODECODE").SetAsString("01");
  sets.face.FieldByName("PRODUCTCODE").SetAsString("00000001");
  sets.face.FieldByName("TICKETSTYLE").SetAsString("5");
  sets.face.FieldByName("TICKETWIDTH").SetAsInteger(600);
  // The new face is posted before it gets any rows, which makes it the current record. The
  // elements and the section appended next therefore belong to face 5.
  sets.face.Post();
  for (int no = 1; no <= 2; ++no) {
    sets.element.Append();
    // Only the number, type and caption are filled in by the test. Node, product and style must
    // reach the stored rows from the face above them.
    sets.element.FieldByName("ELEMENTNO").SetAsInteger(no);
    sets.element.FieldByName("ELEMENTTYPE").SetAsString(no == 1 ? "TEText" : "TEQRCod");
    sets.element.FieldByName("CAPTION").SetAsString(no == 1 ? "分区票3" : "QRCODE");
    sets.element.Post();
  }
  sets.section.Append();
  sets.section.FieldByName("SECTIONTYPE").SetAsString("2");
  sets.section.FieldByName("SECTIONCODE").SetAsString("02");
  sets.section.Post();

  // All the edits go in one call: the rewritten rows of face 4, the removal of face 3 and the new
  // face 5.
  ASSERT_TRUE(service.SetTicketFace(admin->context, "00000001", sets.face.Delta()));

  EXPECT_EQ(Count("ZEK_TICKETFACE", "TICKETSTYLE = '3'"), 0);
  EXPECT_EQ(Count("ZEK_TICKETFACE_ELEMENT", "TICKETSTYLE = '3'"), 0);
  EXPECT_EQ(Count("ZEK_TICKETFACE_SECTION", "TICKETSTYLE = '3'"), 0);
  EXPECT_EQ(Count("ZEK_TICKETFACE_ELEMENT", "TICKETSTYLE = '5'"), 2);
  EXPECT_EQ(Count("ZEK_TICKETFACE_SECTION", "TICKETSTYLE = '5' AND SECTIONCODE = '02' AND SECTIONTYPE = '2'"), 1);
  // Count filters on node and product, so a row saved without them would escape the checks above.
  // This one looks through the whole table for such strays.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZEK_TICKETFACE_ELEMENT WHERE NODECODE IS NULL OR PRODUCTCODE IS NULL"), 0);

  TZEKPacket faces = ZEKDecodePacket(service.GetTicketFace(admin->context, "00000001"));
  // With face 3 gone, index 2 is now face 4 and index 3 is face 5.
  EXPECT_EQ(ZEKColumnText(faces, "TICKETSTYLE"), (std::vector<std::string>{"1", "2", "4", "5"}));
  // SG01 comes before 01, so the rows are not sorted by section code, which as text would put 01
  // first.
  EXPECT_EQ(ZEKColumnText(Nested(faces, 2, "qrySection"), "SECTIONCODE"), (std::vector<std::string>{"SG01", "01"}));
  EXPECT_EQ(ZEKColumnText(Nested(faces, 2, "qrySection"), "SECTIONTYPE"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(ZEKCellText(faces, 3, "TICKETWIDTH"), "600");
  EXPECT_EQ(ZEKColumnText(Nested(faces, 3, "qryElement"), "CAPTION"), (std::vector<std::string>{"分区票3", "QRCODE"}));
  // The style 5 was set on the face only; seeing it in both elements proves that they were linked
  // to it.
  EXPECT_EQ(ZEKColumnText(Nested(faces, 3, "qryElement"), "TICKETSTYLE"), (std::vector<std::string>{"5", "5"}));
}

// Change sets made by hand, as a tampered workstation could send them.
class TFaceDelta {
public:
  // Declares the layout a face change set has: four text fields followed by two nested levels. Row
  // values are given by position, so the order here must match the order used in Face, Texts and
  // the element helper of the test below.
  TFaceDelta() {
    // Without this mark the server takes the packet for plain data and refuses it before looking
    // at any row.
    packet_.ChangeSet = true;
    for (const char* f : {"NODECODE", "PRODUCTCODE", "TICKETSTYLE", "PRINTORDER"})
      packet_.Fields.push_back(TZEKFieldDef(f, TZEKFieldType::String, 8));
    TZEKFieldDef element("qryElement", TZEKFieldType::DataSet);
    element.Nested({TZEKFieldDef("NODECODE", TZEKFieldType::String, 2),
                    TZEKFieldDef("PRODUCTCODE", TZEKFieldType::String, 8),
                    TZEKFieldDef("TICKETSTYLE", TZEKFieldType::String, 1),
                    TZEKFieldDef("ELEMENTNO", TZEKFieldType::SmallInt), TZEKFieldDef("CAPTION", TZEKFieldType::String, 255)});
    packet_.Fields.push_back(element);
    TZEKFieldDef section("qrySection", TZEKFieldType::DataSet);
    section.Nested({TZEKFieldDef("NODECODE", TZEKFieldType::String, 2),
                    TZEKFieldDef("PRODUCTCODE", TZEKFieldType::String, 8),
                    TZEKFieldDef("TICKETSTYLE", TZEKFieldType::String, 1),
                    TZEKFieldDef("SECTIONTYPE", TZEKFieldType::String, 1),
                    TZEKFieldDef("SECTIONCODE", TZEKFieldType::String, 8)});
    packet_.Fields.push_back(section);
  }

  // A nullptr gives a default-constructed value. In the second row of a modified face it stands
  // for a field that was not changed, so {nullptr, nullptr, nullptr, "Z"} alters PRINTORDER alone.
  static std::vector<TZEKValue> Texts(std::initializer_list<const char*> texts) {
    std::vector<TZEKValue> v;
    for (const char* t : texts) v.push_back(t ? TZEKValue::Text(t) : TZEKValue());
    return v;
  }
  static TZEKPacketRow Row(TZEKRowState state, std::vector<TZEKValue> values) {
    return TZEKPacketRow{state, std::move(values), {}};
  }
  // A face entry: its row(s) and, in the first, its element and section changes.
  TFaceDelta& Face(TZEKRowState state, std::initializer_list<const char*> values,
                   std::vector<TZEKPacketRow> elements = {}, std::vector<TZEKPacketRow> sections = {},
                   std::initializer_list<const char*> changed = {}) {
    // A modification takes two rows: the old values marked Unmodified, then the changes marked
    // Modified. For a face with PRINTORDER 1 set to Z, the first row holds "1" and the second only
    // "Z". The other states need a single row in the state given.
    TZEKPacketRow first{state == TZEKRowState::Modified ? TZEKRowState::Unmodified : state, Texts(values), {}};
    // Callers pass four texts, but the packet has six fields. The values are padded so that the
    // two nested fields have their places too.
    first.Values.resize(6);
    // Element and section changes hang on the first row only, in the order the nested fields were
    // declared. The second row of a modification gets two empty lists, so both rows have the same
    // shape.
    first.Details = {std::move(elements), std::move(sections)};
    packet_.Rows.push_back(std::move(first));
    if (state == TZEKRowState::Modified) {
      TZEKPacketRow second{TZEKRowState::Modified, Texts(changed), {{}, {}}};
      second.Values.resize(6);
      packet_.Rows.push_back(std::move(second));
    }
    // Returning the object lets several faces be chained into one packet; they are kept in the
    // order of the calls.
    return *this;
  }
  std::string Bytes() const { return ZEKEncodePacket(packet_); }

private:
  TZEKPacket packet_;
};

TEST_F(SaleFaces, BadChangeSetsAreRefusedWholeWithAClearMessage) {
  SetStatus("00000001", "2");
  auto admin = LoggedIn("01", "admin");
  TCATicketFaceShow service(admin->Client());
  using S = TZEKRowState;
  // Unlike Texts, a nullptr here becomes an explicit null. The values follow the order of the
  // nested element fields, with the element number as an integer.
  auto element = [](S state, const char* node, const char* product, const char* style, int no, const char* caption) {
    return TZEKPacketRow{state,
                         {node ? TZEKValue::Text(node) : TZEKValue::Null(),
                          product ? TZEKValue::Text(product) : TZEKValue::Null(),
                          style ? TZEKValue::Text(style) : TZEKValue::Null(), TZEKValue::Int(no), TZEKValue::Text(caption)},
                         {}};
  };
  // ChangeSet is left at its default, so these are well-formed bytes of the wrong kind of packet.
  // Together with the garbage bytes this separates two refusals that have different messages.
  TZEKPacket dataPacket;
  dataPacket.Fields.push_back(TZEKFieldDef("NODECODE", TZEKFieldType::String, 2));
  dataPacket.AddRow({TZEKValue::Text("01")});
  struct TCase {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // The product is open and the user is its creator, so only the content of the change set can
  // cause the refusal. Styles 1 to 4 exist in the demo while 6 and 8 do not. Each message is a
  // part of the expected text. Several cases also carry a valid change to Z, which would show up
  // if a save were only partly undone.
  const TCase cases[] = {
      {"a new face with an existing style",
       TFaceDelta().Face(S::Inserted, {"01", "00000001", "1", "Z"}).Bytes(), "票种 1 的票版已经存在"},
      {"a face of another product",
       TFaceDelta().Face(S::Modified, {"01", "00000002", "1", "1"}, {}, {}, {nullptr, nullptr, nullptr, "Z"}).Bytes(),
       "不属于本节点的演出 00000001"},
      {"a face of another node",
       TFaceDelta().Face(S::Deleted, {"02", "00000001", "1", "E"}).Bytes(), "不属于本节点的演出 00000001"},
      {"a new face for another product",
       TFaceDelta().Face(S::Inserted, {"01", "00000002", "6", "Z"}).Bytes(), "不属于本节点的演出 00000001"},
      {"a face moved to another style",
       TFaceDelta().Face(S::Modified, {"01", "00000001", "2", "2"}, {}, {}, {nullptr, nullptr, "6", nullptr}).Bytes(),
       "不能修改票版的票种"},
      {"a face that is gone",
       TFaceDelta().Face(S::Deleted, {"01", "00000001", "8", "8"}).Bytes(), "票版 8 已被他人修改或删除"},
      // The first entry alone would be saved: nothing of it may stay.
      {"a good change before an element that is gone",
       TFaceDelta()
           .Face(S::Modified, {"01", "00000001", "1", "1"}, {}, {}, {nullptr, nullptr, nullptr, "Z"})
           .Face(S::Unmodified, {"01", "00000001", "2", "2"}, {element(S::Deleted, "01", "00000001", "2", 99, "")})
           .Bytes(),
       "票版 2 的票面元素已被他人修改或删除"},
      {"a new element whose number is taken",
       TFaceDelta()
           .Face(S::Modified, {"01", "00000001", "1", "1"}, {element(S::Inserted, "01", "00000001", "1", 3, "x")}, {},
                 {nullptr, nullptr, nullptr, "Z"})
           .Bytes(),
       "票版 1 的票面元素无法新建"},
      {"a data packet", ZEKEncodePacket(dataPacket), "数据不是修改集"},
      {"bytes that are no packet", "ZEKP\x01garbage", "修改集的格式不对"},
  };
  // Counted over the whole table, so that an element written to another product or node is noticed
  // as well.
  const std::int64_t elements = Scalar("SELECT COUNT(*) FROM ZEK_TICKETFACE_ELEMENT");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A wrong change set raises an error, which must give the reason and also say that nothing was
    // saved.
    const std::string error = ZEKRemoteError([&] { service.SetTicketFace(admin->context, "00000001", c.bytes); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find("没有保存任何修改"), std::string::npos) << error;
    // The print orders of the four faces are joined in style order. Untouched they read 1234; a
    // change to face 1 left behind by a failed save would read Z234.
    EXPECT_EQ(Text("SELECT GROUP_CONCAT(PRINTORDER, '') FROM (SELECT PRINTORDER FROM ZEK_TICKETFACE WHERE "
                   "NODECODE = '01' AND PRODUCTCODE = '00000001' ORDER BY TICKETSTYLE)"),
              "1234");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZEK_TICKETFACE_ELEMENT"), elements);
    // The fixture gave node 02 two faces. A face deleted there or added by mistake changes this
    // count.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZEK_TICKETFACE WHERE NODECODE = '02'"), 2);
  }

  // Rows of a face take the face's node, product and style, whatever they say: a new
  // element naming another product and style lands on face 2 of this product.
  ASSERT_TRUE(service.SetTicketFace(
      admin->context, "00000001",
      TFaceDelta()
          .Face(S::Unmodified, {"01", "00000001", "2", "2"}, {element(S::Inserted, "02", "00000002", "9", 50, "新")},
                {TZEKPacketRow{S::Inserted, TFaceDelta::Texts({nullptr, nullptr, nullptr, "2", "01"}), {}}})
          .Bytes()));
  // The new element named node 02, product 00000002 and style 9, yet it is found under face 2 of
  // the product being saved. The section row named no face at all and ends up in the same place.
  EXPECT_EQ(Count("ZEK_TICKETFACE_ELEMENT", "TICKETSTYLE = '2' AND ELEMENTNO = 50 AND CAPTION = '新'"), 1);
  EXPECT_EQ(Count("ZEK_TICKETFACE_SECTION", "TICKETSTYLE = '2' AND SECTIONCODE = '01'"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZEK_TICKETFACE_ELEMENT WHERE PRODUCTCODE = '00000002' AND ELEMENTNO = 50"), 0);
  // Deleting a face takes the rows the change set did not name with it.
  ASSERT_TRUE(service.SetTicketFace(admin->context, "00000001",
                                    TFaceDelta().Face(S::Deleted, {"01", "00000001", "2", "2"}).Bytes()));
  // The change set named only the face. Its four demo elements, element 50 and section 01 from the
  // save above all have to go with it. This step comes last because the checks before it need face
  // 2.
  EXPECT_EQ(Count("ZEK_TICKETFACE_ELEMENT", "TICKETSTYLE = '2'"), 0);
  EXPECT_EQ(Count("ZEK_TICKETFACE_SECTION", "TICKETSTYLE = '2'"), 0);
}

TEST_F(SaleServices, TheSampleTicketIsTheLastOnePrinted) {
  auto clerk = LoggedIn("01", "clerk");
  TCATicketFaceShow service(clerk->Client());
  // The demo has no printed ticket for this product. The reply is then a packet without rows that
  // still has its complete field list, so a caller can read the layout either way.
  TZEKPacket none = ZEKDecodePacket(service.GetSampleTicket(clerk->context, "00000001"));
  EXPECT_TRUE(none.Rows.empty());
  const std::vector<std::string> fields = {
      "BARCODE",    "PARVALUE",    "SECTIONNAME",  "SECTIONENAME", "SECTIONDES", "SECTIONEDES", "FLOORNAME",
      "FLOORENAME", "ROWNAME",     "SEATNAME",     "SEATDESC",     "HAPPENTIME", "VIPMARK",     "GIFTMARK",
      "DISCOUNTMARK", "TICKETMARK", "ORDERNO",     "CLIENTNAME",   "IDTYPENAME", "IDNUM",       "TICKETSERIAL",
      "SALETEL",    "ORDERHANDLERTIME", "PRINTTIME", "ORDERCODE"};
  EXPECT_EQ(ZEKFieldNames(none.Fields), fields);

  // B3 has the latest print time of all but belongs to another product, and B1 was printed a day
  // before B2. Only a query that filters by product and then takes the latest print time gives B2.
  server_.Exec(R"sql(
    INSERT INTO ZEK_TICKET (BARCODE, NODECODE, ORDERCODE, PRODUCTCODE, SECTIONCODE, SEATCODE, PRICELEVEL, PRICE, PARVALUE,
                            TICKETSERIAL, PRINTTIME)
      VALUES ('B1', '01', 'T1', '00000001', '01', 1001001, 'A', 380, 380, 1, '2026-12-01 10:00:00'),
             ('B2', '01', 'T2', '00000001', '03', 3001002, 'A', 380, 380, 2, '2026-12-02 10:00:00'),
             ('B3', '01', 'T3', '00000002', '04', 4001001, 'A', 580, 580, 1, '2026-12-03 10:00:00');
  )sql");
  TZEKPacket sample = ZEKDecodePacket(service.GetSampleTicket(clerk->context, "00000001"));
  ASSERT_EQ(sample.Rows.size(), 1u);
  EXPECT_EQ(ZEKCellText(sample, 0, "BARCODE"), "B2");
  // The ticket row stores only codes, here section 03 and seat 3001002. The service has to look up
  // the names in the tables of the product.
  EXPECT_EQ(ZEKCellText(sample, 0, "SECTIONNAME"), "包厢");
  EXPECT_EQ(ZEKCellText(sample, 0, "SEATNAME"), "2号");
  EXPECT_EQ(sample.Fields[static_cast<size_t>(sample.FieldIndex("HAPPENTIME"))].Type, TZEKFieldType::DateTime);
}

// ================================================================ product search

TEST_F(SaleServices, PlacesAndProductClassesOfTheCallersNode) {
  auto clerk = LoggedIn("01", "clerk");
  TCASaleSearchShow search(clerk->Client());
  TZEKPacket places = ZEKDecodePacket(search.GetValidPlaceBrief(clerk->context, true));
  EXPECT_EQ(ZEKFieldNames(places.Fields), (std::vector<std::string>{"PLACECODE", "CNAME", "ENAME", "CITYCODE"}));
  EXPECT_EQ(ZEKColumnText(places, "CNAME"), (std::vector<std::string>{"星光体育馆", "星光大剧院"}));
  EXPECT_EQ(ZEKColumnText(places, "CITYCODE"), (std::vector<std::string>{"010", "010"}));

  // Marking one place as invalid shows what the flag argument does: with true only place 00001 is
  // left, with false both are still returned.
  server_.Exec("UPDATE ZEK_PLACE SET ISVALID = 'N' WHERE NODECODE = '01' AND PLACECODE = '00002'");
  EXPECT_EQ(ZEKColumnText(ZEKDecodePacket(search.GetValidPlaceBrief(clerk->context, true)), "PLACECODE"),
            std::vector<std::string>{"00001"});
  EXPECT_EQ(ZEKDecodePacket(search.GetValidPlaceBrief(clerk->context, false)).Rows.size(), 2u);

  TZEKPacket classes = ZEKDecodePacket(search.GetProductClassBrief(clerk->context));
  EXPECT_EQ(ZEKFieldNames(classes.Fields), (std::vector<std::string>{"PRODUCTCLASSCODE", "CNAME", "ENAME"}));
  EXPECT_EQ(ZEKColumnText(classes, "PRODUCTCLASSCODE"), (std::vector<std::string>{"0003", "0001", "0002"}));  // by name
}

// The search dialog's condition row.
class TCondition {
public:
  // Starts with one posted row in which every field is empty. The service wants exactly one row,
  // so a condition that restricts nothing is still a row and not an empty set. Days and Set only
  // edit that row and never add another.
  TCondition() {
    set_.AddField(TZEKFieldDef("FROMDATE", TZEKFieldType::DateTime));
    set_.AddField(TZEKFieldDef("TODATE", TZEKFieldType::DateTime));
    set_.AddField(TZEKFieldDef("PLACECODE", TZEKFieldType::String, 16));
    set_.AddField(TZEKFieldDef("PRODUCTCLASSCODE", TZEKFieldType::String, 16));
    set_.AddField(TZEKFieldDef("TRADESHOW", TZEKFieldType::String, 1));
    set_.AddField(TZEKFieldDef("CITYCODE", TZEKFieldType::String, 8));
    set_.CreateDataSet();
    set_.Append();
    set_.Post();
  }
  // Whole days from today; a negative count leaves the date empty.
  TCondition& Days(int from, int to) {
    set_.Edit();
    const double today = Today();
    // Date values count in days, so adding a whole number moves the date by that many days.
    // Days(8, -1) sets FROMDATE eight days ahead and leaves TODATE empty, which makes an
    // open-ended range.
    if (from >= 0) set_.FieldByName("FROMDATE").SetAsDateTime(today + from);
    if (to >= 0) set_.FieldByName("TODATE").SetAsDateTime(today + to);
    set_.Post();
    return *this;
  }
  // Writes the field as text, so it fits the code and flag fields; the two dates go through Days.
  TCondition& Set(const char* field, const char* value) {
    set_.Edit();
    set_.FieldByName(field).SetAsString(value);
    set_.Post();
    return *this;
  }
  // Sends the full data and not the delta, because the service refuses a change set as a
  // condition.
  std::string Data() const { return set_.Data(); }

  static double Today() {
    // Takes the date of the local clock and drops the time of day, so that ranges start at the
    // beginning of a day. In struct tm the years count from 1900 and the months from 0, hence the
    // two corrections.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return ZEKEncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  }

private:
  TZEKClientDataSet set_;
};

TEST_F(SaleServices, SearchProductFindsProductsOnSaleByTheConditionRow) {
  auto clerk = LoggedIn("01", "clerk");
  TCASaleSearchShow search(clerk->Client());
  // Runs one search as the clerk and keeps only the product codes, in the order of the reply.
  auto found = [&](const TCondition& c) {
    return ZEKColumnText(ZEKDecodePacket(search.SearchProduct(clerk->context, c.Data())), "PRODUCTCODE");
  };
  using V = std::vector<std::string>;
  // Node 02's product 00000099 plays in three days and would fall within the first ranges below,
  // so each of these lists also shows that the search keeps to the caller's node.
  const V all = {"00000001", "00000002", "00000003", "00000004"};
  // The demo's products play in 7, 14, 21 and 30 days.
  EXPECT_EQ(found(TCondition()), all);
  EXPECT_EQ(found(TCondition().Days(0, 30)), all);  // the last day is a whole day
  // One day less drops product 00000004, which plays on day 30.
  EXPECT_EQ(found(TCondition().Days(0, 29)), (V{"00000001", "00000002", "00000003"}));
  // Starting at day 8 drops only the product that plays on day 7.
  EXPECT_EQ(found(TCondition().Days(8, -1)), (V{"00000002", "00000003", "00000004"}));
  EXPECT_EQ(found(TCondition().Days(0, 30).Set("PLACECODE", "00002")), V{"00000004"});
  EXPECT_EQ(found(TCondition().Set("PRODUCTCLASSCODE", "0002")), (V{"00000002", "00000004"}));
  // Conditions combine, and each one set has to hold. Here both hold for all four products.
  EXPECT_EQ(found(TCondition().Set("CITYCODE", "010").Set("TRADESHOW", "Y")), all);
  EXPECT_EQ(found(TCondition().Set("CITYCODE", "021")), V{});
  // The quote and the OR are compared as an ordinary place code, which matches nothing. Spliced
  // into the statement they would have returned every product. The text has 11 characters, so it
  // is not refused for its length.
  EXPECT_EQ(found(TCondition().Set("PLACECODE", "' OR 1=1 --")), V{});

  TZEKPacket rows = ZEKDecodePacket(search.SearchProduct(clerk->context, TCondition().Data()));
  // Only the presence of these fields is required, not their order or that there are no others.
  for (const char* field : {"NODECODE", "PRODUCTCODE", "CNAME", "ENAME", "PLACECODE", "PLACEGROUP", "CREATEGROUP",
                            "HAPPENTIME", "PRODUCTCLASSCODE", "ISREGIE", "SEATAMOUNT", "CHINESEURL", "ENGLISHURL",
                            "PRODUCTINTRO", "USERREGTYPE", "POINTEDENTREPRENEUR", "PRODUCTOWNERGROUP"})
    EXPECT_GE(rows.FieldIndex(field), 0) << field;
  EXPECT_EQ(ZEKCellText(rows, 0, "CNAME"), "话剧《雷雨》");
  EXPECT_EQ(rows.Fields[static_cast<size_t>(rows.FieldIndex("HAPPENTIME"))].Type, TZEKFieldType::DateTime);

  // A product not (or no longer) on sale is not found, nor another group's exclusive one.
  server_.Exec("UPDATE ZEK_PRODUCT SET STATUS = '2' WHERE NODECODE = '01' AND PRODUCTCODE = '00000003';"
               "UPDATE ZEK_PRODUCT SET ISREGIE = 'Y', CREATEGROUP = '00002' WHERE NODECODE = '01' AND "
               "PRODUCTCODE = '00000002';");
  // Product 00000003 is out because of its status, and 00000002 because it now belongs exclusively
  // to group 00002 while the clerk is in 00001.
  EXPECT_EQ(found(TCondition()), (V{"00000001", "00000004"}));
  // The seller is in group 00002, so the exclusive product is found again. Product 00000003 stays
  // hidden, since its status applies to everyone.
  auto seller = LoggedIn("01", "seller");
  EXPECT_EQ(ZEKColumnText(ZEKDecodePacket(TCASaleSearchShow(seller->Client()).SearchProduct(seller->context, TCondition().Data())),
                   "PRODUCTCODE"),
            (V{"00000001", "00000002", "00000004"}));
}

TEST_F(SaleServices, BadConditionPacketsAreRefusedWithAClearMessage) {
  auto clerk = LoggedIn("01", "clerk");
  TCASaleSearchShow search(clerk->Client());
  // Builds a condition packet without a client data set, so that it can also have no row, two rows
  // or fields the search does not know. For a change set the rows are marked as inserted too,
  // which makes it a proper one and not just a data packet with the mark set.
  auto packet = [](std::vector<TZEKFieldDef> fields, std::vector<std::vector<TZEKValue>> rows, bool changeSet = false) {
    TZEKPacket p;
    p.Fields = std::move(fields);
    for (auto& r : rows) p.AddRow(std::move(r));
    p.ChangeSet = changeSet;
    if (changeSet)
      for (auto& r : p.Rows) r.State = TZEKRowState::Inserted;
    return ZEKEncodePacket(p);
  };
  const TZEKFieldDef place("PLACECODE", TZEKFieldType::String, 16);
  struct TCase {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // Each case breaks one rule, and its message is a part of the expected text. The unknown field
  // carries SQL in its name: names are checked against the fields the search knows, and the name
  // comes back in the message as plain text.
  const TCase cases[] = {
      {"no packet", "", "没有条件数据"},
      {"bytes that are no packet", "not a packet", "条件数据的格式不对"},
      {"no row", packet({place}, {}), "条件数据必须正好一行, 收到 0 行"},
      {"two rows", packet({place}, {{TZEKValue::Text("00001")}, {TZEKValue::Text("00002")}}), "收到 2 行"},
      {"a change set", packet({place}, {{TZEKValue::Text("00001")}}, true), "条件数据是修改集"},
      {"an unknown field",
       packet({place, TZEKFieldDef("1=1; DROP TABLE ZEK_PRODUCT", TZEKFieldType::String, 8)},
              {{TZEKValue::Null(), TZEKValue::Text("x")}}),
       "不认识的字段 1=1; DROP TABLE ZEK_PRODUCT"},
      {"a date that is no date", packet({TZEKFieldDef("FROMDATE", TZEKFieldType::String, 20)}, {{TZEKValue::Text("明天")}}),
       "FROMDATE 不是日期"},
      {"a code that is a number", packet({TZEKFieldDef("CITYCODE", TZEKFieldType::Integer)}, {{TZEKValue::Int(10)}}),
       "CITYCODE 不是文字"},
      {"a code too long", packet({place}, {{TZEKValue::Text(std::string(40, '0'))}}), "PLACECODE 太长"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = ZEKRemoteError([&] { search.SearchProduct(clerk->context, c.bytes); });
    // Calling rfind with position 0 tests only whether the text starts with the prefix, so every
    // refusal must open with the same words and give its reason after them.
    EXPECT_EQ(error.rfind("查询条件不对: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // Four products of the demo and two of node 02 make six. The table is still there and complete
  // after the field name that contained a DROP.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZEK_PRODUCT"), 6);
  // A date written as text is a date.
  EXPECT_EQ(ZEKDecodePacket(search.SearchProduct(
                                clerk->context, packet({TZEKFieldDef("TODATE", TZEKFieldType::String, 20)},
                                                       {{TZEKValue::Text("2000-01-01")}})))
                .Rows.size(),
            0u);
}

// ================================================================ rights

TEST_F(SaleServices, RightsComeFromTheCallersStoredUserLevelAndGroup) {
  auto clerk = LoggedIn("01", "clerk");    // level N, group 00001
  auto seller = LoggedIn("01", "seller");  // level N, group 00002
  TCASaleSearchShow asClerk(clerk->Client()), asSeller(seller->Client());
  // The demo: the city box office holds every right, the theatre's sells, books, draws, cancels.
  EXPECT_TRUE(asClerk.CanExecuteAction(clerk->context, "00000001", "K"));
  // The seller's group lacks action 8, so a right is looked up per action and group and not per
  // product alone.
  EXPECT_FALSE(asSeller.CanExecuteAction(seller->context, "00000001", "8"));
  // The reply lists those of the requested actions the caller holds, in the order asked and joined
  // by CRLF without one at the end. Z is dropped without an error.
  EXPECT_EQ(asClerk.GetCanExecuteActionList(clerk->context, "00000001", "1\r\n2\r\n3\r\n4\r\nZ"), "1\r\n2\r\n3\r\n4");
  // Single line feeds separate the actions just as well, and blank lines are skipped. Of 3, 8 and
  // 4 the seller holds 3 and 4, and the reply uses CRLF whatever the request used.
  EXPECT_EQ(asSeller.GetCanExecuteActionList(seller->context, "00000001", "3\n8\n\n4\n"), "3\r\n4");
  // An empty action is not a right anyone holds, not even a group that holds them all.
  EXPECT_FALSE(asClerk.CanExecuteAction(clerk->context, "00000001", ""));

  struct TCase {
    const char* name;
    // Holds object type, object code, action and validity of each rights row. The types are U for
    // a user, L for a level, G for a group and D for everybody, the last with the code (SYSTEM).
    const char* setUp;  // on product 00000003
    const char* clerkHolds;
    const char* sellerHolds;
  };
  // In the first case the clerk's own row for action 1 keeps the level's grant of action 2 from
  // him, while the seller, also level N but without a row, gets it. In the second the clerk's
  // withdrawal takes away action 2 only, and the group's grant of action 1 still counts. In the
  // next a withdrawal for the seller's group beats the grant to everybody, but the clerk in the
  // other group keeps it.
  const TCase cases[] = {
      {"a user's row outweighs the level's",
       "('U', 'clerk', '1', 'Y'), ('L', 'N', '2', 'Y')", "1", "2"},
      {"a withdrawn row of the user outweighs the group's grant",
       "('G', '00001', '1', 'Y'), ('G', '00001', '2', 'Y'), ('U', 'clerk', '2', 'N')", "1", ""},
      {"a withdrawn row of a group outweighs everybody's grant",
       "('D', '(SYSTEM)', '1', 'Y'), ('G', '00002', '1', 'N')", "1", ""},
      {"everybody", "('D', '(SYSTEM)', '1', 'Y')", "1", "1"},
      {"everybody, withdrawn for one user", "('D', '(SYSTEM)', '1', 'Y'), ('U', 'clerk', '1', 'N')", "", "1"},
      {"no row", "", "", ""},
  };
  // Both actions are asked for in each case, so a right granted by mistake shows up as well as one
  // that is missing.
  const char* const rights = "1\r\n2";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows of the previous case are deleted first, otherwise rights would pile up from case to
    // case.
    std::string sql = "DELETE FROM ZEK_PRODUCT_PRIVILEGE WHERE NODECODE = '01' AND PRODUCTCODE = '00000003';";
    // The insert is left out for the case without rows, because VALUES needs at least one. SQLite
    // names the columns of a VALUES list column1, column2 and so on, which lets the SELECT put the
    // node and product in front of each row.
    if (*c.setUp)
      sql += std::string("INSERT INTO ZEK_PRODUCT_PRIVILEGE (NODECODE, PRODUCTCODE, OBJECTTYPE, OBJECTCODE, ACTIONCODE, "
                         "ISVALID) SELECT '01', '00000003', column1, column2, column3, column4 FROM (VALUES ") +
             c.setUp + ");";
    server_.Exec(sql);
    EXPECT_EQ(asClerk.GetCanExecuteActionList(clerk->context, "00000003", rights), c.clerkHolds);
    EXPECT_EQ(asSeller.GetCanExecuteActionList(seller->context, "00000003", rights), c.sellerHolds);
  }

  // A closed product grants nothing, except to the group whose exclusive product it is.
  server_.Exec("UPDATE ZEK_PRODUCT SET STATUS = '7' WHERE NODECODE = '01' AND PRODUCTCODE = '00000001'");
  // The group's grants are still stored, but status 7 overrides them.
  EXPECT_FALSE(asClerk.CanExecuteAction(clerk->context, "00000001", "1"));
  server_.Exec("UPDATE ZEK_PRODUCT SET ISREGIE = 'Y', CREATEGROUP = '00001' WHERE NODECODE = '01' AND "
               "PRODUCTCODE = '00000001'");
  // With the product made exclusive to group 00001 the clerk has his rights back, although the
  // status is still 7. The seller, from the other group, gets none.
  EXPECT_EQ(asClerk.GetCanExecuteActionList(clerk->context, "00000001", "1\r\nK"), "1\r\nK");
  EXPECT_EQ(asSeller.GetCanExecuteActionList(seller->context, "00000001", "1\r\nK"), "");

  // What the context claims of level and group counts for nothing.
  server_.Exec("INSERT INTO ZEK_PRODUCT_PRIVILEGE VALUES ('01', '00000003', 'L', 'C', '8', 'Y')");
  // Node and user are left as they are, so the context still fits the session and the call is not
  // refused with an error. The forged level is the one just granted action 8, so an answer based
  // on the context would be true.
  const std::string claimsAdmin = Tampered(seller->context, [](TZEKContext& c) {
    c.SetLoginUserLevel("C");
    c.SetLoginGroupCode("00001");
  });
  EXPECT_FALSE(asSeller.CanExecuteAction(claimsAdmin, "00000003", "8"));
  auto admin = LoggedIn("01", "admin");
  // The same row does work for a user whose stored level matches it. The false above is therefore
  // due to the seller's own level and not to a row that has no effect.
  EXPECT_TRUE(TCASaleSearchShow(admin->Client()).CanExecuteAction(admin->context, "00000003", "8"));

  // The list repeats one valid action 65 times, which is over the limit. The call must raise an
  // error, and not answer for the first entries or count the repeats as one.
  std::string many;
  for (int i = 0; i < 65; ++i) many += "1\r\n";
  EXPECT_NE(ZEKRemoteError([&] { asClerk.GetCanExecuteActionList(clerk->context, "00000001", many); }).find("最多"),
            std::string::npos);
}

}  // namespace
