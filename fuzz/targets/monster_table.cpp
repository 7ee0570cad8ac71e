// The monster table, the text the MONSTERS file is made from: a table that
// passes its checks makes a file that reads back as the same monsters.
#include <string>

#include "combat/monster_table.h"
#include "fuzz_support.h"

using namespace tav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  MonsterTable table{};
  if (const auto error = parse_monster_table(input, table)) {
    FUZZ_CHECK(!error->empty());
    return 0;
  }
  const std::vector<std::uint8_t> file = encode_monster_file(table);
  FUZZ_CHECK(file.size() == kMonsterCount * MonsterRecord::kSize);
  for (std::size_t n = 0; n < kMonsterCount; ++n) {
    MonsterBytes b{};
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(n * MonsterRecord::kSize), b.size(), b.begin());
    const MonsterRecord m = decode_monster(b);
    FUZZ_CHECK(m.name == table[n].name);
    FUZZ_CHECK(encode_monster(m) == b);
    FUZZ_CHECK(fuzz::printable_text(m.name) && !m.name.empty() && m.name.size() <= 19);
    FUZZ_CHECK(m.special_type >= 0 && m.special_type <= kHighestSpecialType);
  }
  return 0;
}
