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

TEST(Cp936, Utf16) {
  EXPECT_EQ(Utf8ToUtf16("a中\xF0\x9F\x98\x80"), (std::u16string{u'a', u'中', 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', u'中', 0xD83D, 0xDE00}), "a中\xF0\x9F\x98\x80");
  EXPECT_THROW(Utf16ToUtf8(std::u16string{0xD83D}), ECp936Error);
}
