// Treasure after a won battle: money or item, gold and gems by type and
// circle, every item of the table, curses and what saves from them, scrolls
// and their results for the battle, rings, the transporter and blessings.
// Each case arranges the generator so that its draws give what the case
// needs, and checks that exactly those draws were taken.
#include "fortune/treasure.h"

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/rule_scene.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;

// The two maxima stand for values past any real game: kU32Max is where a deep circle's gold stops
// in the finder's purse and the shield of a huge character, and kI32Max is that character's
// max_energy and the shield code it still gives.
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();

// The item choice t, drawn first.
constexpr Draw choice(int t) { return is(3, t - 1); }
// d > 0.65 finds money, otherwise an item.
constexpr Draw kItem = within(100, 0, 65);
// kMoney covers 66 to 99 and kItem covers 0 to 65, so together they split all 100 values at the
// 0.65 boundary.
constexpr Draw kMoney = within(100, 66, 99);
// A curse check that no treasure type fails (13/60 < 0.25).
constexpr Draw kClean = within(100, 25, 99);
// d < 0.33 makes a find of types 10 to 13 special.
constexpr Draw kSpecial = within(100, 0, 32);
// kOrdinary covers 33 to 99, the values kSpecial leaves out, so a type 10 to 13 find goes the
// ordinary way.
constexpr Draw kOrdinary = within(100, 33, 99);

// A character in mid-career: level 20, a Cleric (type 2), wounded, nothing found yet.
CharacterRecord hero() {
  // Several expectations below rest on these numbers: strength 100 feeds the ten-fold scroll,
  // shield 10 is beaten by the +27 shield, and energy 400 below max_energy 1000 lets a rest show
  // up.
  CharacterRecord r = make_character("ARTHUR", 20, 2);
  r.max_energy = 1000;
  r.shield = 10;
  r.energy = 400;
  r.strength = 100;
  return r;
}

// One find in a fresh game: door used directly with colour on, a GOLD file
// only when a case writes one.
struct Scene : RuleScene {
  // Each Scene starts from a fresh hero(). Cases change r before find, so a comparison with hero()
  // shows that nothing changed.
  CharacterRecord r = hero();

  // Runs find_treasure with the draws arranged and the keys typed.
  std::int32_t find(int tt, std::int32_t circle, const std::vector<Draw>& draws, std::string_view keys) {
    // play queues the draws and the keys and runs the call. The lambda captures result by
    // reference so that the return value outlives play.
    std::int32_t result = 0;
    play(draws, keys, [&] { result = find_treasure(h.game, r, tt, circle); });
    return result;
  }

  // The screen is taken from the local terminal, which is where find_treasure writes.
  std::unique_ptr<VtermScreen> screen() const { return h.local_screen(); }

  // The gold pool's count; nothing when the file is missing.
  std::optional<std::int32_t> pool() const {
    // A missing file and a file of the wrong size both read as nothing, so a case can tell "no
    // pool" apart from a pool of 0.
    if (!fs::exists(h.data("GOLD"))) return std::nullopt;
    std::string b = read_bytes(h.data("GOLD"));
    if (b.size() != 4) return std::nullopt;
    // The four bytes are read little-endian. Only the top byte goes through uint32_t, because a
    // byte of 0x80 or more shifted by 24 would reach the sign bit of the int it is promoted to.
    // For example, bytes 07 00 00 00 read as 7.
    return static_cast<std::int32_t>(static_cast<std::uint8_t>(b[0]) | static_cast<std::uint8_t>(b[1]) << 8 |
                                     static_cast<std::uint8_t>(b[2]) << 16 |
                                     static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[3])) << 24);
  }
  // This is the inverse of pool(): it writes the low byte first, and each char cast keeps only the
  // low 8 bits of its shift. For example, 1000 is written as E8 03 00 00.
  void set_pool(std::int32_t gold) const {
    auto u = static_cast<std::uint32_t>(gold);
    write_bytes(h.data("GOLD"), std::string{static_cast<char>(u), static_cast<char>(u >> 8),
                                            static_cast<char>(u >> 16), static_cast<char>(u >> 24)});
  }
};

// This question appears on row 4 for every item find. EachItemOfTheTable falls back to it when a
// case's row4 is nullptr.
constexpr const char* kInspect = "You have found some treasure.  Do you want to inspect it?";

// ---------------------------------------------------------------- what is found

TEST(FindTreasure, TypesBelowOneFindNothingAndDrawNothing) {
  // The types are 0, a negative value and the int16 minimum. find_treasure is called directly with
  // no draws queued. The test checks that the seeded state 77 is untouched, which proves that
  // nothing was drawn.
  for (int tt : {0, -3, -32768}) {
    Scene s;
    s.h.rng.seed(77);
    CharacterRecord before = s.r;
    EXPECT_EQ(find_treasure(s.h.game, s.r, tt, 5), -2) << tt;
    EXPECT_EQ(s.h.rng.state(), 77u) << tt;
    EXPECT_EQ(differences(s.r, before), "") << tt;
    EXPECT_EQ(s.h.term.local_out, "") << tt;
  }
}

// This is the boundary between item and money. The first draw is the item choice, left as any
// because neither outcome reads it.
TEST(FindTreasure, ADrawOfSixtyFiveHundredthsFindsAnItemAndSixtySixMoney) {
  struct Case {
    int d;
    const char* row4;
  } cases[] = {
      {65, kInspect},
      {66, "You have found 70 gold pieces.  Do you want to pick them up?"},
  };
  for (const Case& c : cases) {
    Scene s;
    // The second draw is d in hundredths: 65 gives an item and 66 gives money.
    std::vector<Draw> draws = {any, is(100, c.d)};
    if (c.d == 66) draws.push_back(is(7, 0));  // the amount of gold
    // "N" refuses the find, so the record must match hero() afterwards.
    EXPECT_EQ(s.find(7, 2, draws, "N"), -2);
    auto screen = s.screen();
    EXPECT_EQ(screen->row(4), c.row4) << c.d;
    EXPECT_TRUE(s.h.game.screen.message_shown && s.h.game.screen.redraw_menu);
    EXPECT_EQ(differences(s.r, hero()), "") << "a refused find changes nothing";
  }
}

// When the finder picks up gold, the pool gets a tenth cut down to a whole number and the finder
// keeps the rest. For example, 490 gives 49 to the pool (1000 becomes 1049) and 441 to the finder.
// With no GOLD file, 70 creates a pool of 7.
TEST(FindTreasure, GoldGoesNineTenthsToTheFinderAndATenthToThePool) {
  struct Case {
    const char* what;
    int tt;
    std::int32_t circle;
    std::vector<Draw> draws;
    const char* keys;
    const char* row4;
    std::uint32_t gold, gems;
    // pool_before nullopt means no GOLD file is written. pool_after nullopt means the file must
    // still be missing, as when gold is left lying or gems are found.
    std::optional<std::int32_t> pool_before, pool_after;
  } cases[] = {
      {"type 7, circle 2, least", 7, 2, {any, kMoney, is(7, 0), kClean}, "Y",
       "You have found 70 gold pieces.  Do you want to pick them up?", 63, 0, std::nullopt, 7},
      {"type 7, circle 2, most", 7, 2, {any, kMoney, is(7, 6), kClean}, "Y",
       "You have found 490 gold pieces.  Do you want to pick them up?", 441, 0, 1000, 1049},
      {"left lying", 7, 2, {any, kMoney, is(7, 6)}, "N",
       "You have found 490 gold pieces.  Do you want to pick them up?", 0, 0, std::nullopt, std::nullopt},
      {"a deep circle: counted wide, stored full", 7, 20'000'000, {any, kMoney, is(7, 6), kClean}, "Y",
       "You have found 8399999650 gold pieces.  Do you want to pick them up?", kU32Max, 0, 5, 839'999'970},
      {"type 8, circle 5: always one gem", 8, 5, {any, kMoney, any, kClean}, "Y",
       "You have discovered 1 gems!  Will you pick them up?", 0, 1, std::nullopt, std::nullopt},
      {"type 13, circle 3", 13, 3, {any, kMoney, is(6, 5), kClean}, "Y",
       "You have discovered 16 gems!  Will you pick them up?", 0, 16, std::nullopt, std::nullopt},
  };
  // In the deep-circle case, 8,399,999,650 exceeds uint32, so the finder's gold stays at kU32Max.
  // The pool still gets the full tenth: 5 + 839,999,965 = 839,999,970.
  for (const Case& c : cases) {
    Scene s;
    // The pool is written before find so that the tenth adds to an existing count.
    if (c.pool_before) s.set_pool(*c.pool_before);
    EXPECT_EQ(s.find(c.tt, c.circle, c.draws, c.keys), -2) << c.what;
    EXPECT_EQ(s.screen()->row(4), c.row4) << c.what;
    EXPECT_EQ(s.r.gold, c.gold) << c.what;
    EXPECT_EQ(s.r.gems, c.gems) << c.what;
    EXPECT_EQ(s.pool(), c.pool_after) << c.what;
  }
}

// Beyond the item table the money draw still finds gems; an item is nothing,
// though its curse check still runs.
TEST(FindTreasure, TypesAboveThirteenFindGemsOrNothing) {
  // Here gems and amulets are the expected final counts. The amulet set below is spent only in the
  // two cursed cases.
  struct Case {
    const char* what;
    int tt;
    std::vector<Draw> draws;
    const char* keys;
    const char* row4;
    const char* row5;
    std::uint32_t gems, amulets;
  } cases[] = {
      {"type 14, circle 3: gems", 14, {any, kMoney, is(7, 6), within(100, 24, 99)}, "Y",
       "You have discovered 22 gems!  Will you pick them up?", "", 22, 1},
      {"type 32767: the widest gems", 32767, {any, kMoney, is(32760, 5), within(100, 0, 99)}, "Y",
       "You have discovered 81901 gems!  Will you pick them up?", "They were cursed!  But your amulet saved you!",
       0, 0},
      {"type 14, an item: nothing", 14, {any, kItem, within(100, 24, 99)}, "Y", kInspect, "", 0, 1},
      {"type 14, an item: cursed", 14, {any, kItem, within(100, 0, 23)}, "Y", kInspect,
       "It was cursed!  But your amulet saved you!", 0, 0},
  };
  // The curse draws here fit a limit of tt/60. For type 14 that is about 0.233, so 23 curses and
  // 24 does not. For type 32767 the limit is above 1, so every d from 0 to 99 curses.
  for (const Case& c : cases) {
    Scene s;
    // One amulet gives each curse something to take, so a curse shows as amulets going from 1 to 0
    // rather than a loss of energy.
    s.r.amulets = 1;
    CharacterRecord want = s.r;
    want.gems = c.gems;
    want.amulets = static_cast<std::uint16_t>(c.amulets);
    EXPECT_EQ(s.find(c.tt, 3, c.draws, c.keys), -2) << c.what;
    auto screen = s.screen();
    EXPECT_EQ(screen->row(4), c.row4) << c.what;
    EXPECT_EQ(screen->row(5), c.row5) << c.what;
    EXPECT_EQ(differences(s.r, want), "") << c.what;
  }
}

// Every item of the table: the find's texts and exactly what it changes.
TEST(FindTreasure, EachItemOfTheTable) {
  // Each case gives its item choice t and the type tt. The loop puts choice(t) and kItem in front
  // of the case's own draws and puts "Y" in front of its keys.
  struct Case {
    const char* what;
    int tt, t;
    std::int32_t circle;
    std::vector<Draw> draws;  // after the choice and the item draw
    const char* keys;         // after the "Y" that inspects
    const char* row4;         // nullptr: the inspection question stays
    const char* row5;
    // prepare changes the finder before the find, and expect changes the copy that the result must
    // equal. Either may be nullptr when no change is needed.
    void (*prepare)(CharacterRecord&);
    void (*expect)(CharacterRecord&);
  } cases[] = {
      {"power booster", 1, 1, 3, {kClean, is(3, 2)}, "", nullptr, "You've discovered a +72 power booster!",
       nullptr, [](CharacterRecord& r) { r.mana += 72; }},
      {"druid", 1, 2, 3, {kClean, is(200, 123)}, "", nullptr,
       "You have encountered a druid who gave you 1323 experience points.", nullptr,
       [](CharacterRecord& r) { r.experience += 1323; }},
      {"holy orb", 1, 3, 3, {kClean}, "", nullptr, "You have found a holy orb.",
       [](CharacterRecord& r) { r.sin = 1.5f; }, [](CharacterRecord& r) { r.sin = 1.25f; }},
      {"no holy orb without sins: drawn again", 1, 3, 3, {kClean, is(2, 1), is(200, 7)}, "", nullptr,
       "You have encountered a druid who gave you 1207 experience points.", nullptr,
       [](CharacterRecord& r) { r.experience += 1207; }},
      {"amulet", 2, 1, 3, {kClean}, "", nullptr, "You have found an amulet.", nullptr,
       [](CharacterRecord& r) { r.amulets = 1; }},
      {"holy water", 2, 2, 3, {kClean}, "", nullptr, "You've found some holy water!", nullptr,
       [](CharacterRecord& r) { r.holy_water = 1; }},
      {"hermit", 2, 3, 3, {kClean}, "", nullptr, "You've met a hermit who gave you 36 mana!",
       [](CharacterRecord& r) { r.sin = 2; },
       [](CharacterRecord& r) {
         // This hermit case starts at sin 2 and ends at 1.5, and adds the 36 mana shown.
         r.sin = 1.5f;
         r.mana += 36;
       }},
      {"full mana: drawn again", 2, 3, 3, {kClean, is(2, 0)}, "", nullptr, "You have found an amulet.",
       [](CharacterRecord& r) { r.mana = 15 * 20 + 5000; }, [](CharacterRecord& r) { r.amulets = 1; }},
      {"shield", 3, 1, 3, {kClean, is(30, 20)}, "", nullptr, "You've found a +27 shield!", nullptr,
       [](CharacterRecord& r) { r.shield = 27; }},
      {"virgin kept", 3, 2, 3, {kClean}, "Y", "You have rescued a virgin.  Will you be honorable?", "", nullptr,
       [](CharacterRecord& r) { r.virgin = true; }},
      {"virgin dishonoured", 3, 2, 3, {kClean}, "N", "You have rescued a virgin.  Will you be honorable?",
       "You gained 6000 experience points, but increased your sins by 1!", nullptr,
       [](CharacterRecord& r) {
         // A dishonoured virgin takes sin from 0 to 1 and adds the 6000 experience shown.
         r.experience += 6000;
         r.sin = 1;
       }},
      {"athelas", 3, 3, 3, {kClean}, "", nullptr, "You've discovered some athelas!", nullptr,
       [](CharacterRecord& r) { r.poison = -1; }},
      {"no athelas for the cured (a fresh d < |poison| / 5): drawn again", 3, 3, 3,
       {kClean, within(100, 0, 19), is(2, 0), is(30, 0)}, "", nullptr,
       "You've found a +7 shield!  But you already have something better.",
       [](CharacterRecord& r) { r.poison = -1; }, nullptr},
      {"athelas for the cured when the fresh d says so", 3, 3, 3, {within(100, 5, 19), within(100, 20, 99)}, "",
       nullptr, "You've discovered some athelas!", [](CharacterRecord& r) { r.poison = -1; },
       [](CharacterRecord& r) { r.poison = -2; }},
      {"dagger", 5, 1, 3, {kClean, is(3, 2)}, "", nullptr, "You've discovered a +15 dagger.", nullptr,
       [](CharacterRecord& r) { r.sword = 15; }},
      {"armour", 5, 2, 3, {kClean, is(3, 1)}, "", nullptr, "You have found some +178 armour!", nullptr,
       [](CharacterRecord& r) { r.shield = 178; }},
      {"tablet", 5, 3, 3, {kClean}, "", nullptr, "You've found a tablet that increased your brains by 13.",
       nullptr, [](CharacterRecord& r) { r.brains += 13; }},
      {"priest", 6, 1, 3, {kClean}, "", "You've found a priest who took away half your sins, rested you, and",
       "gave you 72 mana and increased your brain by 3", [](CharacterRecord& r) { r.sin = 3; },
       [](CharacterRecord& r) {
         // The priest leaves energy at 1010, the same value a blessing gives this hero with
         // max_energy 1000.
         r.energy = 1010;
         r.sin = 1.5f;
         r.mana += 72;
         r.brains += 3;
       }},
      {"Robin Hood in circle 2 shows 2 but gives 1", 6, 2, 2, {kClean}, "",
       "You have come upon Robin Hood and he increased you shields by 4 and", "increased your strength by 2.",
       nullptr,
       [](CharacterRecord& r) {
         // The text shows strength raised by 2, but the record gains only 1. The case name states
         // this gap on purpose.
         r.shield += 4;
         r.strength += 1;
       }},
      {"axe", 6, 3, 3, {kClean, is(3, 2)}, "", nullptr, "You have found a +13 axe!", nullptr,
       [](CharacterRecord& r) { r.sword = 13; }},
      {"charm", 7, 1, 3, {kClean}, "", nullptr, "You've discovered a charm!", nullptr,
       [](CharacterRecord& r) { r.charms = 1; }},
      {"Merlyn", 7, 2, 3, {kClean}, "",
       "You've encountered Merlyn and had your brain increased by 8, magic by 6,", "and gave you 30 mana!",
       nullptr,
       [](CharacterRecord& r) {
         r.brains += 8;
         r.magic_level += 6;
         r.mana += 30;
       }},
      {"war hammer", 7, 3, 3, {kClean, is(3, 2)}, "", nullptr, "You have found a +27 war hammer!", nullptr,
       [](CharacterRecord& r) { r.sword = 27; }},
      {"healing potion", 8, 1, 3, {kClean}, "", nullptr, "You have found a healing potion.", nullptr,
       [](CharacterRecord& r) { r.poison = -2; }},
      {"no potion for the cured: drawn again from 2 and 3", 8, 1, 3,
       {kClean, within(100, 0, 19), is(2, 1), is(3, 1)}, "", nullptr, "You've found a +45 sword!",
       [](CharacterRecord& r) { r.poison = -1; }, [](CharacterRecord& r) { r.sword = 45; }},
      {"a potion for the cured when the fresh d says so", 8, 1, 3, {within(100, 14, 19), within(100, 20, 99)}, "",
       nullptr, "You have found a healing potion.", [](CharacterRecord& r) { r.poison = -1; },
       [](CharacterRecord& r) { r.poison = -3; }},
      {"sword", 8, 3, 3, {kClean, is(3, 1)}, "", nullptr, "You've found a +45 sword!", nullptr,
       [](CharacterRecord& r) { r.sword = 45; }},
      {"crown", 9, 1, 3, {kClean}, "", nullptr, "You have found a golden crown!", nullptr,
       [](CharacterRecord& r) { r.crowns = 1; }},
      {"a crown too many for the level: the blessing", 9, 1, 3, {kClean}, "", nullptr, "You've been blessed!",
       [](CharacterRecord& r) { r.crowns = 1; },
       [](CharacterRecord& r) {
         // This case starts with crowns at 1. A second crown becomes the blessing, which gives
         // energy 1010 and 300 more mana, and crowns stays at 1.
         r.blessed = true;
         r.energy = 1010;
         r.mana += 300;
       }},
      {"quicksilver", 9, 3, 40, {kClean, is(40, 39)}, "", nullptr, "You have discovered some +13 quicksilver!",
       nullptr, [](CharacterRecord& r) { r.quicksilver = 13; }},
      {"elven boots", 10, 1, 3, {kClean, kSpecial}, "", nullptr, "You've found a pair of elven boots!",
       [](CharacterRecord& r) { r.quickness = 30; }, [](CharacterRecord& r) { r.quickness = 32; }},
      {"the palantir", 11, 2, 3, {kClean, kSpecial}, "", nullptr, "You've acquired Saruman's palantir.", nullptr,
       [](CharacterRecord& r) { r.palantir = true; }},
      {"type 13 without a special find is type 9", 13, 3, 3, {kClean, kOrdinary, is(3, 2)}, "", nullptr,
       "You have discovered some +6 quicksilver!", nullptr, [](CharacterRecord& r) { r.quicksilver = 6; }},
  };
  // Each case gets a new Scene, because prepare and the find change s.r.
  for (const Case& c : cases) {
    Scene s;
    if (c.prepare) c.prepare(s.r);
    CharacterRecord want = s.r;
    if (c.expect) c.expect(want);
    // The choice comes first and kItem second, as every item find draws them. The curse check and
    // any redraws follow from the case.
    std::vector<Draw> draws = {choice(c.t), kItem};
    draws.insert(draws.end(), c.draws.begin(), c.draws.end());
    // Every item case expects -2, which here means the find gives the coming battle nothing.
    EXPECT_EQ(s.find(c.tt, c.circle, draws, std::string("Y") + c.keys), -2) << c.what;
    auto screen = s.screen();
    EXPECT_EQ(screen->row(4), c.row4 ? c.row4 : kInspect) << c.what;
    EXPECT_EQ(screen->row(5), c.row5) << c.what;
    EXPECT_EQ(differences(s.r, want), "") << c.what;
  }
}

// A sword as good as the old one replaces it, and a smaller one is refused. The cursor shows the
// difference: after a replacement it sits at column 25, just past the 25-character message. The
// longer refusal message ends with the cursor at the start of row 6.
TEST(FindTreasure, ASwordAsGoodReplacesTheOldOneAndASmallerOneIsLeft) {
  struct Case {
    std::uint32_t sword, after;
    const char* row5;
    int cursor_row, cursor_col;
  } cases[] = {
      {40, 41, "You've found a +41 sword!", 5, 25},
      {41, 41, "You've found a +41 sword!", 5, 25},
      {42, 42, "You've found a +41 sword!  But you already have something better.", 6, 0},
  };
  for (const Case& c : cases) {
    Scene s;
    s.r.sword = c.sword;
    // The found sword is +41 in all three cases. Only the sword already held, 40, 41 or 42,
    // changes the outcome.
    s.find(8, 2, {choice(3), kItem, kClean, is(2, 0)}, "Y");  // trunc(3 × 0 + 2 / 1.2 + 40)
    auto screen = s.screen();
    EXPECT_EQ(screen->row(5), c.row5) << c.sword;
    EXPECT_EQ(screen->cursor_row(), c.cursor_row) << c.sword;
    EXPECT_EQ(screen->cursor_col(), c.cursor_col) << c.sword;
    EXPECT_EQ(s.r.sword, c.after) << c.sword;
  }
}

// Quicksilver at 99 makes t=3 draw again from two values. is(2, 0) gives the crown (t=1) and is(2,
// 1) gives the blessing (t=2).
TEST(FindTreasure, QuicksilverAtNinetyNineIsNeverFoundAgain) {
  struct Case {
    int redraw;  // t drawn again: 1 or 2
    const char* row5;
  } cases[] = {
      {0, "You have found a golden crown!"},
      {1, "You've been blessed!"},
  };
  for (const Case& c : cases) {
    Scene s;
    s.r.quicksilver = 99;
    s.find(9, 3, {choice(3), kItem, kClean, is(2, c.redraw)}, "Y");
    EXPECT_EQ(s.screen()->row(5), c.row5);
    EXPECT_EQ(s.r.quicksilver, 99);
  }
  // At 98 there is no redraw: is(3, 2) gives +6, which is less than 98, so the find is refused and
  // 98 stays.
  Scene s;  // one less, and the same first choice finds quicksilver
  s.r.quicksilver = 98;
  s.find(9, 3, {choice(3), kItem, kClean, is(3, 2)}, "Y");
  EXPECT_EQ(s.screen()->row(5), "You have discovered some +6 quicksilver!  But you already have something better.");
  EXPECT_EQ(s.r.quicksilver, 98);
}

// The blessing removes one life down to a floor of 0, takes sin from 1.5 to 0.5, sets energy to
// 1010 and adds 300 mana.
TEST(FindTreasure, ABlessingGivesBackOneResurrection) {
  struct Case {
    std::int16_t lives, after;
  } cases[] = {{3, 2}, {2, 1}, {1, 0}, {0, 0}};
  // choice(2) for type 9 is the blessing itself, with no crown needed, as in the quicksilver
  // redraw.
  for (const Case& c : cases) {
    Scene s;
    s.r.lives = c.lives;
    s.r.sin = 1.5f;
    CharacterRecord want = s.r;
    want.lives = c.after;
    want.blessed = true;
    want.sin = 0.5f;
    want.energy = 1010;
    want.mana += 300;
    s.find(9, 3, {choice(2), kItem, kClean}, "Y");
    EXPECT_EQ(s.screen()->row(5), "You've been blessed!");
    EXPECT_EQ(differences(s.r, want), "") << c.lives;
  }
}

// The keys are: "Y" to inspect, "Y" to enter, x, y, then "Y" to confirm. Each coordinate is
// clamped to ±1,100,000, so 2,000,000, -99,999,999,999 (past int32) and -1,100,001 all end on the
// limit. "Q" quits and "N" declines, and either leaves the starting 13, 7.
TEST(FindTreasure, TheTransporterGoesNoFartherThanOneMillionOneHundredThousand) {
  struct Case {
    const char* keys;
    std::int32_t x, y;
  } cases[] = {
      {"YY2000000\r-5\rY", 1'100'000, -5},
      {"YY-99999999999\r1100000\rY", -1'100'000, 1'100'000},
      {"YY40\r-1100001\rY", 40, -1'100'000},
      {"YY5\r5\rQ", 13, 7},  // quit: nothing moves
      {"YN", 13, 7},         // not entered
  };
  for (const Case& c : cases) {
    Scene s;
    s.r.x = 13;
    s.r.y = 7;
    s.find(8, 4, {choice(2), kItem, kClean}, c.keys);
    EXPECT_EQ(s.screen()->row(4), "You have discovered a transporter.  Do you wish to go in?") << c.keys;
    EXPECT_EQ(s.r.x, c.x) << c.keys;
    EXPECT_EQ(s.r.y, c.y) << c.keys;
  }
}

// Each ring case sets the finder's type, the ring already worn and the charms, and then lists the
// kind and duration of the ring worn afterwards. "Left lying" leaves both at 0.
TEST(FindTreasure, RingsByRankClassAndCharm) {
  struct Case {
    const char* what;
    int tt;
    std::int16_t type, ring_type;
    std::uint16_t charms;
    std::vector<Draw> draws;  // after the special-find draw
    const char* keys;
    std::int16_t kind, duration;  // worn afterwards
    std::uint16_t charms_after;
    const char* row5;
  } cases[] = {
      {"a ringless finder of type 12: fading ring", 12, 2, 0, 0, {within(100, 0, 79)}, "Y", 2, 15, 0, ""},
      {"or one that turns cursed, longer by class", 13, 5, 0, 0, {within(100, 80, 99), is(5, 3)}, "Y", 1, 38, 0,
       ""},
      {"a charm saves from that one", 13, 5, 0, 2, {within(100, 80, 99), is(5, 3)}, "Y", 0, 38, 1,
       "It was cursed but your charm saved you!"},
      {"a ring worn already: a lasting ring", 12, 2, 2, 0, {within(100, 91, 99)}, "Y", 3, 0, 0, ""},
      {"type 11 with the palantir: a king counts as his class", 11, 16, 0, 0, {within(100, 0, 90), is(5, 4)},
       "Y", 4, 59, 0, ""},
      {"a Council member counts as his class", 12, 23, 0, 0, {within(100, 0, 90), is(5, 0)}, "Y", 4, 35, 0, ""},
      {"the Valar has no class bonus", 13, 99, 0, 1, {within(100, 0, 90), is(5, 1)}, "Y", 0, 16, 0,
       "It was cursed but your charm saved you!"},
      {"left lying", 12, 2, 0, 0, {within(100, 0, 79)}, "N", 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    Scene s;
    s.r.type = c.type;
    s.r.ring_type = c.ring_type;
    s.r.charms = c.charms;
    // The palantir is set for every case because the type 11 case depends on it. The other cases
    // must give the same result with it.
    s.r.palantir = true;
    // A ring is a special find of types 11 to 13, so the item draw, a clean curse check and
    // kSpecial come before the ring's own draws.
    std::vector<Draw> draws = {any, kItem, kClean, kSpecial};
    draws.insert(draws.end(), c.draws.begin(), c.draws.end());
    s.find(c.tt, 3, draws, std::string("Y") + c.keys);
    auto screen = s.screen();
    EXPECT_EQ(screen->row(4), "You've discovered a ring.  Will you pick it up?") << c.what;
    EXPECT_EQ(screen->row(5), c.row5) << c.what;
    EXPECT_EQ(s.r.ring_type, c.kind) << c.what;
    EXPECT_EQ(s.r.ring_duration, c.duration) << c.what;
    EXPECT_EQ(s.r.charms, c.charms_after) << c.what;
  }
}

// ---------------------------------------------------------------- curses

TEST(FindTreasure, ACurseCostsAnAmuletElseACharmElseEnergyAndPoison) {
  // The cases fix the order of what is spent on a curse. With both an amulet and a charm, only the
  // amulet is spent. Without either, energy falls from 400 to 101 and poison becomes 0.25.
  struct Case {
    const char* what;
    int tt;
    std::vector<Draw> draws;
    std::uint16_t amulets, charms;
    const char* row5;
    void (*expect)(CharacterRecord&);
  } cases[] = {
      {"cursed gold, an amulet", 7, {any, kMoney, any, within(100, 0, 11)}, 1, 1,
       "They were cursed!  But your amulet saved you!", [](CharacterRecord& r) { r.amulets = 0; }},
      {"cursed gold, a charm", 7, {any, kMoney, any, within(100, 0, 11)}, 0, 1,
       "They were cursed!  But your charm saved you!", [](CharacterRecord& r) { r.charms = 0; }},
      {"cursed gems, neither", 9, {any, kMoney, any, within(100, 0, 14)}, 0, 0, "They were cursed!",
       [](CharacterRecord& r) {
         r.energy = 101;
         r.poison = 0.25f;
       }},
      {"cursed item, neither", 5, {any, kItem, within(100, 0, 8)}, 0, 0, "It was cursed!",
       [](CharacterRecord& r) {
         r.energy = 101;
         r.poison = 0.25f;
       }},
  };
  // The curse draws (11, 11, 14, 8) sit just under tt/60 for types 7, 9 and 5, so each find is
  // cursed.
  for (const Case& c : cases) {
    Scene s;
    s.r.amulets = c.amulets;
    s.r.charms = c.charms;
    CharacterRecord want = s.r;
    c.expect(want);
    EXPECT_EQ(s.find(c.tt, 2, c.draws, "Y"), -2) << c.what;
    auto screen = s.screen();
    EXPECT_EQ(screen->row(5), c.row5) << c.what;
    // The curse text starts at column 0 of row 5. Its attributes are checked there: blink, bold
    // and colour 1.
    Cell curse = screen->cell(5, 0);
    EXPECT_TRUE(curse.blink && curse.bold && curse.fg == 1) << c.what << ": blinking bright red";
    // Only the saving cases contain "But". A negative result means the word is absent, so the
    // check of the "But" colours is skipped.
    int saved = screen->find(5, "But");
    if (saved >= 0) {
      Cell but = screen->cell(5, saved);
      EXPECT_TRUE(!but.blink && but.bold && but.fg == 3) << c.what << ": bright yellow";
    }
    EXPECT_EQ(differences(s.r, want), "") << c.what;
    // Cursed gold takes nothing to the pool, so no GOLD file is created.
    EXPECT_EQ(s.pool(), std::nullopt) << c.what << ": nothing reaches the pool";
  }
}

// ---------------------------------------------------------------- scrolls

// Scrolls are never cursed by the curse check (each case draws d = 0, which
// curses any other find): only the sixth kind is.
TEST(FindTreasure, ScrollsAndWhatTheyTellTheBattle) {
  // The result of find carries the scroll's effect to the battle. A shield gives a negative code,
  // invisibility and strength give -1, nothing gives -2, and a pick gives the monster number.
  struct Case {
    const char* what;
    int kind;
    std::vector<Draw> draws;  // after the kind
    const char* keys;         // after "YY"
    std::int32_t result;
    const char* row4;         // nullptr: the scroll's question stays
    const char* row5;
    void (*prepare)(CharacterRecord&);
    void (*expect)(CharacterRecord&);
    // These are game.play values, not record fields. They are checked because strength and
    // invisibility act through them, not through the finder.
    std::int32_t quickness, strength;  // the effective values for the next monster
  } cases[] = {
      {"shield", 1, {is(3000, 123)}, " ", -(6262 + 123 + 100), nullptr,
       "It throws up a shield against your next monster.", nullptr, nullptr, 0, 0},
      {"shield of a huge character: still a shield code", 1, {is(3000, 123)}, " ", -kI32Max, nullptr,
       "It throws up a shield against your next monster.",
       [](CharacterRecord& r) {
         // With max_energy and shield at their maxima, the shield code still comes out as
         // -kI32Max, a shield code, not a wrap into another range.
         r.max_energy = kI32Max;
         r.shield = kU32Max;
       },
       nullptr, 0, 0},
      {"shield of a drained character: never -2, -1 or a monster", 1, {is(3000, 123)}, " ", -3, nullptr,
       "It throws up a shield against your next monster.", [](CharacterRecord& r) { r.max_energy = -2'000'000; },
       nullptr, 0, 0},
      {"invisibility", 2, {}, " ", -1, nullptr, "It makes you invisible to your next monster.", nullptr, nullptr,
       1'000'000, 0},
      {"ten-fold strength, less the poison loss", 3, {}, " ", -1, nullptr,
       "It increases your strength ten fold to fight your next monster",
       [](CharacterRecord& r) {
         // 1150 matches (100 strength − 5 + 20 sword) × 10.
         r.poison = 1;  // loses 100 × 1 / 20 = 5
         r.sword = 20;
       },
       nullptr, 0, 1150},
      {"general knowledge", 4, {is(3, 2), is(3, 1)}, "", -2,
       "It is a general knowledge scroll that increased you brains by 4", "and your magic by 1!", nullptr,
       [](CharacterRecord& r) {
         r.brains += 4;
         r.magic_level += 1;
       },
       0, 0},
      {"pick 42", 5, {}, "42\r", 42, nullptr, "It tells you how to pick your next monster.  Which monster [0-99]? 42",
       nullptr, nullptr, 0, 0},
      {"pick 150: the last monster", 5, {}, "150\r", 99, nullptr,
       "It tells you how to pick your next monster.  Which monster [0-99]? 150", nullptr, nullptr, 0, 0},
      {"pick -3: the first monster", 5, {}, "-3\r", 0, nullptr,
       "It tells you how to pick your next monster.  Which monster [0-99]? -3", nullptr, nullptr, 0, 0},
      {"pick nothing: chance picks", 5, {is(99, 17)}, "\r", 17, nullptr,
       "It tells you how to pick your next monster.  Which monster [0-99]?", nullptr, nullptr, 0, 0},
      {"cursed", 6, {}, "", -2, nullptr, "It was cursed!  But your amulet saved you!",
       [](CharacterRecord& r) { r.amulets = 1; }, [](CharacterRecord& r) { r.amulets = 0; }, 0, 0},
  };
  for (const Case& c : cases) {
    Scene s;
    if (c.prepare) c.prepare(s.r);
    CharacterRecord want = s.r;
    if (c.expect) c.expect(want);
    // is(100, 0) is the d = 0 curse check, which curses any other find. The next draw, is(6, kind
    // - 1), chooses the scroll, so kind 6 is the only cursed one.
    std::vector<Draw> draws = {any, kItem, is(100, 0), is(6, c.kind - 1)};
    draws.insert(draws.end(), c.draws.begin(), c.draws.end());
    // "YY" inspects the find and reads the scroll. What follows answers the scroll's own prompt: a
    // space, a monster number or nothing.
    EXPECT_EQ(s.find(4, 3, draws, std::string("YY") + c.keys), c.result) << c.what;
    auto screen = s.screen();
    EXPECT_EQ(screen->row(4), c.row4 ? c.row4 : "You've found a scroll.  Will you read it?") << c.what;
    EXPECT_EQ(screen->row(5), c.row5) << c.what;
    EXPECT_EQ(differences(s.r, want), "") << c.what;
    EXPECT_EQ(s.h.game.play.effective_quickness, c.quickness) << c.what;
    EXPECT_EQ(s.h.game.play.effective_strength, c.strength) << c.what;
  }
  // Declining to read the scroll returns -2 and changes nothing, because no kind is drawn.
  Scene s;  // left unread
  EXPECT_EQ(s.find(4, 3, {any, kItem, is(100, 0)}, "YN"), -2);
  EXPECT_EQ(differences(s.r, hero()), "");
}

}  // namespace
}  // namespace tav::test
