#pragma once
// The demo arena's concert whose seats the sale benchmarks sell, ten at a time.
#include <cstdint>
#include <vector>

namespace zek::bench {

inline constexpr char kConcert[] = "00000004";
inline constexpr char kSection[] = "10";

// Rows 61-100 of the arena are level D and all ordinary seats.
inline std::vector<std::int64_t> TenSeats(int sale) {
  const int row = 61 + sale / 20, first = 1 + (sale % 20) * 10;
  std::vector<std::int64_t> seats;
  for (int i = 0; i < 10; ++i) seats.push_back(10000000 + row * 1000 + first + i);
  return seats;
}
inline constexpr int kTenSeatSales = 40 * 20;

}  // namespace zek::bench
