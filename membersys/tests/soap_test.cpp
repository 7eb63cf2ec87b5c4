/*
 * Exercises the SOAP client for TicketManage against a local server that records requests and can
 * answer in different shapes. A THTTPRIO holds the address, namespace and WSDL settings, the
 * TicketManage interface made from it sends the calls, and ParseSOAPResponse turns an answer into
 * a string or an exception. GetTicketManage joins these parts and takes defaults from
 * ZEKWBNCLIENT.LIC in the program folder. Tests of the settings therefore create their own folder
 * before making a client, and several pass in a THTTPRIO to inspect what was set on it.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "MemberSoapTestServer.h"
#include "zek/membersys/TicketManage_WSDL.h"
#include "zek/testing/tempfolder.h"

namespace zek {
namespace {

using test::TAnswerMode;
using test::TMemberSoapTestServer;

// The server is declared before port because the port's initializer asks for its URL. It is also
// destroyed after the port.
class SoapTest : public ::testing::Test {
protected:
  TMemberSoapTestServer server;
  std::shared_ptr<TicketManage> port = GetTicketManage(false, server.Url());
};

// One row of the operation table. The names are the parameter names expected on the wire, and the
// test values are built from them too, so call must pass its values in the same order as names.
struct OperationCase {
  std::string operation;
  std::vector<std::string> names;
  std::function<std::string(TicketManage&, const std::vector<std::string>&)> call;
};

// Each value contains its own parameter name and index, so two exchanged arguments are noticed
// even though the parameters share one type.
TEST_F(SoapTest, EveryOperationSendsItsParametersInOrderAsXsdString) {
  // Parameter names are compared letter for letter with what the service receives, so
  // certficateNum and menberPWD have to stay spelled as they are here.
  const std::vector<OperationCase> cases = {
      {"getUserInfo",
       {"memberID", "memberNum", "memberName", "certificateType", "certficateNum", "sPhoneNum", "sMobileNum"},
       [](TicketManage& p, const std::vector<std::string>& v) {
         return p.getUserInfo(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
       }},
      {"getUserInfo2",
       {"memberID", "memberNum", "memberName", "certificateType", "certficateNum", "sPhoneNum", "sMobileNum"},
       [](TicketManage& p, const std::vector<std::string>& v) {
         return p.getUserInfo2(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
       }},
      {"getSurplus", {"memberNum"}, [](TicketManage& p, const std::vector<std::string>& v) { return p.getSurplus(v[0]); }},
      {"ValidMember",
       {"memberType", "certificateType", "certificateNum", "memberNum", "menberPWD", "validType"},
       [](TicketManage& p, const std::vector<std::string>& v) {
         return p.ValidMember(v[0], v[1], v[2], v[3], v[4], v[5]);
       }},
      {"getTokenUserInfo", {"token"},
       [](TicketManage& p, const std::vector<std::string>& v) { return p.getTokenUserInfo(v[0]); }},
      {"getSurplusByImage", {"strMemberNum"},
       [](TicketManage& p, const std::vector<std::string>& v) { return p.getSurplusByImage(v[0]); }},
      {"SyncOrderData", {"MemberBook"},
       [](TicketManage& p, const std::vector<std::string>& v) { return p.SyncOrderData(v[0]); }},
      {"getMemberInfo", {"strMemberNum"},
       [](TicketManage& p, const std::vector<std::string>& v) { return p.getMemberInfo(v[0]); }},
      {"ComsumeInfoPost", {"sConsumeInfo"},
       [](TicketManage& p, const std::vector<std::string>& v) { return std::to_string(p.ComsumeInfoPost(v[0])); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    // Clears the record of the previous operation, so that exactly one call is expected below.
    server.ClearCalls();
    std::vector<std::string> values;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      // Values that need escaping, Chinese text and an empty one travel unchanged.
      values.push_back(i == 1 ? std::string() : c.names[i] + " <&\"'> 张三 " + std::to_string(i));
    }
    // ComsumeInfoPost returns a number, so its answer must be numeric. The others return the text
    // as it is, and markup in it must survive the envelope.
    server.SetReturn(c.operation, c.operation == "ComsumeInfoPost" ? "1" : "<data>" + c.operation + "</data>");
    std::string result = c.call(*port, values);
    EXPECT_EQ(result, c.operation == "ComsumeInfoPost" ? "1" : "<data>" + c.operation + "</data>");

    auto calls = server.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Operation, c.operation);
    EXPECT_EQ(calls[0].Namespace, kTicketManageNamespace);
    // The header is sent as a pair of quotes with nothing between them, not left out.
    EXPECT_EQ(calls[0].SOAPAction, "\"\"");
    EXPECT_NE(calls[0].ContentType.find("text/xml"), std::string::npos);
    ASSERT_EQ(calls[0].Params.size(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(calls[0].Params[i].Name, c.names[i]);
      EXPECT_EQ(calls[0].Params[i].Type, "xsd:string");
      EXPECT_EQ(calls[0].Params[i].Value, values[i]);
    }
  }
}

// The same answers must come back whether the envelope is compact, indented or uses references to
// separate elements. Indentation of the envelope must not leak into a value, while whitespace
// inside a value must remain.
TEST_F(SoapTest, AnswersAreReadAsXmlInEveryShape) {
  // An XML document carried as a string inside another one. Its own &amp; is escaped a second time
  // for transport, and the client must undo just that outer layer.
  const std::string memberList =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data>\n  <dataitem memberID=\"7\" memberName=\"李&amp;四\"/>\n</data>\n";
  for (TAnswerMode mode : {TAnswerMode::Plain, TAnswerMode::Pretty, TAnswerMode::MultiRef}) {
    SCOPED_TRACE(static_cast<int>(mode));
    server.SetMode(mode);
    server.SetReturn("getUserInfo2", memberList);
    EXPECT_EQ(port->getUserInfo2("", "", "", "", "", "", ""), memberList);
    server.SetReturn("getSurplus", "  ");
    EXPECT_EQ(port->getSurplus("1"), "  ") << "whitespace of a string answer is kept";
    server.SetReturn("ComsumeInfoPost", "0");
    // Zero is an ordinary result here and is not turned into an exception.
    EXPECT_EQ(port->ComsumeInfoPost("x"), 0);
  }
}

// Feeds hand-written envelopes directly to the parser, for shapes that need no server.
TEST(SoapResponseTest, NilCdataAndVoidAnswers) {
  // The prefixes e and i are chosen freely, so the parser has to recognize the elements by more
  // than a customary prefix. Body and Envelope are left open, and each case closes them itself.
  const std::string head =
      "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"><e:Body>";
  EXPECT_EQ(ParseSOAPResponse("op", head + "<opResponse><r i:nil=\"true\"/></opResponse></e:Body></e:Envelope>"), "");
  // CDATA and ordinary text in one element are joined in order, and the markup characters inside
  // the CDATA section stay literal.
  EXPECT_EQ(ParseSOAPResponse("op", head + "<opResponse><r><![CDATA[<a&b>]]> tail</r></opResponse></e:Body></e:Envelope>"),
            "<a&b> tail");
  // A response without a return element is a valid void answer and reads as empty. In contrast, a
  // reference to an id that does not exist raises, as does a document that is no envelope.
  EXPECT_EQ(ParseSOAPResponse("op", head + "<opResponse/></e:Body></e:Envelope>"), "");
  EXPECT_THROW(ParseSOAPResponse("op", head + "<opResponse><r href=\"#missing\"/></opResponse></e:Body></e:Envelope>"),
               ESOAPError);
  EXPECT_THROW(ParseSOAPResponse("op", "<data/>"), ESOAPError);
}

// Goes from a proper fault to an answer that is no XML. The exception type tells the caller which
// case it was, and the message keeps the server's own words.
TEST_F(SoapTest, FaultsHttpErrorsAndNonXmlAreClearExceptionsWithTheServersText) {
  server.SetMode(TAnswerMode::Fault, "会员不存在 & <无效>");
  try {
    port->getSurplus("1");
    FAIL() << "no exception";
  } catch (const ESOAPFault& e) {
    EXPECT_STREQ(e.what(), "会员不存在 & <无效>");
    EXPECT_EQ(e.FaultCode(), "soapenv:Server.userException");
    EXPECT_NE(e.Detail().find("<reason>db</reason>"), std::string::npos);
  }

  server.SetMode(TAnswerMode::Http500Fault, "NullPointerException");
  // The inner handler checks the text and throws again, so that EXPECT_THROW can check the type as
  // well. A fault delivered with status 500 must be reported as a fault, not as an HTTP error.
  EXPECT_THROW(
      {
        try {
          port->ComsumeInfoPost("x");
        } catch (const ESOAPFault& e) {
          EXPECT_STREQ(e.what(), "NullPointerException");
          throw;
        }
      },
      ESOAPFault);

  // The same status without a fault in the body gives the HTTP error, which keeps the status code
  // and the body text.
  server.SetMode(TAnswerMode::Http500, "Internal Server Error: database down");
  try {
    port->getMemberInfo("1");
    FAIL() << "no exception";
  } catch (const ESOAPHTTPError& e) {
    EXPECT_EQ(e.Status(), 500);
    EXPECT_NE(std::string(e.what()).find("database down"), std::string::npos);
  }

  // Handlers are tried in order, so the one for ESOAPFault stands first: a fault arriving here
  // must fail the test and not be accepted as a general ESOAPError.
  server.SetMode(TAnswerMode::NonXml, "<html><body>Service Unavailable");
  try {
    port->getUserInfo2("", "", "", "", "", "", "");
    FAIL() << "no exception";
  } catch (const ESOAPFault&) {
    FAIL() << "not a fault";
  } catch (const ESOAPError& e) {
    EXPECT_NE(std::string(e.what()).find("Service Unavailable"), std::string::npos);
  }

  server.SetMode(TAnswerMode::Plain);
  server.SetReturn("ComsumeInfoPost", "OK");
  // The answer "OK" is well-formed SOAP but no number, so converting it raises instead of giving
  // some default result.
  EXPECT_THROW(port->ComsumeInfoPost("x"), ESOAPError);
}

// Covers a client without any address and a client whose address nobody serves.
TEST(SoapClientTest, MissingAddressAndUnreachableServerRaise) {
  auto rio = std::make_shared<THTTPRIO>();
  auto port = rio->AsTicketManage();
  EXPECT_THROW(port->getSurplus("1"), ESOAPError);

  // A port that was just closed: nothing listens there.
  int freePort = 0;
  {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is 0, which makes the system choose a free one. getsockname then
    // tells which it was.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    freePort = ntohs(address.sin_port);
    ::close(fd);
  }
  // The interface was created earlier and follows this change, so the address is read from the
  // THTTPRIO at call time.
  rio->URL = "http://127.0.0.1:" + std::to_string(freePort) + "/services/TicketManage";
  try {
    port->getSurplus("1");
    FAIL() << "no exception";
  } catch (const ESOAPError& e) {
    EXPECT_NE(std::string(e.what()).find(rio->URL), std::string::npos);
  }
}

// A peer that takes the connection and the request and never answers: the whole exchange
// is bounded by the TIMEOUT setting (default 30 s), not only the connect.
TEST(SoapClientTest, ASilentServiceTimesOutByTheSetting) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 4), 0);  // the kernel completes the connection; nobody reads
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/services/TicketManage";

  // Points the program folder at an empty temporary one, so a settings file on the machine cannot
  // influence the result.
  zek::testing::TZEKTempProgramFolder folder;
  EXPECT_EQ(TicketManageTimeoutSeconds(), 30) << "no settings file";
  // Values that are not accepted fall back to the default of 30 instead of being cut to a limit:
  // zero, a negative number, a word, 3601 as too large, and a fraction.
  for (const char* bad : {"0", "-5", "abc", "3601", "1.5"}) {
    folder.Write("ZEKWBNCLIENT.LIC", std::string("[WSDLCONFIGURE]\r\nTIMEOUT=") + bad + "\r\n");
    EXPECT_EQ(TicketManageTimeoutSeconds(), 30) << bad;
  }
  folder.Write("ZEKWBNCLIENT.LIC", "[WSDLCONFIGURE]\r\nTIMEOUT=1\r\n");
  EXPECT_EQ(TicketManageTimeoutSeconds(), 1);

  // Made after the setting was written, so the call is limited to 1 second.
  auto port = GetTicketManage(false, url);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(port->getUserInfo2("1", "", "", "", "", "", ""), ESOAPError);
  // The limit of 20 seconds lies between the setting of 1 and the default of 30. It leaves room
  // for a slow machine and still fails if the default was used.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "the call was not bounded";
  ::close(fd);
}

// An address that names another scheme than HTTP is not sent to (nor read from).
TEST(SoapClientTest, OnlyHttpAddressesAreCalled) {
  const zek::testing::TZEKTempFolder folder("zek-soap");
  // The file holds a marker text. If the client opened the file address, the marker could turn up
  // in the error message, which is checked below.
  folder.Write("local.txt", "secret-of-this-machine");
  const std::string file = folder.File("local.txt");
  auto rio = std::make_shared<THTTPRIO>();
  auto port = rio->AsTicketManage();
  for (const std::string& url : {"file://" + file, std::string("ftp://127.0.0.1:1/services/TicketManage"),
                                 std::string("dict://127.0.0.1:1/x")}) {
    SCOPED_TRACE(url);
    rio->URL = url;
    try {
      port->getSurplus("1");
      FAIL() << "no exception";
    } catch (const ESOAPHTTPError& e) {
      FAIL() << "the address was used: " << e.what();
    } catch (const ESOAPError& e) {
      EXPECT_EQ(std::string(e.what()).find("secret-of-this-machine"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(url), std::string::npos) << e.what();
    }
  }
}

// A program folder of its own (ZEK_HOME) for the settings of ZEKWBNCLIENT.LIC.
class SettingsFolder : public zek::testing::TZEKTempProgramFolder {
public:
  void WriteLic(const std::string& text) const { Write("ZEKWBNCLIENT.LIC", text); }
};

// The first argument decides what an empty address means: false fills in the default service URL,
// true fills in the WSDL location together with the service and port names and leaves the URL
// empty.
TEST(GetTicketManageTest, DefaultAddressAndWsdlSettings) {
  SettingsFolder folder;  // no ZEKWBNCLIENT.LIC: the defaults
  auto rio = std::make_shared<THTTPRIO>();
  auto port = GetTicketManage(false, "", rio);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(rio->URL, "http://localhost:8001/services/TicketManage");
  EXPECT_TRUE(rio->WSDLLocation.empty());

  auto wsdlRio = std::make_shared<THTTPRIO>();
  GetTicketManage(true, "", wsdlRio);
  EXPECT_TRUE(wsdlRio->URL.empty());
  EXPECT_EQ(wsdlRio->WSDLLocation, "http://localhost:8001/services/TicketManage?wsdl");
  EXPECT_EQ(wsdlRio->Service, "TicketManageService");
  EXPECT_EQ(wsdlRio->Port, "TicketManage");
  EXPECT_EQ(wsdlRio->Namespace, "urn:TicketManage");
}

TEST(GetTicketManageTest, NamespaceAndDefaultHostComeFromTheProgramFolder) {
  SettingsFolder folder;
  TMemberSoapTestServer server;
  server.SetReturn("getSurplus", "<data/>");
  const std::string host = server.Url().substr(std::string("http://").size(),
                                               server.Url().find("/services") - std::string("http://").size());
  // Other keys of the file (the address type) stay where they are; case does not matter.
  folder.WriteLic("[WSDLCONFIGURE]\r\nADDRESSTYPE=L\r\nnamespace = urn:Members:Other\r\nDefaultHost=" + host + "\r\n");

  auto rio = std::make_shared<THTTPRIO>();
  auto port = GetTicketManage(false, "", rio);
  EXPECT_EQ(rio->URL, server.Url());
  EXPECT_EQ(port->getSurplus("9"), "<data/>") << "the call went to the configured host";
  const auto calls = server.Calls();
  ASSERT_EQ(calls.size(), 1u);
  // The value contains colons itself and has spaces around its equals sign in the file, and it
  // still arrives whole and trimmed.
  EXPECT_EQ(calls[0].Namespace, "urn:Members:Other");

  auto wsdlRio = std::make_shared<THTTPRIO>();
  GetTicketManage(true, "", wsdlRio);
  EXPECT_EQ(wsdlRio->WSDLLocation, server.Url() + "?wsdl");

  // Empty values and keys under another section give the defaults, and an IPv6 address in brackets
  // is accepted. A host with a path, a user part or a space is refused, since it would change the
  // meaning of the URL built around it.
  const struct {
    const char* lic;
    const char* url;  // nullptr: the setting is refused
    const char* nameSpace;
  } cases[] = {
      {"[WSDLCONFIGURE]\r\nNAMESPACE=\r\nDEFAULTHOST=\r\n", "http://localhost:8001/services/TicketManage",
       "urn:TicketManage"},
      {"[OTHER]\r\nNAMESPACE=urn:x\r\nDEFAULTHOST=x:1\r\n", "http://localhost:8001/services/TicketManage",
       "urn:TicketManage"},
      {"[WSDLCONFIGURE]\r\nDEFAULTHOST=[::1]:8002\r\n", "http://[::1]:8002/services/TicketManage", "urn:TicketManage"},
      {"[WSDLCONFIGURE]\r\nDEFAULTHOST=evil.example/x?y=\r\n", nullptr, "urn:TicketManage"},
      {"[WSDLCONFIGURE]\r\nDEFAULTHOST=user@evil.example\r\n", nullptr, "urn:TicketManage"},
      {"[WSDLCONFIGURE]\r\nDEFAULTHOST=a b\r\n", nullptr, "urn:TicketManage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lic);
    folder.WriteLic(c.lic);
    EXPECT_EQ(TicketManageNamespace(), c.nameSpace);
    // A new THTTPRIO takes the namespace from the settings when it is constructed, so the file
    // must be written first.
    EXPECT_EQ(THTTPRIO().Namespace, c.nameSpace);
    auto client = std::make_shared<THTTPRIO>();
    if (c.url) {
      GetTicketManage(false, "", client);
      EXPECT_EQ(client->URL, c.url);
    } else {
      // A refused host raises when the client is set up, before any call, and does not fall back
      // to localhost.
      EXPECT_THROW(GetTicketManage(false, "", client), ESOAPError);
      // A given address does not read the setting.
      EXPECT_NO_THROW(GetTicketManage(false, "http://127.0.0.1:1/services/TicketManage", client));
      EXPECT_EQ(client->URL, "http://127.0.0.1:1/services/TicketManage");
    }
  }
}

TEST(GetTicketManageTest, WsdlLocationLeadsToTheServicesAddress) {
  TMemberSoapTestServer server;
  server.SetReturn("getSurplus", "<data/>");
  auto rio = std::make_shared<THTTPRIO>();
  std::weak_ptr<THTTPRIO> weak = rio;
  // Moving rio hands over the test's reference, so the returned interface is what keeps the client
  // alive. The weak pointer watches it without extending its life.
  auto port = GetTicketManage(true, server.Url() + "?wsdl", std::move(rio));
  EXPECT_EQ(port->getSurplus("9"), "<data/>");
  {
    // The lock sits in its own block so that this temporary reference is gone before the port is
    // reset. Otherwise the client would not expire.
    const std::shared_ptr<THTTPRIO> held = weak.lock();
    ASSERT_NE(held, nullptr);
    // The URL was not given by the test: it was taken from the WSDL document by the time the call
    // was made.
    EXPECT_EQ(held->URL, server.Url());
  }
  port.reset();
  EXPECT_TRUE(weak.expired()) << "the client lives as long as its interface";
}

}  // namespace
}  // namespace zek
