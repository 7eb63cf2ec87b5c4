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
#include <string_view>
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
  void SetDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
    deadline_ = deadline;
    deadlineAfter_.reset();
  }
  // As SetDeadline, the point in time being this long after the first read or write that has
  // to wait: reading what has come already reads no clock. A frame that has begun to arrive
  // is then bounded as from its start, within what reading the arrived bytes took.
  void SetDeadlineAfter(std::chrono::milliseconds time) {
    deadline_.reset();
    deadlineAfter_ = time;
  }
  // Each write that cannot finish within this time fails ("timed out"); nullopt: none.
  void SetWriteTimeout(std::optional<std::chrono::milliseconds> timeout) { writeTimeout_ = timeout; }
  // Waits until bytes (or the peer's close) can be read; false when the time ran out first.
  // A negative time waits without limit. The wait is the first read itself (what came is
  // kept for the reads that follow), so waiting for a request costs no call of its own.
  bool WaitReadable(std::chrono::milliseconds timeout);
  // Takes what has arrived, without waiting, into the read-ahead (up to its 16 KiB) and
  // shows all of it that is not yet read. Throws EqxSocketError when the peer has closed
  // the connection or it failed.
  std::string_view TakeArrived();
  // Whether read-ahead bytes wait to be read.
  bool HasBuffered() const { return readPos_ < readEnd_; }
  // The socket, for a poll of many connections.
  int Descriptor() const { return fd_; }
  // Waits without limit until the next n bytes (n up to 16 KiB) have come, and copies them
  // without taking them: false when the connection ended or failed before they came.
  bool Peek(void* data, size_t n);
  // Waits until the peer hangs up; false when the time ran out first.
  bool WaitHangUp(std::chrono::milliseconds timeout) const;

  std::string LocalAddress() const;
  std::string PeerAddress() const;
  bool PeerIsLoopback() const;

  // A header and a small body usually arrive together: one receive serves both.
  static constexpr size_t kReadAhead = 16384;

private:
  size_t ReceiveSome(void* data, size_t n);
  // One receive into the empty read-ahead, waiting at most timeout (negative: without limit;
  // zero: not at all). False when nothing came in time; true with bytes or at a close or
  // failure (left for the read that follows).
  bool ReceiveAhead(std::chrono::milliseconds timeout);
  bool ReceiveTimedOut(int err) const;
  // The socket's own receive time-out, set only when it changes.
  void SetReceiveTimeout(std::chrono::milliseconds timeout);
  // Waits for the socket until the deadline; throws when it has passed.
  void AwaitDeadline(short events, std::chrono::steady_clock::time_point deadline);
  bool HasDeadline() const { return deadline_ || deadlineAfter_; }
  // The deadline, fixed now if it was set as a time after the first wait.
  std::chrono::steady_clock::time_point FixedDeadline();

  // Guards fd_ against Abort from another thread; the using thread reads fd_ unlocked, as
  // only it changes fd_.
  mutable std::mutex abortMutex_;
  bool aborted_ = false;
  int fd_ = -1;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::optional<std::chrono::milliseconds> deadlineAfter_;
  std::optional<std::chrono::milliseconds> writeTimeout_;
  std::chrono::milliseconds receiveTimeout_{0};  // 0: none
  std::vector<char> readAhead_;
  size_t readPos_ = 0;
  size_t readEnd_ = 0;
};

}  // namespace zek
