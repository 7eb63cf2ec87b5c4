#pragma once
// "ISaleTicketCore": what the workstation's sale-ticket core asks of the server, for the
// caller's node only. Settlement, ticket output and cancellation are ZEKOrderTickets'.
#include <string>

#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

// Registers the stub and serves "ISaleTicketCore" on the server.
void ZEKInstallSaleTicketCore(TZEKORBServer& server, TZEKSessions& sessions);

}  // namespace zek
