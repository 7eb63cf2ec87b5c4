#pragma once
// The shell kernel's broker client: one connection per workstation process, shared by
// every client-access object. The shell sets host and port from its configuration.
#include "zek/foundation/qxORB.h"

namespace zek {

TqxORBClient& ZEKBrokerClient();

}  // namespace zek
