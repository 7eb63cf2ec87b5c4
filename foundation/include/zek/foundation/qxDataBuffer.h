#pragma once
// The typed little-endian value stream of every broker message. Values carry no names
// and no type marks except inside variants; both sides agree on the order.
#include <cstddef>
#include <cstdint>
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

class TqxDataBuffer {
public:
  // Arrays of variants may nest; deeper input is refused rather than recursed into.
  static constexpr int kMaxNestingDepth = 64;

  TqxDataBuffer() = default;

  void Reset();
  size_t Size() const { return incoming_ ? inSize_ : data_.size(); }
  size_t Position() const { return pos_; }
  void SetPosition(size_t pos);
  size_t Remaining() const { return Size() - pos_; }
  // The whole content, for the transport. An incoming message is copied into the buffer's
  // own string first (the transport itself reads it in place).
  const std::string& Content() const;
  std::string& MutableContent();

  // Room for an incoming message of n bytes, written in place by the caller and not filled
  // first; the buffer then reads it from position 0. The room is kept for later messages.
  char* Incoming(size_t n);
  // Gives back the room of written and incoming messages when larger than `keep` bytes.
  void ReleaseRoomAbove(size_t keep);

  void ReadRaw(void* dst, size_t n);
  void WriteRaw(const void* src, size_t n);

  bool ReadBoolean();
  void WriteBoolean(bool v);
  uint8_t ReadByte();
  void WriteByte(uint8_t v);
  int8_t ReadShortInt();
  void WriteShortInt(int8_t v);
  int16_t ReadSmallInt();
  void WriteSmallInt(int16_t v);
  uint16_t ReadWord();
  void WriteWord(uint16_t v);
  int32_t ReadInteger();
  void WriteInteger(int32_t v);
  uint32_t ReadLongWord();
  void WriteLongWord(uint32_t v);
  float ReadSingle();
  void WriteSingle(float v);
  double ReadDouble();
  void WriteDouble(double v);
  double ReadDateTime();
  void WriteDateTime(double v);
  int64_t ReadCurrency();  // ten-thousandths
  void WriteCurrency(int64_t tenThousandths);
  int64_t ReadInt64();
  void WriteInt64(int64_t v);
  // 8-bit texts as raw bytes (code page 936); converting is the marshalling's task.
  std::string ReadString();
  void WriteString(std::string_view bytes);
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
  template <typename T> T ReadScalar();
  template <typename T> void WriteScalar(T v);
  TqxVariant ReadVariantAt(int depth);
  void WriteVariantAt(const TqxVariant& v, int depth);
  void Need(size_t n) const;
  const char* Data() const { return incoming_ ? in_.get() : data_.data(); }
  void EndIncoming();

  mutable std::string data_;
  size_t pos_ = 0;
  // An incoming message, when incoming_: inSize_ bytes at in_ (room for inRoom_).
  std::unique_ptr<char[]> in_;
  size_t inRoom_ = 0;
  size_t inSize_ = 0;
  mutable bool incoming_ = false;
};

}  // namespace zek
