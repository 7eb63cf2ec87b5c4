#pragma once
// The client runtime: the shell's current login context, which packages without a
// window of their own read when they are loaded.
#include "zek/foundation/ZEKContext.h"

namespace zek {

class TZEKClientRuntime {
public:
  TZEKContext& LoginContext() { return context_; }
  const TZEKContext& LoginContext() const { return context_; }

private:
  TZEKContext context_;
};

// The process-wide runtime; the shell fills its login context after a login.
TZEKClientRuntime& ClientRuntime();

}  // namespace zek
