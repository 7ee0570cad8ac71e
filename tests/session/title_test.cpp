/*
 * Checks the title screen drawn after a login by reading rows and cell colours from the local
 * screen. The character files are built to show an empty game, a single highest character, and a
 * ruler with the Valar and the council, and the text files are built to show their content as
 * data. Each test fills the harness, then title_of logs in with colour and quits, and the captured
 * screen is examined.
 */
#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace tav::test {
namespace {

// Logs in as JOHN with colour on, looks at the title screen and quits.
std::unique_ptr<VtermScreen> title_of(GameHarness& h) {
  // john logs in, y turns colour on, and q quits at the title's question so that run returns.
  h.term.keys("john\r").keys("y").keys("q");
  EXPECT_EQ(h.run(), 0);
  return h.local_screen();
}

CharacterRecord with_login(CharacterRecord r, std::string login) {
  r.login = std::move(login);
  return r;
}

TEST(TitleScreen, EmptyFileShowsNoRulerNoHighestAndNoRanks) {
  GameHarness h;
  // Two empty records with level 0 and type 0 leave no ruler and no highest character, and they
  // leave rows 8, 10, 11, 19 and 20 blank.
  h.put_characters({make_character("<null>", 0, 0), make_character("<null>", 0, 0)});
  auto s = title_of(h);
  EXPECT_EQ(s->row(6), "                        There is no ruler at this time.") << s->dump();
  EXPECT_EQ(s->row(17), "                         No current highest characters");
  for (int r : {8, 10, 11, 19, 20}) EXPECT_EQ(s->row(r), "") << "row " << r << "\n" << s->dump();
  EXPECT_EQ(s->row(22), "                 Do you have a character to run (Q to quit)?");
  EXPECT_EQ(s->cell(22, 20).bg, 2);  // black on green
}

TEST(TitleScreen, OneCharacterIsTheHighest) {
  GameHarness h;
  h.put_characters({make_character("THORIN", 3)});
  auto s = title_of(h);
  EXPECT_EQ(s->row(17), "                    Highest character is: THORIN (level 3)") << s->dump();
  EXPECT_EQ(s->cell(17, 20).fg, 5);  // magenta
}

TEST(TitleScreen, RulerValarCouncilAndTheTwoHighest) {
  GameHarness h;
  h.config.show_logins = true;
  h.write_config();
  std::vector<CharacterRecord> all = {
      make_character("KINGLY", 40, 15),                         // a king is the ruler
      with_login(make_character("ELBERETH", 900, 99), "STAR"),  // the Valar
      make_character("PLAIN", 5, 2),
      make_character("HIGHER", 7, 10),  // type 10 counts among the highest
  };
  // Six council members (level 500, types 21 to 26) give four listed names on rows 11 to 14 and
  // "and others." on row 15.
  for (int i = 1; i <= 6; ++i)
    all.push_back(with_login(make_character("WISE" + std::to_string(i), 500, 20 + i), "L" + std::to_string(i)));
  h.put_characters(all);
  auto s = title_of(h);
  EXPECT_NE(s->find(6, "The present ruler is KINGLY  Level:40"), -1) << s->dump();
  // 3 is yellow in the ANSI colour order that the other checks name.
  EXPECT_EQ(s->cell(6, s->find(6, "The")).fg, 3);
  EXPECT_NE(s->find(8, "The Valar is ELBERETH  Login: STAR"), -1);
  EXPECT_EQ(s->cell(8, s->find(8, "The")).fg, 1);
  EXPECT_NE(s->find(10, "Council of the Wise:"), -1);
  for (int i = 1; i <= 4; ++i)
    EXPECT_NE(s->find(10 + i, "WISE" + std::to_string(i) + "   Login:  L" + std::to_string(i)), -1) << s->dump();
  EXPECT_EQ(s->row(15), "                                  and others.");
  EXPECT_EQ(s->row(16), "");
  // KINGLY, ELBERETH and the WISE all outrank these two but are left out, so the two highest are
  // HIGHER and PLAIN.
  EXPECT_NE(s->find(17, "Highest characters are: HIGHER (level 7), and PLAIN (level 5)"), -1) << s->dump();
}

TEST(TitleScreen, MessageOfTheDayAndLastDeathAreShownAsPlainText) {
  GameHarness h;
  write_bytes(h.data("MOTD"), "Welcome, \x1b[2Jtraveller!\r\nsecond line\n");
  write_bytes(h.data("LASTDEAD"), "GIMLI killed by a %s Troll\n");
  auto s = title_of(h);
  // The escape byte is dropped but "[2J" stays as text, so the file cannot clear the screen.
  EXPECT_EQ(s->row(4), "                            Welcome, [2Jtraveller!") << s->dump();
  EXPECT_EQ(s->row(19), "                        The last character to die was:");
  // "%s" shows as it stands, not as a format.
  EXPECT_EQ(s->row(20), "                          GIMLI killed by a %s Troll");
  EXPECT_EQ(s->cell(19, 30).fg, 4);  // blue
}

}  // namespace
}  // namespace tav::test
