#pragma once
// Code page 936 (GBK) conversion. Texts are UTF-8 inside the program; the wire, stored
// digests and field sizes use the workstation's code page 936 bytes.
#include <stdexcept>
#include <string>
#include <string_view>

namespace zek {

class ECp936Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// UTF-8 -> CP936 bytes. Throws ECp936Error for a character CP936 cannot hold or
// for input that is not valid UTF-8.
std::string Utf8ToCp936(std::string_view utf8);

// CP936 bytes -> UTF-8. Throws ECp936Error for a byte sequence that is not CP936.
std::string Cp936ToUtf8(std::string_view cp936);

// As above, taking over the bytes: plain ASCII comes back as it is, without a copy.
std::string TakeCp936AsUtf8(std::string&& cp936);

// Whether every byte is below 0x80: such a text is the same in UTF-8 and CP936.
bool IsAsciiText(std::string_view text);

// CP936 bytes -> UTF-8 for texts that are only shown (a server's error reply): each byte
// that does not start a CP936 character becomes U+FFFD and the rest is still read. Data
// that must come back unchanged uses Cp936ToUtf8.
std::string Cp936ToUtf8Lenient(std::string_view cp936);

// Whether the UTF-8 text can be written in CP936.
bool IsCp936Encodable(std::string_view utf8);

// UTF-16 <-> UTF-8 (wide texts of the broker). Unpaired surrogates are an error.
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace zek
