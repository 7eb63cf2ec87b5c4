#pragma once
// The client runtime: the shell's current login context, which packages without a
// window of their own read when they are loaded.
#include <functional>
#include <map>
#include <mutex>

#include "zek/foundation/ZEKContext.h"

namespace zek {

class TZEKClientRuntime {
public:
  using TLoginHandler = std::function<void()>;

  TZEKContext& LoginContext() { return context_; }
  const TZEKContext& LoginContext() const { return context_; }

  // Packages are linked into the programs and so start before anyone logs in; a package
  // that takes the login context when it is loaded registers here and is told after each
  // login, as if it had been loaded then.
  int AddLoginHandler(TLoginHandler handler);
  void RemoveLoginHandler(int id);
  // Called by the shell once a login has filled LoginContext().
  void NotifyLogin();

private:
  TZEKContext context_;
  std::mutex mutex_;
  int nextId_ = 1;
  std::map<int, TLoginHandler> handlers_;
};

// The process-wide runtime; the shell fills its login context after a login.
TZEKClientRuntime& ClientRuntime();

}  // namespace zek
