#pragma once
// The advance-booking package: its window "预订管理".
namespace zek {

struct TZEKPackage;

// The package descriptor for the client's package list.
const TZEKPackage& ZEKUIForeBookManageShow_Package();

}  // namespace zek
