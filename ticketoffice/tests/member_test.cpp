// Member look-up through the member agent against a local SOAP service, the member tree,
// the member's effect on the classes offered, and the hand-offs to the order, the client
// record and the member system.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTreeView>

#include <filesystem>
#include <string>
#include <vector>

#include "MemberSoapTestServer.h"
#include "sale_class_rows.h"
#include "zek/membersys/uCoreMemberSys_WBN.h"
#include "zek/testing/workstation.h"
#include "zek/ticketoffice/ZEKMemberTreeModel.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ui/ZEKUIRuntime.h"

namespace zek {
namespace {

using namespace test;  // the sale-class rows and the SOAP service

// Three members as the member service answers them; the second is not valid.
const char* const kThreeMembers =
    "<data>"
    "<dataitem memberID=\"12\" memberNum=\"C001\" memberValid=\"1\" memberName=\"张三\" memberType=\"V\" "
    "memberTypeName=\"金卡\" cardType=\"G\" cardTypeName=\"金\" certificateType=\"02\" certificateNum=\"E123\" "
    "phoneNum=\"010-1\" mobileNum=\"139\" sAddress=\"北京东城\"/>"
    "<dataitem memberID=\"13\" memberValid=\"0\" memberName=\"李四\" memberType=\"S\" memberTypeName=\"银卡\" "
    "certificateType=\"77\" certificateNum=\"X9\"/>"
    "<dataitem memberID=\"25\" memberValid=\"1\" memberName=\"王五\" memberType=\"W\" memberTypeName=\"普卡\"/>"
    "</data>";

// Connects the logic object to a local SOAP service and to a real tree view, so a search runs from
// the call through the member package to the rows a clerk would see. Tests choose the service's
// answer, search, pick a member, and then check the outputs, the tree, the prompts and the
// requests sent.
class MemberTest : public ::testing::Test {
protected:
  void SetUp() override {
    impl.SetSharedModule(&dm);
    // The purchase test expects Print.xml in this directory.
    std::filesystem::create_directories(ws.Home().Dir() / "MemberPrint_hotq");
    // Must come before the member package is started below, so that it starts with the test
    // service's address.
    ws.Server().Exec("UPDATE ZEK_SOAPSERVER_ADDRESS SET SOAP_ADDR = '" + soap.Url() + "' WHERE NODECODE = '01'");
    // Ends any member package already running, so the start that follows works from the address
    // just written.
    MemberSysPackageFinalize();
    MemberSysPackageInitialize();
    impl.SetContext(ClientRuntime().LoginContext().AsString());
    ZEKShowMemberTree(view, tree);
    impl.InitVST_MemberInfo(tree);
    impl.ResetSearchMemberCondition();
    // The default answer for every test; those needing another one set it again before searching.
    soap.SetReturn("getUserInfo2", kThreeMembers);
  }
  // Runs before the fixture's members are destroyed, so the package is shut down while the service
  // and workstation still exist.
  void TearDown() override { MemberSysPackageFinalize(); }

  // The values of the last request in sending order, or an empty list when nothing was sent, since
  // back() on an empty list is undefined.
  std::vector<std::string> SentValues() {
    const auto calls = soap.Calls();
    if (calls.empty()) return {};
    std::vector<std::string> values;
    for (const auto& p : calls.back().Params) values.push_back(p.Value);
    return values;
  }
  std::vector<std::string> Column(int column) {
    std::vector<std::string> texts;
    // Reads through the view's model, so the tests compare what is displayed and not the object's
    // own member list.
    const QAbstractItemModel& shown = *view.model();
    for (int i = 0; i < shown.rowCount(); ++i) texts.push_back(shown.index(i, column).data().toString().toStdString());
    return texts;
  }
  std::vector<std::pair<std::string, std::string>> Prompts() {
    std::vector<std::pair<std::string, std::string>> prompts;
    for (const auto& r : ws.Messages().Records()) prompts.emplace_back(r.Text, r.Title);
    return prompts;
  }

  // Destroyed in reverse order: the view goes before the tree model it shows, and the logic object
  // before the data module it points to. Keep this order when adding members.
  testing::TZEKWorkstation ws;
  TMemberSoapTestServer soap;
  TTicketOfficeShowDM dm;
  TTicketOfficeShowImpl impl;
  TZEKMemberTreeModel tree;
  QTreeView view;
};

TEST_F(MemberTest, TheTreeHasNineColumns) {
  ASSERT_EQ(view.model()->columnCount(), 9);
  // The position here is the column number that the other tests pass to Column(), so moving a
  // caption means changing those too.
  const char* captions[] = {"姓名", "证件类型", "证件号码", "电话", "手机", "地址", "是否会员", "会员类型", "会员卡类型"};
  const int widths[] = {100, 100, 200, 130, 130, 250, 100, 100, 100};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(view.model()->headerData(i, Qt::Horizontal).toString().toStdString(), captions[i]);
    EXPECT_EQ(view.columnWidth(i), widths[i]);
  }
  EXPECT_FALSE(view.isHeaderHidden());
  // An index of -1 yields empty text instead of failing.
  EXPECT_EQ(impl.VST_MemberInfoGetText(tree, -1, 0), "");
}

// Each kind fills its own field of the condition; every other field goes empty.
TEST_F(MemberTest, ASearchSendsOnlyItsKindsFieldAndListsTheMembersInOrder) {
  // The sent values are compared by position. Telephone with 010-1 must fill the sixth and leave
  // the other six empty. IdentTypeID fills two, because the document type goes along with the
  // number.
  const struct {
    const char* kind;
    const char* text;
    const char* certificate;
    std::vector<std::string> sent;  // memberID, memberNum, memberName, certificateType, certficateNum, phone, mobile
  } cases[] = {
      {"Telephone", "010-1", "", {"", "", "", "", "", "010-1", ""}},
      {"IdentTypeID", "E123", "02", {"", "", "", "02", "E123", "", ""}},
      {"MemberID", "12", "", {"12", "", "", "", "", "", ""}},
      {"CarID", "C001", "", {"", "C001", "", "", "", "", ""}},
      {"MemberName", "张三", "", {"", "", "张三", "", "", "", ""}},
      {"Mobile", "139", "", {"", "", "", "", "", "", "139"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    impl.ResetSearchMemberCondition();  // as the window does when the kind changes
    int memberID = 0;
    // Starts at a wrong position, so the 0 expected below proves that a search goes back to the
    // first member.
    impl.MemberIndex = 2;
    EXPECT_TRUE(impl.SearchMember(c.text, c.kind, c.certificate, tree, memberID));
    EXPECT_EQ(SentValues(), c.sent);
    EXPECT_EQ(memberID, 12) << "the first member's id";
    EXPECT_EQ(impl.MemberIndex, 0);
    EXPECT_TRUE(impl.MemberFound);
  }
  // Six searches with three members each still leave three rows, so a search replaces the rows of
  // the one before.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"张三", "李四", "王五"}));
  // Code 02 has a display name. The unknown code 77 and a missing code both show as empty cells.
  EXPECT_EQ(Column(1), (std::vector<std::string>{"护照", "", ""})) << "the certificate's display name";
  EXPECT_EQ(Column(2), (std::vector<std::string>{"E123", "X9", ""}));
  EXPECT_EQ(Column(3), (std::vector<std::string>{"010-1", "", ""}));
  EXPECT_EQ(Column(4), (std::vector<std::string>{"139", "", ""}));
  EXPECT_EQ(Column(5), (std::vector<std::string>{"北京东城", "", ""}));
  EXPECT_EQ(Column(6), (std::vector<std::string>{"有效", "无效", "有效"}));
  EXPECT_EQ(Column(7), (std::vector<std::string>{"金卡", "银卡", "普卡"}));
  EXPECT_EQ(Column(8), (std::vector<std::string>{"金", "", ""}));
  EXPECT_EQ(impl.MemberList.Count(), 3);
  EXPECT_TRUE(Prompts().empty());
}

// Three kinds of outcome are told apart: an empty text is stopped with a prompt before any
// request, an answer without usable members is silent, and a failed exchange or unreadable answer
// asks the clerk to contact the administrator. All of them reset the same fields.
TEST_F(MemberTest, ASearchThatFindsNobodyOrFailsLeavesTheTreeEmpty) {
  const struct {
    const char* name;
    const char* text;
    const char* answer;
    TAnswerMode mode;
    const char* prompt;  // nullptr: none
    bool asked;
  } cases[] = {
      {"empty text", "", kThreeMembers, TAnswerMode::Plain, "请输入查询内容！", false},
      {"nobody", "x", "<data/>", TAnswerMode::Plain, nullptr, true},
      {"a fault", "x", kThreeMembers, TAnswerMode::Fault, "无法查询会员，请与管理员联系！", true},
      {"not XML", "x", kThreeMembers, TAnswerMode::NonXml, "无法查询会员，请与管理员联系！", true},
      {"an answer that is no member list", "x", "<oops", TAnswerMode::Plain, "无法查询会员，请与管理员联系！", true},
      // A member id that is no number cannot be chosen: such a member is not found.
      {"ids that are no numbers", "x",
       "<data><dataitem memberID=\"A7\" memberName=\"甲\"/><dataitem memberID=\"\" memberName=\"乙\"/></data>",
       TAnswerMode::Plain, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A search that found someone first, so every field is seen to go back.
    soap.SetMode(TAnswerMode::Plain);
    // The case before leaves its own mode and answer in the service, so both are set back for the
    // search that must succeed.
    soap.SetReturn("getUserInfo2", kThreeMembers);
    int memberID = 0;
    ASSERT_TRUE(impl.SearchMember("x", "Telephone", "", tree, memberID));
    // Prompts and requests of the successful search are dropped, so the counts below belong to the
    // second search alone.
    ws.Messages().Clear();
    soap.ClearCalls();

    soap.SetMode(c.mode, "down for maintenance");
    soap.SetReturn("getUserInfo2", c.answer);
    EXPECT_FALSE(impl.SearchMember(c.text, "Telephone", "", tree, memberID));
    // The successful search had set this to 12; a failed one must overwrite it and not leave the
    // old member's id behind.
    EXPECT_EQ(memberID, -1);
    EXPECT_FALSE(impl.MemberFound);
    EXPECT_EQ(view.model()->rowCount(), 0);
    // Exactly one request even after a fault, so a failed search is not repeated.
    EXPECT_EQ(soap.Calls().size(), c.asked ? 1u : 0u);
    if (c.prompt) {
      EXPECT_EQ(Prompts(), (std::vector<std::pair<std::string, std::string>>{{c.prompt, "Message"}}));
    } else {
      EXPECT_TRUE(Prompts().empty());
    }
  }
}

TEST_F(MemberTest, AMemberWithoutANumericIdIsLeftOut) {
  soap.SetReturn("getUserInfo2",
                 "<data><dataitem memberID=\"x1\" memberName=\"甲\"/><dataitem memberID=\"31\" memberName=\"乙\"/></data>");
  int memberID = 0;
  EXPECT_TRUE(impl.SearchMember("x", "Telephone", "", tree, memberID));
  // The first usable id is returned: x1 is skipped and 31 takes its place.
  EXPECT_EQ(memberID, 31);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"乙"}));
  std::string defaultClass, message;
  // The member left out cannot be picked by id either; it is treated like one that does not exist.
  impl.SetMemberSaleClass("x1", "", defaultClass, message);
  EXPECT_EQ(message, "无该会员或者用户");
}

// A member service that takes the request and never answers does not hold the window:
// the exchange ends at the configured time-out with the usual message.
TEST_F(MemberTest, ASilentServiceEndsInTheUsualMessage) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero-initialised, so the port stays 0 and the system picks a free one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Nothing ever accepts. The system completes the connection from the listen queue, so the client
  // can connect and send its request, then waits for an answer that never comes.
  ASSERT_EQ(::listen(fd, 4), 0);
  // Reads back the port the system chose, which the service address below needs. The length is
  // both input and output, so it must hold the structure's size before the call.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ws.Server().Exec("UPDATE ZEK_SOAPSERVER_ADDRESS SET SOAP_ADDR = 'http://127.0.0.1:" +
                   std::to_string(ntohs(address.sin_port)) + "/services/TicketManage' WHERE NODECODE = '01'");
  // Shortens the wait to keep the test quick. It is written before the restart, so the package
  // starts with both the time-out and the new address.
  ws.Home().Write("ZEKWBNCLIENT.LIC", "[WSDLCONFIGURE]\r\nTIMEOUT=1\r\n");
  // SetUp already started the package with the other service's address, so it has to be restarted
  // here.
  MemberSysPackageFinalize();
  MemberSysPackageInitialize();
  int memberID = 0;
  EXPECT_FALSE(impl.SearchMember("x", "Telephone", "", tree, memberID));
  EXPECT_EQ(Prompts(), (std::vector<std::pair<std::string, std::string>>{{"无法查询会员，请与管理员联系！", "Message"}}));
  ::close(fd);
}

// The classes offered for the member picked, the message beside the tree, and what the
// order gets as client type and member id.
TEST_F(MemberTest, ThePickedMemberDecidesClassesClientTypeAndId) {
  // PT is open to everybody, while HY has a privilege row naming member type V. Of the members
  // found, only number 12 is valid and of that type.
  FillClasses(dm, {
                      {"PT", "普通票", "01", 1, {DiscountOf("A", "100")}},
                      {"HY", "会员票", "01", 1, {DiscountOf("A", "70")}, {{"M", "V", "00000", "A", "Y", "Y"}}},
                  });
  // Set by hand, as this test creates no order.
  impl.ApplicableSaleClasses = {"PT=0", "HY=3"};
  // The message starts with a mark, so the empty text expected below must have been written by the
  // call.
  std::string defaultClass, message = "?";

  // Before any search.
  impl.SetMemberSaleClass("0", "0", defaultClass, message);
  EXPECT_EQ(defaultClass, "PT");
  EXPECT_EQ(message, "");
  // 3 is the client type when no member applies, even if the sale is flagged as a member sale.
  EXPECT_EQ(impl.GetClientType(true), "3");
  EXPECT_EQ(impl.GetMemberID(true, 25), -1);
  EXPECT_EQ(impl.GetMemberAddress(), "");

  int memberID = 0;
  ASSERT_TRUE(impl.SearchMember("x", "Telephone", "", tree, memberID));
  // Validity and type both count: 13 is not valid, and 25 is valid without a class for its type.
  // For 99 the type V passed in does not help, because the id is not among the members found.
  const struct {
    const char* id;
    const char* type;
    const char* defaultClass;
    const char* message;
    int index;
    const char* clientType;
  } cases[] = {
      {"12", "V", "HY", "有效的金卡!", 0, "V"},
      {"13", "S", "PT", "无效的银卡!", 1, "S"},
      {"25", "W", "PT", "有效的普卡!", 2, "W"},  // valid, but no class grants its type
      {"99", "V", "PT", "无该会员或者用户", -1, "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Emptied so that a class left from the previous case cannot pass for this one's.
    defaultClass.clear();
    impl.SetMemberSaleClass(c.id, c.type, defaultClass, message);
    EXPECT_EQ(defaultClass, c.defaultClass);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(impl.MemberIndex, c.index);
    EXPECT_EQ(impl.GetClientType(true), c.clientType);
    // When the sale is not for a member, the picked member's type is ignored.
    EXPECT_EQ(impl.GetClientType(false), "3");
  }
  // The last case picked nobody, yet 25 comes back, whereas the same call gave -1 before any
  // search. What counts is that a search found somebody, not which member is picked. A sale
  // without a member, or an id of 0, still gives -1.
  EXPECT_EQ(impl.GetMemberID(true, 25), 25);
  EXPECT_EQ(impl.GetMemberID(false, 25), -1);
  EXPECT_EQ(impl.GetMemberID(true, 0), -1);
}

// The booking's client record from the member; the identity type goes back to the local id.
TEST_F(MemberTest, TheClientRecordTakesTheMember) {
  TZEKClientDataSet client("cdsClient");
  client.AddField(TZEKFieldDef("CNAME", TZEKFieldType::String, 20));
  client.AddField(TZEKFieldDef("CADDRESS", TZEKFieldType::String, 100));
  client.AddField(TZEKFieldDef("TEL", TZEKFieldType::String, 24));
  client.AddField(TZEKFieldDef("CELLPHONE", TZEKFieldType::String, 24));
  client.AddField(TZEKFieldDef("IDENTTYPEID", TZEKFieldType::SmallInt));
  client.AddField(TZEKFieldDef("IDENTCODE", TZEKFieldType::String, 32));
  client.AddField(TZEKFieldDef("COMMENT", TZEKFieldType::String, 128));
  client.CreateDataSet();
  // One blank row for the logic object to fill; both hand-overs below write to this same row.
  client.Append();
  client.Post();

  int memberID = 0;
  ASSERT_TRUE(impl.SearchMember("x", "Telephone", "", tree, memberID));
  std::string defaultClass, message;
  impl.SetMemberSaleClass("12", "V", defaultClass, message);
  // Clears earlier queries, so the comparison below shows that the look-up takes exactly one.
  ws.Pipe().Clear();
  EXPECT_EQ(impl.GetIDentTypeID(), "2") << "certificate 02 is the local type 2";
  EXPECT_EQ(ws.Pipe().Texts("GetData"),
            (std::vector<std::string>{"SELECT IDENTTYPEID FROM ZEK_MEMBER_IDENTTYPE WHERE CERTIFICATETYPE = '02'"}));
  EXPECT_EQ(ws.Pipe().Contexts("GetData").at(0), impl.ContextText);

  // Fills the row from the member picked last, number 12, while the remark comes from the caller.
  impl.PostClientInfoByMemberInfo(client, "", "常客");
  EXPECT_EQ(client.FieldByName("CNAME").AsString(), "张三");
  EXPECT_EQ(client.FieldByName("CADDRESS").AsString(), "北京东城") << "an empty address takes the member's";
  EXPECT_EQ(client.FieldByName("TEL").AsString(), "010-1");
  EXPECT_EQ(client.FieldByName("CELLPHONE").AsString(), "139");
  EXPECT_EQ(client.FieldByName("IDENTTYPEID").AsInteger(), 2);
  EXPECT_EQ(client.FieldByName("IDENTCODE").AsString(), "E123");
  EXPECT_EQ(client.FieldByName("COMMENT").AsString(), "常客");
  EXPECT_EQ(impl.GetMemberAddress(), "北京东城");

  // A certificate type the table does not hold leaves the identity type empty.
  impl.SetMemberSaleClass("13", "S", defaultClass, message);
  // Member 13 has certificate type 77, for which the look-up finds no local id.
  EXPECT_EQ(impl.GetIDentTypeID(), "");
  // Overwrites the row filled for member 12. Its identity type 2 must become null instead of
  // staying behind, and an address given by the caller wins over the member's.
  impl.PostClientInfoByMemberInfo(client, "西城区", "");
  EXPECT_TRUE(client.FieldByName("IDENTTYPEID").IsNull());
  EXPECT_EQ(client.FieldByName("CADDRESS").AsString(), "西城区");
  EXPECT_EQ(client.FieldByName("CNAME").AsString(), "李四");
}

TEST_F(MemberTest, APurchaseIsPostedThroughTheMemberAgent) {
  TTicketInfoRecordList_HOTQ lines;
  TTicketInfoRecord_HOTQ line{"A", "80", "2", "160"};
  // The line and the list are handed over by address, so both are declared where they stay alive
  // until the last posting.
  lines.Add(&line);
  TMemberInfoRecord_HOTQ purchase;
  purchase.MC_MemberID = "12";
  purchase.MC_OrderCode = "0100000001";
  purchase.TicketList = &lines;
  // The result follows the service's answer and not just a completed exchange: 0 arrives without
  // trouble and still means not posted.
  for (const auto& [answer, posted] : {std::pair{"1", true}, std::pair{"0", false}}) {
    soap.ClearCalls();
    soap.SetReturn("ComsumeInfoPost", answer);
    EXPECT_EQ(impl.SaveMemberSaleInfo(purchase, false), posted) << answer;
    ASSERT_EQ(soap.Calls().size(), 1u);
    EXPECT_EQ(soap.Calls()[0].Operation, "ComsumeInfoPost");
    // Only looks for the order code somewhere in the first parameter, which leaves the rest of its
    // format open.
    EXPECT_NE(soap.Calls()[0].Params.at(0).Value.find("0100000001"), std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::exists(ws.Home().Dir() / "MemberPrint_hotq" / "Print.xml"));
}

}  // namespace
}  // namespace zek
