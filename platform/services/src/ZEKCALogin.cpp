/*
 * Logs out through the proxy and blanks environment text 2 even if that fails.
 */
#include "zek/services/ZEKCALogin.h"

namespace zek {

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
