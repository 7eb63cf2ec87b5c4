#pragma once
// "ITerminal": the sale terminals of a user group. Terminals are saved as one change set in
// one transaction, by those the table rights let administer them (ZEKRights.cpp).
#include <string>

#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

// Registers the stub and serves "ITerminal" on the server.
void ZEKInstallTerminal(TZEKORBServer& server, TZEKSessions& sessions);

}  // namespace zek
