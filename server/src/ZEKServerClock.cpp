/*
 * Gives the server one current time, as a time_t or as local-time text, that TZEKFrozenServerClock
 * can pin. Freezes nest: each destructor puts back the value it displaced, so they must end in
 * reverse order.
 */
#include "zek/server/ZEKServerClock.h"

#include <atomic>

namespace zek {

namespace {
// 0: the clock runs.
std::atomic<std::time_t> gFrozenAt{0};
}  // namespace

std::time_t ZEKServerNow() {
  const std::time_t frozen = gFrozenAt.load();
  return frozen != 0 ? frozen : std::time(nullptr);
}

std::string ZEKServerNowText() {
  const std::time_t now = ZEKServerNow();
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

TZEKFrozenServerClock::TZEKFrozenServerClock(std::time_t at) : before_(gFrozenAt.exchange(at)) {}

TZEKFrozenServerClock::~TZEKFrozenServerClock() { gFrozenAt.store(before_); }

}  // namespace zek
