#pragma once
// Money: ten-thousandths, the workstation's fixed point, with its text and the roundings
// of ticket prices. One type for the windows, the sale's arithmetic and the server.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "zek/data/ZEKValue.h"

namespace zek {

using TZEKMoney = std::int64_t;  // ten-thousandths

inline constexpr TZEKMoney kZEKMoneyUnit = 10000;
// Floating-point amounts compare to the cent: they are sums of prices with two decimals.
inline constexpr double kZEKHalfCent = 0.005;

// The money a field value holds; a null value is none.
inline TZEKMoney ZEKMoneyOf(const TZEKValue& value) { return value.IsNull() ? 0 : value.AsCurrency(); }
// A floating-point amount to the nearest ten-thousandth.
inline TZEKMoney ZEKMoneyOf(double amount) { return TZEKValue::Float(amount).AsCurrency(); }

// Money (ten-thousandths) as the floating-point amount a field holds.
inline double ZEKMoneyToDouble(TZEKMoney tenThousandths) {
  return static_cast<double>(tenThousandths) / static_cast<double>(kZEKMoneyUnit);
}

// As a plain number, as labels, documents and descriptions show an amount: to the
// ten-thousandth, trailing zeros dropped ("89.25", "200").
inline std::string ZEKMoneyNumberText(double amount) { return ZEKCurrencyToString(ZEKMoneyOf(amount)); }

// With two decimals, as messages show it: "360.00".
inline std::string ZEKMoneyText(TZEKMoney m) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", ZEKMoneyToDouble(m));
  return text;
}

// Rounding of ticket prices by the product's PostTicketPrice_Sort switch: 1 rounds to whole,
// 2 truncates to whole, anything else rounds to two decimals. Rounding is done in double,
// ties going to the even value, as the settlement's amounts expect.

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

}  // namespace zek
