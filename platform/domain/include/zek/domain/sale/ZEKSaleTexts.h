#pragma once
// Small texts and helpers both sale windows (the ticket office's and the test sale's) use:
// the time a step took as the seat and order windows show it, a context read from its
// text, and lines joined as the services take them.
#include <cstdint>
#include <string>
#include <vector>

#include "zek/foundation/ZEKContext.h"

namespace zek {

// Milliseconds as seconds, as short as the value allows: 1500 -> "1.5", 2000 -> "2".
std::string ZEKSecondsText(std::int64_t milliseconds);
// The seat map's prompt after a load, refresh, sale or booking: "共计耗时 1.5 秒.".
std::string ZEKSeatUsedTimeText(std::int64_t milliseconds);
// The order window's time of the order's creation or settlement: "耗时 1.5秒.".
std::string ZEKOrderUsedTimeText(std::int64_t milliseconds);

// The login context a context text carries.
TZEKContext ZEKContextOf(const std::string& text);

// The lines, each but the last ended by CR LF.
std::string ZEKJoinLines(const std::vector<std::string>& lines);

}  // namespace zek
