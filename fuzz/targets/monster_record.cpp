// The monster record of the MONSTERS file.
#include "combat/monster_record.h"
#include "fuzz_support.h"

using namespace tav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const MonsterRecord m = fuzz::round_trip(input, decode_monster, encode_monster);
  // The decoded name never exceeds kNameWidth characters.
  FUZZ_CHECK(m.name.size() < MonsterRecord::kNameWidth + 1);
  // An empty name passes; otherwise the name never ends with a space.
  FUZZ_CHECK(m.name.empty() || m.name.back() != ' ');
  return 0;
}
