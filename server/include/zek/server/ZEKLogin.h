#pragma once
// Login and sessions of the stand-in server. A workstation logs in with node, user and
// password ("ILogin.Login") and gets back its login context text; the session token
// travels in environment text 2, which the broker client carries on every later request.
// The request guard lets a call through only with a live token whose session names the
// node and user of the call's context text, or with the local-administration token from
// this machine (the password programs, data pipe only).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zek/contracts/ILogin.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/server/ZEKORBServer.h"
#include "zek/server/ZEKRights.h"

namespace zek {

class TZEKDatabase;

// The one answer to a wrong node, user or password: it never says which.
inline constexpr const char* kLoginFailedMessage = "节点、用户或密码不正确!";
inline constexpr const char* kNoSessionMessage = "尚未登录或登录已过期，请重新登录!";
inline constexpr const char* kWrongContextMessage = "调用的操作上下文与登录用户不符!";
inline constexpr const char* kUserGoneMessage = "登录用户不存在或已停用!";

inline constexpr const char* kLoginBusyMessage = "登录尝试过于频繁, 请稍后再试!";
inline constexpr const char* kTooManyConnectionsMessage = "此用户打开的连接太多, 请关闭不用的窗口或程序后再试!";
inline constexpr const char* kLocalAdminOnlyMessage = "本地管理令牌只能用于读取和修改密码!";

struct TZEKLoginOptions {
  // A session unused for this long is gone.
  std::chrono::milliseconds sessionIdle = std::chrono::hours(12);
  // Live sessions of one user; a new login ends the least recently used one beyond this.
  size_t maxSessionsPerUser = 16;
  // Failed logins of one user, and from one address, beyond this many make the next
  // attempts wait before their password is checked...
  int freeFailures = 3;
  // ...this long per failure over the free ones, at most failureDelayMax.
  std::chrono::milliseconds failureDelayStep = std::chrono::seconds(1);
  std::chrono::milliseconds failureDelayMax = std::chrono::seconds(10);
  // Logins from one address in its back-off waiting or checked at once; more are refused
  // at once (without failures an address has no such bound).
  int maxPendingPerAddress = 4;
  // Connections one session, and one user's sessions together, may be served on (a
  // workstation needs a few); another is refused.
  size_t maxConnectionsPerSession = 8;
  size_t maxConnectionsPerUser = 32;
  // Tests: peers on this machine are treated like remote ones, and the local-administration
  // token is refused.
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

// Who a session belongs to: the user's row at login, never what a call's context claims.
struct TZEKSession {
  std::string nodeCode;
  std::string userCode;
  std::string userLevel;
  std::string groupCode;
  std::string ownerCode;
  std::chrono::steady_clock::time_point lastUsed;
};

// Which session, and whose, each connection is served for: a session and a user are
// served on a bounded number of connections, so one login cannot fill the server.
class TZEKSessionConnections {
public:
  TZEKSessionConnections(size_t perSession, size_t perUser) : perSession_(perSession), perUser_(perUser) {}
  // Binds the connection to the session of the user (leaving the one it had); false, and
  // nothing changed, when the session or the user has its number of connections already.
  bool Bind(const void* connection, const std::string& token, const std::string& userKey);
  void Unbind(const void* connection);
  size_t CountOf(const std::string& token) const;

private:
  size_t perSession_, perUser_;
  mutable std::mutex mutex_;
  std::map<const void*, std::pair<std::string, std::string>> bound_;  // connection -> token, user
  std::map<std::string, size_t> perToken_;
  std::map<std::string, size_t> perUserCount_;
};

// The live sessions of one server, shared by its connection threads.
class TZEKSessions {
public:
  explicit TZEKSessions(std::chrono::milliseconds idle, size_t maxPerUser = 16) : idle_(idle), maxPerUser_(maxPerUser) {}
  std::string Open(const TZEKSession& who);
  // The session of the token, now marked used; nullopt when there is none or it expired.
  std::optional<TZEKSession> Touch(const std::string& token);
  // Whether the token's session lives, without marking it used.
  bool Alive(const std::string& token) const;
  void Close(const std::string& token);
  // Told (outside the lock) whenever a session is closed or gives way to a newer one.
  void SetEndListener(std::function<void()> listener) { endListener_ = std::move(listener); }
  size_t Count() const;
  size_t CountOf(const std::string& nodeCode, const std::string& userCode) const;

private:
  void DropExpired(std::chrono::steady_clock::time_point now);
  std::chrono::milliseconds idle_;
  size_t maxPerUser_;
  mutable std::mutex mutex_;
  std::map<std::string, TZEKSession> sessions_;
  std::function<void()> endListener_;
};

// Slows down repeated failed logins, counted per user and per address: a user's failures
// delay the attempts on that user (never longer than the cap, so guesses by others cannot
// lock the user out), an address's failures delay the attempts from it, one behind the
// other. An attempt waits out its delay before its password is checked, and one whose peer
// hangs up meanwhile has failed. A success clears its own user's failures only; a user's
// attempts still running count.
class TZEKLoginThrottle {
public:
  enum class TOutcome { Succeeded, Failed, Abandoned };
  struct TAttempt {
    std::string user;
    std::string address;
    std::chrono::steady_clock::time_point notBefore{};  // when it may be checked
    bool refused = false;                                // too many at once from the address
  };

  explicit TZEKLoginThrottle(const TZEKLoginOptions& options) : options_(options) {}
  // user: a key of node and user (see UserKey).
  TAttempt Begin(const std::string& user, const std::string& address);
  void End(const TAttempt& attempt, TOutcome outcome);
  static std::string UserKey(const std::string& nodeCode, const std::string& userCode);
  int UserFailures(const std::string& nodeCode, const std::string& userCode) const;
  int AddressFailures(const std::string& address) const;

private:
  struct TEntry {
    int failures = 0;
    int pending = 0;
    std::chrono::steady_clock::time_point notBefore{};
    std::chrono::steady_clock::time_point lastFailure{};
  };
  std::chrono::milliseconds Delay(int failures) const;
  void Forget(std::chrono::steady_clock::time_point now);
  const TZEKLoginOptions& options_;
  mutable std::mutex mutex_;
  std::map<std::string, TEntry> users_;
  std::map<std::string, TEntry> addresses_;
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

class TZEKConnectionState;

// One server's login service: sessions, throttle, servant and request guard.
class TZEKLoginService {
public:
  // rights: the server's table of writable tables, handed to every session's caller.
  explicit TZEKLoginService(TZEKLoginOptions options, const TZEKTableRights* rights = nullptr);
  // Registers the stub, serves "ILogin" and guards every request of the server.
  void Install(TZEKORBServer& server);
  // The guard itself: throws to refuse a request; sets the connection's caller.
  void Guard(const TZEKRequestInfo& request);
  // The token the password programs prove themselves with (empty: none).
  void SetLocalAdminToken(std::string token) { adminToken_ = std::move(token); }
  // Whether the connection's peer has a live session (or is trusted as one).
  bool HasSession(const TZEKConnectionState& state) const;
  TZEKSessions& Sessions() { return sessions_; }
  TZEKSessionConnections& Connections() { return connections_; }
  TZEKLoginThrottle& Throttle() { return throttle_; }
  const TZEKLoginOptions& Options() const { return options_; }
  const TZEKTableRights* Rights() const { return rights_; }

private:
  TZEKLoginOptions options_;
  const TZEKTableRights* rights_;
  TZEKSessions sessions_;
  TZEKSessionConnections connections_;
  TZEKLoginThrottle throttle_;
  std::string adminToken_;
};

}  // namespace zek
