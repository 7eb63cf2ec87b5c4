#pragma once
// A scripted broker peer on a loopback port, for tests of the client side: the script
// runs on its own thread and accepts connections itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "zek/foundation/qxTransport.h"

namespace zek::test {

class TScriptedPeer {
public:
  TScriptedPeer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0)
      throw std::runtime_error("listen failed");
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~TScriptedPeer() {
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int Port() const { return port_; }

  std::unique_ptr<TqxTcpConnection> Accept() {
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) throw std::runtime_error("accept failed");
    return std::make_unique<TqxTcpConnection>(c);
  }

  void Run(std::function<void(TScriptedPeer&)> script) {
    thread_ = std::thread([this, script = std::move(script)] {
      try {
        script(*this);
      } catch (const std::exception& e) {
        error_ = e.what();
      }
    });
  }
  // Waits for the script and returns what it threw, if anything.
  std::string Join() {
    if (thread_.joinable()) thread_.join();
    return error_;
  }

private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string error_;
};

}  // namespace zek::test
