/*
 * Checks the clock functions and the conversions between date-times, day numbers and text. The
 * second test changes state behind the free functions: a TZEKFrozenClock sets what ZEKNow,
 * ZEKToday and ZEKTickCount return, and later calls move it. That has to be undone, by the end of
 * the scope or by ZEKResetClock, before anything reads system time again. The conversion tests
 * pass in fixed values and don't depend on the clock.
 */
#include "zek/support/clock.h"

#include <gtest/gtest.h>

namespace zek {
namespace {

QDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

TEST(ClockTest, FollowsTheSystemUntilATestSetsIt) {
  QDateTime before = QDateTime::currentDateTime();
  QDateTime now = ZEKNow();
  EXPECT_LE(before.msecsTo(now), 5000);
  EXPECT_GE(before.msecsTo(now), 0);
  std::uint64_t t1 = ZEKTickCount();
  std::uint64_t t2 = ZEKTickCount();
  EXPECT_LE(t1, t2);
}

TEST(ClockTest, TestSeamSetsAndAdvancesBothClocks) {
  {
    TZEKFrozenClock clock(At(2024, 5, 10, 23, 59, 30), 5000);
    EXPECT_EQ(ZEKNow(), At(2024, 5, 10, 23, 59, 30));
    EXPECT_EQ(ZEKTickCount(), 5000u);
    EXPECT_EQ(ZEKNow(), ZEKNow());  // frozen
    // 45 seconds take 23:59:30 to 00:00:15 of the next day, so the date rolls over while the ticks
    // go from 5000 to 50000.
    clock.Advance(45000);
    EXPECT_EQ(ZEKNow(), At(2024, 5, 11, 0, 0, 15));
    EXPECT_EQ(ZEKToday(), QDate(2024, 5, 11));
    EXPECT_EQ(ZEKTickCount(), 50000u);
    // Only the tick count moves here; the date-time stays where the advance left it.
    ZEKSetTickCount(7);
    EXPECT_EQ(ZEKTickCount(), 7u);
    EXPECT_EQ(ZEKNow(), At(2024, 5, 11, 0, 0, 15));
  }
  // Back to the system at the end of the scope.
  EXPECT_GT(ZEKToday().year(), 2024 - 1);
  EXPECT_NE(ZEKTickCount(), 7u);

  // Advancing a running clock freezes it where it stood.
  std::uint64_t ticks = ZEKTickCount();
  ZEKAdvanceClock(1000);
  std::uint64_t advanced = ZEKTickCount();
  // A lower bound only, since real ticks may pass between the first reading and the advance.
  EXPECT_GE(advanced, ticks + 1000);
  EXPECT_EQ(ZEKTickCount(), advanced);
  // No TZEKFrozenClock covers this part, so the freeze lasts until this call.
  ZEKResetClock();
}

TEST(ClockTest, PlatformDateTimeNumber) {
  struct Case {
    QDateTime value;
    double days;
  } cases[] = {
      {At(1899, 12, 30), 0.0},
      {At(1899, 12, 31, 12), 1.5},
      {At(1899, 12, 29, 6), -1.25},
      {At(1900, 1, 1), 2.0},
      {At(2000, 1, 1, 18), 36526.75},
      {At(2024, 5, 10, 8, 0, 0), 45422 + 8.0 / 24},
  };
  // Day 0 is 1899-12-30. Before it the fraction still counts forward from midnight: -1.25 is 29
  // December plus a quarter day, 06:00.
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ZEKDateTimeToDouble(c.value), c.days) << c.value.toString().toStdString();
    EXPECT_EQ(ZEKDoubleToDateTime(c.days), c.value) << c.days;
  }
  // Milliseconds survive the round trip; a value a hair below midnight is midnight.
  QDateTime precise = At(2023, 12, 31, 23, 59, 59, 999);
  EXPECT_EQ(ZEKDoubleToDateTime(ZEKDateTimeToDouble(precise)), precise);
  // The value is 1e-10 day, about 9 microseconds, short of day 45423, so it rounds to that
  // midnight.
  EXPECT_EQ(ZEKDoubleToDateTime(45422.9999999999), At(2024, 5, 11));
}

TEST(ClockTest, TextFormats) {
  QDateTime t = At(2024, 5, 7, 8, 5, 9);
  EXPECT_EQ(ZEKFormatDateTime(t), "2024-05-07 08:05:09");
  EXPECT_EQ(ZEKFormatDateTimeShort(t), "2024-05-07 08:05");
  EXPECT_EQ(ZEKFormatDate(t.date()), "2024-05-07");
  EXPECT_EQ(ZEKParseDateTime("2024-05-07 08:05:09"), t);
  EXPECT_EQ(ZEKParseDateTime(" 2024-05-07 08:05 "), At(2024, 5, 7, 8, 5));
  EXPECT_EQ(ZEKParseDateTime("2024-05-07"), At(2024, 5, 7));
  EXPECT_EQ(ZEKParseDateTime("2024-05-07 23:59:59"), At(2024, 5, 7, 23, 59, 59));
  for (const char* bad : {"", "2024-02-30", "2024-05-07 24:00:00", "07/05/2024", "2024-05-07T08:05:09", "x"})
    EXPECT_FALSE(ZEKParseDateTime(bad).has_value()) << bad;
}

// The order-handling settings keep the begin and end of the default period as times of
// day ("00:00:00" when never set) and refuse a stored value that is not a time.
TEST(ClockTest, TimesOfDayAsSettingsKeepThem) {
  EXPECT_EQ(ZEKFormatTime(QTime(0, 0)), "00:00:00");
  // Milliseconds are cut off, not rounded: 7.9 seconds prints as 07.
  EXPECT_EQ(ZEKFormatTime(QTime(8, 5, 7, 900)), "08:05:07");
  struct Case {
    const char* text;
    std::optional<QTime> time;
  } cases[] = {
      {"00:00:00", QTime(0, 0)},     {"08:00:00", QTime(8, 0)}, {" 20:00:00 ", QTime(20, 0)},
      {"8:30:15", QTime(8, 30, 15)}, {"23:59", QTime(23, 59)},  {"", std::nullopt},
      {"24:00:00", std::nullopt},    {"8", std::nullopt},       {"08:00:00 AM", std::nullopt},
      {"abc", std::nullopt},         {"12:60:00", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ZEKParseTime(c.text), c.time) << c.text;
  for (QTime t : {QTime(0, 0), QTime(13, 45, 59)}) EXPECT_EQ(ZEKParseTime(ZEKFormatTime(t)), t);
}

}  // namespace
}  // namespace zek
