#pragma once
// The sale-class privilege package: its control-center tool "销售权限".
namespace zek {

struct TZEKPackage;

// The package descriptor for the client's package list.
const TZEKPackage& ZEKUISaleClassPrivilege_Package();

}  // namespace zek
