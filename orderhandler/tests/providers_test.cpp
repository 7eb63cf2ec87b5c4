// The look-up and order providers against the stand-in server with the demo's phone and
// web orders: the built queries as the server runs them (quote and injection probes, the
// login node), the master-detail packet with its discount rows, the seats, the server
// calls the providers make, customer updates and the export data set.
#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "zek/orderhandler/ZEKUIOrderHandler.h"
#include "zek/orderhandler/uOrderHandlerCommon.h"
#include "zek/support/clock.h"
#include "zek/testing/demo_orders.h"
#include "zek/testing/workstation.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"

namespace zek {
namespace {

// The server is set to require a session, so the workstation logs in as "clerk" and the fixture
// passes that login on to the providers.
zek::testing::TZEKWorkstationOptions Options() {
  zek::testing::TZEKWorkstationOptions o;
  o.Server = [](TZEKAppServerOptions& s) { s.login.requireSession = true; };
  o.LoginUser = "clerk";
  return o;
}

class OrderProviders : public ::testing::Test {
protected:
  // The package scope and the workstation already exist when this body runs, as members are built
  // first.
  OrderProviders() {
    zek::testing::ZEKSeedDemoOrders(ws_.Server());
    // The providers send _odrHContext with their calls, so it must hold the login before a test
    // runs a search.
    _odrHContext.SetAsString(ClientRuntime().LoginContext().AsString());
    // Forgets the calls made during set-up, so that call counts in a test start from zero.
    ws_.Pipe().Clear();
  }

  // Sorted, so that comparisons do not depend on the order in which the server returns the rows.
  static std::vector<std::string> Codes(const TodrHOrderInfoList& list) {
    std::vector<std::string> codes;
    for (const auto& r : list) codes.push_back(r->OrderCode);
    std::sort(codes.begin(), codes.end());
    return codes;
  }
  std::vector<std::string> Search(const TOrderHandlerSearchCondition& c) {
    return Codes(*odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(c));
  }
  // Counts the recorded calls of one method whose text contains part, for instance the GetData
  // calls that mention ZEK_PAYMODE.
  std::size_t Calls(const std::string& method, const std::string& part) {
    const auto texts = ws_.Pipe().Texts(method);
    return static_cast<std::size_t>(
        std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; }));
  }

  // Declared before ws_, so the scope is entered before the workstation is built and left after it
  // is destroyed.
  TZEKPackageScope packages_{{ZEKUIOrderHandler_Package()}};
  zek::testing::TZEKWorkstation ws_{Options()};
};

// Follows one order from the search to its seats. The pipe's record of calls shows when the server
// is really asked, which the returned values alone could not.
TEST_F(OrderProviders, ReadsAPhoneOrderWithItsCustomerDiscountsAndSeats) {
  auto list = odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(std::string("90000001"));
  ASSERT_EQ(list->Count(), 1);
  TodrHOrderInfoRecord& o = list->First();
  EXPECT_EQ(o.NodeCode, "01");
  EXPECT_EQ(o.ProductName, "儿童剧《小王子》");
  EXPECT_EQ(o.PlaceName, "星光大剧院");
  EXPECT_EQ(o.SaleclassName, "普通票");
  EXPECT_EQ(o.CustomerName, "张伟");
  EXPECT_EQ(o.CustomerCellphone, "13800000001");
  EXPECT_EQ(o.FetchAddress, "北京市朝阳区建国路88号");
  EXPECT_EQ(o.ShippingComment, "工作日送达");
  EXPECT_EQ(o.InvoiceHead, "北京星辰科技有限公司");
  EXPECT_EQ(o.OrderFrom.Name, "呼叫中心订单");
  EXPECT_EQ(o.OrderStatus.Name, "未处理");
  EXPECT_EQ(o.ShippingWay.Name, "送票上门");
  EXPECT_EQ(o.CertificateType.Code, "01");
  EXPECT_EQ(o.CertificateType.Name, "身份证");
  EXPECT_EQ(o.CertificateType.ID, 1);
  // Two seats at 180 and one at 120 give the count of 3, the 480 below and the description, which
  // has one price and amount entry per price level.
  EXPECT_EQ(o.SeatCount, 3);
  EXPECT_DOUBLE_EQ(o.Receivables, 480);
  EXPECT_EQ(o.Description, "180X2;120X1;");
  EXPECT_FALSE(o.IsPrintNote);  // cash, no member
  EXPECT_NE(o.OrderTime, 0);
  // Zero stands for a time not set: the order has been placed but not yet handled.
  EXPECT_EQ(o.OrderHandlerTime, 0);
  // Has to come before the first GetSeatInfoList, which loads the seats. The search itself does
  // not fetch them.
  EXPECT_FALSE(o.HasSeatInfo());

  // Seats come on first use, once; by level, row and place; with their level's money.
  ws_.Pipe().Clear();
  const TodrHSeatInfoList& seats = o.GetSeatInfoList();
  o.GetSeatInfoList();
  // Two calls above, one request: the second is answered from the list already held.
  EXPECT_EQ(ws_.Pipe().Texts("GetData").size(), 1u);
  ASSERT_EQ(seats.Count(), 3);
  EXPECT_EQ(seats.Items(0).SeatCode, "7003009");
  EXPECT_EQ(seats.Items(0).SectionName, "池座");
  EXPECT_EQ(seats.Items(0).FloorName, "一层");
  EXPECT_EQ(seats.Items(0).RowName, "3排");
  EXPECT_EQ(seats.Items(0).SeatNo, "9");
  EXPECT_EQ(seats.Items(0).PriceLevel, "A");
  EXPECT_DOUBLE_EQ(seats.Items(0).Price, 180);
  // Amount and total belong to the price level, not to the seat: level A has 2 seats at 180, so
  // 360. Adding up TotalPrice over the seats would count that sum once per seat.
  EXPECT_EQ(seats.Items(0).SeatAmount, 2);
  EXPECT_DOUBLE_EQ(seats.Items(0).TotalPrice, 360);
  EXPECT_EQ(seats.Items(1).SeatCode, "7003010");
  EXPECT_EQ(seats.Items(2).SeatCode, "7005010");
  EXPECT_EQ(seats.Items(2).PriceLevel, "B");
  EXPECT_EQ(seats.Items(2).SeatAmount, 1);
  // A reload asks the server even though seats are held, which raises the count from 1 to 2. The
  // reference seats is not used after it, because the list behind it is replaced.
  o.ReloadSeatInfoList();
  EXPECT_EQ(ws_.Pipe().Texts("GetData").size(), 2u);
}

// Checks the three web orders one by one: a member's order, one without a statement, and one whose
// status code has no name.
TEST_F(OrderProviders, WebOrdersWithAMemberOrAPrintNotePayModeGetTheirStatement) {
  TOrderHandlerSearchCondition c;
  c.SkipOrderFrom = false;
  c.OrderFrom = "3";
  auto list = odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(c);
  EXPECT_EQ(Codes(*list), (std::vector<std::string>{"90000004", "90000005", "90000006"}));
  for (const auto& o : *list) {
    SCOPED_TRACE(o->OrderCode);
    EXPECT_EQ(o->OrderFrom.Name, "网上订单");
    // Branches on the code, since the list itself comes unsorted. The final else can only be
    // 90000006 once the codes above have matched.
    if (o->OrderCode == "90000004") {
      EXPECT_EQ(o->MemberID, "1001");
      EXPECT_TRUE(o->IsPrintNote);
      EXPECT_EQ(o->OrderStatus.Name, "未处理");  // "N"
      EXPECT_EQ(o->CustomerType.Name, "会员");
    } else if (o->OrderCode == "90000005") {
      EXPECT_FALSE(o->IsPrintNote);  // cash, whose "03" row prints none
      // An order without a known certificate type gets ID -1 and an empty name, not a missing
      // record.
      EXPECT_EQ(o->CertificateType.ID, -1);
      EXPECT_EQ(o->CertificateType.Name, "");
    } else {
      // The code is kept as stored even when the table has no name for it; only the name is empty.
      EXPECT_EQ(o->OrderStatus.Code, "U");
      EXPECT_EQ(o->OrderStatus.Name, "");
      EXPECT_EQ(o->GetSeatInfoList().Count(), 0);  // gave its seats back
    }
  }
}

// Runs a table of searches, each starting from a default condition that skips every part. A case
// switches off one skip flag and fills the values behind it, so a wrong result points at that
// part.
TEST_F(OrderProviders, EachConditionPartNarrowsTheSearch) {
  struct TCase {
    const char* name;
    // Edits a fresh condition; clearing the skip flag is what makes a value count.
    std::function<void(TOrderHandlerSearchCondition&)> set;
    // Must be written in ascending order, because Codes sorts what was found before the
    // comparison.
    std::vector<std::string> found;
  };
  const std::vector<TCase> cases = {
      {"nothing", [](auto&) {}, {"90000001", "90000002", "90000003", "90000004", "90000005", "90000006"}},
      {"status", [](auto& c) { c.SkipOrderStatus = false; c.OrderStatus = "A"; }, {"90000002", "90000005"}},
      {"client type", [](auto& c) { c.SkipClientType = false; c.ClientType = "1"; }, {"90000004"}},
      {"phone", [](auto& c) { c.SkipOrderFrom = false; c.OrderFrom = "2"; }, {"90000001", "90000002", "90000003"}},
      {"name", [](auto& c) { c.SkipCustomerName = false; c.CustomerName = "李娜"; }, {"90000002"}},
      {"tel", [](auto& c) { c.SkipTel = false; c.Tel = "021-55550001"; }, {"90000004"}},
      {"cell", [](auto& c) { c.SkipCellPhone = false; c.CellPhone = "13900000005"; }, {"90000005"}},
      {"identity",
       [](auto& c) {
         // Type and number form one part with one flag, so both have to be filled for a match.
         c.SkipIdentity = false;
         c.CertificateType = "01";
         c.IdentCode = "110101198001011234";
       },
       {"90000001"}},
      // An identity number without a type never matches.
      {"number only", [](auto& c) { c.SkipIdentity = false; c.IdentCode = "110101198001011234"; }, {}},
      {"products",
       [](auto& c) {
         // The codes are alternatives: an order matches when its product is one of them, and these
         // two cover all six orders. With the flag off and no codes, as in the next case, nothing
         // is found rather than everything.
         c.SkipProductCodes = false;
         c.ProductCodes = {"00000001", "00000003"};
       },
       {"90000001", "90000002", "90000003", "90000004", "90000005", "90000006"}},
      {"no products", [](auto& c) { c.SkipProductCodes = false; }, {}},
      {"period",
       [](auto& c) {
         // The period moves with the current day: on 10 May it runs from 8 May 00:00:00 to 9 May
         // 23:59:59. The clock is read once, so both ends count from the same day.
         const QDateTime now = QDateTime::currentDateTime();
         c.SkipTime = false;
         c.BeginTime = ZEKDateTimeToDouble(QDateTime(now.date().addDays(-2), QTime(0, 0)));
         c.EndTime = ZEKDateTimeToDouble(QDateTime(now.date().addDays(-1), QTime(23, 59, 59)));
       },
       {"90000001", "90000002", "90000004", "90000005"}},
      // Values holding quotes are literals: they match nothing and change no query.
      {"quoted name", [](auto& c) { c.SkipCustomerName = false; c.CustomerName = "x' OR '1'='1"; }, {}},
      {"quoted product",
       [](auto& c) {
         c.SkipProductCodes = false;
         // Product codes are a list, so this value carries a closing bracket after its quote as
         // well, which the name above does not need.
         c.ProductCodes = {"x') OR ('1'='1"};
       },
       {}},
      {"quoted identity",
       [](auto& c) {
         c.SkipIdentity = false;
         // The type is one that finds 90000001 in the identity case, so the empty result is due to
         // the number alone.
         c.CertificateType = "01";
         c.IdentCode = "1' OR '1'='1";
       },
       {}},
  };
  for (const auto& t : cases) {
    // Names the case in a failure message, since all of them share one expectation line.
    SCOPED_TRACE(t.name);
    // A new condition for each case, so that no flag or value carries over from the one before.
    TOrderHandlerSearchCondition c;
    t.set(c);
    EXPECT_EQ(Search(c), t.found);
  }

  // A phone order needs the system-booking mark.
  ws_.Server().Exec("UPDATE ZEK_ORDER_SHOW SET SYSTEMBOOKING = 'N' WHERE ORDERCODE = '90000002'");
  // The change to 90000002 has to follow the table, whose "phone" case still expects that order.
  TOrderHandlerSearchCondition phone;
  phone.SkipOrderFrom = false;
  phone.OrderFrom = "2";
  EXPECT_EQ(Search(phone), (std::vector<std::string>{"90000001", "90000003"}));
}

// The counterpart to the quoted cases above: a quote that is really part of the stored data must
// still be found. In the updates a doubled quote stores a single one, so 'O''Neil' becomes O'Neil.
TEST_F(OrderProviders, QuotedValuesAreFoundExactly) {
  ws_.Server().Exec("UPDATE ZEK_ORDER_CLIENT_SHOW SET CNAME = 'O''Neil', IDENTCODE = 'A''1' WHERE ORDERCODE = '90000001'");
  ws_.Server().Exec("UPDATE ZEK_ORDER_SHOW SET PRODUCTCODE = 'P''1' WHERE ORDERCODE = '90000002'");
  TOrderHandlerSearchCondition name;
  name.SkipCustomerName = false;
  name.CustomerName = "O'Neil";
  EXPECT_EQ(Search(name), (std::vector<std::string>{"90000001"}));
  TOrderHandlerSearchCondition ident;
  ident.SkipIdentity = false;
  // The row keeps its own certificate type, "01", and only its number was changed, so the type
  // must be given here too.
  ident.CertificateType = "01";
  ident.IdentCode = "A'1";
  EXPECT_EQ(Search(ident), (std::vector<std::string>{"90000001"}));
  TOrderHandlerSearchCondition product;
  product.SkipProductCodes = false;
  product.ProductCodes = {"P'1"};
  EXPECT_EQ(Search(product), (std::vector<std::string>{"90000002"}));
}

// Order codes are unique only within a node, so the provider's queries have to match on the node
// as well, in the main rows and in the joined ones.
TEST_F(OrderProviders, KeepsToTheLoginNode) {
  // Another node holding an order of the same code, with a level row of its own.
  ws_.Server().Exec(
      "INSERT INTO ZEK_ORDER_SHOW (NODECODE, ORDERCODE, PRODUCTCODE, ORDERSTATUS, SEATCOUNT, ORDERFROM, SYSTEMBOOKING) "
      "VALUES ('02', '90000001', '00000003', 'B', 3, '2', 'Y');"
      "INSERT INTO ZEK_ORDER_DISCOUNT (NODECODE, ORDERCODE, PRICELEVEL, SEATAMOUNT, PRICE, TICKETPRICE, TOTALPRICE) "
      "VALUES ('02', '90000001', 'A', 2, 999, 999, 1998);"
      "INSERT INTO ZEK_ORDER_CLIENT_SHOW (NODECODE, PKID, ORDERCODE, CNAME, IDENTTYPEID) "
      "VALUES ('02', 1, '90000001', '外节点', 7);"
      "INSERT INTO ZEK_MEMBER_IDENTTYPE (NODECODE, IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE) "
      "VALUES ('02', 7, '身份证', '01')");
  // A query going by order code alone would show here as a second record, the foreign customer
  // name or an extra 999X2 in the description.
  auto list = odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(std::string("90000001"));
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->First().CustomerName, "张伟");
  EXPECT_EQ(list->First().Description, "180X2;120X1;");
  EXPECT_EQ(list->First().GetSeatInfoList().Count(), 3);
  EXPECT_EQ(list->First().GetSeatInfoList().Items(0).SeatAmount, 2);
  // A condition that skips everything still stays within the node: six orders, not the seven now
  // stored.
  EXPECT_EQ(Search(TOrderHandlerSearchCondition{}).size(), 6u);
  // The certificate types are the node's own: code "01" is ID 1 here, never the other's 7.
  EXPECT_EQ(_GetCertificateID("01"), 1);
  // The row added for node 02 is not among the five.
  EXPECT_EQ(_GetCertificateTypes().size(), 5u);
}

// Separates what is kept from what is fetched again: code tables are read once, while each search
// sends one packet, and the switch at the end is asked anew.
TEST_F(OrderProviders, LookUpsAreReadOnceAndSearchesOnePacketEach) {
  // The accessors return one shared object each, so kept look-ups and data sets are the same for
  // all callers.
  EXPECT_EQ(&odrHOrderInfoDataProvider(), &odrHOrderInfoDataProvider());
  EXPECT_EQ(&odrHTPDBPipe(), &odrHTPDBPipe());
  TOrderHandlerSearchCondition all;
  odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(all);
  odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(all);
  // These two calls must add no request; the count of ZEK_MEMBER_IDENTTYPE reads below stays at
  // one.
  _GetCertificateTypes();
  _GetCertificateID("02");
  EXPECT_EQ(ws_.Pipe().Texts("GetMasterDetailData").size(), 2u);
  EXPECT_EQ(Calls("GetData", "ZEK_PAYMODE"), 1u);
  EXPECT_EQ(Calls("GetData", "ZEK_MEMBER_IDENTTYPE"), 1u);
  // Every recorded call has to carry the login context that the fixture set.
  for (const auto& context : ws_.Pipe().Contexts()) EXPECT_EQ(context, _odrHContext.AsString());

  // An empty result: no rows, the discount rows still bound.
  TOrderHandlerSearchCondition none;
  none.SkipCustomerName = false;
  none.CustomerName = "无此人";
  EXPECT_EQ(odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(none)->Count(), 0);
  EXPECT_EQ(odrHOrderInfoDataProvider().cdsDiscount.Master(), &odrHOrderInfoDataProvider().cdsOrder);

  // The switch is read on every call.
  EXPECT_FALSE(odrHDataProvider().NeedPostPurchaInfo());
  ws_.Server().Exec("UPDATE ZEK_SYSINFO_SHOW SET ISVALID = 'Y' WHERE CUSTOMMODULE = 'POSTMEMBERPURCHAINFO'");
  EXPECT_TRUE(odrHDataProvider().NeedPostPurchaInfo());
}

// Pay modes depend on the module they are asked for, while the decision about a print note takes
// its module as an argument and must not lean on the last one chosen.
TEST_F(OrderProviders, PayModesPlacesClassesAndPrintNotes) {
  TodrHDataProvider& p = odrHDataProvider();
  EXPECT_TRUE(p.GetPayModes("1").empty());
  const auto phone = p.GetPayModes("2");
  ASSERT_EQ(phone.size(), 3u);
  EXPECT_EQ(phone[0].Code, "X");
  EXPECT_EQ(phone[0].Name, "现金");
  // The same code can exist in one module and not in another: "W" has a name for "3" and an empty
  // one for "2".
  EXPECT_EQ(GetPayModeDisplayName("3", "W"), "网上支付");
  EXPECT_EQ(GetPayModeDisplayName("2", "W"), "");

  struct TCase {
    const char* member;
    const char* module;
    const char* payMode;
    bool note;
  };
  // Member 1001 gets a note. "-1" and "" both mean no member, and then the pay mode within the
  // module decides: "W" prints one for "03" but not for "02", and an unknown code prints none.
  // Modules have two digits here, unlike the "2" and "3" given to GetPayModes.
  const TCase cases[] = {{"1001", "02", "Z", true}, {"-1", "02", "W", false}, {"", "03", "W", true},
                         {"", "03", "X", false},    {"-1", "03", "?", false}};
  p.GetPayModes("2");  // a module chosen since does not matter
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.member) + "/" + c.module + "/" + c.payMode);
    EXPECT_EQ(p.NeedPrintNote(c.member, c.module, c.payMode), c.note);
  }

  const auto places = p.GetPlace();
  ASSERT_EQ(places.size(), 3u);
  // The first entry is a blank choice with an empty code, so the first real theatre stands at
  // index 1. The classes below begin with a blank one too.
  EXPECT_EQ(places[0].Code, "");
  EXPECT_EQ(places[1].Name, "星光大剧院");
  const auto classes = p.GetProductClass();
  ASSERT_EQ(classes.size(), 4u);
  EXPECT_EQ(classes[0].Name, "");
  EXPECT_EQ(p.GetShippingWays().size(), 2u);

  // Place code first, then class code. The hundred-year period keeps the dates from excluding a
  // row, so the two codes alone decide.
  p.SearchProduct("00001", "0003", "2000-01-01 00:00:00", "2100-01-01 00:00:00");
  ASSERT_EQ(p.ProductDataSet().RecordCount(), 1);
  EXPECT_EQ(p.ProductDataSet().FieldByName("PRODUCTCODE").AsString(), "00000003");
  // The quotes are in the place code this time, and the class is left empty, so only the place can
  // make the result empty.
  p.SearchProduct("x' OR '1'='1", "", "2000-01-01 00:00:00", "2100-01-01 00:00:00");
  EXPECT_EQ(p.ProductDataSet().RecordCount(), 0);
}

// One update writes two tables, the customer row first and then the order row, and reports true
// only when both changed a row.
TEST_F(OrderProviders, CustomerUpdatesCountTheRowsTheyChanged) {
  // Seven values go to the customer row: name, address, both phone numbers, identity number,
  // comment and, given last, the certificate type ID. Invoice head and fetch way go to the order
  // row. Three of the values end in or contain a quote, which must be stored unchanged.
  EXPECT_TRUE(UpdateCustomerClientInfo("90000001", "张伟'", "新地址", "010-1", "139", "X'1", "备注", "抬头'", "1", 2));
  // The columns are joined with bars, so that one comparison covers them all and shows which value
  // went astray.
  EXPECT_EQ(ws_.Server().QueryText("SELECT CNAME || '|' || CADDRESS || '|' || TEL || '|' || CELLPHONE || '|' || "
                                   "IDENTTYPEID || '|' || IDENTCODE || '|' || COMMENT FROM ZEK_ORDER_CLIENT_SHOW "
                                   "WHERE ORDERCODE = '90000001'",
                                   "?"),
            "张伟'|新地址|010-1|139|2|X'1|备注");
  EXPECT_EQ(ws_.Server().QueryText("SELECT INVOICEHEAD || FETCHWAY FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '90000001'", "?"),
            "抬头'1");
  // Reading back through the provider checks that the stored ID 2 is turned into its name again.
  auto reread = odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(std::string("90000001"));
  EXPECT_EQ(reread->First().CertificateType.Name, "护照");
  EXPECT_EQ(reread->First().CertificateType.ID, 2);

  // No customer row: false, and the order row is not touched.
  ws_.Pipe().Clear();
  EXPECT_FALSE(UpdateCustomerClientInfo("99999999", "某", "", "", "", "", "", "", "1", -1));
  // Exactly one statement shows that the call ended after the customer update had matched no row.
  EXPECT_EQ(ws_.Pipe().Texts("ExecSQL").size(), 1u);
  // The customer row saved but no order row: false, the customer row stays changed.
  ws_.Server().Exec("DELETE FROM ZEK_ORDER_SHOW WHERE ORDERCODE = '90000003'");
  EXPECT_FALSE(UpdateCustomerClientInfo("90000003", "王强强", "", "", "", "", "", "", "1", -1));
  EXPECT_EQ(ws_.Server().QueryText("SELECT CNAME FROM ZEK_ORDER_CLIENT_SHOW WHERE ORDERCODE = '90000003'", "?"),
            "王强强");
}

// The export takes its rows from the search that ran last, so the search has to come first and its
// condition decides the content.
TEST_F(OrderProviders, ExportHoldsTheLastSearchWithTheNamesOfItsCodes) {
  TOrderHandlerSearchCondition web;
  web.SkipOrderFrom = false;
  web.OrderFrom = "3";
  odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(web);
  TZEKClientDataSet& ds = odrHOrderInfoDataProvider().GetExportExcelDS();
  EXPECT_EQ(ds.FieldCount(), 36);
  ASSERT_EQ(ds.RecordCount(), 3);
  // Locate moves the data set to the row, and the field checks after it read that row. ASSERT
  // stops the test if the row is absent, as they would then look at another order.
  ASSERT_TRUE(ds.Locate("ORDERCODE", TZEKValue::Text("90000004")));
  EXPECT_EQ(ds.FieldByName("ORDERFROMNAME").AsString(), "网上订单");
  EXPECT_EQ(ds.FieldByName("CLIENTTYPENAME").AsString(), "会员");
  EXPECT_EQ(ds.FieldByName("FETCHWAYNAME").AsString(), "送票上门");
  EXPECT_EQ(ds.FieldByName("PAYMODENAME").AsString(), "网上支付");
  EXPECT_EQ(ds.FieldByName("CUSTOMERNAME").AsString(), "赵敏");
  // The export holds the member number as a number, whereas the order record holds it as text.
  EXPECT_EQ(ds.FieldByName("MEMBERID").AsInteger(), 1001);
  EXPECT_EQ(ds.FieldByName("ORDERCODE").DisplayLabel(), "订单编号");
  EXPECT_FALSE(ds.FieldByName("NODECODE").Visible());
  int shown = 0;
  // Of the 36 fields 23 are shown; the other 13, NODECODE among them, stay in the data set but
  // hidden.
  for (int i = 0; i < ds.FieldCount(); ++i) shown += ds.Fields(i).Visible() ? 1 : 0;
  EXPECT_EQ(shown, 23);
}

}  // namespace
}  // namespace zek
