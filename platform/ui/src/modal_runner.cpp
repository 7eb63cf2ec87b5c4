#include "zek/ui/modal_runner.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <exception>
#include <utility>

namespace zek {

namespace {
TZEKModalScript* gScript = nullptr;
}  // namespace

std::string DialogClassName(const QDialog& dialog) {
  // The most derived C++ class: window classes need not declare Q_OBJECT.
  const char* mangled = typeid(dialog).name();
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && readable != nullptr) ? readable : mangled;
  std::free(readable);
  return name;
}

namespace {

// The window whose show handler is running.
QPointer<QWidget> gOpener;
// The window a closed dialog gave the focus back to, until the event loop has run: the
// window system activates it later, and a box shown right after the dialog (its "saved")
// belongs to it, not to the window still counted as active.
QPointer<QWidget> gReturnedTo;

// A dialog made without a parent (kept by a data module, say) still opens in front of the
// window that opened it: the window manager is told whose dialog it is. The dialog may get a
// new native window while it is up (a web page's drawing surface asks for another kind), and
// the new one is told again.
class TInFrontOfItsOpener : public QObject {
public:
  TInFrontOfItsOpener(QDialog& dialog, QWidget* opener) : FDialog(&dialog), FOpener(opener) {
    if (dialog.parentWidget() != nullptr || opener == nullptr) return;
    dialog.winId();
    opener->winId();
    Tell();
    dialog.installEventFilter(this);
  }
  ~TInFrontOfItsOpener() override {
    if (QDialog* dialog = FDialog.data()) dialog->removeEventFilter(this);
  }
  TInFrontOfItsOpener(const TInFrontOfItsOpener&) = delete;
  TInFrontOfItsOpener& operator=(const TInFrontOfItsOpener&) = delete;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FDialog && (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)) Tell();
    return false;
  }

private:
  void Tell() {
    QWindow* own = FDialog ? FDialog->windowHandle() : nullptr;
    QWindow* opener = FOpener ? FOpener->windowHandle() : nullptr;
    if (own != nullptr && opener != nullptr && own->transientParent() != opener) own->setTransientParent(opener);
  }

  QPointer<QDialog> FDialog;
  QPointer<QWidget> FOpener;
};

}  // namespace

QWidget* ZEKOpeningWindow() {
  if (QWidget* shown = gOpener.data(); shown != nullptr && shown->isVisible()) return shown->window();
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* back = gReturnedTo.data(); back != nullptr && back->isVisible()) return back;
  return QApplication::activeWindow();
}

QWidget* DialogOpener(const QDialog& dialog) {
  QWidget* opener = dialog.parentWidget() != nullptr ? dialog.parentWidget()->window() : ZEKOpeningWindow();
  return opener == &dialog ? nullptr : opener;
}

TZEKOpenerScope::TZEKOpenerScope(QWidget* window) : FOuter(gOpener) { gOpener = window; }

TZEKOpenerScope::~TZEKOpenerScope() { gOpener = FOuter; }

TZEKFocusReturn::TZEKFocusReturn(QWidget* opener) : FWindow(opener) {
  if (opener != nullptr) FFocus = opener->focusWidget();
}

TZEKFocusReturn::~TZEKFocusReturn() {
  QWidget* window = FWindow.data();
  // A window the dialog's answer closed or hid keeps out of it.
  if (window == nullptr || !window->isVisible()) return;
  window->activateWindow();
  gReturnedTo = window;
  QTimer::singleShot(0, window, [] { gReturnedTo.clear(); });
  if (QWidget* focus = FFocus.data(); focus != nullptr && focus->isVisible() && focus->isEnabled())
    focus->setFocus(Qt::ActiveWindowFocusReason);
}

int TZEKModalRunner::Run(QDialog& dialog) {
  QWidget* opener = DialogOpener(dialog);
  const TInFrontOfItsOpener inFront(dialog, opener);
  TZEKFocusReturn back(opener);
  // While the dialog is up, the boxes and dialogs it opens are its own, whatever window was
  // being shown when it came.
  const TZEKOpenerScope ownLoop(nullptr);
  if (TZEKModalScript* script = TZEKModalScript::Active()) return script->Run(dialog);
  return dialog.exec();
}

TZEKModalScript::TZEKModalScript(TFailureHandler onFailure)
    : FOnFailure(std::move(onFailure)), FOuter(gScript) {
  gScript = this;
}

TZEKModalScript::~TZEKModalScript() {
  if (!FHandlers.empty())
    Fail(std::to_string(FHandlers.size()) + " scripted modal handler(s) were never used");
  if (gScript == this) {
    gScript = FOuter;
  } else {
    for (TZEKModalScript* s = gScript; s != nullptr; s = s->FOuter) {
      if (s->FOuter == this) {
        s->FOuter = FOuter;
        break;
      }
    }
  }
}

TZEKModalScript* TZEKModalScript::Active() { return gScript; }

void TZEKModalScript::Expect(THandler handler) { FHandlers.push_back(std::move(handler)); }

int TZEKModalScript::Run(QDialog& dialog) {
  const std::string className = DialogClassName(dialog);
  FShown.push_back(className);
  if (FUnscripted) return dialog.exec();
  THandler handler;
  if (FHandlers.empty()) {
    Fail("unexpected modal dialog " + className + " without a scripted handler");
  } else {
    handler = std::move(FHandlers.front());
    FHandlers.pop_front();
  }
  // The handler runs inside the dialog's own modal loop, once it is shown.
  QPointer<QDialog> guard(&dialog);
  QTimer::singleShot(0, &dialog, [this, guard, handler = std::move(handler), className] {
    if (QDialog* shown = guard.data(); shown != nullptr && handler) {
      try {
        handler(*shown);
        if (QDialog* left = guard.data(); left != nullptr && left->isVisible())
          Fail("modal handler left " + className + " open");
      } catch (const std::exception& e) {
        Fail("modal handler for " + className + " threw: " + e.what());
      } catch (...) {
        Fail("modal handler for " + className + " threw");
      }
    }
    // Closing past the dialog's close query: a script must never hang the test.
    if (QDialog* left = guard.data(); left != nullptr && left->isVisible())
      left->QDialog::done(QDialog::Rejected);
  });
  return dialog.exec();
}

void TZEKModalScript::Fail(const std::string& message) {
  FFailures.push_back(message);
  if (FOnFailure) {
    FOnFailure(message);
  } else {
    std::fprintf(stderr, "TZEKModalScript: %s\n", message.c_str());
  }
}

}  // namespace zek
