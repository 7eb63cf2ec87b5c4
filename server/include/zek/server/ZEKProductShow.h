#pragma once
// "IProductShow": the product window's look-up lists, its product search (every value
// bound; the name matched literally) and the save of its product rows. A session may
// create products; only the creator changes one, while it is new, awaiting audit or open
// for changes (status 1, 2, 7), and deletes one only while it is new or awaiting audit.
#include <string>
#include <vector>

#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

// A new product's code (8 digits, not taken in the node) and order number (4 digits).
std::string ZEKNewProductCode(TZEKDatabase& db, const std::string& nodeCode);
std::string ZEKNewProductOrderNo(TZEKDatabase& db, const std::string& nodeCode);
// Refuses a stored product whose times, name, place or class are not sound.
void ZEKCheckStoredProduct(TZEKDatabase& db, const std::string& nodeCode, const std::string& productCode);

// Registers the stub and serves "IProductShow" on the server.
void ZEKInstallProductShow(TZEKORBServer& server, TZEKSessions& sessions);

}  // namespace zek
