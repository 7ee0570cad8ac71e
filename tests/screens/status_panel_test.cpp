// The status panel on rows 0 to 2 and the location description. Screens are
// read through a terminal emulator; raw bytes only where the byte count of a
// quiet step is the rule.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "screens/status_panel.h"
#include "state/geometry.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

// A game with its data paths, ANSI and colour on, and the derived values the
// turn start would have computed.
void prepare(GameHarness& h) {
  // The effective quickness, effective strength and player count are set directly, because the
  // panel prints these values rather than working them out.
  build_data_paths(h.game.call.paths, h.config.data_directory);
  h.use_colour();
  h.game.play.effective_quickness = 25;
  h.game.play.effective_strength = 37;
  h.game.play.active_players = 3;
}

// A level-10 Fighter in Lorien with full energy.
CharacterRecord aragorn() {
  CharacterRecord r = make_character("ARAGORN", 10, 2);
  r.x = 10;
  r.y = 20;
  // The maximum shown is 140 plus the shield of 10, which is 150. Energy 150 therefore counts as
  // exactly full, and row 1 reads "150(      150)".
  r.energy = 150;
  r.max_energy = 140;
  r.shield = 10;
  r.mana = 345;
  r.gold = 1234;
  r.quickness = 20;
  // The figure in parentheses on the Quick line is quickness plus quicksilver, 20 + 5 = 25. On the
  // Strength line it is strength plus sword, 30 + 7 = 37.
  r.quicksilver = 5;
  r.strength = 30;
  r.sword = 7;
  r.status = 1;
  return r;
}

// Rows 0 to 2 as a fresh game draws them for this state.
std::unique_ptr<VtermScreen> fresh_panel(const CharacterRecord& r, const Game& like) {
  GameHarness fresh;
  prepare(fresh);
  fresh.game.play.effective_quickness = like.play.effective_quickness;
  fresh.game.play.effective_strength = like.play.effective_strength;
  fresh.game.play.active_players = like.play.active_players;
  // Wizard mode is copied as well, because it replaces the class word on row 0.
  fresh.game.call.wizard_mode = like.call.wizard_mode;
  fresh.game.screen.redraw_panel = true;
  status_panel(fresh.game, r);
  return fresh.local_screen();
}

// Two screens look the same on rows 0 to 2: same characters, and the same
// colours wherever a character shows (a blank shows only its background).
void expect_same_panel(const VtermScreen& got, const VtermScreen& want) {
  for (int row = 0; row <= 2; ++row) {
    for (int col = 0; col < 80; ++col) {
      Cell a = got.cell(row, col), b = want.cell(row, col);
      std::string ta = a.text.empty() ? " " : a.text, tb = b.text.empty() ? " " : b.text;
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(col));
      ASSERT_EQ(ta, tb) << got.dump() << "\nwanted\n" << want.dump();
      ASSERT_EQ(a.bg, b.bg);
      // A blank shows only its background, so foreground, bold and blink are compared only where a
      // character is drawn.
      if (ta != " ") {
        ASSERT_EQ(a.fg, b.fg);
        ASSERT_EQ(a.bold, b.bold);
        ASSERT_EQ(a.blink, b.blink);
      }
    }
  }
}

class StatusPanel : public ::testing::Test {
 protected:
  void SetUp() override { prepare(h); }
  std::string sent_since(std::size_t from) const { return h.term.local_out.substr(from); }
  GameHarness h;
};

TEST_F(StatusPanel, FullPanelShowsEveryFieldInItsPlaceAndColour) {
  h.game.screen.redraw_panel = true;
  status_panel(h.game, aragorn());
  auto s = h.local_screen();
  EXPECT_EQ(s->row(0), "ARAGORN is in Lorien  (10,20)                                          Fighter")
      << s->dump();
  EXPECT_EQ(s->row(1), "Level:          10   Energy:       150(      150)  Mana:       345  Users:   3");
  EXPECT_EQ(s->row(2), "Quick:     25( 25) Strength:        37(       37)  Gold:      1234");
  struct Look {
    int row, col, fg;
    bool bold;
    const char* what;
  };
  for (const Look& l : {Look{0, 0, 5, false, "name in magenta"}, Look{0, 7, 2, true, "location in bold green"},
                        Look{0, 71, 5, false, "class in magenta"}, Look{1, 0, 6, false, "labels in cyan"},
                        Look{1, 17, -1, true, "values in bold"}, Look{1, 37, 7, true, "full energy bold white"},
                        Look{2, 65, -1, true, "gold in bold"}}) {
    Cell c = s->cell(l.row, l.col);
    EXPECT_EQ(c.fg, l.fg) << l.what;
    EXPECT_EQ(c.bold, l.bold) << l.what;
  }
  EXPECT_FALSE(h.game.screen.redraw_panel);
  // This comparison can only pass if the class word depends on the wizard flag and not on the
  // character.
  EXPECT_TRUE(h.game.screen.redraw_stats) << "a full panel asks the statistics screen for its labels too";

  h.game.call.wizard_mode = true;
  EXPECT_EQ(fresh_panel(aragorn(), h.game)->row(0).substr(60), "            Wizard");
}

TEST_F(StatusPanel, SecondCallWithAnUnchangedCharacterSendsNothing) {
  h.game.screen.redraw_panel = true;
  status_panel(h.game, aragorn());
  std::size_t before = h.term.local_out.size();
  status_panel(h.game, aragorn());
  EXPECT_EQ(sent_since(before), "");
}

TEST_F(StatusPanel, QuietStepSendsOnlyTheChangedCharacters) {
  h.game.screen.redraw_panel = true;
  CharacterRecord r = aragorn();
  status_panel(h.game, r);
  std::size_t before = h.term.local_out.size();
  // Only the span from the first changed character to the last one is resent. In row 0, "(" sits
  // at column 22, so the span "1,21" starts at column 24, which is the cursor position 1;25
  // counted from 1.
  r.x = 11;  // "(10,20)" becomes "(11,21)"
  r.y = 21;
  r.mana = 346;
  status_panel(h.game, r);
  // The changed span of the location in bold green, the mana figure in bold,
  // and the reset; no other field and no other attribute.
  EXPECT_EQ(sent_since(before), "\x1b[0;1;32m\x1b[1;25H1,21\x1b[0;1m\x1b[2;58H      346\x1b[0m");
  expect_same_panel(*h.local_screen(), *fresh_panel(r, h.game));
}

TEST_F(StatusPanel, EveryChangeLeavesThePanelAsAFullRedrawWouldDrawIt) {
  struct Step {
    const char* what;
    std::function<void(CharacterRecord&, Game&)> change;
  };
  // The steps run in order on the same character and harness. Each one builds on the state the
  // previous step left.
  const Step steps[] = {
      {"a step to another region", [](CharacterRecord& r, Game&) { r.x = -10, r.y = -10; }},
      {"far out, longer coordinates", [](CharacterRecord& r, Game&) { r.x = -1500000, r.y = 200; }},
      {"into the wormholes", [](CharacterRecord& r, Game&) { r.wormhole = 3, r.x = 1200; }},
      {"out again", [](CharacterRecord& r, Game&) { r.wormhole = 0, r.x = 1200, r.y = 1; }},
      {"rest", [](CharacterRecord& r, Game&) { r.energy = 149, r.mana = 99999; }},
      {"a level gained",
       [](CharacterRecord& r, Game& g) {
         r.level = 11, r.max_energy = 160, r.energy = 200, r.strength = 32, g.play.effective_strength = 39;
       }},
      {"crowned king", [](CharacterRecord& r, Game&) { r.type = 12; }},
      {"cloaked", [](CharacterRecord& r, Game&) { r.status = 2; }},
      {"in battle, hurt", [](CharacterRecord& r, Game&) { r.status = 3, r.energy = 20; }},
      {"after the battle, low energy", [](CharacterRecord& r, Game&) { r.status = 1; }},
      {"healed but blind", [](CharacterRecord& r, Game&) { r.energy = 170, r.blind = true; }},
      {"richer and faster",
       [](CharacterRecord& r, Game& g) { r.gold = 987654321, r.quicksilver = 60, g.play.effective_quickness = -4955; }},
      {"another player came", [](CharacterRecord&, Game& g) { g.play.active_players = 12; }},
      {"a better sword and shield", [](CharacterRecord& r, Game&) { r.sword = 5000, r.shield = 70; }},
      {"logged off", [](CharacterRecord& r, Game&) { r.status = 0; }},
  };
  h.game.screen.redraw_panel = true;
  CharacterRecord r = aragorn();
  status_panel(h.game, r);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(r, h.game);
    status_panel(h.game, r);
    expect_same_panel(*h.local_screen(), *fresh_panel(r, h.game));
  }
}

TEST_F(StatusPanel, EnergyColourTellsHowFullItIs) {
  struct Case {
    std::int64_t current, maximum;
    const char* figure;
    int fg;
    bool bold, blink;
    const char* what;
  };
  // A fifth of 150 is 30, so 30 blinks red and 31 is yellow. A maximum of 0 puts even -5 in red.
  for (const Case& c : {Case{151, 150, "      151", 2, true, false, "above the maximum: bold green"},
                        Case{150, 150, "      150", 7, true, false, "at the maximum: bold white"},
                        Case{30, 150, "       30", 1, false, true, "a fifth or less: blinking red"},
                        Case{31, 150, "       31", 3, true, false, "otherwise bold yellow"},
                        Case{-5, 0, "       -5", 1, false, true, "below nothing at all"}}) {
    GameHarness g;
    prepare(g);
    show_energy(g.game, c.current, c.maximum);
    // The X goes right after the figure, so its cell shows whether the attributes were reset after
    // the figure.
    g.door.print_at(1, 40, "X");
    auto s = g.local_screen();
    // The figure fills columns 29 to 37, right-aligned in 9 columns, so the two spaces that follow
    // put X at column 40.
    EXPECT_EQ(s->row(1), std::string(29, ' ') + c.figure + "  X") << c.what;
    Cell digit = s->cell(1, 37);
    EXPECT_EQ(digit.fg, c.fg) << c.what;
    EXPECT_EQ(digit.bold, c.bold) << c.what;
    EXPECT_EQ(digit.blink, c.blink) << c.what;
    Cell after = s->cell(1, 40);
    EXPECT_TRUE(after.fg == -1 && !after.bold && !after.blink) << c.what << ": the attributes are reset";
  }
}

TEST_F(StatusPanel, StatusWordShowsTheCharactersState) {
  struct Case {
    std::int16_t status;
    bool blind;
    std::int32_t energy;
    const char* word;
    int fg, bg;
    bool blink;
  };
  // Energy 29 is below a fifth of 150, so "Low Energy" takes the place of "Blind" while both
  // apply.
  for (const Case& c : {Case{0, false, 150, "Off       ", -1, -1, false},
                        Case{1, false, 150, "          ", -1, -1, false},
                        Case{1, true, 150, "Blind     ", 3, -1, false},
                        Case{1, true, 29, "Low Energy", 0, 1, true},
                        Case{2, false, 150, " Cloaked  ", 0, 3, false},
                        Case{3, false, 150, "In Battle ", 1, 0, true}}) {
    GameHarness g;
    prepare(g);
    CharacterRecord r = aragorn();
    r.status = c.status;
    r.blind = c.blind;
    r.energy = c.energy;
    g.game.screen.redraw_panel = true;
    status_panel(g.game, r);
    auto s = g.local_screen();
    SCOPED_TRACE(c.word);
    // Trailing blanks are trimmed from a row, so it is padded before the 10-column word is cut out
    // at column 68.
    EXPECT_EQ((s->row(2) + std::string(80, ' ')).substr(68, 10), c.word) << s->dump();
    EXPECT_EQ(s->cell(2, 69).bg, c.bg);
    // A blank word shows no foreground, so only its background is checked.
    if (c.word[1] != ' ') {
      EXPECT_EQ(s->cell(2, 69).fg, c.fg);
      EXPECT_EQ(s->cell(2, 69).blink, c.blink);
    }
  }
}

TEST_F(StatusPanel, LowEnergyStaysWhileBelowAFifthAndGoesWhenEnergyRecovers) {
  CharacterRecord r = aragorn();
  // 25 is still below 30, so the word stays; at 30 it goes.
  r.energy = 20;  // a fifth of 150 is 30
  h.game.screen.redraw_panel = true;
  status_panel(h.game, r);
  r.energy = 25;
  status_panel(h.game, r);
  auto s = h.local_screen();
  EXPECT_EQ(s->row(2).substr(68), "Low Energy");
  EXPECT_TRUE(s->cell(2, 68).blink);
  r.energy = 30;
  status_panel(h.game, r);
  // With the word blanked, the row ends at column 65, where the gold figure ends.
  EXPECT_EQ(h.local_screen()->row(2).size(), 66u) << "the word is blanked as soon as energy recovers";
  r.blind = true;
  status_panel(h.game, r);
  EXPECT_EQ(h.local_screen()->row(2).substr(68), "Blind");
}

TEST_F(StatusPanel, KingEnteringOrLeavingTheLordsChamberRedrawsTheMenu) {
  struct Case {
    std::int16_t type;
    std::int32_t from_x, to_x;
    bool redraw;
  };
  // Only a king (12) whose x moves to or from 0 while y is 0, the Lord's Chamber, asks for the
  // menu to be redrawn. A council member (22) making the same move does not.
  for (const Case& c : {Case{12, 1, 0, true}, Case{12, 0, 1, true}, Case{12, 1, 2, false}, Case{2, 1, 0, false},
                        Case{22, 0, 1, false}}) {
    GameHarness g;
    prepare(g);
    CharacterRecord r = aragorn();
    r.type = c.type;
    r.x = c.from_x;
    r.y = 0;
    g.game.screen.redraw_panel = true;
    status_panel(g.game, r);
    // The flag is cleared after the first draw, so that only the move itself is measured.
    g.game.screen.redraw_menu = false;
    r.x = c.to_x;
    status_panel(g.game, r);
    EXPECT_EQ(g.game.screen.redraw_menu, c.redraw) << "type " << c.type << " from x " << c.from_x << " to " << c.to_x;
  }
}

TEST_F(StatusPanel, NameFromTheFileIsShownAsData) {
  CharacterRecord r = aragorn();
  r.name = "EVIL\x1b[2J%s";
  h.game.screen.redraw_panel = true;
  status_panel(h.game, r);
  // The escape byte is dropped and "%s" is printed as plain text.
  EXPECT_EQ(h.local_screen()->row(0).substr(0, 31), "EVIL[2J%s is in Lorien  (10,20)");
}

TEST(StepLengths, FollowTheLevel) {
  struct Case {
    std::uint16_t level;
    std::int32_t straight, diagonal;
  };
  // Each pair fits the straight step divided by √2 and rounded down: 16 gives 11, 15001 gives
  // 10607, and 1 gives 0.
  for (const Case& c : {Case{0, 1, 0}, Case{10, 16, 11}, Case{10000, 15001, 10607}}) {
    GameHarness h;
    prepare(h);
    CharacterRecord r = aragorn();
    r.level = c.level;
    EXPECT_EQ(step_straight_for(r.level), c.straight) << "level " << c.level;
    EXPECT_EQ(step_diagonal_for(step_straight_for(r.level)), c.diagonal) << "level " << c.level;
  }
}

TEST(LocationDescription, NamesTheAreaAndSetsTheFlagsOfTheOwnPosition) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    std::int32_t x, y;
    std::int16_t type, wormhole;
    char style;
    const char* text;
    bool origin, marshes, no_return, valar;
  };
  // Style 'l' adds the coordinates and 's' leaves them out; past the Point of No Return no
  // coordinates are shown with either style. Type 99 gives Valhala, but a wormhole takes
  // precedence even then.
  const Case cases[] = {
      {0, 0, 2, 0, 'l', " is in The Lord's Chamber  (0,0)", true, false, false, false},
      {3000, 0, 2, 0, 'l', " is in The Dead Marshes  (3000,0)", false, true, false, false},
      {-10, -10, 2, 0, 'l', " is in Anorien  (-10,-10)", false, false, false, false},
      {10, -10, 2, 0, 'l', " is in Ithilien  (10,-10)", false, false, false, false},
      {0, 10, 2, 0, 'l', " is in Rohan  (0,10)", false, false, false, false},
      {10, 10, 2, 0, 'l', " is in Lorien  (10,10)", false, false, false, false},
      {10, 10, 2, 0, 's', " is in Lorien", false, false, false, false},
      {-200, 300, 2, 0, 'l', " is in Eriador  (-200,300)", false, false, false, false},
      {700, 0, 2, 0, 's', " is in The Moors Adventurous", false, false, false, false},
      {1100000, 5, 2, 0, 'l', " is in The Point of No Return", false, false, true, false},
      {200000, 0, 2, 0, 'l', " is in The Ashen Mountains  (200000,0)", false, false, false, false},
      {kMin, kMin, 2, 0, 'l', " is in The Point of No Return", false, false, true, false},
      {kMin, 0, 2, 0, 's', " is in The Point of No Return", false, false, true, false},
      {5, 5, 99, 0, 'l', " is in Valhala", false, false, false, true},
      {1200, 0, 99, 3, 'l', " is in the Wormholes", false, false, false, false},
  };
  GameHarness h;
  for (const Case& c : cases) {
    CharacterRecord r = make_character("EOWYN", 5, c.type);
    r.x = c.x;
    r.y = c.y;
    r.wormhole = c.wormhole;
    Game& g = h.game;
    // Every flag is set before each case, so a flag that should be cleared cannot pass by keeping
    // the false value from an earlier case.
    g.play.at_origin = g.play.in_dead_marshes = g.play.beyond_point_of_no_return = g.play.is_valar = true;
    EXPECT_EQ(describe_location(g, c.style, r, true), c.text);
    EXPECT_EQ(g.play.at_origin, c.origin) << c.text;
    EXPECT_EQ(g.play.in_dead_marshes, c.marshes) << c.text;
    EXPECT_EQ(g.play.beyond_point_of_no_return, c.no_return) << c.text;
    EXPECT_EQ(g.play.is_valar, c.valar) << c.text;
  }
}

TEST(LocationDescription, AnotherCharactersDescriptionLeavesTheFlagsAlone) {
  GameHarness h;
  Game& g = h.game;
  CharacterRecord other = make_character("BOROMIR", 5, 99);
  for (bool flags : {false, true}) {
    g.play.at_origin = g.play.in_dead_marshes = g.play.beyond_point_of_no_return = g.play.is_valar = flags;
    // The last argument false marks the character as someone else. Both starting values of the
    // flags are tried, and the flags must keep them.
    EXPECT_EQ(describe_location(g, 'l', other, false), " is in Valhala");
    other.type = 2;
    other.x = 3000;
    EXPECT_EQ(describe_location(g, 'l', other, false), " is in The Dead Marshes  (3000,0)");
    EXPECT_TRUE(g.play.at_origin == flags && g.play.in_dead_marshes == flags && g.play.beyond_point_of_no_return == flags &&
                g.play.is_valar == flags);
    // The type goes back to 99 for the second pass. x stays 3000, which Valhala ignores.
    other.type = 99;
  }
}

}  // namespace
}  // namespace tav::test
