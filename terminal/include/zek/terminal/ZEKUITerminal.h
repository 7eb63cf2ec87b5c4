#pragma once
// The terminal package: its window "终端管理".
namespace zek {

struct TZEKPackage;

// The package descriptor for the client's package list.
const TZEKPackage& ZEKUITerminal_Package();

}  // namespace zek
