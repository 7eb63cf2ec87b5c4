/*
 * Checks the ASCII-only text helpers: comparing, prefix matching and case conversion touch just
 * the letters A to Z and leave other bytes alone, so UTF-8 text passes through intact. The last
 * test covers splitting lines into name and value pairs.
 */
#include "zek/foundation/qxText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zek {
namespace {

TEST(QxText, LetterCaseFoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"ZEK_Seat", "zek_seat", true},
      {"ITPDBPipe", "itpdbpipe", true},
      {"a", "b", false},
      {"ab", "abc", false},
      {"", "", true},
      {"演出a", "演出A", true},
      {"\xC3\xA9", "\xC3\x89", false},  // é and É: bytes above 0x7F are left alone
      {"@[`{", "@[`{", true},
      {"@", "`", false},                // neighbours of the letter ranges do not fold
  };
  for (const Case& c : cases) EXPECT_EQ(SameTextAscii(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(QxText, PrefixAndCaseConversion) {
  EXPECT_TRUE(StartsWithTextAscii("zek_Seat", "ZEK_"));
  EXPECT_TRUE(StartsWithTextAscii("ZEK_", "zek_"));
  EXPECT_TRUE(StartsWithTextAscii("anything", ""));
  // A text shorter than the prefix cannot match, even when all of it agrees.
  EXPECT_FALSE(StartsWithTextAscii("ZE", "ZEK_"));
  EXPECT_FALSE(StartsWithTextAscii("sqlite_master", "ZEK_"));
  EXPECT_EQ(UpperCaseAscii("yyyy-mm-dd 演出é"), "YYYY-MM-DD 演出é");
  EXPECT_EQ(LowerAsciiChar('Y'), 'y');
  EXPECT_EQ(LowerAsciiChar('['), '[');
  EXPECT_EQ(UpperAsciiChar('`'), '`');
}

TEST(QxText, NameValueLines) {
  using TPairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(ZEKTextPairs("A=2\r\nB=0\r\n"), (TPairs{{"A", "2"}, {"B", "0"}}));
  // Spaces and tabs around a line are dropped, and lines without "=" are skipped. The split is at
  // the first "=", so "D=x=y" gives the value "x=y".
  EXPECT_EQ(ZEKTextPairs(" A=2 \t\nno pair\n\nC=\nD=x=y"), (TPairs{{"A", "2"}, {"C", ""}, {"D", "x=y"}}));
  EXPECT_TRUE(ZEKTextPairs("").empty());
}

}  // namespace
}  // namespace zek
