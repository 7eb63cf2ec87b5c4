#pragma once
// The ticket-office package: its descriptor for the client's package list.

namespace zek {

struct TZEKPackage;
const TZEKPackage& ZEKUITicketOfficeShow_Package();

}  // namespace zek
