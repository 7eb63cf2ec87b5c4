/*
 * Keeps login handlers under ids counted up from 1 and calls them in that order.
 */
#include "zek/services/ZEKUIRuntime.h"

#include <vector>

namespace zek {

int TZEKClientRuntime::AddLoginHandler(TLoginHandler handler) {
  std::lock_guard lock(mutex_);
  const int id = nextId_++;
  handlers_.emplace(id, std::move(handler));
  return id;
}

void TZEKClientRuntime::RemoveLoginHandler(int id) {
  std::lock_guard lock(mutex_);
  handlers_.erase(id);
}

void TZEKClientRuntime::NotifyLogin() {
  std::vector<TLoginHandler> handlers;
  {
    // Copied so that handlers run without the lock and may add or remove handlers; such changes
    // count from the next login.
    std::lock_guard lock(mutex_);
    for (const auto& [id, h] : handlers_) handlers.push_back(h);
  }
  for (const auto& h : handlers) h();
}

TZEKClientRuntime& ClientRuntime() {
  static TZEKClientRuntime runtime;
  return runtime;
}

}  // namespace zek
