#include "zek/foundation/qxDataBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zek;

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s += static_cast<char>(x);
  return s;
}

std::string Written(const TqxVariant& v) {
  TqxDataBuffer b;
  b.WriteVariant(v);
  return b.Content();
}

TqxDataBuffer Reading(const std::string& bytes) {
  TqxDataBuffer b;
  b.WriteRaw(bytes.data(), bytes.size());
  b.SetPosition(0);
  return b;
}

}  // namespace

TEST(TqxDataBuffer, ScalarsAreLittleEndianWithoutPadding) {
  TqxDataBuffer b;
  b.WriteBoolean(true);
  b.WriteByte(0xFE);
  b.WriteShortInt(-2);
  b.WriteSmallInt(-2);
  b.WriteWord(0x1234);
  b.WriteInteger(-2);
  b.WriteLongWord(0x89ABCDEF);
  b.WriteSingle(1.5f);
  b.WriteDouble(-0.25);
  b.WriteDateTime(2.5);
  b.WriteCurrency(15000);
  b.WriteInt64(-3);
  EXPECT_EQ(b.Size(), 1u + 1 + 1 + 2 + 2 + 4 + 4 + 4 + 8 + 8 + 8 + 8);
  EXPECT_EQ(b.Content().substr(0, 9), Bytes({1, 0xFE, 0xFE, 0xFE, 0xFF, 0x34, 0x12, 0xFE, 0xFF}));
  b.SetPosition(0);
  EXPECT_TRUE(b.ReadBoolean());
  EXPECT_EQ(b.ReadByte(), 0xFE);
  EXPECT_EQ(b.ReadShortInt(), -2);
  EXPECT_EQ(b.ReadSmallInt(), -2);
  EXPECT_EQ(b.ReadWord(), 0x1234);
  EXPECT_EQ(b.ReadInteger(), -2);
  EXPECT_EQ(b.ReadLongWord(), 0x89ABCDEFu);
  EXPECT_EQ(b.ReadSingle(), 1.5f);
  EXPECT_EQ(b.ReadDouble(), -0.25);
  EXPECT_EQ(b.ReadDateTime(), 2.5);
  EXPECT_EQ(b.ReadCurrency(), 15000);
  EXPECT_EQ(b.ReadInt64(), -3);
  EXPECT_EQ(b.Remaining(), 0u);
}

TEST(TqxDataBuffer, Texts) {
  TqxDataBuffer b;
  b.WriteString("");
  EXPECT_EQ(b.Content(), Bytes({0, 0, 0, 0}));
  b.Reset();
  b.WriteWideString(std::u16string(u"a\0b", 3));
  EXPECT_EQ(b.Content(), Bytes({3, 0, 0, 0, 'a', 0, 0, 0, 'b', 0}));  // a wide String keeps its full length

  // A length of 0 or below reads as the empty text and consumes nothing more.
  TqxDataBuffer r = Reading(Bytes({0xFB, 0xFF, 0xFF, 0xFF, 'x'}));
  EXPECT_EQ(r.ReadString(), "");
  EXPECT_EQ(r.Position(), 4u);
  TqxDataBuffer w = Reading(Bytes({0xFB, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(w.ReadWideString(), u"");
}

TEST(TqxDataBuffer, ReadingTextsIntoAStringReplacesWhatItHeld) {
  TqxDataBuffer w;
  w.WriteString(std::string(40, 'a'));
  w.WriteString("b");
  w.WriteString("");
  w.WriteInteger(-3);  // a negative length: the empty text
  w.WriteInteger(9);   // more than remains
  w.WriteRaw("cd", 2);
  TqxDataBuffer r = Reading(w.Content());
  std::string text = "left over";
  r.ReadStringInto(text);
  EXPECT_EQ(text, std::string(40, 'a'));
  r.ReadStringInto(text);
  EXPECT_EQ(text, "b");
  r.ReadStringInto(text);
  EXPECT_EQ(text, "");
  text = "left over";
  r.ReadStringInto(text);
  EXPECT_EQ(text, "");
  EXPECT_THROW(r.ReadStringInto(text), EqxStreamReadError);
}

TEST(TqxDataBuffer, WritingBeforeTheEndOverwritesAndGrows) {
  TqxDataBuffer b;
  b.WriteInteger(0x01020304);
  b.WriteString("xy");
  b.SetPosition(2);
  b.WriteSmallInt(0x0A0B);  // inside
  b.SetPosition(8);
  b.WriteInteger(0x11121314);  // across the end
  EXPECT_EQ(b.Content(), Bytes({4, 3, 0x0B, 0x0A, 2, 0, 0, 0, 0x14, 0x13, 0x12, 0x11}));
  b.WriteByte(7);  // at the end again
  EXPECT_EQ(b.Size(), 13u);

  // Room the caller fills: inside, then across the end.
  b.SetPosition(11);
  std::memcpy(b.WriteRoom(1), "\x21", 1);
  std::memcpy(b.WriteRoom(3), "\x22\x23\x24", 3);
  EXPECT_EQ(b.Content().substr(8), Bytes({0x14, 0x13, 0x12, 0x21, 0x22, 0x23, 0x24}));
  EXPECT_EQ(b.Position(), 15u);

  // Over a message that came in, whose bytes stay.
  TqxDataBuffer in;
  std::memcpy(in.Incoming(4), "\x01\x02\x03\x04", 4);
  in.SetPosition(2);
  std::memcpy(in.WriteRoom(4), "\x05\x06\x07\x08", 4);
  EXPECT_EQ(in.Content(), Bytes({1, 2, 5, 6, 7, 8}));
}

TEST(TqxDataBuffer, VariantVectors) {
  struct Case {
    const char* name;
    TqxVariant value;
    std::string wire;
  };
  const Case cases[] = {
      {"8-bit text", TqxVariant::Text("abc"), Bytes({0, 1, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0})},
      {"empty 8-bit text", TqxVariant::Text(""), Bytes({0, 1, 0, 0, 1, 0, 0, 0, 0})},
      {"Chinese 8-bit text", TqxVariant::Text("中"), Bytes({0, 1, 0, 0, 3, 0, 0, 0, 0xD6, 0xD0, 0})},
      {"true", TqxVariant::Boolean(true), Bytes({0x0B, 0, 0, 0, 1})},
      {"currency 1.5", TqxVariant::Currency(15000), Bytes({6, 0, 0, 0, 0x98, 0x3A, 0, 0, 0, 0, 0, 0})},
      {"empty", TqxVariant(), Bytes({0, 0, 0, 0})},
      {"null", TqxVariant::Null(), Bytes({1, 0, 0, 0})},
      {"smallint", TqxVariant::SmallInt(-1), Bytes({2, 0, 0, 0, 0xFF, 0xFF})},
      {"wide text", TqxVariant::WideText(u"ab"), Bytes({8, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 'b', 0})},
      {"int64", TqxVariant::Int64(1), Bytes({20, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
      {"byte array", TqxVariant::ByteArray("xyz"),
       Bytes({0x11, 0x20, 0, 0, 1, 0, 0x80, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 'x', 'y', 'z'})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Written(c.value), c.wire);
    TqxDataBuffer r = Reading(c.wire);
    EXPECT_EQ(r.ReadVariant(), c.value);
    EXPECT_EQ(r.Remaining(), 0u);
  }
}

TEST(TqxDataBuffer, ScalarTextStopsAtItsFirstZero) {
  EXPECT_EQ(Written(TqxVariant::WideText(std::u16string(u"ab\0c", 4))), Bytes({8, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 'b', 0}));
  EXPECT_EQ(Written(TqxVariant::Text(std::string("ab\0c", 4))), Bytes({0, 1, 0, 0, 3, 0, 0, 0, 'a', 'b', 0}));
}

TEST(TqxDataBuffer, ReadingIsLenient) {
  // Any non-zero Boolean byte is true; a tag's upper 16 bits are ignored.
  EXPECT_TRUE(Reading(Bytes({0x0B, 0, 0, 0, 5})).ReadVariant().AsBoolean());
  EXPECT_EQ(Reading(Bytes({3, 0, 0x77, 0x66, 7, 0, 0, 0})).ReadVariant(), TqxVariant::Integer(7));
  // Counts of 0 or below give empty texts.
  EXPECT_EQ(Reading(Bytes({0, 1, 0, 0, 0, 0, 0, 0})).ReadVariant(), TqxVariant::Text(""));
  EXPECT_EQ(Reading(Bytes({8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})).ReadVariant(), TqxVariant::WideText(u""));
}

TEST(TqxDataBuffer, OleReadingTurnsEightBitTextWide) {
  TqxDataBuffer r = Reading(Written(TqxVariant::Text("中文")));
  TqxVariant v = r.ReadOleVariant();
  EXPECT_EQ(v.Type(), varOleStr);
  EXPECT_EQ(v.AsWideText(), u"中文");
  EXPECT_EQ(Reading(Written(TqxVariant::Integer(5))).ReadOleVariant(), TqxVariant::Integer(5));
}

TEST(TqxDataBuffer, ArraysKeepDescriptorAsReceived) {
  // Two dimensions of 2 x 3 smallints; bounds last dimension first, feature word odd.
  TqxVarArray a;
  a.elementType = varSmallint;
  a.features = 0x1234;
  a.elementSize = 2;
  a.bounds = {{3, -1}, {2, 5}};
  for (int i = 0; i < 6; ++i) {
    int16_t v = static_cast<int16_t>(i * 100);
    a.raw.append(reinterpret_cast<const char*>(&v), 2);
  }
  std::string wire = Written(TqxVariant::Array(a));
  EXPECT_EQ(wire.substr(0, 12), Bytes({0x02, 0x20, 0, 0, 2, 0, 0x34, 0x12, 2, 0, 0, 0}));
  EXPECT_EQ(wire.substr(12, 16), Bytes({3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 5, 0, 0, 0}));
  EXPECT_EQ(wire.size(), 4u + 8 + 16 + 12);
  TqxVariant back = Reading(wire).ReadVariant();
  EXPECT_EQ(back.ArrayValue(), a);
}

TEST(TqxDataBuffer, ArraysOfCountedElements) {
  TqxVarArray variants;
  variants.elementType = varVariant;
  variants.elementSize = 16;
  variants.bounds = {{2, 0}};
  variants.items = {TqxVariant::Integer(1), TqxVariant::WideText(u"x")};
  std::string wire = Written(TqxVariant::Array(variants));
  // After the bound record: two whole variants with their own tags.
  EXPECT_EQ(wire.substr(20), Bytes({3, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 'x', 0}));
  EXPECT_EQ(Reading(wire).ReadVariant().ArrayValue(), variants);

  // 8-bit text elements carry the plain length and no terminator.
  TqxVarArray texts;
  texts.elementType = varString;
  texts.elementSize = 4;
  texts.bounds = {{1, 0}};
  texts.items = {TqxVariant::Text("ab")};
  wire = Written(TqxVariant::Array(texts));
  EXPECT_EQ(wire.substr(20), Bytes({2, 0, 0, 0, 'a', 'b'}));
  EXPECT_EQ(Reading(wire).ReadVariant().ArrayValue(), texts);

  // Wide text elements keep their full length, zeros included.
  TqxVarArray wide;
  wide.elementType = varOleStr;
  wide.elementSize = 4;
  wide.bounds = {{1, 0}};
  wide.items = {TqxVariant::WideText(std::u16string(u"a\0", 2))};
  wire = Written(TqxVariant::Array(wide));
  EXPECT_EQ(wire.substr(20), Bytes({2, 0, 0, 0, 'a', 0, 0, 0}));

  // Arrays nest through variant elements.
  TqxVarArray outer = variants;
  outer.items = {TqxVariant::Array(texts), TqxVariant::Null()};
  EXPECT_EQ(Reading(Written(TqxVariant::Array(outer))).ReadVariant().ArrayValue(), outer);
}

TEST(TqxDataBuffer, InvalidTagsAreRefused) {
  for (uint16_t tag : {uint16_t{9}, uint16_t{10}, uint16_t{12}, uint16_t{13}, uint16_t{14}, uint16_t{15},
                       uint16_t{21}, uint16_t{255}, uint16_t{257}, uint16_t{varByRef | varInteger},
                       uint16_t{varArray | varByRef | varByte}, uint16_t{varArray | varInt64},
                       uint16_t{varArray | varDispatch}, uint16_t{varArray | 0}}) {
    SCOPED_TRACE(tag);
    TqxDataBuffer w;
    try {
      w.WriteVariant(TqxVariant::OfType(tag));
      ADD_FAILURE() << "written";
    } catch (const EqxDataFormatError& e) {
      EXPECT_STREQ(e.what(), "无效的数据格式!");
    }
    std::string wire(4, '\0');
    std::memcpy(wire.data(), &tag, 2);
    wire += std::string(32, '\0');
    TqxDataBuffer r = Reading(wire);
    EXPECT_THROW(r.ReadVariant(), EqxDataFormatError);
  }
}

TEST(TqxDataBuffer, ShortOrLyingInputFailsWithoutAllocating) {
  struct Case {
    const char* name;
    std::string wire;
  };
  const Case cases[] = {
      {"truncated integer", Bytes({3, 0, 0, 0, 1, 0})},
      {"text longer than the message", Bytes({0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})},
      {"wide text longer than the message", Bytes({8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0})},
      {"raw array bigger than the message", Bytes({0x11, 0x20, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
      {"element counts whose product overflows",
       Bytes({0x0C, 0x20, 0, 0, 3, 0, 0, 0, 16, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,
              0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
      {"huge element size", Bytes({0x11, 0x20, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0, 1})},
      {"more dimensions than bytes", Bytes({0x11, 0x20, 0, 0, 0xFF, 0xFF, 0, 0, 1, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TqxDataBuffer r = Reading(c.wire);
    EXPECT_THROW(r.ReadVariant(), EqxStreamReadError);
  }
}

// Empty variants take 4 bytes on the wire and twelve times that in memory: an array of
// them is refused before room is made for it, while a fair one is read.
TEST(TqxDataBuffer, AVariantArrayIsRefusedWhenItsItemsWouldOutgrowTheMessage) {
  auto emptyVariants = [](uint32_t n) {
    std::string wire = Bytes({0x0C, 0x20, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0});
    wire.append(reinterpret_cast<const char*>(&n), 4);
    wire += Bytes({0, 0, 0, 0});
    wire.append(size_t{n} * 4, '\0');
    return wire;
  };
  TqxDataBuffer fair = Reading(emptyVariants(1000));
  EXPECT_EQ(fair.ReadVariant().ArrayValue().items.size(), 1000u);
  TqxDataBuffer bomb = Reading(emptyVariants(1000000));
  EXPECT_THROW(bomb.ReadVariant(), EqxDecodeMemoryError);
}

TEST(TqxDataBuffer, NestingIsBounded) {
  // A chain of one-element variant arrays deeper than the limit.
  std::string wire;
  for (int i = 0; i < TqxDataBuffer::kMaxNestingDepth + 5; ++i)
    wire += Bytes({0x0C, 0x20, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  wire += Bytes({1, 0, 0, 0});
  TqxDataBuffer r = Reading(wire);
  EXPECT_THROW(r.ReadVariant(), EqxDataFormatError);
}

// A packet read off the wire is handed on without a copy when nothing else holds it; a
// variant that shares it keeps its bytes.
TEST(TqxVariant, TakeBytesMovesOnlyWhatIsNotShared) {
  const std::string bytes = std::string(5000, 'p') + std::string("\0tail", 5);
  std::string moved = bytes;
  TqxVariant v = TqxVariant::ByteArray(std::move(moved));
  EXPECT_EQ(v, TqxVariant::ByteArray(std::string_view(bytes)));

  TqxVariant shared = v;
  std::string out;
  ASSERT_TRUE(v.TakeBytes(out));
  EXPECT_EQ(out, bytes);
  std::string again;
  ASSERT_TRUE(shared.TryGetBytes(again));
  EXPECT_EQ(again, bytes);  // the other holder was not emptied

  v = TqxVariant();
  ASSERT_TRUE(shared.TakeBytes(out));  // now the only holder: moved out
  EXPECT_EQ(out, bytes);
  ASSERT_TRUE(shared.TryGetBytes(again));
  EXPECT_EQ(again, "");

  TqxDataBuffer b;
  b.WriteOleVariant(TqxVariant::ByteArray(bytes));
  b.SetPosition(0);
  TqxVariant read = b.ReadOleVariant();
  ASSERT_TRUE(read.TakeBytes(out));
  EXPECT_EQ(out, bytes);

  for (const TqxVariant& other : {TqxVariant::Null(), TqxVariant::Integer(3), TqxVariant::Text("abc")}) {
    TqxVariant copy = other;
    EXPECT_FALSE(copy.TakeBytes(out));
  }
}

namespace {

// A message inflated in place reads as the same bytes written; room is kept between
// messages and given back above a size.
TEST(TqxDataBuffer, IncomingMessageReadsInPlaceAndItsRoomIsKept) {
  TqxDataBuffer written;
  written.WriteInteger(-7);
  written.WriteString("seats");
  written.WriteVariant(TqxVariant::ByteArray(std::string("\0\1\2", 3)));
  const std::string bytes = written.Content();

  TqxDataBuffer b;
  char* room = b.Incoming(bytes.size());
  std::memcpy(room, bytes.data(), bytes.size());
  EXPECT_EQ(b.Size(), bytes.size());
  EXPECT_EQ(b.ReadInteger(), -7);
  EXPECT_EQ(b.ReadString(), "seats");
  std::string array;
  ASSERT_TRUE(b.ReadVariant().TakeBytes(array));
  EXPECT_EQ(array, std::string("\0\1\2", 3));
  EXPECT_EQ(b.Remaining(), 0u);
  EXPECT_THROW(b.ReadByte(), EqxStreamReadError);
  EXPECT_EQ(b.Content(), bytes);

  // A smaller message takes the same room; writing into it keeps what came in.
  EXPECT_EQ(b.Incoming(4), room);
  std::memcpy(room, "\x05\x00\x00\x00", 4);
  b.SetPosition(4);
  b.WriteByte(9);
  EXPECT_EQ(b.Content(), std::string("\x05\x00\x00\x00\x09", 5));
  b.SetPosition(0);
  EXPECT_EQ(b.ReadInteger(), 5);

  b.Incoming(2u << 20);
  b.ReleaseRoomAbove(1u << 20);
  EXPECT_EQ(b.Size(), 0u);
  EXPECT_NE(b.Incoming(16), nullptr);
}

}  // namespace

// A reply's large byte array that ends the message moves out of the incoming room; one that
// is small, followed by more, or read where nothing allowed it, is copied and the room stays
// for the next message. Either way the bytes and what follows them read as sent.
TEST(TqxDataBuffer, AReplysLargeLastArrayMovesOutOfTheRoomInsteadOfBeingCopied) {
  const std::string large(3u << 20, 'p'), small("seat rows");
  struct TCase {
    const char* name;
    const std::string* array;
    bool allowed, followed, moves;
  };
  for (const TCase& c : {TCase{"large, last, allowed", &large, true, false, true},
                         TCase{"large, last, not allowed", &large, false, false, false},
                         TCase{"large, followed by a value", &large, true, true, false},
                         TCase{"small, last", &small, true, false, false}}) {
    SCOPED_TRACE(c.name);
    TqxDataBuffer written;
    written.WriteSmallInt(3);
    written.WriteOleVariant(TqxVariant::ByteArray(*c.array));
    if (c.followed) written.WriteInteger(42);
    const std::string message = written.Content();

    TqxDataBuffer b;
    char* room = b.Incoming(message.size());
    std::memcpy(room, message.data(), message.size());
    if (c.allowed) b.LetReaderTakeTail();
    EXPECT_EQ(b.ReadSmallInt(), 3);
    std::string array;
    ASSERT_TRUE(b.ReadOleVariant().TakeBytes(array));
    EXPECT_EQ(array, *c.array);
    if (c.followed) {
      EXPECT_EQ(b.ReadInteger(), 42);
    }
    EXPECT_EQ(b.Remaining(), 0u);
    EXPECT_THROW(b.ReadByte(), EqxStreamReadError);
    if (c.moves) {
      EXPECT_EQ(array.data(), room);  // the room itself, not a copy of it
      EXPECT_LT(b.Room(), 1u << 20);
    } else {
      EXPECT_GE(b.Room(), message.size());
    }
    // The next message is read as usual, into the old room or a new one.
    b.Reset();
    std::memcpy(b.Incoming(4), "\x07\x00\x00\x00", 4);
    EXPECT_EQ(b.ReadInteger(), 7);
  }
}

// Large rooms a message leaves are kept for the next large message (written, or a reply's
// bytes once sent) while they fit the budget, and go back to the system when released.
TEST(TqxMessageRooms, LargeRoomsAreKeptWithinTheBudgetAndReusedUntilReleased) {
  struct TBudget {
    size_t before = TqxMessageRooms::Budget();
    ~TBudget() {
      TqxMessageRooms::SetBudget(before);
      TqxMessageRooms::Release();
    }
  } restore;
  TqxMessageRooms::Release();
  TqxMessageRooms::SetBudget(size_t{6} << 20);
  const std::string message(size_t{4} << 20, 'm');
  const char* room = nullptr;
  {
    TqxDataBuffer b;
    b.WriteString(message);
    room = b.Content().data();
  }
  EXPECT_GE(TqxMessageRooms::Kept(), message.size());
  {
    TqxDataBuffer b;
    b.WriteString(message);
    EXPECT_EQ(b.Content().data(), room);  // the kept room, no fresh one
    EXPECT_EQ(TqxMessageRooms::Kept(), 0u);
    TqxDataBuffer second;  // beyond the budget once both are given back: freed
    second.WriteString(message);
  }
  EXPECT_LE(TqxMessageRooms::Kept(), size_t{6} << 20);
  EXPECT_GE(TqxMessageRooms::Kept(), message.size());

  // A reply's bytes come back once the last copy of the answer is gone.
  std::string answer = TqxMessageRooms::TakeLargest();
  EXPECT_GE(answer.capacity(), message.size());
  answer.assign(message);
  const char* answerRoom = answer.data();
  {
    TqxVariant reply = TqxVariant::ByteArray(std::move(answer));
    TqxMessageRooms::ReclaimAfterReply(reply);
  }
  TqxMessageRooms::Reclaim();
  EXPECT_EQ(TqxMessageRooms::TakeLargest().data(), answerRoom);

  TqxMessageRooms::Release();
  EXPECT_EQ(TqxMessageRooms::Kept(), 0u);
}
