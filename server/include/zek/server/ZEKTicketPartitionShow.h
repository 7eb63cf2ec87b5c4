#pragma once
// "ITicketPartitionShow": a product's prices and one section with its floors and rows,
// for the seat map. Only products of the caller's node.
#include <string>

#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

// Registers the stub and serves "ITicketPartitionShow" on the server.
void ZEKInstallTicketPartitionShow(TZEKORBServer& server, TZEKSessions& sessions);

}  // namespace zek
