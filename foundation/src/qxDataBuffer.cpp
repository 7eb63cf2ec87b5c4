/*
 * Reads and writes the values of a little-endian message, from plain strings to nested variant
 * arrays, and recycles large string allocations between messages. A received message is read
 * straight from in_, up to inSize_; the first write or content access copies it to data_, where
 * outgoing bytes are built. Both sides share the cursor pos_, and reads compare a length with what
 * is left before they copy or allocate. Large allocations come from and return to one process-wide
 * pool, guarded by a mutex and limited by a budget.
 */
#include "zek/foundation/qxDataBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <vector>

#include "zek/foundation/cp936.h"

// Values are copied between memory and message without swapping bytes, so a big-endian host would
// read and write them reversed.
static_assert(std::endian::native == std::endian::little, "the wire is little-endian");

namespace zek {

EqxDataFormatError::EqxDataFormatError() : std::runtime_error("无效的数据格式!") {}
EqxStreamReadError::EqxStreamReadError() : std::runtime_error("消息不完整或格式不对, 无法读取") {}
EqxDecodeMemoryError::EqxDecodeMemoryError() : std::runtime_error("消息解码所需的内存超出限额, 已拒绝!") {}

namespace {

// Arrays of these kinds travel as one block of count times element size; the other valid kinds are
// read and written element by element.
bool IsRawElement(uint16_t e) {
  return (e >= varSmallint && e <= varDate) || e == varBoolean || (e >= varShortInt && e <= varLongWord);
}

bool IsValidElement(uint16_t e) {
  return IsRawElement(e) || e == varOleStr || e == varVariant || e == varString;
}

// A tag that also carries the by-reference bit does not count as an array, so reading or writing
// it ends in EqxDataFormatError.
bool IsArrayTag(uint16_t t) { return (t & varArray) != 0 && (t & varByRef) == 0; }

// Smallest number of bytes one element of these kinds can occupy on the wire.
constexpr size_t kMinCountedElement = 4;
constexpr uint64_t kMaxReservedItems = 1024;
// A raw array ending a reply is moved out of the incoming room from this size on; a
// smaller one is copied and the room stays for the next message.
constexpr size_t kTakenTailFrom = 1u << 20;

}  // namespace

// ------------------------------------------------------------------ kept rooms

namespace {

// kept is the sum of the capacities in rooms, and both change together under mutex. With budget at
// its initial 0, Give keeps nothing until SetBudget is called.
struct TKeptRooms {
  std::mutex mutex;
  std::vector<std::string> rooms;
  size_t kept = 0;
  size_t budget = 0;
};

TKeptRooms& Rooms() {
  static TKeptRooms* rooms = new TKeptRooms;  // used by threads that may outlive static destruction
  return *rooms;
}

// Each thread has its own slot, so it needs no lock, but an answer can only be reclaimed on the
// thread that stored it.
thread_local TqxVariant tReclaimed;

// The caller must hold the mutex. The room comes back empty but with its capacity, which is what
// makes it worth reusing.
std::string TakeAt(TKeptRooms& k, size_t at) {
  std::string room = std::move(k.rooms[at]);
  k.rooms.erase(k.rooms.begin() + static_cast<std::ptrdiff_t>(at));
  k.kept -= room.capacity();
  room.clear();
  return room;
}

}  // namespace

// Picks the smallest room that is large enough: with rooms of 2, 4 and 8 MB, a request for 3 MB
// gets the 4 MB one. When none fits, the result is an ordinary empty string that the caller must
// grow.
std::string TqxMessageRooms::Take(size_t bytes) {
  TKeptRooms& k = Rooms();
  std::lock_guard lock(k.mutex);
  size_t best = k.rooms.size();
  for (size_t i = 0; i < k.rooms.size(); ++i)
    if (k.rooms[i].capacity() >= bytes && (best == k.rooms.size() || k.rooms[i].capacity() < k.rooms[best].capacity()))
      best = i;
  return best == k.rooms.size() ? std::string() : TakeAt(k, best);
}

std::string TqxMessageRooms::TakeLargest() {
  TKeptRooms& k = Rooms();
  std::lock_guard lock(k.mutex);
  if (k.rooms.empty()) return {};
  size_t best = 0;
  for (size_t i = 1; i < k.rooms.size(); ++i)
    if (k.rooms[i].capacity() > k.rooms[best].capacity()) best = i;
  return TakeAt(k, best);
}

// A room below kLargeRoom is left with the caller, contents included. A larger one is taken away
// in either case: kept if it fits the budget, otherwise freed.
void TqxMessageRooms::Give(std::string&& room) {
  const size_t size = room.capacity();
  if (size < kLargeRoom) return;
  std::string freed;  // freed outside the lock
  {
    TKeptRooms& k = Rooms();
    std::lock_guard lock(k.mutex);
    if (k.kept + size > k.budget) {
      freed = std::move(room);
    } else {
      k.kept += size;
      k.rooms.push_back(std::move(room));
    }
  }
  // A moved-from string has unspecified contents; this makes it definitely empty, so the caller
  // can go on using it.
  room = std::string();
}

// Lowering the budget frees nothing already kept; Give just turns rooms away until Take or Release
// has brought kept down.
void TqxMessageRooms::SetBudget(size_t bytes) {
  TKeptRooms& k = Rooms();
  std::lock_guard lock(k.mutex);
  k.budget = bytes;
}

size_t TqxMessageRooms::Budget() {
  TKeptRooms& k = Rooms();
  std::lock_guard lock(k.mutex);
  return k.budget;
}

size_t TqxMessageRooms::Kept() {
  TKeptRooms& k = Rooms();
  std::lock_guard lock(k.mutex);
  return k.kept;
}

void TqxMessageRooms::Release() {
  // Declared before the lock, so it is destroyed after it: the memory is freed without holding up
  // other threads.
  std::vector<std::string> freed;
  TKeptRooms& k = Rooms();
  std::lock_guard lock(k.mutex);
  freed.swap(k.rooms);
  k.kept = 0;
}

// Hands on the previous answer's bytes first, then holds this answer until the next Reclaim on the
// same thread.
void TqxMessageRooms::ReclaimAfterReply(const TqxVariant& answer) {
  Reclaim();
  tReclaimed = answer;
}

void TqxMessageRooms::Reclaim() {
  if (tReclaimed.IsEmpty()) return;  // most answers leave nothing: this runs after every one
  std::string room;
  if (tReclaimed.TakeBytes(room)) Give(std::move(room));
  tReclaimed = TqxVariant();
}

// ------------------------------------------------------------------ buffer

TqxDataBuffer::~TqxDataBuffer() {
  TqxMessageRooms::Give(std::move(data_));
  TqxMessageRooms::Give(std::move(in_));
}

// Both strings keep their capacity, and in_ even its old bytes; inSize_ of 0 is what marks it as
// holding no message.
void TqxDataBuffer::Reset() {
  decodeSpent_ = 0;
  data_.clear();
  incoming_ = false;
  takeTail_ = false;
  inSize_ = 0;
  pos_ = 0;
}

// pos_ stays as it is, so reading or writing goes on at the same offset in data_. Only inSize_
// bytes are copied, because in_ may be longer than the message.
void TqxDataBuffer::EndIncoming() {
  if (!incoming_) return;
  Grow(inSize_);
  data_.assign(in_.data(), inSize_);
  incoming_ = false;
  inSize_ = 0;
}

const std::string& TqxDataBuffer::Content() const {
  // The first call after Incoming moves the message to data_, so even this const method can change
  // the object.
  const_cast<TqxDataBuffer*>(this)->EndIncoming();
  return data_;
}

std::string& TqxDataBuffer::MutableContent() {
  EndIncoming();
  return data_;
}

// Returns room for the caller to fill with n bytes. in_ is never shrunk here: after a message of
// 1000 bytes, one of 10 leaves its size at 1000 and sets inSize_ to 10, which saves filling it
// with zeros again.
char* TqxDataBuffer::Incoming(size_t n) {
  decodeSpent_ = 0;
  data_.clear();
  if (n > in_.size()) {
    TqxMessageRooms::Give(std::move(in_));  // the old room's bytes are not needed: gone before the new room comes
    in_ = n >= TqxMessageRooms::kLargeRoom ? TqxMessageRooms::Take(n) : std::string();
    in_.resize(n);
  }
  inSize_ = n;
  incoming_ = true;
  pos_ = 0;
  return in_.data();
}

// Drops the current message as soon as either string exceeds keep, so call it only between
// messages.
void TqxDataBuffer::ReleaseRoomAbove(size_t keep) {
  if (data_.capacity() <= keep && in_.capacity() <= keep) return;
  Reset();
  if (data_.capacity() > keep) TqxMessageRooms::Give(std::move(data_));
  if (in_.capacity() > keep) TqxMessageRooms::Give(std::move(in_));
}

// Only an attempt: if the wanted size is small or no kept room fits, data_ is unchanged and the
// string grows by itself afterwards. A capacity of 3 MB asked for 4 MB looks for a room of 6 MB.
void TqxDataBuffer::Grow(size_t bytes) {
  if (bytes <= data_.capacity()) return;
  // As the string would grow, at least twice its room.
  const size_t wanted = std::max(bytes, 2 * data_.capacity());
  if (wanted < TqxMessageRooms::kLargeRoom) return;
  std::string room = TqxMessageRooms::Take(wanted);
  if (room.capacity() < bytes) return;
  room.assign(data_);
  std::swap(room, data_);
  TqxMessageRooms::Give(std::move(room));
}

std::string TqxDataBuffer::TakeTail() {
  // Cuts off bytes left from an earlier, longer message; without this they would end up in the
  // tail.
  in_.resize(inSize_);
  in_.erase(0, pos_);
  std::string tail = std::move(in_);
  in_ = std::string();
  // The whole message is read: nothing of it is left to read or to copy.
  incoming_ = false;
  inSize_ = 0;
  pos_ = 0;
  data_.clear();
  return tail;
}

// Charges add up over the whole message until Reset or Incoming. With a budget of 100 and 70
// spent, 30 more passes and 31 throws. Comparing with the difference avoids overflow in a sum, and
// the first test keeps that difference from wrapping.
void TqxDataBuffer::ChargeDecode(uint64_t bytes) {
  const uint64_t budget = kDecodeMemoryFloor + uint64_t{kDecodeMemoryRatio} * Size();
  if (decodeSpent_ > budget || bytes > budget - decodeSpent_) throw EqxDecodeMemoryError();
  decodeSpent_ += static_cast<size_t>(bytes);
}

// Clamping keeps pos_ at or below Size(), which the subtraction in Need relies on.
void TqxDataBuffer::SetPosition(size_t pos) { pos_ = pos > Size() ? Size() : pos; }

void TqxDataBuffer::Need(size_t n) const {
  if (n > Size() - pos_) throw EqxStreamReadError();
}

// Need throws before anything is copied, so a failed read leaves both dst and pos_ untouched.
void TqxDataBuffer::ReadRaw(void* dst, size_t n) {
  Need(n);
  if (n) std::memcpy(dst, Data() + pos_, n);
  pos_ += n;
}

// The caller must fill all n bytes, and do so before the next write, which may move the storage.
char* TqxDataBuffer::WriteRoom(size_t n) {
  EndIncoming();
  Grow(pos_ + n);
  if (pos_ + n > data_.size()) data_.resize(pos_ + n);
  char* room = data_.data() + pos_;
  pos_ += n;
  return room;
}

void TqxDataBuffer::WriteRawAt(const void* src, size_t n) {
  if (n == 0) return;
  EndIncoming();
  Grow(pos_ + n);
  // Appending avoids zero-filling bytes that are overwritten at once. Otherwise existing bytes are
  // replaced: with size 10, pos_ 8 and n 5, the content grows to 13 and bytes 8 to 12 are written.
  if (pos_ == data_.size()) {
    data_.append(static_cast<const char*>(src), n);
  } else {
    if (pos_ + n > data_.size()) data_.resize(pos_ + n);
    std::memcpy(data_.data() + pos_, src, n);
  }
  pos_ += n;
}

std::string TqxDataBuffer::ReadString() {
  int32_t n = ReadInteger();
  if (n <= 0) return {};
  Need(static_cast<size_t>(n));
  std::string s(Data() + pos_, static_cast<size_t>(n));
  pos_ += static_cast<size_t>(n);
  return s;
}

// Takes the same format as ReadString but reuses the capacity of out, which stays unchanged if the
// message is too short.
void TqxDataBuffer::ReadStringInto(std::string& out) {
  int32_t n = ReadInteger();
  if (n <= 0) {
    out.clear();
    return;
  }
  Need(static_cast<size_t>(n));
  out.assign(Data() + pos_, static_cast<size_t>(n));
  pos_ += static_cast<size_t>(n);
}

std::u16string TqxDataBuffer::ReadWideString() {
  int32_t n = ReadInteger();
  if (n <= 0) return {};
  size_t units = static_cast<size_t>(n);
  // The prefix counts UTF-16 units of two bytes. Checking before the string is built keeps a false
  // length from causing a huge allocation.
  if (units > Remaining() / 2) throw EqxStreamReadError();
  std::u16string s(units, u'\0');
  ReadRaw(s.data(), units * 2);
  return s;
}

void TqxDataBuffer::WriteWideString(std::u16string_view text) {
  if (text.size() > INT32_MAX / 2) throw std::length_error("文本太长, 无法发送");
  WriteInteger(static_cast<int32_t>(text.size()));
  WriteRaw(text.data(), text.size() * 2);
}

// The length includes the closing zero byte, which is dropped: "abc" arrives as 4 followed by four
// bytes.
std::string TqxDataBuffer::ReadPChar() {
  int32_t m = ReadInteger();
  if (m <= 0) return {};
  Need(static_cast<size_t>(m));
  std::string s(Data() + pos_, static_cast<size_t>(m) - 1);
  pos_ += static_cast<size_t>(m);
  return s;
}

void TqxDataBuffer::WritePChar(std::string_view bytes) {
  auto z = bytes.find('\0');
  if (z != std::string_view::npos) bytes = bytes.substr(0, z);
  if (bytes.size() >= INT32_MAX) throw std::length_error("文本太长, 无法发送");
  WriteInteger(static_cast<int32_t>(bytes.size() + 1));
  WriteRaw(bytes.data(), bytes.size());
  WriteByte(0);
}

std::u16string TqxDataBuffer::ReadPWideChar() { return ReadWideString(); }

// Cuts at the first zero like WritePChar, but neither sends nor counts a terminator.
void TqxDataBuffer::WritePWideChar(std::u16string_view text) {
  auto z = text.find(u'\0');
  if (z != std::u16string_view::npos) text = text.substr(0, z);
  WriteWideString(text);
}

TqxVariant TqxDataBuffer::ReadVariant() { return ReadVariantAt(0); }

TqxVariant TqxDataBuffer::ReadOleVariant() {
  TqxVariant v = ReadVariantAt(0);
  // Only a single string is widened; strings inside an array stay as they were read.
  if (v.Type() == varString) return TqxVariant::WideText(Utf8ToUtf16(v.AsText()));
  return v;
}

void TqxDataBuffer::WriteVariant(const TqxVariant& v) { WriteVariantAt(v, 0); }
void TqxDataBuffer::WriteOleVariant(const TqxVariant& v) { WriteVariantAt(v, 0); }

TqxVariant TqxDataBuffer::ReadVariantAt(int depth) {
  // The type takes four bytes in the message, but only the low 16 bits count.
  uint16_t type = static_cast<uint16_t>(static_cast<uint32_t>(ReadInteger()) & 0xFFFF);
  switch (type) {
    case varEmpty: return TqxVariant();
    case varNull: return TqxVariant::Null();
    case varSmallint: return TqxVariant::SmallInt(ReadSmallInt());
    case varInteger: return TqxVariant::Integer(ReadInteger());
    case varSingle: return TqxVariant::Single(ReadSingle());
    case varDouble: return TqxVariant::Double(ReadDouble());
    case varCurrency: return TqxVariant::Currency(ReadCurrency());
    case varDate: return TqxVariant::Date(ReadDateTime());
    case varOleStr: return TqxVariant::WideText(ReadPWideChar());
    case varBoolean: return TqxVariant::Boolean(ReadBoolean());
    case varShortInt: return TqxVariant::ShortInt(ReadShortInt());
    case varByte: return TqxVariant::Byte(ReadByte());
    case varWord: return TqxVariant::Word(ReadWord());
    case varLongWord: return TqxVariant::LongWord(ReadLongWord());
    case varInt64: return TqxVariant::Int64(ReadInt64());
    case varString: return TqxVariant::Text(Cp936ToUtf8(ReadPChar()));
    default: break;
  }
  if (IsArrayTag(type)) {
    // The low 12 bits name the element type: 0x2003 gives 3.
    uint16_t element = type & 0x0FFF;
    if (!IsValidElement(element)) throw EqxDataFormatError();
    return TqxVariant::Array(ReadVarArray(element, depth));
  }
  throw EqxDataFormatError();
}

TqxVarArray TqxDataBuffer::ReadVarArray(uint16_t elementType, int depth) {
  // Limits the recursion through arrays of variants, whose depth is set by the message.
  if (depth >= kMaxNestingDepth) throw EqxDataFormatError();
  TqxVarArray a;
  a.elementType = elementType;
  uint16_t dims = ReadWord();
  a.features = ReadWord();
  a.elementSize = ReadLongWord();
  // Each bound takes 8 bytes, so a false dimension count is caught before the vector is sized.
  if (static_cast<size_t>(dims) > Remaining() / 8) throw EqxStreamReadError();
  ChargeDecode(sizeof(TqxVarArray) + uint64_t{dims} * sizeof(TqxArrayBound));
  a.bounds.resize(dims);
  for (auto& b : a.bounds) {
    b.elements = ReadLongWord();
    b.lowBound = ReadInteger();
  }
  // Counts come from the peer: the product must fit what the message still holds.
  uint64_t n = dims ? 1 : 0;
  for (const auto& b : a.bounds) {
    if (b.elements == 0) { n = 0; break; }
    // Dividing avoids overflow in the product. With 100 bytes left and bounds 3 and 4, 1 is tested
    // against 33 and 3 against 25, giving 12.
    if (n > Remaining() / b.elements) throw EqxStreamReadError();
    n *= b.elements;
  }
  if (IsRawElement(elementType)) {
    if (a.elementSize != 0 && n > Remaining() / a.elementSize) throw EqxStreamReadError();
    const size_t bytes = static_cast<size_t>(n * a.elementSize);
    Need(bytes);
    // The whole allocation is given away, so this works only for a block that ends the message;
    // anything behind it would be lost.
    if (takeTail_ && incoming_ && bytes >= kTakenTailFrom && pos_ + bytes == inSize_) {
      a.raw = TakeTail();
      return a;
    }
    a.raw.assign(Data() + pos_, bytes);
    pos_ += bytes;
    return a;
  }
  // Strings start with a four-byte length and variants with a four-byte type, so n elements need
  // at least 4n bytes.
  if (n > Remaining() / kMinCountedElement) throw EqxStreamReadError();
  ChargeDecode(n * sizeof(TqxVariant));
  // Room grows with the elements read: nested arrays would each reserve for the whole
  // rest of the message.
  a.items.reserve(static_cast<size_t>(std::min<uint64_t>(n, kMaxReservedItems)));
  for (uint64_t i = 0; i < n; ++i) {
    switch (elementType) {
      case varOleStr: a.items.push_back(TqxVariant::WideText(ReadWideString())); break;
      case varString: a.items.push_back(TqxVariant::Text(Cp936ToUtf8(ReadString()))); break;
      case varVariant: a.items.push_back(ReadVariantAt(depth + 1)); break;
      default: throw EqxDataFormatError();
    }
  }
  return a;
}

// Must mirror ReadVariantAt case by case. The type is written before the value is examined, so an
// exception leaves a partial variant in the buffer.
void TqxDataBuffer::WriteVariantAt(const TqxVariant& v, int depth) {
  uint16_t type = v.Type();
  WriteInteger(type);
  switch (type) {
    case varEmpty:
    case varNull: return;
    case varSmallint: WriteSmallInt(static_cast<int16_t>(v.AsInt64())); return;
    case varInteger: WriteInteger(static_cast<int32_t>(v.AsInt64())); return;
    case varSingle: WriteSingle(static_cast<float>(v.AsDouble())); return;
    case varDouble: WriteDouble(v.AsDouble()); return;
    case varCurrency: WriteCurrency(v.CurrencyValue()); return;
    case varDate: WriteDateTime(v.AsDouble()); return;
    case varOleStr: WritePWideChar(v.AsWideText()); return;
    case varBoolean: WriteBoolean(v.AsInt64() != 0); return;
    case varShortInt: WriteShortInt(static_cast<int8_t>(v.AsInt64())); return;
    case varByte: WriteByte(static_cast<uint8_t>(v.AsInt64())); return;
    case varWord: WriteWord(static_cast<uint16_t>(v.AsInt64())); return;
    case varLongWord: WriteLongWord(static_cast<uint32_t>(v.AsInt64())); return;
    case varInt64: WriteInt64(v.AsInt64()); return;
    case varString: WritePChar(Utf8ToCp936(v.AsText())); return;
    default: break;
  }
  if (IsArrayTag(type) && IsValidElement(type & 0x0FFF)) {
    const TqxVarArray* array = nullptr;
    try {
      array = &v.ArrayValue();
    } catch (const std::runtime_error&) {
      throw EqxDataFormatError();  // an array type code without array data
    }
    WriteVarArray(*array, depth);
    return;
  }
  throw EqxDataFormatError();
}

void TqxDataBuffer::WriteVarArray(const TqxVarArray& a, int depth) {
  if (depth >= kMaxNestingDepth) throw EqxDataFormatError();
  if (a.bounds.size() > UINT16_MAX) throw EqxDataFormatError();
  WriteWord(static_cast<uint16_t>(a.bounds.size()));
  WriteWord(a.features);
  WriteLongWord(a.elementSize);
  for (const auto& b : a.bounds) {
    WriteLongWord(b.elements);
    WriteInteger(b.lowBound);
  }
  const uint64_t n = a.ElementCount();
  if (IsRawElement(a.elementType)) {
    const uint64_t bytes = n * a.elementSize;
    // Surplus raw bytes are allowed but not sent; too few would mean reading past the end of raw.
    if (a.raw.size() < bytes) throw std::length_error("数组的数据比它的界限短");
    WriteRaw(a.raw.data(), static_cast<size_t>(bytes));
    return;
  }
  if (!IsValidElement(a.elementType)) throw EqxDataFormatError();
  if (a.items.size() < n) throw std::length_error("数组的元素比它的界限少");
  for (uint64_t i = 0; i < n; ++i) {
    const TqxVariant& item = a.items[static_cast<size_t>(i)];
    switch (a.elementType) {
      case varOleStr: WriteWideString(item.AsWideText()); break;
      // Array strings carry no terminator, unlike a single varString, and ReadVarArray expects
      // exactly this.
      case varString: WriteString(Utf8ToCp936(item.AsText())); break;
      // Only varVariant gets here, since raw and invalid types were dealt with above.
      default: WriteVariantAt(item, depth + 1); break;
    }
  }
}

}  // namespace zek
