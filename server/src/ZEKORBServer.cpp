#include "zek/server/ZEKORBServer.h"

#include <sqlite3.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <netdb.h>
#include <poll.h>
#include <stdexcept>
#include <system_error>
#include <sys/socket.h>
#include <unistd.h>

#include "zek/data/ZEKPacket.h"
#include "zek/foundation/cp936.h"
#include "zek/foundation/qxText.h"

namespace zek {

TZEKORBServer::TZEKORBServer() = default;

TZEKORBServer::~TZEKORBServer() { Stop(); }

void TZEKORBServer::SetServantClass(const std::string& interfaceName, TqxORBServantClass servantClass) {
  servantClasses_[UpperCaseAscii(interfaceName)] = std::move(servantClass);
}

void TZEKORBServer::Listen(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
  if (rc != 0) throw std::runtime_error("cannot resolve " + host + ": " + gai_strerror(rc));
  std::string error = "no address";
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) { error = std::strerror(errno); continue; }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0) {
      listenFd_ = fd;
      break;
    }
    error = std::strerror(errno);
    ::close(fd);
  }
  freeaddrinfo(list);
  if (listenFd_ < 0) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " + error);
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len);
  port_ = ntohs(ss.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&ss)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
}

void TZEKORBServer::Start() {
  if (listenFd_ < 0) throw std::runtime_error("server is not listening");
  spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  KeepMessageRooms(true, limits_.keptMessageRooms);
  roomsKept_ = true;
  trimThread_ = std::thread([this] { TrimLoop(); });
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void TZEKORBServer::Stop() {
  if (stopping_.exchange(true)) return;
  if (wakePipe_[1] >= 0) {
    char c = 1;
    [[maybe_unused]] auto n = write(wakePipe_[1], &c, 1);
  }
  if (acceptThread_.joinable()) acceptThread_.join();
  {
    std::lock_guard lock(trimMutex_);  // the trimmer sees the flag before it waits again
  }
  trimWake_.notify_one();
  if (trimThread_.joinable()) trimThread_.join();
  if (roomsKept_) {
    roomsKept_ = false;
    KeepMessageRooms(false, 0);
  }
  {
    // A connection serving a request answers it first: only its reads end now.
    std::lock_guard lock(mutex_);
    for (auto& w : workers_) {
      if (w.CloseIfWaiting()) continue;
      if (w.gate->phase == Gate::kServing) {
        w.connection->ShutdownRead();
      } else {
        w.connection->Shutdown();
      }
    }
  }
  for (auto& w : workers_)
    if (w.thread.joinable()) w.thread.join();
  workers_.clear();
  finished_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
  for (int& fd : wakePipe_)
    if (fd >= 0) { ::close(fd); fd = -1; }
  if (spareFd_ >= 0) ::close(spareFd_);
  spareFd_ = -1;
  listenFd_ = -1;
}

size_t TZEKORBServer::ConnectionCount() { return live_; }

void TZEKORBServer::KeepMessageRooms(bool starting, size_t budget) {
  // Process-wide: raised while any server runs, and put back as it was when the last one stops.
  static std::mutex mutex;
  static size_t running = 0, before = 0;
  std::lock_guard lock(mutex);
  if (starting) {
    if (running++ == 0) before = TqxMessageRooms::Budget();
    TqxMessageRooms::SetBudget(std::max(TqxMessageRooms::Budget(), budget));
  } else if (--running == 0) {
    TqxMessageRooms::SetBudget(before);
    TqxMessageRooms::Release();
  }
}

bool TZEKORBServer::Gate::Enter() {
  for (;;) {
    int expected = kWaiting;
    if (phase.compare_exchange_strong(expected, kServing)) return true;
    if (expected == kClosing) return false;
    std::this_thread::yield();  // another thread looks at its session: a moment
  }
}

bool TZEKORBServer::Gate::Leave() {
  for (;;) {
    int expected = kWaiting;
    if (phase.compare_exchange_strong(expected, kClosing)) return true;
    if (expected == kClosing) return false;
    std::this_thread::yield();
  }
}

bool TZEKORBServer::Worker::CloseIfWaiting() {
  int expected = Gate::kWaiting;
  if (!gate->phase.compare_exchange_strong(expected, Gate::kClosing)) return false;
  // Its thread wrote all it had to; it wakes, and leaves whatever it reads unserved.
  TqxTransport::SendFarewell(*connection);
  connection->Shutdown();
  return true;
}

void TZEKORBServer::CloseEndedSessions() {
  if (!sessionProbe_) return;
  std::lock_guard lock(mutex_);
  for (auto& w : workers_) {
    Gate& gate = *w.gate;
    if (!gate.hadSession) continue;
    int expected = Gate::kWaiting;
    if (!gate.phase.compare_exchange_strong(expected, Gate::kLooking)) continue;  // it looks itself after serving
    void* state = gate.state;
    const bool alive = state && sessionProbe_(state) == TZEKPeerSession::Live;
    gate.phase = Gate::kWaiting;
    if (!alive) w.CloseIfWaiting();
  }
}

std::vector<std::string> TZEKORBServer::ServedInterfaces() const {
  std::vector<std::string> names;
  for (const auto& [name, servantClass] : servantClasses_) {
    const TqxORBMetaInfo* info = qxORBMetaList().Find(name);
    names.push_back(info ? info->interfaceName : name);
  }
  return names;
}

void TZEKORBServer::AcceptLoop() {
  std::vector<pollfd> fds;
  while (!stopping_) {
    {
      // Before the poll is laid out: each pending peer has its place in it.
      std::lock_guard lock(mutex_);
      pending_.splice(pending_.end(), handedBack_);
    }
    fds.assign({{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}});
    auto now = std::chrono::steady_clock::now();
    long long wait = -1;
    for (const Pending& p : pending_) {
      fds.push_back({p.connection->Descriptor(), POLLIN, 0});
      const long long left =
          std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(p.until - now).count());
      wait = wait < 0 ? left : std::min(wait, left);
    }
    if (poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(wait, 60000))) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) {
      char drain[256];
      while (read(wakePipe_[0], drain, sizeof drain) > 0) {
      }
      Reap();
      if (stopping_) break;
    }
    now = std::chrono::steady_clock::now();
    size_t i = 2;
    for (auto it = pending_.begin(); it != pending_.end(); ++i) {
      const auto next = std::next(it);
      if (fds[i].revents) {
        TakeFirstBytes(it);
      } else if (now >= it->until) {
        // Silent too long: told so, as a waiting connection is; a frame begun too slowly is
        // not a frame.
        std::lock_guard lock(mutex_);
        DropPending(it, !it->begun);
      }
      it = next;
    }
    CountGone(0);
    if (fds[0].revents & POLLIN) Accept();
  }
  std::lock_guard lock(mutex_);
  acceptEnded_ = true;
  pending_.splice(pending_.end(), handedBack_);
  while (!pending_.empty()) DropPending(pending_.begin(), true);
}

void TZEKORBServer::Pause(std::chrono::milliseconds time) {
  pollfd wake{wakePipe_[0], POLLIN, 0};
  poll(&wake, 1, static_cast<int>(time.count()));
}

size_t TZEKORBServer::FirstFrameLimit() const {
  const size_t most = TqxTransport::MaxFrameSize();
  const size_t first = sessionProbe_ ? limits_.preSessionFrameBytes : 0;
  return first != 0 && first < most ? first : most;
}

void TZEKORBServer::TakeFirstBytes(std::list<Pending>::iterator it) {
  std::string_view arrived;
  try {
    arrived = it->connection->TakeArrived();
  } catch (const EqxSocketError&) {
    std::lock_guard lock(mutex_);
    DropPending(it, false);  // the peer left
    return;
  }
  if (arrived.empty()) return;
  if (!it->begun) {
    it->begun = true;
    it->until = std::chrono::steady_clock::now() + limits_.frameTimeout;
  }
  TqxFrameHeader header;
  if (arrived.size() < sizeof header) return;
  std::memcpy(&header, arrived.data(), sizeof header);
  const size_t limit = FirstFrameLimit();
  if (header.magic != TqxTransport::kMagic || header.packedLength > limit || header.unpackedLength > limit) {
    std::lock_guard lock(mutex_);
    DropPending(it, false);  // not a frame, or larger than a peer without a session may send
    return;
  }
  // Whole, or as much as the read-ahead holds: the rest is read on the connection's thread.
  if (arrived.size() - sizeof header >= header.packedLength || arrived.size() >= TqxTcpConnection::kReadAhead)
    StartServing(it);
}

void TZEKORBServer::DropPending(std::list<Pending>::iterator it, bool farewell) {
  if (farewell) TqxTransport::SendFarewell(*it->connection);
  it->connection->Shutdown();
  --live_;
  ++goneSinceTrim_;
  LeaveNoSessionLocked(it->address);
  pending_.erase(it);
}

void TZEKORBServer::Accept() {
  int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    if ((errno == EMFILE || errno == ENFILE) && spareFd_ >= 0) {
      // Out of descriptors: the waiting peer would keep the listener readable forever.
      // Give up the spare one to take the peer and close it at once.
      ::close(spareFd_);
      spareFd_ = -1;
      const int refused = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (refused >= 0) ::close(refused);
      spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (spareFd_ < 0) Pause(std::chrono::milliseconds(100));
    } else if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
      Pause(std::chrono::milliseconds(100));  // no memory or buffers: let it ease
    }
    return;
  }
  auto connection = std::make_shared<TqxTcpConnection>(fd);
  const std::string address = connection->PeerAddress();
  std::lock_guard lock(mutex_);
  // Beyond a cap the peer is closed at once (with its connection object); the others go on
  // being served. Every connection starts without a session; the logged-in ones leave the
  // login room free.
  if (stopping_ || (live_ >= limits_.maxConnections && noSession_ >= limits_.loginRoom)) return;
  // The peer that has waited longest without a session gives way (one whose request is
  // being served answers it: the next one goes): of the new peer's address when its share
  // is full, of any address when all the room without a session is taken. Pending peers
  // wait from their accept, in order; a served one from its own.
  const auto evict = [this](const std::string* of) {
    const auto pending =
        std::find_if(pending_.begin(), pending_.end(), [of](const Pending& p) { return !of || p.address == *of; });
    for (auto& w : workers_) {
      if (!w.noSession || !*w.noSession || (of && w.address != *of)) continue;
      if (pending != pending_.end() && pending->accepted < w.accepted) break;
      if (w.CloseIfWaiting()) {
        *w.noSession = false;  // counted until its thread leaves, evicted once
        return true;
      }
    }
    if (pending == pending_.end()) return false;
    DropPending(pending, true);
    return true;
  };
  auto share = noSessionByAddress_.find(address);
  if (share != noSessionByAddress_.end() && share->second >= limits_.maxNoSessionPerAddress) {
    if (!evict(&address)) return;  // all of them are just starting or being served
  } else if (noSession_ >= limits_.maxNoSessionConnections) {
    evict(nullptr);
  }
  ++noSession_;
  ++noSessionByAddress_[address];
  ++live_;
  const auto now = std::chrono::steady_clock::now();
  // Without a session probe every peer counts as logged in, and waits as long.
  pending_.push_back(
      Pending{connection, address, now, now + (sessionProbe_ ? limits_.noSessionIdle : limits_.sessionIdle), false});
}

void TZEKORBServer::StartServing(std::list<Pending>::iterator pending) {
  std::lock_guard lock(mutex_);
  auto it = workers_.emplace(workers_.end());
  auto connection = it->connection = pending->connection;
  it->address = pending->address;
  it->accepted = pending->accepted;
  auto noSession = std::make_shared<std::atomic<bool>>(true);
  it->noSession = noSession;
  auto gate = std::make_shared<Gate>();
  it->gate = gate;
  try {
    it->thread = std::thread([this, connection, noSession, gate, it] {
      if (!Serve(connection, noSession, gate)) {
        // The peer sees the close before the connection stops counting: a workstation that
        // finds none left calls again on a socket it knows is closed.
        connection->Shutdown();
        --live_;
      }
      std::lock_guard done(mutex_);
      finished_.push_back(it);
      char c = 0;
      [[maybe_unused]] auto n = write(wakePipe_[1], &c, 1);
    });
  } catch (const std::system_error&) {
    workers_.erase(it);
    DropPending(pending, false);  // no thread to be had
    return;
  }
  pending_.erase(pending);
}

void TZEKORBServer::LeaveNoSession(const std::string& address) {
  std::lock_guard lock(mutex_);
  LeaveNoSessionLocked(address);
}

void TZEKORBServer::LeaveNoSessionLocked(const std::string& address) {
  --noSession_;
  auto it = noSessionByAddress_.find(address);
  if (it != noSessionByAddress_.end() && --it->second == 0) noSessionByAddress_.erase(it);
}

void TZEKORBServer::Reap() {
  std::list<std::list<Worker>::iterator> done;
  {
    std::lock_guard lock(mutex_);
    done.swap(finished_);
  }
  for (auto it : done) {
    if (it->thread.joinable()) it->thread.join();
    std::lock_guard lock(mutex_);
    workers_.erase(it);
  }
  CountGone(done.size());
}

void TZEKORBServer::CountGone(size_t gone) {
  // Each connection thread had its own allocator arena: once many have gone, or all of
  // them, the memory they freed goes back to the system (on its own thread: it takes a while).
  // The last to go may be a peer that waited in the accept thread's poll.
  goneSinceTrim_ += gone;
  if (goneSinceTrim_ > 0 && (live_ == 0 || goneSinceTrim_ >= 1024)) {
    goneSinceTrim_ = 0;
    WantTrim();
  }
}

void TZEKORBServer::WantTrim() {
  {
    std::lock_guard lock(trimMutex_);
    trimWanted_ = true;
  }
  trimWake_.notify_one();
}

TZEKORBServer::TServing::TServing(TZEKORBServer& server) : server_(server) { ++server_.serving_; }

TZEKORBServer::TServing::~TServing() {
  if (server_.serving_.fetch_sub(1) != 1 || !server_.trimDue_) return;
  // Through the trimmer's lock, so that it cannot miss the wake between its look and its wait.
  { std::lock_guard lock(server_.trimMutex_); }
  server_.trimWake_.notify_one();
}

void TZEKORBServer::TrimLoop() {
  std::unique_lock lock(trimMutex_);
  for (;;) {
    trimWake_.wait(lock, [this] { return trimWanted_ || stopping_; });
    if (stopping_) return;
    trimWanted_ = false;
    // Large messages come in runs (a window loading one large answer after another): what
    // they took, the rooms kept for them included, goes back once none has come for a while,
    // not between two of them. Nor in the middle of one: a request being served would fault
    // in afresh what it was about to reuse, so the trim waits until none is.
    for (;;) {
      while (trimWake_.wait_for(lock, limits_.roomsQuiet, [this] { return trimWanted_ || stopping_; })) {
        if (stopping_) return;
        trimWanted_ = false;
      }
      trimDue_ = true;
      trimWake_.wait(lock, [this] { return serving_ == 0 || trimWanted_ || stopping_; });
      trimDue_ = false;
      if (stopping_) return;
      if (!trimWanted_) break;
      trimWanted_ = false;  // a large request ended meanwhile: quiet from its end
    }
    lock.unlock();
    TqxMessageRooms::Release();
    malloc_trim(0);
    ++trims_;
    lock.lock();
  }
}

namespace {

thread_local TZEKAnswerMemory* tAnswerMemory = nullptr;

}  // namespace

TZEKAnswerMemory::TZEKAnswerMemory(std::atomic<size_t>& serverUsed, size_t serverLimit, size_t& connectionUsed,
                                   size_t connectionLimit)
    : serverUsed_(serverUsed),
      serverLimit_(serverLimit),
      connectionUsed_(connectionUsed),
      connectionLimit_(connectionLimit),
      outer_(tAnswerMemory) {
  tAnswerMemory = this;
}

TZEKAnswerMemory::~TZEKAnswerMemory() { tAnswerMemory = outer_; }

TZEKAnswerMemory* TZEKAnswerMemory::Current() { return tAnswerMemory; }

void TZEKAnswerMemory::Give(size_t bytes) {
  bytes = std::min(bytes, connectionUsed_);
  connectionUsed_ -= bytes;
  serverUsed_ -= bytes;
}

size_t TZEKAnswerMemory::ConnectionLeft() const {
  return connectionLimit_ - std::min(connectionLimit_, connectionUsed_);
}

size_t TZEKAnswerMemory::ServerLeft() const {
  return serverLimit_ - std::min(serverLimit_, serverUsed_.load());
}

bool TZEKAnswerMemory::Take(size_t bytes) {
  if (bytes > ConnectionLeft()) return false;
  size_t used = serverUsed_.load();
  do {
    if (used > serverLimit_ || bytes > serverLimit_ - used) return false;
  } while (!serverUsed_.compare_exchange_weak(used, used + bytes));
  connectionUsed_ += bytes;
  return true;
}

namespace {

constexpr size_t kTrimAfterRequestBytes = size_t{8} << 20;

// Whether the message just read is a connection's announcement (nothing is answered).
bool IsAnnouncement(TqxDataBuffer& b) {
  const size_t start = b.Position();
  bool announcement = false;
  try {
    announcement = b.ReadSmallInt() == kQxOrbVersion && b.ReadSmallInt() == qmkAnnounce;
  } catch (...) {
  }
  b.SetPosition(start);
  return announcement;
}

// A request's share of the server's request memory, given back when it is served.
struct TRequestCharge {
  std::atomic<size_t>& used;
  size_t bytes = 0;
  ~TRequestCharge() { Release(); }
  void Release() {
    used -= bytes;
    bytes = 0;
  }
};

}  // namespace

bool TZEKORBServer::HandBack(const std::shared_ptr<TqxTcpConnection>& connection, const std::string& address) {
  std::lock_guard lock(mutex_);
  if (stopping_ || acceptEnded_) return false;
  const auto now = std::chrono::steady_clock::now();
  handedBack_.push_back(Pending{connection, address, now, now + limits_.noSessionIdle, false});
  char c = 0;
  [[maybe_unused]] auto n = write(wakePipe_[1], &c, 1);
  return true;
}

bool TZEKORBServer::Serve(std::shared_ptr<TqxTcpConnection> connection,
                          std::shared_ptr<std::atomic<bool>> noSession, std::shared_ptr<Gate> gate) {
  TqxTransport transport(connection.get());
  TRequestCharge charge{requestMemory_};
  transport.SetFrameAdmission([this, &charge](size_t packed, size_t unpacked) {
    const size_t cost = packed + 2 * unpacked;
    if (cost > limits_.connectionMemory) throw std::runtime_error("request over the connection's memory");
    size_t used = requestMemory_.load();
    do {
      if (used + cost > limits_.totalMemory) throw std::runtime_error("request over the server's memory");
    } while (!requestMemory_.compare_exchange_weak(used, used + cost));
    charge.bytes = cost;
  });
  connection->SetWriteTimeout(limits_.replyTimeout);
  TqxORBCallInfo call;
  call.peerAddress = connection->PeerAddress();
  call.peerIsLoopback = connection->PeerIsLoopback();
  std::shared_ptr<void> state;
  std::string stateFailure;
  if (stateFactory_) {
    try {
      state = stateFactory_(*connection);
    } catch (const std::exception& e) {
      stateFailure = e.what();  // every request of the peer is told
    } catch (...) {
      stateFailure = "服务器错误";
    }
  }
  call.connectionState = state.get();
  gate->state = state.get();
  // Before the state goes, no other thread may be looking at it (CloseEndedSessions), nor
  // start to: the gate closes once any look has ended.
  struct TForgetState {
    Gate& gate;
    ~TForgetState() {
      int phase = gate.phase.load();
      while (phase == Gate::kLooking || !gate.phase.compare_exchange_weak(phase, Gate::kClosing)) {
        if (phase == Gate::kLooking) {
          std::this_thread::yield();
          phase = gate.phase.load();
        }
      }
      gate.state = nullptr;
    }
  } forgetState{*gate};
  // Every message loads all the wire fields, so one environment serves the connection.
  TqxORBEnvironment environment;
  Served served;  // goes before the state its servants may look at
  // Counted without a session until the peer has one. One whose session ended (logged out,
  // dropped, its user disabled) is closed between requests; the workstation's broker
  // connects again at its next call.
  const std::string address = call.peerAddress;
  bool countedNoSession = true;
  struct TLeave {
    TZEKORBServer& server;
    const std::string& address;
    bool& counted;
    ~TLeave() {
      if (counted) server.LeaveNoSession(address);
    }
  } leave{*this, address, countedNoSession};
  const auto probe = [&] {
    if (!sessionProbe_) return TZEKPeerSession::Live;
    return state ? sessionProbe_(state.get()) : TZEKPeerSession::None;
  };
  bool announced = false;  // the last message announced the connection: its request follows at once
  while (!stopping_ && connection->Connected()) {
    // From here until a request is read, another thread may close the connection.
    gate->phase = Gate::kWaiting;
    TZEKPeerSession peer = probe();
    if (peer == TZEKPeerSession::Live && !gate->hadSession) {
      gate->hadSession = true;
      peer = probe();  // a session that ended before CloseEndedSessions could see it
    }
    const bool session = peer == TZEKPeerSession::Live;
    if (peer == TZEKPeerSession::Ended || (!session && gate->hadSession)) {
      if (gate->Leave()) TqxTransport::SendFarewell(*connection);
      return false;
    }
    // A peer that has never logged in waits for its next request as it waited for its first,
    // without a thread; it takes its count along.
    if (peer == TZEKPeerSession::None && sessionProbe_ && !announced && !connection->HasBuffered()) {
      if (!gate->Leave()) return false;
      if (HandBack(connection, address)) {
        countedNoSession = false;
        return true;
      }
      return false;
    }
    if (session && countedNoSession) {
      *noSession = false;
      LeaveNoSession(address);
      countedNoSession = false;
    }
    transport.SetFrameLimit(session ? 0 : limits_.preSessionFrameBytes);
    try {
      // A session's connection waits in slices, so that one whose session ended unseen
      // (expired) is closed soon after.
      const auto idle = session ? limits_.sessionIdle : limits_.noSessionIdle;
      std::chrono::milliseconds waited{0};
      bool readable = false;
      while (!readable && waited < idle && !stopping_) {
        const auto slice = session ? std::min(limits_.sessionCheck, idle - waited) : idle - waited;
        readable = connection->WaitReadable(slice);
        waited += slice;
        if (!readable && session && probe() != TZEKPeerSession::Live) break;
      }
      if (!readable) {  // idle too long, or its session ended
        if (gate->Leave()) TqxTransport::SendFarewell(*connection);
        return false;
      }
      connection->SetDeadlineAfter(limits_.frameTimeout);
      transport.Prepare(true);
      connection->SetDeadline(std::nullopt);
      announced = IsAnnouncement(transport.Buffer());
    } catch (...) {
      return false;  // the client left, was too slow, or sent something that is not a frame
    }
    // A request read on a connection another thread decided to close is never served: the
    // farewell it said tells the workstation's broker to send it again on a new connection.
    if (!gate->Enter()) return false;
    const TServing serving(*this);
    try {
      if (!stateFailure.empty()) throw std::runtime_error(stateFailure);
      // Data packets in the request decode to no more than the connection has left after
      // what was counted for the message, nor than the server has left.
      const size_t used = requestMemory_.load();
      TZEKPacketMemoryLimit decoding(
          std::min(limits_.connectionMemory - std::min(limits_.connectionMemory, charge.bytes),
                   limits_.totalMemory - std::min(limits_.totalMemory, used)));
      // The answer is counted with the request until it has been sent.
      TZEKAnswerMemory answer(requestMemory_, limits_.totalMemory, charge.bytes, limits_.connectionMemory);
      ServeRequest(transport, call, environment, served);
    } catch (const std::exception& e) {
      if (!connection->Connected()) return false;
      SendErrorReply(transport, e.what());
    } catch (...) {
      if (!connection->Connected()) return false;
      SendErrorReply(transport, "未知错误");
    }
    call.environment = nullptr;
    TqxMessageRooms::Reclaim();  // the answer's room, now that it has been sent
    transport.ReleaseLargeBuffers();
    // What a large request or answer took goes back to the system soon, not when the last
    // connection leaves.
    if (charge.bytes >= kTrimAfterRequestBytes) WantTrim();
    charge.Release();
  }
  return false;
}

namespace {

// A name of the request in UTF-8, into a string that keeps its room from the last request.
void ReadName(TqxDataBuffer& b, std::string& name) {
  b.ReadStringInto(name);
  if (!IsAsciiText(name)) name = Cp936ToUtf8(name);
}

}  // namespace

void TZEKORBServer::ServeRequest(TqxTransport& transport, TqxORBCallInfo& call, TqxORBEnvironment& environment,
                                 Served& served) {
  TqxDataBuffer& b = transport.Buffer();
  if (b.ReadSmallInt() != kQxOrbVersion) throw EqxRemoteException(kQxWrongVersion);
  const int16_t kind = b.ReadSmallInt();
  if (kind == qmkAnnounce) {
    environment.LoadFrom(b);
    transport.Commit();
    return;
  }
  if (kind != qmkRequest) throw EqxRemoteException("无效的消息类型!");
  environment.LoadFrom(b);
  TZEKRequestInfo& request = served.request;
  ReadName(b, request.interfaceName);
  ReadName(b, request.methodName);
  request.call = &call;
  request.arguments = &b;
  call.environment = &environment;

  if (guard_) {
    try {
      guard_(request);
    } catch (const TZEKIntegerAnswer& answer) {
      transport.Prepare(false);
      TqxDataBuffer& reply = transport.Buffer();
      reply.WriteSmallInt(kQxOrbVersion);
      reply.WriteSmallInt(qmkReply);
      environment.SaveTo(reply);
      reply.WriteInteger(answer.value);
      transport.Commit();
      call.environment = nullptr;
      return;
    }
  }

  std::unique_ptr<TqxORBStub> unkept;
  StubFor(transport, call, environment, served, unkept).Invoke(request.interfaceName, request.methodName);
  call.environment = nullptr;
}

TqxORBStub& TZEKORBServer::StubFor(TqxTransport& transport, TqxORBCallInfo& call, TqxORBEnvironment& environment,
                                   Served& served, std::unique_ptr<TqxORBStub>& unkept) {
  const std::string& name = served.request.interfaceName;
  for (auto& kept : served.stubs)
    if (kept.interfaceName == name) return *kept.stub;
  const TqxORBMetaInfo* info = qxORBMetaList().Find(name);
  auto servant = servantClasses_.find(UpperCaseAscii(name));
  if (!info || servant == servantClasses_.end())
    throw EqxRemoteException("<" + name + "." + served.request.methodName + "> 未被实现!");
  std::unique_ptr<TqxORBStub> stub = info->stubClass();
  stub->Bind(&transport, servant->second, &environment, &call);
  if (served.stubs.size() >= Served::kMaxStubs) {
    unkept = std::move(stub);
    return *unkept;
  }
  served.stubs.push_back({name, std::move(stub)});
  return *served.stubs.back().stub;
}

namespace {

// SQLite's own words for what went wrong, as the server's messages quote them.
std::string SqliteWordsInChinese(std::string message) {
  static const std::pair<int, const char*> kWords[] = {
      {SQLITE_FULL, "数据库或磁盘已满"},   {SQLITE_LOCKED, "数据表被锁定"},   {SQLITE_BUSY, "数据库正忙"},
      {SQLITE_IOERR, "磁盘读写错误"},       {SQLITE_CORRUPT, "数据库文件已损坏"}, {SQLITE_NOMEM, "内存不足"},
      {SQLITE_READONLY, "数据库只能读取"}, {SQLITE_CANTOPEN, "无法打开数据库文件"}, {SQLITE_INTERRUPT, "操作被中断"},
      {SQLITE_TOOBIG, "数据太大"},          {SQLITE_NOTADB, "文件不是数据库"},   {SQLITE_PERM, "没有访问权限"},
  };
  for (const auto& [code, chinese] : kWords) {
    const std::string english = sqlite3_errstr(code);
    for (size_t at = message.find(english); at != std::string::npos; at = message.find(english, at))
      message.replace(at, english.size(), chinese);
  }
  return message;
}

// The server's own refusals are Chinese; what a library says is English, and a clerk reads
// Chinese only.
std::string ClerkText(const std::string& raw) {
  const std::string message = SqliteWordsInChinese(raw);
  if (!IsAsciiText(message)) return message;
  if (message == "std::bad_alloc") return "服务器内存不足, 无法处理此请求";
  return "服务器无法处理此请求";
}

}  // namespace

void TZEKORBServer::SendErrorReply(TqxTransport& transport, const std::string& message) {
  std::string text;
  try {
    text = Utf8ToCp936(ClerkText(message));
  } catch (const ECp936Error&) {
    text = Utf8ToCp936("服务器错误");
  }
  try {
    transport.Prepare(false);
    TqxDataBuffer& b = transport.Buffer();
    b.WriteSmallInt(kQxOrbVersion);
    b.WriteSmallInt(qmkError);
    b.WriteString(text);
    transport.Commit();
  } catch (...) {
    // The connection is gone; the loop ends with it.
  }
}

}  // namespace zek
