/*
 * Loads and unloads packages, each bringing shell windows, tools and optional callbacks. Loading
 * registers the windows and tools, runs Load and then enters the package in one shared registry,
 * together with the names it really obtained. Unloading uses that record to take out just those
 * names. TZEKPackageScope ties a group of packages to its own lifetime.
 */
#include "zek/ui/ZEKPackage.h"

#include <exception>

#include "zek/foundation/qxNameRegistry.h"
#include "zek/foundation/qxText.h"

namespace zek {

namespace {

struct TLoadedPackage {
  TZEKPackage Package;
  // What this package registered: a name another package holds already stays with it.
  std::vector<std::string> Windows;
  std::vector<std::string> Tools;
};

TqxNameRegistry<TLoadedPackage>& Loaded() {
  // Built on first use, so packages can be loaded during static initialisation without depending
  // on the order of other globals.
  static TqxNameRegistry<TLoadedPackage> loaded;
  return loaded;
}

void TakeOut(const TLoadedPackage& p) {
  for (const auto& name : p.Tools) UnRegisterpsCtrlCenterSnapIn(name);
  for (const auto& name : p.Windows) UnregisterShellWindow(name);
}

}  // namespace

bool LoadZEKPackage(const TZEKPackage& package) {
  if (Loaded().Contains(package.Name)) return false;
  TLoadedPackage loaded{package, {}, {}};
  for (const auto& w : package.Windows)
    if (RegisterShellWindow(w)) loaded.Windows.push_back(w.Name);
  for (const auto& t : package.Tools)
    if (RegisterpsCtrlCenterSnapIn(t.name, t.caption, t.execute, t.enabled)) loaded.Tools.push_back(t.name);
  try {
    if (package.Load) package.Load();
  } catch (...) {
    // The package is not in the registry yet, so UnloadZEKPackage could not find it and its
    // registrations must be undone here.
    TakeOut(loaded);
    throw;
  }
  if (!Loaded().Register(package.Name, loaded)) {
    // Loaded by another thread meanwhile: that one stays.
    if (package.Unload) package.Unload();
    TakeOut(loaded);
    return false;
  }
  return true;
}

void UnloadZEKPackage(const std::string& name) {
  const auto loaded = Loaded().Get(name);
  if (!loaded) return;
  // A failing Unload is held back until the names and the registry entry are gone; otherwise the
  // package would stay half loaded.
  std::exception_ptr failure;
  try {
    if (loaded->Package.Unload) loaded->Package.Unload();
  } catch (...) {
    failure = std::current_exception();
  }
  TakeOut(*loaded);
  Loaded().Unregister(name);
  if (failure) std::rethrow_exception(failure);
}

void UnloadZEKPackages() {
  const std::vector<std::string> names = Loaded().Names();
  std::exception_ptr failure;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    try {
      UnloadZEKPackage(*it);
    } catch (...) {
      // Only the first failure is kept for the caller, and the remaining packages are still
      // unloaded.
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void ZEKPackagesAfterLogin() {
  std::exception_ptr failure;
  for (const auto& p : Loaded().Items()) {
    if (!p.Package.AfterLogin) continue;
    try {
      p.Package.AfterLogin();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

std::vector<std::string> LoadedZEKPackages() { return Loaded().Names(); }

std::string ZEKPackageDisplayName(const std::string& name) {
  for (const auto& p : Loaded().Items())
    if (p.Package.Name == name) return p.Package.DisplayName.empty() ? name : p.Package.DisplayName;
  return name;
}

std::string ZEKPackageOfWindow(const std::string& windowName) {
  for (const auto& p : Loaded().Items())
    for (const auto& w : p.Windows)
      if (SameTextAscii(w, windowName)) return p.Package.Name;
  return {};
}

TZEKPackageScope::TZEKPackageScope(const std::vector<TZEKPackage>& packages) {
  try {
    for (const auto& p : packages)
      if (LoadZEKPackage(p)) FLoaded.push_back(p.Name);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the packages loaded
    // so far are unloaded here, last one first.
    for (auto it = FLoaded.rbegin(); it != FLoaded.rend(); ++it) {
      try {
        UnloadZEKPackage(*it);
      } catch (...) {  // the load failure is the one to report
      }
    }
    throw;
  }
}

TZEKPackageScope::~TZEKPackageScope() {
  for (auto it = FLoaded.rbegin(); it != FLoaded.rend(); ++it) {
    try {
      UnloadZEKPackage(*it);
    } catch (...) {  // unloading at exit goes on with the other packages
    }
  }
}

}  // namespace zek
