#include "combat/battle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "character/character_file.h"
#include "combat/monster_table.h"
#include "door/shared_file.h"
#include "session/startup.h"
#include "support/draws.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

// The causes the stand-in death saw (the real one may end the program).
std::vector<std::string>& deaths() {
  static std::vector<std::string> causes;
  return causes;
}
void stand_in_death(Game&, CharacterRecord&, std::string_view cause) { deaths().emplace_back(cause); }

// A monster that never acts (quickness 0), never hurts and never gets away.
MonsterRecord brute() { return {"Brute", 0, 0, 0, 1000, 100, 0, 0, 0}; }

MonsterTable all_of(const MonsterRecord& m) {
  MonsterTable t;
  t.fill(m);
  return t;
}

// A hero in the first circle with plenty of energy.
CharacterRecord hero() {
  CharacterRecord r = make_character("HERO", 1, 2);
  r.x = 3;
  r.y = 4;
  r.energy = r.max_energy = 500;
  r.strength = 100;
  r.quickness = 10;
  r.brains = 50;
  return r;
}

std::string monster_file(const MonsterTable& t) {
  auto bytes = encode_monster_file(t);
  return std::string(bytes.begin(), bytes.end());
}

// A game in the middle of play, with the battle called directly.
struct Arena {
  Arena(const MonsterTable& table, const CharacterRecord& c) {
    write_bytes(h.data("MONSTERS"), monster_file(table));
    h.put_characters({c});
    h.open_character_file();
    h.use_colour();
    g.files.monster_file.path = g.call.paths[kMonsters];
    if (shared_open(g.files.monster_file, 0, true, false) != 0) throw std::runtime_error("no monster file");
    g.play.character_index = 0;
    r = c;
    g.play.effective_strength = c.strength;
    g.play.effective_quickness = c.quickness;
    g.hooks.death_stand_in = stand_in_death;
    deaths().clear();
  }
  // Fights with these keys typed as asked; false when the script ran out
  // (a hang-up) before the battle ended.
  bool fight(int number, std::string_view keys) {
    h.term.keys(keys);
    try {
      monster_battle(g, r, number);
      return true;
    } catch (const EndSession&) {
      return false;
    }
  }
  // The console just after `text` was shown.
  std::unique_ptr<VtermScreen> at(std::string_view text, int nth = 1) {
    auto s = h.local_screen_after(text, nth);
    if (!s) ADD_FAILURE() << "never shown: " << text;
    return s;
  }
  CharacterRecord on_file() { return h.characters().at(0); }

  GameHarness h;
  Game& g = h.game;
  CharacterRecord& r = h.game.play.record;
};

std::string right(long v, int width) {
  std::string s = std::to_string(v);
  return std::string(static_cast<std::size_t>(std::max<int>(0, width - static_cast<int>(s.size()))), ' ') + s;
}

// --- Rules that stand on their own ---

TEST(Blow, TheForceFieldTakesItFirst) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    std::int32_t field, energy, h;
    std::int32_t field_after, energy_after;
  } cases[] = {
      {100, 500, 30, 70, 500},  // absorbed entirely
      {70, 500, 120, 0, 450},   // the rest costs energy
      {0, 10, 10, 0, 0},
      {kMax, 5, kMax, 0, 5},
      {0, kMin + 5, 100, 0, kMin},  // energy stops at its field's width
  };
  for (const auto& c : cases) {
    CharacterRecord r;
    BattleState b;
    b.force_field = c.field;
    r.energy = c.energy;
    take_blow(r, b, c.h);
    EXPECT_EQ(b.force_field, c.field_after) << c.field << " takes " << c.h;
    EXPECT_EQ(r.energy, c.energy_after) << c.field << " takes " << c.h;
  }
}

TEST(PlayerHits, MeleeAndSkirmishRangesWithAndWithoutARingInUse) {
  struct Case {
    std::int32_t s;
    std::int16_t ring;
    std::int32_t melee_low, melee_high, skirmish_low, skirmish_high;
  } cases[] = {
      {21, 0, 15, 41, 10, 32},   // R mod 27 + 10 + 5; R mod 23 + 7 + 3
      {21, 2, 15, 41, 10, 32},   // a ring worn but not in use adds nothing
      {21, -2, 36, 62, 31, 53},  // in use: the full S on top, at least 1.5 S + 5
      {0, 0, 5, 5, 3, 3},        // no strength: the random part has no range
      {0, -2, 5, 5, 3, 3},
  };
  GameHarness h;
  for (const auto& c : cases) {
    h.game.play.effective_strength = c.s;
    CharacterRecord r;
    r.ring_type = c.ring;
    std::int32_t ml = 1 << 30, mh = -1, sl = 1 << 30, sh = -1;
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
      h.rng.seed(seed);
      std::int32_t m = melee_hits(h.game, r);
      std::int32_t s = skirmish_hits(h.game, r);
      Rng copy;
      copy.seed(seed);
      copy.draw();
      copy.draw();
      ASSERT_EQ(h.rng.state(), copy.state()) << "one draw each";
      ml = std::min(ml, m), mh = std::max(mh, m), sl = std::min(sl, s), sh = std::max(sh, s);
    }
    EXPECT_EQ(ml, c.melee_low) << c.s << " ring " << c.ring;
    EXPECT_EQ(mh, c.melee_high) << c.s << " ring " << c.ring;
    EXPECT_EQ(sl, c.skirmish_low) << c.s << " ring " << c.ring;
    EXPECT_EQ(sh, c.skirmish_high) << c.s << " ring " << c.ring;
  }
}

TEST(Treasure, ConsideredBeyondTheFirstCircleWithAChanceInRealNumbers) {
  GameHarness h;
  // Nothing is drawn where no treasure can come.
  h.rng.seed(3);
  EXPECT_FALSE(treasure_due(h.game, 1, 1, 13));
  EXPECT_FALSE(treasure_due(h.game, 1, 9, 0));
  EXPECT_EQ(h.rng.state(), 3u);

  struct Case {
    std::int32_t count, circle;
    double p;  // 0.4^(count/3 + circle/3) + 0.2
  } cases[] = {{1, 2, 0.6}, {2, 2, 0.2 + std::pow(0.4, 4 / 3.0)}, {1, 7, 0.2 + std::pow(0.4, 8 / 3.0)}};
  for (const auto& c : cases) {
    int found = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
      h.rng.seed(seed);
      Rng copy = h.rng;
      const bool due = treasure_due(h.game, c.count, c.circle, 5);
      EXPECT_EQ(due, (copy.draw() % 100) / 100.0 > c.p) << "seed " << seed;
      EXPECT_EQ(h.rng.state(), copy.state());
      found += due;
    }
    EXPECT_GT(found, 0) << "count " << c.count << " circle " << c.circle;
  }
}

// --- The battle ---

TEST(Battle, TheMonsterWaitsInTheFirstRoundAndTheRoundAfterARedraw) {
  MonsterRecord m = brute();
  m.quickness = 1e6;
  m.strength = 50;
  CharacterRecord c = hero();
  c.brains = 0;  // evading a monster without brains then never works
  c.quickness = 1;
  Arena a(all_of(m), c);
  a.h.rng.seed(11);

  // Every round the monster wins the initiative; only the third blow lands.
  Rng copy = a.h.rng;
  copy.draw();  // the monster's number, chosen by place
  auto monster_wins = [&copy](double quick) {
    double player = (copy.draw() % 100) / 100.0 * 1;
    return (copy.draw() % 100) / 100.0 * quick > player;
  };
  ASSERT_TRUE(monster_wins(m.quickness));  // round 1: Ctrl-L
  ASSERT_TRUE(monster_wins(m.quickness));  // round 2: evade fails
  copy.draw(), copy.draw();
  ASSERT_TRUE(monster_wins(m.quickness));  // round 3: it strikes, then luckout works
  const int blow = static_cast<int>((copy.draw() % 100) / 100.0 * 50);
  ASSERT_GT(blow, 0);

  ASSERT_TRUE(a.fight(-1, "\x0c" "3" "6" " "));
  auto before = a.at("is still after you!");
  EXPECT_EQ(before->row(11), "") << before->dump();
  EXPECT_EQ(before->row(17), right(0, 29) + std::string(20, ' ') + "0") << "the redraw shows both totals";
  auto struck = a.at("[]=>", 3);  // the prompt after the third round's blow
  EXPECT_EQ(struck->row(11), "Brute hit you " + std::to_string(blow) + " times!") << struck->dump();
  EXPECT_TRUE(struck->cell(11, 0).bold);
  EXPECT_EQ(struck->cell(11, 0).fg, 1);
  EXPECT_EQ(struck->row(17).substr(0, 29), right(blow, 29));
  EXPECT_EQ(a.r.energy, 500 - blow);
  EXPECT_EQ(a.on_file().energy, 500 - blow);
}

// One command against one monster: the messages on row 10 in order, then
// what the record shows.
struct CommandCase {
  const char* what;
  MonsterRecord monster;
  std::function<void(CharacterRecord&)> setup;
  std::string keys;
  std::vector<std::string> row10;
  std::function<void(const CharacterRecord&)> check;
};

TEST(Battle, EvadeNickLuckoutAllyAndRing) {
  MonsterRecord dull = brute();
  dull.brains = 1'000'000'000;  // luckout never works on it
  MonsterRecord sleeper = brute();
  sleeper.name = "Sleeper";
  sleeper.special_type = 4;
  MonsterRecord random = brute();
  random.special_type = 2;  // Morgoth's source for the Council
  MonsterRecord treasure = brute();
  treasure.experience = 1000;
  treasure.hits = 100;
  const std::vector<CommandCase> cases = {
      {"evade", brute(), [](CharacterRecord&) {}, "3 ", {"You got away!"},
       [](const CharacterRecord& r) {
         EXPECT_LE(std::abs(r.x - 3), 2);
         EXPECT_LE(std::abs(r.y - 4), 2);
       }},
      {"Morgoth cannot be evaded; ally with all the sins", random,
       [](CharacterRecord& r) {
         r.type = 21;
         r.sin = 100;
         r.max_energy = 0;
         r.brains = 1'000'000;
       },
       "36 ", {"Morgoth is still after you!", "Morgoth accepted!"}, [](const CharacterRecord&) {}},
      {"ally refused without sins, then not again", random,
       [](CharacterRecord& r) {
         r.type = 21;
         r.max_energy = 0;
         r.strength = 1;  // Morgoth's hits: 30
       },
       "665 ",
       {"Nope, he's not interested.", "You already tried that and failed!",
        "You have defeated Morgoth, but he may return..."},
       [](const CharacterRecord& r) { EXPECT_EQ(r.experience, 1000.0); }},
      {"luckout earns the full experience", brute(), [](CharacterRecord&) {}, "6 ", {"You made it!"},
       [](const CharacterRecord& r) { EXPECT_EQ(r.experience, 1100.0); }},
      {"luckout blown, then refused", dull, [](CharacterRecord& r) { r.brains = 1; }, "663 ",
       {"You blew it, HERO.", "You already tried that and failed!", "You got away!"},
       [](const CharacterRecord& r) { EXPECT_EQ(r.experience, 1000.0); }},
      {"nick takes a tenth of the experience at once", treasure, [](CharacterRecord& r) { r.sword = 99; }, "2 ",
       {"You hit Brute 100 times!"},
       [](const CharacterRecord& r) { EXPECT_DOUBLE_EQ(r.experience, 1000.0 + 100 + 1000 * 0.92); }},
      {"nick makes a sleeping giant mad", sleeper,
       [](CharacterRecord& r) {
         r.x = 500;
         r.y = 0;
         r.quickness = 31;
       },
       "2 ", {"You hit Sleeper 1 times, and made him mad!"},
       [](const CharacterRecord& r) {
         EXPECT_EQ(r.quickness, 15);
         EXPECT_GT(r.x, 500);
         EXPECT_EQ(r.y, 0);
       }},
      {"the ring in use for the rest of the battle", brute(),
       [](CharacterRecord& r) {
         r.ring_type = 2;
         r.ring_duration = 5;
       },
       "76 ", {"Now using ring.", "You made it!"},
       [](const CharacterRecord& r) {
         EXPECT_EQ(r.ring_type, 2);
         EXPECT_EQ(r.ring_duration, 4);
       }},
  };
  for (const auto& c : cases) {
    CharacterRecord start = hero();
    start.experience = 1000;
    c.setup(start);
    Arena a(all_of(c.monster), start);
    a.g.play.effective_quickness = 10;
    a.g.play.effective_strength = 50;
    ASSERT_TRUE(a.fight(-1, c.keys)) << c.what;
    EXPECT_EQ(a.h.term.keys_left(), 0u) << c.what;
    for (const auto& text : c.row10) {
      auto screen = a.at(text);
      if (screen) {
        EXPECT_EQ(screen->row(10), text) << c.what << "\n" << screen->dump();
      }
    }
    c.check(a.r);
    EXPECT_EQ(a.on_file(), a.r) << c.what;
    EXPECT_EQ(a.r.status, 1) << c.what;
    EXPECT_TRUE(deaths().empty()) << c.what;
  }
}

TEST(Battle, KillAndTheMimicsReveal) {
  struct Case {
    const char* others;  // the name every other monster has
    bool blind;
    const char* shown;
    bool revealed;
  } cases[] = {
      {"Wolf", false, "Wolf", true},
      {"Wolf", true, "a monster", true},
      {"Mimic", false, "Mimic", false},  // a disguise that copied its own kind
  };
  for (const auto& c : cases) {
    MonsterRecord other = brute();
    other.name = c.others;
    MonsterTable t = all_of(other);
    t[25] = {"Mimic", 0, 0, 0, 1, 135, 0, 3, 0};
    CharacterRecord start = hero();
    start.blind = c.blind;
    Arena a(t, start);
    ASSERT_TRUE(a.fight(25, "5 "));
    auto screen = a.at("-- More --");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->row(6).rfind(std::string("You are being attacked by ") + c.shown + ",  Exp: 135   (Size: 1)", 0),
              0u)
        << screen->dump();
    EXPECT_EQ(screen->row(11), "You killed it.  Good work, HERO.");
    EXPECT_EQ(screen->cell(11, 0).fg, 2);
    EXPECT_EQ(screen->row(12), c.revealed ? "The body slowly changes shape -- it must have been a Mimic!" : "")
        << c.shown;
    if (c.revealed) {
      EXPECT_EQ(screen->cell(12, 0).fg, 5);
    }
    EXPECT_EQ(a.r.experience, 1000 + 135.0);
  }
}

TEST(Battle, AFlockFollowerStrikesInItsFirstRoundUnlessThePlayerIsBlessed) {
  MonsterRecord m = brute();
  m.flock_percent = 100;
  m.hits = 1;
  m.quickness = 1e6;
  m.strength = 100;
  m.experience = 10;
  for (bool blessed : {false, true}) {
    CharacterRecord start = hero();
    start.blessed = blessed;
    start.quickness = 1;
    Arena a(all_of(m), start);
    a.h.rng.seed(21);
    // Two kills with a pause after each, then the line drops in the third fight.
    EXPECT_FALSE(a.fight(-1, "5 5 "));
    EXPECT_EQ(a.r.experience, 1000 + 20.0) << blessed;
    EXPECT_EQ(a.r.blessed, blessed) << "the blessing is not used up";
    if (blessed)
      EXPECT_EQ(a.r.energy, 500);
    else
      EXPECT_LT(a.r.energy, 500);
  }
}

TEST(Battle, EnergyOfExactlyZeroAfterAnActionIsDeath) {
  struct Case {
    std::int32_t energy;
    const char* keys;  // a key that is no command, then what ends it
    bool dies;
  } cases[] = {{0, "x", true}, {1, "x6 ", false}, {-3, "x", true}};
  for (const auto& c : cases) {
    CharacterRecord start = hero();
    start.energy = c.energy;
    Arena a(all_of(brute()), start);
    ASSERT_TRUE(a.fight(-1, c.keys)) << c.energy;
    EXPECT_EQ(deaths(), c.dies ? std::vector<std::string>{"Brute"} : std::vector<std::string>{}) << c.energy;
    EXPECT_EQ(a.on_file().status, 1) << "the end still writes the record";
  }
}

// A blow that leaves exactly 0 is death: the pause before it already holds
// the character as dying, so a call that ends there cannot save it alive.
TEST(Battle, ABlowToExactlyZeroIsDeathAlsoWhenTheLineDropsAtItsPause) {
  // Quick, tireless and weak: it nearly always strikes first, for 0 or 1.
  MonsterRecord gnat = {"Gnat", 1.5f, 0, 1000, 1'000'000, 0, 0, 0, 0};
  CharacterRecord start = hero();
  start.energy = 1;
  start.quickness = 1;
  Arena a(all_of(gnat), start);
  // The first round is the player's; a melee; the gnat wins the second
  // round's initiative and strikes for 1.
  a.h.rng.seed(seed_for({any, any, any, any, within(100, 1, 99), within(100, 67, 99)}));
  EXPECT_FALSE(a.fight(0, "5"));
  auto screen = a.h.local_screen();
  EXPECT_EQ(screen->row(22), "-- More --") << screen->dump();
  EXPECT_TRUE(deaths().empty()) << "the line dropped at the pause before the death";
  EXPECT_LT(a.r.energy, 0);
}

TEST(Battle, AShriekerHitButNotKilledCallsAFriendFromSeventyUp) {
  MonsterTable t = all_of(brute());
  for (int n = 70; n <= 99; ++n) t[static_cast<std::size_t>(n)].name = "Friend " + std::to_string(n);
  t[51] = {"Wailing Bloom", 0, 0, 0, 1000, 430, 0, 16, 0};
  Arena a(t, hero());
  a.h.rng.seed(8);
  Rng copy = a.h.rng;
  copy.draw(), copy.draw(), copy.draw();  // initiative and the melee
  const int friend_number = copy.draw() % 30 + 70;

  EXPECT_FALSE(a.fight(51, "5 "));
  auto shriek = a.at("called one of its friends.");
  ASSERT_TRUE(shriek);
  EXPECT_EQ(shriek->row(10).rfind("Shrieeek!!  You scared it, and it called one of its friends.", 0), 0u);
  EXPECT_TRUE(shriek->cell(10, 0).blink);
  EXPECT_EQ(shriek->cell(10, 0).bg, 6);
  auto next = a.h.local_screen();
  EXPECT_EQ(next->row(6).rfind("You are being attacked by Friend " + std::to_string(friend_number) + ",", 0), 0u)
      << next->dump();
  EXPECT_EQ(next->row(10), "");
  EXPECT_EQ(next->row(17), "") << "the damage starts again from 0";
}

// --- A whole call ---

// A terminal that notes the status on file each time the program waits.
class WatchingTerminal : public ScriptedTerminal {
 public:
  WatchingTerminal(FakeClock& clock, std::string path) : ScriptedTerminal(clock), path_(std::move(path)) {}
  void wait_input(std::int64_t timeout_ms) override {
    std::string bytes = read_bytes(path_);
    if (bytes.size() >= CharacterRecord::kSize) {
      CharacterBytes b{};
      std::copy_n(bytes.begin(), b.size(), b.begin());
      int status = decode_character(b).status;
      if (statuses.empty() || statuses.back() != status) statuses.push_back(status);
    }
    ScriptedTerminal::wait_input(timeout_ms);
  }
  std::vector<int> statuses;  // each change seen

 private:
  std::string path_;
};

TEST(FullBattle, CalledWithFAndFoughtWithMeleeThroughTheProgram) {
  GameHarness h;
  MonsterRecord dummy = {"Dummy", 50, 0, 1e6, 10, 10, 0, 0, 0};
  write_bytes(h.data("MONSTERS"), monster_file(all_of(dummy)));
  CharacterRecord c = hero();
  c.password = "PW";
  c.strength = 0;  // every melee hits exactly 5 times
  c.quickness = 1;
  h.put_characters({c});

  WatchingTerminal term(h.clock, h.data("CHARACS"));
  Door door(term, h.clock);
  Game game(door, h.rng);
  term.keys("john\r").keys("y").keys("y").keys("HERO\r").keys("pw\r");
  term.keys("f").keys("5").keys("5").keys(" ");
  EXPECT_EQ(run_game(game, {h.dir / "tavrenoth"}), 0);
  EXPECT_EQ(term.keys_left(), 0u);

  const std::string& out = term.local_out;
  const std::string killed = "Good work, HERO.";
  ASSERT_NE(out.find(killed), std::string::npos) << h.local_screen()->dump();
  VtermScreen screen(25, 80);
  screen.feed(std::string_view(out).substr(0, out.find(killed) + killed.size()));
  const int taken = 500 - game.play.record.energy;
  ASSERT_GT(taken, 0) << "the dummy struck once, in the second round";

  EXPECT_EQ(screen.row(6), "You are being attacked by Dummy,  Exp: 10   (Size: 1)") << screen.dump();
  EXPECT_EQ(screen.cell(6, 0).fg, 6);
  EXPECT_TRUE(screen.cell(6, 34).bold);
  EXPECT_EQ(screen.cell(6, 34).fg, 7);
  EXPECT_EQ(screen.row(7), "5 Melee  8 Skirmish  3 Evade  0 Cast  2 Nick  6 Luckout");
  EXPECT_EQ(screen.cell(7, 0).fg, 3);
  EXPECT_EQ(screen.cell(7, 3).fg, 7);
  EXPECT_EQ(screen.row(9), "");
  EXPECT_EQ(screen.row(10), "You hit Dummy 5 times!");
  EXPECT_EQ(screen.cell(10, 0).fg, 3);
  EXPECT_EQ(screen.row(11), "You killed it.  Good work, HERO.");
  EXPECT_EQ(screen.row(13), std::string(32, ' ') + "Total Hits on:");
  EXPECT_EQ(screen.row(15), std::string(25, ' ') + "HERO" + std::string(20, ' ') + "Dummy");
  for (const int column : {25, 49}) {
    EXPECT_TRUE(screen.cell(15, column).bold) << "the monster battle's names are bold";
    EXPECT_EQ(screen.cell(15, column).fg, 6);
  }
  EXPECT_EQ(screen.row(17), right(taken, 29) + std::string(20, ' ') + "10");

  // The battle's first prompt, on row 9.
  VtermScreen prompt(25, 80);
  prompt.feed(std::string_view(out).substr(0, out.find("[]=>", out.find("You are being attacked")) + 4));
  EXPECT_EQ(prompt.row(9), "[]=>") << prompt.dump();
  EXPECT_EQ(prompt.row(10), "");

  // In Battle on file while the keys were read, In Game again afterwards.
  const std::vector<int> battle = {1, 3, 1};
  EXPECT_NE(std::search(term.statuses.begin(), term.statuses.end(), battle.begin(), battle.end()),
            term.statuses.end())
      << ::testing::PrintToString(term.statuses);
  EXPECT_EQ(game.play.record.experience, 1010.0);
}

}  // namespace
}  // namespace tav::test
