/*
 * Keeps one process-wide table of shell window classes, built on first use and keyed by each
 * class's own Name; registration and lookup all go through it.
 */
#include "zek/ui/ZEKWindowRegistry.h"

#include "zek/foundation/qxNameRegistry.h"

namespace zek {

namespace {

TqxNameRegistry<TZEKWindowClass>& Registry() {
  static TqxNameRegistry<TZEKWindowClass> registry;
  return registry;
}

}  // namespace

bool RegisterShellWindow(TZEKWindowClass windowClass) {
  // Copied first, because windowClass is moved from in the same call.
  std::string name = windowClass.Name;
  return Registry().Register(std::move(name), std::move(windowClass));
}

void UnregisterShellWindow(const std::string& name) { Registry().Unregister(name); }

std::vector<TZEKWindowClass> ShellWindows() { return Registry().Items(); }

std::optional<TZEKWindowClass> FindShellWindow(const std::string& name) { return Registry().Get(name); }

}  // namespace zek
