#include "zek/foundation/qxTransport.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <zlib.h>

namespace zek {
namespace {

std::atomic<size_t> gMaxFrameSize{256u * 1024u * 1024u};

// Deflate cannot expand data by more than this factor, so a header that announces
// more is a lie we need not allocate for.
constexpr uint64_t kMaxInflateRatio = 1040;

class EqxInflateError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace

void TqxTransport::SetMaxFrameSize(size_t bytes) { gMaxFrameSize = bytes; }
size_t TqxTransport::MaxFrameSize() { return gMaxFrameSize; }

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
    uLongf size = compressBound(static_cast<uLong>(length));
    compressed_.resize(size);
    int rc = compress2(reinterpret_cast<Bytef*>(compressed_.data()), &size,
                       reinterpret_cast<const Bytef*>(payload.data()), static_cast<uLong>(length), 1);
    if (rc != Z_OK) throw std::runtime_error(zError(rc));
    compressed_.resize(size);
    header_.packedLength = static_cast<uint32_t>(size);
    header_.unpackedLength = static_cast<uint32_t>(length);
    buffer_.Reset();
  }
  connection_->WriteAll(&header_, sizeof header_);
  if (length > 0) WriteBody();
}

void TqxTransport::WriteBody() {
  size_t offset = 0;
  while (offset < compressed_.size()) {
    size_t piece = std::min(compressed_.size() - offset, kPieceSize);
    connection_->WriteAll(compressed_.data() + offset, piece);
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
  const size_t limit = gMaxFrameSize;
  if (header_.packedLength > limit || header_.unpackedLength > limit) return false;
  if (header_.unpackedLength > uint64_t{header_.packedLength} * kMaxInflateRatio + 1024)
    throw EqxInflateError("Stream read error");
  ReadBody();

  std::string& out = buffer_.MutableContent();
  out.resize(header_.unpackedLength);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw EqxInflateError("inflateInit failed");
  zs.next_in = reinterpret_cast<Bytef*>(compressed_.data());
  zs.avail_in = static_cast<uInt>(compressed_.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = Z_OK;
  while (zs.avail_out > 0) {
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) break;
  }
  const size_t produced = out.size() - zs.avail_out;
  std::string message = zs.msg ? zs.msg : "Stream read error";
  inflateEnd(&zs);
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
