#pragma once
// Every modal window is shown through one runner, so tests can drive modal windows:
// while a TZEKModalScript is alive each dialog is really shown (modally, offscreen in
// tests) and, once its modal loop runs, handed to the next scripted handler, which
// fills it in and accepts or rejects it.
#include <QDialog>
#include <QPointer>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zek {

class TZEKModalRunner {
public:
  // Shows the dialog modally and returns its result (QDialog::Accepted, Rejected or the
  // value given to done()).
  static int Run(QDialog& dialog);
};

// The window a new box or dialog belongs to: the window whose show handler is running (it is
// not active yet), else the active modal window, else the active window; null when none.
QWidget* ZEKOpeningWindow();
// The window that opens a dialog: the dialog's own parent window, else ZEKOpeningWindow().
QWidget* DialogOpener(const QDialog& dialog);

// While alive, `window` counts as the window that opens dialogs without a parent: a window
// that opens one from its show handler is not yet the active window. Scopes nest.
class TZEKOpenerScope {
public:
  explicit TZEKOpenerScope(QWidget* window);
  ~TZEKOpenerScope();
  TZEKOpenerScope(const TZEKOpenerScope&) = delete;
  TZEKOpenerScope& operator=(const TZEKOpenerScope&) = delete;

private:
  QPointer<QWidget> FOuter;
};

// Gives the focus back, when a modal box or dialog has closed, to the window that opened
// it and to the control that had the focus there; else the window manager picks a window,
// often the main one.
class TZEKFocusReturn {
public:
  explicit TZEKFocusReturn(QWidget* opener);
  ~TZEKFocusReturn();
  TZEKFocusReturn(const TZEKFocusReturn&) = delete;
  TZEKFocusReturn& operator=(const TZEKFocusReturn&) = delete;

private:
  QPointer<QWidget> FWindow;
  QPointer<QWidget> FFocus;
};

// The most derived C++ class name of a dialog ("zek::TUIFoo").
std::string DialogClassName(const QDialog& dialog);

class TZEKModalScript {
public:
  using THandler = std::function<void(QDialog& dialog)>;
  using TFailureHandler = std::function<void(const std::string& message)>;

  // Failures: a dialog without a scripted handler (it is rejected), a handler that
  // throws or leaves the dialog open (it is rejected), a handler for the wrong dialog
  // class, handlers still unused when the script ends.
  explicit TZEKModalScript(TFailureHandler onFailure = {});
  ~TZEKModalScript();
  TZEKModalScript(const TZEKModalScript&) = delete;
  TZEKModalScript& operator=(const TZEKModalScript&) = delete;

  void Expect(THandler handler);
  // A handler for a dialog of class T (failure and reject when it is another class).
  template <class T>
  void Expect(std::function<void(T&)> handler);

  std::size_t Pending() const { return FHandlers.size(); }
  // While on, dialogs run their own modal loops unscripted (still listed in Shown()): for
  // code under test that answers its dialogs itself, as an unattended driver does.
  void SetUnscripted(bool on) { FUnscripted = on; }
  // Class names of the dialogs shown so far, in order.
  const std::vector<std::string>& Shown() const { return FShown; }
  const std::vector<std::string>& Failures() const { return FFailures; }

  // Used by the runner.
  static TZEKModalScript* Active();
  int Run(QDialog& dialog);

private:
  void Fail(const std::string& message);

  TFailureHandler FOnFailure;
  std::deque<THandler> FHandlers;
  std::vector<std::string> FShown;
  std::vector<std::string> FFailures;
  TZEKModalScript* FOuter = nullptr;
  bool FUnscripted = false;
};

template <class T>
void TZEKModalScript::Expect(std::function<void(T&)> handler) {
  Expect([this, handler = std::move(handler)](QDialog& dialog) {
    if (T* typed = dynamic_cast<T*>(&dialog)) {
      handler(*typed);
    } else {
      Fail("modal dialog of class " + DialogClassName(dialog) +
           " came where another class was expected");
      dialog.QDialog::done(QDialog::Rejected);
    }
  });
}

}  // namespace zek
