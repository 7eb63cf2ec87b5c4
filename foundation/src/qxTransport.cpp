#include "zek/foundation/qxTransport.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <zlib.h>

namespace zek {
namespace {

std::atomic<size_t> gMaxFrameSize{64u * 1024u * 1024u};

// Buffers above this size are given back after the message.
constexpr size_t kKeptBufferSize = 1u << 20;

// Deflate cannot expand data by more than this factor, so a header that announces
// more is a lie we need not allocate for.
constexpr uint64_t kMaxInflateRatio = 1040;

class EqxInflateError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace

struct TqxTransport::ZStreams {
  // Resetting a deflater clears its hash table, and dynamic Huffman trees must be built
  // and rebuilt by both ends: for the many small messages a deflater with a small table
  // and the fixed codes costs far less and compresses them about as well.
  static constexpr size_t kSmallMessage = 4096;
  z_stream deflaters[2]{};
  bool deflaterReady[2] = {false, false};
  z_stream inflater{};
  bool inflaterReady = false;
  ~ZStreams() {
    for (int i = 0; i < 2; ++i)
      if (deflaterReady[i]) deflateEnd(&deflaters[i]);
    if (inflaterReady) inflateEnd(&inflater);
  }
  z_stream& Deflater(size_t length) {
    const int i = length < kSmallMessage ? 0 : 1;
    if (!deflaterReady[i]) {
      const int memLevel = i == 0 ? 1 : 8;
      const int strategy = i == 0 ? Z_FIXED : Z_DEFAULT_STRATEGY;
      if (deflateInit2(&deflaters[i], 1, Z_DEFLATED, 15, memLevel, strategy) != Z_OK)
        throw std::runtime_error("deflateInit failed");
      deflaterReady[i] = true;
    } else {
      deflateReset(&deflaters[i]);
    }
    return deflaters[i];
  }
  z_stream& Inflater() {
    if (!inflaterReady) {
      if (inflateInit(&inflater) != Z_OK) throw std::runtime_error("inflateInit failed");
      inflaterReady = true;
    } else {
      inflateReset(&inflater);
    }
    return inflater;
  }
};

TqxTransport::TqxTransport(TqxTcpConnection* connection) : z_(std::make_unique<ZStreams>()), connection_(connection) {}
TqxTransport::~TqxTransport() = default;

void TqxTransport::SetMaxFrameSize(size_t bytes) { gMaxFrameSize = bytes; }
size_t TqxTransport::MaxFrameSize() { return gMaxFrameSize; }

size_t TqxTransport::FrameLimit() const {
  const size_t global = gMaxFrameSize;
  return frameLimit_ != 0 && frameLimit_ < global ? frameLimit_ : global;
}

void TqxTransport::ReleaseLargeBuffers() {
  if (buffer_.Content().capacity() > kKeptBufferSize) {
    buffer_.Reset();
    std::string().swap(buffer_.MutableContent());
  }
  if (compressed_.capacity() > kKeptBufferSize) std::string().swap(compressed_);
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
  const std::string& payload = buffer_.Content();
  const size_t length = payload.size();
  compressed_.clear();
  struct Cleanup {
    std::string& s;
    ~Cleanup() { s.clear(); }
  } cleanup{compressed_};
  if (length > UINT32_MAX) throw std::length_error("message too large");
  header_ = {kMagic, 0, 0, 0};
  if (length > 0) {
    z_stream& zs = z_->Deflater(length);
    const uLong bound = deflateBound(&zs, static_cast<uLong>(length));
    compressed_.resize(bound);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data()));
    zs.avail_in = static_cast<uInt>(length);
    zs.next_out = reinterpret_cast<Bytef*>(compressed_.data());
    zs.avail_out = static_cast<uInt>(bound);
    int rc = deflate(&zs, Z_FINISH);
    if (rc != Z_STREAM_END) throw std::runtime_error(zs.msg ? zs.msg : zError(rc));
    const size_t size = bound - zs.avail_out;
    compressed_.resize(size);
    header_.packedLength = static_cast<uint32_t>(size);
    header_.unpackedLength = static_cast<uint32_t>(length);
    buffer_.Reset();
  }
  // The header is its own write; MSG_MORE lets it leave in one segment with the body
  // instead of waiting on the peer's delayed acknowledgement.
  connection_->WriteAll(&header_, sizeof header_, length > 0);
  if (length > 0) WriteBody();
}

void TqxTransport::WriteBody() {
  size_t offset = 0;
  while (offset < compressed_.size()) {
    size_t piece = std::min(compressed_.size() - offset, kPieceSize);
    connection_->WriteAll(compressed_.data() + offset, piece, offset + piece < compressed_.size());
    offset += piece;
  }
}

bool TqxTransport::ReceiveFrame() {
  assert(connection_ && "transport without a connection");
  buffer_.Reset();
  compressed_.clear();
  connection_->ReadExact(&header_, sizeof header_);
  if (header_.magic != kMagic) return false;
  if (header_.packedLength == 0) return true;
  const size_t limit = FrameLimit();
  if (header_.packedLength > limit || header_.unpackedLength > limit) return false;
  if (header_.unpackedLength > uint64_t{header_.packedLength} * kMaxInflateRatio + 1024)
    throw EqxInflateError("Stream read error");
  ReadBody();

  std::string& out = buffer_.MutableContent();
  out.resize(header_.unpackedLength);
  z_stream& zs = z_->Inflater();
  zs.next_in = reinterpret_cast<Bytef*>(compressed_.data());
  zs.avail_in = static_cast<uInt>(compressed_.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // The whole body and room for the whole payload are at hand: Z_FINISH lets zlib skip
  // keeping a sliding window.
  int rc = Z_OK;
  while (zs.avail_out > 0) {
    rc = inflate(&zs, Z_FINISH);
    if (rc != Z_OK) break;
  }
  const size_t produced = out.size() - zs.avail_out;
  std::string message = zs.msg ? zs.msg : "Stream read error";
  compressed_.clear();
  // More than announced is ignored; less is a broken message.
  if (produced < out.size()) {
    buffer_.Reset();
    throw EqxInflateError(rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR ? "Stream read error" : message);
  }
  buffer_.SetPosition(0);
  return true;
}

void TqxTransport::ReadBody() {
  const size_t total = header_.packedLength;
  // Grow with what arrives rather than trusting the announced size up front.
  compressed_.reserve(std::min<size_t>(total, 1u << 20));
  size_t done = 0;
  while (done < total) {
    size_t piece = std::min(total - done, kPieceSize);
    compressed_.resize(done + piece);
    connection_->ReadExact(compressed_.data() + done, piece);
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
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
}

}  // namespace zek
