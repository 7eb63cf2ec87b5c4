#pragma once
// The remote object broker: call environment, client connection and proxy base (client
// side); stub base, servant base and the stub registry (server side).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zek/foundation/qxNameRegistry.h"
#include "zek/foundation/qxTransport.h"

namespace zek {

inline constexpr int16_t kQxOrbVersion = 30;
enum TqxMessageKind : int16_t { qmkRequest = 0, qmkReply = 1, qmkError = -1, qmkAnnounce = 32767 };
inline constexpr const char* kQxWrongVersion = "ORB的版本不对, 应为V3.0!";

// Environment texts are carried as raw bytes: identifiers, addresses and tokens.
struct TqxEnvironmentInfo {
  std::string texts[7];      // on the wire: 1 connection id, 2-5 carried, 6 client address, 7 carried
  int32_t number = 999;      // on the wire, carried
  std::string localTexts[2];
  int32_t localNumbers[2] = {0, 0};
  std::string localFlags[3] = {"", "", "O"};
};

class TqxORBEnvironment {
public:
  TqxORBEnvironment() { Reset(); }
  void Reset() { info_ = TqxEnvironmentInfo{}; }
  void NewConnectionId();
  void SaveTo(TqxDataBuffer& buffer) const;
  void LoadFrom(TqxDataBuffer& buffer);

  // Text n, 1-based as the wire numbers them.
  const std::string& Text(int n) const { return info_.texts[n - 1]; }
  void SetText(int n, std::string value) { info_.texts[n - 1] = std::move(value); }
  int32_t Number() const { return info_.number; }
  void SetNumber(int32_t n) { info_.number = n; }
  TqxEnvironmentInfo& Info() { return info_; }
  const TqxEnvironmentInfo& Info() const { return info_; }

private:
  TqxEnvironmentInfo info_;
};

// 32 upper-case hexadecimal digits of a new random GUID.
std::string qxNewGuidText();

class TqxORBClient {
public:
  TqxORBClient();
  ~TqxORBClient();
  TqxORBClient(const TqxORBClient&) = delete;
  TqxORBClient& operator=(const TqxORBClient&) = delete;

  void SetHost(const std::string& host);
  void SetPort(int32_t port);
  void SetActive(bool active);
  const std::string& Host() const { return host_; }
  int32_t Port() const { return port_; }
  bool Active() const { return active_; }
  bool Connected() const { return connection_.Connected(); }
  // Safe from any thread: the call running on another thread fails at once (its socket is
  // shut down) and so does every later call until ClearAbort. A broker call keeps no
  // time-out of its own; this lets a waiting user give up.
  void Abort() { connection_.Abort(); }
  // On the thread that makes the calls, once the aborted call has returned.
  void ClearAbort() { connection_.ClearAbort(); }

  TqxORBEnvironment& Environment() { return environment_; }
  TqxTransport& Transport() { return transport_; }
  TqxTcpConnection& Connection() { return connection_; }

  // Sends the request written in the transport, connecting first where needed. A
  // connection kept from an earlier call may have been closed by the server meanwhile: the
  // request then goes again on a new one (see qxORB.cpp for why that never serves it twice).
  void SendRequest();
  // Waits for the first bytes of the answer to the request just sent.
  void AwaitAnswer();

private:
  // SetActive(true) at a time read from the clock.
  void Activate(std::chrono::steady_clock::time_point now);
  void Announce();
  void SendAgainOnNewConnection();

  TqxTcpConnection connection_;
  TqxTransport transport_;
  TqxORBEnvironment environment_;
  std::string host_;
  int32_t port_ = 0;
  bool active_ = false;
  bool reused_ = false;     // the last SetActive(true) kept the connection it had
  bool mayResend_ = false;  // the request just sent went on a kept connection
  // A kept connection is looked at before a call only after this long without one.
  static constexpr std::chrono::milliseconds kQuietBeforeLook{100};
  std::chrono::steady_clock::time_point lastSent_{};
};

class TqxORBProxy {
public:
  explicit TqxORBProxy(TqxORBClient* client);
  virtual ~TqxORBProxy() = default;
  TqxORBProxy(const TqxORBProxy&) = delete;
  TqxORBProxy& operator=(const TqxORBProxy&) = delete;

  TqxORBClient& Client() const { return *client_; }

  // Writes the request header and the client's environment; the caller adds arguments.
  TqxDataBuffer& PrepareCall(std::string_view interfaceName, std::string_view methodName);
  // Connects lazily, then sends the request.
  void SendCall();
  // Receives the reply and returns the buffer at its first result.
  TqxDataBuffer& ReadReply();
  void FinishCall();

private:
  TqxORBClient* client_;
};

// ---------------------------------------------------------------- server side

class TqxORBServant;

// What a servant may know of the call it serves.
struct TqxORBCallInfo {
  std::string peerAddress;
  bool peerIsLoopback = false;
  TqxORBEnvironment* environment = nullptr;  // the reply's, which starts as the request's
  void* connectionState = nullptr;           // the server loop's per-connection state
};

class TqxORBServant {
public:
  virtual ~TqxORBServant() = default;
  void SetCallInfo(const TqxORBCallInfo* info) { callInfo_ = info; }
  const TqxORBCallInfo* CallInfo() const { return callInfo_; }

private:
  const TqxORBCallInfo* callInfo_ = nullptr;
};

using TqxORBServantClass = std::function<std::unique_ptr<TqxORBServant>()>;

class TqxORBStub {
public:
  virtual ~TqxORBStub() = default;

  void Bind(TqxTransport* transport, TqxORBServantClass servantClass, TqxORBEnvironment* environment,
            const TqxORBCallInfo* callInfo = nullptr);
  void SetOwnedObject(std::shared_ptr<void> object) { ownedObject_ = std::move(object); }

  virtual void Invoke(const std::string& interfaceName, const std::string& methodName);
  // The wire names of the methods the stub serves, for checks against their contract.
  virtual std::vector<std::string> MethodNames() const { return {}; }

  TqxDataBuffer& RequestBuffer() { return transport_->Buffer(); }
  void FinishRequest() { transport_->Commit(); }
  TqxDataBuffer& BeginReply();
  void SendReply() { transport_->Commit(); }

protected:
  // The servant of the stub's servant class, told about the call: made at the stub's first
  // call and kept until it is bound again. A servant keeps nothing of a call (what a call
  // needs comes with it, through its call info), so the stub a connection keeps serves all
  // its calls with one servant.
  template <typename Servant> Servant& KeptServant() {
    if (!servant_) {
      std::unique_ptr<TqxORBServant> base = servantClass_ ? servantClass_() : nullptr;
      auto* typed = dynamic_cast<Servant*>(base.get());
      if (!typed) throw EqxRemoteException("服务对象类型不对!");
      typed->SetCallInfo(callInfo_);
      servant_ = std::move(base);
      typedServant_ = typed;
    }
    return *static_cast<Servant*>(typedServant_);
  }

private:
  TqxTransport* transport_ = nullptr;
  TqxORBServantClass servantClass_;
  TqxORBEnvironment* environment_ = nullptr;
  const TqxORBCallInfo* callInfo_ = nullptr;
  std::shared_ptr<void> ownedObject_;
  std::unique_ptr<TqxORBServant> servant_;
  void* typedServant_ = nullptr;  // servant_ as the type KeptServant made it for
};

using TqxORBStubClass = std::function<std::unique_ptr<TqxORBStub>()>;

struct TqxORBMetaInfo {
  std::string interfaceName;
  TqxORBStubClass stubClass;
  std::shared_ptr<void> ownedObject;
};

class TqxORBMetaList {
public:
  // First wins (the name registry's rule): a name already there, in any ASCII letter case,
  // is ignored.
  void Register(const std::string& interfaceName, TqxORBStubClass stubClass);
  void Clear();
  const TqxORBMetaInfo* Find(std::string_view interfaceName) const;
  size_t Count() const;
  TqxORBMetaInfo& Item(size_t index) { return entries_.Item(index); }

private:
  TqxNameRegistry<TqxORBMetaInfo> entries_;
};

// The process-wide registry.
TqxORBMetaList& qxORBMetaList();
void qxRegisterStub(const std::string& interfaceName, TqxORBStubClass stubClass);

}  // namespace zek
