// The product window's services over loopback against the real server on a fresh demo
// database: the search binds every value, saving checks who may change what, the workflow
// moves a product only as its rule says and agrees with what the sale search offers, and
// copying makes new products.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/data/ZEKPacket.h"
#include "zek/server/ZEKDemoData.h"
#include "zek/services/ZEKCACopyProduct.h"
#include "zek/services/ZEKCAProductOperation.h"
#include "zek/services/ZEKCAProductShow.h"
#include "zek/services/ZEKCASaleSearchShow.h"
#include "zek/testing/test_server.h"
#include "zek/testing/test_station.h"
#include "zek/testing/test_users.h"

using namespace zek;

namespace {

const char kPassword[] = "demo-pw";
using TStation = zek::testing::TZEKTestStation;
using zek::testing::ZEKColumnText;
using zek::testing::ZEKRemoteError;

// Hour and minute default to zero, so a bare date means midnight at the start of that day.
double Day(int y, int m, int d, int h = 0, int mi = 0) { return ZEKEncodeDateTime(y, m, d, h, mi); }

// One search row as the product window sends it; an empty name or code is left null.
std::string Criteria(const std::string& name = "", const std::string& status = "", double from = 0, double to = 0,
                     const std::string& productClass = "") {
  TZEKClientDataSet ds;
  // The row declares all seven search fields even where a test fills none of them. PlaceCODE and
  // CITYCODE have no parameter and stay null in every search made here.
  for (const auto& def : {TZEKFieldDef("ProductName", TZEKFieldType::String, 64),
                          TZEKFieldDef("ProductClassCode", TZEKFieldType::String, 12),
                          TZEKFieldDef("PlaceCODE", TZEKFieldType::String, 8),
                          TZEKFieldDef("BHappenTime", TZEKFieldType::DateTime),
                          TZEKFieldDef("EHappenTime", TZEKFieldType::DateTime),
                          TZEKFieldDef("StatusCode", TZEKFieldType::String, 1),
                          TZEKFieldDef("CITYCODE", TZEKFieldType::String, 8)})
    ds.AddField(def);
  ds.CreateDataSet();
  ds.Append();
  if (!name.empty()) ds.FieldByName("ProductName").SetAsString(name);
  if (!status.empty()) ds.FieldByName("StatusCode").SetAsString(status);
  if (!productClass.empty()) ds.FieldByName("ProductClassCode").SetAsString(productClass);
  // Zero stands for no bound and leaves the field null, so Criteria() without arguments restricts
  // nothing and finds all four demo products.
  if (from != 0) ds.FieldByName("BHappenTime").SetAsDateTime(from);
  if (to != 0) ds.FieldByName("EHappenTime").SetAsDateTime(to);
  ds.Post();
  return ds.Data();
}

// Runs each test against its own server and demo database. Create and Change play the part of the
// product window: they load rows through the search, edit them in a client data set and send the
// delta back. Status and the direct queries then read the database without going through the
// service being tested.
class ProductServices : public ::testing::Test {
protected:
  ProductServices() : server_([](TZEKAppServerOptions& o) { o.login.requireSession = true; }) {
    auto db = server_.OpenDirect();
    ZEKFillDemoData(*db, kPassword);
  }

  // The station is held by pointer, so its address stays fixed while the tests keep references and
  // raw pointers to it. The caller's pointer has to live as long as any proxy made from its
  // client.
  std::unique_ptr<TStation> LoggedIn(const std::string& user) {
    auto station = std::make_unique<TStation>(server_.Port());
    station->LogIn("01", user, kPassword);
    return station;
  }

  TZEKPacket Search(TStation& s, const std::string& criteria) {
    return ZEKDecodePacket(TCAProductShow(s.Client()).GetProductEx(s.context, criteria));
  }

  // A new product saved by the station's user; answers the service's text.
  std::string Create(TStation& s, const std::string& name, const std::string& classCode = "0001") {
    return TCAProductShow(s.Client()).SetProduct(s.context, NewProduct(s, name, classCode));
  }

  // The change set of a new product as the window sends it.
  std::string NewProduct(TStation& s, const std::string& name, const std::string& classCode = "0001") {
    TZEKClientDataSet ds;
    // A search for a name that no product has yields the product's columns without rows, so the
    // delta built on it holds the new row alone.
    ds.SetData(TCAProductShow(s.Client()).GetProductEx(s.context, Criteria("-no such product-")));
    ds.Append();
    ds.FieldByName("CNAME").SetAsString(name);
    ds.FieldByName("PLACECODE").SetAsString("00001");
    ds.FieldByName("PRODUCTCLASSCODE").SetAsString(classCode);
    // The performance lies after the start of sale, as the server demands, and sale ends at the
    // moment the performance begins.
    ds.FieldByName("HAPPENTIME").SetAsDateTime(Day(2030, 5, 10, 19, 30));
    ds.FieldByName("SALEBEGINTIME").SetAsDateTime(Day(2030, 4, 1));
    ds.FieldByName("SALEENDTIME").SetAsDateTime(Day(2030, 5, 10, 19, 30));
    // The row as the window sends it; the server decides status, creator and code.
    ds.FieldByName("NODECODE").SetAsString("01");
    ds.FieldByName("PRODUCTCODE").SetAsString("-1");
    for (const char* n : {"SEATAMOUNT", "SALEDAMOUNT", "BOOKINGAMOUNT", "HOLDEDAMOUNT", "GIFTAMOUNT"})
      ds.FieldByName(n).SetAsInteger(0);
    ds.FieldByName("ISREGIE").SetAsString("N");
    ds.FieldByName("HASPRINTED").SetAsString("N");
    // Status 5 and creator admin are values the server must not take over: the test of saving, run
    // as clerk, finds status 1 and creator clerk instead.
    ds.FieldByName("STATUS").SetAsString("5");
    ds.FieldByName("CREATEUSER").SetAsString("admin");
    ds.Post();
    return ds.Delta();
  }

  // Changes one field of a stored product through a change set of the station's user.
  std::string Change(TStation& s, const std::string& code, const char* field, const std::string& value) {
    TZEKClientDataSet ds;
    ds.SetData(TCAProductShow(s.Client()).GetProductEx(s.context, Criteria()));
    // EXPECT instead of ASSERT, because ASSERT needs a function that returns void. After a miss
    // the test counts as failed but still runs on.
    EXPECT_TRUE(ds.Locate("PRODUCTCODE", TZEKValue::Text(code)));
    ds.Edit();
    // The value is set as text whatever the field's type, which is why a time is passed as
    // "2031-01-01 00:00:00".
    ds.FieldByName(field).SetAsString(value);
    ds.Post();
    return TCAProductShow(s.Client()).SetProduct(s.context, ds.Delta());
  }

  std::string Status(const std::string& code) {
    return server_.QueryText("SELECT STATUS FROM ZEK_PRODUCT WHERE PRODUCTCODE = '" + code + "'", "<none>");
  }
  // Asks the sale search, not the product table, so the tests compare the workflow with what a
  // seller is really offered. The one search row leaves PLACECODE null, and the product is then
  // looked for in the answer.
  bool OnSale(TStation& s, const std::string& code) {
    const TZEKPacket p = ZEKDecodePacket(TCASaleSearchShow(s.Client()).SearchProduct(s.context, [] {
      TZEKClientDataSet c;
      c.AddField(TZEKFieldDef("PLACECODE", TZEKFieldType::String, 8));
      c.CreateDataSet();
      c.Append();
      c.Post();
      return c.Data();
    }()));
    for (const auto& c : ZEKColumnText(p, "PRODUCTCODE"))
      if (c == code) return true;
    return false;
  }

  zek::testing::TZEKTestServer server_;
};

TEST_F(ProductServices, LookUpListsAndWorkflowUsersOfTheNode) {
  auto admin = LoggedIn("admin");
  const std::vector<std::string> lists = TCAProductShow(admin->Client()).GetPreData(admin->context);
  // The caller knows the lists only by their position, so the count and the order of the packets
  // are part of the contract.
  ASSERT_EQ(lists.size(), 8u);
  // Each entry pairs a packet's index with its field names. Comparing the vectors checks the order
  // and the letter case of the names as well, such as UserCode in packet 4.
  const std::vector<std::pair<size_t, std::vector<std::string>>> expected = {
      {0, {"PRODUCTCLASSCODE", "CNAME", "ENAME"}},
      {1, {"OWNERCODE", "PLACECODE", "CNAME", "ENAME", "CITYCODE", "ORDERNO", "GROUPCODE"}},
      {2, {"GROUPCODE", "CNAME", "ENAME"}},
      {3, {"GROUPCODE", "CNAME", "ENAME"}},
      {4, {"UserCode", "CNAME", "ENAME"}},
      {5, {"NODECODE", "CODE", "CNAME", "ENAME"}},
      {6, {"NODECODE", "CODE", "CNAME", "ENAME"}},
      {7, {"NODECODE", "PRODUCTPROPERTYCODE", "CNAME", "ENAME"}}};
  for (const auto& [i, names] : expected)
    EXPECT_EQ(zek::testing::ZEKFieldNames(ZEKDecodePacket(lists[i]).Fields), names) << "packet " << i;
  EXPECT_EQ(ZEKColumnText(ZEKDecodePacket(lists[3]), "GROUPCODE"), std::vector<std::string>{"00001"});
  EXPECT_EQ(ZEKDecodePacket(lists[4]).Rows.size(), 5u);

  TCAProductOperation op(admin->Client());
  // The workflow tests below rest on these roles: manager and admin may audit, and only admin may
  // publish.
  EXPECT_EQ(ZEKColumnText(ZEKDecodePacket(op.GetAuditUsers(admin->context)), "USERCODE"),
            (std::vector<std::string>{"admin", "manager"}));
  EXPECT_EQ(ZEKColumnText(ZEKDecodePacket(op.GetIssueUsers(admin->context)), "USERCODE"),
            std::vector<std::string>{"admin"});
}

TEST_F(ProductServices, SearchBindsEveryValueAndMatchesNamesLiterally) {
  auto admin = LoggedIn("admin");
  // The name now contains both wildcards of SQL LIKE as ordinary characters, and the cases below
  // search for them.
  server_.Exec("UPDATE ZEK_PRODUCT SET CNAME = '100%纯_音乐' WHERE PRODUCTCODE = '00000002'");
  // Taken as a wildcard, "%" or "_" would match all four products instead of one. The text with
  // the quotes must find nothing: had it become part of the statement, its condition would be true
  // for every row. Status and class given together must both hold, which leaves 00000002 and
  // 00000004.
  const struct {
    std::string criteria;
    std::vector<std::string> codes;
  } cases[] = {
      {Criteria(), {"00000001", "00000002", "00000003", "00000004"}},
      {Criteria("雷雨"), {"00000001"}},
      {Criteria("%"), {"00000002"}},         // a literal percent sign, not "anything"
      {Criteria("0%纯_"), {"00000002"}},
      {Criteria("_"), {"00000002"}},
      {Criteria("' OR '1'='1"), {}},
      {Criteria("", "5", 0, 0, "0002"), {"00000002", "00000004"}},
      {Criteria("", "1"), {}},
      {Criteria("", "", Day(2000, 1, 1), Day(2000, 1, 2)), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ZEKColumnText(Search(*admin, c.criteria), "PRODUCTCODE"), c.codes);

  // The nested prices travel with each product.
  const TZEKPacket all = Search(*admin, Criteria("雷雨"));
  // The detail index is used only after the field is known to be there. The four prices counted
  // next are also what the copy test expects in its copy.
  ASSERT_GE(all.FieldIndex("SQLPrice"), 0);
  EXPECT_EQ(all.Rows[0].Details.at(static_cast<size_t>(all.DetailIndex("SQLPrice"))).size(), 4u);

  // A field the search does not know is refused, not ignored.
  TZEKClientDataSet odd;
  // The field name itself is shaped like SQL. Names cannot be bound as values can, so the search
  // has to know each one, and the error must say that it does not.
  odd.AddField(TZEKFieldDef("STATUS; DROP", TZEKFieldType::String, 8));
  odd.CreateDataSet();
  odd.Append();
  odd.Fields(0).SetAsString("x");
  odd.Post();
  EXPECT_NE(ZEKRemoteError([&] { Search(*admin, odd.Data()); }).find("不认识的字段"), std::string::npos);
}

TEST_F(ProductServices, SavingAnswersTheNewCodeAndKeepsTheServersFields) {
  auto clerk = LoggedIn("clerk");
  const std::string answer = Create(*clerk, "新剧目");
  // Twelve characters: the product code in the first eight and the ORDERNO in the last four, each
  // compared with the stored row below.
  ASSERT_EQ(answer.size(), 12u);
  const std::string code = answer.substr(0, 8);
  EXPECT_EQ(server_.QueryText("SELECT ORDERNO FROM ZEK_PRODUCT WHERE PRODUCTCODE = '" + code + "'", ""),
            answer.substr(8));
  // Creator and status replace the admin and 5 that the client sent. CREATEGROUP and PLACEGROUP
  // were not in the client's row at all, so the server supplies them.
  EXPECT_EQ(server_.QueryText("SELECT CREATEUSER || '/' || CREATEGROUP || '/' || STATUS || '/' || PLACEGROUP "
                              "FROM ZEK_PRODUCT WHERE PRODUCTCODE = '" + code + "'",
                              ""),
            "clerk/00001/1/00002");
  // A second product gets the next code, never one the demo uses.
  const std::string second = Create(*clerk, "又一个新剧目").substr(0, 8);
  EXPECT_NE(second, code);
  EXPECT_EQ(second.size(), 8u);

  // Unknown class: refused, nothing stored.
  const auto before = server_.QueryInt("SELECT COUNT(*) FROM ZEK_PRODUCT");
  // The class code is the only difference from the saves that succeeded above, so the refusal must
  // come from it.
  EXPECT_NE(ZEKRemoteError([&] { Create(*clerk, "坏分类", "9999"); }).find("演出分类"), std::string::npos);
  EXPECT_EQ(server_.QueryInt("SELECT COUNT(*) FROM ZEK_PRODUCT"), before);
}

TEST_F(ProductServices, OnlyTheCreatorChangesAProductWhileItsStatusAllows) {
  auto clerk = LoggedIn("clerk");
  auto admin = LoggedIn("admin");
  const std::string code = Create(*clerk, "待修改").substr(0, 8);

  EXPECT_EQ(Change(*clerk, code, "CNAME", "已修改").substr(0, 8), code);
  // Admin is refused as well: being an administrator does not make up for not being the creator.
  EXPECT_NE(ZEKRemoteError([&] { Change(*admin, code, "CNAME", "别人改"); }).find("创建人"), std::string::npos);
  // The creator may change the name, but not the fields the server keeps. The error names the
  // column concerned.
  EXPECT_NE(ZEKRemoteError([&] { Change(*clerk, code, "STATUS", "5"); }).find("STATUS"), std::string::npos);
  EXPECT_NE(ZEKRemoteError([&] { Change(*clerk, code, "CREATEUSER", "admin"); }).find("CREATEUSER"),
            std::string::npos);
  // A product on sale is not edited, even by its creator.
  EXPECT_NE(ZEKRemoteError([&] { Change(*admin, "00000001", "CNAME", "改名"); }).find("状态"), std::string::npos);
  // Awaiting audit: the place stays.
  server_.Exec("UPDATE ZEK_PRODUCT SET STATUS = '2' WHERE PRODUCTCODE = '" + code + "'");
  // The status was set to 2 by SQL, so this shows the rule for that status alone, without going
  // through the workflow.
  EXPECT_NE(ZEKRemoteError([&] { Change(*clerk, code, "PLACECODE", "00002"); }).find("演出地点"), std::string::npos);
  // Sale must begin before the performance.
  EXPECT_NE(ZEKRemoteError([&] { Change(*clerk, code, "SALEBEGINTIME", "2031-01-01 00:00:00"); }).find("售票开始时间"),
            std::string::npos);
  // The first change is still stored, so none of the refused ones wrote its name.
  EXPECT_EQ(server_.QueryText("SELECT CNAME FROM ZEK_PRODUCT WHERE PRODUCTCODE = '" + code + "'", ""), "已修改");

  // Deleting: the creator, while new or awaiting audit.
  TZEKClientDataSet ds;
  // Delete removes the current row, so the search is narrowed to the name this product was given
  // above.
  ds.SetData(TCAProductShow(clerk->Client()).GetProductEx(clerk->context, Criteria("已修改")));
  ds.Delete();
  // The product is still in status 2 here, so this is the delete while awaiting audit. The answer
  // begins with the code of the deleted product.
  EXPECT_EQ(TCAProductShow(clerk->Client()).SetProduct(clerk->context, ds.Delta()).substr(0, 8), code);
  EXPECT_EQ(Status(code), "<none>");
}

// Every text of a product fits its column as the workstation counts it; a user of a group
// that holds no right makes and changes no product.
TEST_F(ProductServices, ProductsAreSavedOnlyWithTextsThatFitAndByAGroupWithARight) {
  auto clerk = LoggedIn("clerk");
  const auto before = server_.QueryInt("SELECT COUNT(*) FROM ZEK_PRODUCT");
  // Names as a peer that keeps to no field size sends them.
  const auto named = [&](const std::string& name) {
    TZEKPacket delta = ZEKDecodePacket(NewProduct(*clerk, "新演出"));
    const auto i = static_cast<size_t>(ZEKFindField(delta.Fields, "CNAME"));
    delta.Fields[i].Size = static_cast<int>(name.size());
    for (auto& row : delta.Rows) row.Values[i] = TZEKValue::Text(name);
    return ZEKEncodePacket(delta);
  };
  EXPECT_NE(ZEKRemoteError([&] { TCAProductShow(clerk->Client()).SetProduct(clerk->context, named(std::string(1 << 20, 'x'))); })
                .find("字段 CNAME 最多"),
            std::string::npos);
  // This name is only ten bytes long, so its length is no problem. It ends in a four-byte UTF-8
  // character, and the error must speak of the character and not of the size.
  EXPECT_NE(ZEKRemoteError([&] { TCAProductShow(clerk->Client()).SetProduct(clerk->context, named("星光\xF0\x9F\x98\x80")); })
                .find("字段 CNAME 含有无法保存的字符"),
            std::string::npos);
  EXPECT_EQ(server_.QueryInt("SELECT COUNT(*) FROM ZEK_PRODUCT"), before);

  zek::testing::ZEKAddTestUser(*server_.OpenDirect(), "01", "nobody", "00009", kPassword);
  // The login itself succeeds; what the group lacks is the right to make or change products.
  auto nobody = LoggedIn("nobody");
  EXPECT_NE(ZEKRemoteError([&] { Create(*nobody, "无权演出"); }).find("没有任何权限"), std::string::npos);
  const std::string code = Create(*clerk, "有权演出").substr(0, 8);
  // This user is not the creator either, yet the expected message speaks of missing rights, so
  // that reason has to be the one reported.
  EXPECT_NE(ZEKRemoteError([&] { Change(*nobody, code, "CNAME", "改名"); }).find("没有任何权限"), std::string::npos);
  EXPECT_EQ(server_.QueryText("SELECT CNAME FROM ZEK_PRODUCT WHERE PRODUCTCODE = '" + code + "'", ""), "有权演出");
}

TEST_F(ProductServices, WorkflowStepsAgreeWithTheSaleSearch) {
  auto clerk = LoggedIn("clerk");
  auto manager = LoggedIn("manager");
  auto admin = LoggedIn("admin");
  const std::string code = Create(*clerk, "工作流").substr(0, 8);
  auto step = [&](TStation& s, TZEKProductStep st) {
    return TCAProductOperation(s.Client()).ExecuteOperation(s.context, code, st);
  };
  using S = TZEKProductStep;
  // The rows form one chain and cannot be reordered: each step starts from the status the row
  // before left behind. The status goes 1, 2, 3, 5, 7, 6, 8, and the refused rows in between must
  // leave it alone.
  const struct {
    TStation* who;
    S step;
    const char* after;  // "" refused
    bool onSale;
  } walk[] = {
      {manager.get(), S::SubmitToAudit, "", false},  // not the creator
      {clerk.get(), S::SubmitToAudit, "2", false},
      {clerk.get(), S::Audit, "", false},            // no auditor
      {manager.get(), S::Audit, "3", false},
      {manager.get(), S::Issue, "", false},          // no publisher
      {admin.get(), S::Issue, "5", true},
      {clerk.get(), S::AllowModify, "", true},
      {manager.get(), S::AllowModify, "7", false},
      {clerk.get(), S::OverModify, "6", true},
      {clerk.get(), S::Cancel, "8", false},
      {clerk.get(), S::Cancel, "", false},           // cancelled already
  };
  for (const auto& w : walk) {
    const std::string before = Status(code);
    if (*w.after) {
      EXPECT_EQ(step(*w.who, w.step), w.after);
    } else {
      // Any error text will do here, as the point is that the step is refused and the status
      // stays.
      EXPECT_NE(ZEKRemoteError([&] { step(*w.who, w.step); }), "");
      EXPECT_EQ(Status(code), before);
    }
    // Checked after refused steps too. The product is on offer in status 5 and again in 6, but not
    // in 7 while it may be modified, nor in 8 once cancelled.
    EXPECT_EQ(OnSale(*clerk, code), w.onSale) << "status " << Status(code);
  }
  // Each step records the user who carried it out, and both names survive the later changes and
  // the cancelling.
  EXPECT_EQ(server_.QueryText("SELECT CHECKUSER || '/' || ISSUEUSER FROM ZEK_PRODUCT WHERE PRODUCTCODE = '" + code + "'",
                              ""),
            "manager/admin");

  // A product with a taken seat is not cancelled.
  server_.Exec("UPDATE ZEK_SEAT_SHOW SET STATUS = 'B' WHERE PRODUCTCODE = '00000003' AND SEATCODE = "
               "(SELECT MIN(SEATCODE) FROM ZEK_SEAT_SHOW WHERE PRODUCTCODE = '00000003')");
  // The table in the next test shows that manager may cancel a product in status 5, so the taken
  // seat is the reason for this refusal.
  EXPECT_NE(ZEKRemoteError([&] {
              TCAProductOperation(manager->Client()).ExecuteOperation(manager->context, "00000003", S::Cancel);
            }).find("座位"),
            std::string::npos);
  EXPECT_EQ(Status("00000003"), "5");
}

// Every step from every stored status, by each role: the creator (clerk), an auditor
// (manager), an auditor who also publishes (admin). Each row reads the status a product of
// status 0 to 9 has after the step; "." means refused with the status left as it was.
TEST_F(ProductServices, EveryWorkflowStepFromEveryStatusByEachRole) {
  auto clerk = LoggedIn("clerk");
  auto manager = LoggedIn("manager");
  auto admin = LoggedIn("admin");
  // Clerk creates the one product used for the whole table, which makes clerk the creator and
  // leaves manager and admin with their other roles only.
  const std::string code = Create(*clerk, "工作流表").substr(0, 8);
  using S = TZEKProductStep;
  // The position in a text is the status before the step. ".8888888.." says that cancelling takes
  // statuses 1 to 7 to 8 and is refused from 0, 8 and 9; ".....77..." says that 5 and 6 become 7.
  const struct {
    S step;
    const char* name;
    const char* creator;
    const char* auditor;
    const char* publisher;
  } table[] = {
      //                                 0123456789    0123456789    0123456789
      {S::SubmitToAudit, "提交审核", ".2........", "..........", ".........."},
      {S::Audit, "提交发布", "..........", "..3.......", "..3......."},
      {S::Issue, "发布演出", "..........", "..........", "...5......"},
      {S::Cancel, "取消演出", ".8888888..", ".8888888..", ".8888888.."},
      {S::AllowModify, "修改许可", "..........", ".....77...", ".....77..."},
      {S::OverModify, "修改完成", ".......6..", "..........", ".........."},
  };
  // Plays one step from ten statuses as one user and writes the outcome in the notation of the
  // table, so that a whole row is compared at once and a mismatch shows every status together.
  const auto walk = [&](TStation& who, S step) {
    std::string row;
    for (char status = '0'; status <= '9'; ++status) {
      // The status is set before each call, because a step that succeeded has moved the product
      // on.
      server_.Exec(std::string("UPDATE ZEK_PRODUCT SET STATUS = '") + status + "' WHERE PRODUCTCODE = '" + code + "'");
      std::string after;
      const std::string error =
          ZEKRemoteError([&] { after = TCAProductOperation(who.Client()).ExecuteOperation(who.context, code, step); });
      const std::string stored = Status(code);
      if (error.empty()) {
        // The answer must be the status now stored, so a client may show it without loading the
        // product again.
        EXPECT_EQ(after, stored);
        row += stored;
      } else {
        // A dot is written for any refusal, so the unchanged status is checked here, where the
        // starting status is still known.
        EXPECT_EQ(stored, std::string(1, status)) << error;
        row += '.';
      }
    }
    return row;
  };
  for (const auto& t : table) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(walk(*clerk, t.step), t.creator) << "creator";
    EXPECT_EQ(walk(*manager, t.step), t.auditor) << "auditor";
    EXPECT_EQ(walk(*admin, t.step), t.publisher) << "auditor and publisher";
  }
}

TEST_F(ProductServices, CopyMakesANewProductWithThePrices) {
  auto clerk = LoggedIn("clerk");
  // A zero time of performance leaves HAPPENTIME null, as if the user had not filled it in. The
  // start of sale is set in every row.
  auto row = [](const std::string& name, double happen, double begin) {
    TZEKClientDataSet d;
    for (const auto& def : {TZEKFieldDef("NAME", TZEKFieldType::String, 255), TZEKFieldDef("HAPPENTIME", TZEKFieldType::DateTime),
                            TZEKFieldDef("SALEBEGINTIME", TZEKFieldType::DateTime)})
      d.AddField(def);
    d.CreateDataSet();
    d.Append();
    d.FieldByName("NAME").SetAsString(name);
    if (happen != 0) d.FieldByName("HAPPENTIME").SetAsDateTime(happen);
    d.FieldByName("SALEBEGINTIME").SetAsDateTime(begin);
    d.Post();
    return d.Data();
  };
  TCACopyProduct copy(clerk->Client());
  const auto before = server_.QueryInt("SELECT COUNT(*) FROM ZEK_PRODUCT");
  EXPECT_TRUE(copy.CopyProduct(clerk->context, "00000001", row("雷雨 加演", Day(2031, 1, 2, 19, 30), Day(2030, 12, 1))));
  EXPECT_EQ(server_.QueryInt("SELECT COUNT(*) FROM ZEK_PRODUCT"), before + 1);
  // The copy belongs to clerk, who made it, and starts in status 1. The row sent no end of sale,
  // so the server takes the time of the performance. The inner query counts the four prices that
  // came over from the source.
  EXPECT_EQ(server_.QueryText("SELECT CREATEUSER || '/' || STATUS || '/' || HAPPENTIME || '/' || SALEENDTIME || '/' || "
                              "(SELECT COUNT(*) FROM ZEK_PRODUCTPRICE c WHERE c.PRODUCTCODE = p.PRODUCTCODE) "
                              "FROM ZEK_PRODUCT p WHERE CNAME = '雷雨 加演'",
                              ""),
            "clerk/1/2031-01-02 19:30:00/2031-01-02 19:30:00/4");

  // No time is no performance; sale must begin before it.
  EXPECT_NE(ZEKRemoteError([&] { copy.CopyProduct(clerk->context, "00000001", row("x", 0, Day(2030, 1, 1))); }), "");
  // The two times are equal here, so the start of sale must lie strictly before the performance;
  // the same moment is refused.
  EXPECT_NE(ZEKRemoteError([&] {
              copy.CopyProduct(clerk->context, "00000001", row("x", Day(2030, 1, 1), Day(2030, 1, 1)));
            }).find("售票开始时间"),
            std::string::npos);
  // A product still new, or none: false.
  server_.Exec("UPDATE ZEK_PRODUCT SET STATUS = '1' WHERE PRODUCTCODE = '00000002'");
  // A source that cannot be copied answers false, while faulty times in the row raise an error.
  // The times here are in order, so the source alone decides.
  EXPECT_FALSE(copy.CopyProduct(clerk->context, "00000002", row("y", Day(2031, 1, 2), Day(2030, 1, 1))));
  EXPECT_FALSE(copy.CopyProduct(clerk->context, "99999999", row("y", Day(2031, 1, 2), Day(2030, 1, 1))));
  // Only the first copy was stored; the four attempts after it added nothing.
  EXPECT_EQ(server_.QueryInt("SELECT COUNT(*) FROM ZEK_PRODUCT"), before + 1);
}

}  // namespace
