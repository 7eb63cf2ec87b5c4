#pragma once
// The blocking TCP connection under the broker: no time-outs, TCP_NODELAY, no SIGPIPE.
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace zek {

// A failure of the TCP layer: refused, unreachable, reset or closed by the peer.
class EqxSocketError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TqxTcpConnection {
public:
  TqxTcpConnection() = default;
  explicit TqxTcpConnection(int connectedFd);  // takes ownership
  ~TqxTcpConnection();
  TqxTcpConnection(const TqxTcpConnection&) = delete;
  TqxTcpConnection& operator=(const TqxTcpConnection&) = delete;

  // Connects to host (name or address) and port; throws EqxSocketError.
  void Connect(const std::string& host, int port);
  bool Connected() const { return fd_ >= 0; }
  void Close();
  // Wakes a thread blocked in a read on this connection (server shutdown).
  void Shutdown();
  // Safe from any thread, also while another thread connects, sends or receives: shuts the
  // socket down so that the blocked call fails at once, and makes every later Connect fail
  // until ClearAbort. The calls themselves keep no time-out; this is how a user gives up.
  void Abort();
  // Lets the connection connect again after an Abort (on the thread that uses it).
  void ClearAbort();
  bool Aborted() const;

  // more: further bytes follow at once, so the kernel may hold these back for them.
  void WriteAll(const void* data, size_t n, bool more = false);
  void ReadExact(void* data, size_t n);

  std::string LocalAddress() const;
  std::string PeerAddress() const;
  bool PeerIsLoopback() const;

private:
  // A header and a small body usually arrive together: one receive serves both.
  static constexpr size_t kReadAhead = 16384;
  size_t ReceiveSome(void* data, size_t n);

  // Guards fd_ against Abort from another thread; the using thread reads fd_ unlocked, as
  // only it changes fd_.
  mutable std::mutex abortMutex_;
  bool aborted_ = false;
  int fd_ = -1;
  std::vector<char> readAhead_;
  size_t readPos_ = 0;
  size_t readEnd_ = 0;
};

}  // namespace zek
