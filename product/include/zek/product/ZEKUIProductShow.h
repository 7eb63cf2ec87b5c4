#pragma once
// The product package: its descriptor for the client's package list. Its window runs the
// control-center tools other packages register by name.

namespace zek {

struct TZEKPackage;
const TZEKPackage& ZEKUIProductShow_Package();

}  // namespace zek
