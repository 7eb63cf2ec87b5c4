#pragma once
// The stand-in application server's broker loop: one thread and one transport per
// connection, requests dispatched to the stubs the connection keeps (each found in the stub
// registry at its first call, its servant kept with it), every failure answered
// with an error reply on the same connection, the connection kept until the client
// closes it. A new connection gets its thread only once its first request has come whole:
// until then the accept thread holds it in its poll, where the caps, the shares and the
// time-outs of peers without a session apply, so silent peers cost a socket and no thread.
// A peer that has never logged in goes back there after each request it sent.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zek/foundation/qxORB.h"

namespace zek {

// Limits that hold against hostile and careless peers.
struct TZEKORBLimits {
  // Connections served at once; more are closed as they come, but logged-in connections
  // never fill the room of peers without a session (logging in): up to loginRoom of those
  // are let in however many are logged in (maxConnections + loginRoom in all).
  size_t maxConnections = 4096;
  size_t loginRoom = 256;
  // Connections without a session: at most this many in all, so the rest of the room stays
  // for logged-in workstations, and this many from one address. Beyond either a new peer
  // takes the place of the longest waiting one (of its address, when its address's share is
  // full), so silent peers never hold the way to the login, not even for a box office
  // behind their own address.
  size_t maxNoSessionConnections = 2048;
  size_t maxNoSessionPerAddress = 64;
  // Largest frame a peer without a session may send (after: the transport's maximum).
  size_t preSessionFrameBytes = 64 * 1024;
  // A frame must arrive whole within this time once it has begun.
  std::chrono::milliseconds frameTimeout{30000};
  // A peer without a session that sends nothing for this long is closed.
  std::chrono::milliseconds noSessionIdle{30000};
  // A logged-in connection that sends nothing for this long is closed (its session lives
  // on; the workstation's broker connects again). One whose session ended is closed at once
  // when it is closed through the server (CloseEndedSessions), else when that is next looked
  // at, every sessionCheck.
  std::chrono::milliseconds sessionIdle{std::chrono::hours(8)};
  std::chrono::milliseconds sessionCheck{std::chrono::seconds(30)};
  // A reply the peer does not read is abandoned after this long without progress.
  std::chrono::milliseconds replyTimeout{30000};
  // Memory the requests being served may take, counted per request as its frame, the
  // inflated message and about as much again decoded: one connection's, and all
  // connections' together. A request beyond either is refused before its body is read,
  // and its connection closed.
  size_t connectionMemory = size_t{256} << 20;
  size_t totalMemory = size_t{1} << 30;
  // Rooms of large messages the process keeps while large messages follow one another (the
  // copies of a 50 MB answer fit), so they do not fault in fresh pages on every call. What
  // large messages took, these rooms included, goes back to the system once none has come
  // for roomsQuiet (or the last connection has left that long ago).
  size_t keptMessageRooms = size_t{192} << 20;
  std::chrono::milliseconds roomsQuiet{2000};
};

// What the answer to the request being served may take of its connection's and the server's
// request memory, counted while it is built and until it has been sent. The connection loop
// sets one on its thread for each request; without one an answer is bounded by the frame size
// alone.
class TZEKAnswerMemory {
public:
  TZEKAnswerMemory(std::atomic<size_t>& serverUsed, size_t serverLimit, size_t& connectionUsed,
                   size_t connectionLimit);
  ~TZEKAnswerMemory();
  TZEKAnswerMemory(const TZEKAnswerMemory&) = delete;
  TZEKAnswerMemory& operator=(const TZEKAnswerMemory&) = delete;

  // Counts bytes more for the answer; false, counting nothing, when the connection or the
  // server has not that much left.
  bool Take(size_t bytes);
  // Gives back bytes taken for an answer that was dropped before it was sent.
  void Give(size_t bytes);
  size_t ConnectionLeft() const;
  size_t ServerLeft() const;
  size_t Left() const { return std::min(ConnectionLeft(), ServerLeft()); }
  // The innermost one of this thread, or none.
  static TZEKAnswerMemory* Current();

private:
  std::atomic<size_t>& serverUsed_;
  size_t serverLimit_;
  size_t& connectionUsed_;
  size_t connectionLimit_;
  TZEKAnswerMemory* outer_;
};

// What a request guard sees before a request is dispatched.
struct TZEKRequestInfo {
  std::string interfaceName;
  std::string methodName;
  const TqxORBCallInfo* call = nullptr;
  TqxDataBuffer* arguments = nullptr;  // positioned at the first argument
};

// Thrown by a request guard to answer in place of the servant, for a method whose contract
// answers a refusal with an Integer result code rather than an error.
struct TZEKIntegerAnswer {
  std::int32_t value = 0;
};

// Where a connection's peer stands: never logged in, logged in, or its session has ended.
enum class TZEKPeerSession { None, Live, Ended };

class TZEKORBServer {
public:
  // Per-connection state a server keeps (database connection, session …).
  using ConnectionStateFactory = std::function<std::shared_ptr<void>(const TqxTcpConnection&)>;
  // Throws to refuse a request; the message becomes the error reply.
  using RequestGuard = std::function<void(const TZEKRequestInfo&)>;
  // Whether a connection's state belongs to a peer with a session (larger frames, no idle
  // time-out). Without a probe every peer counts as one.
  using SessionProbe = std::function<TZEKPeerSession(void* connectionState)>;

  TZEKORBServer();
  ~TZEKORBServer();
  TZEKORBServer(const TZEKORBServer&) = delete;
  TZEKORBServer& operator=(const TZEKORBServer&) = delete;

  // The servant class that serves an interface registered in the stub registry.
  void SetServantClass(const std::string& interfaceName, TqxORBServantClass servantClass);
  void SetConnectionStateFactory(ConnectionStateFactory factory) { stateFactory_ = std::move(factory); }
  void SetRequestGuard(RequestGuard guard) { guard_ = std::move(guard); }
  void SetSessionProbe(SessionProbe probe) { sessionProbe_ = std::move(probe); }
  void SetLimits(const TZEKORBLimits& limits) { limits_ = limits; }
  const TZEKORBLimits& Limits() const { return limits_; }
  // Connections being served now.
  size_t ConnectionCount();
  // Sessions have ended: the connections that had one and no longer have are closed now,
  // those serving a request once they have answered it. Never one with a request read.
  void CloseEndedSessions();
  // Memory the requests being served now are counted for.
  size_t RequestMemory() const { return requestMemory_; }
  // How often the server has given freed memory back to the system.
  size_t Trims() const { return trims_; }
  // The interfaces that have a servant class.
  std::vector<std::string> ServedInterfaces() const;

  // Binds and listens; port 0 picks a free port. Throws std::runtime_error on failure.
  void Listen(const std::string& host, int port);
  int Port() const { return port_; }
  // Starts the accept loop on its own thread.
  void Start();
  // Closes the listener and every connection, and joins every thread.
  void Stop();

private:
  // Where a connection's thread is. Another thread closes a connection only while it waits
  // between requests, so a request that was read is always answered.
  struct Gate {
    enum : int { kStarting, kWaiting, kLooking, kServing, kClosing };
    std::atomic<int> phase{kStarting};
    std::atomic<bool> hadSession{false};
    std::atomic<void*> state{nullptr};
    // Waiting -> Serving; false once another thread has decided to close the connection.
    bool Enter();
    // Waiting -> Closing by the connection's own thread; false when another thread closed it
    // first (and said the farewell).
    bool Leave();
  };
  struct Worker {
    std::shared_ptr<TqxTcpConnection> connection;
    std::string address;
    std::chrono::steady_clock::time_point accepted;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> noSession;  // true until the peer has a session
    std::shared_ptr<Gate> gate;
    // Closes the connection if it waits between requests (under mutex_).
    bool CloseIfWaiting();
  };
  // A peer whose first request has not come whole: no thread yet.
  struct Pending {
    std::shared_ptr<TqxTcpConnection> connection;
    std::string address;
    std::chrono::steady_clock::time_point accepted;
    std::chrono::steady_clock::time_point until;  // closed then: silent too long, or its frame too slow
    bool begun = false;                           // the frame has begun
  };
  void AcceptLoop();
  void Accept();
  // What came from a pending peer: its thread starts once its first frame is there.
  void TakeFirstBytes(std::list<Pending>::iterator it);
  void StartServing(std::list<Pending>::iterator it);
  // Closes a pending peer and stops counting it (under mutex_).
  void DropPending(std::list<Pending>::iterator it, bool farewell);
  // The largest first frame a peer may send.
  size_t FirstFrameLimit() const;
  void Reap();
  // Connections gone (threads reaped, waiting peers dropped): memory goes back once all are.
  void CountGone(size_t gone);
  // True when the connection went back to the accept thread (still counted), false when it
  // is to be closed.
  bool Serve(std::shared_ptr<TqxTcpConnection> connection, std::shared_ptr<std::atomic<bool>> noSession,
             std::shared_ptr<Gate> gate);
  // A peer that has never logged in goes back to wait in the accept thread's poll; false
  // when the server stops.
  bool HandBack(const std::shared_ptr<TqxTcpConnection>& connection, const std::string& address);
  // A connection counted as one without a session leaves that count.
  void LeaveNoSession(const std::string& address);
  void LeaveNoSessionLocked(const std::string& address);
  // What a connection keeps from request to request: the names of the request being served,
  // and the stubs it has called (each with its servant), by the interface name as the peer
  // spells it, so the registry is asked once per interface and connection.
  struct Served {
    struct Stub {
      std::string interfaceName;
      std::unique_ptr<TqxORBStub> stub;
    };
    static constexpr size_t kMaxStubs = 64;  // more spellings are served, not kept
    TZEKRequestInfo request;
    std::vector<Stub> stubs;
  };
  void ServeRequest(TqxTransport& transport, TqxORBCallInfo& call, TqxORBEnvironment& environment, Served& served);
  // The stub of the interface on this connection, bound to it.
  TqxORBStub& StubFor(TqxTransport& transport, TqxORBCallInfo& call, TqxORBEnvironment& environment, Served& served,
                      std::unique_ptr<TqxORBStub>& unkept);
  static void SendErrorReply(TqxTransport& transport, const std::string& message);
  void TrimLoop();
  void WantTrim();
  // A request being served, from its reading to its reply's rooms given back: no trim meanwhile.
  class TServing {
  public:
    explicit TServing(TZEKORBServer& server);
    ~TServing();
    TServing(const TServing&) = delete;
    TServing& operator=(const TServing&) = delete;

  private:
    TZEKORBServer& server_;
  };
  // The process keeps message rooms up to budget while servers run (a server starting or stopping).
  static void KeepMessageRooms(bool starting, size_t budget);
  // Waits on the wake pipe for a while (after running out of descriptors).
  void Pause(std::chrono::milliseconds time);

  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};  // a byte: stop, or a finished connection to join
  int spareFd_ = -1;            // given up to refuse a connection when descriptors run out
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  std::mutex mutex_;
  std::list<Worker> workers_;
  std::list<Pending> pending_;     // the accept thread's alone; counted under mutex_
  std::list<Pending> handedBack_;  // on their way back to pending_ (under mutex_)
  bool acceptEnded_ = false;       // (under mutex_)
  std::list<std::list<Worker>::iterator> finished_;
  size_t goneSinceTrim_ = 0;  // the accept thread's alone
  std::atomic<size_t> trims_{0};
  std::thread trimThread_;
  std::mutex trimMutex_;
  std::condition_variable trimWake_;
  bool trimWanted_ = false;
  std::atomic<size_t> serving_{0};   // requests being served (TServing)
  std::atomic<bool> trimDue_{false};  // the quiet time has passed; the trim waits for serving_ 0
  std::atomic<size_t> live_{0};  // connections being served, pending ones too
  std::atomic<size_t> requestMemory_{0};
  bool roomsKept_ = false;  // this server counts among those keeping message rooms
  // Connections without a session, in all and by address (under mutex_).
  size_t noSession_ = 0;
  std::map<std::string, size_t> noSessionByAddress_;
  std::map<std::string, TqxORBServantClass> servantClasses_;
  ConnectionStateFactory stateFactory_;
  RequestGuard guard_;
  SessionProbe sessionProbe_;
  TZEKORBLimits limits_;
};

}  // namespace zek
