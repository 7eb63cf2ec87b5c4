/*
 * Runs an application server inside the test process and can bring it back in place. The first
 * start asks for port 0, and the port it gets is written into the options that later starts use.
 * Each new server is given the same recorder, so the log carries on across restarts.
 */
#include "zek/testing/test_server.h"

#include "zek/services/ZEKCAKernel.h"

namespace zek::testing {

TZEKTestServer::TZEKTestServer(const std::function<void(TZEKAppServerOptions&)>& adjust, bool recordPipe)
    : recordPipe_(recordPipe) {
  options_.dbPath = folder_.File("zek.db");
  options_.host = "127.0.0.1";
  options_.port = 0;
  options_.login.requireSession = false;
  // Runs after the defaults are set, so a test can override them.
  if (adjust) adjust(options_);
  StartServer();
  // A restart comes back where the first start landed.
  port_ = server_->Port();
  options_.port = port_;
}

TZEKTestServer::~TZEKTestServer() { server_.reset(); }

void TZEKTestServer::StartServer() {
  server_.reset();  // the stopped server lets go of its port first
  server_ = std::make_unique<TZEKAppServer>(options_);
  // Installed before Start, so the first call is already recorded.
  if (recordPipe_) ZEKInstallRecordingPipe(*server_, recorder_);
  server_->Start();
}

void TZEKTestServer::Restart() { StartServer(); }

TZEKDemoResult TZEKTestServer::FillDemo(const std::string& password) const {
  return ZEKFillDemoData(*OpenDirect(), password);
}

namespace {

void Disconnect() {
  ZEKBrokerClient().SetActive(false);
  ZEKBrokerClient().Environment().SetText(2, "");  // the session token
}

}  // namespace

TZEKBrokerClientScope::TZEKBrokerClientScope(int port) {
  Disconnect();
  ZEKBrokerClient().SetHost("127.0.0.1");
  ZEKBrokerClient().SetPort(port);
}

// The host and port stay as set; only the connection and token are dropped.
TZEKBrokerClientScope::~TZEKBrokerClientScope() { Disconnect(); }

}  // namespace zek::testing
