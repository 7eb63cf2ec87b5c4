#pragma once
// The box office's sale service on the server ("ITicketOffice"): seats, sale classes and
// rights of a product; orders with their seats, settlement, release; tickets; bookings.
// Seats are taken in one transaction that checks each seat's original state, so a seat
// is never sold twice; every call needs a live session whose context names its node and
// user, and only that node's rows are served.
#include <string>

#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

// Registers the stub and serves "ITicketOffice" on the server.
void ZEKInstallTicketOffice(TZEKORBServer& server, TZEKSessions& sessions);

}  // namespace zek
