#include "zek/foundation/cp936text.h"

#include "zek/foundation/cp936.h"

namespace zek {
namespace {

// Length of the UTF-8 sequence starting with `lead`; the text is checked beforehand.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

void RequireUtf8(std::string_view text) {
  if (!IsValidUtf8(text)) throw ECp936Error("无效的UTF-8文本");
}

// Calls f(utf8 character, its code page 936 byte count) for each character until f
// returns false.
template <typename F>
void ForEachCharacter(std::string_view utf8, F f) {
  RequireUtf8(utf8);
  std::size_t i = 0;
  while (i < utf8.size()) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    std::size_t n = SequenceLength(lead);
    std::string_view ch = utf8.substr(i, n);
    std::size_t bytes = lead < 0x80 ? 1 : Utf8ToCp936(ch).size();
    if (!f(ch, bytes)) return;
    i += n;
  }
}

// Upper-cases the single-byte letters of code page 936 bytes; a byte from 0x81 on leads a
// double-byte character whose trail byte (which may look like a letter) is left alone.
std::string FoldCp936(std::string bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x81) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      bytes[i] = static_cast<char>(c - 32);
    }
  }
  return bytes;
}

int CompareBytes(std::string_view x, std::string_view y) {
  std::size_t n = x.size() < y.size() ? x.size() : y.size();
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char a = static_cast<unsigned char>(x[i]);
    unsigned char b = static_cast<unsigned char>(y[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool IsWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool IsValidUtf8(std::string_view text) {
  try {
    Utf8ToUtf16(text);
    return true;
  } catch (const ECp936Error&) {
    return false;
  }
}

std::size_t Cp936Length(std::string_view utf8) { return Utf8ToCp936(utf8).size(); }

std::string Cp936Truncate(std::string_view utf8, std::size_t maxBytes) {
  std::size_t used = 0;
  std::size_t cut = 0;
  ForEachCharacter(utf8, [&](std::string_view ch, std::size_t bytes) {
    if (used + bytes > maxBytes) return false;
    used += bytes;
    cut += ch.size();
    return true;
  });
  std::string head(utf8.substr(0, cut));
  // The rest must still be text the workstation can hold; a bad character is an error
  // wherever it stands.
  Utf8ToCp936(utf8.substr(cut));
  return head;
}

int Cp936Compare(std::string_view a, std::string_view b) {
  return CompareBytes(Utf8ToCp936(a), Utf8ToCp936(b));
}

int Cp936CompareText(std::string_view a, std::string_view b) {
  return CompareBytes(FoldCp936(Utf8ToCp936(a)), FoldCp936(Utf8ToCp936(b)));
}

std::string ZEKTrim(std::string_view text) { return ZEKTrimLeft(ZEKTrimRight(text)); }

std::string ZEKTrimLeft(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsTrimmed(text[i])) ++i;
  return std::string(text.substr(i));
}

std::string ZEKTrimRight(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && IsTrimmed(text[n - 1])) --n;
  return std::string(text.substr(0, n));
}

std::string ZEKTrimWhitespace(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsWhitespace(text[b])) ++b;
  while (e > b && IsWhitespace(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

}  // namespace zek
