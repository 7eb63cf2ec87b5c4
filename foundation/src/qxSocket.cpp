/*
 * Wraps one TCP socket: connecting by name, buffered reading, writing under a time limit, and
 * cutting work short from another thread. Received bytes land in readAhead_, where readPos_ to
 * readEnd_ marks the unread part; WaitReadable, TakeArrived and Peek fill it without consuming
 * anything, and ReadExact drains it before asking the socket for more. The mutex guards aborted_
 * and the changes of fd_, so Abort and the shutdown calls can act while another thread is blocked.
 * Close resets the descriptor, the cached receive time-out and the buffer together, but leaves
 * aborted_ set until ClearAbort.
 */
#include "zek/foundation/qxSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace zek {
namespace {

// The error number comes in as a value, so the caller's errno is captured before the string work
// here can change it.
[[noreturn]] void Fail(const char* what, int err) {
  throw EqxSocketError(std::string(what) + ": " + std::strerror(err));
}

std::string AddressText(const sockaddr_storage& ss) {
  char text[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  } else if (ss.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      in_addr v4;
      std::memcpy(&v4, in6->sin6_addr.s6_addr + 12, 4);
      inet_ntop(AF_INET, &v4, text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    }
  }
  // Any other address family leaves the zeroed array untouched, so the result is an empty string.
  return text;
}

}  // namespace

// A read without a deadline has no time limit: the socket's receive time-out, left from a
// wait, only wakes it to wait again.
bool TqxTcpConnection::ReceiveTimedOut(int err) const {
  // With no receive time-out set, EAGAIN cannot be a leftover of an earlier wait and counts as a
  // real error.
  return receiveTimeout_.count() > 0 && (err == EAGAIN || err == EWOULDBLOCK);
}

// Takes ownership of the descriptor, which the destructor closes. TCP_NODELAY keeps small writes
// from being held back until earlier ones are acknowledged.
TqxTcpConnection::TqxTcpConnection(int connectedFd) : fd_(connectedFd) {
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TqxTcpConnection::~TqxTcpConnection() { Close(); }

void TqxTcpConnection::Connect(const std::string& host, int port) {
  // Drops any earlier connection with its unread bytes. It does not clear aborted_, so after an
  // Abort each attempt here fails until ClearAbort is called.
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  if (port < 0 || port > 65535) throw EqxSocketError("invalid port " + service);
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) throw EqxSocketError("cannot resolve " + host + ": " + gai_strerror(rc));
  int lastErr = ECONNREFUSED;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) { lastErr = errno; continue; }
    {
      // Published before connecting, so an Abort from another thread can cut the attempt
      // short (shutting down a socket that is still connecting ends the attempt).
      std::lock_guard lock(abortMutex_);
      // The flag is tested under the same lock that publishes fd_. Either Abort ran before and is
      // seen here, or it runs later and finds the descriptor to shut down.
      if (aborted_) {
        ::close(fd);
        freeaddrinfo(list);
        throw EqxSocketError("connect: aborted");
      }
      fd_ = fd;
    }
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      freeaddrinfo(list);
      if (Aborted()) {  // an Abort between connect and here found a socket not yet connected
        Close();
        throw EqxSocketError("connect: aborted");
      }
      return;
    }
    // Saved before Close, whose own system call may overwrite errno. The next address then starts
    // with fd_ back at -1.
    lastErr = errno;
    Close();
  }
  freeaddrinfo(list);
  // An aborted attempt makes connect fail with some socket error; the flag lets it be reported as
  // the abort it was.
  if (Aborted()) throw EqxSocketError("connect: aborted");
  Fail("connect", lastErr);
}

void TqxTcpConnection::Close() {
  {
    std::lock_guard lock(abortMutex_);
    // Closing under the lock keeps Abort, Shutdown and SendNow from using a descriptor number that
    // the system has already given to something else.
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  // A new socket starts without a receive time-out, so the cached value must match. If 500 ms
  // stayed here, SetReceiveTimeout(500 ms) on the next socket would return early and set nothing.
  receiveTimeout_ = std::chrono::milliseconds(0);
  readPos_ = readEnd_ = 0;
}

// Shuts down rather than closes: a thread blocked on the socket wakes, while the descriptor stays
// reserved until Close.
void TqxTcpConnection::Abort() {
  std::lock_guard lock(abortMutex_);
  aborted_ = true;
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TqxTcpConnection::ClearAbort() {
  std::lock_guard lock(abortMutex_);
  aborted_ = false;
}

bool TqxTcpConnection::Aborted() const {
  std::lock_guard lock(abortMutex_);
  return aborted_;
}

// Ends both directions like Abort but leaves aborted_ alone, so a later Connect is still allowed.
void TqxTcpConnection::Shutdown() {
  std::lock_guard lock(abortMutex_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TqxTcpConnection::ShutdownRead() {
  std::lock_guard lock(abortMutex_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RD);
}

void TqxTcpConnection::AwaitDeadline(short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw EqxSocketError("timed out");
    pollfd p{fd_, events, 0};
    // The cast above drops fractions of a millisecond, so one is added to avoid waking just before
    // the deadline. Long waits go in slices: 1500 ms left polls for 1501, 120000 ms left polls for
    // 60000 and loops.
    const int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, 60000)));
    // Errors and hang-ups also count as ready; the caller's next send or recv reports them.
    if (rc > 0) return;
    if (rc < 0 && errno != EINTR) Fail("poll", errno);
  }
}

// Turns the relative limit into a fixed point in time on the first wait, so later waits share it
// instead of starting afresh. When deadline_ is empty, deadlineAfter_ must hold a value.
std::chrono::steady_clock::time_point TqxTcpConnection::FixedDeadline() {
  if (!deadline_) {
    deadline_ = std::chrono::steady_clock::now() + *deadlineAfter_;
    deadlineAfter_.reset();
  }
  return *deadline_;
}

// Zero means no limit. 1500 ms becomes 1 second and 500000 microseconds. The cache changes only
// after the system accepted the value, so a failed call is not mistaken for a set time-out.
void TqxTcpConnection::SetReceiveTimeout(std::chrono::milliseconds timeout) {
  if (timeout == receiveTimeout_) return;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
  if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) Fail("setsockopt", errno);
  receiveTimeout_ = timeout;
}

// Fills the buffer from its start, so it must run only when nothing is unread, which WaitReadable
// checks. A negative timeout waits without limit and zero does not wait. False means just that the
// time ran out.
bool TqxTcpConnection::ReceiveAhead(std::chrono::milliseconds timeout) {
  if (readAhead_.empty()) readAhead_.resize(kReadAhead);
  // The socket's own time-out bounds a blocking receive: one call where a poll and a read
  // would be two. A wait of the same length as the last sets nothing.
  const auto end = std::chrono::steady_clock::now() + timeout;
  std::chrono::milliseconds wait = timeout;
  for (;;) {
    if (wait.count() > 0) {
      SetReceiveTimeout(wait);
    } else if (wait.count() < 0) {
      SetReceiveTimeout(std::chrono::milliseconds(0));
    }
    const ssize_t k = ::recv(fd_, readAhead_.data(), readAhead_.size(), wait.count() == 0 ? MSG_DONTWAIT : 0);
    if (k > 0) {
      readPos_ = 0;
      readEnd_ = static_cast<size_t>(k);
      return true;
    }
    // End of stream, like a hard error below, counts as readable: the next read meets it and
    // reports it.
    if (k == 0) return true;
    const bool timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
    if (!timedOut && errno != EINTR) return true;
    if (timeout.count() < 0) continue;
    // A full, uninterrupted wait ends here without another look at the clock.
    if (timedOut && wait.count() == timeout.count()) return false;
    // Cut short by a signal: the rest of the time.
    wait = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (wait.count() <= 0) return false;
  }
}

bool TqxTcpConnection::WaitReadable(std::chrono::milliseconds timeout) {
  if (fd_ < 0) throw EqxSocketError("not connected");
  if (readPos_ < readEnd_) return true;
  return ReceiveAhead(timeout);
}

// The view points into readAhead_ and consumes nothing; a later call that moves or refills the
// buffer invalidates it.
std::string_view TqxTcpConnection::TakeArrived() {
  if (fd_ < 0) throw EqxSocketError("not connected");
  if (readAhead_.empty()) readAhead_.resize(kReadAhead);
  // Moves the unread bytes to the front to make room behind them: with readPos_ 100 and readEnd_
  // 300, 200 bytes move to offset 0. The ranges may overlap, hence memmove.
  if (readPos_ > 0) {
    std::memmove(readAhead_.data(), readAhead_.data() + readPos_, readEnd_ - readPos_);
    readEnd_ -= readPos_;
    readPos_ = 0;
  }
  while (readEnd_ < readAhead_.size()) {
    const ssize_t k = ::recv(fd_, readAhead_.data() + readEnd_, readAhead_.size() - readEnd_, MSG_DONTWAIT);
    if (k > 0) {
      readEnd_ += static_cast<size_t>(k);
      break;
    }
    if (k == 0) throw EqxSocketError("connection closed by peer");
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    if (errno != EINTR) Fail("recv", errno);
  }
  return {readAhead_.data() + readPos_, readEnd_ - readPos_};
}

bool TqxTcpConnection::Peek(void* data, size_t n) {
  if (fd_ < 0) throw EqxSocketError("not connected");
  if (readAhead_.empty()) readAhead_.resize(kReadAhead);
  // The loop below could never gather more bytes than the buffer holds.
  if (n > readAhead_.size()) throw std::length_error("peek beyond the read-ahead");
  // Moves data only when the space from readPos_ to the buffer's end is too short for n bytes.
  if (readAhead_.size() - readPos_ < n) {
    std::memmove(readAhead_.data(), readAhead_.data() + readPos_, readEnd_ - readPos_);
    readEnd_ -= readPos_;
    readPos_ = 0;
  }
  while (readEnd_ - readPos_ < n) {
    const ssize_t k = ::recv(fd_, readAhead_.data() + readEnd_, readAhead_.size() - readEnd_, 0);
    if (k > 0) {
      readEnd_ += static_cast<size_t>(k);
    } else if (k == 0 || (errno != EINTR && !ReceiveTimedOut(errno))) {
      return false;
    }
  }
  std::memcpy(data, readAhead_.data() + readPos_, n);
  return true;
}

// Watches for the peer closing its sending side; arriving data does not end the wait. A missing
// descriptor or a failed poll also counts as hung up.
bool TqxTcpConnection::WaitHangUp(std::chrono::milliseconds timeout) const {
  if (fd_ < 0) return true;
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLRDHUP, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return true;
  }
}

void TqxTcpConnection::WriteAll(const void* data, size_t n, bool more) {
  if (fd_ < 0) throw EqxSocketError("not connected");
  const char* p = static_cast<const char*>(data);
  // The connection's deadline bounds the write, else the write's own time-out; the clock is
  // read once the write has to wait (a reply sent at once reads none).
  const bool bounded = HasDeadline() || writeTimeout_;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE. MSG_DONTWAIT
  // makes a full send buffer return EAGAIN, so that AwaitDeadline can apply the limit.
  const int flags = MSG_NOSIGNAL | (more ? MSG_MORE : 0) | (bounded ? MSG_DONTWAIT : 0);
  while (n > 0) {
    ssize_t k = ::send(fd_, p, n, flags);
    if (k < 0) {
      if (errno == EINTR) continue;
      if (bounded && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // Fixed once per call, so a peer that drains slowly cannot renew the time with each
        // partial send.
        if (!deadline)
          deadline = HasDeadline() ? FixedDeadline() : std::chrono::steady_clock::now() + *writeTimeout_;
        AwaitDeadline(POLLOUT, *deadline);
        continue;
      }
      Fail("send", errno);
    }
    // The system may accept only part: if 6000 of 10000 bytes go, the loop continues with the
    // remaining 4000.
    p += k;
    n -= static_cast<size_t>(k);
  }
}

// False can also mean that part of the data went out, so the stream may end in a fragment. The
// lock keeps Close out during the send, and MSG_DONTWAIT keeps that short.
bool TqxTcpConnection::SendNow(const void* data, size_t n) {
  std::lock_guard lock(abortMutex_);
  if (fd_ < 0) return false;
  const ssize_t k = ::send(fd_, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
  return k >= 0 && static_cast<size_t>(k) == n;
}

// Returns at least one byte or throws. The length must not be zero, because a result of 0 is taken
// as the peer's close.
size_t TqxTcpConnection::ReceiveSome(void* data, size_t n) {
  for (;;) {
    const bool bounded = HasDeadline();
    ssize_t k = ::recv(fd_, data, n, bounded ? MSG_DONTWAIT : 0);
    if (k == 0) throw EqxSocketError("connection closed by peer");
    if (k > 0) return static_cast<size_t>(k);
    if (bounded && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      AwaitDeadline(POLLIN, FixedDeadline());
      continue;
    }
    if (errno != EINTR && !ReceiveTimedOut(errno)) Fail("recv", errno);
  }
}

void TqxTcpConnection::ReadExact(void* data, size_t n) {
  if (fd_ < 0) throw EqxSocketError("not connected");
  char* p = static_cast<char*>(data);
  while (n > 0) {
    if (readPos_ < readEnd_) {
      size_t take = std::min(n, readEnd_ - readPos_);
      std::memcpy(p, readAhead_.data() + readPos_, take);
      readPos_ += take;
      p += take;
      n -= take;
      continue;
    }
    // Reached only with the buffer drained, so bytes keep their order while the extra copy is
    // saved.
    if (n >= kReadAhead) {  // large reads go straight to the caller
      size_t k = ReceiveSome(p, n);
      p += k;
      n -= k;
      continue;
    }
    if (readAhead_.empty()) readAhead_.resize(kReadAhead);
    readPos_ = 0;
    readEnd_ = ReceiveSome(readAhead_.data(), readAhead_.size());
  }
}

std::string TqxTcpConnection::LocalAddress() const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
  return AddressText(ss);
}

std::string TqxTcpConnection::PeerAddress() const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
  return AddressText(ss);
}

bool TqxTcpConnection::PeerIsLoopback() const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return false;
  if (ss.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (ss.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
    // Byte 12 is the first octet of the embedded IPv4 address, as in ::ffff:127.0.0.1.
    return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

}  // namespace zek
