#pragma once
// Rounding of ticket prices by the product's PostTicketPrice_Sort switch: 1 rounds to whole,
// 2 truncates to whole, anything else rounds to two decimals. Rounding is done in double,
// ties going to the even value, as the settlement's amounts expect.
#include <cmath>
#include <cstdint>

namespace zek {

// value / 0.01, to the nearest integer (ties to even), times 0.01.
inline double ZEKRoundToTwoDecimals(double value) { return std::nearbyint(value / 0.01) * 0.01; }
inline double ZEKRoundToWhole(double value) { return std::nearbyint(value); }

inline double ZEKRoundTicketPrice(double value, int postTicketPriceSort) {
  switch (postTicketPriceSort) {
    case 1: return ZEKRoundToWhole(value);
    case 2: return std::trunc(value);
    default: return ZEKRoundToTwoDecimals(value);
  }
}

// Money (ten-thousandths) as the floating-point amount a field holds.
inline double ZEKMoneyToDouble(std::int64_t tenThousandths) { return static_cast<double>(tenThousandths) / 10000.0; }

}  // namespace zek
