#pragma once
// For tests (link zektesting_server): a loopback relay between the workstation's broker
// client and the server that can cut a connection after the server has served a request
// and before its answer reaches the workstation, as a network that fails at the worst
// moment does. Everything else passes unchanged, frame by frame.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zek {
class TqxTcpConnection;
}

namespace zek::testing {

class TZEKCuttingRelay {
public:
  // Listens on a free loopback port and relays each connection to the server's port; the
  // process-wide broker client calls through the relay while it lives, then the server
  // again. A session the client holds is kept.
  explicit TZEKCuttingRelay(int serverPort);
  ~TZEKCuttingRelay();
  TZEKCuttingRelay(const TZEKCuttingRelay&) = delete;
  TZEKCuttingRelay& operator=(const TZEKCuttingRelay&) = delete;

  int Port() const { return port_; }
  // The next request of this method ("ITicketOffice.SaleAccount") is served by the server,
  // and its answer is dropped together with the connection.
  void CutAfter(const std::string& method);
  // Requests served whose answer was dropped.
  int Cuts() const { return cuts_; }

private:
  void AcceptLoop();
  void Relay(std::shared_ptr<TqxTcpConnection> client);
  // True (and disarmed) when this request is the one to cut after.
  bool TakeCut(const std::string& method);

  const int serverPort_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> cuts_{0};
  std::mutex mutex_;
  std::string cutAfter_;
  std::vector<std::shared_ptr<TqxTcpConnection>> connections_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace zek::testing
