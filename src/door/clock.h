// The clock: one interface that every reading of time goes through, so that
// tests set the time and never wait for the real one.
#pragma once

#include <cstdint>
#include <string>

namespace tav {

struct LocalTime {
  int year = 1970;  // four digits
  int month = 0;    // 0 = January
  int mday = 1;     // 1..31
  int wday = 4;     // 0 = Sunday
  int yday = 0;     // 0 = 1 January
  int hour = 0;
  int min = 0;
  int sec = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall clock, milliseconds since 1 January 1970.
  virtual std::int64_t now_ms() = 0;
  // Monotonic milliseconds from an arbitrary start; never jumps.
  virtual std::int64_t monotonic_ms() = 0;
  // The local time of an instant given in seconds since 1970.
  virtual LocalTime local(std::int64_t epoch_seconds) = 0;

  std::int64_t epoch_seconds() { return now_ms() / 1000; }
  LocalTime local_now() { return local(epoch_seconds()); }
  // Seconds since local midnight.
  std::int32_t time_of_day();
};

// The 24-character clock text "Tue Mar  5 14:03:07 1991" (no line end).
std::string clock_text(const LocalTime& t);
// "Mar  5 1991": month, day in two characters, year.
std::string today_text(const LocalTime& t);
// "HH:MM:SS" with at least two digits each.
std::string format_hms(std::int64_t seconds);

// How many times faster the game's pauses run: 1, except in a build with the
// tests, where TAVRENOTH_TIME_SCALE=N (2 to 1000) lets tests of several real
// game processes skip the seconds a pause or a poll would wait.
int test_time_scale();

// The machine's monotonic clock in nanoseconds: for measuring waits, which
// setting the machine's clock must not stretch or cut.
std::int64_t monotonic_ns();

// The machine's clock (local time of the machine's time zone).
class SystemClock : public Clock {
 public:
  std::int64_t now_ms() override;
  std::int64_t monotonic_ms() override;
  LocalTime local(std::int64_t epoch_seconds) override;
};

// A clock that stands still until a test (or a fake wait) moves it. Its local
// time is UTC, so tests do not depend on the machine's zone.
class FakeClock : public Clock {
 public:
  explicit FakeClock(std::int64_t epoch_ms = 0) : now_(epoch_ms) {}
  std::int64_t now_ms() override { return now_; }
  std::int64_t monotonic_ms() override { return mono_; }
  LocalTime local(std::int64_t epoch_seconds) override;

  // Setting the wall clock moves only the wall clock, as setting a machine's
  // clock does; time passing moves both.
  void set_ms(std::int64_t epoch_ms) { now_ = epoch_ms; }
  void advance_ms(std::int64_t ms) {
    now_ += ms;
    mono_ += ms;
  }
  // Sets the wall clock to a UTC date and time.
  void set(int year, int month /*1..12*/, int day, int hour, int min, int sec);

 private:
  std::int64_t now_;
  std::int64_t mono_ = 1'000'000;
};

}  // namespace tav
