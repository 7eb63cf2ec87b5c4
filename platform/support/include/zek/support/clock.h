#pragma once
// The workstation's clock and tick count. Every window asks these instead of the system,
// so tests can set the time and let it pass at will.
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zek {

// The local date and time (or the time a test has set).
QDateTime ZEKNow();
// The date part of ZEKNow().
QDate ZEKToday();
// Milliseconds from an arbitrary start, never going back (or the count a test has set).
// 64 bits: it does not wrap after 49.7 days.
std::uint64_t ZEKTickCount();

// Test seam. Setting either freezes it at that value until advanced or reset.
void ZEKSetNow(const QDateTime& now);
void ZEKSetTickCount(std::uint64_t ms);
// Moves both clocks forward by ms; a clock still following the system is frozen at its
// current value first.
void ZEKAdvanceClock(std::int64_t ms);
// Both back to the system.
void ZEKResetClock();

// Freezes the clock for one scope and hands it back to the system at its end.
class TZEKFrozenClock {
public:
  explicit TZEKFrozenClock(const QDateTime& now, std::uint64_t tickCount = 1000000) {
    ZEKSetNow(now);
    ZEKSetTickCount(tickCount);
  }
  ~TZEKFrozenClock() { ZEKResetClock(); }
  TZEKFrozenClock(const TZEKFrozenClock&) = delete;
  TZEKFrozenClock& operator=(const TZEKFrozenClock&) = delete;
  void Advance(std::int64_t ms) { ZEKAdvanceClock(ms); }
};

// The platform's date-time number: days since 1899-12-30 with the time of day as the
// fraction (for dates before that day the fraction still counts forward from midnight:
// -1.25 is 1899-12-29 06:00). Millisecond precision; the time is local, without zone.
double ZEKDateTimeToDouble(const QDateTime& dateTime);
QDateTime ZEKDoubleToDateTime(double days);

// "YYYY-MM-DD hh:nn:ss", as dates and times are written in query texts.
std::string ZEKFormatDateTime(const QDateTime& dateTime);
// "yyyy-mm-dd hh:nn", as product lists show performance times.
std::string ZEKFormatDateTimeShort(const QDateTime& dateTime);
// "YYYY-MM-DD".
std::string ZEKFormatDate(const QDate& date);
// The weekday as product lists show it: "星期天", "星期一" ... "星期六"; empty for no date.
std::string ZEKWeekText(const QDate& date);
// Reads "YYYY-MM-DD hh:nn:ss", "YYYY-MM-DD hh:nn" or "YYYY-MM-DD" (midnight); surrounding
// blanks are ignored. nullopt for anything else or an impossible date or time.
std::optional<QDateTime> ZEKParseDateTime(std::string_view text);

// "hh:nn:ss", as times of day are kept in configuration files ("00:00:00").
std::string ZEKFormatTime(const QTime& time);
// Reads a time of day "h:nn:ss" or "h:nn" (one or two digits of hours; surrounding blanks
// ignored). nullopt for anything else or an impossible time, which the caller reports as
// a conversion error.
std::optional<QTime> ZEKParseTime(std::string_view text);

}  // namespace zek
