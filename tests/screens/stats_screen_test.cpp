// The statistics screen on rows 8 to 18, read through a terminal emulator;
// raw bytes only where the bytes are the rule (no attributes with colour off,
// only the changed field sent).
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "screens/stats_screen.h"
#include "screens/status_panel.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

// A level-10 king with a little of everything.
CharacterRecord elessar() {
  // Level 10 and type 12. Each figure differs from the others so that a field drawn in the wrong
  // place shows up.
  CharacterRecord r = make_character("ELESSAR", 10, 12);
  r.experience = 12345;
  r.holy_water = 3;
  r.brains = 456;
  r.amulets = 2;
  r.magic_level = 78;
  r.charms = 5;
  // Sin and poison print with five decimals, so 0.25 shows as "0.25000".
  r.sin = 0.25f;
  r.crowns = 1;
  r.poison = 0.125f;
  r.shield = 10;
  r.gems = 900;
  r.sword = 7;
  r.age = 3600;
  r.quicksilver = 5;
  r.blessed = true;
  r.ring_type = -3;  // a ring in use
  r.palantir = true;
  r.status = 1;
  return r;
}

// Matches any SGR sequence: ESC, "[", digits and semicolons, then "m".
bool has_sgr(const std::string& bytes) { return std::regex_search(bytes, std::regex("\x1b\\[[0-9;]*m")); }

// What the bytes show as text, without the control sequences.
std::string text_of(const std::string& bytes) { return std::regex_replace(bytes, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), ""); }

class StatsScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    build_data_paths(h.game.call.paths, h.config.data_directory);
    h.use_colour();
  }
  // The screen switched on by the "Y" command.
  void switch_on(const CharacterRecord& r) {
    // Setting redraw_stats makes stats_screen draw the whole screen, labels included. Without it,
    // only fields that changed are sent.
    h.game.screen.redraw_stats = true;
    stats_screen(h.game, r);
  }
  std::string sent_since(std::size_t from) const { return h.term.local_out.substr(from); }
  GameHarness h;
};

TEST_F(StatsScreen, FullScreenShowsFiguresEndingAtColumns27And68) {
  switch_on(elessar());
  auto s = h.local_screen();
  const char* rows[] = {
      "Type: Fighter         (King)",
      "",
      "Experience.............12345 (   124488)  Holy Water................3",
      "Brains...................456              Amulets...................2",
      "Magic Level...............78              Charms....................5",
      "Sin..................0.25000              Crowns....................1",
      "Poison...............0.12500              Shield...................10",
      "Gems.....................900              Sword.....................7",
      "Age.....................3600              Quicksilver...............5",
      "",
      "Blessing: True    Ring: True    Virgin: False   Palantir: True",
  };
  // Row 10 also shows, in parentheses, the experience still needed for the next level.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(s->row(8 + i), rows[i]) << s->dump();
  struct Look {
    int row, col, fg, bg;
    bool bold;
    const char* what;
  };
  // A bg of 0 is black and -1 the default, so only the dots and figures sit on black.
  for (const Look& l : {Look{10, 0, 6, -1, false, "labels in cyan"}, Look{8, 6, 5, -1, false, "class in magenta"},
                        Look{10, 10, 6, 0, false, "dots cyan on black"},
                        Look{10, 27, 7, 0, true, "figures bold white on black"},
                        Look{10, 38, 7, -1, true, "next level bold white"},
                        Look{18, 10, 7, -1, true, "flags bold white"}}) {
    Cell c = s->cell(l.row, l.col);
    EXPECT_EQ(c.fg, l.fg) << l.what;
    EXPECT_EQ(c.bg, l.bg) << l.what;
    EXPECT_EQ(c.bold, l.bold) << l.what;
  }
  // A full draw marks the screen as shown and clears the redraw request.
  EXPECT_TRUE(h.game.screen.stats_shown);
  EXPECT_FALSE(h.game.screen.redraw_stats);
}

// Type 22 adds "(Council of the Wise)", 2 adds nothing, 13 is an Elf king, and 99 drops the class
// word for "Valar".
TEST_F(StatsScreen, ClassLineFollowsTheRank) {
  struct Step {
    std::int16_t type;
    const char* row;
  };
  CharacterRecord r = elessar();
  switch_on(r);
  for (const Step& s : {Step{22, "Type: Fighter         (Council of the Wise)"}, Step{2, "Type: Fighter"},
                        Step{13, "Type: Elf             (King)"}, Step{99, "Type: Valar"}}) {
    r.type = s.type;
    // No redraw request here, yet the class line still follows each change of type.
    stats_screen(h.game, r);
    EXPECT_EQ(h.local_screen()->row(8), s.row) << "type " << s.type;
  }
}

TEST_F(StatsScreen, OnlyChangedFieldsAreSentAgain) {
  CharacterRecord r = elessar();
  switch_on(r);
  std::size_t before = h.term.local_out.size();
  stats_screen(h.game, r);
  EXPECT_EQ(sent_since(before), "") << "nothing changed, nothing sent";
  r.age = 3601;
  r.ring_type = 0;
  stats_screen(h.game, r);
  // Only the Age field and the Ring flag are sent. text_of strips the cursor moves and attributes,
  // leaving 21 dots, "3601" and "False".
  EXPECT_EQ(text_of(sent_since(before)), std::string(21, '.') + "3601" + "False");
  auto s = h.local_screen();
  EXPECT_EQ(s->row(16), "Age.....................3601              Quicksilver...............5");
  EXPECT_EQ(s->row(18), "Blessing: True    Ring: False   Virgin: False   Palantir: True");
}

TEST_F(StatsScreen, FrozenDuringAMonsterBattleAndBroughtUpToDateAfterIt) {
  CharacterRecord r = elessar();
  switch_on(r);
  std::size_t before = h.term.local_out.size();
  // While the status is 3, a battle, nothing is sent, even though gems changed. Once the status is
  // back to 1, the screen is brought up to date.
  r.status = 3;
  r.gems = 1000;
  stats_screen(h.game, r);
  EXPECT_EQ(sent_since(before), "");
  r.status = 1;
  stats_screen(h.game, r);
  EXPECT_EQ(h.local_screen()->row(15), "Gems....................1000              Sword.....................7");
}

TEST_F(StatsScreen, WithColourOffTheDotLeadersCarryNoAttributes) {
  h.door.colour_enabled = false;
  switch_on(elessar());
  // With colour off not a single SGR sequence is sent, not even a reset.
  EXPECT_FALSE(has_sgr(h.term.local_out)) << h.term.local_out;
  EXPECT_EQ(h.local_screen()->row(14), "Poison...............0.12500              Shield...................10");
}

TEST_F(StatsScreen, DotLeaderFillsItsWidthAndAnOverlongFigureRunsOn) {
  struct Case {
    int width;
    const char* figure;
    const char* row;
  };
  // dot_leader draws at row 0, column 2: width 6 with "12" gives four dots, an exact width gives
  // none, and an overlong figure prints in full past its width.
  for (const Case& c : {Case{6, "12", "  ....12"}, Case{2, "12", "  12"}, Case{2, "12345", "  12345"}}) {
    GameHarness g;
    g.door.session.terminal_mode = 2;
    dot_leader(g.game, 0, 2, c.width, c.figure);
    EXPECT_EQ(g.local_screen()->row(0), c.row);
  }
}

TEST(ExperienceToNextLevel, UsesTheFormulaOfTheLevelReached) {
  struct Case {
    std::uint16_t level;
    double experience, needed;
    const char* what;
  };
  // The expected figure is the threshold of the level reached, less the experience. At experience
  // 10999999 the level-93 threshold applies: 14212526.07 − 10999999 = 3212527.07.
  for (const Case& c : {Case{0, 0, 1000, "level 0"}, Case{92, 0, 10912235.77, "level 92: first formula"},
                        Case{93, 0, 14212526.07, "level 93: second formula"},
                        Case{0, 10999999, 3212527.07, "experience that gives level 93"},
                        Case{82, 11000000, 4544.56, "11,000,000 experience: second formula"}}) {
    CharacterRecord r = make_character("FRODO", c.level);
    r.experience = c.experience;
    EXPECT_NEAR(exp_to_next_level(r), c.needed, 0.01) << c.what;
  }
}

TEST_F(StatsScreen, FarFromTheNextLevelShowsLotsMore) {
  CharacterRecord r = elessar();
  r.level = 1000;
  switch_on(r);
  // Columns 29 to 39 are where the next-level figure's parentheses normally go.
  EXPECT_EQ(h.local_screen()->row(10).substr(29, 11), "(Lots more)");
}

TEST_F(StatsScreen, PanelUpdatesTheScreenAndLeavesTheSharedFieldsToIt) {
  CharacterRecord r = elessar();
  // The maximum the panel shows is max_energy plus shield, so here it is 90 + 10 = 100 at first,
  // and 90 + 60 = 150 once the shield changes.
  r.max_energy = 90;
  r.energy = 100;
  h.game.screen.redraw_panel = true;
  h.game.screen.stats_shown = true;
  // stats_shown is set so that the panel also keeps the statistics screen's own fields up to date.
  status_panel(h.game, r);  // a full panel redraws the statistics screen too
  r.shield = 60;
  r.sword = 70;
  r.quicksilver = 9;
  status_panel(h.game, r);
  auto s = h.local_screen();
  // The panel's maximum energy reflects the new shield: 90 + 60 = 150.
  EXPECT_EQ(s->row(1).substr(38, 11), "(      150)") << s->dump();
  EXPECT_EQ(s->row(14), "Poison...............0.12500              Shield...................60");
  EXPECT_EQ(s->row(15), "Gems.....................900              Sword....................70");
  EXPECT_EQ(s->row(16), "Age.....................3600              Quicksilver...............9");
  std::size_t before = h.term.local_out.size();
  // A third call with nothing changed sends no bytes, on the panel or on the statistics screen.
  status_panel(h.game, r);
  EXPECT_EQ(sent_since(before), "");
}

}  // namespace
}  // namespace tav::test
