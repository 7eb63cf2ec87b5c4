/*
 * Checks conversion between UTF-8, code page 936 and UTF-16, plus the ASCII test that goes with
 * it. The strict conversions throw ECp936Error on input they cannot represent or decode, while the
 * lenient decoder puts U+FFFD in place of each bad byte and carries on. Cases shared by both
 * decoders show that they agree on valid text.
 */
#include "zek/foundation/cp936.h"

#include <gtest/gtest.h>

using namespace zek;

TEST(Cp936, RoundTripsChineseAndAscii) {
  struct Case { std::string utf8; std::string cp936; };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"中", "\xD6\xD0"},
      {"更新成功", "\xB8\xFC\xD0\xC2\xB3\xC9\xB9\xA6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToCp936(c.utf8), c.cp936) << c.utf8;
    EXPECT_EQ(Cp936ToUtf8(c.cp936), c.utf8) << c.utf8;
  }
}

TEST(Cp936, RefusesWhatItCannotHold) {
  EXPECT_THROW(Utf8ToCp936("\xF0\x9F\x98\x80"), ECp936Error);  // emoji
  EXPECT_THROW(Utf8ToCp936("\xC3"), ECp936Error);              // cut UTF-8
  EXPECT_FALSE(IsCp936Encodable("한"));  // Hangul syllables are outside GBK
}

TEST(Cp936, LenientDecodeReplacesOnlyWhatIsNotCp936) {
  struct Case { const char* name; std::string cp936; std::string shown; bool strictRefuses; };
  // After the lead byte 81 a space cannot complete a character, so only the lead byte is replaced
  // and the space is kept.
  const Case cases[] = {
      {"valid text is the same", "\xD6\xD0 abc", "中 abc", false},
      {"empty", "", "", false},
      {"invalid lead byte between characters", "\xD7\xF9\xCE\xBB\xFF\xD2\xD1", "座位\xEF\xBF\xBD已", true},
      {"lead byte with an ASCII byte after it", "\x81 x", "\xEF\xBF\xBD x", true},
      {"cut character at the end", "ab\xD6", "ab\xEF\xBF\xBD", true},
      {"several bad bytes", "\xFF\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cp936ToUtf8Lenient(c.cp936), c.shown);
    if (c.strictRefuses) {
      EXPECT_THROW(Cp936ToUtf8(c.cp936), ECp936Error) << "data texts stay strict";
    } else {
      EXPECT_EQ(Cp936ToUtf8(c.cp936), c.shown);
    }
  }
  // A long text whose output outgrows the first buffer.
  std::string longBad(5000, '\xFF');
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += "\xEF\xBF\xBD";
  EXPECT_EQ(Cp936ToUtf8Lenient(longBad + "\xD6\xD0"), expected + "中");
}

TEST(Cp936, Utf16) {
  // The emoji that code page 936 refuses fits UTF-16 as a surrogate pair; half a pair is an error.
  EXPECT_EQ(Utf8ToUtf16("a中\xF0\x9F\x98\x80"), (std::u16string{u'a', u'中', 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', u'中', 0xD83D, 0xDE00}), "a中\xF0\x9F\x98\x80");
  EXPECT_THROW(Utf16ToUtf8(std::u16string{0xD83D}), ECp936Error);
}

TEST(Cp936, AsciiCheckFindsAHighByteAtAnyPlace) {
  EXPECT_TRUE(IsAsciiText(""));
  // Lengths around the eight-byte steps, a high byte at each place in turn.
  for (size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 76u}) {
    // 7F is the highest ASCII byte and 80 the lowest value beyond it, so the boundary itself is
    // tested.
    const std::string plain(length, '\x7F');
    EXPECT_TRUE(IsAsciiText(plain)) << length;
    for (size_t at = 0; at < length; ++at) {
      std::string text = plain;
      text[at] = '\x80';
      EXPECT_FALSE(IsAsciiText(text)) << length << " at " << at;
    }
  }
}

TEST(Cp936, TakingConvertsOnlyWhatIsNotAscii) {
  struct Case { const char* name; std::string cp936; std::string utf8; };
  const Case cases[] = {
      {"empty", "", ""},
      {"ASCII longer than a short text", std::string(40, 'q'), std::string(40, 'q')},
      {"CP936 after ASCII", "SEAT \xD6\xD0", "SEAT 中"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because the cases are const and the call takes over its argument.
    std::string bytes = c.cp936;
    EXPECT_EQ(TakeCp936AsUtf8(std::move(bytes)), c.utf8);
  }
  // Taking is strict too: a bad byte throws and is not replaced.
  EXPECT_THROW(TakeCp936AsUtf8(std::string("ab\xFF")), ECp936Error);
}
