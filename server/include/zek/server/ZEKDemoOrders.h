#pragma once
// The demo's call-centre and web orders, for the order-handling window to find: phone
// orders not handled, collected and cancelled, web orders new, collected and cancelled,
// with their customers, price levels and seats. Kept apart from the demo box office, whose
// other users expect every seat free.
#include <string>

#include "zek/server/ZEKDatabase.h"

namespace zek {

// Adds them in one transaction to a database that holds the demo box office.
void ZEKFillDemoOrders(TZEKDatabase& db, const std::string& nodeCode);

}  // namespace zek
