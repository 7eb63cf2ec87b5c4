#include "zek/ui/ZEKUIRuntime.h"

#include "zek/services/ZEKCAKernel.h"
#include "zek/services/ZEKCALogin.h"
#include "zek/ui/ZEKPackage.h"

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
  const std::string text = TCALogin(client).Login(nodeCode, userCode, password, terminalIdentify);
  TZEKContext context;
  context.SetAsString(text);
  ClientRuntime().LoginContext() = context;
  ZEKPackagesAfterLogin();
}

}  // namespace zek
