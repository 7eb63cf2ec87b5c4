#pragma once
// The daily performance report package: its descriptor for the client's package list.

namespace zek {

struct TZEKPackage;
const TZEKPackage& ZEKUIPerformDailyReport_Package();

}  // namespace zek
