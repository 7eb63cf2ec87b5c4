#pragma once
// "ISaleSearchShow": places, product classes and products on sale of the caller's node,
// and the caller's rights on a product, worked out on the server from the privilege rows
// of the caller's user, level and group (never from what the context text claims).
#include <string>

#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

// Registers the stub and serves "ISaleSearchShow" on the server.
void ZEKInstallSaleSearchShow(TZEKORBServer& server, TZEKSessions& sessions);

}  // namespace zek
