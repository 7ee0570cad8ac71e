// The examine menu and its lists, read through a terminal emulator, and the
// wizard's keys that lead to them from the title screen and the main loop.
#include "admin/examine_menu.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "character/death.h"
#include "character/void_record.h"
#include "screens/character_list.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

void put_grail(const std::string& path, std::int32_t x, std::int32_t y) {
  VoidBytes b = encode_void(VoidRecord{1, x, y});
  write_bytes(path, std::string(reinterpret_cast<const char*>(b.data()), b.size()));
}

class Examine : public ::testing::Test {
 protected:
  void SetUp() override {
    h.put_characters({make_character("THORIN", 9), make_character("<null>", 0, 0), make_character("BALIN", 7, 4)});
    h.open_character_file();
    h.use_colour();
    h.game.call.wizard_mode = true;
  }
  GameHarness h;
};

TEST_F(Examine, MenuKeysAreTakenInAnyCaseAndEnterLeaves) {
  put_grail(h.data("VOID"), -12345, 678);
  // g shows the Grail; any other key just draws the menu again.
  h.term.keys("g").keys(" ").keys("x").keys("\r");
  examine_menu(h.game);
  EXPECT_EQ(h.term.keys_left(), 0u);
  auto menu = h.local_screen_after("]=>");
  EXPECT_EQ(menu->row(0), "Examine  Monsters  All users  Scoreboard  Player  Grail");
  EXPECT_TRUE(menu->cell(0, 0).bold);
  EXPECT_EQ(menu->cell(0, 0).fg, 3);
  auto grail = h.local_screen_after("-- More --");
  EXPECT_EQ(grail->row(5), "The Holy Grail is located at (-12345,678)");
  // The menu twice more: after the Grail and after "x".
  EXPECT_NE(h.local_screen_after("]=>", 3), nullptr);
  EXPECT_EQ(h.local_screen()->row(0), "");  // Enter leaves a clear screen
}

TEST_F(Examine, AMissingVoidFileIsUnrecoverable) {
  std::remove(h.data("VOID").c_str());  // the harness makes one
  h.term.keys("G");
  EXPECT_THROW(examine_menu(h.game), EndSession);
  EXPECT_NE(h.error_log().find("An unrecoverable error has occured reading " + h.data("VOID") + ". (-3)"),
            std::string::npos)
      << h.error_log();
}

TEST_F(Examine, AllUsersListsTheLiveCharactersWithTheirLogins) {
  h.term.keys("a").keys(" ").keys("\r");
  examine_menu(h.game);
  auto s = h.local_screen_after("-- More --");
  EXPECT_EQ(s->row(0), "Current characters on file are:");
  EXPECT_EQ(s->row(1), "THORIN               Login: SOMEONE                        Level:    9 Type: FI");
  EXPECT_EQ(s->row(2), "BALIN                Login: SOMEONE                        Level:    7 Type: DW");
  EXPECT_EQ(s->row(3), "");
}

TEST_F(Examine, ScoreboardShowsElevenEntriesAScreen) {
  std::vector<ScoreRecord> scores;
  for (int i = 1; i <= 12; ++i)
    scores.push_back({"HERO" + std::to_string(i), "OWNER" + std::to_string(i), static_cast<std::uint16_t>(i), 3});
  h.put_scores(scores);
  h.term.keys("s").keys(" ").keys(" ").keys("\r");
  examine_menu(h.game);
  EXPECT_EQ(h.term.keys_left(), 0u);
  auto first = h.local_screen_after("-- More --", 1);
  EXPECT_EQ(first->row(0), "HERO1                  Level:      1  Type:  EL");
  EXPECT_EQ(first->row(1), "         Login: OWNER1");
  EXPECT_EQ(first->row(20), "HERO11                 Level:     11  Type:  EL");
  EXPECT_EQ(first->row(21), "         Login: OWNER11");
  EXPECT_EQ(first->row(22), "-- More --");
  auto second = h.local_screen_after("-- More --", 2);
  EXPECT_EQ(second->row(0), "HERO12                 Level:     12  Type:  EL");
  EXPECT_EQ(second->row(2), "");
}

TEST_F(Examine, NoScoreboardShowsAnEmptyScreenAndThePause) {
  h.term.keys("s").keys(" ").keys("\r");
  examine_menu(h.game);
  auto s = h.local_screen_after("-- More --");
  EXPECT_EQ(s->row(0), "");
  EXPECT_EQ(s->row(22), "-- More --");
  EXPECT_EQ(h.error_log(), "");
}

TEST_F(Examine, PlayerAndExamineOpenTheEditors) {
  h.term.keys("p").keys(" ").keys("e").keys("\r").keys("\r");
  examine_menu(h.game);
  EXPECT_EQ(h.term.keys_left(), 0u);
  EXPECT_NE(h.local_screen_after("ERROR - Unable to open player file"), nullptr);  // no login records yet
  auto list = h.local_screen_after("<CR> for next screen: ");
  EXPECT_EQ(list->row(2), " 2 BALIN                   Login: SOMEONE");
}

// The list of all characters below other text, as the title screen and the
// powers show it: full screens end at row 21, the pause stands on row 22.
TEST(CharacterList, ThirtyCharactersFromRowFour) {
  GameHarness h;
  std::vector<CharacterRecord> many;
  for (int i = 1; i <= 30; ++i) many.push_back(make_character("DWARF" + std::to_string(i), i));
  h.put_characters(many);
  h.open_character_file();
  h.use_colour();
  h.game.call.wizard_mode = true;
  h.term.keys(" ");
  list_characters(h.game, false, 4);
  EXPECT_EQ(h.term.keys_left(), 0u);
  auto first = h.local_screen_after("-- More --", 1);
  EXPECT_EQ(first->row(4), "Current characters on file are:");
  EXPECT_EQ(first->find(5, "DWARF1 "), 0) << first->dump();
  EXPECT_EQ(first->find(21, "DWARF17 "), 0);
  EXPECT_EQ(first->row(22), "-- More --");
  // The next screen leaves row 5 empty and goes on from row 6.
  auto second = h.local_screen();
  EXPECT_EQ(second->row(5), "");
  EXPECT_EQ(second->find(6, "DWARF18 "), 0) << second->dump();
  EXPECT_EQ(second->find(18, "DWARF30 "), 0);
  EXPECT_EQ(second->row(19), "");
}

// ------------------------------------------------ the wizard's keys

// JOHN becomes the wizard at the title screen and plays THORIN.
class WizardKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    write_bytes(h.data("WIZPASS"), "\nMAGIC\r\n");
    CharacterRecord thorin = make_character("THORIN", 9);
    thorin.x = thorin.y = 40;
    thorin.energy = thorin.max_energy = 100;
    thorin.gold = 10;
    h.put_characters({thorin});
    put_grail(h.data("VOID"), 3, 4);
    h.term.keys("john\r").keys("y").keys("w").keys("magicword\r");
  }
  GameHarness h;
};

TEST_F(WizardKeys, TitleScreenOpensTheExamineMenu) {
  h.term.keys("u").keys("g").keys(" ").keys("\r").keys("q");
  EXPECT_EQ(h.run(), 0);
  EXPECT_EQ(h.local_screen_after("-- More --")->row(5), "The Holy Grail is located at (3,4)");
  // Back at the title screen afterwards.
  auto s = h.local_screen();
  EXPECT_NE(s->find(22, "Do you have a character to run"), -1) << s->dump();
}

TEST_F(WizardKeys, MainLoopOpensTheMenuAndTheEditorOfTheOwnCharacter) {
  h.term.keys("y").keys("thorin\r");
  h.term.keys("u").keys("\r");                  // the menu, left at once
  h.term.keys("z").keys("v4321\r").keys("\r");  // gold edited
  h.term.keys("q").keys("y");
  EXPECT_EQ(h.run(), 0);
  EXPECT_EQ(h.term.keys_left(), 0u);
  EXPECT_NE(h.local_screen_after("xamine  "), nullptr);
  EXPECT_EQ(h.characters().at(0).gold, 4321u);
  // The panel shows the new gold at once.
  auto s = h.local_screen_after("Are you sure you want to QUIT now");
  EXPECT_NE(s->find(2, "4321"), -1) << s->dump();
}

TEST(WizardKeysWithoutWizardMode, DoNothing) {
  GameHarness h;
  CharacterRecord thorin = make_character("THORIN", 9, 2, "PW");
  thorin.x = thorin.y = 40;
  thorin.energy = thorin.max_energy = 100;
  h.put_characters({thorin});
  h.term.keys("john\r").keys("y").keys("u").keys("y").keys("thorin\r").keys("pw\r");
  h.term.keys("u").keys("q").keys("y");
  EXPECT_EQ(h.run(), 0);
  EXPECT_EQ(h.term.keys_left(), 0u);
  EXPECT_EQ(h.local_screen_after("xamine  "), nullptr);
}

}  // namespace
}  // namespace tav::test
