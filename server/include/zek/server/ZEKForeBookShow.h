#pragma once
// "IForeBookShow" on the server: the saved bookings of a product, for a caller of the
// product's node who may draw (right "3") or cancel (right "4") its bookings.
#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

// Registers the stub and serves "IForeBookShow" on the server.
void ZEKInstallForeBookShow(TZEKORBServer& server, TZEKSessions& sessions);

}  // namespace zek
