/*
 * Turns typed values into bytes whose plain byte comparison gives the index order, so that
 * comparing keys needs no knowledge of the types. AppendKeyPart adds one value at a time to the
 * end of a key, and KeyPrefixLen later walks the same layout to find where a given number of parts
 * ends. The two must agree on the header bytes and lengths: a changed encoding in one needs the
 * matching change in the other.
 */
#include "ZEKSortKey.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "zek/foundation/cp936.h"

namespace zek::dataset_internal {

namespace {

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// The header counts the significant bytes, so a longer magnitude sorts further from zero before
// its bytes are looked at. 0 gives 80, 256 gives 82 01 00, -1 gives 7F and -256 gives 7E 00.
void AppendInt(std::string& out, std::int64_t v) {
  std::uint64_t u = v >= 0 ? static_cast<std::uint64_t>(v) : ~static_cast<std::uint64_t>(v);
  int n = 0;
  for (std::uint64_t t = u; t != 0; t >>= 8) ++n;
  out.push_back(static_cast<char>(v >= 0 ? 0x80 + n : 0x7F - n));
  for (int i = n - 1; i >= 0; --i) {
    auto b = static_cast<unsigned char>((u >> (8 * i)) & 0xFF);
    out.push_back(static_cast<char>(v >= 0 ? b : static_cast<unsigned char>(~b)));
  }
}

}  // namespace

void AppendKeyPart(std::string& out, const TZEKValue& v, bool ci, bool desc) {
  const std::size_t start = out.size();
  switch (v.Kind()) {
    case TZEKValueKind::Unassigned:
    case TZEKValueKind::Null: out.push_back('\0'); break;
    case TZEKValueKind::Integer:
    case TZEKValueKind::Currency: AppendInt(out, v.RawInt()); break;
    case TZEKValueKind::Float:
    case TZEKValueKind::DateTime: {
      std::uint64_t bits;
      double d = v.RawFloat();
      if (d == 0.0) d = 0.0;  // -0 and +0 alike
      std::memcpy(&bits, &d, sizeof bits);
      // Negative doubles are inverted whole so that larger magnitudes sort lower; the others get
      // the sign bit set and land above them.
      bits = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
      out.push_back('\3');
      for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
      break;
    }
    case TZEKValueKind::Boolean:
      out.push_back('\2');
      out.push_back(v.RawBool() ? '\1' : '\0');
      break;
    case TZEKValueKind::Text:
    case TZEKValueKind::Blob: {
      out.push_back('\1');
      std::string_view text = v.RawText();
      // Declared out here because text may view it until the loop ends. If the conversion throws,
      // text still views the UTF-8 bytes and those become the key.
      std::string conv;
      if (v.Kind() == TZEKValueKind::Text && !IsAscii(text)) {
        try {
          conv = Utf8ToCp936(text);
          text = conv;
        } catch (const ECp936Error&) {
        }
      }
      for (char c : text) {
        if (ci && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '\0' || c == '\1') {
          out.push_back('\1');
          out.push_back(static_cast<char>(c + 1));
        } else {
          out.push_back(c);
        }
      }
      out.push_back('\0');
      break;
    }
  }
  if (desc)
    for (std::size_t i = start; i < out.size(); ++i) out[i] = static_cast<char>(~out[i]);
}

// desc needs an entry for each part walked; a key with fewer parts gives its whole length.
std::size_t KeyPrefixLen(std::string_view key, const std::vector<bool>& desc, std::size_t parts) {
  std::size_t o = 0;
  for (std::size_t p = 0; p < parts && o < key.size(); ++p) {
    const unsigned char flip = desc[p] ? 0xFF : 0x00;
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(static_cast<unsigned char>(key[i]) ^ flip); };
    unsigned char h = at(o);
    if (h == 0x00) {
      o += 1;
    } else if (h == 0x01) {
      ++o;
      while (o < key.size()) {
        unsigned char c = at(o);
        if (c == 0x00) {
          ++o;
          break;
        }
        // 01 starts a two-byte escape. A zero byte is stored as 01 01, and taking its second byte
        // for a new escape would run past the terminator.
        o += c == 0x01 ? 2 : 1;
      }
    } else if (h == 0x02) {
      o += 2;
    } else if (h == 0x03) {
      o += 9;
    } else if (h >= 0x80) {
      o += 1 + static_cast<std::size_t>(h - 0x80);
    } else {
      o += 1 + static_cast<std::size_t>(0x7F - h);
    }
  }
  return std::min(o, key.size());
}

}  // namespace zek::dataset_internal
