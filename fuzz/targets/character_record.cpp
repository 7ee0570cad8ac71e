// The character record: three records from the input (the last may be cut
// short), each decoded, glanced at and named; the change between the first
// two put onto the third.
#include "fuzz_support.h"
#include "state/character_record.h"

using namespace tav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CharacterRecord r[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string_view part = input.substr(std::min(input.size(), i * CharacterRecord::kSize));
    r[i] = fuzz::round_trip(part, decode_character, encode_character);
    FUZZ_CHECK(r[i].name.size() <= 21 && r[i].password.size() <= 9 && r[i].login.size() <= 32);
    // A glance keeps every field but the password and the login.
    CharacterRecord glance = glance_character(fuzz::fixed_bytes<CharacterRecord::kSize>(part));
    glance.password = r[i].password;
    glance.login = r[i].login;
    FUZZ_CHECK(encode_character(glance) == encode_character(r[i]));
    FUZZ_CHECK(!name_of_type('l', r[i].type).empty() && !name_of_type('s', r[i].type).empty());
  }
  // Fields the change left alone are the third record's; changed ones the second's.
  const CharacterRecord merged = merge_changed_fields(r[0], r[1], r[2]);
  if (encode_character(r[0]) == encode_character(r[1])) FUZZ_CHECK(encode_character(merged) == encode_character(r[2]));
  if (encode_character(r[0]) == encode_character(r[2])) FUZZ_CHECK(encode_character(merged) == encode_character(r[1]));
  return 0;
}
