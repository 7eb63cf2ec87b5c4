/*
 * Assembles a whole workstation and takes it down again. The member order does much of the work:
 * the server has to be running before the demo data is filled in, and its port must be known
 * before the broker client is pointed at it.
 */
#include "zek/testing/workstation.h"

#include "zek/services/ZEKCAKernel.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"

#include <utility>

namespace zek::testing {

TZEKWorkstation::TZEKWorkstation(TZEKWorkstationOptions options)
    : options_(std::move(options)),
      home_(options_.ProgramSubfolder),
      server_(options_.Server, true),
      demo_(server_.FillDemo(options_.Password)),
      client_(server_.Port()) {
  ClientRuntime().LoginContext() = TZEKContext();
  // The clock is set before the login, so the login already runs at the frozen time.
  if (options_.Now) {
    ZEKSetNow(*options_.Now);
    ZEKSetTickCount(1000000);
  }
  if (!options_.LoginUser.empty()) LogIn(options_.LoginUser);
}

TZEKWorkstation::~TZEKWorkstation() {
  // The members are still alive in this body, so packages unload while the server is up.
  UnloadZEKPackages();
  ClientRuntime().LoginContext() = TZEKContext();
  ZEKResetClock();
}

void TZEKWorkstation::LogIn(const std::string& userCode, const std::string& nodeCode) {
  LogIn(userCode, options_.Password, nodeCode);
}

void TZEKWorkstation::LogIn(const std::string& userCode, const std::string& password, const std::string& nodeCode) {
  RuntimeLogin(nodeCode, userCode, password);
}

void TZEKWorkstation::LogOut() {
  ClientRuntime().LoginContext() = TZEKContext();
  ZEKBrokerClient().SetActive(false);
  ZEKBrokerClient().Environment().SetText(2, "");
}

}  // namespace zek::testing
