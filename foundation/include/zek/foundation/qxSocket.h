#pragma once
// The blocking TCP connection under the broker: no time-outs, TCP_NODELAY, no SIGPIPE.
#include <cstddef>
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

  int fd_ = -1;
  std::vector<char> readAhead_;
  size_t readPos_ = 0;
  size_t readEnd_ = 0;
};

}  // namespace zek
