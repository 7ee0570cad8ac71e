// Codecs of the login record and the time definitions; the layout tables are
// in login_record.h.
#include "state/login_record.h"

#include <array>

#include "door/values.h"
#include "state/record_fields.h"

namespace tav {
namespace {

// The login record's fields in file order. The widths add up to 32 + 12 + 4 + 4 + 2 + 2 + 1 = 57,
// which is the kSize that the assert below checks, so any field added here must also grow kSize
// and the layout table.
struct LoginLayout {
  template <class Io, class R>
  constexpr void operator()(Io& io, R& r) const {
    io.text(r.login_name, 32);
    io.text(r.last_date, 12);
    io.field(r.last_time);
    io.field(r.time_today);
    io.field(r.games_today);
    io.field(r.bad_wizard_passwords);
    io.field(r.locked_out);
  }
};

// The time definitions in file order. Two int32 and four int16[8] arrays take 8 + 4 × 16 = 72
// bytes, and eight 20-byte periods take 160 more, 232 in all.
struct TimeDefinitionsLayout {
  template <class Io, class Array>
  static constexpr void each(Io& io, Array& values) {
    for (auto& v : values) io.field(v);
  }

  template <class Io, class R>
  constexpr void operator()(Io& io, R& t) const {
    io.field(t.sysop_from);
    io.field(t.sysop_until);
    each(io, t.class_min_security);
    each(io, t.daily_minutes);
    each(io, t.daily_runs);
    each(io, t.wait_minutes);
    // Each period is written whole before the next one, so it lies in the file as its 4-byte start
    // followed by its 16 bytes of call minutes.
    for (auto& period : t.periods) {
      io.field(period.start);
      each(io, period.call_minutes);
    }
  }
};

static_assert(counted_size<LoginRecord>(LoginLayout{}) == LoginRecord::kSize);
static_assert(counted_size<TimeDefinitions>(TimeDefinitionsLayout{}) == TimeDefinitions::kSize);

}  // namespace

LoginRecord decode_login(const LoginBytes& bytes) { return decode_fields<LoginRecord>(bytes, LoginLayout{}); }

LoginBytes encode_login(const LoginRecord& r) { return encode_fields(r, LoginLayout{}); }

TimeDefinitions decode_time_definitions(const TimeDefinitionBytes& bytes) {
  return decode_fields<TimeDefinitions>(bytes, TimeDefinitionsLayout{});
}

TimeDefinitionBytes encode_time_definitions(const TimeDefinitions& t) {
  return encode_fields(t, TimeDefinitionsLayout{});
}

namespace {

// The leading number of a text after blanks (0 when there is none).
std::int32_t number_in(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::int32_t v = 0;
  // Digits stop being taken once v reaches 100000. The largest value is then 99999 × 10 + 9 =
  // 999999, so a long run of digits cannot overflow int32.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000; ++i) v = v * 10 + (text[i] - '0');
  return v;
}

}  // namespace

// Worked example for "Mar  5 2026": before = 59, day = 5 (the blank is skipped), year = 2026,
// which is not a leap year. With past = 2025, leap_days = 506 − 20 + 5 = 491, so the result is
// 739490 + 491 + 59 + 5 = 740045.
std::int32_t day_number(std::string_view date) {
  static constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  static constexpr std::array<std::int32_t, 12> kDaysBefore = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const std::string month = upper(date.substr(0, 3));
  std::int32_t before = 0;
  for (std::size_t m = 0; m < kMonths.size(); ++m)
    if (month == kMonths[m]) before = kDaysBefore[m];
  // The size checks keep a short or empty text from yielding a day or year; those then count as 0.
  std::int32_t day = date.size() > 4 ? number_in(date.substr(4, 2)) : 0;
  std::int32_t year = date.size() > 7 ? number_in(date.substr(7)) : 0;
  // Leap days count, or 29 February and 1 March would be one day (and a
  // caller who used up the one would be refused all of the other).
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  const std::int32_t past = year > 0 ? year - 1 : 0;
  // The current year's own leap day counts only from March on, because before ≥ 59 holds only for
  // March and the months after it.
  const std::int32_t leap_days = past / 4 - past / 100 + past / 400 + (leap && before >= 59 ? 1 : 0);
  return 365 * year + leap_days + before + day;
}

}  // namespace tav
