// Admission of a caller at start-up: the login record, the lockout, the time
// definitions of the BBS's operator and the refused-names file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/game.h"
#include "state/login_record.h"
#include "admin/login_records.h"

namespace tav {

// What the time definitions say about this call.
struct TimeLimits {
  std::int16_t time_class = -1;  // the caller's class 0..7; −1 when no definitions apply
  TimeDefinitions definitions;   // sysop hours default to 00:00:00 .. 23:59:59
};

// Admits the caller or refuses him (which ends the program in order).
void admit_caller(Game& g);

// Places the caller in a class of the time definitions at `path` and moves
// the end of the call to the end of the period's allowance. 1 admitted; 0 no
// file (no limits); −1 the file is shorter than a whole record; −2 security
// below every class; −3 the class may not play in this period.
int check_time_period(Game& g, const std::string& path, TimeLimits& limits);

// The daily rules on the working values (date, last_time, time_today,
// games_today) of `working`: a new day starts the counters from 0. 0
// admitted (the end of the call may move earlier); −1 the wait since the last
// game is not over; −2 no games left today; −3 no minutes left today.
int check_daily_limits(Game& g, const TimeLimits& limits, LoginRecord& working);

// "HH:MM:SS" (two digits each at positions 0, 3 and 6) in seconds.
std::int32_t parse_hms(std::string_view text);

// Whether a line of the refused-names file names this user: the user name
// begins with the line's text, letters in any case, both in printable ASCII
// alone. Blank lines, and lines with nothing printable, name nobody.
bool refused_by(std::string_view line, std::string_view user_name);

}  // namespace tav
