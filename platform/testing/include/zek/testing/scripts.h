#pragma once
// The message and modal scripts of window tests (link zektesting_qt), their failures
// reported as GoogleTest failures. Both go with the Qt set-up of qt_application.h.
#include "zek/testing/qt_application.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/modal_runner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

namespace zek::testing {

// Messages are recorded, never shown; unexpected confirmations fail the test.
class TZEKTestMessages : public TZEKMessageSeam {
public:
  TZEKTestMessages()
      : TZEKMessageSeam([](const std::string& m) { ADD_FAILURE() << "message seam: " << m; }) {}
};

// Modal dialogs go to scripted handlers; unexpected ones fail the test.
class TZEKTestModals : public TZEKModalScript {
public:
  TZEKTestModals()
      : TZEKModalScript([](const std::string& m) { ADD_FAILURE() << "modal script: " << m; }) {}
};

// For modal loops that run unscripted (TZEKModalScript::SetUnscripted): answers the next
// visible window of class T once it shows, from inside its own loop.
template <class T>
void ZEKAnswerWhenShown(std::function<void(T&)> answer) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (T* typed = dynamic_cast<T*>(w); typed != nullptr && typed->isVisible()) {
        poll->stop();
        poll->deleteLater();
        answer(*typed);
        return;
      }
  });
  poll->start();
}

}  // namespace zek::testing
