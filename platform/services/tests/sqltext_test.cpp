/*
 * Pins the exact text produced for SQL literals, numbers, money amounts and IN lists, along with
 * the inputs that must be refused. It needs no server, since the functions just build strings.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "zek/services/ZEKSqlText.h"

using namespace zek;

// A quote inside the text is doubled, so a lone quote becomes four: two around it and two for
// itself.
TEST(ZEKSqlText, TextsBecomeOneQuotedLiteral) {
  struct {
    std::string text;
    const char* literal;
  } cases[] = {
      {"", "''"},
      {"abc", "'abc'"},
      {"O'Brien", "'O''Brien'"},
      {"'", "''''"},
      {"''; DROP TABLE ZEK_USER; --", "'''''; DROP TABLE ZEK_USER; --'"},
      {"张三\\'", "'张三\\'''"},  // a backslash escapes nothing
  };
  for (const auto& c : cases) EXPECT_EQ(QuotedStr(c.text), c.literal) << c.text;
  // The explicit length 13 keeps the part after the NUL; built from the pointer alone, the string
  // would end after "a".
  EXPECT_THROW(QuotedStr(std::string("a\0' OR 1=1 --", 13)), EZEKSqlValueError);
}

TEST(ZEKSqlText, NumbersAreDigitsOnly) {
  EXPECT_EQ(SqlNumber(0), "0");
  EXPECT_EQ(SqlNumber(-42), "-42");
  EXPECT_EQ(SqlNumber(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(SqlNumber(static_cast<std::uint16_t>(65535)), "65535");
  EXPECT_EQ(SqlNumber(12.5), "12.5");
  EXPECT_EQ(SqlNumber(0.1), "0.1");
  EXPECT_THROW(SqlNumber(std::numeric_limits<double>::infinity()), EZEKSqlValueError);
  EXPECT_THROW(SqlNumber(std::numeric_limits<double>::quiet_NaN()), EZEKSqlValueError);

  for (const char* ok : {"0", "17", "-3", "12.50", "0007"}) EXPECT_EQ(SqlNumber(ok), ok);
  // Each entry breaks the plain form in one way, such as a missing digit, an exponent, a blank or
  // a plus sign.
  for (const char* bad : {"", "-", "1.", ".5", "1e5", " 1", "1 ", "1;DELETE", "0x10", "+1", "1,5"})
    EXPECT_THROW(SqlNumber(bad), EZEKSqlValueError) << bad;

  EXPECT_EQ(SqlMoney(0), "0");
  // Amounts are in ten-thousandths: 125000 is 12 and 5000/10000, and the trailing zeros are
  // dropped.
  EXPECT_EQ(SqlMoney(125000), "12.5");
  EXPECT_EQ(SqlMoney(-1), "-0.0001");
  EXPECT_EQ(SqlMoney(30000), "3");
  EXPECT_EQ(SqlMoney(std::numeric_limits<std::int64_t>::min()), "-922337203685477.5808");
}

TEST(ZEKSqlText, ListsForIn) {
  EXPECT_EQ(QuotedList({"A", "B'C"}), "'A', 'B''C'");
  EXPECT_EQ(SqlNumberList({1, -2, 3}), "1, -2, 3");
  // IN (NULL) matches nothing, where IN () would not even parse.
  EXPECT_EQ(QuotedList({}), "NULL");
  EXPECT_EQ(SqlNumberList({}), "NULL");
}
