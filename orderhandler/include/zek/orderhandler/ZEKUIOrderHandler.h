#pragma once
// The order-handling package's descriptor for the client's package list.
namespace zek {

struct TZEKPackage;
const TZEKPackage& ZEKUIOrderHandler_Package();

}  // namespace zek
