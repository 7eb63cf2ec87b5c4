#pragma once
// The ticket-office package: its descriptor for the client's package list.

namespace zek {

struct TZEKPackage;
class TUITicketOfficeSearchShow;
const TZEKPackage& ZEKUITicketOfficeShow_Package();
// The product search dialog the package keeps for every seat window, made on first use and
// freed when the package unloads.
TUITicketOfficeSearchShow& ZEKTicketOfficeSearchDialog();
void ZEKFreeTicketOfficeSearchDialog();

}  // namespace zek
