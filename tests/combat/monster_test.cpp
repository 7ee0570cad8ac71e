/*
 * Checks how monsters are chosen, scaled and read from the shared monster file that the Den
 * fixture writes from a MonsterTable. choose_monster_number gives the index range for a circle or
 * for the Dead Marshes, and encounter_circle gives the circle from the position or from a Valar's
 * level. prepare_monster reads a record and scales it by circle, or replaces it for random,
 * Morgoth and disguised monsters and for blind characters. read_monster ends the session on a
 * short file, and list_monsters pages the file to the screen. Several tests copy the seeded Rng,
 * replay the draws the code should make and compare states afterwards, which fixes both the values
 * and the number of draws.
 */
#include "combat/monster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <limits>
#include <string>

#include "character/creation.h"
#include "combat/monster_table.h"
#include "door/shared_file.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

// 100 plain monsters "Beast n": strength 10, brains 20, quickness 12, hits 30,
// experience 100, treasure type 1.
MonsterTable plain_table() {
  MonsterTable t;
  // The brace order is name, strength, brains, quickness, hits, experience, treasure type, special
  // type, flock percent.
  for (std::size_t n = 0; n < t.size(); ++n) t[n] = {"Beast " + std::to_string(n), 10, 20, 12, 30, 100, 1, 0, 0};
  return t;
}

// A game whose monster file holds `table` (cut to `bytes` when given).
struct Den {
  // A bytes value below 5000 cuts the file short, leaving the last records incomplete, as
  // ReadMonster needs.
  explicit Den(const MonsterTable& table, std::size_t bytes = 5000) {
    auto file = encode_monster_file(table);
    write_bytes(h.data("MONSTERS"), std::string(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(bytes)));
    h.open_character_file();
    h.use_colour();
    h.game.files.monster_file.path = h.game.call.paths[kMonsters];
    // A failed open throws, so no test runs against a missing monster file.
    if (shared_open(h.game.files.monster_file, 0, true, false) != 0) throw std::runtime_error("no monster file");
  }
  GameHarness h;
  Game& g = h.game;
};

TEST(ShippedMonsters, TheFirstCircleSparesANewCharacterAndTheDeepOnesDoNot) {
  std::ifstream in(std::string(TAV_SOURCE_DIR) + "/data/monsters.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  MonsterTable t;
  ASSERT_EQ(parse_monster_table(text.str(), t), std::nullopt);

  // The weakest new character starts with the lowest energy roll of any class.
  std::int32_t weakest = std::numeric_limits<std::int32_t>::max();
  // The minimum base energy over every class row is the weakest new character's energy.
  for (const auto& row : class_table) weakest = std::min(weakest, row[kEnergy].base);
  for (std::size_t n = 14; n <= 38; ++n) {
    // A blow is trunc(roll × strength) with the roll below 1.
    EXPECT_LE(t[n].strength, static_cast<float>(weakest)) << t[n].name << " could kill with one blow";
  }

  // Beyond circle 24 the average deep monster's strongest blow is more than
  // a level-50 fighter's whole energy.
  const auto& fighter = class_table[1][kEnergy];
  // The highest starting roll, base + range − 1, plus fifty levels of gain.
  const double fighter_energy = fighter.base + fighter.range - 1 + 50 * fighter.gain;
  double sum = 0;
  // At circle 25 a monster's strength is scaled by (25 + 1) / 2 = 13; the 36 monsters 64..99 are
  // averaged below.
  for (std::size_t n = 64; n <= 99; ++n) sum += t[n].strength * (25 + 1) / 2.0;
  EXPECT_GT(sum / 36, fighter_energy);
}

TEST(MonsterChoice, RangesByCircleAndInTheDeadMarshes) {
  struct Case {
    std::int32_t circle;
    bool marshes;
    int low, high;
  } cases[] = {
      {1, false, 14, 38},  {3, false, 14, 38},  {4, false, 14, 63},  {8, false, 14, 63}, {9, false, 14, 88},
      {16, false, 14, 99}, {25, false, 14, 99}, {1, true, 0, 14},    {34, true, 0, 14},
  };
  Den den(plain_table());
  for (const auto& c : cases) {
    int low = 1000, high = -1;
    // 20000 draws per case make it near certain that both ends of the range turn up as the
    // observed minimum and maximum.
    for (int i = 0; i < 20000; ++i) {
      int n = choose_monster_number(den.g, c.circle, c.marshes);
      low = std::min(low, n);
      high = std::max(high, n);
    }
    EXPECT_EQ(low, c.low) << "circle " << c.circle << (c.marshes ? " marshes" : "");
    EXPECT_EQ(high, c.high) << "circle " << c.circle << (c.marshes ? " marshes" : "");
  }
}

TEST(MonsterChoice, DeepCirclesDrawTheFiftyFirst) {
  Den den(plain_table());
  den.h.rng.seed(77);
  Rng copy = den.h.rng;
  // At circle 20 the number is draw % 50 + draw % 37 + 14, at most 14 + 49 + 36 = 99; equal states
  // afterwards show that exactly these two draws were taken.
  int fifty = copy.draw() % 50;
  int second = copy.draw() % 37;
  EXPECT_EQ(choose_monster_number(den.g, 20, false), fifty + second + 14);
  EXPECT_EQ(den.h.rng.state(), copy.state());
}

TEST(EncounterCircle, ByDistanceOrTheValarsLevel) {
  struct Case {
    bool valar;
    int level, x, y;
    std::int32_t circle;
  } cases[] = {
      {false, 1, 124, 0, 1}, {false, 1, 0, 250, 3}, {false, 1, -300, 400, 5},
      {true, 500, 0, 0, 100}, {true, 3, 0, 0, 1},  // a circle of 0 is taken as 1
  };
  Den den(plain_table());
  // The plain cases at (124, 0), (0, 250) and (-300, 400) give circles 1, 3 and 5; for a Valar
  // only the level counts, and level 500 gives 100.
  for (const auto& c : cases) {
    CharacterRecord r = make_character("HERO", c.level, c.valar ? 99 : 2);
    r.x = c.x;
    r.y = c.y;
    den.g.play.is_valar = c.valar;
    EXPECT_EQ(encounter_circle(den.g, r), c.circle) << c.level << " at " << c.x << "," << c.y;
  }
}

TEST(PrepareMonster, ScaledByCircleAndLimitedToTheFile) {
  MonsterTable t = plain_table();
  // Multiplied by 5 at circle 5, both figures pass the 32-bit maximum.
  t[7].hits = 2'000'000'000;
  t[7].brains = 2'000'000'000;
  Den den(t);
  CharacterRecord r = make_character("HERO");

  // At circle 3 strength is scaled by (3 + 1) / 2 = 2, while brains, hits and experience are
  // multiplied by 3: 10 to 20, 20 to 60, 30 to 90, 100 to 300.
  MonsterRecord m = prepare_monster(den.g, r, 3, 3);
  EXPECT_EQ(m.name, "Beast 3");
  EXPECT_FLOAT_EQ(m.strength, 20.0f);  // × (c + 1) / 2
  EXPECT_EQ(m.brains, 60);
  EXPECT_EQ(m.hits, 90);
  EXPECT_DOUBLE_EQ(m.experience, 300.0);

  // The monster number is clamped to 0..99 at both ends.
  EXPECT_EQ(prepare_monster(den.g, r, 120, 1).name, "Beast 99");
  EXPECT_EQ(prepare_monster(den.g, r, -5, 1).name, "Beast 0");

  // Scaled hits and brains stop at 32 bits instead of wrapping.
  m = prepare_monster(den.g, r, 7, 5);
  EXPECT_EQ(m.hits, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(m.brains, std::numeric_limits<std::int32_t>::max());

  // A blind character is shown a generic name, whatever the monster.
  r.blind = true;
  EXPECT_EQ(prepare_monster(den.g, r, 3, 1).name, "a monster");
}

TEST(PrepareMonster, RandomMonsterMetByAKingKeepsItsRandomFigures) {
  MonsterTable t = plain_table();
  t[20] = {"Shapeless Thing", 50, 40, 30, 80, 200, 9, 2, 5};
  Den den(t);
  den.h.rng.seed(1234);
  Rng copy = den.h.rng;
  double cut[6];
  // Six draws, each turned into a fraction from 0.00 to 0.99, cut the random monster's strength,
  // brains, quickness, hits, experience and treasure type in that order.
  for (double& p : cut) p = (copy.draw() % 100) / 100.0;

  CharacterRecord king = make_character("HERO", 50, 12);
  // Circle 2 then scales the cut figures: strength by 1.5, brains, hits and experience by 2,
  // quickness and treasure type not at all.
  MonsterRecord m = prepare_monster(den.g, king, 20, 2);
  EXPECT_EQ(m.name, "Shapeless Thing");
  EXPECT_FLOAT_EQ(m.strength, static_cast<float>(static_cast<float>(50 * cut[0]) * 1.5));
  EXPECT_EQ(m.brains, static_cast<int>(40 * cut[1]) * 2);
  EXPECT_FLOAT_EQ(m.quickness, static_cast<float>(30 * cut[2]));
  EXPECT_EQ(m.hits, static_cast<int>(80 * cut[3]) * 2);
  EXPECT_DOUBLE_EQ(m.experience, 200 * cut[4] * 2);
  EXPECT_EQ(m.treasure_type, static_cast<int>(9 * cut[5]));
  EXPECT_EQ(m.special_type, 2);
  EXPECT_EQ(den.h.rng.state(), copy.state());
}

TEST(PrepareMonster, RandomMonsterBecomesMorgothForTheGreat) {
  MonsterTable t = plain_table();
  t[20] = {"Shapeless Thing", 50, 40, 30, 80, 200, 9, 2, 5};
  struct Case {
    int type;
    std::int32_t max_energy;
    std::uint32_t shield;
    std::int32_t strength;
    double quick_factor;     // × effective quickness
    std::int32_t hits;
  } cases[] = {
      {21, 500, 100, 40, 1.1, 1200},  // Council: 30 times the strength in hits
      {90, 500, 0, 40, 2.1, 1200},    // an Ex-Valar is quicker still
      // Energy and shield beyond 32 bits are summed whole; hits stop at 32 bits.
      {99, 2'000'000'000, 4'000'000'000u, 2'000'000'000, 1.1, std::numeric_limits<std::int32_t>::max()},
  };
  for (const auto& c : cases) {
    Den den(t);
    den.h.rng.seed(99);
    den.g.play.effective_quickness = 40;
    Rng copy = den.h.rng;
    // Morgoth replaces the random monster only after its six cuts, so p1 and p2 are the seventh
    // and eighth draws.
    for (int i = 0; i < 6; ++i) copy.draw();  // the random monster's own cuts come first
    double p1 = (copy.draw() % 100) / 100.0, p2 = (copy.draw() % 100) / 100.0;
    CharacterRecord r = make_character("HERO", 1000, c.type);
    r.max_energy = c.max_energy;
    r.shield = c.shield;
    r.strength = c.strength;
    r.brains = 321;

    // Morgoth's strength splits energy plus shield over p1 / 1.4 and p2 / 1.5, his brains are the
    // player's, and his hits are 30 times the player's strength, e.g. 40 gives 1200.
    MonsterRecord m = prepare_monster(den.g, r, 20, 7);
    // Summed as doubles, so 2e9 + 4e9 does not overflow.
    const double whole = double(c.max_energy) + double(c.shield);
    EXPECT_EQ(m.name, "Morgoth") << c.type;
    EXPECT_FLOAT_EQ(m.strength, static_cast<float>(whole * p1 / 1.4 + whole * p2 / 1.5)) << c.type;
    EXPECT_EQ(m.brains, 321);
    EXPECT_EQ(m.hits, c.hits) << c.type;
    EXPECT_FLOAT_EQ(m.quickness, static_cast<float>(c.quick_factor * 40)) << c.type;
    EXPECT_EQ(m.special_type, kMorgothSpecialType);
    EXPECT_EQ(m.treasure_type, 0);
    EXPECT_EQ(m.flock_percent, 0);
    EXPECT_EQ(m.experience, 0.0);
    EXPECT_EQ(den.h.rng.state(), copy.state()) << c.type;
  }
}

TEST(PrepareMonster, DisguisedMonsterTakesADrawnName) {
  MonsterTable t = plain_table();
  t[25] = {"Mimic", 13, 44, 15, 29, 135, 3, 3, 0};
  Den den(t);
  den.h.rng.seed(5);
  Rng copy = den.h.rng;
  // One draw % 100 picks the table row that lends its name; the Mimic's own figures, such as hits
  // 29, stay.
  const int disguise = copy.draw() % 100;
  CharacterRecord r = make_character("HERO");
  MonsterRecord m = prepare_monster(den.g, r, 25, 1);
  EXPECT_EQ(m.name, t[static_cast<std::size_t>(disguise)].name);
  EXPECT_EQ(m.special_type, 3);
  EXPECT_EQ(m.hits, 29);

  r.blind = true;
  EXPECT_EQ(prepare_monster(den.g, r, 25, 1).name, "a monster");
}

TEST(ReadMonster, AShortFileIsAnUnrecoverableReadError) {
  // 4990 bytes hold records 0..98 whole (98 ends at byte 4949) but only 40 bytes of record 99.
  Den den(plain_table(), 4990);
  EXPECT_EQ(read_monster(den.g, 98).name, "Beast 98");
  EXPECT_THROW(read_monster(den.g, 99), EndSession);
  EXPECT_NE(den.h.error_log().find("An unrecoverable error has occured reading " + den.g.call.paths[kMonsters] + ". (-6)"),
            std::string::npos)
      << den.h.error_log();
}

TEST(MonsterList, PagesThroughTheFileUntilStoppedOrNonStop) {
  MonsterTable t = plain_table();
  t[0] = {"Bog Wisp", 21, 64, 32, 62, 445, 3, 1, 0};
  t[99] = {"Great Ash Wyrm", 429, 624, 83, 972, 4850, 13, 0, 7};
  struct Case {
    const char* answer;
    const char* last_monster;  // the start of row 21 once the pause is answered
  } cases[] = {
      {"n\r", " 20  Beast 20"},
      {"ns\r", " 99  Great Ash Wyrm        429     624      83     972   4850    13    0      7"},
  };
  for (const auto& c : cases) {
    Den den(t);
    // "n" stops after the first page and "ns" runs to the end without stopping; the trailing space
    // answers the last pause, and keys_left confirms that every key was used.
    den.h.term.keys(c.answer).keys(" ");
    list_monsters(den.g);
    EXPECT_EQ(den.h.term.keys_left(), 0u) << c.answer;
    auto screen = den.h.local_screen();
    // Row 21 is the last row drawn: monster 20 when stopped, monster 99 when run non-stop.
    EXPECT_EQ(screen->row(21).rfind(c.last_monster, 0), 0u) << c.answer << "\n" << screen->dump();
    EXPECT_EQ(screen->cell(21, 5).fg, 7) << "rows in white";
    EXPECT_EQ(screen->row(22), "") << "the pause was answered";
  }
  // The first page as the wizard sees it.
  Den den(t);
  den.h.term.keys("n\r").keys(" ");
  list_monsters(den.g);
  // The screen as it stood when the first pause prompt appeared, before any answer.
  auto screen = den.h.local_screen_after("N, NS...");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->row(1), "  0  Bog Wisp               21      64      32      62    445     3    1      0");
  EXPECT_EQ(screen->row(2), "  1  Beast 1                10      20      12      30    100     1    0      0");
  EXPECT_EQ(screen->row(21), " 20  Beast 20               10      20      12      30    100     1    0      0");
  EXPECT_EQ(screen->row(22), "                             Continue [Y], N, NS...");
  EXPECT_EQ(screen->row(0), "  #  Name                  Str  Brains   Quick    Hits    Exp Treas Type   Flk%");
  EXPECT_TRUE(screen->cell(0, 3).bold);
  EXPECT_EQ(screen->cell(0, 3).fg, 3);
}

}  // namespace
}  // namespace tav::test
