/*
 * Keeps the window classes the shell can open in one process-wide list, which a mutex guards in
 * each function. Names are matched with SameTextAscii. Lookups return copies, so a result stays
 * usable after the lock is released or the class is unregistered.
 */
#include "zek/shell/ZEKWindowRegistry.h"

#include <mutex>

#include "zek/foundation/qxText.h"

namespace zek {

namespace {

struct TRegistry {
  std::mutex mutex;
  std::vector<TZEKWindowClass> items;
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

}  // namespace

void RegisterShellWindow(TZEKWindowClass windowClass) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  for (auto& item : r.items) {
    if (SameTextAscii(item.Name, windowClass.Name)) {
      // Replaced in place: a name stays unique and keeps its position in the list.
      item = std::move(windowClass);
      return;
    }
  }
  r.items.push_back(std::move(windowClass));
}

void UnregisterShellWindow(const std::string& name) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.items, [&](const TZEKWindowClass& item) { return SameTextAscii(item.Name, name); });
}

std::vector<TZEKWindowClass> ShellWindows() {
  TRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  return r.items;
}

std::optional<TZEKWindowClass> FindShellWindow(const std::string& name) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  for (const auto& item : r.items)
    if (SameTextAscii(item.Name, name)) return item;
  return std::nullopt;
}

}  // namespace zek
