#include "zek/foundation/qxORB.h"

#include <cassert>
#include <climits>
#include <cstring>
#include <cstdio>
#include <random>

#include "zek/foundation/cp936.h"
#include "zek/foundation/qxText.h"

namespace zek {

// ------------------------------------------------------------------ environment

std::string qxNewGuidText() {
  thread_local std::random_device rd;
  thread_local std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
  uint64_t a = gen(), b = gen();
  // Version 4, variant 1, as a generated GUID carries.
  a = (a & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
  b = (b & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
  char text[33];
  std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return text;
}

void TqxORBEnvironment::NewConnectionId() { info_.texts[0] = qxNewGuidText(); }

void TqxORBEnvironment::SaveTo(TqxDataBuffer& buffer) const {
  // One write for the whole environment: it leads every message, mostly empty texts.
  size_t total = sizeof(int32_t);
  for (const auto& t : info_.texts) {
    if (t.size() > INT32_MAX) throw std::length_error("text too long for the wire");
    total += sizeof(int32_t) + t.size();
  }
  char* out = buffer.WriteRoom(total);
  for (const auto& t : info_.texts) {
    const int32_t length = static_cast<int32_t>(t.size());
    std::memcpy(out, &length, sizeof length);
    out += sizeof length;
    if (length) std::memcpy(out, t.data(), t.size());
    out += t.size();
  }
  std::memcpy(out, &info_.number, sizeof info_.number);
}

void TqxORBEnvironment::LoadFrom(TqxDataBuffer& buffer) {
  // Into the texts' own room: the same few texts come with every message.
  for (auto& t : info_.texts) buffer.ReadStringInto(t);
  info_.number = buffer.ReadInteger();
}

// ------------------------------------------------------------------ client

TqxORBClient::TqxORBClient() : transport_(&connection_) {
  environment_.Reset();
  SetHost("127.0.0.1");
  SetPort(6666);
}

TqxORBClient::~TqxORBClient() { connection_.Close(); }

void TqxORBClient::SetHost(const std::string& host) {
  if (host == host_) return;
  host_ = host;
  SetActive(false);
}

void TqxORBClient::SetPort(int32_t port) {
  if (port == port_) return;
  port_ = port;
  SetActive(false);
}

void TqxORBClient::SetActive(bool active) {
  if (!active) {
    connection_.Close();
    active_ = false;
    return;
  }
  Activate(std::chrono::steady_clock::now());
}

void TqxORBClient::Activate(std::chrono::steady_clock::time_point now) {
  // Between calls the server sends nothing: a readable connection is one the server has
  // closed (idle too long, or its session ended), and the next call connects again. Right
  // after a call that looks is left out: a close the server decided says its farewell,
  // which sends the request again (SendRequest), and a server that died so recently is
  // not back to connect to.
  if (connection_.Connected() && now - lastSent_ >= kQuietBeforeLook &&
      connection_.WaitReadable(std::chrono::milliseconds(0)))
    connection_.Close();
  reused_ = connection_.Connected();
  if (!connection_.Connected()) {
    try {
      connection_.Connect(host_, port_);
    } catch (const EqxSocketError&) {
      throw EqxConnectionError(kQxCannotConnect);
    }
    try {
      environment_.SetText(6, connection_.LocalAddress());
      Announce();
    } catch (...) {
      connection_.Close();
      throw;
    }
  }
  active_ = true;
}

void TqxORBClient::Announce() {
  TqxTransport announcement(&connection_);
  environment_.NewConnectionId();
  announcement.Prepare(false);
  TqxDataBuffer& b = announcement.Buffer();
  b.WriteSmallInt(kQxOrbVersion);
  b.WriteSmallInt(qmkAnnounce);
  environment_.SaveTo(b);
  announcement.Commit();
}

// A connection kept between calls may be closed by the server at any moment: it was idle too
// long, or its session ended. A request sent just then meets the close instead of an answer.
// It is sent again on a new connection only when it cannot have been served: the server
// decides to close only between requests, then says so with a farewell frame (empty, which
// no answer is) and reads no more, and every request it has read it answers first. So a
// farewell where the answer should be, or a kept connection that fails while the request is
// being sent (the server serves whole requests only), means the request was never read, and
// sending it again cannot sell a seat or settle an order twice. A connection that just ends
// may have ended after its request was served (a server that died): that is never sent
// again, nor is a request on a connection made for it, nor an aborted call.
void TqxORBClient::SendRequest() {
  const auto now = std::chrono::steady_clock::now();  // the call's time: one clock read a call
  Activate(now);
  const bool reused = reused_;
  mayResend_ = false;
  try {
    transport_.Commit();
  } catch (const EqxFrameTooLarge&) {
    throw;  // nothing was sent
  } catch (const EqxException&) {
    if (!reused || connection_.Aborted()) throw;
    SendAgainOnNewConnection();
    return;
  }
  mayResend_ = reused;
  lastSent_ = now;
}

void TqxORBClient::AwaitAnswer() {
  if (!mayResend_) return;
  mayResend_ = false;
  TqxFrameHeader first;
  try {
    if (!connection_.Peek(&first, sizeof first)) return;  // the read that follows reports it
  } catch (const EqxSocketError&) {
    return;
  }
  if (first.magic == TqxTransport::kMagic && qxIsFarewell(first) && !connection_.Aborted())
    SendAgainOnNewConnection();
}

void TqxORBClient::SendAgainOnNewConnection() {
  connection_.Close();
  SetActive(true);
  if (!transport_.SendAgain()) throw EqxConnectionError(kQxCannotConnect);
}

// ------------------------------------------------------------------ proxy

namespace {
// Names are plain ASCII almost always, the same bytes on the wire.
void WriteName(TqxDataBuffer& b, std::string_view name) {
  if (IsAsciiText(name)) {
    b.WriteString(name);
  } else {
    b.WriteString(Utf8ToCp936(name));
  }
}
}  // namespace

TqxORBProxy::TqxORBProxy(TqxORBClient* client) : client_(client) {
  assert(client && "proxy without a client");
}

TqxDataBuffer& TqxORBProxy::PrepareCall(std::string_view interfaceName, std::string_view methodName) {
  TqxTransport& t = client_->Transport();
  t.Prepare(false);
  TqxDataBuffer& b = t.Buffer();
  b.WriteSmallInt(kQxOrbVersion);
  b.WriteSmallInt(qmkRequest);
  client_->Environment().SaveTo(b);
  WriteName(b, interfaceName);
  WriteName(b, methodName);
  return b;
}

void TqxORBProxy::SendCall() { client_->SendRequest(); }

TqxDataBuffer& TqxORBProxy::ReadReply() {
  TqxTransport& t = client_->Transport();
  client_->AwaitAnswer();
  t.Prepare(true);
  if (qxIsFarewell(t.Header())) {
    // The server closed the connection made for this call (it is stopping, or full).
    client_->Connection().Close();
    throw EqxConnectionError(kQxCannotConnect);
  }
  TqxDataBuffer& b = t.Buffer();
  // A large answer's bytes move on to the caller rather than being copied.
  b.LetReaderTakeTail();
  if (b.ReadSmallInt() != kQxOrbVersion) throw EqxRemoteException(kQxWrongVersion);
  // The server's text is shown, never sent back: bytes that are not CP936 must not hide it.
  if (b.ReadSmallInt() == qmkError) throw EqxRemoteException(Cp936ToUtf8Lenient(b.ReadString()));
  client_->Environment().LoadFrom(b);
  return b;
}

void TqxORBProxy::FinishCall() { client_->Transport().Commit(); }

// ------------------------------------------------------------------ stub

void TqxORBStub::Bind(TqxTransport* transport, TqxORBServantClass servantClass, TqxORBEnvironment* environment,
                      const TqxORBCallInfo* callInfo) {
  servant_.reset();  // made again for the new binding
  typedServant_ = nullptr;
  transport_ = transport;
  servantClass_ = std::move(servantClass);
  environment_ = environment;
  callInfo_ = callInfo;
}

void TqxORBStub::Invoke(const std::string& interfaceName, const std::string& methodName) {
  throw EqxRemoteException("<" + interfaceName + "." + methodName + "> 未被实现!");
}

TqxDataBuffer& TqxORBStub::BeginReply() {
  transport_->Prepare(false);
  TqxDataBuffer& b = transport_->Buffer();
  b.WriteSmallInt(kQxOrbVersion);
  b.WriteSmallInt(qmkReply);
  if (environment_) {
    environment_->SaveTo(b);
  } else {
    TqxORBEnvironment().SaveTo(b);
  }
  return b;
}

// ------------------------------------------------------------------ registry

void TqxORBMetaList::Register(const std::string& interfaceName, TqxORBStubClass stubClass) {
  entries_.Register(interfaceName, {interfaceName, std::move(stubClass), nullptr});
}

void TqxORBMetaList::Clear() { entries_.Clear(); }

const TqxORBMetaInfo* TqxORBMetaList::Find(std::string_view interfaceName) const {
  return entries_.Find(interfaceName);
}

size_t TqxORBMetaList::Count() const { return entries_.Count(); }

TqxORBMetaList& qxORBMetaList() {
  static TqxORBMetaList list;
  return list;
}

void qxRegisterStub(const std::string& interfaceName, TqxORBStubClass stubClass) {
  qxORBMetaList().Register(interfaceName, std::move(stubClass));
}

}  // namespace zek

