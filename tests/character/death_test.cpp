// Death, resurrection and retirement: what a death does to the record, the
// screen, the monster file, the last-death and message lines, the character
// file and the scoreboard.
#include "character/death.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "combat/monster_table.h"
#include "record_bytes.h"
#include "support/drop_file.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

// The eight texts a death can show; next_death_text indexes this table with the same draw the
// death code makes, so tests that expect a death text pass only while this order matches the order
// the game picks from.
constexpr const char* kDeathTexts[8] = {
    "Aaackk! You're dead!",
    "You have been disemboweled.",
    "You've been mashed, mauled, and spat upon.  (You're dead.)",
    "You died!",
    "You're a complete failure -- you've died!!",
    "Your head went north, your body south.  You're dead!",
    "Your guts have been splattered all over the countryside.",
    "A monster had you over for dinner and you were delicious.",
};

// Colour numbers as the screen cells report them; the friar tests also check colours 0 and 5 as
// plain numbers.
constexpr int kRed = 1, kGreen = 2, kYellow = 3, kCyan = 6;

// A game whose door is used directly (colour on), with a monster file of 100
// distinct monsters open, another player in slot 0 and the dying character's
// slot 1, and a seeded generator.
struct DeathScene {
  // The harness owns the game, terminal, generator and data files; it must stay declared before g,
  // because members are built in declaration order and g binds to h.game.
  GameHarness h;
  Game& g = h.game;
  // Filled once in the constructor and written to the monster file; expected_monster_file
  // re-encodes this table, so it must not change after construction.
  MonsterTable monsters{};

  // The order matters: the monster file is written before it is opened, and the characters are
  // stored before the character file is opened.
  DeathScene() {
    // Each of the 100 records gets values built from its index, so any record can be told apart;
    // for n = 14: name "Monster 14", strength 14.5, hits 141, experience 1400, special_type 0 (14
    // % 7).
    for (int n = 0; n < 100; ++n) {
      MonsterRecord& m = monsters[static_cast<std::size_t>(n)];
      m.name = "Monster " + std::to_string(n);
      m.strength = static_cast<float>(n) + 0.5f;
      m.hits = 10 * n + 1;
      m.experience = 100.0 * n;
      m.special_type = static_cast<std::int16_t>(n % 7);
    }
    write_monsters(monsters);
    // MORGAN in slot 0 is the bystander whose record must come through every death unchanged;
    // ARTHUR in slot 1 is the one who dies.
    h.put_characters({make_character("MORGAN", 30, 3), make_character("ARTHUR", 50)});
    h.open_character_file();
    h.use_colour();
    g.files.monster_file.path = g.call.paths[kMonsters];
    // A scene that could not open the monster file would make every ring check meaningless, so the
    // constructor throws instead of going on.
    if (shared_open(g.files.monster_file, 0, true, false) != 0) throw std::runtime_error("no monster file");
    // Points the death code at slot 1, the slot that final deaths blank out.
    g.play.character_index = 1;
    // A fixed seed makes the death-text draw repeatable, so next_death_text can predict it.
    h.rng.seed(2024);
  }

  void write_monsters(const MonsterTable& table) {
    auto bytes = encode_monster_file(table);
    write_bytes(h.data("MONSTERS"), std::string(bytes.begin(), bytes.end()));
  }
  std::string monster_file() const { return read_bytes(h.data("MONSTERS")); }
  // The file as written, with monster 14's 20 name bytes holding `name_of_14`
  // and NULs after it (none when it is 20 characters long).
  std::string expected_monster_file(const std::string& name_of_14) const {
    auto bytes = encode_monster_file(monsters);
    std::string file(bytes.begin(), bytes.end());
    // Records lie back to back from the start of the file, so monster 14 begins at 14 record sizes
    // in; its name is the first kNameWidth bytes of that record.
    const std::size_t at = 14 * MonsterRecord::kSize;
    // The name field is cleared to NULs first, so a short name leaves NULs after it: "ARTHUR"
    // fills 6 of the 20 bytes and leaves 14 NULs, while a 20-character name leaves none.
    file.replace(at, MonsterRecord::kNameWidth, std::string(MonsterRecord::kNameWidth, '\0'));
    file.replace(at, name_of_14.size(), name_of_14);
    return file;
  }
  // Monster 14 as the game reads it from the file.
  MonsterRecord monster_14() const {
    // Reads the file on disk rather than the in-memory table, so the test sees what the death code
    // actually wrote.
    const std::string file = monster_file();
    MonsterBytes b{};
    std::copy_n(file.begin() + 14 * MonsterRecord::kSize, b.size(), b.begin());
    return decode_monster(b);
  }

  // The exit code when the death ended the program; nothing when it lives on.
  std::optional<int> die(CharacterRecord& r, std::string_view cause) {
    // A final death leaves character_death by throwing ProgramExit with the exit code; any other
    // exception, such as EndSession, goes on to the test.
    try {
      character_death(g, r, cause);
    } catch (const ProgramExit& e) {
      return e.code;
    }
    return std::nullopt;
  }

  // The death text the next draw picks.
  std::string next_death_text() const {
    // Draws from a copy so the harness generator does not move; the death then makes this same
    // draw. Call it before die, not after.
    Rng copy = h.rng;
    return kDeathTexts[copy.draw_mod(8)];
  }

  std::vector<ScoreRecord> scoreboard() const { return decode_board(read_bytes(h.data("SCOREBD"))); }

  // Also used on raw bytes in the scoreboard tests, which is why it is static.
  static std::vector<ScoreRecord> decode_board(const std::string& bytes) {
    std::vector<ScoreRecord> out;
    // Only whole records are decoded; a torn tail shorter than kSize is dropped, so 2 records plus
    // 10 stray bytes give 2, and an empty string gives an empty vector.
    for (std::size_t at = 0; at + ScoreRecord::kSize <= bytes.size(); at += ScoreRecord::kSize) {
      ScoreBytes b{};
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), b.size(), b.begin());
      out.push_back(decode_score(b));
    }
    return out;
  }
};

// The dying character: resurrectable unless a case says otherwise.
CharacterRecord hero(int level, int type = 2) {
  // The login is what the scoreboard stores next to the name. Energy below zero is what makes this
  // a death. max_energy 120 is the figure a resurrection restores, and the ring's rescue sets 120
  // / 12 + 1 = 11. Status 1 is what a final death clears to 0.
  CharacterRecord r = make_character("ARTHUR", level, type);
  r.login = "ARTHUR PENDRAGON";
  r.max_energy = 120;
  r.energy = -3;
  r.status = 1;
  return r;
}

// The inverse of decode_board: encoded records joined in order, with no header, so a board of n
// records is n * kSize bytes.
std::string board_bytes(const std::vector<ScoreRecord>& board) {
  std::string out;
  for (const auto& s : board) {
    ScoreBytes b = encode_score(s);
    out.append(b.begin(), b.end());
  }
  return out;
}

// ---------------------------------------------------------------- the Valar

TEST(DeathValar, ThreeChancesThenExValar) {
  DeathScene s;
  // Type 99 is the Valar and ring_duration counts its remaining chances. The other fields are set
  // so the fall that ends them can be seen resetting brains, quicksilver and sword.
  CharacterRecord r = hero(500, 99);
  r.ring_duration = 3;
  r.brains = 77777;
  r.quicksilver = 9;
  r.sword = 40;
  r.max_energy = 900;
  const std::uint32_t rng_before = s.h.rng.state();
  // Each pass uses one chance: ring_duration goes 3, 2, 1, 0. Energy comes back to max_energy,
  // 900, each time, and the type stays 99.
  for (int left : {2, 1, 0}) {
    r.energy = -4;
    // A single key answers the one pause after the Valar's message.
    s.h.term.keys(" ");
    ASSERT_EQ(s.die(r, "Balrog"), std::nullopt);
    auto screen = s.h.local_screen();
    EXPECT_EQ(screen->row(0), "Valar should be more cautious.  You've been killed.") << screen->dump();
    EXPECT_EQ(screen->row(1), "You only have " + std::to_string(left) + " more chance(s).");
    EXPECT_EQ(screen->cell(0, 0).fg, kRed);
    EXPECT_EQ(screen->cell(1, 0).fg, kYellow);
    EXPECT_EQ(r.ring_duration, left);
    EXPECT_EQ(r.energy, 900);
    EXPECT_EQ(r.type, 99);
  }
  // With no chances left, the fourth death is the fall: the type becomes 90, brains 20,
  // quicksilver and sword 0, and energy is still restored, so the program does not end.
  r.energy = -4;
  s.h.term.keys(" ");
  ASSERT_EQ(s.die(r, "Balrog"), std::nullopt);
  auto screen = s.h.local_screen_after("wither and die . . .");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->row(0), "You had your chances, but Valars aren't totally immortal.  You are now left to");
  EXPECT_EQ(screen->row(1), "wither and die . . .");
  EXPECT_EQ(r.type, 90);
  EXPECT_EQ(r.brains, 20u);
  EXPECT_EQ(r.energy, 900);
  EXPECT_EQ(r.quicksilver, 0);
  EXPECT_EQ(r.sword, 0u);
  // The fall changes shown statistics, so the stats panel is flagged for a redraw.
  EXPECT_TRUE(s.g.screen.redraw_stats);
  EXPECT_EQ(s.h.rng.state(), rng_before) << "no death text is drawn for the Valar";
  // Neither the chances nor the fall touch the character's slot on file.
  EXPECT_EQ(s.h.characters()[1].name, "ARTHUR");
}

// ------------------------------------------------------------------- rings

TEST(DeathRing, RingKindsAtDeath) {
  // For each ring code: whether monster 14's name is overwritten, whether the death ends the
  // program, and whether the ring's rescue prevents the death.
  struct Case {
    std::int16_t ring;
    std::string name;
    std::optional<std::string> monster_14;  // the new name, or untouched
    bool ends;                              // a final death
    bool saved_by_ring;
  } cases[] = {
      {5, "ARTHUR", "ARTHUR", true, false},  // cursed: always for good, no Valkyrie
      {-4, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST", false, false},  // all 20, no NUL
      {4, "ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQRS", false, false},    // 19 and a NUL
      {1, "ARTHUR", "ARTHUR", false, false},
      {-2, "ARTHUR", std::nullopt, false, true},
      {-3, "ARTHUR", std::nullopt, false, true},
      {2, "ARTHUR", std::nullopt, false, false},
  };
  // Per the table, rings 1, 4 and -4 rename monster 14 and the death goes on to the Valkyrie; -2
  // and -3 save the character; 2 does neither; 5 renames the monster and makes the death final
  // without a death text.
  for (const Case& c : cases) {
    SCOPED_TRACE("ring " + std::to_string(c.ring));
    DeathScene s;
    CharacterRecord r = hero(50);
    r.name = c.name;
    r.ring_type = c.ring;
    // Must come before die, which makes the draw being predicted.
    const std::string death_text = s.next_death_text();
    // Two keys for the pauses the longest path here needs; a path that uses fewer leaves one
    // unused, which is not checked.
    s.h.term.keys("  ");
    std::optional<int> ended = s.die(r, "A cursed ring");
    EXPECT_EQ(ended.has_value(), c.ends);
    // Comparing the whole file proves that only monster 14's name bytes can change; every other
    // record and field must equal the original encoding.
    EXPECT_EQ(s.monster_file(), s.expected_monster_file(c.monster_14.value_or("Monster 14")));
    EXPECT_EQ(s.monster_14().name, c.monster_14.value_or("Monster 14")) << "reads back as written";
    EXPECT_EQ(s.g.files.monster_file.state, 1) << "the monster file is back in its reading mode";
    if (c.monster_14) {
      auto screen = s.h.local_screen_after("monster!");
      ASSERT_TRUE(screen);
      EXPECT_EQ(screen->row(4), "Your ring has taken control of you and turned you into a monster!");
      EXPECT_EQ(screen->cell(4, 0).fg, kRed);
      EXPECT_FALSE(screen->cell(4, 0).blink);
      // Column 57 is the first letter of "monster!", the only part of the line that blinks.
      EXPECT_EQ(screen->cell(4, 57).fg, kRed);
      EXPECT_TRUE(screen->cell(4, 57).blink);
    }
    if (c.saved_by_ring) {
      auto screen = s.h.local_screen();
      EXPECT_EQ(screen->row(4), "Your ring saved you from death!");
      EXPECT_EQ(screen->cell(4, 0).fg, kGreen);
      EXPECT_TRUE(s.g.screen.message_shown);
      EXPECT_EQ(r.ring_type, 0);
      // 120 / 12 + 1 = 11 under integer division.
      EXPECT_EQ(r.energy, 120 / 12 + 1);
      EXPECT_EQ(r.lives, 0);
    } else if (c.ends) {
      // The cursed ring's death goes straight to the final lines, with the cause's leading "A"
      // lowercased, as the last-death and message files show.
      EXPECT_EQ(s.h.local_screen()->row(4), "") << "no death text for a cursed ring";
      EXPECT_EQ(read_bytes(s.h.data("LASTDEAD")), "ARTHUR, level 50, killed by a cursed ring");
      EXPECT_EQ(read_bytes(s.h.data("MESS")), "ARTHUR was killed by a cursed ring.");
    } else {
      auto screen = s.h.local_screen_after(death_text);
      ASSERT_TRUE(screen);
      EXPECT_EQ(screen->row(4), death_text);
      EXPECT_EQ(r.lives, 1) << "the Valkyrie brought it back";
    }
  }
}

// ------------------------------------------------- deaths beyond the Valkyrie

TEST(DeathAtOnce, NoResurrectionOutsideTheValkyriesRules) {
  // Each case breaks one condition for a resurrection, with death_text saying whether the random
  // death text still appears first.
  struct Case {
    const char* what;
    int level;
    float sin;
    std::int16_t lives;
    std::int16_t tampered;
    std::int16_t type;
    bool death_text;
    const char* last_dead;
  } cases[] = {
      {"level 9", 9, 0.0f, 0, 0, 2, true, "ARTHUR, level 9, killed by Wounds from injuries"},
      {"sin 1.0", 50, 1.0f, 0, 0, 2, true, "ARTHUR, level 50, killed by Wounds from injuries"},
      {"lives 3", 50, 0.0f, 3, 0, 2, true, "ARTHUR, level 50, killed by Wounds from injuries"},
      {"effect 10", 50, 0.0f, 0, 10, 2, false, "ARTHUR, level 50, killed by Wounds from injuries"},
      {"Valar, effect 10", 500, 0.0f, 0, 10, 99, false, "ARTHUR, level 500, killed by Wounds from injuries"},
      {"retirement", 10000, 0.0f, 0, 0, 2, false, "ARTHUR, level 10000, killed by Retirement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeathScene s;
    CharacterRecord r = hero(c.level, c.type);
    r.sin = c.sin;
    r.lives = c.lives;
    r.tampered = c.tampered;
    // Gives the Valar case chances it would otherwise use, so the test shows that tampering
    // overrides them.
    r.ring_duration = 3;
    const std::string death_text = s.next_death_text();
    s.h.term.keys(" ");
    // Every one of these ends the program with exit code 0.
    EXPECT_EQ(s.die(r, "Wounds from injuries"), 0);
    auto screen = s.h.local_screen();
    EXPECT_EQ(screen->row(4), c.death_text ? death_text : "") << screen->dump();
    if (c.death_text) {
      EXPECT_EQ(screen->cell(4, 0).fg, kRed);
    }
    EXPECT_EQ(read_bytes(s.h.data("LASTDEAD")), c.last_dead);
    // Only the retirement case shows this extra bold green notice.
    if (c.level == 10000) {
      auto retired = s.h.local_screen_after("Sorry.");
      ASSERT_TRUE(retired);
      EXPECT_EQ(retired->row(0), "Characters greater than level 10000 must be retired.  Sorry.");
      EXPECT_EQ(retired->cell(0, 0).fg, kGreen);
      EXPECT_TRUE(retired->cell(0, 0).bold);
    }
  }
}

// ------------------------------------------------------------- the Valkyrie

TEST(DeathValkyrie, NoGoldNoVirginBackToLifeAtOnce) {
  DeathScene s;
  // Level 10 and sin 0.99 sit just inside the limits the previous test breaks; with no gold and no
  // virgin, neither the friar nor the virgin's question comes, and the Valkyrie's verdict alone
  // revives the character.
  CharacterRecord r = hero(10);
  r.lives = 1;
  r.sin = 0.99f;
  const std::string death_text = s.next_death_text();
  const std::int64_t start = s.h.clock.epoch_seconds();
  // Set before the death to show that the resurrection clears it.
  s.h.door.short_timeout = true;
  s.h.term.keys(" ");
  ASSERT_EQ(s.die(r, "Orc"), std::nullopt);
  auto dead = s.h.local_screen_after(death_text);
  ASSERT_TRUE(dead);
  EXPECT_EQ(dead->row(4), death_text);
  auto screen = s.h.local_screen_after("live once more!\"");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->row(4), "");
  EXPECT_EQ(screen->row(6), "Your soul floats in vast, misty space, lit by shafts of pale sunlight.");
  EXPECT_EQ(screen->row(8), "Time passes slowly.  You cannot distinguish seconds from days.");
  EXPECT_EQ(screen->row(10), "...suddenly, a Valkyrie in full armor appears before you!");
  EXPECT_EQ(screen->row(12), "\"Greeting, ARTHUR\", she says, in a clear, ringing voice.");
  EXPECT_EQ(screen->row(13), "\"Since your sins are few, you will have a chance to live once more!\"");
  EXPECT_EQ(screen->cell(6, 0).fg, kYellow);
  EXPECT_EQ(screen->cell(10, 0).fg, kGreen);
  // Measured on the harness clock, so the waits cost no real time.
  EXPECT_GE(s.h.clock.epoch_seconds() - start, 7) << "three seconds dead, four in the mist";
  EXPECT_FALSE(s.h.door.short_timeout);
  // One life is used, 1 becoming 2, and energy is restored to max_energy.
  EXPECT_EQ(r.lives, 2);
  EXPECT_EQ(r.energy, 120);
  // A resurrection writes no last-death line.
  EXPECT_FALSE(path_exists(s.h.data("LASTDEAD")));
  EXPECT_EQ(s.h.characters()[1].name, "ARTHUR");
}

TEST(DeathVirgin, TheVirginsSoulOrYourOwn) {
  struct Case {
    char key;
    bool ends;
    int row;
    const char* text;
  } cases[] = {
      {'Y', true, 19, "innocent to save themselves!\", she says sternly.  \"You are dammned.\""},
      {'N', false, 18, "\"Your sacrifice has won you your soul!\", she cries.  \"Live and prosper.\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    DeathScene s;
    CharacterRecord r = hero(40);
    r.virgin = true;
    r.gold = 500;  // the friar never comes when there is a virgin
    // A space for the Valkyrie's pause, then an X the question must skip, then the answer, then a
    // space for the pause after the verdict.
    s.h.term.keys(std::string(" ") + "X" + c.key + " ");
    EXPECT_EQ(s.die(r, "Troll").has_value(), c.ends);
    auto screen = s.h.local_screen_after(c.text);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->row(15),
              "\"But I must have a soul to take with me\", she continues.  \"Shall I take the soul");
    EXPECT_EQ(screen->row(16), "of the innocent virgin who accompanies you instead of your own?\"");
    EXPECT_EQ(screen->cell(15, 0).bg, kGreen);
    EXPECT_EQ(screen->row(c.row), c.text);
    // All four keys are consumed, so the X was read and passed over rather than left waiting.
    EXPECT_EQ(s.h.term.keys_left(), 0u) << "a key outside N and Y is ignored";
    EXPECT_EQ(r.gold, 500u);
    if (c.ends) {
      EXPECT_EQ(read_bytes(s.h.data("LASTDEAD")), "ARTHUR, level 40, killed by Troll");
    } else {
      // The virgin's sacrifice costs one life, 0 becoming 1, compared with the friar's two.
      EXPECT_EQ(r.lives, 1);
      EXPECT_TRUE(r.virgin) << "the virgin stays";
      EXPECT_EQ(r.energy, 120);
    }
  }
}

// ---------------------------------------------------------------- the friar

TEST(DeathFriar, GiftsDownToAThirdOrGreed) {
  // Each row gives the starting purse, the amounts typed at each prompt, and the outcome. The
  // friar is satisfied once at most a third of the gold is left, up to four gifts count, and half
  // the gems go with the gold.
  struct Case {
    std::uint32_t gold;
    std::uint32_t gems;
    std::vector<std::string> answers;
    bool spared;
    std::uint32_t gold_after;
    std::uint32_t gems_after;
  } cases[] = {
      {900, 0, {"600"}, true, 300, 0},
      {900, 7, {"600"}, true, 300, 3},
      {900, 0, {"599", "1"}, true, 300, 0},
      {900, 0, {"2000"}, true, 0, 0},               // not below 0
      {901, 0, {"600.9", "1"}, true, 300, 0},       // 600.9 gives 600
      {900, 0, {"-100", "700"}, true, 300, 0},      // a negative gift fills the purse
      {900, 0, {"1", "1", "1", "1", "5000"}, false, 896, 0},  // the fifth answer is not used
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.front() + " of " + std::to_string(c.gold));
    DeathScene s;
    CharacterRecord r = hero(60);
    r.gold = c.gold;
    r.gems = c.gems;
    std::string keys = "  ";  // the Valkyrie's and her warning's prompts
    // Each answer is a line ended by a carriage return; the final space answers the pause after
    // the verdict.
    for (const auto& a : c.answers) keys += a + "\r";
    keys += " ";
    s.h.term.keys(keys);
    EXPECT_EQ(!s.die(r, "Dragon").has_value(), c.spared);
    // Every key is consumed, including the unused fifth answer in the last case.
    EXPECT_EQ(s.h.term.keys_left(), 0u);
    EXPECT_EQ(r.gold, c.gold_after);
    EXPECT_EQ(r.gems, c.gems_after);
    if (c.spared) {
      EXPECT_EQ(r.lives, 2) << "the friar costs two lives";
      EXPECT_EQ(r.energy, 120);
    } else {
      EXPECT_EQ(read_bytes(s.h.data("LASTDEAD")), "ARTHUR, level 60, killed by Dragon");
    }
  }
}

TEST(DeathFriar, ScreensOfTheBargain) {
  DeathScene s;
  CharacterRecord r = hero(60);
  r.gold = 900;
  r.gems = 7;
  // 599 leaves 301, still above a third of 900, so the friar asks again and a gift of 1 settles
  // it.
  s.h.term.keys("  599\r1\r ");
  ASSERT_EQ(s.die(r, "Dragon"), std::nullopt);

  auto warned = s.h.local_screen_after("she warns.");
  ASSERT_TRUE(warned);
  EXPECT_EQ(warned->row(16), "\"You must live a godly life and give generously to the poor\", she warns.");
  EXPECT_EQ(warned->cell(16, 0).fg, kYellow);

  auto asked = s.h.local_screen_after("How much gold will you give him? ");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->row(8), "You blink, and open your eyes on the real world again.");
  EXPECT_EQ(asked->row(10), "As you stand dazed, you realize a holy friar is approching you.");
  EXPECT_EQ(asked->row(11), "\"Will you help the needy, ARTHUR?\" he asks, holding out");
  EXPECT_EQ(asked->row(12), "a large wooden box with a slot in the top.");
  // The gold figure is padded to a fixed width before the words that follow it.
  EXPECT_EQ(asked->row(14), "You have 900       gold pieces.");
  EXPECT_EQ(asked->row(16), "How much gold will you give him?");
  EXPECT_EQ(asked->cell(16, 0).fg, 0);
  EXPECT_EQ(asked->cell(16, 0).bg, kGreen);

  auto threat = s.h.local_screen_after("(How much this time): ");
  ASSERT_TRUE(threat);
  // The second question shows the purse after the first gift, 900 - 599 = 301, and clears the
  // first prompt's line.
  EXPECT_EQ(threat->row(14), "You have 301       gold pieces.");
  EXPECT_EQ(threat->row(16), "");
  EXPECT_EQ(threat->row(17), "The ghostly form of the Valkyrie appears, ready to take your soul away!");
  EXPECT_EQ(threat->row(18), "Hastily, you give the friar some more gold. (How much this time):");
  EXPECT_EQ(threat->cell(17, 0).fg, kRed);

  auto spared = s.h.local_screen_after("The Valkyrie fades away...");
  ASSERT_TRUE(spared);
  // Seven gems become three here, the half rounded down that the previous test checks.
  EXPECT_EQ(spared->row(16), "He still looks expectant.  You give him half your gems as will.");
  EXPECT_EQ(spared->cell(16, 0).fg, 5);
  EXPECT_EQ(spared->row(17), "The Valkyrie fades away...");
  EXPECT_EQ(spared->cell(17, 0).fg, kGreen);
  EXPECT_FALSE(spared->cell(17, 0).bold);
}

TEST(DeathFriar, GreedScreen) {
  DeathScene s;
  CharacterRecord r = hero(60);
  r.gold = 900;
  // Five gifts of one, then a space for the pause after greed's verdict; the death ends with exit
  // code 0.
  s.h.term.keys("  1\r1\r1\r1\r1\r ");
  ASSERT_EQ(s.die(r, "Dragon"), 0);
  auto screen = s.h.local_screen_after("soul from you body...");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->row(16), "");
  EXPECT_EQ(screen->row(17), "The Valkyrie solidifies.  \"Greed is a deadly sin,\" she says, and pulls your");
  EXPECT_EQ(screen->row(18), "soul from you body...");
  EXPECT_EQ(screen->cell(17, 0).fg, kRed);
}

// ------------------------------------------------------------ final death

TEST(DeathFinal, LinesSlotScoreAndExit) {
  struct Case {
    std::string cause;
    const char* written;
  } cases[] = {
      {"A monster", "a monster"},
      {"An ogre", "an ogre"},
      {"Andy", "Andy"},
      {"A", "A"},
      {"Wounds from injuries", "Wounds from injuries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    DeathScene s;
    // Level 9 is below the Valkyrie's minimum, so every case here goes straight to the final death
    // without keys.
    CharacterRecord r = hero(9, 13);
    const std::string cause = c.cause;
    EXPECT_EQ(s.die(r, cause), 0);
    // The cause is passed as a const string, so any lowercasing must work on a copy.
    EXPECT_EQ(cause, c.cause) << "the caller's text is left alone";
    EXPECT_EQ(read_bytes(s.h.data("LASTDEAD")), std::string("ARTHUR, level 9, killed by ") + c.written);
    EXPECT_EQ(read_bytes(s.h.data("MESS")), std::string("ARTHUR was killed by ") + c.written + ".");

    // The file still has two slots: the dead character's slot is blanked in place rather than
    // removed, and the bystander in slot 0 is unchanged.
    std::vector<CharacterRecord> all = s.h.characters();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], make_character("MORGAN", 30, 3));
    EXPECT_EQ(all[1].name, "<null>");
    EXPECT_EQ(all[1].password, "");
    EXPECT_EQ(all[1].status, 0);

    std::vector<ScoreRecord> board = s.scoreboard();
    ASSERT_EQ(board.size(), 1u);
    // The board entry takes the record's name, login, level and type, here type 13.
    EXPECT_EQ(board[0], (ScoreRecord{"ARTHUR", "ARTHUR PENDRAGON", 9, 13}));

    auto screen = s.h.local_screen();
    EXPECT_EQ(screen->row(15), "Returning you to Reality...");
    // The line ends: whatever the BBS shows next starts below it.
    EXPECT_EQ(screen->cursor_row(), 16);
    EXPECT_EQ(screen->cursor_col(), 0);
    EXPECT_TRUE(screen->cell(15, 0).bold);
    // Column 17 starts "Reality...", the part of the line that blinks in cyan.
    EXPECT_EQ(screen->cell(15, 17).fg, kCyan);
    EXPECT_TRUE(screen->cell(15, 17).blink);
  }
}

TEST(DeathFinal, UnwritableLastDeadFileIsUnrecoverable) {
  DeathScene s;
  std::filesystem::create_directory(s.h.data("LASTDEAD"));  // cannot be replaced by a file
  CharacterRecord r = hero(9);
  // A last-death file that cannot be written ends the session with EndSession rather than a normal
  // exit code.
  EXPECT_THROW(s.die(r, "Orc"), EndSession);
  EXPECT_NE(s.h.error_log().find("An unrecoverable error has occured reading " + s.h.data("LASTDEAD")),
            std::string::npos)
      << s.h.error_log();
}

TEST(DeathHook, AWoundedCharacterDiesInPlayAndTheProgramEndsWithCodeZero) {
  GameHarness h;
  // A record already below zero energy when it enters dies at its first turn in play; the script
  // logs in, answers two prompts and enters WALKER.
  CharacterRecord c = make_character("WALKER", 5, 2, "PW");
  c.x = 40;
  c.y = 30;
  c.max_energy = 100;
  c.energy = -1;
  h.put_characters({c});
  h.term.keys("john\r").keys("y").keys("y").keys("WALKER\r").keys("pw\r");
  // The full program also returns 0 after a death in play.
  EXPECT_EQ(h.run(), 0);
  EXPECT_EQ(read_bytes(h.data("LASTDEAD")), "WALKER, level 5, killed by Wounds from injuries");
  EXPECT_EQ(h.characters().at(0).name, "<null>");
}

// ------------------------------------------------- the call ends in a death

// How often the bulletins were written in this call.
int bulletins_written = 0;
// Installed as the bulletin hook; call_and_hang_up resets the counter, so each case counts only
// its own call.
void count_bulletins(Game&) { ++bulletins_written; }

// A remote call by JOHN SMITH (45 minutes) on node 1 with the given
// characters on file (password PW) and the bulletin configured; `keys` follow
// the entry of ARTHUR, whose death comes at the first turn start. The script
// then runs out: the line drops. Returns the exit code.
int call_and_hang_up(GameHarness& h, const std::vector<CharacterRecord>& on_file, std::string_view keys) {
  // A remote call on node 1 needs the node list and drop file written before run; the config turns
  // bulletins on so the test can see the bulletin written once per call.
  h.config.bbs_type = "GAP";
  h.config.bulletin_enabled = true;
  h.write_config();
  h.game.hooks.bulletin_writer = count_bulletins;
  bulletins_written = 0;
  write_bytes(h.dir / "NODES.BBS", "COM1\r\n");
  write_bytes(h.dir / "DOOR.SYS", door_sys());
  h.put_characters(on_file);
  // Two y answers, then the character name and password; the case keys follow, and when they run
  // out the scripted line drops.
  h.term.keys("y").keys("y").keys("arthur\r").keys("pw\r").keys(keys);
  return h.run({"1"});
}

// ARTHUR as he enters: wounded below 0 and resurrectable, with MORGAN in slot 0.
CharacterRecord dying_arthur() {
  // Level 50 with no lives used and no sin, so the Valkyrie would revive him; energy -3 kills him
  // at the first turn start.
  CharacterRecord r = make_character("ARTHUR", 50, 2, "PW");
  r.x = 40;
  r.y = 30;
  r.max_energy = 120;
  r.energy = -3;
  return r;
}

// A hang-up at each prompt of a death: a survival already decided is saved
// whole; before a verdict the record is saved as the death found it, still
// dying; a final verdict completes the final death without the caller. Every
// call counts in the caller's login record.
TEST(DeathHangUp, EachPromptOfADeathLeavesTheFilesAsItsVerdictSays) {
  using Change = void (*)(CharacterRecord&);
  const Change gold = [](CharacterRecord& r) { r.gold = 900; };
  const Change virgin = [](CharacterRecord& r) { r.virgin = true; };
  struct Case {
    const char* prompt;  // where the line drops
    Change prepare;
    const char* keys;
    Change survives;    // what the saved record shows; nullptr: as it entered
    const char* cause;  // of a final death; nullptr: none
  } cases[] = {
      // Before any verdict: the death begins again at the next entry.
      {"the Valkyrie's pause", gold, "", nullptr, nullptr},
      {"the virgin's question", virgin, " ", nullptr, nullptr},
      {"the friar's warning", gold, " ", nullptr, nullptr},
      {"the friar's first question", gold, "  ", nullptr, nullptr},
      {"the friar's first question, half answered", gold, "  600", nullptr, nullptr},
      {"the friar's second question, 599 given", gold, "  599\r", nullptr, nullptr},
      {"the friar's fourth question", gold, "  1\r1\r1\r", nullptr, nullptr},
      {"the ring's monster, the Valkyrie still to come",
       [](CharacterRecord& r) {
         // A ring of type 1 renames monster 14 and then hands the death to the Valkyrie, so
         // hanging up at its pause is still before any verdict.
         r.ring_type = 1;
         r.ring_duration = 20;
       },
       "", nullptr, nullptr},
      // A survival already decided.
      {"the virgin spared: its pause", virgin, " N",
       [](CharacterRecord& r) {
         // The virgin's mercy costs one life, so the saved record shows lives 1 with energy
         // restored.
         r.energy = 120;
         r.lives = 1;
       },
       nullptr},
      {"the friar satisfied: its pause",
       [](CharacterRecord& r) {
         r.gold = 900;
         r.gems = 7;
       },
       "  600\r",
       [](CharacterRecord& r) {
         // 900 less 600 leaves 300, and 7 gems become 3; two lives are used.
         r.gold = 300;
         r.gems = 3;
         r.energy = 120;
         r.lives = 2;
       },
       nullptr},
      {"a Valar's chance: its pause",
       [](CharacterRecord& r) {
         r.type = 99;
         r.ring_duration = 3;
       },
       "",
       [](CharacterRecord& r) {
         // One of three chances is used and energy restored; the type stays 99.
         r.ring_duration = 2;
         r.energy = 120;
       },
       nullptr},
      {"the Valar's fall: its pause",
       [](CharacterRecord& r) {
         r.type = 99;
         r.sword = 40;
       },
       "",
       [](CharacterRecord& r) {
         // The fall's reset is saved as it would be after the pause.
         r.type = 90;
         r.brains = 2;
         r.sword = 0;
         r.energy = 120;
       },
       nullptr},
      {"the ring that saves: its pause", [](CharacterRecord& r) { r.ring_type = -2; }, "",
       [](CharacterRecord& r) {
         r.ring_type = 0;
         // The rescue leaves 11 energy, 120 / 12 + 1, and takes the ring away.
         r.energy = 11;
       },
       nullptr},
      // A final verdict.
      {"the damnation's pause", virgin, " Y", nullptr, "Wounds from injuries"},
      {"the fifth answer to the friar, too late", gold, "  1\r1\r1\r1\r", nullptr,
       "Wounds from injuries"},
      {"greed's pause", gold, "  1\r1\r1\r1\r1\r", nullptr, "Wounds from injuries"},
      {"the retirement's pause", [](CharacterRecord& r) { r.level = 10000; }, "", nullptr,
       "Retirement"},
      {"the cursed ring's pause",
       [](CharacterRecord& r) {
         r.ring_type = 5;
         r.ring_duration = 20;
       },
       "", nullptr, "Wounds from injuries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    // A remote terminal, so the end of the key script is a dropped line rather than local input.
    GameHarness h(ScriptedTerminal::Side::Remote);
    CharacterRecord arthur = dying_arthur();
    c.prepare(arthur);
    // Even a dropped line ends the program with exit code 0.
    EXPECT_EQ(call_and_hang_up(h, {make_character("MORGAN", 30, 3), arthur}, c.keys), 0);
    EXPECT_EQ(h.term.keys_left(), 0u);

    std::vector<CharacterRecord> all = h.characters();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], make_character("MORGAN", 30, 3));
    const CharacterRecord& saved = all[1];
    if (c.cause) {
      EXPECT_EQ(saved.name, "<null>");
      EXPECT_EQ(saved.status, 0);
      EXPECT_EQ(read_bytes(h.data("LASTDEAD")),
                "ARTHUR, level " + std::to_string(arthur.level) + ", killed by " + c.cause);
      EXPECT_EQ(read_bytes(h.data("MESS")), std::string("ARTHUR was killed by ") + c.cause + ".");
      EXPECT_EQ(read_records(h.data("SCOREBD"), decode_score),
                (std::vector<ScoreRecord>{{"ARTHUR", "JOHN SMITH", arthur.level, arthur.type}}));
    } else {
      // The expected saved record is the one that entered, with the verdict's changes, the
      // caller's login, and whatever age the call left, since the seconds spent are not
      // predictable.
      CharacterRecord want = arthur;
      if (c.survives) c.survives(want);
      want.login = "JOHN SMITH";
      want.age = saved.age;  // the seconds of the call
      EXPECT_EQ(differences(saved, want), "");
      // A death not yet decided leaves no trace in the last-death file or on the scoreboard.
      EXPECT_FALSE(path_exists(h.data("LASTDEAD")));
      EXPECT_FALSE(path_exists(h.data("SCOREBD")));
    }
    std::vector<LoginRecord> logins = read_records(h.data("PLAYERS"), decode_login);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].login_name, "JOHN SMITH");
    // The login record counts the call whatever the death's verdict.
    EXPECT_EQ(logins[0].games_today, 1) << "the call is counted";
    EXPECT_EQ(bulletins_written, 1);
  }
}

// A retirement whose pause the caller hangs up at is written as a retirement,
// whatever cause brought the death.
TEST(DeathHangUp, ARetirementCutShortIsStillARetirement) {
  DeathScene s;
  // No keys are scripted, so the retirement notice's pause finds no key, like a dropped line.
  CharacterRecord r = hero(10000);
  EXPECT_EQ(s.die(r, "Orc"), 0);
  EXPECT_EQ(read_bytes(s.h.data("LASTDEAD")), "ARTHUR, level 10000, killed by Retirement");
  EXPECT_EQ(s.h.characters()[1].name, "<null>");
}

// Saved still dying, the character meets its death again at the next call,
// from its start and of its wounds, with the friar's gold back in its purse.
TEST(DeathHangUp, TheNextEntryMeetsTheDeathAgain) {
  GameHarness first(ScriptedTerminal::Side::Remote);
  CharacterRecord arthur = dying_arthur();
  arthur.gold = 900;
  // The first call drops halfway through the friar's second answer; the record is saved as the
  // death found it, with all 900 gold.
  call_and_hang_up(first, {arthur}, "  599\r1");

  GameHarness second(ScriptedTerminal::Side::Remote);
  // The second call meets the same death from the Valkyrie's pause onward, and one gift of 600
  // settles the friar: 900 becomes 300, with two lives used.
  EXPECT_EQ(call_and_hang_up(second, first.characters(), "  600\r "), 0);
  auto screen = second.local_screen_after("How much gold will you give him? ");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->row(14), "You have 900       gold pieces.");
  const CharacterRecord saved = second.characters().at(0);
  EXPECT_EQ(saved.gold, 300u);
  EXPECT_EQ(saved.lives, 2);
  EXPECT_EQ(saved.energy, 120);
}

// -------------------------------------------------------------- scoreboard

TEST(RecordScore, KeepsEachOwnersBestCharacter) {
  const ScoreRecord joe50{"OLDHERO", "JOE", 50, 3};
  const ScoreRecord ann10{"ANNA", "ANN", 10, 1};
  struct Case {
    const char* what;
    std::optional<std::string> board;  // nothing: no scoreboard file
    CharacterRecord dead;
    std::vector<ScoreRecord> expected;
  };
  // Builds the dead character with an explicit login, the key the board matches owners by.
  auto dead = [](std::string name, std::string login, int level, int type) {
    CharacterRecord r = make_character(std::move(name), level, type);
    r.login = std::move(login);
    return r;
  };
  Case cases[] = {
      {"no board yet", std::nullopt, dead("NEWBIE", "JOE", 12, 2), {{"NEWBIE", "JOE", 12, 2}}},
      {"lower level keeps", board_bytes({joe50, ann10}), dead("YOUNG", "JOE", 20, 2), {joe50, ann10}},
      {"same level keeps", board_bytes({joe50, ann10}), dead("TWIN", "JOE", 50, 2), {joe50, ann10}},
      {"higher level replaces", board_bytes({ann10, joe50}), dead("BETTER", "JOE", 60, 14),
       {ann10, {"BETTER", "JOE", 60, 14}}},
      {"second user appended", board_bytes({joe50}), dead("BOBBY", "BOB", 5, 4), {joe50, {"BOBBY", "BOB", 5, 4}}},
      {"login compared exactly", board_bytes({joe50}), dead("LOWER", "joe", 5, 4), {joe50, {"LOWER", "joe", 5, 4}}},
      {"torn tail overwritten", board_bytes({joe50, ann10}) + std::string(10, 'x'), dead("BOBBY", "BOB", 5, 4),
       {joe50, ann10, {"BOBBY", "BOB", 5, 4}}},
      {"empty board", std::string(), dead("BOBBY", "BOB", 5, 4), {{"BOBBY", "BOB", 5, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeathScene s;
    if (c.board) write_bytes(s.h.data("SCOREBD"), *c.board);
    record_score(s.g, c.dead);
    std::string bytes = read_bytes(s.h.data("SCOREBD"));
    // The byte count proves no stray tail bytes remain.
    EXPECT_EQ(bytes.size(), c.expected.size() * ScoreRecord::kSize);
    EXPECT_EQ(DeathScene::decode_board(bytes), c.expected);
    EXPECT_EQ(s.h.error_log(), "");
  }
}

TEST(RecordScore, FullBoardTakesNoNewOwnerButStillUpdatesOld) {
  DeathScene s;
  std::vector<ScoreRecord> board;
  // Every owner is distinct, so the board is full of owners at kMaxScoreRecords records.
  for (int i = 0; i < kMaxScoreRecords; ++i)
    board.push_back({"HERO" + std::to_string(i), "USER" + std::to_string(i), 10, 2});
  const std::string full = board_bytes(board);
  write_bytes(s.h.data("SCOREBD"), full);

  CharacterRecord stranger = make_character("STRANGER", 99, 2);
  stranger.login = "NEWCOMER";
  // A new owner on a full board is refused and logged, and the file stays byte for byte the same.
  record_score(s.g, stranger);
  EXPECT_EQ(read_bytes(s.h.data("SCOREBD")), full);
  EXPECT_NE(s.h.error_log().find("is full"), std::string::npos) << s.h.error_log();

  CharacterRecord last = make_character("LATEST", 30, 2);
  // Only the board's last owner matches "USER574", so this test assumes kMaxScoreRecords is 575.
  // An owner already on a full board can still be updated in place.
  last.login = "USER574";
  record_score(s.g, last);
  board.back() = {"LATEST", "USER574", 30, 2};
  EXPECT_EQ(read_bytes(s.h.data("SCOREBD")), board_bytes(board));
}

TEST(RecordScore, UnopenableBoardIsLoggedAndLeftAlone) {
  DeathScene s;
  // A directory where the board should be cannot be opened as a file.
  std::filesystem::create_directory(s.h.data("SCOREBD"));
  // The failure is only logged: record_score returns normally and leaves the directory alone.
  record_score(s.g, hero(20));
  EXPECT_TRUE(is_directory(s.h.data("SCOREBD")));
  EXPECT_NE(s.h.error_log().find("scoreboard"), std::string::npos) << s.h.error_log();
}

TEST(ScoreRecordCodec, FieldsInOrderAndTextsCutToTheirWidth) {
  // Fields are packed in order with no gaps: a 21-byte name, a 32-byte login, then level and type
  // in two bytes each, low byte first.
  const Bytes expected = join({
      text_field("ARTHUR", 21),            // name
      text_field("ARTHUR PENDRAGON", 32),  // login
      {0x10, 0x27},                        // level = 10000
      {0xA6, 0xFF},                        // type = -90
  });
  const ScoreRecord arthur{"ARTHUR", "ARTHUR PENDRAGON", 10000, -90};
  // The expected bytes must fill exactly one record of kSize.
  auto bytes = record_bytes<ScoreRecord::kSize>(expected);
  EXPECT_EQ(encode_score(arthur), bytes);
  EXPECT_EQ(decode_score(bytes), arthur);

  // Texts are cut to one less than their field width, 20 and 31 characters; level 65535 and type
  // 32767 survive the round trip, so with type -90 also encoded, level is read back unsigned and
  // type signed.
  const ScoreRecord long_texts{std::string(30, 'N'), std::string(40, 'L'), 65535, 32767};
  ScoreRecord back = decode_score(encode_score(long_texts));
  EXPECT_EQ(back.name, std::string(20, 'N'));
  EXPECT_EQ(back.login, std::string(31, 'L'));
  EXPECT_EQ(back.level, 65535);
  EXPECT_EQ(back.type, 32767);
}

}  // namespace
}  // namespace tav::test
