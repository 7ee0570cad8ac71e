// How failure messages show the game's records.
#pragma once

#include <ostream>
#include <string>

#include "state/character_record.h"
#include "state/login_record.h"

namespace tav {
// A login record by its fields.
inline void PrintTo(const LoginRecord& r, std::ostream* os) {
  *os << "{" << r.login_name << ", " << r.last_date << ", " << r.last_time << ", " << r.time_today << ", "
      << r.games_today << ", " << r.bad_wizard_passwords << ", " << (r.locked_out ? "locked" : "open") << "}";
}

namespace test {
// "" when the records are equal, else the byte offsets where they differ
// (the layout table of the character record names the fields).
inline std::string differences(const CharacterRecord& got, const CharacterRecord& want) {
  CharacterBytes a = encode_character(got), b = encode_character(want);
  std::string out;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) out += " " + std::to_string(i);
  return out.empty() ? "" : "record differs at bytes" + out;
}
}  // namespace test
}  // namespace tav
