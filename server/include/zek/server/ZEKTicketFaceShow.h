#pragma once
// "ITicketFaceShow": the ticket faces of a product with their elements and sections, and
// a sample ticket-data row. Faces are saved as one change set in one transaction, and
// only by the product's creator while the product may be edited (status 2 or 7).
#include <string>

#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

// Registers the stub and serves "ITicketFaceShow" on the server.
void ZEKInstallTicketFaceShow(TZEKORBServer& server, TZEKSessions& sessions);

}  // namespace zek
