#pragma once
// The Qt set-up of a test binary (link zektesting_qt). Including this header gives the
// binary one TZEKApplication, offscreen under zek_add_test, made before the first test and
// destroyed after the last; and the event-loop helpers window tests wait with.
#include "zek/ui/application.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zek::testing {

class TZEKQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (QCoreApplication::instance() != nullptr) return;
    PrepareWebEngine();
    FApp = std::make_unique<TZEKApplication>(FArgc, FArgv);
  }
  void TearDown() override { FApp.reset(); }

private:
  int FArgc = 1;
  char FName[16] = "zek_tests";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<TZEKApplication> FApp;
};

inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TZEKQtEnvironment);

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
