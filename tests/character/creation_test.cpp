// Character creation as a caller meets it: the class menu, the rolls in their
// grade colours, the Experimento's start, name and password, and the slot.
#include "character/creation.h"

#include <set>

#include <gtest/gtest.h>

#include "character/character_file.h"
#include "session/startup.h"
#include "session/title.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

// Finding this prompt on row 22, after 17 blanks, is how the tests tell that a run came back to
// the title screen.
constexpr std::string_view kTitlePrompt = "Do you have a character to run (Q to quit)?";
// Counted with local_screen_after to tell how many times the password was asked for.
constexpr std::string_view kPasswordPrompt = "Give your character a password [max 8 characters] (CR to quit):";

// The whole program as JOHN: colour as asked, "N" at the title prompt, then
// `keys` into creation. The script's end hangs up, which ends the call.
void create_by_run(GameHarness& h, std::string_view keys, bool colour = true) {
  // Keys in the order the program asks: the user name, the colour answer, "n" for no character at
  // the title, then the creation keys; once the script runs dry the call hangs up.
  h.term.keys("john\r").keys(colour ? "y" : "n").keys("n").keys(keys);
  // A failed ASSERT in this helper returns only from the helper, so the calling test still goes on
  // to its own screen checks.
  ASSERT_EQ(h.run(), 0);
}

// Character selection alone, in a game started as JOHN with colour on, so the
// file shows the new character as its entry wrote it (the program would end
// just after and free a level-0 slot). Returns the caller's slot or −1.
int enter_new(GameHarness& h, std::string_view keys) {
  // The file, colour and user name stand in for what start-up and the title screen would have set
  // before selection.
  h.open_character_file();
  h.use_colour();
  h.game.call.user_name = "JOHN";
  h.term.keys("n").keys(keys);
  // Selection ends by throwing EndSession when the script hangs up; the exception is swallowed so
  // the slot taken so far can still be read.
  try {
    select_character(h.game);
  } catch (const EndSession&) {
  }
  // Still −1 if no slot was ever claimed, as when creation was backed out of.
  return h.game.play.character_index;
}

// A slot of −1 casts to a huge size_t, so at() throws rather than reading past the records.
CharacterRecord on_file(const GameHarness& h, int index) { return h.characters().at(static_cast<std::size_t>(index)); }

// Foreground colour and boldness of a cell: what tells the grades apart.
using Ink = std::pair<int, bool>;
// The bright inks differ from the plain ones only in boldness: kRed and kBrightRed share
// foreground 1.
constexpr Ink kRed{1, false}, kBrightRed{1, true}, kGreen{2, false}, kBrightYellow{3, true}, kBrightWhite{7, true};
Ink ink(const VtermScreen& s, int row, int column) {
  Cell c = s.cell(row, column);
  return {c.fg, c.bold};
}

std::string row_text(const VtermScreen& s, int row, int column, std::size_t width) {
  // Rows come back without trailing blanks (an empty row is ""), so 80 blanks are added to let
  // substr take any column up to 80 without throwing; row 7's "" gives 19 blanks at column 31.
  std::string text = s.row(row) + std::string(80, ' ');
  return text.substr(static_cast<std::size_t>(column), width);
}

// ---------------------------------------------------------------- the class menu

TEST(CreationMenu, ShowsTheSixClassesAndTheWayBack) {
  GameHarness h;
  // No creation keys: the script hangs up at the class menu, so the last screen is the menu
  // itself.
  create_by_run(h, "");
  auto s = h.local_screen();
  EXPECT_EQ(s->row(2), std::string(21, ' ') + "Which type of character do you want:") << s->dump();
  EXPECT_EQ(s->cell(2, 21).fg, 0);
  EXPECT_EQ(s->cell(2, 21).bg, 2);
  EXPECT_EQ(s->row(6), "       1:Magic User  2:Fighter  3:Elf  4:Dwarf  5:Halfling  6:Experimento");
  EXPECT_EQ(s->cell(6, 7).fg, 3);  // the key in bright yellow
  EXPECT_TRUE(s->cell(6, 7).bold);
  EXPECT_EQ(s->cell(6, 8).fg, 7);  // its text in white
  EXPECT_EQ(s->row(7), "") << "no Super Experimento outside wizard mode";
  EXPECT_EQ(s->row(8), std::string(29, ' ') + "Return to title screen");
  EXPECT_EQ(s->cell(8, 29).fg, 3);
}

TEST(CreationMenu, SevenIsIgnoredOutsideWizardMode) {
  GameHarness h;
  // "7" is passed over and "1" picks Magic User, whose name then heads row 10.
  create_by_run(h, "71");
  auto s = h.local_screen();
  EXPECT_EQ(s->row(10), std::string(34, ' ') + "Magic User") << s->dump();
  Cell c = s->cell(10, 34);
  EXPECT_EQ(std::tie(c.fg, c.bg, c.bold), std::make_tuple(4, 7, true)) << "bold blue on white";
}

TEST(CreationMenu, WizardModeOffersTheSuperExperimento) {
  GameHarness h;
  // The file's password is in capitals while "sesame" is typed in small letters after "w"; the run
  // still reaches the Super Experimento.
  write_bytes(h.data("WIZPASS"), "SESAME\n");
  h.term.keys("john\r").keys("y").keys("w").keys("sesame\r").keys("n");
  // Class 7, start 0,0 confirmed with "y", then the name and the password twice.
  h.term.keys("7").keys("0\r0\ry").keys("merlin\r").keys("pw\rpw\r");
  ASSERT_EQ(h.run(), 0);
  auto s = h.local_screen_after("Enter location for your Experimento: ");
  ASSERT_TRUE(s) << h.local_screen()->dump();
  EXPECT_EQ(row_text(*s, 7, 31, 19), "7:Super Experimento") << s->dump();
  EXPECT_EQ(s->row(10), std::string(34, ' ') + "Experimento");
  // The row's fixed values; no "Keep this character" for an Experimento.
  EXPECT_EQ(row_text(*s, 11, 27, 3) + row_text(*s, 11, 47, 3) + row_text(*s, 11, 66, 3), " 65 38100");
  EXPECT_EQ(row_text(*s, 12, 27, 3) + row_text(*s, 12, 47, 3) + row_text(*s, 12, 66, 3), " 80 85  9");
  // Only the legend's last word stands on row 13, where another class would show its keep prompt.
  EXPECT_EQ(s->row(13), "ABOVE");
  // The call ended right after entry and freed the level-0 slot; its values stay.
  CharacterRecord r = on_file(h, 0);
  // The run's end freed the slot, yet type and statistics are still on file to compare.
  EXPECT_EQ(r.name, "<null>");
  EXPECT_EQ(r.type, 6);
  EXPECT_EQ(std::make_tuple(r.quickness, r.strength, r.mana, r.energy, r.max_energy, r.brains, r.magic_level),
            std::make_tuple(38, 65, 100u, 80, 80, 85u, 9u));
}

TEST(CreationMenu, BackingOutAtAnyPromptWritesNothing) {
  struct Case {
    std::string label;
    std::string keys;
  } cases[] = {
      {"class menu", "r"},
      {"keep this character", "1q"},
      {"Experimento's location", "61\r1\rq"},
      {"name", "1y\r"},
      {"password", "1ybob\r\r"},
      {"password again", "1ybob\rpw\r\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    GameHarness h;
    // One free slot on file means any claim or write would change its bytes.
    h.put_characters({make_character("<null>", 0, 0)});
    std::string before = read_bytes(h.data("CHARACS"));
    create_by_run(h, c.keys);
    auto s = h.local_screen();
    EXPECT_EQ(s->row(22), std::string(17, ' ') + std::string(kTitlePrompt)) << s->dump();
    EXPECT_EQ(s->row(2), "") << "the title screen again";
    EXPECT_EQ(read_bytes(h.data("CHARACS")), before);
  }
}

// ---------------------------------------------------------------- rolls and grades

TEST(CreationRoll, EachValueShowsInTheColourOfItsGrade) {
  GameHarness h;
  // Seed 1 is fixed so the Magic User's six values, and with them the screen rows, are the same on
  // every run.
  h.game.call.fixed_seed = 1;  // this seed's Magic User has values of all three grades
  create_by_run(h, "1");
  auto s = h.local_screen();
  EXPECT_EQ(s->row(11), "BELOW        Strength:      25   Quickness:     31   Mana:         59") << s->dump();
  EXPECT_EQ(s->row(12), "AVERAGE      Energy Level:  41   Brains:        74   Magic Level:   6");
  EXPECT_EQ(row_text(*s, 13, 16, 49), "Keep this character (Q to return to titlescreen)?");

  struct Shown {
    int row, column;
    Stat stat;
  } shown[] = {{11, 27, kStrength}, {11, 47, kQuickness}, {11, 66, kMana},
               {12, 27, kEnergy},   {12, 47, kBrains},    {12, 66, kMagicLevel}};
  std::set<Grade> seen;
  for (const auto& v : shown) {
    std::string text = row_text(*s, v.row, v.column, 3);
    SCOPED_TRACE("row " + std::to_string(v.row) + " column " + std::to_string(v.column) + ": '" + text + "'");
    // Blanks and digits only, so stoi below reads the shown number.
    ASSERT_EQ(text.find_first_not_of(" 0123456789"), std::string::npos);
    // class_table[0] is the Magic User, the class picked with key 1.
    Grade g = grade_of(std::stoi(text), class_table[0][v.stat]);
    seen.insert(g);
    Ink expected = g == Grade::Below ? kRed : g == Grade::Average ? kBrightWhite : kGreen;
    // Numbers are right-aligned in three columns, so the last digit is the one cell certain to
    // carry ink.
    EXPECT_EQ(ink(*s, v.row, v.column + 2), expected);  // the last digit
  }
  // Seed 1 yields values of all three grades, so every colour is checked.
  EXPECT_EQ(seen.size(), 3u);

  // The legend.
  EXPECT_EQ(row_text(*s, 11, 0, 7) + row_text(*s, 12, 0, 7) + row_text(*s, 13, 0, 7), "BELOW  AVERAGEABOVE  ");
  EXPECT_EQ(ink(*s, 11, 0), kRed);
  EXPECT_EQ(ink(*s, 12, 0), kBrightWhite);
  EXPECT_EQ(ink(*s, 13, 0), kGreen);
}

TEST(CreationRoll, NoLegendWithoutColour) {
  GameHarness h;
  h.game.call.fixed_seed = 1;
  create_by_run(h, "1", false);
  auto s = h.local_screen();
  EXPECT_EQ(s->row(11), "             Strength:      25   Quickness:     31   Mana:         59") << s->dump();
  EXPECT_EQ(s->row(12), "             Energy Level:  41   Brains:        74   Magic Level:   6");
  // Without colour the legend's columns stay blank, 16 of them on row 13.
  EXPECT_EQ(row_text(*s, 13, 0, 16), std::string(16, ' '));
}

TEST(GradeOf, BoundariesRoundHalvesUp) {
  struct Case {
    std::int32_t base, range;
    std::int64_t value;
    Grade grade;
  } cases[] = {
      // range 6: 30% is 1.8 → 2, 70% is 4.2 → 4
      {30, 6, 31, Grade::Below}, {30, 6, 32, Grade::Average}, {30, 6, 34, Grade::Average}, {30, 6, 35, Grade::Above},
      // range 5: 1.5 and 3.5 go up, to 2 and 4
      {5, 5, 6, Grade::Below}, {5, 5, 7, Grade::Average}, {5, 5, 9, Grade::Average}, {5, 5, 10, Grade::Above},
      // range 45: 13.5 → 14 and 31.5 → 32, however the product rounds in binary
      {0, 45, 13, Grade::Below}, {0, 45, 14, Grade::Average}, {0, 45, 32, Grade::Average}, {0, 45, 33, Grade::Above},
      // range 51: 15.3 → 15, 35.7 → 36
      {50, 51, 64, Grade::Below}, {50, 51, 65, Grade::Average}, {50, 51, 86, Grade::Average}, {50, 51, 87, Grade::Above},
      // a fixed value (range 1) is average
      {27, 1, 27, Grade::Average},
  };
  for (const auto& c : cases)
    EXPECT_EQ(grade_of(c.value, ClassStat{c.base, c.range, 0}), c.grade)
        << c.value << " against " << c.base << " + R mod " << c.range;
}

TEST(CreationRoll, HalflingExperienceIsDrawnAgainOnEveryRoll) {
  struct Case {
    std::string keys;
    int rolls;
  } cases[] = {{"5y", 1}, {"5ny", 2}, {"5nny", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    GameHarness h;
    h.rng.seed(4242);
    int slot = enter_new(h, c.keys + "bilbo\rpw\rpw\r");
    ASSERT_EQ(slot, 0);
    // Draws: four for the start values, then per roll six statistics and the
    // experience.
    Rng expected;
    expected.seed(4242);
    // Skipping 4 + 7 × rolls − 1 draws lands on the last roll's experience draw: with two rolls,
    // 17 are skipped and the 18th is the experience.
    for (int i = 0; i < 4 + 7 * c.rolls - 1; ++i) expected.draw();
    CharacterRecord r = on_file(h, slot);
    // 600 plus a draw below 200 keeps experience within 600 to 799.
    EXPECT_EQ(r.experience, 600 + expected.draw_mod(200));
    EXPECT_GE(r.experience, 600);
    EXPECT_LE(r.experience, 799);
    EXPECT_EQ(r.type, 5);
  }
}

// ---------------------------------------------------------------- the Experimento's start

TEST(CreationExperimento, LocationWithinTheLimitsIsTakenOtherwiseAskedAgain) {
  struct Case {
    std::string coordinates;
    std::int32_t x, y;
    bool refused_first;
  } cases[] = {
      {"1200000\r-1200000\ry", 1200000, -1200000, false},
      {"1200001\r0\ry5\r7\ry", 5, 7, true},
      {"0\r-1200001\ry-1200000\r1200000\ry", -1200000, 1200000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coordinates);
    GameHarness h;
    int slot = enter_new(h, "6" + c.coordinates + "explorer\rpw\rpw\r");
    ASSERT_EQ(slot, 0);
    CharacterRecord r = on_file(h, slot);
    EXPECT_EQ(std::tie(r.x, r.y, r.type), std::make_tuple(c.x, c.y, std::int16_t{6}));
    // A null screen means the refusal was never shown.
    auto s = h.local_screen_after("Invalid coordinates.  Try again.");
    EXPECT_EQ(s != nullptr, c.refused_first);
    if (!s) continue;
    EXPECT_EQ(row_text(*s, 16, 0, 32), "Invalid coordinates.  Try again.") << s->dump();
    EXPECT_EQ(ink(*s, 16, 0), kBrightRed);
  }
}

// ---------------------------------------------------------------- name and password

TEST(CreationName, RefusedNamesAskAgainAfterAMessage) {
  struct Case {
    std::string label;
    std::vector<std::string> on_file;
    std::string typed;
    std::string message;
    Ink colour;
    int slot;  // where the character named next goes
  } cases[] = {
      {"blanks only", {}, "   ", "Invalid name.", kBrightRed, 0},
      {"taken, in another case", {"Gandalf"}, "gandalf", "Name already in use.", kBrightYellow, 1},
      {"a placeholder's name", {"inuse"}, "inuse", "Invalid name.", kBrightRed, 1},
      {"the free slot's name", {"<null>"}, "<null>", "Invalid name.", kBrightRed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    GameHarness h;
    std::vector<CharacterRecord> records;
    for (const auto& n : c.on_file) records.push_back(make_character(n, 1, 2));
    h.put_characters(records);
    std::int64_t start = h.clock.epoch_seconds();
    // The second name "bob  " carries trailing blanks, which the file must not keep.
    int slot = enter_new(h, "2y" + c.typed + "\rbob  \rpw\rpw\r");
    EXPECT_EQ(slot, c.slot);
    EXPECT_EQ(on_file(h, c.slot).name, "BOB") << "trailing blanks go";
    // The clock is fake, so the three seconds show as exactly 3 on the play clock.
    EXPECT_EQ(h.game.play.play_clock - start, 3) << "the message stands three seconds";

    auto s = h.local_screen_after("  Pick another.");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->row(18), c.message + "  Pick another.") << s->dump();
    EXPECT_EQ(ink(*s, 18, 0), c.colour);
    // "Pick another." starts two columns after the message, past its two blanks.
    Cell pick = s->cell(18, static_cast<int>(c.message.size()) + 2);
    EXPECT_TRUE(pick.blink && pick.bold);
  }
}

TEST(CreationPassword, AskedAgainUntilBothEntriesAgree) {
  struct Case {
    std::string label;
    std::string keys;
    std::string password;
    int asked;
  } cases[] = {
      {"two different entries", "abc\rabd\rxyz\rxyz\r", "XYZ", 2},
      // Hidden input arrives in capitals, so entries that differ only in
      // letter case are one password.
      {"differ only in case", "abc\rABC\r", "ABC", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    GameHarness h;
    int slot = enter_new(h, "2ysam\r" + c.keys);
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(on_file(h, slot).password, c.password);
    // The prompt was shown exactly c.asked times: shown that often, but not once more.
    EXPECT_TRUE(h.local_screen_after(kPasswordPrompt, c.asked));
    EXPECT_FALSE(h.local_screen_after(kPasswordPrompt, c.asked + 1));
  }
}

// ---------------------------------------------------------------- the slot

TEST(CreationSlot, NewCharacterEntersWithStatusOneAndALevelZeroSlotIsFreedAtTheEnd) {
  GameHarness h;
  CharacterRecord aragorn = make_character("Aragorn", 3);
  // Aragorn at level 3 and Legolas around the one free slot, to show the claim takes slot 1 and
  // leaves its neighbours alone.
  h.put_characters({aragorn, make_character("<null>", 0, 0), make_character("Legolas", 2)});
  h.rng.seed(99);
  int slot = enter_new(h, "2yboromir\rpw\rpw\r");
  ASSERT_EQ(slot, 1) << "the free slot";

  CharacterRecord r = on_file(h, 1);
  EXPECT_EQ(r.name, "BOROMIR");
  EXPECT_EQ(r.password, "PW");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.login, "JOHN");
  EXPECT_EQ(r.last_used, kFixtureDay);
  // A new character starts at level 0 with no experience and one degeneration.
  EXPECT_EQ(std::make_tuple(r.type, r.level, r.experience, r.degenerations), std::make_tuple(2, 0, 0.0, 1));
  EXPECT_EQ(r, h.game.play.record);

  // The shutdown frees a slot still at level 0, so the entry's record does not outlast the call.
  shutdown_game(h.game);  // the orderly end that follows entry
  std::vector<CharacterRecord> after = h.characters();
  EXPECT_EQ(after[1].name, "<null>");
  EXPECT_EQ(after[1].status, 0);
  EXPECT_EQ(after[0], aragorn);
  EXPECT_EQ(after[2].name, "Legolas");
}

TEST(CreationSlot, AFullFileLeavesNoRoom) {
  GameHarness h;
  std::vector<CharacterRecord> full;
  // Every one of the kMaxCharacters records is a named hero, so no slot is free and none can be
  // appended.
  for (int i = 0; i < kMaxCharacters; ++i) full.push_back(make_character("HERO" + std::to_string(i)));
  h.put_characters(full);
  std::string before = read_bytes(h.data("CHARACS"));
  create_by_run(h, "2yboromir\rpw\rpw\r");
  auto s = h.local_screen_after("Try again later.");
  ASSERT_TRUE(s) << h.local_screen()->dump();
  EXPECT_EQ(s->row(18), "There is no room for a new character.  Try again later.");
  EXPECT_EQ(h.local_screen()->row(22), std::string(17, ' ') + std::string(kTitlePrompt)) << "back at the title";
  // The file is byte for byte as before: no placeholder was left behind.
  EXPECT_EQ(read_bytes(h.data("CHARACS")), before);
}

}  // namespace
}  // namespace tav::test
