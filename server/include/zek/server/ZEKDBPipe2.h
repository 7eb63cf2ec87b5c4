#pragma once
// The SQL pipe's write side, server end: exactly one INSERT, UPDATE or DELETE on a ZEK_
// table, on the connection's database.
#include "zek/server/ZEKDataPipe.h"
#include "zek/server/ZEKORBServer.h"

namespace zek {

void ZEKInstallDBPipe2(TZEKORBServer& server, TZEKPipeWatch watch = {});

}  // namespace zek
