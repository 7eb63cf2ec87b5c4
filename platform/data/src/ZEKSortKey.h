#pragma once
// Sort keys of a client data set's index: byte strings that compare with memcmp in index
// order. Each part is prefix-free: 0x00 null; 0x01 text (code page 936 bytes, 0x00/0x01
// escaped, 0x00 ends); 0x02 Boolean (1 byte); 0x03 double (8 order-preserving bytes);
// integers and money as a length header around 0x80 followed by their significant bytes. A
// descending part has every byte inverted.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "zek/data/ZEKValue.h"

namespace zek::dataset_internal {

// Appends one part; `ci` compares ASCII letters without case.
void AppendKeyPart(std::string& out, const TZEKValue& v, bool ci, bool desc);
// Length of the first `parts` parts of a key.
std::size_t KeyPrefixLen(std::string_view key, const std::vector<bool>& desc, std::size_t parts);

}  // namespace zek::dataset_internal
