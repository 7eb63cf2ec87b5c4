#pragma once
// The typed little-endian value stream of every broker message. Values carry no names
// and no type marks except inside variants; both sides agree on the order.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <memory>
#include <string>
#include <string_view>

#include "zek/foundation/qxVariant.h"

namespace zek {

// A tag the wire may not carry, on reading or writing: "无效的数据格式!".
class EqxDataFormatError : public std::runtime_error {
public:
  EqxDataFormatError();
};

// A read that needs more bytes than remain.
class EqxStreamReadError : public std::runtime_error {
public:
  EqxStreamReadError();
};

// Decoding the message would take more memory than its size allows.
class EqxDecodeMemoryError : public std::runtime_error {
public:
  EqxDecodeMemoryError();
};

// Rooms of large messages the process keeps between messages, up to a budget (none unless a
// program sets one): a message as large as an earlier one is then written into pages the
// process already has, instead of fresh pages faulted in on every call, also on a new
// connection. A room in use is its holder's; kept rooms go back to the system with Release
// (a server does it once large messages have stopped). Any thread.
class TqxMessageRooms {
public:
  // Rooms smaller than this are never kept.
  static constexpr size_t kLargeRoom = size_t{1} << 20;
  // An empty kept room of at least `bytes`, the smallest that fits; an empty string when none does.
  static std::string Take(size_t bytes);
  // The largest kept room, emptied, or an empty string: for a message of unknown size.
  static std::string TakeLargest();
  // Keeps a large room while the kept rooms fit the budget; frees it otherwise.
  static void Give(std::string&& room);
  static void SetBudget(size_t bytes);
  static size_t Budget();
  static size_t Kept();
  static void Release();
  // The bytes of a reply's byte array come back as a room once the reply has been sent and the
  // last holder is this copy (Reclaim, called by the connection's loop after the reply).
  static void ReclaimAfterReply(const TqxVariant& answer);
  static void Reclaim();
};

class TqxDataBuffer {
public:
  // Arrays of variants may nest; deeper input is refused rather than recursed into.
  static constexpr int kMaxNestingDepth = 64;
  // Decoding's memory is in proportion to the message: the items of variant arrays are
  // counted against kDecodeMemoryFloor + kDecodeMemoryRatio bytes per byte of the message
  // before room is made for them (an empty variant takes 4 bytes on the wire and ten times
  // that in memory).
  static constexpr size_t kDecodeMemoryFloor = 1u << 20;
  static constexpr size_t kDecodeMemoryRatio = 8;

  TqxDataBuffer() = default;
  ~TqxDataBuffer();  // large rooms go to the kept ones
  TqxDataBuffer(const TqxDataBuffer&) = default;
  TqxDataBuffer& operator=(const TqxDataBuffer&) = default;
  TqxDataBuffer(TqxDataBuffer&&) = default;
  TqxDataBuffer& operator=(TqxDataBuffer&&) = default;

  void Reset();
  size_t Size() const { return incoming_ ? inSize_ : data_.size(); }
  size_t Position() const { return pos_; }
  void SetPosition(size_t pos);
  size_t Remaining() const { return Size() - pos_; }
  // The whole content, for the transport. An incoming message is copied into the buffer's
  // own string first (the transport itself reads it in place).
  const std::string& Content() const;
  std::string& MutableContent();

  // Room for an incoming message of n bytes, written in place by the caller (filled first
  // only when the room grows); the buffer then reads it from position 0. The room is kept
  // for later messages.
  char* Incoming(size_t n);
  // For a message nothing reads twice (a reply): a large raw array that ends it is moved
  // out of the incoming room instead of copied, so the two never coexist. Until Reset.
  void LetReaderTakeTail() { takeTail_ = true; }
  // Gives back the room of written and incoming messages when larger than `keep` bytes.
  void ReleaseRoomAbove(size_t keep);
  // Room held for written and incoming messages.
  size_t Room() const { return data_.capacity() + in_.capacity(); }

  void ReadRaw(void* dst, size_t n);
  // Room for n bytes at the position, for the caller to fill; the position moves past it.
  char* WriteRoom(size_t n);
  void WriteRaw(const void* src, size_t n) {
    if (incoming_ || pos_ != data_.size() || n > data_.capacity() - data_.size()) return WriteRawAt(src, n);
    data_.append(static_cast<const char*>(src), n);
    pos_ += n;
  }

  bool ReadBoolean() { return ReadScalar<uint8_t>() != 0; }
  void WriteBoolean(bool v) { WriteScalar<uint8_t>(v ? 1 : 0); }
  uint8_t ReadByte() { return ReadScalar<uint8_t>(); }
  void WriteByte(uint8_t v) { WriteScalar(v); }
  int8_t ReadShortInt() { return ReadScalar<int8_t>(); }
  void WriteShortInt(int8_t v) { WriteScalar(v); }
  int16_t ReadSmallInt() { return ReadScalar<int16_t>(); }
  void WriteSmallInt(int16_t v) { WriteScalar(v); }
  uint16_t ReadWord() { return ReadScalar<uint16_t>(); }
  void WriteWord(uint16_t v) { WriteScalar(v); }
  int32_t ReadInteger() { return ReadScalar<int32_t>(); }
  void WriteInteger(int32_t v) { WriteScalar(v); }
  uint32_t ReadLongWord() { return ReadScalar<uint32_t>(); }
  void WriteLongWord(uint32_t v) { WriteScalar(v); }
  float ReadSingle() { return ReadScalar<float>(); }
  void WriteSingle(float v) { WriteScalar(v); }
  double ReadDouble() { return ReadScalar<double>(); }
  void WriteDouble(double v) { WriteScalar(v); }
  double ReadDateTime() { return ReadScalar<double>(); }
  void WriteDateTime(double v) { WriteScalar(v); }
  int64_t ReadCurrency() { return ReadScalar<int64_t>(); }  // ten-thousandths
  void WriteCurrency(int64_t tenThousandths) { WriteScalar(tenThousandths); }
  int64_t ReadInt64() { return ReadScalar<int64_t>(); }
  void WriteInt64(int64_t v) { WriteScalar(v); }
  // 8-bit texts as raw bytes (code page 936); converting is the marshalling's task.
  std::string ReadString();
  // As above, into a string that keeps its room from the last message.
  void ReadStringInto(std::string& out);
  void WriteString(std::string_view bytes) {
    if (bytes.size() > INT32_MAX) throw std::length_error("text too long for the wire");
    WriteInteger(static_cast<int32_t>(bytes.size()));
    WriteRaw(bytes.data(), bytes.size());
  }
  std::u16string ReadWideString();
  void WriteWideString(std::u16string_view text);

  TqxVariant ReadVariant();
  void WriteVariant(const TqxVariant& v);
  // As above; reading turns an 8-bit text into a wide text (automation form).
  TqxVariant ReadOleVariant();
  void WriteOleVariant(const TqxVariant& v);

  // Payload helpers of the variant encoding. PChar texts are raw code page 936 bytes.
  std::string ReadPChar();
  void WritePChar(std::string_view bytes);
  std::u16string ReadPWideChar();
  void WritePWideChar(std::u16string_view text);
  TqxVarArray ReadVarArray(uint16_t elementType, int depth = 0);
  void WriteVarArray(const TqxVarArray& array, int depth = 0);

private:
  // Scalars are most of every message: read and appended here without a call.
  template <typename T> T ReadScalar() {
    T v;
    if (sizeof v > Size() - pos_) throw EqxStreamReadError();
    std::memcpy(&v, Data() + pos_, sizeof v);
    pos_ += sizeof v;
    return v;
  }
  template <typename T> void WriteScalar(T v) {
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    WriteRaw(bytes, sizeof v);
  }
  // Writing over an incoming message, before the end, or beyond the room.
  void WriteRawAt(const void* src, size_t n);
  // Room for `bytes` of written message; a large room comes from the kept rooms when one fits.
  void Grow(size_t bytes);
  TqxVariant ReadVariantAt(int depth);
  void WriteVariantAt(const TqxVariant& v, int depth);
  void Need(size_t n) const;
  const char* Data() const { return incoming_ ? in_.data() : data_.data(); }
  void EndIncoming();
  // The incoming message's bytes from the position to its end, moved out; the buffer is
  // then empty.
  std::string TakeTail();
  void ChargeDecode(uint64_t bytes);

  mutable std::string data_;
  size_t decodeSpent_ = 0;  // memory decoding this message has taken so far
  size_t pos_ = 0;
  // An incoming message, when incoming_: the first inSize_ bytes of in_ (its size is the room).
  std::string in_;
  size_t inSize_ = 0;
  mutable bool incoming_ = false;
  bool takeTail_ = false;
};

}  // namespace zek
