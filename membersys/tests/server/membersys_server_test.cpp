// The member-system package on the real shell services: the client runtime's login context,
// the SQL pipe over the shell's broker client to the stand-in server, and the shell's
// message boxes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MemberSoapTestServer.h"
#include "zek/membersys/MemberSysShell.h"
#include "zek/membersys/uCoreMemberSys_WBN.h"
#include "zek/server/ZEKTestServer.h"
#include "zek/services/ZEKCAKernel.h"
#include "zek/services/ZEKUIRuntime.h"
#include "zek/ui/message_dialogs.h"

namespace zek {
namespace {

// Reads the schema as raw bytes, so the Chinese names in it reach the server unchanged.
std::string SchemaSql() {
  std::ifstream in(ZEK_MEMBERSYS_SCHEMA_SQL, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Joins real client services to two local servers, one for SQL and one for SOAP. The runtime
// context, the broker client and the package are process-wide, so SetUp and TearDown both reset
// them to keep the tests independent of each other.
class MemberSysOnTheShell : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zek-membersys-shell-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    std::filesystem::create_directories(home / "MemberPrint_hotq");
    setenv("ZEK_HOME", home.c_str(), 1);

    server.Exec(SchemaSql());
    // Must follow the schema, which creates the table. Node 01 is the single node that gets an
    // address, and it points at the local SOAP server.
    server.Exec("DELETE FROM ZEK_SOAPSERVER_ADDRESS;"
                "INSERT INTO ZEK_SOAPSERVER_ADDRESS (NODECODE, ADDRESSTYPE, WSDL_ADDR, SOAP_ADDR) VALUES ('01', 'G', '" +
                soap.Url() + "?wsdl', '" + soap.Url() + "')");
    ZEKBrokerClient().SetHost("127.0.0.1");
    ZEKBrokerClient().SetPort(server.Port());
    SetMemberSysShellHooks({});  // the real services
    ClientRuntime().LoginContext() = TZEKContext();
    // Unloading first drops an agent or table left by an earlier test, and loading then copies the
    // empty context set just above.
    MemberSysPackageFinalize();
    MemberSysPackageInitialize();  // loads before anyone logs in, as in the client
  }
  void TearDown() override {
    // The package is unloaded while the broker client is still connected and the servers are still
    // running.
    MemberSysPackageFinalize();
    ZEKBrokerClient().SetActive(false);
    ClientRuntime().LoginContext() = TZEKContext();
    unsetenv("ZEK_HOME");
    // With an error code passed in, a failed removal is reported there and does not throw out of
    // TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }

  // Writes the login straight into the runtime's context. The package is not told, so it has to
  // pick up the change at its next look-up.
  void LogIn(const std::string& node) {
    TZEKContext& context = ClientRuntime().LoginContext();
    context.SetLoginNodeCode(node);
    context.SetLoginUserCode("U01");
    context.SetWorkingNodeCode(node);
  }

  std::filesystem::path home;
  test::TMemberSoapTestServer soap;
  test::TZEKTestServer server;
};

// Creating the agent triggers the address query under the login just made, and the package's
// context, empty since loading, then equals the runtime's.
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

  // The service sends just the code 02, and the name comes from the certificate table. The test
  // thus joins the SOAP answer with data from the SQL pipe.
  soap.SetReturn("getUserInfo2", "<data><dataitem memberID=\"1\" certificateType=\"02\"/></data>");
  TQueryUserInfoConditionRecord_WBN condition;
  auto members = agent->GetUserInfo(condition);
  ASSERT_EQ(members->Count(), 1);
  EXPECT_EQ(members->First()->certificate.Name, "护照");
}

TEST_F(MemberSysOnTheShell, AFailedPostShowsTheShellsWarning) {
  LogIn("01");
  // Records message boxes instead of showing them, so it must exist before the post fails.
  TZEKMessageSeam messages;
  soap.SetMode(test::TAnswerMode::Http500Fault, "down");
  TMemberInfoRecord_HOTQ purchase;
  // A server fault does not reach the caller as an exception: the method returns false and reports
  // through one message box.
  EXPECT_FALSE(MemberSysAgentIntf()->ComsumeInfoPost(purchase, true, false));
  ASSERT_EQ(messages.Records().size(), 1u);
  EXPECT_EQ(messages.Records()[0].Kind, TZEKMessageKind::Warning);
  EXPECT_EQ(messages.Records()[0].Text, "会员购票信息保存失败!，请与管理员联系");
  EXPECT_EQ(messages.Records()[0].Title, "警告");
}

// A missing address is no error when the agent is made. It surfaces as ESOAPError at the first
// call to the service.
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
