#pragma once
// The server's one clock: every time the server stores (order, settlement, ticket, booking)
// is read here, so a test can freeze it and expect exact times.
#include <ctime>
#include <string>

namespace zek {

// Now, or the frozen time.
std::time_t ZEKServerNow();
// Now as the stored text "YYYY-MM-DD hh:nn:ss" (local time).
std::string ZEKServerNowText();

// While it lives the server's clock stands at `at`; it runs again afterwards.
class TZEKFrozenServerClock {
public:
  explicit TZEKFrozenServerClock(std::time_t at);
  ~TZEKFrozenServerClock();
  TZEKFrozenServerClock(const TZEKFrozenServerClock&) = delete;
  TZEKFrozenServerClock& operator=(const TZEKFrozenServerClock&) = delete;

private:
  std::time_t before_;
};

}  // namespace zek
