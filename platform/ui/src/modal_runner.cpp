#include "zek/ui/modal_runner.h"

#include <QApplication>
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

// A dialog made without a parent (kept by a data module, say) still opens in front of the
// window that opened it: the window manager is told whose dialog it is.
void InFrontOfItsOpener(QDialog& dialog) {
  if (dialog.parentWidget() != nullptr) return;
  QWidget* opener = QApplication::activeModalWidget();
  if (opener == nullptr || opener == &dialog) opener = QApplication::activeWindow();
  if (opener == nullptr || opener->window() == &dialog) return;
  dialog.winId();
  opener->window()->winId();
  if (QWindow* own = dialog.windowHandle()) own->setTransientParent(opener->window()->windowHandle());
}

}  // namespace

int TZEKModalRunner::Run(QDialog& dialog) {
  InFrontOfItsOpener(dialog);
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
