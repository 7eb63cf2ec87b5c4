#pragma once
// "ICopyProduct": a new product (status 1, the caller its creator) like a product of the
// caller's node that has left status 1, with its prices, under a new name, performance
// time and sale-begin time; its sale ends when the new performance begins.
#include <string>

#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

// Registers the stub and serves "ICopyProduct" on the server.
void ZEKInstallCopyProduct(TZEKORBServer& server, TZEKSessions& sessions);

}  // namespace zek
