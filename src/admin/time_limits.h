// The time definitions (TAVRTIME, the time limits per security class) as
// text a sysop reads and writes: setup shows the record in it and writes the
// record from it.
//
//   sysop_hours 08:00 22:00
//   class 0  0   30  2  60     class, lowest security, minutes a day, games a
//   class 1  50  90  0  0      day, minutes between games (0: no limit)
//   period 00:00  20 60        a period's start and the minutes one call may
//   period 18:00  0  45        last for each class (0: the class may not play)
//
// Classes are listed from 0 in order; the classes after the last one listed
// are copies of it (the record always holds eight). The first period starts
// at 00:00; the others follow in order of their start. '#' begins a comment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "state/login_record.h"

namespace tav {

// The record as text in the form above, with a heading of comments.
std::string time_limits_text(const TimeDefinitions& t);

// The record the text describes, or the first problem ("line 4: ...") when
// the text is not in the form above or its values break the record's rules.
struct TimeLimitsRead {
  std::optional<TimeDefinitions> limits;
  std::string error;
};
TimeLimitsRead read_time_limits(std::string_view text);

}  // namespace tav
