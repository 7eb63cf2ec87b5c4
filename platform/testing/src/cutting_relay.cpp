/*
 * A loopback relay stands between the broker client and the server and can drop a connection once
 * the server has answered a chosen call, before the client sees that answer. The constructor
 * points the process-wide client at the relay, and the destructor points it back. An acceptor
 * thread gives each connection a worker thread, which forwards whole messages one at a time. The
 * mutex guards the armed method name and the lists that the threads add to.
 */
#include "zek/testing/cutting_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "zek/foundation/qxORB.h"
#include "zek/foundation/qxSocket.h"
#include "zek/foundation/qxTransport.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek::testing {

namespace {

// The kind of a message (request, announcement …).
int KindOf(const std::string& message) {
  // The kind is the second small integer of a message; one too short to hold it counts as an error
  // message.
  TqxDataBuffer b;
  b.WriteRaw(message.data(), message.size());
  b.SetPosition(0);
  try {
    b.ReadSmallInt();  // version
    return b.ReadSmallInt();
  } catch (const std::exception&) {
    return qmkError;
  }
}

// "Interface.Method" of a request frame; empty for any other message.
std::string MethodOf(const std::string& message) {
  if (KindOf(message) != qmkRequest) return {};
  TqxDataBuffer b;
  b.WriteRaw(message.data(), message.size());
  b.SetPosition(4);
  try {
    // The environment is loaded only to move past it: the interface and method names follow it.
    TqxORBEnvironment environment;
    environment.LoadFrom(b);
    const std::string interfaceName = b.ReadString();
    return interfaceName + "." + b.ReadString();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

TZEKCuttingRelay::TZEKCuttingRelay(int serverPort) : serverPort_(serverPort) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("relay: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname then reads back into the address.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("relay: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
  ZEKBrokerClient().SetPort(port_);
}

TZEKCuttingRelay::~TZEKCuttingRelay() {
  ZEKBrokerClient().SetPort(serverPort_);
  stop_ = true;
  // The acceptor ends first, so no connection or worker can be added while the lists are walked
  // below.
  acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shutting the connections down wakes workers that are blocked reading from them; otherwise
    // the joins could wait forever.
    for (const auto& c : connections_) c->Shutdown();
  }
  // Joined without the lock, since a worker may still need it in Relay or TakeCut to finish.
  for (std::thread& t : workers_) t.join();
  ::close(listenFd_);
}

void TZEKCuttingRelay::CutAfter(const std::string& method) {
  std::lock_guard<std::mutex> lock(mutex_);
  cutAfter_ = method;
}

// Checks and disarms under one lock, so an armed cut fires once even with several workers. The
// empty check matters because MethodOf gives an empty name for messages that are not requests.
bool TZEKCuttingRelay::TakeCut(const std::string& method) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cutAfter_.empty() || cutAfter_ != method) return false;
  cutAfter_.clear();
  return true;
}

void TZEKCuttingRelay::AcceptLoop() {
  while (!stop_) {
    pollfd waiting{listenFd_, POLLIN, 0};
    // The wait is at most 50 ms, so the loop soon notices stop_ when nobody connects.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto client = std::make_shared<TqxTcpConnection>(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.push_back(client);
    workers_.emplace_back([this, client] { Relay(client); });
  }
}

void TZEKCuttingRelay::Relay(std::shared_ptr<TqxTcpConnection> client) {
  auto server = std::make_shared<TqxTcpConnection>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.push_back(server);
  }
  try {
    server->Connect("127.0.0.1", serverPort_);
    TqxTransport fromClient(client.get()), toServer(server.get());
    while (!stop_) {
      fromClient.Prepare(true);
      const std::string request = fromClient.Buffer().Content();
      fromClient.Commit();
      toServer.Prepare(false);
      toServer.Buffer().WriteRaw(request.data(), request.size());
      toServer.Commit();
      if (KindOf(request) == qmkAnnounce) continue;  // announcements are not answered
      toServer.Prepare(true);
      const std::string answer = toServer.Buffer().Content();
      toServer.Commit();
      // The server has already answered here, so the call was handled although the client only
      // sees its connection close.
      if (TakeCut(MethodOf(request))) {
        ++cuts_;
        break;
      }
      fromClient.Prepare(false);
      fromClient.Buffer().WriteRaw(answer.data(), answer.size());
      fromClient.Commit();
    }
  } catch (const std::exception&) {
    // Either side went away: so does the other.
  }
  client->Close();
  server->Close();
}

}  // namespace zek::testing
