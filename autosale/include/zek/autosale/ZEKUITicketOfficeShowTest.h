#pragma once
// The package of the test sale: the earlier seat window with its unattended driver.
namespace zek {

struct TZEKPackage;

const TZEKPackage& ZEKUITicketOfficeShowTest_Package();

}  // namespace zek
