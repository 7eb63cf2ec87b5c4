#pragma once
// "IGroupMaxSaleMoneyServer": sale-point money rows of the caller's node. Column names are
// matched against the view's own columns and values bound; nothing the workstation sends
// becomes SQL text.
#include <string>
#include <vector>

#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

// Registers the stub and serves "IGroupMaxSaleMoneyServer" on the server.
void ZEKInstallGroupMaxSaleMoney(TZEKORBServer& server, TZEKSessions& sessions);

}  // namespace zek
