#pragma once
// "IMaxSaleTicketNum": the caller's group's ticket limit per sale of a product (its own
// row, else the product's "(SYSTEM)" row; no row: no limit).
#include <string>

#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

// Registers the stub and serves "IMaxSaleTicketNum" on the server.
void ZEKInstallMaxSaleTicketNum(TZEKORBServer& server, TZEKSessions& sessions);

}  // namespace zek
