// The privilege and terminal services over loopback against the real server on a fresh demo
// database: what the privilege tool and the terminal window receive, what a save writes,
// and what each refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/data/ZEKPacket.h"
#include "zek/server/ZEKDemoData.h"
#include "zek/services/ZEKCAPrivilegeCore.h"
#include "zek/services/ZEKCATerminal.h"
#include "zek/testing/test_server.h"
#include "zek/testing/test_station.h"

using namespace zek;

namespace {

// FillDemo gives this password to the demo users and TUser logs in with it, so both uses must keep
// the same value.
const char kPassword[] = "demo-pw";
const char kProduct[] = "00000001";

using zek::testing::ZEKRemoteError;

// Each test gets its own fixture object, and with it its own server and database, so what one test
// saves is not seen by the next. Calls go through a logged-in station, while results are checked
// mostly by SQL on the database itself, so a service that merely answers well but stores something
// else still fails.
class PrivilegeServices : public ::testing::Test {
protected:
  PrivilegeServices() : server_([](TZEKAppServerOptions& o) { o.login.requireSession = true; }) {
    // The demo rows have to exist before the UPDATE below; run the other way round, it would match
    // no row and leave the product in its demo status.
    server_.FillDemo(kPassword);
    // The product is open for changes again; its creator is admin.
    server_.Exec("UPDATE ZEK_PRODUCT SET STATUS = '2' WHERE PRODUCTCODE = '00000001'");
  }

  // One logged-in user. The constructor logs in at once, so Context() holds the session's context
  // before the first call. Core() and Terminal() build a new proxy on each call over the same
  // station's client, which means a proxy must not outlive its TUser.
  struct TUser {
    explicit TUser(int port, const char* user) : station(port) { station.LogIn("01", user, kPassword); }
    zek::testing::TZEKTestStation station;
    TCAPrivilegeCore Core() { return TCAPrivilegeCore(station.Client()); }
    TCATerminal Terminal() { return TCATerminal(station.Client()); }
    const std::string& Context() const { return station.context; }
  };

  // The object rows of the product, as the tool loads them.
  static void Load(TUser& user, TZEKClientDataSet& objects) {
    // SetData replaces the rows held so far, so the same data set can be loaded again after a save
    // to see what was stored.
    objects.SetData(user.Core().LoadSaleClassPrivilege(user.Context(), kProduct));
  }

  // Adds an object row with grants (class, level) to the loaded rows.
  static void AddObject(TZEKClientDataSet& objects, const std::string& group, const std::string& object,
                        const std::string& type, const std::vector<std::pair<std::string, std::string>>& grants) {
    objects.Append();
    // No CNAME is among the fields. The save test nevertheless finds the name 普通用户 stored for
    // object N, so that text comes from the server and not from the client row.
    for (const auto& [field, value] : std::vector<std::pair<const char*, std::string>>{
             {"NODECODE", "01"}, {"GROUPCODE", group}, {"OBJECTCODE", object}, {"OBJECTTYPE", type},
             {"PRODUCTCODE", kProduct}, {"ISVALID", "Y"}, {"PRIVILEGETYPE", "S"}})
      objects.FieldByName(field).SetAsString(value);
    objects.Post();
    // The nested data set shows the grants of the current object. After Append and Post that is
    // the new row, so the grants below belong to it and travel inside it in the delta.
    TZEKClientDataSet& rows = objects.FieldByName("sqlcdsSaleClassPrivilege").NestedDataSet();
    for (const auto& [saleClass, level] : grants) {
      rows.Append();
      // Link fields that disagree with the object: the server takes the object's.
      rows.FieldByName("NODECODE").SetAsString("99");
      rows.FieldByName("GROUPCODE").SetAsString("XXXXX");
      rows.FieldByName("OBJECTCODE").SetAsString("Z");
      rows.FieldByName("PRODUCTCODE").SetAsString("99999999");
      rows.FieldByName("OBJECTTYPE").SetAsString("D");
      rows.FieldByName("SALECLASSCODE").SetAsString(saleClass);
      rows.FieldByName("SALECLASSLEVEL").SetAsString(level);
      // The two flags get different values, so a save that swapped them would show as NY instead
      // of YN in the text of Grants.
      rows.FieldByName("CHANGEDISCOUNT").SetAsString("Y");
      rows.FieldByName("CHANGEPRINT").SetAsString("N");
      rows.Post();
    }
  }

  // Joins the matching grants of node 01 and the demo product into one text, such as
  // "00002/N/L/06/A/YN;", with the rows sorted so that it can be compared whole. The condition is
  // pasted into the SQL as it stands, so it must be a literal from the test. No match gives an
  // empty text.
  std::string Grants(const std::string& where) {
    auto db = server_.OpenDirect();
    TZEKStatement s(*db, "SELECT GROUPCODE || '/' || OBJECTCODE || '/' || OBJECTTYPE || '/' || SALECLASSCODE || '/' || "
                         "SALECLASSLEVEL || '/' || CHANGEDISCOUNT || CHANGEPRINT FROM ZEK_SALECLASS_PRIVILEGE WHERE "
                         "NODECODE = '01' AND PRODUCTCODE = '00000001' AND " +
                             where + " ORDER BY 1");
    std::string out;
    while (s.Step()) out += s.ColumnText(0) + ";";
    return out;
  }
  // Objects and AllGrants count the whole table, without a filter on node or product, so a row
  // stored under a wrong key changes the count too.
  std::int64_t Objects() { return server_.QueryInt("SELECT COUNT(*) FROM ZEK_PRIVILEGE_OBJECT"); }
  std::int64_t AllGrants() { return server_.QueryInt("SELECT COUNT(*) FROM ZEK_SALECLASS_PRIVILEGE"); }

  // As a fixture member it outlives the TUser objects, which are locals of the test bodies and are
  // connected to its port.
  zek::testing::TZEKTestServer server_;
};

TEST_F(PrivilegeServices, ListsAndObjectRowsWithTheirGrants) {
  TUser admin(server_.Port(), "admin");
  TZEKClientDataSet objects;
  Load(admin, objects);
  ASSERT_EQ(objects.RecordCount(), 4);
  // Field names between the semicolons pair with the values by position: OBJECTCODE is 01 and
  // OBJECTTYPE is M. The assertion stops the test on a miss, since the nested rows read next would
  // then belong to some other object.
  ASSERT_TRUE(objects.Locate("OBJECTCODE;OBJECTTYPE", {TZEKValue::Text("01"), TZEKValue::Text("M")}));
  TZEKClientDataSet& grants = objects.FieldByName("sqlcdsSaleClassPrivilege").NestedDataSet();
  // The gold-member class's four levels, in class and level order.
  ASSERT_EQ(grants.RecordCount(), 4);
  for (grants.First(); !grants.Eof(); grants.Next()) {
    EXPECT_EQ(grants.FieldByName("SALECLASSCODE").AsString(), "07");
    EXPECT_EQ(grants.FieldByName("OBJECTCODE").AsString(), "01");
  }

  TZEKClientDataSet members;
  members.SetData(admin.Core().LoadMemberClass(admin.Context(), "00001"));
  EXPECT_EQ(members.RecordCount(), 2);
  members.SetData(admin.Core().LoadMemberClass(admin.Context(), "00002"));
  // A group without member classes answers an empty list, not an error.
  EXPECT_EQ(members.RecordCount(), 0);
  TZEKClientDataSet levels;
  levels.SetData(admin.Core().LoadSaleClassLevelBrief(admin.Context(), kProduct));
  // Seven sale classes with four levels each; the class list below must agree with the seven.
  EXPECT_EQ(levels.RecordCount(), 7 * 4);
  TZEKClientDataSet classes;
  classes.SetData(admin.Core().LoadSaleClassBrief(admin.Context(), kProduct));
  EXPECT_EQ(classes.RecordCount(), 7);

  // The switch is asked before and after the UPDATE on the same session. A server that kept its
  // first answer would fail the second check.
  EXPECT_FALSE(admin.Core().MemberPrivilegeEnabled(admin.Context()));
  server_.Exec("UPDATE ZEK_SYSINFO_SHOW SET ISVALID = 'Y' WHERE CUSTOMMODULE = 'MEMBERSYSENABLE'");
  EXPECT_TRUE(admin.Core().MemberPrivilegeEnabled(admin.Context()));
  // Unlike an empty list, an unknown product is an error. ZEKRemoteError gives the error text of
  // the call, which is empty when the call succeeds.
  EXPECT_NE(ZEKRemoteError([&] { admin.Core().LoadSaleClassBrief(admin.Context(), "99999999"); }), "");
}

// New objects take their grants, whose link fields come from the object; an object deleted
// takes its grants along; all in one change set.
TEST_F(PrivilegeServices, SaveAddsChangesAndDeletesInOneGo) {
  TUser admin(server_.Port(), "admin");
  TZEKClientDataSet objects;
  Load(admin, objects);
  // From here to the save everything happens in the client's data set only: object N is added with
  // two grants, G is changed and member object 01 is deleted. One delta carries all of it.
  AddObject(objects, "00002", "N", "L", {{"06", "A"}, {"06", "B"}});
  ASSERT_TRUE(objects.Locate("OBJECTCODE;OBJECTTYPE", {TZEKValue::Text("G"), TZEKValue::Text("L")}));
  objects.Edit();
  objects.FieldByName("ISVALID").SetAsString("N");
  objects.Post();
  ASSERT_TRUE(objects.Locate("OBJECTCODE;OBJECTTYPE", {TZEKValue::Text("01"), TZEKValue::Text("M")}));
  objects.Delete();
  // Counting here is still in time, because the edits above have not reached the database yet.
  const std::int64_t before = AllGrants();
  ASSERT_TRUE(admin.Core().SaveSaleClassPrivilege(admin.Context(), kProduct, objects.Delta()));

  // The text shows 00002, N and L from the object row, where AddObject had put XXXXX, Z and D into
  // the grants.
  EXPECT_EQ(Grants("OBJECTCODE = 'N'"), "00002/N/L/06/A/YN;00002/N/L/06/B/YN;");
  EXPECT_EQ(server_.QueryText("SELECT CNAME || ISVALID FROM ZEK_PRIVILEGE_OBJECT WHERE OBJECTCODE = 'N'", "-"),
            "普通用户Y");
  EXPECT_EQ(server_.QueryText("SELECT ISVALID FROM ZEK_PRIVILEGE_OBJECT WHERE OBJECTCODE = 'G'", "-"), "N");
  EXPECT_EQ(Grants("OBJECTTYPE = 'M'"), "");
  // Two grants came with object N and the four of member object 01 went with it, so the table ends
  // up two rows smaller.
  EXPECT_EQ(AllGrants(), before + 2 - 4);
  // Grants looks only at node 01 and would miss rows stored under the client's link values, so
  // those are searched for directly.
  EXPECT_EQ(server_.QueryInt("SELECT COUNT(*) FROM ZEK_SALECLASS_PRIVILEGE WHERE NODECODE = '99' OR "
                             "GROUPCODE = 'XXXXX' OR OBJECTCODE = 'Z'"),
            0);

  // The rows read back as saved.
  Load(admin, objects);
  // Four objects, plus N, less member object 01, is four again. G is still listed although its
  // ISVALID is now N.
  EXPECT_EQ(objects.RecordCount(), 4);
}

// An object that holds privileges already answers false, and nothing of the change set stays.
TEST_F(PrivilegeServices, AnExistingObjectAnswersFalseAndChangesNothing) {
  TUser admin(server_.Port(), "admin");
  TZEKClientDataSet objects;
  Load(admin, objects);
  // The reference is taken once and follows the object cursor: after the Locate below it shows the
  // grants of object C, and the loop empties those.
  TZEKClientDataSet& grants = objects.FieldByName("sqlcdsSaleClassPrivilege").NestedDataSet();
  ASSERT_TRUE(objects.Locate("OBJECTCODE;OBJECTTYPE", {TZEKValue::Text("C"), TZEKValue::Text("L")}));
  while (!grants.IsEmpty()) grants.Delete();
  // Together with the emptied grants of C, this new object is acceptable work in the same change
  // set as the clash. If the server kept part of the set, the counts or the search for N would
  // show it.
  AddObject(objects, "00002", "N", "L", {{"01", "A"}});
  AddObject(objects, "00001", "(SYSTEM)", "D", {{"01", "A"}});  // there already
  const std::int64_t objectsBefore = Objects(), grantsBefore = AllGrants();
  EXPECT_FALSE(admin.Core().SaveSaleClassPrivilege(admin.Context(), kProduct, objects.Delta()));
  EXPECT_EQ(Objects(), objectsBefore);
  EXPECT_EQ(AllGrants(), grantsBefore);
  // Equal counts could hide one row added and another removed, so object N is looked up as well.
  EXPECT_EQ(Grants("OBJECTCODE = 'N'"), "");
}

// Faults of the change set or of the caller save nothing and say why.
TEST_F(PrivilegeServices, RefusedSavesSaveNothing) {
  TUser admin(server_.Port(), "admin");
  TUser manager(server_.Port(), "manager");
  // Each case edits freshly loaded rows and names a fragment of the expected error, so the rest of
  // the wording may vary. The first case uses manager because the product's creator is admin; the
  // others use admin, so that the fault in the rows is what gets refused.
  const struct {
    const char* name;
    TUser* user;
    std::function<void(TZEKClientDataSet&)> change;
    const char* message;
  } cases[] = {
      {"not the creator", &manager, [](TZEKClientDataSet& o) { AddObject(o, "00002", "N", "L", {{"01", "A"}}); },
       "无权修改演出"},
      {"a level the class lacks", &admin,
       [](TZEKClientDataSet& o) { AddObject(o, "00002", "N", "L", {{"01", "A"}, {"01", "Z"}}); }, "没有票价等级 Z"},
      {"an unknown member class", &admin, [](TZEKClientDataSet& o) { AddObject(o, "00001", "77", "M", {}); },
       "会员类别 77 不存在"},
      {"another product's object", &admin,
       [](TZEKClientDataSet& o) {
         // AddObject writes the demo product into the row, so it is edited afterwards. The save
         // call still names the demo product, and the two disagree.
         AddObject(o, "00002", "N", "L", {});
         o.Edit();
         o.FieldByName("PRODUCTCODE").SetAsString("00000002");
         o.Post();
       },
       "不属于演出"},
      {"a key changed", &admin,
       [](TZEKClientDataSet& o) {
         // This alters the key of a row that is already stored, where the cases above add new
         // rows.
         o.First();
         o.Edit();
         o.FieldByName("OBJECTCODE").SetAsString("N");
         o.Post();
       },
       "不能修改对象的代码和类型"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TZEKClientDataSet objects;
    // Loading anew keeps the edits of one case out of the next. It also shows that manager may
    // read the privileges that he may not save.
    Load(*c.user, objects);
    c.change(objects);
    const std::int64_t objectsBefore = Objects(), grantsBefore = AllGrants();
    const std::string error =
        ZEKRemoteError([&] { c.user->Core().SaveSaleClassPrivilege(c.user->Context(), kProduct, objects.Delta()); });
    // If the save went through, the error text would be empty and the fragment not found, so an
    // unexpected success fails here too.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(Objects(), objectsBefore);
    EXPECT_EQ(AllGrants(), grantsBefore);
  }
}

// Both services read a change set alike; each refuses in its own words and saves nothing.
TEST_F(PrivilegeServices, PacketsThatAreNoChangeSetAreRefused) {
  TUser admin(server_.Port(), "admin");
  // A loaded packet is well formed but holds rows instead of changes, so it passes decoding and
  // has to be refused for its kind.
  const std::string data = admin.Core().LoadSaleClassPrivilege(admin.Context(), kProduct);
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } packets[] = {
      {"a data packet", data, "数据不是修改集"},
      {"bytes that are no packet", "not a packet", "修改集的格式不对"},
  };
  // The lambdas hide the different parameters of the two save calls, so every packet can be tried
  // on both services, four combinations in all.
  const struct {
    const char* name;
    std::function<void(const std::string&)> save;
    const char* refusal;
  } services[] = {
      {"privileges", [&](const std::string& p) { admin.Core().SaveSaleClassPrivilege(admin.Context(), kProduct, p); },
       "保存销售权限失败: "},
      {"terminals", [&](const std::string& p) { admin.Terminal().SetTerminal(admin.Context(), p); }, "保存终端失败: "},
  };
  const std::int64_t objects = Objects(), grants = AllGrants();
  const std::int64_t terminals = server_.QueryInt("SELECT COUNT(*) FROM ZEK_TERMINAL");
  for (const auto& service : services) {
    for (const auto& packet : packets) {
      SCOPED_TRACE(std::string(service.name) + ": " + packet.name);
      const std::string error = ZEKRemoteError([&] { service.save(packet.bytes); });
      // The service's own opening must be followed directly by the shared reason, for example
      // "保存终端失败: 数据不是修改集".
      EXPECT_NE(error.find(std::string(service.refusal) + packet.message), std::string::npos) << error;
      EXPECT_NE(error.find("没有保存任何修改"), std::string::npos) << error;
    }
  }
  EXPECT_EQ(Objects(), objects);
  EXPECT_EQ(AllGrants(), grants);
  EXPECT_EQ(server_.QueryInt("SELECT COUNT(*) FROM ZEK_TERMINAL"), terminals);
}

// ---------------------------------------------------------------- terminals

TEST_F(PrivilegeServices, TerminalGroupsAndTerminalsByGroup) {
  TUser clerk(server_.Port(), "clerk");
  TZEKClientDataSet groups;
  groups.SetData(clerk.Terminal().GetValidGroupBrief(clerk.Context(), false));
  std::vector<std::string> codes;
  for (groups.First(); !groups.Eof(); groups.Next()) codes.push_back(groups.FieldByName("GROUPCODE").AsString());
  EXPECT_EQ(codes, (std::vector<std::string>{"00001", "00002", kZEKNoGroupKey}));
  groups.SetData(clerk.Terminal().GetValidGroupBrief(clerk.Context(), true));
  EXPECT_EQ(groups.RecordCount(), 1);

  // The row names no GROUPCODE, so T0009 belongs to no group and must stay out of the list of
  // group 00001 below.
  server_.Exec("INSERT INTO ZEK_TERMINAL (NODECODE, OWNERCODE, TERMINALCODE, CNAME) VALUES ('01', '00001', 'T0009', "
               "'无组终端')");
  TZEKClientDataSet terminals;
  terminals.SetData(clerk.Terminal().GetTerminal(clerk.Context(), "00001"));
  ASSERT_EQ(terminals.RecordCount(), 1);
  EXPECT_EQ(terminals.FieldByName("TERMINALCODE").AsString(), "T0001");
  terminals.SetData(clerk.Terminal().GetTerminal(clerk.Context(), ""));
  ASSERT_EQ(terminals.RecordCount(), 1);
  EXPECT_EQ(terminals.FieldByName("TERMINALCODE").AsString(), "T0009");
  // The key that marks the no-group entry in the group list is not itself a group to search by: it
  // finds nothing, although T0009 has no group.
  terminals.SetData(clerk.Terminal().GetTerminal(clerk.Context(), kZEKNoGroupKey));
  EXPECT_EQ(terminals.RecordCount(), 0);
}

// Who may save terminals: administrators, and the administrator of the owner's own group.
TEST_F(PrivilegeServices, TerminalsAreSavedByAdministratorsOnly) {
  const struct {
    const char* user;
    bool saves;
  } cases[] = {{"admin", true}, {"manager", true}, {"venue", false}, {"clerk", false}, {"seller", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    TUser user(server_.Port(), c.user);
    TZEKClientDataSet terminals;
    // Every user in the table may read the terminals; only saving depends on who asks.
    terminals.SetData(user.Terminal().GetTerminal(user.Context(), "00001"));
    terminals.Edit();
    // The user's name in the text tells this save from one made by an earlier case.
    terminals.FieldByName("LOCATION").SetAsString(std::string("改自") + c.user);
    terminals.Post();
    // Read anew for each case, because earlier cases that saved have changed it. When venue's turn
    // comes it is "改自manager", and it must still be that afterwards.
    const std::string before = server_.QueryText("SELECT LOCATION FROM ZEK_TERMINAL WHERE TERMINALCODE = 'T0001'", "");
    // A user without the right gets false as the answer, not an error, unlike the faulty change
    // sets in the next test.
    EXPECT_EQ(user.Terminal().SetTerminal(user.Context(), terminals.Delta()), c.saves);
    EXPECT_EQ(server_.QueryText("SELECT LOCATION FROM ZEK_TERMINAL WHERE TERMINALCODE = 'T0001'", ""),
              c.saves ? std::string("改自") + c.user : before);
  }
}

TEST_F(PrivilegeServices, TerminalChangeSetsThatAreRefused) {
  TUser admin(server_.Port(), "admin");
  auto fresh = [&](TZEKClientDataSet& t) { t.SetData(admin.Terminal().GetTerminal(admin.Context(), "00001")); };
  // Builds a row for group 00002 while the loaded list is that of group 00001. Node and code are
  // parameters, so the same row serves for the refusals and for the insert that succeeds at the
  // end.
  auto insert = [](TZEKClientDataSet& t, const char* node, const char* code) {
    t.Append();
    t.FieldByName("NODECODE").SetAsString(node);
    t.FieldByName("OWNERCODE").SetAsString("00001");
    t.FieldByName("TERMINALCODE").SetAsString(code);
    t.FieldByName("GROUPCODE").SetAsString("00002");
    t.FieldByName("CNAME").SetAsString("新终端");
    t.FieldByName("ISVALID").SetAsString("N");
    t.Post();
  };
  const struct {
    const char* name;
    std::function<void(TZEKClientDataSet&)> change;
    const char* message;
  } cases[] = {
      {"a code in use", [&](TZEKClientDataSet& t) { insert(t, "01", "T0001"); }, "终端编号 T0001 已经存在"},
      {"another node", [&](TZEKClientDataSet& t) { insert(t, "02", "T0002"); }, "不属于本节点"},
      {"a key changed",
       [](TZEKClientDataSet& t) {
         t.Edit();
         t.FieldByName("TERMINALCODE").SetAsString("T0003");
         t.Post();
       },
       "不能修改终端的编号和所属"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TZEKClientDataSet terminals;
    fresh(terminals);
    c.change(terminals);
    const std::string error = ZEKRemoteError([&] { admin.Terminal().SetTerminal(admin.Context(), terminals.Delta()); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(server_.QueryInt("SELECT COUNT(*) FROM ZEK_TERMINAL"), 1);
    // A changed key would leave the count at one, so the code itself is checked too.
    EXPECT_EQ(server_.QueryText("SELECT TERMINALCODE FROM ZEK_TERMINAL", ""), "T0001");
  }
  {
    // A name far over its column, as a peer that keeps to no field size sends it.
    TZEKClientDataSet terminals;
    fresh(terminals);
    terminals.Edit();
    // An ordinary rename first, so that the delta contains a Modified row whose value can be
    // exchanged in the decoded packet.
    terminals.FieldByName("CNAME").SetAsString("改名");
    terminals.Post();
    TZEKPacket delta = ZEKDecodePacket(terminals.Delta());
    const auto name = static_cast<size_t>(ZEKFindField(delta.Fields, "CNAME"));
    // The declared size grows along with the text, to 1048576, so the packet agrees with itself
    // and the limit has to come from the server's own column.
    delta.Fields[name].Size = 1 << 20;
    for (auto& row : delta.Rows)
      if (row.State == TZEKRowState::Modified) row.Values[name] = TZEKValue::Text(std::string(1 << 20, 'x'));
    const std::string error =
        ZEKRemoteError([&] { admin.Terminal().SetTerminal(admin.Context(), ZEKEncodePacket(delta)); });
    EXPECT_NE(error.find("字段 CNAME 最多 "), std::string::npos) << error;
    // The stored name is neither the long text nor 改名, so the refused update left the row alone.
    EXPECT_EQ(server_.QueryText("SELECT CNAME FROM ZEK_TERMINAL", ""), "一号售票窗口");
  }
  // A new code of another group goes in.
  TZEKClientDataSet terminals;
  fresh(terminals);
  // T0002 was refused above under node 02; with node 01 the same code is accepted.
  insert(terminals, "01", "T0002");
  EXPECT_TRUE(admin.Terminal().SetTerminal(admin.Context(), terminals.Delta()));
  EXPECT_EQ(server_.QueryText("SELECT GROUPCODE FROM ZEK_TERMINAL WHERE TERMINALCODE = 'T0002'", ""), "00002");
}

}  // namespace
