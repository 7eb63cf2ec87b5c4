/*
 * Tests the member-system agent end to end: MemberSysAgentIntf reads the service address from the
 * application server's table through the SQL pipe, and the agent's calls then go to an in-process
 * SOAP server that records them and gives the answer a test has set. The look-up runs on first use
 * and its result stays in the package's address globals, so rows, licence file and login must be
 * in place before that call. A changed login generally needs ReloadPackage first, because the
 * package keeps the context it was loaded with. The later tests post purchases and check the
 * receipt file, the print program's start and the warning shown.
 */
#include <gtest/gtest.h>

#include "MemberSoapTestServer.h"
#include "MemberSysFixture.h"

namespace zek {
namespace {

using test::ContextText;
using test::MemberSysFixture;
using test::ReadWholeFile;
using test::TAnswerMode;
using test::TMemberSoapTestServer;
using test::WriteWholeFile;

class MemberAgentTest : public MemberSysFixture {
protected:
  // The base SetUp comes first because it logs in and loads the package. The address rows can
  // still be replaced afterwards, as nothing is looked up until a test asks for the agent.
  void SetUp() override {
    MemberSysFixture::SetUp();
    ws.Server().Exec("DELETE FROM ZEK_SOAPSERVER_ADDRESS");  // no demo rows here
    AddSoapAddress("01", "G", server.Url());
  }

  // Drops the parameter names and keeps their order, so a test can compare a whole call by
  // position.
  std::vector<std::string> ParamValues(const test::TRecordedCall& call) {
    std::vector<std::string> values;
    for (const auto& p : call.Params) values.push_back(p.Value);
    return values;
  }

  // Built before SetUp runs, so Url() is ready for the address row, and destroyed only after
  // TearDown has finalized the package that may still hold an agent for it.
  TMemberSoapTestServer server;
};

// ---- endpoint look-up ----

TEST_F(MemberAgentTest, OneAgentPerProcessAndOneLookUp) {
  auto first = MemberSysAgentIntf();
  auto second = MemberSysAgentIntf();
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(_MemberSysSoapURL_WBN, server.Url());
  EXPECT_EQ(_MemberSysWSDLURL_WBN, "http://wsdl.invalid/?wsdl");
  // Two requests for the agent but one query: the second must be served from the stored agent.
  ASSERT_EQ(Queries().size(), 1u);
  EXPECT_EQ(Queries()[0],
            "SELECT WSDL_ADDR, SOAP_ADDR FROM ZEK_SOAPSERVER_ADDRESS WHERE NODECODE = '01' AND ADDRESSTYPE = 'G'");
  EXPECT_EQ(Contexts()[0], ContextText("01")) << "the package context's text goes with the query";
  EXPECT_EQ(first->Hello("x"), "Hello");
}

TEST_F(MemberAgentTest, AddressTypeComesFromTheLicenceFile) {
  AddSoapAddress("01", "L", server.Url());
  // The file is written after the package was loaded, so it has to be read at look-up time. The X
  // under [OTHER] is a decoy: only the wsdlconfigure section counts, and its lower-case key with
  // blanks around the equals sign must still give L.
  WriteWholeFile(Home() / "ZEKWBNCLIENT.LIC", "[OTHER]\r\nADDRESSTYPE=X\r\n[wsdlconfigure]\r\naddresstype = L\r\n");
  MemberSysAgentIntf();
  ASSERT_EQ(Queries().size(), 1u);
  EXPECT_NE(Queries()[0].find("ADDRESSTYPE = 'L'"), std::string::npos) << Queries()[0];
}

TEST_F(MemberAgentTest, TheFirstOfTwoRowsGivesBothAddresses) {
  // SetUp has already inserted a row for the same node and type. Both addresses must come from
  // that one row, never one from each.
  AddSoapAddress("01", "G", "http://second.invalid/", "http://second.invalid/?wsdl");
  MemberSysAgentIntf();
  EXPECT_EQ(_MemberSysSoapURL_WBN, server.Url());
  EXPECT_EQ(_MemberSysWSDLURL_WBN, "http://wsdl.invalid/?wsdl");
}

TEST_F(MemberAgentTest, WithoutARowTheAgentStandsAndASearchFails) {
  test::LogIn("0009");
  // Without the reload the look-up would still use node 01, which has a row.
  ReloadPackage();
  auto agent = MemberSysAgentIntf();
  EXPECT_TRUE(_MemberSysSoapURL_WBN.empty());
  TQueryUserInfoConditionRecord_WBN condition;
  EXPECT_THROW(agent->GetUserInfo(condition), ESOAPError);
  // The search fails on the empty address itself, before any call goes out.
  EXPECT_TRUE(server.Calls().empty());
}

TEST_F(MemberAgentTest, AFailedLookUpStoresNoAgentAndIsTriedAgain) {
  ws.Server().Stop();  // the broker cannot reach the application server
  EXPECT_THROW(MemberSysAgentIntf(), std::runtime_error);
  ws.Server().Restart();
  // The count tells the two failures apart: a lost connection leaves 0 recorded queries, while the
  // refused query below does arrive and makes it 1.
  EXPECT_EQ(Queries().size(), 0u) << "the first look-up never reached the server";
  // The address table has lost a column the look-up reads: the server refuses the query.
  ws.Server().Exec("ALTER TABLE ZEK_SOAPSERVER_ADDRESS DROP COLUMN WSDL_ADDR");
  EXPECT_THROW(MemberSysAgentIntf(), std::runtime_error);
  EXPECT_EQ(Queries().size(), 1u) << "tried again after the failed connection";
  // The default is needed because the table already holds a row. That row's SOAP address was never
  // touched, so the third attempt finds it.
  ws.Server().Exec("ALTER TABLE ZEK_SOAPSERVER_ADDRESS ADD COLUMN WSDL_ADDR VARCHAR(255) NOT NULL DEFAULT ''");
  auto agent = MemberSysAgentIntf();
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(_MemberSysSoapURL_WBN, server.Url());
  EXPECT_EQ(Queries().size(), 2u) << "tried again after the refused query";
}

TEST_F(MemberAgentTest, TheNodeCodeTravelsAsAQuotedLiteral) {
  // Pasted in unescaped, this code would end the literal early and the condition would also match
  // the G row of node 01, giving server.Url(). With each quote doubled it is one literal that
  // equals only this node's row.
  const std::string node = "00' OR '1'='1";
  AddSoapAddress(node, "G", "http://quoted.invalid/");
  test::LogIn(node);
  ReloadPackage();
  MemberSysAgentIntf();
  EXPECT_EQ(_MemberSysSoapURL_WBN, "http://quoted.invalid/") << "only the row of that exact node";
  EXPECT_NE(Queries()[0].find("NODECODE = '00'' OR ''1''=''1'"), std::string::npos);
}

TEST_F(MemberAgentTest, AnHttpsAddressIsUsedAsGiven) {
  ws.Server().Exec("DELETE FROM ZEK_SOAPSERVER_ADDRESS");
  AddSoapAddress("01", "G", "https://127.0.0.1:1/services/TicketManage");
  auto agent = MemberSysAgentIntf();
  EXPECT_EQ(_MemberSysSoapURL_WBN, "https://127.0.0.1:1/services/TicketManage");
  // A plain EXPECT_THROW could not look at the message, which must name the address that was
  // tried.
  try {
    agent->GetSurplus("1");
    FAIL() << "no exception";
  } catch (const ESOAPError& e) {
    EXPECT_NE(std::string(e.what()).find("https://127.0.0.1:1/"), std::string::npos) << e.what();
  }
}

TEST_F(MemberAgentTest, TheLookUpUsesTheContextTakenWhenThePackageLoaded) {
  test::LogIn("0002");  // a later login; the package keeps its load-time copy
  MemberSysAgentIntf();
  EXPECT_NE(Queries()[0].find("NODECODE = '01'"), std::string::npos);
}

TEST_F(MemberAgentTest, APackageLoadedBeforeTheLoginTakesTheLoginForTheLookUp) {
  // Here the package is loaded with no login in its context, so the look-up has to take the login
  // made later. In the test above the load-time copy already had a login and wins.
  test::LogOut();
  ReloadPackage();
  test::LogIn("01", "LATE");
  MemberSysAgentIntf();
  EXPECT_EQ(_MemberSysSoapURL_WBN, server.Url());
  EXPECT_EQ(Contexts().at(0), ContextText("01", "LATE"));
}

// ---- member search ----

TEST_F(MemberAgentTest, SearchSendsTheSevenFieldsOrEmptyTexts) {
  server.SetReturn("getUserInfo2",
                   "<data><dataitem memberID=\"3\" memberName=\"赵六\" memberValid=\"1\" certificateType=\"01\"/>"
                   "<dataitem memberID=\"4\"/></data>");
  TQueryUserInfoConditionRecord_WBN condition;
  condition.memberID = "3";
  condition.memberNum = "C3";
  condition.memberName = "赵六";
  condition.certificate = {"01", "身份证", 0};
  condition.certificateNum = "110";
  condition.phoneNum = "010";
  condition.mobileNum = "139";
  auto agent = MemberSysAgentIntf();

  // The fields stay filled in while the flags are all set, which shows that a flag overrides its
  // value: seven empty texts are sent.
  condition.IsEmpty.fill(true);
  auto none = agent->GetUserInfo(condition);
  // The flags follow the order of the fields sent. Numbers 2, 5 and 7 are set, so memberNum,
  // certificateNum and mobileNum go out empty and the other four keep their values; the
  // certificate travels as its code 01, not its name.
  condition.IsEmpty = {false, true, false, false, true, false, true};
  auto some = agent->GetUserInfo(condition);

  auto calls = server.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Operation, "getUserInfo2");
  EXPECT_EQ(ParamValues(calls[0]), std::vector<std::string>(7, ""));
  EXPECT_EQ(ParamValues(calls[1]), (std::vector<std::string>{"3", "", "赵六", "01", "", "010", ""}));

  // The same answer twice gives two lists with the same members.
  ASSERT_EQ(none->Count(), 2);
  ASSERT_EQ(some->Count(), 2);
  // Each search builds its own member objects, so one result list does not share them with
  // another.
  EXPECT_NE(none->Items(0), some->Items(0));
  EXPECT_EQ(some->Items(0)->memberName, "赵六");
  EXPECT_TRUE(some->Items(0)->memberValid);
  // The answer carries only certificateType 01; the name has to be found from that code.
  EXPECT_EQ(some->Items(0)->certificate.Name, "身份证");
  // Find gives the position in the list, counted from 0, so the second member is at 1.
  EXPECT_EQ(some->Find("4"), 1);
}

TEST_F(MemberAgentTest, SearchErrorsReachTheCaller) {
  auto agent = MemberSysAgentIntf();
  TQueryUserInfoConditionRecord_WBN condition;
  server.SetMode(TAnswerMode::Fault, "会员系统维护中");
  EXPECT_THROW(agent->GetUserInfo(condition), ESOAPFault);
  server.SetMode(TAnswerMode::Plain);
  // Well-formed XML with a root other than data is an error, not an empty result.
  server.SetReturn("getUserInfo2", "<result/>");
  EXPECT_THROW(agent->GetUserInfo(condition), std::runtime_error);
  server.SetMode(TAnswerMode::Pretty);
  // The line breaks and blanks between the elements must not be counted as members.
  server.SetReturn("getUserInfo2", "<data>\n  <dataitem memberID=\"1\"/>\n</data>\n");
  EXPECT_EQ(agent->GetUserInfo(condition)->Count(), 1);
}

TEST_F(MemberAgentTest, CardQueriesBindTheAnswer) {
  server.SetMode(TAnswerMode::MultiRef);
  server.SetReturn("getSurplus", "<data><dataitem memberNum=\"C1\" surplusCount=\"4\"/></data>");
  server.SetReturn("getSurplusByImage", "<data><dataitem Base64Image=\"QUJD\" sImageType=\"png\"/></data>");
  server.SetReturn("getMemberInfo", "<data><dataitem memberName=\"钱七\"/><book><status>2</status></book></data>");
  auto agent = MemberSysAgentIntf();
  EXPECT_EQ(agent->GetSurplus("C1")->Dataitem()->Get_SurplusCount(), "4");
  EXPECT_EQ(agent->getSurplusByImage("C1")->Dataitem()->Get_SImageType(), "png");
  auto info = agent->getMemberInfo("C1");
  EXPECT_EQ(info->Dataitem()->Get_MemberName(), "钱七");
  EXPECT_EQ(info->Book()->Get_Status(), "2");
  auto calls = server.Calls();
  ASSERT_EQ(calls.size(), 3u);
  // The two card queries name the same card number differently, and the service binds by these
  // names.
  EXPECT_EQ(calls[0].Params[0].Name, "memberNum");
  EXPECT_EQ(calls[1].Params[0].Name, "strMemberNum");
  EXPECT_EQ(calls[2].Operation, "getMemberInfo");
  server.SetMode(TAnswerMode::NonXml, "Bad Gateway");
  EXPECT_THROW(agent->GetSurplus("C1"), ESOAPError);
}

// ---- purchase posting and the receipt program ----

class PurchasePostTest : public MemberAgentTest {
protected:
  void SetUp() override {
    MemberAgentTest::SetUp();
    line = {"A", "100", "2", "200"};
    tickets.Add(&line);
    purchase.MC_OrderCode = "O-1";
    // The ampersand and the quotes have to be escaped in the posted XML attribute, which
    // PostAndPrintFlags checks.
    purchase.MC_UserName = "张三 & \"李四\"";
    purchase.TicketList = &tickets;
  }
  // tickets takes the address of line, and purchase that of tickets. Declared in this order they
  // are destroyed in reverse, so no pointer outlives its target.
  TTicketInfoRecord_HOTQ line;
  TTicketInfoRecordList_HOTQ tickets;
  TMemberInfoRecord_HOTQ purchase;
};

// One row of the flag table: the two flags passed to ComsumeInfoPost, the state of the service and
// of the print program, and what must follow.
struct PostCase {
  const char* name;
  bool post;
  bool print;
  const char* serviceAnswer;  // nullptr: the service answers with a Fault
  bool printAppInstalled;
  bool expectedResult;
  bool expectServiceCall;
  bool expectPrintStart;
  const char* expectedWarning;  // nullptr: none
};

constexpr const char* kPostWarning = "会员购票信息保存失败!，请与管理员联系";
constexpr const char* kPrintWarning = "会员小票打印程序 MemberPrint_hotq/PrintApp.exe 未能启动，小票未打印，请与管理员联系";

TEST_F(PurchasePostTest, PostAndPrintFlags) {
  // Printing starts only when no post was asked for or the post was accepted. A refusal (answer 0)
  // returns false with no warning, while a failed call returns false with one. A missing print
  // program makes a print-only call return false, but after an accepted post the result stays
  // true.
  const PostCase cases[] = {
      {"print only", false, true, "1", true, true, false, true, nullptr},
      {"post accepted and print", true, true, "1", true, true, true, true, nullptr},
      {"post refused", true, true, "0", true, false, true, false, nullptr},
      {"neither", false, false, "1", true, true, false, false, nullptr},
      {"post fails", true, true, nullptr, true, false, true, false, kPostWarning},
      {"print program missing", false, true, "1", false, false, false, false, kPrintWarning},
      {"post accepted, no print", true, false, "1", true, true, true, false, nullptr},
      // The post stands: only the receipt program's own warning, and true.
      {"post accepted, print program missing", true, true, "1", false, true, true, false, kPrintWarning},
      {"post refused, print program missing", true, true, "0", false, false, true, false, nullptr},
      {"post fails, print program missing", true, true, nullptr, false, false, true, false, kPostWarning},
  };
  auto agent = MemberSysAgentIntf();
  for (const PostCase& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearCalls();
    ws.Messages().Clear();
    // Leftovers of the previous case would pass for results of this one: WaitForPrintLog returns
    // as soon as the log exists, and the Print.xml check only asks whether the file is there.
    std::filesystem::remove(PrintLog());
    std::filesystem::remove(PrintFolder() / "Print.xml");
    std::filesystem::remove(PrintFolder() / "PrintApp.exe");
    if (c.printAppInstalled) InstallPrintApp();
    if (c.serviceAnswer) {
      server.SetMode(TAnswerMode::Plain);
      server.SetReturn("ComsumeInfoPost", c.serviceAnswer);
    } else {
      server.SetMode(TAnswerMode::Http500Fault, "posting failed");
    }

    EXPECT_EQ(agent->ComsumeInfoPost(purchase, c.post, c.print), c.expectedResult);

    EXPECT_TRUE(std::filesystem::exists(PrintFolder() / "Print.xml")) << "the receipt is always written";
    const auto calls = server.Calls();
    EXPECT_EQ(calls.size(), c.expectServiceCall ? 1u : 0u);
    if (!calls.empty()) {
      EXPECT_EQ(calls[0].Operation, "ComsumeInfoPost");
      ASSERT_EQ(calls[0].Params.size(), 1u);
      EXPECT_EQ(calls[0].Params[0].Name, "sConsumeInfo");
      // rfind with start position 0 can match only at the beginning, so this is a prefix test.
      EXPECT_EQ(calls[0].Params[0].Value.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><MemberConsume ", 0), 0u);
      EXPECT_NE(calls[0].Params[0].Value.find("MC_UserName=\"张三 &amp; &quot;李四&quot;\""), std::string::npos);
    }
    if (c.expectPrintStart) {
      // The program runs on its own, so its record is waited for. The script copies Print.xml
      // first and renames the log last, so once the log exists both files are complete.
      const std::string log = WaitForPrintLog();
      EXPECT_EQ(log, "argc=1\narg=-h\ncwd=" + PrintFolder().string() + "\n");
      EXPECT_EQ(ReadWholeFile(Home() / "printapp.xml"), ReadWholeFile(PrintFolder() / "Print.xml"));
    } else if (c.printAppInstalled) {
      // Nothing signals that a program was not started, so this spends the full 300 ms; the limit
      // is short to keep the table quick.
      EXPECT_EQ(WaitForPrintLog(std::chrono::milliseconds(300)), "") << "the print program was started";
    }
    if (c.expectedWarning) {
      EXPECT_EQ(Warnings(), (std::vector<std::pair<std::string, std::string>>{{c.expectedWarning, "警告"}}));
    } else {
      EXPECT_TRUE(Warnings().empty());
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Home() / "pwned")) << "no shell saw the folder name";
}

TEST_F(PurchasePostTest, AReceiptThatCannotBeWrittenRaisesBeforeAnythingIsPosted) {
  auto agent = MemberSysAgentIntf();
  InstallPrintApp();
  // Moves the folder away with the program in it, so Print.xml has nowhere to go. The receipt is
  // written before the post, so the failure must leave the service uncalled.
  std::filesystem::rename(PrintFolder(), Home() / "elsewhere");
  EXPECT_ANY_THROW(agent->ComsumeInfoPost(purchase, true, true));
  EXPECT_TRUE(server.Calls().empty());
  EXPECT_TRUE(Warnings().empty());
}

}  // namespace
}  // namespace zek
