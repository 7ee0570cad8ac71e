// How failure messages show the game's records.
#pragma once

#include <ostream>

#include "state/login_record.h"

namespace tav {
// A login record by its fields.
inline void PrintTo(const LoginRecord& r, std::ostream* os) {
  *os << "{" << r.login_name << ", " << r.last_date << ", " << r.last_time << ", " << r.time_today << ", "
      << r.games_today << ", " << r.bad_wizard_passwords << ", " << (r.locked_out ? "locked" : "open") << "}";
}
}  // namespace tav
