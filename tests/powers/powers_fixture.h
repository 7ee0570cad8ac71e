// A game in the middle of play for the effects, ranks and powers: the
// caller's character in slot 0 and others after it on file, the VOID file
// holding the Grail far out and any voids given, colour on, a seeded
// generator, and the game's parts called directly.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "character/void_record.h"
#include "combat/monster_table.h"
#include "support/game_fixture.h"

namespace tav::test {

// The causes a stand-in death saw.
inline std::vector<std::string>& stand_in_deaths() {
  static std::vector<std::string> causes;
  return causes;
}
inline void stand_in_death(Game&, CharacterRecord&, std::string_view cause) { stand_in_deaths().emplace_back(cause); }

// Where the Grail lies unless a test moves it.
inline constexpr VoidRecord kFarGrail{1, -1000000, -1000000};

struct Scene {
  explicit Scene(CharacterRecord me, std::vector<CharacterRecord> others = {}) {
    others.insert(others.begin(), me);
    h.put_characters(others);
    put_voids({kFarGrail});
    MonsterTable monsters{};
    for (int n = 0; n < 100; ++n) monsters[static_cast<std::size_t>(n)] = {"Monster " + std::to_string(n), 1, 1, 1, 10};
    auto bytes = encode_monster_file(monsters);
    write_bytes(h.data("MONSTERS"), std::string(bytes.begin(), bytes.end()));
    h.open_character_file();
    h.use_colour();
    g.files.monster_file.path = g.call.paths[kMonsters];
    if (shared_open(g.files.monster_file, 0, true, false) != 0) throw std::runtime_error("no monster file");
    g.play.character_index = 0;
    g.play.record = me;
    h.rng.seed(77);
    stand_in_deaths().clear();
  }

  void put_voids(const std::vector<VoidRecord>& voids) { write_bytes(h.data("VOID"), file_bytes(voids, encode_void)); }
  std::vector<VoidRecord> voids() const { return read_records(h.data("VOID"), decode_void); }
  // The character in play.
  CharacterRecord& me() { return g.play.record; }
  CharacterRecord on_file(std::size_t index) const { return h.characters().at(index); }
  std::unique_ptr<VtermScreen> screen() const { return h.local_screen(); }
  // The generator as the game's will be after the draws so far: a copy to
  // predict the next draws from.
  Rng rng_now() const { return h.rng; }

  GameHarness h;
  Game& g = h.game;
};

}  // namespace tav::test
