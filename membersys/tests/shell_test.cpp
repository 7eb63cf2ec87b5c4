// The member-system package as the client runs it: loaded through its package descriptor
// before anyone logs in, then a real login on a server that guards every request with its
// session.
#include <gtest/gtest.h>

#include "MemberSoapTestServer.h"
#include "MemberSysFixture.h"
#include "zek/server/ZEKLogin.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"

namespace zek {
namespace {

constexpr const char* kPassword = "member-pw";

class MemberSysOnTheShell : public test::MemberSysFixture {
protected:
  MemberSysOnTheShell()
      : MemberSysFixture([](TZEKAppServerOptions& o) {
          o.login.requireSession = true;
          o.login.loopbackIsRemote = true;  // no way in without a session
        }) {}

  void SetUp() override {
    MemberSysFixture::SetUp();
    ws.Server().Exec("DELETE FROM ZEK_SOAPSERVER_ADDRESS");
    AddSoapAddress("01", "G", soap.Url(), soap.Url() + "?wsdl");
    for (const char* node : {"01", "0002"}) {
      ws.Server().Exec("INSERT INTO ZEK_USER (NODECODE, USERCODE, USERNAME, ZEKPASSWORD) VALUES (" +
                       MemberSysQuoteSql(node) + ", 'U01', '售票员', " +
                       MemberSysQuoteSql(ZEKUserPasswordDigest(node, "U01", kPassword)) + ")");
    }
    test::LogOut();
    // Loaded through its descriptor before anyone logs in, as the client does.
    MemberSysPackageFinalize();
    packages = std::make_unique<TZEKPackageScope>(std::vector<TZEKPackage>{ZEKCoreMemberSys_WBN_Package()});
  }
  void TearDown() override {
    packages.reset();
    MemberSysFixture::TearDown();
  }

  // A login as the shell makes it: the runtime's context, then every package's after-login.
  void LogIn(const std::string& node) { ws.LogIn("U01", kPassword, node); }

  std::unique_ptr<TZEKPackageScope> packages;

  test::TMemberSoapTestServer soap;
};

TEST_F(MemberSysOnTheShell, AddressAndCertificateTypesComeThroughTheSqlPipe) {
  LogIn("01");
  auto agent = MemberSysAgentIntf();
  EXPECT_EQ(_MemberSysSoapURL_WBN, soap.Url());
  EXPECT_EQ(_MemberSysWSDLURL_WBN, soap.Url() + "?wsdl");
  EXPECT_EQ(MemberSysPackageContext(), ClientRuntime().LoginContext().AsString());

  const auto& types = _GetCertificateTypeInfoArr_WBN();
  ASSERT_EQ(types.size(), 5u);
  EXPECT_EQ(types[0].Code, "01");
  EXPECT_EQ(types[0].Name, "身份证");
  EXPECT_EQ(types[4].Code, "99");

  soap.SetReturn("getUserInfo2", "<data><dataitem memberID=\"1\" certificateType=\"02\"/></data>");
  TQueryUserInfoConditionRecord_WBN condition;
  auto members = agent->GetUserInfo(condition);
  ASSERT_EQ(members->Count(), 1);
  EXPECT_EQ(members->First()->certificate.Name, "护照");
}

TEST_F(MemberSysOnTheShell, WithoutALoginTheServerRefusesTheLookUp) {
  try {
    MemberSysAgentIntf();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), kNoSessionMessage);
  }
  LogIn("01");
  MemberSysAgentIntf();
  EXPECT_EQ(_MemberSysSoapURL_WBN, soap.Url()) << "a failed look-up is tried again after the login";
}

TEST_F(MemberSysOnTheShell, AFailedPostShowsTheShellsWarning) {
  LogIn("01");
  TZEKMessageSeam messages;
  soap.SetMode(test::TAnswerMode::Http500Fault, "down");
  TMemberInfoRecord_HOTQ purchase;
  EXPECT_FALSE(MemberSysAgentIntf()->ComsumeInfoPost(purchase, true, false));
  ASSERT_EQ(messages.Records().size(), 1u);
  EXPECT_EQ(messages.Records()[0].Kind, TZEKMessageKind::Warning);
  EXPECT_EQ(messages.Records()[0].Text, "会员购票信息保存失败!，请与管理员联系");
  EXPECT_EQ(messages.Records()[0].Title, "警告");
}

TEST_F(MemberSysOnTheShell, ALaterLoginIsThePackagesNewContext) {
  LogIn("01");
  MemberSysAgentIntf();
  EXPECT_EQ(_MemberSysSoapURL_WBN, soap.Url());
  // Another user on another node logs in on the same workstation, the package stays loaded.
  LogIn("0002");
  EXPECT_EQ(MemberSysPackageContext(), ClientRuntime().LoginContext().AsString());
  MemberSysAgentIntf();  // the server takes the new user's context
  EXPECT_TRUE(_MemberSysSoapURL_WBN.empty()) << "the address of the first node is not kept";
  EXPECT_TRUE(_GetCertificateTypeInfoArr_WBN().empty());
}

TEST_F(MemberSysOnTheShell, AnotherNodeWithoutAddressGivesAnAgentWithoutURL) {
  LogIn("0002");
  auto agent = MemberSysAgentIntf();
  EXPECT_TRUE(_MemberSysSoapURL_WBN.empty());
  EXPECT_TRUE(_GetCertificateTypeInfoArr_WBN().empty());
  TQueryUserInfoConditionRecord_WBN condition;
  EXPECT_THROW(agent->GetUserInfo(condition), ESOAPError);
}

}  // namespace
}  // namespace zek
