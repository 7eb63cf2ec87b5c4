#pragma once
// The one error text of the member-system package.
namespace zek {

inline constexpr const char* SE_InvalidXMLFormat_WBN = "Parse Error: Invalid XML Format!";

}  // namespace zek
