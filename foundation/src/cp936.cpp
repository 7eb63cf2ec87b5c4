/*
 * Converts text between UTF-8 and code page 936 with iconv, and between UTF-8 and UTF-16 by hand.
 * The code page functions first test for plain ASCII and return such text unchanged; other text
 * goes through a Converter kept by each thread for each function. Input that cannot be converted
 * exactly raises ECp936Error, except that the lenient function puts a replacement in place of bad
 * bytes.
 */
#include "zek/foundation/cp936.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>

#include <utility>

namespace zek {
namespace {

// iconv descriptors are not thread-safe; one per thread and direction.
class Converter {
public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    // Throwing from the constructor means the destructor does not run, so iconv_close never sees
    // the invalid descriptor.
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw ECp936Error(std::string("iconv_open failed: ") + from + " -> " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // With a replacement, each byte that does not start a valid sequence becomes that text and
  // the conversion goes on with the next byte; without one, such a byte is an error.
  std::string Run(std::string_view in, const char* what, std::string_view replacement = {}) {
    std::string out;
    if (in.empty()) return out;
    // Returns the descriptor to its initial state, as it is reused and an earlier run may have
    // ended in an exception halfway.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // A first guess, not a limit: 10 bytes get room for 36, and the loop doubles the room when
    // iconv reports E2BIG.
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t used = 0;
    while (srcLeft > 0) {
      char* dst = out.data() + used;
      size_t dstLeft = out.size() - used;
      size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      // iconv advances its pointers and counts even when it fails, so what it did convert is
      // recorded before the error is looked at. The next round then resumes there, taking dst
      // afresh because a resize may have moved the buffer.
      used = out.size() - dstLeft;
      if (rc == static_cast<size_t>(-1)) {
        if (errno == E2BIG) {
          out.resize(out.size() * 2);
          continue;
        }
        if (!replacement.empty() && (errno == EILSEQ || errno == EINVAL)) {
          // Drops the unused room so that the replacement lands right after the converted text;
          // the room is then made anew for the bytes still to come.
          out.resize(used);
          out += replacement;
          used = out.size();
          out.resize(used + srcLeft * 2 + 16);
          ++src;
          --srcLeft;
          iconv(cd_, nullptr, nullptr, nullptr, nullptr);
          continue;
        }
        throw ECp936Error(std::string(what));
      }
      if (rc != 0) throw ECp936Error(std::string(what));  // irreversible conversion
    }
    out.resize(used);
    return out;
  }

private:
  iconv_t cd_;
};

}  // namespace

bool IsAsciiText(std::string_view text) {
  // Eight bytes at a time: this runs on every text of every broker call.
  const char* p = text.data();
  size_t n = text.size();
  // All bytes are ORed together and their top bits tested once at the end, which works in either
  // byte order. A text of 11 bytes takes one word and three single bytes; the single ones land in
  // the lowest byte, whose top bit the mask also covers.
  uint64_t high = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    high |= word;
  }
  for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
  return (high & 0x8080808080808080ull) == 0;
}

std::string Utf8ToCp936(std::string_view utf8) {
  // Plain ASCII is the same in both and by far the most common case.
  if (IsAsciiText(utf8)) return std::string(utf8);
  thread_local Converter conv("CP936", "UTF-8");
  return conv.Run(utf8, "文本含有代码页936无法表示的字符");
}

std::string Cp936ToUtf8(std::string_view cp936) {
  if (IsAsciiText(cp936)) return std::string(cp936);
  thread_local Converter conv("UTF-8", "CP936");
  return conv.Run(cp936, "文本不是有效的代码页936字节");
}

std::string TakeCp936AsUtf8(std::string&& cp936) {
  // ASCII text keeps its storage by being moved out; other text is converted into a new string and
  // the argument stays as it was.
  if (IsAsciiText(cp936)) return std::move(cp936);
  return Cp936ToUtf8(cp936);
}

std::string Cp936ToUtf8Lenient(std::string_view cp936) {
  if (IsAsciiText(cp936)) return std::string(cp936);
  thread_local Converter conv("UTF-8", "CP936");
  // The replacement is U+FFFD in UTF-8. After a bad byte the next one is tried as a fresh start,
  // so a broken lead byte does not swallow the valid character behind it.
  return conv.Run(cp936, "文本不是有效的代码页936字节", "\xEF\xBF\xBD");
}

// Decided by a trial conversion whose result is thrown away, so text beyond ASCII costs a full
// conversion. Malformed UTF-8 gives false too.
bool IsCp936Encodable(std::string_view utf8) {
  try {
    Utf8ToCp936(utf8);
    return true;
  } catch (const ECp936Error&) {
    return false;
  }
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF)
        throw ECp936Error("无效的UTF-16文本");
      // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. The second unit is skipped here because the loop steps over just one.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      throw ECp936Error("无效的UTF-16文本");
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: U+4E2D becomes E4 B8 AD.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  auto fail = [] { throw ECp936Error("无效的UTF-8文本"); };
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0;
    size_t n = 0;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
    else { fail(); }
    // Must come before the loop below, which reads the following bytes without a check of its own.
    if (i + n > utf8.size()) fail();
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
      if ((cc & 0xC0) != 0x80) fail();
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses values written in more bytes than they need (C0 AF would be a second spelling of
    // "/"), values above the Unicode range, and surrogates, which have no place in UTF-8.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      fail();
    if (cp >= 0x10000) {
      // The reverse of the pair arithmetic in Utf16ToUtf8: 0x1F600 leaves 0xF600, which splits
      // into 0x3D and 0x200 and gives D83D DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += n;
  }
  return out;
}

}  // namespace zek
