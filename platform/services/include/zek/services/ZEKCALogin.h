#pragma once
// Login and logout of the workstation ("ILogin" on the server). A login answers with the
// user's login context text; the server's session token comes back in the call
// environment, which the broker client then carries on every request, also across
// reconnects. Logging out ends the session and clears the token.
#include <string>

#include "zek/contracts/ILogin.h"
#include "zek/foundation/ZEKContext.h"
#include "zek/services/ZEKCAKernel.h"

namespace zek {

class TLogin_proxy : public TqxContractProxy<ILogin> {
public:
  using TqxContractProxy::TqxContractProxy;

  std::string Login(const std::string& nodeCode, const std::string& userCode, const std::string& password,
                    const std::string& terminalIdentify) override {
    return Call<&ILogin::Login>(nodeCode, userCode, password, terminalIdentify);
  }
  void Logout(const std::string& context) override { Call<&ILogin::Logout>(context); }
};

class TCALogin {
public:
  // On the shell's broker client unless another is given; the client must outlive this.
  explicit TCALogin(TqxORBClient& client = ZEKBrokerClient()) : proxy_(&client) {}

  // The login context text of the user. A wrong node, user or password, or a lost server,
  // raises with the broker's message.
  std::string Login(const std::string& nodeCode, const std::string& userCode, const std::string& password,
                    const std::string& terminalIdentify = {}) {
    return proxy_.Login(nodeCode, userCode, password, terminalIdentify);
  }
  // Logs in and makes the answer the shell's current login context (ClientRuntime()).
  void LoginToRuntime(const std::string& nodeCode, const std::string& userCode, const std::string& password,
                      const std::string& terminalIdentify = {});

  // Ends the session of the client's token; the client forgets the token also when the
  // server cannot be reached.
  void Logout(const std::string& context);

private:
  TLogin_proxy proxy_;
};

}  // namespace zek
