#include "zek/shell/ZEKWindowRegistry.h"

#include <algorithm>
#include <mutex>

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

bool SameName(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return up(x) == up(y);
  });
}

}  // namespace

void RegisterShellWindow(TZEKWindowClass windowClass) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  for (auto& item : r.items) {
    if (SameName(item.Name, windowClass.Name)) {
      item = std::move(windowClass);
      return;
    }
  }
  r.items.push_back(std::move(windowClass));
}

void UnregisterShellWindow(const std::string& name) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.items, [&](const TZEKWindowClass& item) { return SameName(item.Name, name); });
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
    if (SameName(item.Name, name)) return item;
  return std::nullopt;
}

}  // namespace zek
