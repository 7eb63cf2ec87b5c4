/*
 * Pins the MD5 helpers to known digests, written as 32 upper-case hex digits. The text form
 * converts UTF-8 to code page 936 first, while the byte form digests exactly what it is given; the
 * tests compare the two on ASCII, on Chinese text and on text that cannot be converted. The
 * password digests are then checked against the text form of the string they are built from.
 */
#include "zek/foundation/qxHash.h"

#include <gtest/gtest.h>

#include <string>

#include "zek/foundation/cp936.h"

namespace zek {
namespace {

TEST(qxHashTest, Rfc1321TestSuite) {
  struct Case {
    const char* text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const Case& k : cases) {
    // ASCII has the same bytes in UTF-8 and in code page 936, so both forms must give the same
    // digest.
    EXPECT_EQ(TqxHash::MD5Hex(k.text), k.digest) << k.text;
    EXPECT_EQ(TqxHash::MD5HexBytes(k.text), k.digest) << k.text;
  }
}

TEST(qxHashTest, ChineseTextIsDigestedOverItsCodePage936Bytes) {
  // Expected values: printf '%s' TEXT | iconv -t CP936 | md5sum
  EXPECT_EQ(TqxHash::MD5Hex("中文"), "BCCE109775E8E1972E9F5FCDA3E12895");
  EXPECT_EQ(TqxHash::MD5Hex("密码123"), "023B1F07F0A78FC82F15FC1CEBE93524");
  // Not the digest of the UTF-8 bytes.
  EXPECT_NE(TqxHash::MD5Hex("中文"), TqxHash::MD5HexBytes("中文"));
  EXPECT_EQ(TqxHash::MD5HexBytes(Utf8ToCp936("中文")), TqxHash::MD5Hex("中文"));
  // The bytes are spelled out (D6D0 and CEC4, one pair per character) so that this check does not
  // depend on Utf8ToCp936.
  EXPECT_EQ(TqxHash::MD5HexBytes("\xD6\xD0\xCE\xC4"), "BCCE109775E8E1972E9F5FCDA3E12895");
}

TEST(qxHashTest, TextCodePage936CannotHoldIsAnError) {
  EXPECT_THROW(TqxHash::MD5Hex("\xF0\x9F\x98\x80"), ECp936Error);  // U+1F600
  EXPECT_THROW(TqxHash::MD5Hex("\xFF"), ECp936Error);              // not UTF-8
}

// The length 3 is passed because a string built from the literal alone would end at the NUL and
// hold just "a".
TEST(qxHashTest, RawBytesIncludingNulAreDigested) {
  // printf 'a\0b' | md5sum
  EXPECT_EQ(TqxHash::MD5HexBytes(std::string("a\0b", 3)), "70350F6027BCE3713F6B76473084309B");
}

}  // namespace
}  // namespace zek

// The user code keeps its small letters, and the spaces around the password are digested too, not
// trimmed.
TEST(qxHashTest, StoredPasswordDigestTexts) {
  // Only a to z of the node code become capitals; the rest stays as given.
  EXPECT_EQ(zek::TqxHash::UserPasswordDigest("nd1", "clerk", " pw "),
            zek::TqxHash::MD5Hex("NODECODE=ND1; USERCODE=clerk; PASSWORD= pw ;"));
  EXPECT_EQ(zek::TqxHash::UniversalPasswordDigest("n-01", "通用"),
            zek::TqxHash::MD5Hex("NODECODE=N-01; PASSWORD=通用;"));
}
