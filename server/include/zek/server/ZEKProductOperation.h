#pragma once
// "IProductOperation": the product workflow's steps (zek/contracts/IProductOperation.h),
// checked against the product's stored status, its creator and the node's auditors and
// publishers (ZEK_PRODUCT_OPERATOR), never against what the workstation believes.
#include <string>

#include "zek/server/ZEKLogin.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

// Registers the stub and serves "IProductOperation" on the server.
void ZEKInstallProductOperation(TZEKORBServer& server, TZEKSessions& sessions);

}  // namespace zek
