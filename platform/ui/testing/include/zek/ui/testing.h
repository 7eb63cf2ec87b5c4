#pragma once
// Test support for window tests (link zekui_testing). Including this header gives the
// test binary one TZEKApplication (offscreen under zek_add_test), created before the
// first test and destroyed after the last. TZEKTestMessages and TZEKTestModals are the
// message and modal scripts with their failures reported as GoogleTest failures.
#include "zek/ui/actions.h"
#include "zek/ui/application.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/modal_runner.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace zek::testing {

class TZEKQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (QCoreApplication::instance() == nullptr) FApp = std::make_unique<TZEKApplication>(FArgc, FArgv);
  }
  void TearDown() override { FApp.reset(); }

private:
  int FArgc = 1;
  char FName[16] = "zek_ui_tests";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<TZEKApplication> FApp;
};

inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TZEKQtEnvironment);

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

// Lets the event loop run (and wait, so idle-time work happens) for the given time.
inline void IdleFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until the condition holds or the time is up; the result tells which.
inline bool IdleUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (condition()) loop.quit();
  });
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  poll.start(5);
  if (condition()) return true;
  loop.exec();
  return condition();
}

}  // namespace zek::testing
