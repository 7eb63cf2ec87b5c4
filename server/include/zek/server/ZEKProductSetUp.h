#pragma once
// Who may change a product's set-up (its ticket faces, its sale-class privileges).
#include <string>

#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

// The product's creator, while the product is new or open for changes again (status 2 or
// 7); nobody for a product the caller's node does not have.
bool ZEKMayChangeProductSetUp(TZEKDatabase& db, const TZEKServiceCaller& caller, const std::string& product);

}  // namespace zek
