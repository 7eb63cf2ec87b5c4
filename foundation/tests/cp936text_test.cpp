#include "zek/foundation/cp936text.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "zek/foundation/cp936.h"

namespace zek {
namespace {

TEST(Cp936TextTest, LengthCountsCodePageBytes) {
  EXPECT_EQ(Cp936Length(""), 0u);
  EXPECT_EQ(Cp936Length("ABC"), 3u);
  EXPECT_EQ(Cp936Length("演出A"), 5u);
  EXPECT_EQ(Cp936Length("€"), 1u);  // the one single-byte character above ASCII
  EXPECT_THROW(Cp936Length("😀"), ECp936Error);
}

TEST(Cp936TextTest, TruncateCutsBetweenCharacters) {
  struct Case {
    const char* text;
    size_t max;
    const char* expected;
  } cases[] = {
      {"演出A", 0, ""},     {"演出A", 1, ""},       {"演出A", 2, "演"},   {"演出A", 3, "演"},
      {"演出A", 4, "演出"}, {"演出A", 5, "演出A"},  {"演出A", 99, "演出A"},
      {"A演出", 2, "A"},    {"A演出", 3, "A演"},    {"ab€c", 3, "ab€"},   {"", 4, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp936Truncate(c.text, c.max), c.expected) << c.text << " " << c.max;
  EXPECT_THROW(Cp936Truncate("演😀", 10), ECp936Error);
  EXPECT_THROW(Cp936Truncate("演出😀", 2), ECp936Error);
  EXPECT_THROW(Cp936Truncate("\xE6\xBC", 5), ECp936Error);
}

TEST(Cp936TextTest, CompareOrdersByCodePageBytes) {
  // In code page 936 the common characters stand in pinyin order: 啊 < 北 < 中.
  std::vector<std::string> names{"中", "北", "Z", "啊", "a", "北京", ""};
  std::sort(names.begin(), names.end(), Cp936Less{});
  EXPECT_EQ(names, (std::vector<std::string>{"", "Z", "a", "啊", "北", "北京", "中"}));
  EXPECT_EQ(Cp936Compare("北", "北"), 0);
  EXPECT_LT(Cp936Compare("北", "北京"), 0);
  EXPECT_GT(Cp936Compare("中", "啊"), 0);
  // UTF-8 orders these the other way round.
  EXPECT_LT(std::string("中"), std::string("啊"));
}

TEST(Cp936TextTest, CompareTextIgnoresAsciiCaseOnly) {
  EXPECT_EQ(Cp936CompareText("abc", "ABC"), 0);
  EXPECT_LT(Cp936CompareText("abc", "ABD"), 0);
  EXPECT_EQ(Cp936CompareText("演a", "演A"), 0);
  // Two characters whose trail bytes differ only as 'a' and 'A' differ.
  std::string lower = Cp936ToUtf8("\x81\x61");
  std::string upper = Cp936ToUtf8("\x81\x41");
  EXPECT_NE(Cp936CompareText(lower, upper), 0);
}

TEST(Cp936TextTest, TrimRemovesSpacesAndControlCharacters) {
  EXPECT_EQ(ZEKTrim(" \t演出 A\r\n"), "演出 A");
  EXPECT_EQ(ZEKTrimLeft("  x  "), "x  ");
  EXPECT_EQ(ZEKTrimRight("  x  "), "  x");
  EXPECT_EQ(ZEKTrim("   "), "");
  EXPECT_EQ(ZEKTrim("　演出　"), "　演出　");  // the ideographic space is not trimmed
}

TEST(Cp936TextTest, TrimWhitespaceKeepsOtherControlCharacters) {
  EXPECT_EQ(ZEKTrimWhitespace(" \t\v\f演出 A\r\n"), "演出 A");
  EXPECT_EQ(ZEKTrimWhitespace("\x01x\x1f"), "\x01x\x1f");  // ZEKTrim removes these
  EXPECT_EQ(ZEKTrimWhitespace(" \r\n "), "");
  EXPECT_EQ(ZEKTrimWhitespace("　演出　"), "　演出　");
}

}  // namespace
}  // namespace zek
