#pragma once
// One message at a time over a TCP connection: a 16-byte "QXTP" header, then the
// buffer compressed as one zlib stream. Every failure closes the connection first.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "zek/foundation/qxDataBuffer.h"
#include "zek/foundation/qxSocket.h"

namespace zek {

class EqxException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class EqxConnectionError : public EqxException {
public:
  using EqxException::EqxException;
};

class EqxRemoteException : public EqxException {
public:
  using EqxException::EqxException;
};

// A message to send is larger than the frame limit: nothing was sent and the connection
// stays usable.
class EqxFrameTooLarge : public EqxException {
public:
  using EqxException::EqxException;
};

inline constexpr const char* kQxCannotConnect = "无法连接服务器!";
inline constexpr const char* kQxBadMessage = "无效的消息格式, 数据可能被篡改!";
inline constexpr const char* kQxFrameTooLarge = "消息超过允许的大小!";

struct TqxFrameHeader {
  uint32_t magic = 0;
  uint32_t reserved = 0;
  uint32_t packedLength = 0;
  uint32_t unpackedLength = 0;
};

// An empty frame: the server's word that it closes the connection without reading another
// request. No answer is ever empty.
inline bool qxIsFarewell(const TqxFrameHeader& header) {
  return header.packedLength == 0 && header.unpackedLength == 0 && header.reserved == 0;
}

class TqxTransport {
public:
  static constexpr uint32_t kMagic = 0x50545851;  // "QXTP" in byte order
  static constexpr size_t kPieceSize = 32768;

  explicit TqxTransport(TqxTcpConnection* connection = nullptr);
  ~TqxTransport();
  TqxTransport(const TqxTransport&) = delete;
  TqxTransport& operator=(const TqxTransport&) = delete;

  void SetConnection(TqxTcpConnection* connection) { connection_ = connection; }
  TqxTcpConnection* Connection() const { return connection_; }
  TqxDataBuffer& Buffer() { return buffer_; }
  const TqxFrameHeader& Header() const { return header_; }
  bool Reading() const { return reading_; }

  // Reading: receive one frame into the buffer. Writing: empty the buffer.
  void Prepare(bool reading);
  // Writing: send the buffer as one frame. Reading: empty the buffer.
  void Commit();
  // Says the farewell (see qxIsFarewell) if it can be sent at once; never throws. Safe from
  // another thread while the connection's own thread waits for a request.
  static void SendFarewell(TqxTcpConnection& connection);
  // Sends the frame last sent once more, on the connection as it is now (a new one), as
  // long as no frame has been received since. False when there is none to send.
  bool SendAgain();

  // Largest packed or unpacked length accepted from a peer or sent (default 64 MiB).
  static void SetMaxFrameSize(size_t bytes);
  static size_t MaxFrameSize();
  // This transport's own limit on frames it receives, below the process-wide one
  // (0: the process-wide one). The server keeps it small until a peer has a session.
  void SetFrameLimit(size_t bytes) { frameLimit_ = bytes; }
  size_t FrameLimit() const;
  // Asked with the bytes a frame takes (as sent and inflated) once its header is read and
  // before its body is: throws to refuse it, and the message is then never read.
  void SetFrameAdmission(std::function<void(size_t packed, size_t unpacked)> admit) { admit_ = std::move(admit); }
  // Gives back buffers grown by a large message, so an idle connection holds little;
  // the process keeps them instead while all its transports' kept buffers fit in the budget,
  // so a connection that answers one large message after another does not map and fault
  // fresh pages for each.
  void ReleaseLargeBuffers();
  static void SetLargeBufferBudget(size_t bytes);

  // For a program's start: memory freed after a large message stays with the process for
  // the next one (up to a bound) instead of going back to the system, so large messages
  // do not each touch fresh pages. Process-wide; the client and the server call it.
  static void KeepFreedMessageMemory();

private:
  void SendFrame();
  void WriteFrame();
  bool ReceiveFrame();
  void ReadBody();
  bool InflateWithZlib(char* out, size_t length, std::string& message);
  [[noreturn]] void HandleError();

  // Bytes of one frame as they travel (header, then the zlib stream). Grows without
  // filling: only bytes written by the compressor or read from the socket are read back.
  struct TqxFrameBytes {
    // Where the process keeps message rooms, a room it can keep (filled when fresh);
    // elsewhere a fresh block, never filled.
    std::string room;
    std::unique_ptr<char[]> fresh;
    size_t capacity = 0;
    char* Data() { return fresh ? fresh.get() : room.data(); }
    size_t Capacity() const { return capacity; }
    void Reserve(size_t n);
    void Release();
    TqxFrameBytes() = default;
    ~TqxFrameBytes() { Release(); }
    TqxFrameBytes(const TqxFrameBytes&) = delete;
    TqxFrameBytes& operator=(const TqxFrameBytes&) = delete;
    TqxFrameBytes& operator=(TqxFrameBytes&& o) noexcept {
      if (this != &o) {
        Release();
        room = std::move(o.room);
        fresh = std::move(o.fresh);
        capacity = o.capacity;
        o.room = std::string();
        o.capacity = 0;
      }
      return *this;
    }
  };

  // Codec state kept for the transport's life: setting it up per message would cost
  // more than compressing a small message.
  struct ZStreams;
  std::unique_ptr<ZStreams> z_;
  TqxFrameHeader header_;
  TqxFrameBytes frame_;
  TqxDataBuffer buffer_;
  TqxTcpConnection* connection_;
  size_t frameLimit_ = 0;
  std::function<void(size_t, size_t)> admit_;
  size_t keptLarge_ = 0;  // this transport's share of the process's kept large buffers
  size_t sent_ = 0;       // bytes of the frame last sent, still whole in frame_
  bool reading_ = false;
};

}  // namespace zek
