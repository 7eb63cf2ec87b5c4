/*
 * Runs an HTTP server on a loopback port in a background thread for as long as the object lives. A
 * test sets return texts and an answer mode, points its client at Url(), and afterwards reads back
 * what was received. Requests are handled on server threads, so one mutex guards the calls, return
 * texts and mode that they share with the test.
 */
#pragma once
// A local stand-in for the member web service: answers TicketManage calls by the operation
// named in the body, records every request, and can answer with a Fault, an HTTP 500, text
// that is not XML, a pretty-printed envelope or an href/multiRef envelope.
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zek::test {

struct TRecordedParam {
  // Kept as sent, with any prefix, whereas the operation name is stored without one.
  std::string Name;
  std::string Type;  // value of xsi:type
  std::string Value;
};

struct TRecordedCall {
  std::string Operation;
  std::string Namespace;
  std::string SOAPAction;
  std::string ContentType;
  std::vector<TRecordedParam> Params;
};

// Fault and Http500Fault send the same body and differ only in status, 200 against 500. Http500
// sends plain text instead of an envelope.
enum class TAnswerMode { Plain, Pretty, MultiRef, Fault, Http500, NonXml, Http500Fault };

// Works through the source once, character by character, so the ampersands it writes are not
// escaped again. Apostrophes pass unchanged, which element text allows.
inline std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

class TMemberSoapTestServer {
public:
  TMemberSoapTestServer() {
    server_.Post("/services/TicketManage", [this](const httplib::Request& req, httplib::Response& res) {
      Handle(req, res);
    });
    server_.Get("/services/TicketManage", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(Wsdl(), "text/xml; charset=utf-8");
    });
    // Binding comes before the thread starts, so the port chosen by the system is already known
    // when Url() is called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Listening blocks, hence the separate thread. The wait that follows ends after at most 500
    // steps of 10 ms, about 5 seconds, even if the loop is not running by then.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Requests queue on the bound socket; stop() needs the loop to be running.
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~TMemberSoapTestServer() {
    // The stop must come first: join waits for the listening loop to return, and it has no other
    // reason to end.
    server_.stop();
    thread_.join();
  }
  // The handlers and the thread hold this object's address, so a copy would not be served by them.
  TMemberSoapTestServer(const TMemberSoapTestServer&) = delete;
  TMemberSoapTestServer& operator=(const TMemberSoapTestServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/services/TicketManage"; }

  // The return text of an operation (escaped into the answer as an xsd:string).
  void SetReturn(const std::string& operation, const std::string& text) {
    std::lock_guard lock(mutex_);
    returns_[operation] = text;
  }
  // Leaving out the server text clears the earlier one. It becomes the fault string in the fault
  // modes and the whole body in Http500 and NonXml.
  void SetMode(TAnswerMode mode, std::string serverText = {}) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
    serverText_ = std::move(serverText);
  }
  // Returns a copy taken under the lock, so a test can go through it while further requests are
  // being recorded.
  std::vector<TRecordedCall> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Forgets the recorded calls only; return texts and mode stay set.
  void ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

private:
  // "ns1:getSurplus" gives "getSurplus", and a name without a colon comes back whole.
  static std::string LocalName(const char* name) {
    std::string n(name);
    auto colon = n.find(':');
    return colon == std::string::npos ? n : n.substr(colon + 1);
  }

  // Holds just the service, its port and the address, which is this server's own URL, so a client
  // that reads it comes back here.
  std::string Wsdl() const {
    return "<?xml version=\"1.0\"?><wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
           "xmlns:wsdlsoap=\"http://schemas.xmlsoap.org/wsdl/soap/\"><wsdl:service name=\"TicketManageService\">"
           "<wsdl:port name=\"TicketManage\"><wsdlsoap:address location=\"" +
           Url() + "\"/></wsdl:port></wsdl:service></wsdl:definitions>";
  }

  // Records the request first and then answers by mode, so calls that get a fault or an error are
  // recorded too. A body that does not parse is still recorded, with its headers but an empty
  // operation.
  void Handle(const httplib::Request& req, httplib::Response& res) {
    TRecordedCall call;
    call.SOAPAction = req.get_header_value("SOAPAction");
    call.ContentType = req.get_header_value("Content-Type");
    pugi::xml_document doc;
    // parse_ws_pcdata keeps text made only of blanks, so a parameter of two spaces is recorded as
    // such and not as empty. It also keeps the blanks between elements as nodes, which is why the
    // code below filters for elements.
    if (doc.load_buffer(req.body.data(), req.body.size(), pugi::parse_default | pugi::parse_ws_pcdata)) {
      // The prefix is matched literally. With another prefix the lookups give null nodes, and the
      // operation and parameters stay empty.
      pugi::xml_node body = doc.document_element().first_element_by_path("SOAP-ENV:Body");
      pugi::xml_node op = body.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
      call.Operation = LocalName(op.name());
      for (pugi::xml_attribute a = op.first_attribute(); a; a = a.next_attribute()) {
        // If the element declares several namespaces, the last one is recorded.
        if (std::string(a.name()).rfind("xmlns", 0) == 0) call.Namespace = a.value();
      }
      for (pugi::xml_node p = op.first_child(); p; p = p.next_sibling()) {
        if (p.type() != pugi::node_element) continue;
        call.Params.push_back({p.name(), p.attribute("xsi:type").value(), p.text().get()});
      }
    }
    // Held until the answer is built, so a change of mode or return text cannot fall in the middle
    // of it.
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    // The count test keeps operator[] from adding an entry for an unknown operation, which is
    // answered with an empty text.
    const std::string ret = returns_.count(call.Operation) ? returns_[call.Operation] : std::string();
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
        "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
    const std::string fault =
        head + "<soapenv:Body><soapenv:Fault><faultcode>soapenv:Server.userException</faultcode><faultstring>" +
        XmlEscape(serverText_) + "</faultstring><detail><reason>db</reason></detail></soapenv:Fault></soapenv:Body></soapenv:Envelope>";
    // A call of getSurplus is answered by getSurplusResponse holding getSurplusReturn.
    const std::string resp = call.Operation + "Response";
    const std::string part = call.Operation + "Return";
    switch (mode_) {
      case TAnswerMode::Plain:
        res.set_content(head + "<soapenv:Body><ns1:" + resp + " xmlns:ns1=\"" + call.Namespace + "\"><" + part +
                            " xsi:type=\"xsd:string\">" + XmlEscape(ret) + "</" + part + "></ns1:" + resp +
                            "></soapenv:Body></soapenv:Envelope>",
                        "text/xml; charset=utf-8");
        break;
      // Line breaks, an empty header and a comment stand before the response element, so a client
      // that simply takes the first child node of the body picks the wrong one.
      case TAnswerMode::Pretty:
        res.set_content(std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") +
                            "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"\n"
                            "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                            "  <soapenv:Header/>\n"
                            "  <soapenv:Body>\n"
                            "    <!-- answer -->\n"
                            "    <ns1:" + resp + " xmlns:ns1=\"" + call.Namespace + "\">\n"
                            "      <" + part + " xsi:type=\"xsd:string\">" + XmlEscape(ret) + "</" + part + ">\n"
                            "    </ns1:" + resp + ">\n"
                            "  </soapenv:Body>\n"
                            "</soapenv:Envelope>\n",
                        "text/xml; charset=utf-8");
        break;
      // The return element is empty and refers to id0; the text sits in a multiRef element next to
      // the response, so the client has to follow the reference.
      case TAnswerMode::MultiRef:
        res.set_content(head + "<soapenv:Body><ns1:" + resp + " xmlns:ns1=\"" + call.Namespace + "\"><" + part +
                            " href=\"#id0\"/></ns1:" + resp +
                            "><multiRef id=\"id0\" soapenc:root=\"0\" xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" "
                            "xsi:type=\"xsd:string\">" + XmlEscape(ret) +
                            "</multiRef></soapenv:Body></soapenv:Envelope>",
                        "text/xml; charset=utf-8");
        break;
      // With status 200 only the body tells the client that the call failed.
      case TAnswerMode::Fault:
        res.status = 200;
        res.set_content(fault, "text/xml; charset=utf-8");
        break;
      case TAnswerMode::Http500Fault:
        res.status = 500;
        res.set_content(fault, "text/xml; charset=utf-8");
        break;
      case TAnswerMode::Http500:
        res.status = 500;
        res.set_content(serverText_, "text/plain; charset=utf-8");
        break;
      // The status reports success and the text is sent unescaped as HTML, so the client can
      // notice the problem only from the content type or by parsing.
      case TAnswerMode::NonXml:
        res.status = 200;
        res.set_content(serverText_, "text/html; charset=utf-8");
        break;
    }
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  // Mutable so that the const method Calls can lock it.
  mutable std::mutex mutex_;
  std::vector<TRecordedCall> calls_;
  // Keyed by operation name without prefix, as LocalName gives it.
  std::map<std::string, std::string> returns_;
  TAnswerMode mode_ = TAnswerMode::Plain;
  std::string serverText_;
};

}  // namespace zek::test
