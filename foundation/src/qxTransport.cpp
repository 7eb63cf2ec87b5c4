#include "zek/foundation/qxTransport.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <libdeflate.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <zlib.h>

#include <algorithm>

namespace zek {
namespace {

std::atomic<size_t> gMaxFrameSize{64u * 1024u * 1024u};

// Buffers above this size are given back after the message, unless the budget keeps them.
constexpr size_t kKeptBufferSize = 1u << 20;

// A received frame's packed bytes above this size are given back once inflated.
constexpr size_t kReleasedFrameAbove = 64u << 10;

// Bytes of large buffers the process's transports keep between messages.
std::atomic<size_t> gLargeBufferBudget{128u << 20};
std::atomic<size_t> gKeptLarge{0};

// Deflate cannot expand data by more than this factor, so a header that announces
// more is a lie we need not allocate for.
constexpr uint64_t kMaxInflateRatio = 1040;

class EqxInflateError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace

struct TqxTransport::ZStreams {
  // Below this a frame leaves as stored deflate blocks: still one zlib stream with the
  // same two header bytes, and both ends skip the codec's work. A sale's calls (their frames
  // about a KiB each way) cost the codec more on a clerk's network than the bytes it saves.
  static constexpr size_t kStoredBelow = 4096;
  libdeflate_compressor* fast = nullptr;
  libdeflate_compressor* stored = nullptr;
  libdeflate_decompressor* decompressor = nullptr;
  z_stream inflater{};
  bool inflaterReady = false;
  ~ZStreams() {
    libdeflate_free_compressor(fast);
    libdeflate_free_compressor(stored);
    libdeflate_free_decompressor(decompressor);
    if (inflaterReady) inflateEnd(&inflater);
  }
  libdeflate_compressor* Compressor(size_t length) {
    libdeflate_compressor*& c = length < kStoredBelow ? stored : fast;
    if (!c) c = libdeflate_alloc_compressor(length < kStoredBelow ? 0 : 1);
    if (!c) throw std::bad_alloc();
    return c;
  }
  libdeflate_decompressor* Decompressor() {
    if (!decompressor) decompressor = libdeflate_alloc_decompressor();
    if (!decompressor) throw std::bad_alloc();
    return decompressor;
  }
  // zlib stays for what the whole-buffer inflater refuses: a stream longer than its
  // header announced (the rest is ignored) and the exact messages of broken streams.
  z_stream& Inflater() {
    if (!inflaterReady) {
      if (inflateInit(&inflater) != Z_OK) throw std::runtime_error("无法准备解压");
      inflaterReady = true;
    } else {
      inflateReset(&inflater);
    }
    return inflater;
  }
};

void TqxTransport::TqxFrameBytes::Reserve(size_t n) {
  if (n <= capacity) return;
  Release();
  if (n >= TqxMessageRooms::kLargeRoom && TqxMessageRooms::Budget() > 0) {
    room = TqxMessageRooms::Take(n);
    room.resize(std::max(n, room.capacity()));  // a kept room's pages are the process's already
    capacity = room.size();
    return;
  }
  fresh = std::make_unique_for_overwrite<char[]>(n);
  capacity = n;
}

void TqxTransport::TqxFrameBytes::Release() {
  fresh.reset();
  room.clear();
  TqxMessageRooms::Give(std::move(room));
  room = std::string();
  capacity = 0;
}

TqxTransport::TqxTransport(TqxTcpConnection* connection) : z_(std::make_unique<ZStreams>()), connection_(connection) {}
TqxTransport::~TqxTransport() { gKeptLarge -= keptLarge_; }

void TqxTransport::SetLargeBufferBudget(size_t bytes) { gLargeBufferBudget = bytes; }

void TqxTransport::SetMaxFrameSize(size_t bytes) { gMaxFrameSize = bytes; }
size_t TqxTransport::MaxFrameSize() { return gMaxFrameSize; }

size_t TqxTransport::FrameLimit() const {
  const size_t global = gMaxFrameSize;
  return frameLimit_ != 0 && frameLimit_ < global ? frameLimit_ : global;
}

void TqxTransport::KeepFreedMessageMemory() {
#ifdef __GLIBC__
  // Blocks up to the largest mapping threshold come from the heap, and the heap keeps up to
  // twice the largest frame free: the system would otherwise map each large block anew and
  // take freed pages back, and a first touch of a page costs more than filling it.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  // Above the largest threshold glibc would still map each block anew (and unmap it when
  // freed): a 50 MB answer then faults in every page of each of its copies on every call.
  // Without mappings such blocks come from the arenas and their pages stay for the next.
  mallopt(M_MMAP_MAX, 0);
#endif
  // The rooms of the largest messages stay too, whichever thread or connection frees them.
  TqxMessageRooms::SetBudget(std::max(TqxMessageRooms::Budget(), size_t{128} << 20));
}

void TqxTransport::ReleaseLargeBuffers() {
  const size_t room = buffer_.Room() + frame_.Capacity();
  const size_t large = room > 2 * kKeptBufferSize ? room : 0;
  // Claim the growth (or give back the shrink) against the budget; keep when it fits.
  size_t kept = gKeptLarge.load();
  while (large && kept - keptLarge_ + large <= gLargeBufferBudget.load()) {
    if (gKeptLarge.compare_exchange_weak(kept, kept - keptLarge_ + large)) {
      keptLarge_ = large;
      return;
    }
  }
  gKeptLarge -= keptLarge_;
  keptLarge_ = 0;
  buffer_.ReleaseRoomAbove(kKeptBufferSize);
  if (frame_.Capacity() > kKeptBufferSize) {
    frame_.Release();
    sent_ = 0;
  }
}

void TqxTransport::Prepare(bool reading) {
  reading_ = reading;
  if (!reading) {
    buffer_.Reset();
    return;
  }
  try {
    if (!ReceiveFrame()) throw EqxRemoteException(kQxBadMessage);
  } catch (...) {
    HandleError();
  }
}

void TqxTransport::Commit() {
  if (reading_) {
    buffer_.Reset();
    return;
  }
  if (buffer_.Content().size() > gMaxFrameSize) {
    buffer_.Reset();
    ReleaseLargeBuffers();
    throw EqxFrameTooLarge(kQxFrameTooLarge);
  }
  try {
    SendFrame();
  } catch (...) {
    HandleError();
  }
}

void TqxTransport::SendFrame() {
  assert(connection_ && "transport without a connection");
  sent_ = 0;
  const std::string& payload = buffer_.Content();  // written, never incoming
  const size_t length = payload.size();
  if (length > UINT32_MAX) throw std::length_error("消息太大, 无法发送");
  header_ = {kMagic, 0, 0, 0};
  size_t packed = 0;
  if (length > 0) {
    libdeflate_compressor* c = z_->Compressor(length);
    const size_t bound = libdeflate_zlib_compress_bound(c, length);
    frame_.Reserve(sizeof header_ + bound);
    packed = libdeflate_zlib_compress(c, payload.data(), length, frame_.Data() + sizeof header_, bound);
    if (packed == 0 || packed > UINT32_MAX) throw std::runtime_error("消息无法压缩");
    header_.packedLength = static_cast<uint32_t>(packed);
    header_.unpackedLength = static_cast<uint32_t>(length);
    buffer_.Reset();
  } else {
    frame_.Reserve(sizeof header_);
  }
  std::memcpy(frame_.Data(), &header_, sizeof header_);
  sent_ = sizeof header_ + packed;
  WriteFrame();
}

void TqxTransport::SendFarewell(TqxTcpConnection& connection) {
  // Never waits on a peer that reads nothing: that one learns of the close from the close.
  const TqxFrameHeader farewell{kMagic, 0, 0, 0};
  connection.SendNow(&farewell, sizeof farewell);
}

bool TqxTransport::SendAgain() {
  if (sent_ == 0) return false;
  try {
    WriteFrame();
  } catch (...) {
    HandleError();
  }
  return true;
}

void TqxTransport::WriteFrame() {
  // The header leaves in the same send as the body; large frames go in pieces.
  const size_t total = sent_;
  size_t offset = 0;
  while (offset < total) {
    const size_t piece = std::min(total - offset, kPieceSize);
    connection_->WriteAll(frame_.Data() + offset, piece, offset + piece < total);
    offset += piece;
  }
}

bool TqxTransport::ReceiveFrame() {
  assert(connection_ && "transport without a connection");
  buffer_.Reset();
  sent_ = 0;  // the frame's room takes what arrives
  connection_->ReadExact(&header_, sizeof header_);
  if (header_.magic != kMagic) return false;
  if (header_.packedLength == 0) return true;
  const size_t limit = FrameLimit();
  if (header_.packedLength > limit || header_.unpackedLength > limit) return false;
  if (header_.unpackedLength > uint64_t{header_.packedLength} * kMaxInflateRatio + 1024)
    throw EqxInflateError(EqxStreamReadError().what());
  if (admit_) admit_(header_.packedLength, header_.unpackedLength);
  ReadBody();

  // Inflated in place into room the buffer keeps, not filled first.
  const size_t length = header_.unpackedLength;
  char* out = buffer_.Incoming(length);
  size_t produced = 0;
  const libdeflate_result rc =
      libdeflate_zlib_decompress(z_->Decompressor(), frame_.Data(), header_.packedLength, out, length, &produced);
  if (rc != LIBDEFLATE_SUCCESS || produced != length) {
    std::string message;
    if (!InflateWithZlib(out, length, message)) {
      buffer_.Reset();
      throw EqxInflateError(message);
    }
  }
  // A large frame's packed bytes go before the message is read: they and what the reader
  // makes of the message need not be held at once.
  if (header_.packedLength > kReleasedFrameAbove) frame_.Release();
  buffer_.SetPosition(0);
  return true;
}

// The frame again through zlib: more than announced is ignored; less is a broken message.
bool TqxTransport::InflateWithZlib(char* out, size_t length, std::string& message) {
  z_stream& zs = z_->Inflater();
  zs.next_in = reinterpret_cast<Bytef*>(frame_.Data());
  zs.avail_in = static_cast<uInt>(header_.packedLength);
  zs.next_out = reinterpret_cast<Bytef*>(out);
  zs.avail_out = static_cast<uInt>(length);
  int rc = Z_OK;
  while (zs.avail_out > 0) {
    rc = inflate(&zs, Z_FINISH);
    if (rc != Z_OK) break;
  }
  if (zs.avail_out == 0) return true;
  message = rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR ? EqxStreamReadError().what() : "消息已损坏, 无法解压";
  return false;
}

void TqxTransport::ReadBody() {
  const size_t total = header_.packedLength;
  // Trust the announced size only as far as the peer has shown it: room for the first
  // MiB, then for the whole once that has arrived.
  size_t done = 0;
  while (done < total) {
    const size_t room = std::min(total, done < kKeptBufferSize ? kKeptBufferSize : total);
    if (room > frame_.Capacity()) {
      TqxFrameBytes grown;
      grown.Reserve(room);
      if (done) std::memcpy(grown.Data(), frame_.Data(), done);
      frame_ = std::move(grown);
    }
    const size_t piece = std::min(room - done, kPieceSize);
    connection_->ReadExact(frame_.Data() + done, piece);
    done += piece;
  }
}

void TqxTransport::HandleError() {
  if (connection_) connection_->Close();
  try {
    throw;
  } catch (const EqxSocketError&) {
    throw EqxException(kQxCannotConnect);
  } catch (const EqxRemoteException& e) {
    throw EqxException(e.what());
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("内存不足, 无法处理此消息");
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
}

}  // namespace zek
