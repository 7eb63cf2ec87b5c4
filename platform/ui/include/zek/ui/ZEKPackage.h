#pragma once
// The package seam. A package is a shared library that exports one package descriptor: its
// name, its main windows, its control-center tools, and what it does when it is loaded,
// unloaded and after each login. The client's main.cpp lists the descriptors; the shell
// loads them at start, runs their after-login after each login (RuntimeLogin) and unloads
// them at exit, so a package needs no static object of its own and the order is the list's.
//
// Loading registers the windows (ZEKWindowRegistry.h) and tools (ZEKCtrlCenterTools.h), then
// runs Load; unloading runs Unload, then takes them out again. Package names follow the name
// registry's rule: loading a package of a name already loaded changes nothing.
#include <functional>
#include <string>
#include <vector>

#include "zek/ui/ZEKCtrlCenterTools.h"
#include "zek/ui/ZEKWindowRegistry.h"

namespace zek {

struct TZEKPackage {
  // A descriptor names only what its package has: what it leaves out is empty.
  std::string Name{};  // the library's target name, e.g. "ZEKCoreMemberSys_WBN"
  std::vector<TZEKWindowClass> Windows{};
  std::vector<TpsCtrlCenterSnapIn> Tools{};
  std::function<void()> Load{};        // after its windows and tools are registered
  std::function<void()> Unload{};      // before they are taken out
  std::function<void()> AfterLogin{};  // once the runtime holds the new login context
  // What users see as the package's name (the shell's groups of windows); empty: Name.
  std::string DisplayName{};
};

// Registers the windows and tools and runs Load. False when a package of that name is
// loaded already. When Load raises, the windows and tools are taken out again and the
// exception goes on.
bool LoadZEKPackage(const TZEKPackage& package);
// Runs Unload and takes the windows and tools out; an unknown name does nothing. An
// exception out of Unload goes on after the package is taken out.
void UnloadZEKPackage(const std::string& name);
// Unloads every loaded package, the last loaded first.
void UnloadZEKPackages();
// The after-login of every loaded package, in load order. Every package is told even when
// one raises; the first exception then goes on.
void ZEKPackagesAfterLogin();
// The display name of a loaded package (its Name when it gives none); the name itself for
// a package not loaded.
std::string ZEKPackageDisplayName(const std::string& name);
// Names of the loaded packages, in load order.
std::vector<std::string> LoadedZEKPackages();
// The loaded package that registered the window of that name; empty for a window
// registered by itself.
std::string ZEKPackageOfWindow(const std::string& windowName);

// Loads a list of packages for a scope (the client's run, a test) and unloads them, the
// last first, when it ends.
class TZEKPackageScope {
public:
  explicit TZEKPackageScope(const std::vector<TZEKPackage>& packages);
  ~TZEKPackageScope();
  TZEKPackageScope(const TZEKPackageScope&) = delete;
  TZEKPackageScope& operator=(const TZEKPackageScope&) = delete;

private:
  std::vector<std::string> FLoaded;
};

}  // namespace zek
