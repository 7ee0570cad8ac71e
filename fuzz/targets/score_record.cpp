// The scoreboard record.
#include "character/death.h"
#include "fuzz_support.h"

using namespace tav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const ScoreRecord s = fuzz::round_trip(input, decode_score, encode_score);
  // The decoded name and login never run past their field widths.
  FUZZ_CHECK(s.name.size() <= ScoreRecord::kNameWidth && s.login.size() <= ScoreRecord::kLoginWidth);
  // Every type value, known or not, must have a non-empty short name.
  FUZZ_CHECK(!name_of_type('s', s.type).empty());
  return 0;
}
