#pragma once
// The member web service `TicketManage` as the client sees it: the port type, the HTTP SOAP
// client that carries its calls (SOAP 1.1, RPC style, encoded xsd:string parameters, UTF-8)
// and the factory GetTicketManage.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zek {

// The member service fixes two values the client needs; both are settings of
// ZEKWBNCLIENT.LIC in the program folder (the file that also holds the address type):
//   [WSDLCONFIGURE]
//   NAMESPACE=urn:TicketManage   ; target namespace of the calls
//   DEFAULTHOST=localhost:8001   ; host[:port] of GetTicketManage's default address
//   TIMEOUT=30                   ; seconds one whole exchange (connect, send, answer) may take
// A missing file, key or empty value gives the default below.
inline constexpr const char* kTicketManageSettingsFile = "ZEKWBNCLIENT.LIC";
inline constexpr const char* kTicketManageSettingsSection = "WSDLCONFIGURE";
inline constexpr const char* kTicketManageNamespace = "urn:TicketManage";
inline constexpr const char* kTicketManageDefaultHost = "localhost:8001";
inline constexpr long kTicketManageDefaultTimeout = 30;
inline constexpr const char* kTicketManagePath = "/services/TicketManage";
inline constexpr const char* kTicketManageService = "TicketManageService";
inline constexpr const char* kTicketManagePort = "TicketManage";

// The target namespace setting, read anew on every call.
std::string TicketManageNamespace();
// The time-out setting in seconds, read anew on every call; a value that is not a whole
// number from 1 to 3600 gives the default, so a typo never means "wait for ever".
long TicketManageTimeoutSeconds();
// GetTicketManage's default address: "http://" + the DEFAULTHOST setting + kTicketManagePath.
// A host setting that is not a plain host[:port] raises ESOAPError rather than aim the
// client somewhere else.
std::string TicketManageDefaultURL();

// Any failure of a member-service call.
class ESOAPError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The service answered with a SOAP Fault; what() is the server's fault string.
class ESOAPFault : public ESOAPError {
public:
  ESOAPFault(std::string faultCode, std::string faultString, std::string detail);
  const std::string& FaultCode() const { return faultCode_; }
  const std::string& FaultString() const { return faultString_; }
  const std::string& Detail() const { return detail_; }

private:
  std::string faultCode_;
  std::string faultString_;
  std::string detail_;
};

// An HTTP status other than 200 without a SOAP Fault in the body.
class ESOAPHTTPError : public ESOAPError {
public:
  ESOAPHTTPError(long status, std::string body);
  long Status() const { return status_; }
  const std::string& Body() const { return body_; }

private:
  long status_;
  std::string body_;
};

// Port type TicketManage, GUID {29AB1245-9703-082B-5336-A29584C5AEC4}. Parameter names are
// the ones that travel (certficateNum and menberPWD included).
class TicketManage {
public:
  static constexpr const char* IID = "{29AB1245-9703-082B-5336-A29584C5AEC4}";
  virtual ~TicketManage() = default;

  virtual std::string getUserInfo(const std::string& memberID, const std::string& memberNum,
                                  const std::string& memberName, const std::string& certificateType,
                                  const std::string& certficateNum, const std::string& sPhoneNum,
                                  const std::string& sMobileNum) = 0;
  virtual std::string getUserInfo2(const std::string& memberID, const std::string& memberNum,
                                   const std::string& memberName, const std::string& certificateType,
                                   const std::string& certficateNum, const std::string& sPhoneNum,
                                   const std::string& sMobileNum) = 0;
  virtual std::string getSurplus(const std::string& memberNum) = 0;
  virtual std::string ValidMember(const std::string& memberType, const std::string& certificateType,
                                  const std::string& certificateNum, const std::string& memberNum,
                                  const std::string& menberPWD, const std::string& validType) = 0;
  virtual std::string getTokenUserInfo(const std::string& token) = 0;
  virtual std::string getSurplusByImage(const std::string& strMemberNum) = 0;
  virtual std::string SyncOrderData(const std::string& MemberBook) = 0;
  virtual std::string getMemberInfo(const std::string& strMemberNum) = 0;
  virtual std::int32_t ComsumeInfoPost(const std::string& sConsumeInfo) = 0;
};

using TSOAPParams = std::vector<std::pair<std::string, std::string>>;

// The HTTP SOAP client. Its lifetime follows the interface references handed out by
// AsTicketManage (each holds the client).
class THTTPRIO : public std::enable_shared_from_this<THTTPRIO> {
public:
  THTTPRIO();
  ~THTTPRIO();
  THTTPRIO(const THTTPRIO&) = delete;
  THTTPRIO& operator=(const THTTPRIO&) = delete;

  std::string URL;
  std::string WSDLLocation;
  std::string Service;
  std::string Port;
  std::string Namespace;  // TicketManageNamespace() when the client is made
  std::string SOAPAction;  // sent as the quoted SOAPAction header

  // One RPC call: builds the envelope, posts it, reads the answer. Returns the text of the
  // operation's return part. Throws ESOAPFault, ESOAPHTTPError or ESOAPError.
  std::string Invoke(const std::string& operation, const TSOAPParams& params);

  std::shared_ptr<TicketManage> AsTicketManage();

private:
  void* curl_ = nullptr;  // one easy handle, so connections are kept between calls
};

// The request envelope of an RPC call (exposed for the tests and the benchmark).
std::string BuildSOAPRequest(const std::string& nameSpace, const std::string& operation,
                             const TSOAPParams& params);
// The return text of an answer envelope; throws ESOAPFault for a Fault and ESOAPError for
// an answer that is not a SOAP envelope.
std::string ParseSOAPResponse(const std::string& operation, const std::string& body);

// Factory of the port type. An empty address takes TicketManageDefaultURL() (with "?wsdl" when
// useWSDL); a given client is used, otherwise a new one is created.
std::shared_ptr<TicketManage> GetTicketManage(bool useWSDL = false, const std::string& addr = {},
                                              std::shared_ptr<THTTPRIO> HTTPRIO = nullptr);

}  // namespace zek
