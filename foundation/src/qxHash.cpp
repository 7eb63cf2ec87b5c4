/*
 * Computes MD5 digests as 32 upper-case hex digits, for any text or for passwords. The password
 * methods join labelled fields into one text, which is converted to code page 936 and hashed by
 * OpenSSL, so changing a label, space or semicolon changes every digest.
 */
#include "zek/foundation/qxHash.h"

#include "zek/foundation/qxText.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "zek/foundation/cp936.h"

namespace zek {

std::string TqxHash::MD5Hex(std::string_view utf8Text) {
  // Stored digests were taken over the workstation's code page 936 bytes.
  return MD5HexBytes(Utf8ToCp936(utf8Text));
}

std::string TqxHash::MD5HexBytes(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1 ||
      length != 16) {
    throw std::runtime_error("MD5 digest failed");
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(32);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0x4F becomes "4F".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

// Only the node code is upper-cased: n1, Bob and pw give "NODECODE=N1; USERCODE=Bob;
// PASSWORD=pw;".
std::string TqxHash::UserPasswordDigest(std::string_view nodeCode, std::string_view userCode,
                                        std::string_view password) {
  std::string text = "NODECODE=" + UpperCaseAscii(std::string(nodeCode)) + "; USERCODE=";
  text += userCode;
  text += "; PASSWORD=";
  text += password;
  text += ";";
  return MD5Hex(text);
}

// Leaves out the user code, so the digest is the same for all users of a node.
std::string TqxHash::UniversalPasswordDigest(std::string_view nodeCode, std::string_view password) {
  std::string text = "NODECODE=" + UpperCaseAscii(std::string(nodeCode)) + "; PASSWORD=";
  text += password;
  text += ";";
  return MD5Hex(text);
}

}  // namespace zek
