#pragma once
// The stand-in application server's broker loop: one thread and one transport per
// connection, requests dispatched through the stub registry, every failure answered
// with an error reply on the same connection, the connection kept until the client
// closes it.
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "zek/foundation/qxORB.h"

namespace zek {

// What a request guard sees before a request is dispatched.
struct TZEKRequestInfo {
  std::string interfaceName;
  std::string methodName;
  const TqxORBCallInfo* call = nullptr;
  TqxDataBuffer* arguments = nullptr;  // positioned at the first argument
};

class TZEKORBServer {
public:
  // Per-connection state a server keeps (database connection, session …).
  using ConnectionStateFactory = std::function<std::shared_ptr<void>(const TqxTcpConnection&)>;
  // Throws to refuse a request; the message becomes the error reply.
  using RequestGuard = std::function<void(const TZEKRequestInfo&)>;

  TZEKORBServer();
  ~TZEKORBServer();
  TZEKORBServer(const TZEKORBServer&) = delete;
  TZEKORBServer& operator=(const TZEKORBServer&) = delete;

  // The servant class that serves an interface registered in the stub registry.
  void SetServantClass(const std::string& interfaceName, TqxORBServantClass servantClass);
  void SetConnectionStateFactory(ConnectionStateFactory factory) { stateFactory_ = std::move(factory); }
  void SetRequestGuard(RequestGuard guard) { guard_ = std::move(guard); }

  // Binds and listens; port 0 picks a free port. Throws std::runtime_error on failure.
  void Listen(const std::string& host, int port);
  int Port() const { return port_; }
  // Starts the accept loop on its own thread.
  void Start();
  // Closes the listener and every connection, and joins every thread.
  void Stop();

private:
  void AcceptLoop();
  void Serve(std::shared_ptr<TqxTcpConnection> connection);
  void ServeRequest(TqxTransport& transport, TqxORBCallInfo& call, TqxORBEnvironment& environment);
  static void SendErrorReply(TqxTransport& transport, const std::string& message);

  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::mutex mutex_;
  struct Worker {
    std::shared_ptr<TqxTcpConnection> connection;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::list<Worker> workers_;
  std::map<std::string, TqxORBServantClass> servantClasses_;
  ConnectionStateFactory stateFactory_;
  RequestGuard guard_;
};

}  // namespace zek
