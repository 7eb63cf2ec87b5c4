#pragma once
// Login and logout of the workstation. A login answers with the user's login context
// text; the server's session token comes back in the call environment's text 2, which
// the broker client then carries on every request.
#include <string>
#include <tuple>

#include "zek/foundation/qxMarshal.h"

namespace zek {

class ILogin {
public:
  static constexpr const char* kInterfaceName = "ILogin";

  virtual ~ILogin() = default;
  // The login context text of the user; a wrong node, user or password raises.
  virtual std::string Login(const std::string& nodeCode, const std::string& userCode, const std::string& password,
                            const std::string& terminalIdentify) = 0;
  // Ends the session of the request's token.
  virtual void Logout(const std::string& context) = 0;

  static constexpr auto Methods() {
    return std::tuple{
        TqxMethod<&ILogin::Login>{"Login"},
        TqxMethod<&ILogin::Logout>{"Logout"},
    };
  }
};

}  // namespace zek
