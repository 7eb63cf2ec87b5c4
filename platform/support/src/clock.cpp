/*
 * Supplies the time, the tick count and the conversions between dates, numbers and text. One
 * mutex-guarded state holds an optional frozen time and an optional frozen tick count; while one
 * is empty, its reader follows the system. The conversions do not touch that state.
 */
#include "zek/support/clock.h"

#include <chrono>
#include <cmath>
#include <mutex>

#include <QString>
#include <QTime>

namespace zek {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// The two values are frozen independently: setting the time leaves the tick count running, and the
// reverse.
struct ClockState {
  std::mutex lock;
  std::optional<QDateTime> now;
  std::optional<std::uint64_t> ticks;
};

ClockState& State() {
  static ClockState state;
  return state;
}

// Taken from the steady clock, so changing the system time does not move it.
std::uint64_t SystemTicks() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

QDate Epoch() { return QDate(1899, 12, 30); }

}  // namespace

QDateTime ZEKNow() {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.now) return *state.now;
  return QDateTime::currentDateTime();
}

// Goes through ZEKNow(), so a frozen time fixes the date as well.
QDate ZEKToday() { return ZEKNow().date(); }

std::uint64_t ZEKTickCount() {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.ticks) return *state.ticks;
  return SystemTicks();
}

void ZEKSetNow(const QDateTime& now) {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.now = now;
}

void ZEKSetTickCount(std::uint64_t ms) {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.ticks = ms;
}

void ZEKAdvanceClock(std::int64_t ms) {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // Reads the system directly because ZEKNow() and ZEKTickCount() would lock the mutex already
  // held here.
  if (!state.now) state.now = QDateTime::currentDateTime();
  if (!state.ticks) state.ticks = SystemTicks();
  state.now = state.now->addMSecs(ms);
  *state.ticks += static_cast<std::uint64_t>(ms);
}

void ZEKResetClock() {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.now.reset();
  state.ticks.reset();
}

double ZEKDateTimeToDouble(const QDateTime& dateTime) {
  std::int64_t days = Epoch().daysTo(dateTime.date());
  double fraction = static_cast<double>(dateTime.time().msecsSinceStartOfDay()) / static_cast<double>(kMsPerDay);
  double whole = static_cast<double>(days);
  // Before the epoch the time of day is subtracted, so that it still reads as a fraction:
  // 1899-12-28 12:00 is -2 - 0.5 = -2.5, while 1900-01-01 12:00 is 2.5.
  return days < 0 ? whole - fraction : whole + fraction;
}

QDateTime ZEKDoubleToDateTime(double days) {
  // trunc cuts toward zero, which undoes the encoding on both sides of the epoch: -2.5 gives day
  // -2 and fraction 0.5, that is 43200000 ms.
  double whole = std::trunc(days);
  double fraction = std::fabs(days - whole);
  // Rounded, not cut, because a binary fraction may fall just short of the intended millisecond.
  auto ms = static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(kMsPerDay)));
  QDate date = Epoch().addDays(static_cast<qint64>(whole));
  if (ms >= kMsPerDay) {
    // Rounded up to midnight: the next calendar day.
    date = date.addDays(1);
    ms = 0;
  }
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

std::string ZEKFormatDateTime(const QDateTime& dateTime) {
  return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::string ZEKFormatDateTimeShort(const QDateTime& dateTime) {
  return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
}

std::string ZEKFormatDate(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }

std::string ZEKWeekText(const QDate& date) {
  static const char* const kNames[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期天"};
  if (!date.isValid()) return {};
  // Qt counts weekdays from 1 for Monday to 7 for Sunday, hence the order of the names and the -
  // 1.
  return kNames[date.dayOfWeek() - 1];
}

std::optional<QDateTime> ZEKParseDateTime(std::string_view text) {
  const QString s = QString::fromUtf8(text).trimmed();
  // A format must match the whole text, so one without seconds fails the first and is tried with
  // the second.
  for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
    QDateTime value = QDateTime::fromString(s, QString::fromLatin1(format));
    if (value.isValid()) return value;
  }
  QDate date = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
  if (date.isValid()) return QDateTime(date, QTime(0, 0));
  return std::nullopt;
}

std::string ZEKFormatTime(const QTime& time) { return time.toString(QStringLiteral("HH:mm:ss")).toStdString(); }

std::optional<QTime> ZEKParseTime(std::string_view text) {
  const QString s = QString::fromUtf8(text).trimmed();
  // A single H takes one or two hour digits: both "9:05" and "09:05" are read.
  for (const char* format : {"H:mm:ss", "H:mm"}) {
    QTime value = QTime::fromString(s, QString::fromLatin1(format));
    if (value.isValid()) return value;
  }
  return std::nullopt;
}

}  // namespace zek
