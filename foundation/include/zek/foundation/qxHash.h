#pragma once
// MD5 text digest used for stored password digests.
#include <string>
#include <string_view>

namespace zek {

class TqxHash {
public:
  // MD5 over the code page 936 bytes of a UTF-8 text, as 32 upper-case hex digits.
  // Throws ECp936Error for a text that code page 936 cannot hold.
  static std::string MD5Hex(std::string_view utf8Text);
  // MD5 over bytes taken as they are (e.g. a text already in code page 936).
  static std::string MD5HexBytes(std::string_view bytes);

  // The stored password digests; the node code counts with a to z in capitals and
  // every other character as given.
  // MD5Hex of "NODECODE=<NODE>; USERCODE=<user>; PASSWORD=<password>;".
  static std::string UserPasswordDigest(std::string_view nodeCode, std::string_view userCode,
                                        std::string_view password);
  // MD5Hex of "NODECODE=<NODE>; PASSWORD=<password>;".
  static std::string UniversalPasswordDigest(std::string_view nodeCode, std::string_view password);
};

}  // namespace zek
