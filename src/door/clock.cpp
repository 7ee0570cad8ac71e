/*
 * Turns clock readings into the game's time values and texts. SystemClock reads the machine's
 * real-time and steady clocks and converts instants with the machine's zone. FakeClock converts
 * with UTC and computes its wall time from a calendar date. Both fill a LocalTime through the same
 * std::tm helper. Clock::time_of_day relies on whichever local() the concrete clock supplies,
 * while the text helpers only format values they are given and never read a clock.
 */
#include "door/clock.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tav {

namespace {
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Copies std::tm field by field; only the year is changed, because tm_year counts from 1900, and
// the month stays 0-based as LocalTime expects.
LocalTime from_tm(const std::tm& t) {
  LocalTime l;
  l.year = t.tm_year + 1900;
  l.month = t.tm_mon;
  l.mday = t.tm_mday;
  l.wday = t.tm_wday;
  l.yday = t.tm_yday;
  l.hour = t.tm_hour;
  l.min = t.tm_min;
  l.sec = t.tm_sec;
  return l;
}
}  // namespace

int test_time_scale() {
#ifdef TAV_TEST_TIME_SCALE
  // The variable is read only in test builds, and only text that is all decimal digits within
  // 2..1000 counts, so "50x", "1" or "5000" all give 1.
  if (const char* text = std::getenv("TAVRENOTH_TIME_SCALE")) {
    char* end = nullptr;
    long scale = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && scale >= 2 && scale <= 1000) return static_cast<int>(scale);
  }
#endif
  return 1;
}

std::int32_t Clock::time_of_day() {
  LocalTime t = local_now();
  // Counts from the clock's own local time, e.g. 14:03:07 gives 50587.
  return t.hour * 3600 + t.min * 60 + t.sec;
}

std::string clock_text(const LocalTime& t) {
  char buf[64];
  // The modulo keeps the table index in range for weekday or month values of 7 or 12 and above.
  std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %04d", kWeekdays[t.wday % 7], kMonths[t.month % 12],
                t.mday, t.hour, t.min, t.sec, t.year);
  return buf;
}

std::string today_text(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %2d %04d", kMonths[t.month % 12], t.mday, t.year);
  return buf;
}

std::string format_hms(std::int64_t seconds) {
  char buf[48];
  // Hours do not wrap at 24: 3725 gives "01:02:05" and 90000 gives "25:00:00".
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
  return buf;
}

std::int64_t SystemClock::now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Nanoseconds are truncated to whole milliseconds.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t SystemClock::monotonic_ms() { return monotonic_ns() / 1'000'000; }

LocalTime SystemClock::local(std::int64_t epoch_seconds) {
  time_t t = static_cast<time_t>(epoch_seconds);
  std::tm tm{};
  // localtime_r applies the machine's zone and writes into the caller's tm, not a shared buffer.
  localtime_r(&t, &tm);
  return from_tm(tm);
}

LocalTime FakeClock::local(std::int64_t epoch_seconds) {
  time_t t = static_cast<time_t>(epoch_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return from_tm(tm);
}

void FakeClock::set(int year, int month, int day, int hour, int min, int sec) {
  // Days from civil date (proleptic Gregorian), so tests need no time zone.
  int y = year - (month <= 2 ? 1 : 0);
  // Worked case for 1 January 1970: y=1969, era=4, yoe=369, mp=10, doy=306, doe=135080,
  // days=4*146097+135080-719468=0, so now_ becomes 0 at midnight. Each era is 400 years of 146097
  // days.
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int mp = (month + 9) % 12;
  int doy = (153 * mp + 2) / 5 + day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
  // Only now_ is set, so monotonic_ms keeps its value, as set_ms also does.
  now_ = (days * 86400 + hour * 3600 + min * 60 + sec) * 1000;
}

}  // namespace tav
