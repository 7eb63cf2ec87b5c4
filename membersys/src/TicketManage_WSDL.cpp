/*
 * A SOAP 1.1 client for the TicketManage service, built on libcurl and pugixml. GetTicketManage
 * sets up a THTTPRIO and returns a proxy whose methods each turn into one THTTPRIO::Invoke. Invoke
 * finds the address (through the WSDL document if need be), builds the request, posts it and
 * unpacks the answer to plain text. Host, namespace and timeout come from a settings file with
 * built-in defaults. Failures leave as exceptions: ESOAPFault for a fault sent by the service,
 * ESOAPHTTPError for another bad status, ESOAPError for the rest.
 */
#include "zek/membersys/TicketManage_WSDL.h"

#include "zek/foundation/cp936text.h"

#include <curl/curl.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>

#include "zek/files/inifile.h"
#include "zek/files/programfolder.h"

namespace zek {

namespace {

// These go into requests only. Answers are matched by local name, so the prefixes a server picks
// do not matter.
constexpr const char* kEnvelopeNS = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kEncodingNS = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* kSchemaNS = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kInstanceNS = "http://www.w3.org/2001/XMLSchema-instance";

// Longest piece of a server's answer quoted in an error message.
constexpr std::size_t kQuotedAnswerLimit = 2000;

// curl_global_init has to run before any handle is made; call_once makes concurrent first users
// wait until it is done.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// "SOAP-ENV:Body" gives "Body", and a name without a colon is returned whole. The view points into
// the given name, so it lives no longer than the document that holds it.
std::string_view LocalName(const char* name) {
  std::string_view n(name);
  auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// An empty localName accepts the first element of any name. A null node has no children and gives
// a null node back, so calls can be chained without checks in between.
pugi::xml_node FirstChildElement(pugi::xml_node node, std::string_view localName = {}) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (localName.empty() || LocalName(child.name()) == localName) return child;
  }
  return {};
}

pugi::xml_attribute AttributeByLocalName(pugi::xml_node node, std::string_view localName) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    if (LocalName(a.name()) == localName) return a;
  }
  return {};
}

// Character data of an element: its text and CDATA children joined.
std::string ElementText(pugi::xml_node node) {
  std::string text;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    // Looks at direct children only; text inside nested elements is left out.
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  }
  return text;
}

std::string Quoted(const std::string& answer) {
  if (answer.size() <= kQuotedAnswerLimit) return answer;
  return answer.substr(0, kQuotedAnswerLimit) + "...";
}

// Depth-first search in document order: each element is tested before its own descendants, and the
// first match ends the search.
pugi::xml_node FindById(pugi::xml_node scope, std::string_view id) {
  for (pugi::xml_node child = scope.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    pugi::xml_attribute a = child.attribute("id");
    if (a && id == a.value()) return child;
    if (pugi::xml_node found = FindById(child, id)) return found;
  }
  return {};
}

// The body is a handle into doc, so the two are kept together; nodes taken from body must not be
// used after this struct is gone.
struct ParsedEnvelope {
  pugi::xml_document doc;
  pugi::xml_node body;
  bool ok = false;
};

void ParseEnvelope(const std::string& text, ParsedEnvelope& out) {
  // parse_ws_pcdata keeps text made of whitespace only, so a result of one blank comes back as
  // that blank and not as empty. It also leaves whitespace nodes between elements, which is why
  // the searches check for node_element.
  pugi::xml_parse_result r =
      out.doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  // On each early return ok stays false, which is how callers learn that the text is not XML, has
  // another root or has no Body.
  if (!r) return;
  pugi::xml_node envelope = FirstChildElement(out.doc);
  if (!envelope || LocalName(envelope.name()) != "Envelope") return;
  out.body = FirstChildElement(envelope, "Body");
  out.ok = static_cast<bool>(out.body);
}

// Copies the fault into strings before throwing, because the nodes die with the caller's document
// as the stack unwinds. The detail is kept as raw XML, its own tag included.
[[noreturn]] void ThrowFault(pugi::xml_node fault) {
  std::string code = ElementText(FirstChildElement(fault, "faultcode"));
  std::string text = ElementText(FirstChildElement(fault, "faultstring"));
  pugi::xml_node detailNode = FirstChildElement(fault, "detail");
  std::ostringstream detail;
  if (detailNode) detailNode.print(detail, "", pugi::format_raw);
  throw ESOAPFault(code, text, detail.str());
}

// libcurl may call this many times for one answer. Returning anything but the number of bytes
// offered would make it abort the transfer.
size_t AppendToString(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// libcurl does not copy the header list, so it has to outlive the transfer; the destructor frees
// it on the error path as well. A GET leaves the list null, which curl_slist_free_all accepts.
struct CurlHeaders {
  curl_slist* list = nullptr;
  ~CurlHeaders() { curl_slist_free_all(list); }
  void Add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// One HTTP exchange on the given handle. GET when body is null.
std::string HttpExchange(CURL* curl, const std::string& url, const std::string* body,
                         const std::string& soapAction, long& status) {
  // The handle is reused between calls. The reset clears the POST settings of an earlier exchange
  // and its pointers to locals that no longer exist, while open connections are kept for reuse.
  curl_easy_reset(curl);
  char errorText[CURL_ERROR_SIZE] = {};
  std::string answer;
  CurlHeaders headers;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeouts, which would be a problem in a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A member server that is down, or takes the request and never answers, must not hold
  // the window: the whole exchange is bounded, not only the connect.
  const long timeout = TicketManageTimeoutSeconds();
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
  // This limit includes the connect. With 30 seconds set, a connect that takes 10 leaves 20 for
  // sending and receiving.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendToString);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "ZEKCoreMemberSys_WBN");
  // The service is spoken to over HTTP only; a WSDL document may also be a local file.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, body != nullptr ? "http,https" : "http,https,file");
  if (body != nullptr) {
    headers.Add("Content-Type: text/xml; charset=utf-8");
    // The value is quoted even when soapAction is empty, so the header is sent in any case; SOAP
    // 1.1 over HTTP requires it.
    headers.Add("SOAPAction: \"" + soapAction + "\"");
    // A header name with nothing after the colon removes libcurl's own "Expect: 100-continue", so
    // a larger body is sent without first waiting for the server's consent.
    headers.Add("Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps only this pointer, so body must stay unchanged until the transfer ends. The
    // explicit size below saves it from measuring the text with strlen.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) {
    // The buffer holds the more specific message when libcurl filled it; otherwise the general
    // text for the code is used.
    std::string reason = errorText[0] != '\0' ? errorText : curl_easy_strerror(rc);
    throw ESOAPError("Member service at \"" + url + "\" not reached: " + reason);
  }
  status = 0;
  // An HTTP error status is not a libcurl error here, so the answer is returned along with it and
  // the caller has to check status.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return answer;
}

// Reads the SOAP address of the configured service and port from a WSDL document.
std::string EndpointFromWSDL(const std::string& wsdl, const std::string& service,
                             const std::string& port) {
  pugi::xml_document doc;
  if (!doc.load_buffer(wsdl.data(), wsdl.size())) {
    throw ESOAPError("The WSDL document of the member service is not XML: " + Quoted(wsdl));
  }
  pugi::xml_node definitions = FirstChildElement(doc, "definitions");
  for (pugi::xml_node s = definitions.first_child(); s; s = s.next_sibling()) {
    // An empty service name accepts any service; the port test below works the same way.
    if (LocalName(s.name()) != "service" || (!service.empty() && service != s.attribute("name").value()))
      continue;
    for (pugi::xml_node p = s.first_child(); p; p = p.next_sibling()) {
      if (LocalName(p.name()) != "port" || (!port.empty() && port != p.attribute("name").value()))
        continue;
      // Matched by local name, so the binding prefix is ignored. A matching port without an
      // address is passed over and the search goes on; an address without a location gives an
      // empty string, which Invoke then reports as no address.
      if (pugi::xml_node address = FirstChildElement(p, "address")) return address.attribute("location").value();
    }
  }
  throw ESOAPError("The WSDL document has no address for service \"" + service + "\", port \"" + port +
                   "\"");
}

// Maps each operation to a THTTPRIO::Invoke call. The operation and part names in quotes go out as
// XML element names, so their spelling, such as "menberPWD" or "certficateNum", is part of the
// request and must not be tidied up.
class TTicketManageProxy final : public TicketManage {
public:
  explicit TTicketManageProxy(std::shared_ptr<THTTPRIO> rio) : rio_(std::move(rio)) {}

  std::string getUserInfo(const std::string& memberID, const std::string& memberNum,
                          const std::string& memberName, const std::string& certificateType,
                          const std::string& certficateNum, const std::string& sPhoneNum,
                          const std::string& sMobileNum) override {
    return InvokeUserInfo("getUserInfo", memberID, memberNum, memberName, certificateType, certficateNum, sPhoneNum,
                          sMobileNum);
  }
  std::string getUserInfo2(const std::string& memberID, const std::string& memberNum,
                           const std::string& memberName, const std::string& certificateType,
                           const std::string& certficateNum, const std::string& sPhoneNum,
                           const std::string& sMobileNum) override {
    return InvokeUserInfo("getUserInfo2", memberID, memberNum, memberName, certificateType, certficateNum, sPhoneNum,
                          sMobileNum);
  }
  std::string getSurplus(const std::string& memberNum) override {
    return rio_->Invoke("getSurplus", {{"memberNum", memberNum}});
  }
  std::string ValidMember(const std::string& memberType, const std::string& certificateType,
                          const std::string& certificateNum, const std::string& memberNum,
                          const std::string& menberPWD, const std::string& validType) override {
    return rio_->Invoke("ValidMember", {{"memberType", memberType},
                                        {"certificateType", certificateType},
                                        {"certificateNum", certificateNum},
                                        {"memberNum", memberNum},
                                        {"menberPWD", menberPWD},
                                        {"validType", validType}});
  }
  std::string getTokenUserInfo(const std::string& token) override {
    return rio_->Invoke("getTokenUserInfo", {{"token", token}});
  }
  std::string getSurplusByImage(const std::string& strMemberNum) override {
    return rio_->Invoke("getSurplusByImage", {{"strMemberNum", strMemberNum}});
  }
  std::string SyncOrderData(const std::string& MemberBook) override {
    return rio_->Invoke("SyncOrderData", {{"MemberBook", MemberBook}});
  }
  std::string getMemberInfo(const std::string& strMemberNum) override {
    return rio_->Invoke("getMemberInfo", {{"strMemberNum", strMemberNum}});
  }
  std::int32_t ComsumeInfoPost(const std::string& sConsumeInfo) override {
    std::string text = rio_->Invoke("ComsumeInfoPost", {{"sConsumeInfo", sConsumeInfo}});
    const std::string trimmed = ZEKTrimWhitespace(text);
    // strtol sets errno on overflow but does not clear it, so an older value would look like an
    // overflow here.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(trimmed.c_str(), &end, 10);
    // The whole trimmed text must be a number: " 12 " gives 12, while "12a" stops at the 'a' and
    // throws, as does an empty answer. 3000000000 is above INT32_MAX; the range test catches it
    // where long has 64 bits, ERANGE where it has 32.
    if (trimmed.empty() || end == nullptr || *end != '\0' || errno == ERANGE || value < INT32_MIN ||
        value > INT32_MAX) {
      throw ESOAPError("ComsumeInfoPost: the member service answered \"" + Quoted(text) +
                       "\", not an integer");
    }
    return static_cast<std::int32_t>(value);
  }

private:
  // getUserInfo and getUserInfo2 take the same parts under the same names.
  std::string InvokeUserInfo(const char* operation, const std::string& memberID, const std::string& memberNum,
                             const std::string& memberName, const std::string& certificateType,
                             const std::string& certficateNum, const std::string& sPhoneNum,
                             const std::string& sMobileNum) {
    return rio_->Invoke(operation, {{"memberID", memberID},
                                    {"memberNum", memberNum},
                                    {"memberName", memberName},
                                    {"certificateType", certificateType},
                                    {"certficateNum", certficateNum},
                                    {"sPhoneNum", sPhoneNum},
                                    {"sMobileNum", sMobileNum}});
  }

  // Shared ownership keeps the connection object alive as long as a proxy exists, even if the
  // caller drops its own pointer.
  std::shared_ptr<THTTPRIO> rio_;
};

}  // namespace

// The base class is initialised first, so it reads faultCode and faultString before the members
// move them away.
ESOAPFault::ESOAPFault(std::string faultCode, std::string faultString, std::string detail)
    : ESOAPError(faultString.empty() ? "SOAP Fault " + faultCode : faultString),
      faultCode_(std::move(faultCode)),
      faultString_(std::move(faultString)),
      detail_(std::move(detail)) {}

// Here too the message quotes body before it is moved. The message is cut to the quoting limit,
// while body_ keeps the full answer.
ESOAPHTTPError::ESOAPHTTPError(long status, std::string body)
    : ESOAPError("Member service HTTP error " + std::to_string(status) + ": " + Quoted(body)),
      status_(status),
      body_(std::move(body)) {}

namespace {

std::string TicketManageSetting(const char* key, const char* defaultValue) {
  const std::string value =
      TZEKIniFile(ProgramPath(kTicketManageSettingsFile)).ReadString(kTicketManageSettingsSection, key, defaultValue);
  // A key that is present but empty counts as absent and falls back to the default.
  return value.empty() ? defaultValue : value;
}

}  // namespace

std::string TicketManageNamespace() { return TicketManageSetting("NAMESPACE", kTicketManageNamespace); }

long TicketManageTimeoutSeconds() {
  const std::string text = TicketManageSetting("TIMEOUT", "");
  long seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The text must be a whole number from 1 to 3600. "30" is taken; "30s" leaves end short of the
  // text's end, "0" and "3601" are out of range, and a number too large for long sets ec. All of
  // these give the default instead of an error.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > 3600)
    return kTicketManageDefaultTimeout;
  return seconds;
}

std::string TicketManageDefaultURL() {
  const std::string host = TicketManageSetting("DEFAULTHOST", kTicketManageDefaultHost);
  // Letters, digits, '.', '-', ':' and IPv6 brackets only: no user part, path or query
  // can ride in on the setting.
  for (const char c : host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == ':' || c == '[' || c == ']';
    if (!plain) {
      throw ESOAPError(std::string("The member service's host in ") + kTicketManageSettingsFile + " [" +
                       kTicketManageSettingsSection + "] DEFAULTHOST is not a host[:port]: \"" + host + "\"");
    }
  }
  return "http://" + host + kTicketManagePath;
}

THTTPRIO::THTTPRIO() : Namespace(TicketManageNamespace()) {
  // Has to precede curl_easy_init below.
  InitCurlOnce();
  curl_ = curl_easy_init();
  if (curl_ == nullptr) throw ESOAPError("Cannot create an HTTP client");
}

THTTPRIO::~THTTPRIO() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

// Builds an RPC-style call: the operation element carries the service namespace under the prefix
// NS1, and its parameters are unprefixed children in the order given.
std::string BuildSOAPRequest(const std::string& nameSpace, const std::string& operation,
                             const TSOAPParams& params) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node envelope = doc.append_child("SOAP-ENV:Envelope");
  envelope.append_attribute("xmlns:SOAP-ENV") = kEnvelopeNS;
  envelope.append_attribute("xmlns:xsd") = kSchemaNS;
  envelope.append_attribute("xmlns:xsi") = kInstanceNS;
  envelope.append_attribute("xmlns:SOAP-ENC") = kEncodingNS;
  pugi::xml_node body = envelope.append_child("SOAP-ENV:Body");
  body.append_attribute("SOAP-ENV:encodingStyle") = kEncodingNS;
  pugi::xml_node call = body.append_child(("NS1:" + operation).c_str());
  call.append_attribute("xmlns:NS1") = nameSpace.c_str();
  for (const auto& [name, value] : params) {
    pugi::xml_node p = call.append_child(name.c_str());
    p.append_attribute("xsi:type") = "xsd:string";
    // pugixml escapes '<' and '&' on saving, so a value that is itself an XML document, as
    // SyncOrderData may pass, arrives as text and not as child elements.
    p.append_child(pugi::node_pcdata).set_value(value.c_str());
  }
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

// Unpacks the answer in steps: envelope, fault, response element, its first child as the result,
// then any references, then nil. Void, nil and empty results all come back as an empty string, so
// the caller cannot tell them apart.
std::string ParseSOAPResponse(const std::string& operation, const std::string& bodyText) {
  ParsedEnvelope parsed;
  ParseEnvelope(bodyText, parsed);
  if (!parsed.ok) {
    throw ESOAPError(operation + ": the member service's answer is not a SOAP envelope: " +
                     Quoted(bodyText));
  }
  // Checked here as well as in Invoke, because a server may send a fault with status 200.
  if (pugi::xml_node fault = FirstChildElement(parsed.body, "Fault")) ThrowFault(fault);

  // The response element is the first body child that is not an out-of-line multiRef value.
  pugi::xml_node response;
  for (pugi::xml_node child = parsed.body.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && LocalName(child.name()) != "multiRef") {
      response = child;
      break;
    }
  }
  if (!response) throw ESOAPError(operation + ": the member service's answer has no response element");
  pugi::xml_node part = FirstChildElement(response);
  if (!part) return {};  // a void answer
  // A result may only point to its value: href "#id0" leads to the element with id "id0", which
  // may point on in turn. The limit of 8 ends the loop when references form a circle; the element
  // reached by then is used as it stands.
  for (int hops = 0; hops < 8; ++hops) {
    pugi::xml_attribute href = part.attribute("href");
    if (!href) break;
    std::string_view ref(href.value());
    if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
    // Searches from the envelope, the parent of the body, since the target usually lies beside the
    // response element and not inside it.
    pugi::xml_node target = FindById(parsed.body.parent(), ref);
    if (!target) {
      throw ESOAPError(operation + ": the answer refers to \"" + std::string(href.value()) +
                       "\", which it does not hold");
    }
    part = target;
  }
  pugi::xml_attribute nil = AttributeByLocalName(part, "nil");
  if (nil && (std::string_view(nil.value()) == "true" || std::string_view(nil.value()) == "1")) return {};
  return ElementText(part);
}

// Uses the one handle of this object without a lock, and libcurl allows a handle in only one
// thread at a time, so calls on the same object must not overlap.
std::string THTTPRIO::Invoke(const std::string& operation, const TSOAPParams& params) {
  CURL* curl = static_cast<CURL*>(curl_);
  // An address already in URL takes precedence over the WSDL. The address found is stored, so the
  // document is fetched once; if the lookup throws, URL stays empty and the next call tries again.
  if (URL.empty() && !WSDLLocation.empty()) {
    long status = 0;
    std::string wsdl = HttpExchange(curl, WSDLLocation, nullptr, {}, status);
    if (status != 200) throw ESOAPHTTPError(status, wsdl);
    URL = EndpointFromWSDL(wsdl, Service, Port);
  }
  if (URL.empty()) {
    throw ESOAPError(operation + ": no address is set for the member service");
  }
  const std::string request = BuildSOAPRequest(Namespace, operation, params);
  long status = 0;
  std::string answer = HttpExchange(curl, URL, &request, SOAPAction, status);
  if (status != 200) {
    // SOAP 1.1 sends its faults with status 500; anything else is the server's own text.
    ParsedEnvelope parsed;
    ParseEnvelope(answer, parsed);
    if (parsed.ok) {
      // A fault is more telling than the bare status, so it is thrown in preference to
      // ESOAPHTTPError.
      if (pugi::xml_node fault = FirstChildElement(parsed.body, "Fault")) ThrowFault(fault);
    }
    throw ESOAPHTTPError(status, answer);
  }
  return ParseSOAPResponse(operation, answer);
}

// shared_from_this needs an object that a shared_ptr already owns; on a THTTPRIO made on the stack
// it throws std::bad_weak_ptr.
std::shared_ptr<TicketManage> THTTPRIO::AsTicketManage() {
  return std::make_shared<TTicketManageProxy>(shared_from_this());
}

// Prepares the proxy without contacting the service; the first request goes out with the first
// operation called.
std::shared_ptr<TicketManage> GetTicketManage(bool useWSDL, const std::string& addr,
                                              std::shared_ptr<THTTPRIO> HTTPRIO) {
  std::string address = addr;
  if (address.empty()) {
    address = TicketManageDefaultURL();
    // The suffix is added only to the default address. An addr given by the caller is used
    // unchanged, as WSDL location or as service address.
    if (useWSDL) address += "?wsdl";
  }
  // A THTTPRIO passed in is configured in place, so the caller's other references see the new
  // settings as well; a null one is replaced by a new object.
  std::shared_ptr<THTTPRIO> rio = HTTPRIO ? std::move(HTTPRIO) : std::make_shared<THTTPRIO>();
  if (useWSDL) {
    rio->WSDLLocation = address;
    rio->Service = kTicketManageService;
    rio->Port = kTicketManagePort;
  } else {
    rio->URL = address;
  }
  return rio->AsTicketManage();
}

}  // namespace zek
