#pragma once
// The windows the shell offers. A package registers its main window once, by name, with
// a caption and a factory; the shell lists them, creates the form when the user opens it,
// sets the form's snap-in context and lets the form free itself when it is closed.
//
// Packages are linked into the client: a package registers its windows from a function
// the client calls at start-up (a static registration object in a library that nothing
// else references would be dropped by the linker).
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

// Adds a window class; one of the same name is replaced, keeping its place in the list.
void RegisterShellWindow(TZEKWindowClass windowClass);
void UnregisterShellWindow(const std::string& name);
// In registration order.
std::vector<TZEKWindowClass> ShellWindows();
std::optional<TZEKWindowClass> FindShellWindow(const std::string& name);

}  // namespace zek
