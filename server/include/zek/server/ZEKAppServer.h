#pragma once
// The stand-in application server assembled: the broker loop, the SQLite store with its
// schema, and the servants of the data pipe and the SQL pipe. zek-appserver runs one;
// tests run one in-process on port 0 with a fresh database file.
#include <chrono>
#include <memory>
#include <string>

#include "zek/foundation/qxORB.h"
#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

struct TZEKAppServerOptions {
  std::string dbPath;
  std::string host = "127.0.0.1";
  int port = 6666;  // 0 picks a free port
  int busyTimeoutMs = 5000;
  // A client's query or statement running longer is stopped, so one cannot hold a
  // connection thread (and the write lock) forever.
  int clientStatementTimeoutMs = 60000;
  // Sessions, their idle time and the request guard.
  TZEKLoginOptions login;
};

// What the server keeps per connection: the connection thread's own database connection.
struct TZEKConnectionState {
  explicit TZEKConnectionState(const TZEKAppServerOptions& options)
      : Db(options.dbPath, false, options.busyTimeoutMs) {
    Db.SetClientTimeLimit(std::chrono::milliseconds(options.clientStatementTimeoutMs));
  }
  TZEKDatabase Db;
};

// The database of the connection a servant's call came in on.
TZEKDatabase& ZEKCallDatabase(const TqxORBServant& servant);

class TZEKAppServer {
public:
  // Opens or creates the database and brings its schema up to date.
  explicit TZEKAppServer(TZEKAppServerOptions options);
  ~TZEKAppServer();
  TZEKAppServer(const TZEKAppServer&) = delete;
  TZEKAppServer& operator=(const TZEKAppServer&) = delete;

  // Listens and starts the accept loop; throws when the address cannot be bound.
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
};

}  // namespace zek
