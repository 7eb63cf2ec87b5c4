// The texts both sale windows show for the time a step took, and the lines the services take.
#include <gtest/gtest.h>

#include "zek/domain/sale/ZEKSaleTexts.h"

namespace zek {
namespace {

TEST(SaleTexts, UsedTimeAsItsShortestSeconds) {
  const struct {
    std::int64_t ms;
    const char* seat;
    const char* order;
  } cases[] = {{1500, "共计耗时 1.5 秒.", "耗时 1.5秒."},
               {2000, "共计耗时 2 秒.", "耗时 2秒."},
               {235, "共计耗时 0.235 秒.", "耗时 0.235秒."},
               {0, "共计耗时 0 秒.", "耗时 0秒."},
               // A long step keeps its milliseconds (a stream's six digits would drop them).
               {1234567, "共计耗时 1234.567 秒.", "耗时 1234.567秒."}};
  for (const auto& c : cases) {
    EXPECT_EQ(ZEKSeatUsedTimeText(c.ms), c.seat) << c.ms;
    EXPECT_EQ(ZEKOrderUsedTimeText(c.ms), c.order) << c.ms;
  }
}

TEST(SaleTexts, JoinedLines) {
  EXPECT_EQ(ZEKJoinLines({}), "");
  EXPECT_EQ(ZEKJoinLines({"NodeCode"}), "NodeCode");
  EXPECT_EQ(ZEKJoinLines({"A=1", "", "B=2"}), "A=1\r\n\r\nB=2");
}

}  // namespace
}  // namespace zek
