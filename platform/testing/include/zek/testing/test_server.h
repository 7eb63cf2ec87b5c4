#pragma once
// For tests (link zektesting_server): the real application server in-process, on a free
// loopback port, with a fresh SQLite file in a temporary folder that is removed afterwards;
// and the process-wide broker client pointed at it for a scope.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKDemoData.h"
#include "zek/testing/recording_pipe.h"
#include "zek/testing/tempfolder.h"

namespace zek::testing {

class TZEKTestServer {
public:
  // Sessions are off unless `adjust` turns them on: the tests of the data and SQL pipes
  // call without logging in. With recordPipe the data and SQL pipes note every call they
  // receive in Pipe().
  explicit TZEKTestServer(const std::function<void(TZEKAppServerOptions&)>& adjust = {}, bool recordPipe = false);
  ~TZEKTestServer();
  TZEKTestServer(const TZEKTestServer&) = delete;
  TZEKTestServer& operator=(const TZEKTestServer&) = delete;

  int Port() const { return port_; }
  const std::string& Folder() const { return folder_.path(); }
  const std::string& DbPath() const { return options_.dbPath; }
  TZEKAppServer& Server() { return *server_; }
  // What the pipes received; empty unless the server records them.
  TZEKPipeRecorder& Pipe() { return *recorder_; }

  // The server goes away: the broker client's calls fail until Restart.
  void Stop() { server_->Stop(); }
  // The server comes back on the same port and database.
  void Restart();

  // The demo box office with every demo user's password; nothing when users are there.
  TZEKDemoResult FillDemo(const std::string& password) const;
  // A connection of the test's own, outside any client rules: for seeding and checking.
  std::unique_ptr<TZEKDatabase> OpenDirect() const { return std::make_unique<TZEKDatabase>(DbPath()); }
  // Runs the server's own SQL on a connection of its own.
  void Exec(const std::string& sql) const { OpenDirect()->Exec(sql); }
  // The first column of a query's first row, on a connection of its own; `none` (or -1)
  // when the query has no row.
  std::string QueryText(const std::string& sql, const std::string& none) const {
    auto db = OpenDirect();
    TZEKStatement s(*db, sql);
    return s.Step() ? s.ColumnText(0) : none;
  }
  std::int64_t QueryInt(const std::string& sql) const {
    auto db = OpenDirect();
    TZEKStatement s(*db, sql);
    return s.Step() ? s.ColumnInt(0) : -1;
  }
  double QueryDouble(const std::string& sql) const {
    auto db = OpenDirect();
    TZEKStatement s(*db, sql);
    return s.Step() ? s.ColumnDouble(0) : -1;
  }

private:
  void StartServer();

  TZEKTempFolder folder_{"zek-server"};
  TZEKAppServerOptions options_;
  bool recordPipe_ = false;
  int port_ = 0;
  std::shared_ptr<TZEKPipeRecorder> recorder_ = std::make_shared<TZEKPipeRecorder>();
  std::unique_ptr<TZEKAppServer> server_;
};

// Points the process-wide broker client at a loopback port for one scope. No connection or
// session token is carried in or out: the client starts unconnected and is left so.
class TZEKBrokerClientScope {
public:
  explicit TZEKBrokerClientScope(int port);
  ~TZEKBrokerClientScope();
  TZEKBrokerClientScope(const TZEKBrokerClientScope&) = delete;
  TZEKBrokerClientScope& operator=(const TZEKBrokerClientScope&) = delete;
};

}  // namespace zek::testing
