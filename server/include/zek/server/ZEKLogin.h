#pragma once
// Login and sessions of the stand-in server. A workstation logs in with node, user and
// password ("ILogin.Login") and gets back its login context text; the session token
// travels in environment text 2, which the broker client carries on every later request.
// The request guard lets a call through only with a live token whose session names the
// node and user of the call's context text; without a session only the data pipe is open,
// and only to peers on this machine (the administration programs).
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zek/contracts/ILogin.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

class TZEKDatabase;

// The one answer to a wrong node, user or password: it never says which.
inline constexpr const char* kLoginFailedMessage = "节点、用户或密码不正确!";
inline constexpr const char* kNoSessionMessage = "尚未登录或登录已过期，请重新登录!";
inline constexpr const char* kWrongContextMessage = "调用的操作上下文与登录用户不符!";

struct TZEKLoginOptions {
  // A session unused for this long is gone.
  std::chrono::milliseconds sessionIdle = std::chrono::hours(12);
  // Failed logins from one peer beyond this many wait before they are answered...
  int freeFailures = 3;
  // ...this long per failure over the free ones, at most failureDelayMax.
  std::chrono::milliseconds failureDelayStep = std::chrono::seconds(1);
  std::chrono::milliseconds failureDelayMax = std::chrono::seconds(10);
  // Tests: peers on this machine are treated like remote ones.
  bool loopbackIsRemote = false;
  // False serves logins but guards no request: only for tests of services that do not
  // care who calls.
  bool requireSession = true;
};

// The digest texts the password programs store (MD5Hex, upper-case hex).
std::string ZEKUserPasswordDigest(const std::string& nodeCode, const std::string& userCode,
                                  const std::string& password);
std::string ZEKUniversalPasswordDigest(const std::string& nodeCode, const std::string& password);
// Equal length and content, in time that does not depend on where they differ.
bool ZEKConstantTimeEqual(const std::string& a, const std::string& b);
// A new session token: 32 bytes of the kernel's random source as 64 hex digits.
std::string ZEKNewSessionToken();

struct TZEKSession {
  std::string nodeCode;
  std::string userCode;
  std::chrono::steady_clock::time_point lastUsed;
};

// The live sessions of one server, shared by its connection threads.
class TZEKSessions {
public:
  explicit TZEKSessions(std::chrono::milliseconds idle) : idle_(idle) {}

  std::string Open(const std::string& nodeCode, const std::string& userCode);
  // The session of the token, now marked used; nullopt when there is none or it expired.
  std::optional<TZEKSession> Touch(const std::string& token);
  void Close(const std::string& token);
  size_t Count() const;

private:
  void DropExpired(std::chrono::steady_clock::time_point now);

  std::chrono::milliseconds idle_;
  mutable std::mutex mutex_;
  std::map<std::string, TZEKSession> sessions_;
};

// Slows down repeated failed logins of one peer address.
class TZEKLoginThrottle {
public:
  explicit TZEKLoginThrottle(const TZEKLoginOptions& options) : options_(options) {}
  // When this peer's next attempt may be checked; each attempt over the free failures
  // takes its own slot, so parallel connections do not speed guessing up.
  std::chrono::steady_clock::time_point Reserve(const std::string& peer);
  void Failed(const std::string& peer);
  void Succeeded(const std::string& peer);
  int Failures(const std::string& peer) const;

private:
  struct TPeer {
    int failures = 0;
    std::chrono::steady_clock::time_point notBefore{};
    std::chrono::steady_clock::time_point lastFailure{};
  };
  const TZEKLoginOptions& options_;
  mutable std::mutex mutex_;
  std::map<std::string, TPeer> peers_;
};

// Checks node, user and password against the stored digests; the login context of the
// user, or nullopt for any wrong part.
std::optional<TZEKContext> ZEKCheckLogin(TZEKDatabase& db, const std::string& nodeCode,
                                         const std::string& userCode, const std::string& password,
                                         const std::string& terminalIdentify);

// The wire interface "ILogin": the servant answers a login with the user's context text
// and puts the session token in the reply's environment text 2.
using TLogin_serv = TqxContractServant<ILogin>;
using TLogin_stub = TqxContractStub<ILogin>;

// One server's login service: sessions, throttle, servant and request guard.
class TZEKLoginService {
public:
  explicit TZEKLoginService(TZEKLoginOptions options);

  // Registers the stub, serves "ILogin" and guards every request of the server.
  void Install(TZEKORBServer& server);
  // The guard itself: throws to refuse a request.
  void Guard(const TZEKRequestInfo& request);

  TZEKSessions& Sessions() { return sessions_; }
  TZEKLoginThrottle& Throttle() { return throttle_; }
  const TZEKLoginOptions& Options() const { return options_; }

private:
  TZEKLoginOptions options_;
  TZEKSessions sessions_;
  TZEKLoginThrottle throttle_;
};

}  // namespace zek
