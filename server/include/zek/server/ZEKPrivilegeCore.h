#pragma once
// "IPrivilegeCore": which objects (everybody, a user level of a group, a member class) may
// sell a product's sale classes at which price levels. The object rows and their grants are
// saved as one change set in one transaction, by the product's creator while the product
// may be changed (status 2 or 7).
#include <string>

#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

// Registers the stub and serves "IPrivilegeCore" on the server.
void ZEKInstallPrivilegeCore(TZEKORBServer& server, TZEKSessions& sessions);

}  // namespace zek
