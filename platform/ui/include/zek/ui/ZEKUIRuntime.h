#pragma once
// The client runtime: the shell's current login context, which packages without a window
// of their own read when they are loaded, and the login that fills it.
#include <string>

#include "zek/foundation/ZEKContext.h"

namespace zek {

class TqxORBClient;

class TZEKClientRuntime {
public:
  TZEKContext& LoginContext() { return context_; }
  const TZEKContext& LoginContext() const { return context_; }

private:
  TZEKContext context_;
};

// The process-wide runtime; the shell fills its login context after a login.
TZEKClientRuntime& ClientRuntime();

// Logs in on the client (the kernel's broker client unless another is given), makes the
// answer the runtime's login context and then runs the after-login of every loaded package
// (ZEKPackage.h), as the shell does after each login. A failed login raises with the
// broker's message and leaves the context as it was; an after-login that raises is shown
// through the default error display and the login stands.
void RuntimeLogin(const std::string& nodeCode, const std::string& userCode, const std::string& password,
                  const std::string& terminalIdentify = {});
void RuntimeLogin(TqxORBClient& client, const std::string& nodeCode, const std::string& userCode,
                  const std::string& password, const std::string& terminalIdentify = {});
// The second half of RuntimeLogin, for a login whose call ran elsewhere (on a worker
// thread, so the window stays live): the login's answer becomes the context, then the
// packages' after-login runs. On the thread of the windows.
void RuntimeApplyLogin(const std::string& contextText);

}  // namespace zek
