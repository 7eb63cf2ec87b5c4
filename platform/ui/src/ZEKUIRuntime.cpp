#include "zek/ui/ZEKUIRuntime.h"

#include "zek/services/ZEKCAKernel.h"
#include "zek/services/ZEKCALogin.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TZEKClientRuntime& ClientRuntime() {
  static TZEKClientRuntime runtime;
  return runtime;
}

void RuntimeLogin(const std::string& nodeCode, const std::string& userCode, const std::string& password,
                  const std::string& terminalIdentify) {
  RuntimeLogin(ZEKBrokerClient(), nodeCode, userCode, password, terminalIdentify);
}

void RuntimeLogin(TqxORBClient& client, const std::string& nodeCode, const std::string& userCode,
                  const std::string& password, const std::string& terminalIdentify) {
  RuntimeApplyLogin(TCALogin(client).Login(nodeCode, userCode, password, terminalIdentify));
}

void RuntimeApplyLogin(const std::string& contextText) {
  TZEKContext context;
  context.SetAsString(contextText);
  ClientRuntime().LoginContext() = context;
  // The user is logged in whatever a package makes of it: a failing after-login is shown,
  // not taken for a failed login.
  CallShowingErrors([] { ZEKPackagesAfterLogin(); });
}

}  // namespace zek
