#pragma once
// "ISaleSortShow": the sale sorts of the caller's node, for the caller's session only.
#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

// Registers the stub and serves "ISaleSortShow" on the server.
void ZEKInstallSaleSortShow(TZEKORBServer& server, TZEKSessions& sessions);

}  // namespace zek
