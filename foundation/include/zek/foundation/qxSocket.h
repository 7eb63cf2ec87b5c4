#pragma once
// The blocking TCP connection under the broker: TCP_NODELAY, no SIGPIPE. The workstation's
// connections keep no time-outs; the server sets a deadline on reads and writes so that a
// slow or silent peer cannot hold a thread.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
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
  // Ends reading only: a reply being written still goes out.
  void ShutdownRead();
  // Safe from any thread, also while another thread connects, sends or receives: shuts the
  // socket down so that the blocked call fails at once, and makes every later Connect fail
  // until ClearAbort. The calls themselves keep no time-out; this is how a user gives up.
  void Abort();
  // Lets the connection connect again after an Abort (on the thread that uses it).
  void ClearAbort();
  bool Aborted() const;

  // Sends a few bytes if the socket takes them all at once, without waiting; safe from
  // another thread while one reads. False when it did not.
  bool SendNow(const void* data, size_t n);
  // more: further bytes follow at once, so the kernel may hold these back for them.
  void WriteAll(const void* data, size_t n, bool more = false);
  void ReadExact(void* data, size_t n);

  // Reads and writes after this point in time fail with EqxSocketError ("timed out");
  // nullopt: no deadline (the default).
  void SetDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { deadline_ = deadline; }
  // Each write that cannot finish within this time fails ("timed out"); nullopt: none.
  void SetWriteTimeout(std::optional<std::chrono::milliseconds> timeout) { writeTimeout_ = timeout; }
  // Waits until bytes (or the peer's close) can be read; false when the time ran out first.
  // A negative time waits without limit.
  bool WaitReadable(std::chrono::milliseconds timeout);
  // Waits without limit until the next n bytes (n up to 16 KiB) have come, and copies them
  // without taking them: false when the connection ended or failed before they came.
  bool Peek(void* data, size_t n);
  // Waits until the peer hangs up; false when the time ran out first.
  bool WaitHangUp(std::chrono::milliseconds timeout) const;

  std::string LocalAddress() const;
  std::string PeerAddress() const;
  bool PeerIsLoopback() const;

private:
  // A header and a small body usually arrive together: one receive serves both.
  static constexpr size_t kReadAhead = 16384;
  size_t ReceiveSome(void* data, size_t n);
  // Waits for the socket until the deadline; throws when it has passed.
  void AwaitDeadline(short events, std::chrono::steady_clock::time_point deadline);

  // Guards fd_ against Abort from another thread; the using thread reads fd_ unlocked, as
  // only it changes fd_.
  mutable std::mutex abortMutex_;
  bool aborted_ = false;
  int fd_ = -1;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::optional<std::chrono::milliseconds> writeTimeout_;
  std::vector<char> readAhead_;
  size_t readPos_ = 0;
  size_t readEnd_ = 0;
};

}  // namespace zek
