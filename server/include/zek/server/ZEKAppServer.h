#pragma once
// The stand-in application server assembled: the broker loop, the SQLite store with its
// schema, and the servants of the data pipe and the SQL pipe. zek-appserver runs one;
// tests run one in-process on port 0 with a fresh database file.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zek/foundation/qxORB.h"
#include "zek/server/ZEKCallRules.h"
#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"
#include "zek/server/ZEKRights.h"

namespace zek {

struct TZEKAppServerOptions {
  std::string dbPath;
  std::string host = "127.0.0.1";
  int port = 6666;  // 0 picks a free port
  int busyTimeoutMs = 5000;
  // What a commit waits for (--sync normal|full).
  TZEKDurability durability = TZEKDurability::Normal;
  // A client's query running longer is stopped, so one cannot hold a connection thread
  // forever.
  int clientStatementTimeoutMs = 60000;
  // A client's write (statement or change set) holds the write lock: it is stopped well
  // before the others' busy time-out.
  int clientWriteTimeoutMs = 2000;
  // Sessions, their idle time and the request guard.
  TZEKLoginOptions login;
  // Connections, frames and time-outs of the broker loop.
  TZEKORBLimits limits;
  // The tables sessions may write (tests add their own).
  TZEKTableRights tableRights = ZEKDefaultTableRights();
  // Write the local-administration token for the password programs (tests of other
  // services leave it off, so they share no file).
  bool localAdminToken = true;
};

// What the server keeps per connection: the connection thread's own database connection
// (opened on first use), and who the request being served comes from.
struct TZEKGuardRights;

class TZEKConnectionState {
public:
  TZEKConnectionState(const TZEKAppServerOptions& options, const TqxTcpConnection* connection)
      : connection_(connection), options_(options) {
    if (!options.login.requireSession) Caller = TZEKCaller::Unguarded();
  }
  TZEKDatabase& Db();
  const TqxTcpConnection* Connection() const { return connection_; }

  // Set by the request guard for every request; servants read it.
  TZEKCaller Caller;
  // The session this connection logged in with, if any.
  std::string SessionToken;
  // The caller's rights on the call's product as the guard read them for this request.
  std::shared_ptr<const TZEKGuardRights> GuardRights;
  // The rule's check the guard left for this request's own transaction (TZEKCallRule::
  // checkedInCall); the servant's caller carries it there.
  std::optional<TZEKCallCheck> CallCheck;
  // The session user's row as the guard last read it, and the store's UsersVersion() taken
  // before that read: while it stays the same, the row is as read.
  struct TKnownUser {
    std::uint64_t usersVersion = 0;
    std::chrono::steady_clock::time_point readAt;
    TZEKRuleCaller who;
    std::string ownerCode;
  };
  std::optional<TKnownUser> KnownUser;
  // The caller's rights on the product its calls last acted on, kept by the guard.
  TZEKKnownRights KnownRights;
  // The context text the guard last found naming its session's node and user, as it came
  // (code page 936) and as read: the same bytes again need no second reading.
  struct TCheckedContext {
    std::string wire;
    std::string text;
    std::string nodeCode;
    std::string userCode;
    std::string terminalCode;
  };
  std::optional<TCheckedContext> CheckedContext;

private:
  const TqxTcpConnection* connection_;
  const TZEKAppServerOptions& options_;
  std::unique_ptr<TZEKDatabase> db_;
};

// The database of the connection a servant's call came in on.
TZEKDatabase& ZEKCallDatabase(const TqxORBServant& servant);
// Who the servant's call comes from.
const TZEKCaller& ZEKCallCaller(const TqxORBServant& servant);
TZEKConnectionState* ZEKCallConnection(const TqxORBServant& servant);

class TZEKAppServer {
public:
  // Opens or creates the database and brings its schema up to date.
  explicit TZEKAppServer(TZEKAppServerOptions options);
  ~TZEKAppServer();
  TZEKAppServer(const TZEKAppServer&) = delete;
  TZEKAppServer& operator=(const TZEKAppServer&) = delete;

  // Listens, writes the local-administration token for the port and starts the accept
  // loop; throws when the address cannot be bound.
  void Start();
  void Stop();
  int Port() const { return broker_.Port(); }
  const TZEKAppServerOptions& Options() const { return options_; }
  TZEKORBServer& Broker() { return broker_; }
  TZEKLoginService& Login() { return *login_; }

private:
  TZEKAppServerOptions options_;
  TZEKORBServer broker_;
  std::unique_ptr<TZEKLoginService> login_;
  std::string adminToken_;
};

}  // namespace zek
