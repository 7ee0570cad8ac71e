// The login record of a BBS caller ("PLAYERS") and the time definitions
// written by the BBS's operator ("TAVRTIME").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tav {

// LoginRecord, 57 bytes, packed, little-endian; record i of the login-record
// file lies at byte i × 57, with no header.
//  OFFSET WIDTH TYPE   FIELD
//       0    32 text   login_name            BBS name in capitals; "<null>" marks a free slot
//      32    12 text   last_date             date of the last game, e.g. "Jan 01 1970"
//      44     4 int32  last_time             seconds after midnight at which the last game ended
//      48     4 int32  time_today            seconds played on last_date
//      52     2 int16  games_today           games played on last_date
//      54     2 int16  bad_wizard_passwords  wrong wizard passwords given so far
//      56     1 flag   locked_out            the caller may not play
struct LoginRecord {
  static constexpr std::size_t kSize = 57;

  std::string login_name;                   // BBS name in capitals, at most 31 characters
  std::string last_date = "Jan 01 1970";    // date of the last game, 11 characters
  std::int32_t last_time = 0;               // seconds after midnight, end of the last game
  std::int32_t time_today = 0;              // seconds played on last_date
  std::int16_t games_today = 0;             // games played on last_date
  std::int16_t bad_wizard_passwords = 0;    // wrong wizard passwords so far
  bool locked_out = false;                  // the caller may not play

  bool operator==(const LoginRecord&) const = default;
};

using LoginBytes = std::array<std::uint8_t, LoginRecord::kSize>;
LoginRecord decode_login(const LoginBytes& bytes);
LoginBytes encode_login(const LoginRecord& r);

// A number that is the same for two date texts ("Mar  5 2026") only when they
// name the same day: the days from the start of the era, leap days counted.
// A month that is no English abbreviation counts as January.
std::int32_t day_number(std::string_view date);

inline constexpr std::size_t kTimeClasses = 8;
inline constexpr std::size_t kTimePeriods = 8;

// One period of the day: when it starts and how long one call may last in it.
struct TimePeriod {
  std::int32_t start = 0;                                 // seconds after midnight; 0 after period 0 ends the list
  std::array<std::int16_t, kTimeClasses> call_minutes{};  // per class; 0 = the class may not play then

  bool operator==(const TimePeriod&) const = default;
};

// TimeDefinitions, 232 bytes, packed, little-endian, read whole; classes are
// numbered 0 to 7 and times are seconds after midnight.
//  OFFSET WIDTH TYPE          FIELD
//       0     4 int32         sysop_from          start of the hours the sysop may be paged
//       4     4 int32         sysop_until         end of those hours
//       8    16 int16[8]      class_min_security  lowest BBS security level of each class, ascending
//      24    16 int16[8]      daily_minutes       minutes of play per day; 0 no limit
//      40    16 int16[8]      daily_runs          games per day; 0 no limit
//      56    16 int16[8]      wait_minutes        minutes between the end of one game and the next; 0 no wait
//      72   160 8 x 20 bytes  periods             each an int32 start and int16[8] call minutes per class
struct TimeDefinitions {
  static constexpr std::size_t kSize = 232;

  std::int32_t sysop_from = 0;                                  // paging the sysop allowed from
  std::int32_t sysop_until = 0;                                 // paging the sysop allowed until
  std::array<std::int16_t, kTimeClasses> class_min_security{};  // lowest security level per class
  std::array<std::int16_t, kTimeClasses> daily_minutes{};       // minutes per day per class; 0 no limit
  std::array<std::int16_t, kTimeClasses> daily_runs{};          // games per day per class; 0 no limit
  std::array<std::int16_t, kTimeClasses> wait_minutes{};        // minutes between games per class; 0 no wait
  std::array<TimePeriod, kTimePeriods> periods{};               // the periods of the day

  bool operator==(const TimeDefinitions&) const = default;
};

using TimeDefinitionBytes = std::array<std::uint8_t, TimeDefinitions::kSize>;
TimeDefinitions decode_time_definitions(const TimeDefinitionBytes& bytes);
TimeDefinitionBytes encode_time_definitions(const TimeDefinitions& t);

}  // namespace tav
