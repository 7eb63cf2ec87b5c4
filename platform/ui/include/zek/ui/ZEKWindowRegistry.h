#pragma once
// The windows the shell offers. A package lists its main windows in its package descriptor
// (ZEKPackage.h); loading the package registers them by name, with a caption and a factory.
// The shell lists them, creates the form when the user opens it, sets the form's snap-in
// context and lets the form free itself when it is closed.
//
// Names follow the name registry's rule (zek/foundation/qxNameRegistry.h): compared without
// ASCII case, and a second registration of a name leaves the first in place.
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace zek {

class TZEKForm;

struct TZEKWindowClass {
  std::string Name;     // unique, compared without ASCII case
  std::string Caption;  // what the shell's list shows
  // Creates the main form; parent is the shell's main window (the form is a window of its own).
  std::function<TZEKForm*(QWidget* parent)> Create;
};

// Adds a window class; false (and nothing changed) when the name is taken.
bool RegisterShellWindow(TZEKWindowClass windowClass);
void UnregisterShellWindow(const std::string& name);
// In registration order.
std::vector<TZEKWindowClass> ShellWindows();
std::optional<TZEKWindowClass> FindShellWindow(const std::string& name);

}  // namespace zek
