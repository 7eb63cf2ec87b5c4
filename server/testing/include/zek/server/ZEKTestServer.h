#pragma once
// For tests: the real application server in-process, on a free loopback port, with a
// fresh SQLite file in a temporary folder that is removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "zek/server/ZEKAppServer.h"

namespace zek::test {

class TZEKTestServer {
public:
  // Sessions are off unless `adjust` turns them on: the tests of the data and SQL pipes
  // call without logging in.
  explicit TZEKTestServer(const std::function<void(TZEKAppServerOptions&)>& adjust = {}) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zek-server-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    TZEKAppServerOptions options;
    options.dbPath = folder_ + "/zek.db";
    options.host = "127.0.0.1";
    options.port = 0;
    options.login.requireSession = false;
    if (adjust) adjust(options);
    server_ = std::make_unique<TZEKAppServer>(options);
    server_->Start();
  }
  ~TZEKTestServer() {
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TZEKTestServer(const TZEKTestServer&) = delete;
  TZEKTestServer& operator=(const TZEKTestServer&) = delete;

  int Port() const { return server_->Port(); }
  const std::string& Folder() const { return folder_; }
  const std::string& DbPath() const { return server_->Options().dbPath; }
  TZEKAppServer& Server() { return *server_; }
  // A connection of the test's own, outside any client rules: for seeding and checking.
  std::unique_ptr<TZEKDatabase> OpenDirect() const { return std::make_unique<TZEKDatabase>(DbPath()); }
  // Runs the server's own SQL on a connection of its own.
  void Exec(const std::string& sql) const { OpenDirect()->Exec(sql); }

private:
  std::string folder_;
  std::unique_ptr<TZEKAppServer> server_;
};

}  // namespace zek::test
