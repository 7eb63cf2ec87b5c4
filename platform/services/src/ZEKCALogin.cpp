#include "zek/services/ZEKCALogin.h"

#include "zek/services/ZEKUIRuntime.h"

namespace zek {

void TCALogin::LoginToRuntime(const std::string& nodeCode, const std::string& userCode, const std::string& password,
                              const std::string& terminalIdentify) {
  const std::string text = Login(nodeCode, userCode, password, terminalIdentify);
  TZEKContext context;
  context.SetAsString(text);
  ClientRuntime().LoginContext() = context;
  ClientRuntime().NotifyLogin();
}

void TCALogin::Logout(const std::string& context) {
  try {
    proxy_.Logout(context);
  } catch (...) {
    proxy_.Client().Environment().SetText(2, "");
    throw;
  }
  proxy_.Client().Environment().SetText(2, "");
}

}  // namespace zek
