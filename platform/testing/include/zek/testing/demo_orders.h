#pragma once
// For tests (link zektesting_server): the demo's call-centre and web orders added to a
// test server's demo box office, as `zek-appserver --demo` adds them.
#include "zek/server/ZEKDemoData.h"
#include "zek/server/ZEKDemoOrders.h"
#include "zek/testing/test_server.h"

namespace zek::testing {

inline void ZEKSeedDemoOrders(TZEKTestServer& server) {
  auto db = server.OpenDirect();
  ZEKFillDemoOrders(*db, kZEKDemoNodeCode);
}

}  // namespace zek::testing
