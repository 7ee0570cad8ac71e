/*
 * Drives a scripted call from the name prompt through choosing a character on file, and checks
 * what reaches the character file, the screen and the error log. The fixture puts a placeholder in
 * slot 0 and a password-protected character in slot 1, then keeps the file's bytes so a test can
 * prove nothing was written. Each test queues its keys on the harness terminal before run(), which
 * consumes them in order; a hangup ends the script early. Later tests cover the wizard password,
 * the refused-names file and where the first prompts land on screen.
 */
#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace tav::test {
namespace {

// Logs in as JOHN with colour on and answers "Y" at the title screen.
void to_name_prompt(GameHarness& h) { h.term.keys("john\r").keys("y").keys("y"); }

class Selection : public ::testing::Test {
 protected:
  // Slot 0 is a placeholder the roster must skip; slot 1 is owned by a different BBS login, so a
  // change of owner on entry shows in the saved record.
  void SetUp() override {
    CharacterRecord thorin = make_character("THORIN", 4);
    thorin.password = "OAKEN";
    thorin.login = "BALIN";
    h.put_characters({make_character("<null>", 0, 0), thorin});
    // Taken after put_characters, so a byte-for-byte comparison later catches any write the run
    // makes to the character file.
    before = read_bytes(h.data("CHARACS"));
  }
  GameHarness h;
  std::string before;
};

TEST_F(Selection, RightPasswordEntersAndTheEndSavesTheCharacterOff) {
  to_name_prompt(h);
  h.term.keys("thorin\r").keys("oaken\r");
  // The clock is fixed before run() so the last_used day saved at the end can be compared with
  // kFixtureDay.
  h.clock.set(2026, 3, 5, 14, 3, 7);
  EXPECT_EQ(h.run(), 0);
  auto all = h.characters();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].name, "THORIN");
  EXPECT_EQ(all[1].status, 0);
  EXPECT_EQ(all[1].login, "JOHN");
  EXPECT_EQ(all[1].last_used, kFixtureDay);
  // The index stays at 1 after the call, while a refused or abandoned selection leaves it at -1.
  EXPECT_EQ(h.game.play.character_index, 1);
}

TEST_F(Selection, TwoWrongPasswordsReturnToTheTitleWithoutWriting) {
  to_name_prompt(h);
  // Both passwords are wrong, so the prompt gives up after the second; the final 'q' then quits at
  // the title question.
  h.term.keys("thorin\r").keys("nope\r").keys("oakn\r").keys("q");
  EXPECT_EQ(h.run(), 0);
  EXPECT_EQ(read_bytes(h.data("CHARACS")), before);
  EXPECT_EQ(h.game.play.character_index, -1);
  auto s = h.local_screen();
  EXPECT_NE(s->find(22, "Do you have a character to run"), -1) << s->dump();
}

TEST_F(Selection, HangingUpAtThePasswordWritesNothing) {
  to_name_prompt(h);
  // The hangup comes two letters into the password, so the run ends on loss of carrier and must
  // leave the character file untouched.
  h.term.keys("thorin\r").keys("oa").hangup();
  EXPECT_EQ(h.run(), 0);
  EXPECT_EQ(read_bytes(h.data("CHARACS")), before);
  EXPECT_EQ(h.game.play.character_index, -1);
  EXPECT_NE(h.error_log().find("I/O ERROR - Loss of carrier"), std::string::npos);
}

TEST_F(Selection, UnknownNameAndListAnswerAtTheNamePrompt) {
  // The owner's BBS name shows only where the sysop lets the list show it.
  for (bool show_logins : {true, false}) {
    SCOPED_TRACE(show_logins);
    // show_logins is read from the written configuration, so each case needs its own harness; this
    // one shadows the fixture's.
    GameHarness h;
    h.config.show_logins = show_logins;
    h.write_config();
    h.put_characters({make_character("<null>", 0, 0), make_character("THORIN", 4)});
    to_name_prompt(h);
    // An unknown name answers 'Not found.' and asks again; 'list' then prints the roster before
    // the hangup ends the call.
    h.term.keys("gandalf\r").keys("list\r").hangup();
    EXPECT_EQ(h.run(), 0);
    auto s = h.local_screen();
    EXPECT_EQ(s->row(1), "Not found.") << s->dump();
    EXPECT_EQ(s->row(4), "Current characters on file are:");
    if (show_logins)
      EXPECT_EQ(s->row(5), "THORIN               Login: SOMEONE                        Level:    4 Type: FI");
    else
      EXPECT_EQ(s->row(5), "THORIN               Level:    4 Type: FI");
    EXPECT_EQ(s->row(6), "");  // the free slot is not listed
  }
}

TEST_F(Selection, WizardTakesAnyCharacterWithoutPasswordAndKeepsItsLogin) {
  write_bytes(h.data("WIZPASS"), "\nMAGIC\r\n");
  // Keys: name, colour, 'w' at the title for the wizard password, the password, 'y' to run a
  // character, then a name with no password asked.
  h.term.keys("john\r").keys("y").keys("w").keys("magicword\r").keys("y");
  h.term.keys("thorin\r");
  EXPECT_EQ(h.run(), 0);
  auto all = h.characters();
  EXPECT_EQ(all[1].login, "BALIN");
  EXPECT_EQ(h.game.play.character_index, 1);
  EXPECT_TRUE(h.game.call.wizard_mode);
  std::string log = h.error_log();
  // The log masks the password, and the typed text must not appear anywhere in it.
  EXPECT_NE(log.find("USER CHANGED TO WIZARD MODE USING *********"), std::string::npos) << log;
  EXPECT_EQ(log.find("MAGICWORD"), std::string::npos);
}

TEST(Admission, RefusedNamesFileTurnsAwayEveryNameItBegins) {
  struct Case {
    std::string user;
    bool refused;
  } cases[] = {{"SMITH", true}, {"smithers", true}, {"SMIT", false}, {"JONES", false}};
  for (const auto& c : cases) {
    GameHarness h;
    // The blank first line must refuse nobody; the unrefused cases show that only a name beginning
    // with a listed entry, in any case of letters, is turned away, so a shorter name is let in.
    write_bytes(h.data("ENEMY"), "\r\nsmith\r\n");
    h.term.keys(c.user + "\r").keys("q");
    EXPECT_EQ(h.run(), 0);
    auto s = h.local_screen();
    bool shown = s->find(0, "The Tavrenoth privileges for the account") != -1;
    EXPECT_EQ(shown, c.refused) << c.user << "\n" << s->dump();
    EXPECT_EQ(h.error_log().find("Locked out user tried to play") != std::string::npos, c.refused) << c.user;
  }
}

}  // namespace
}  // namespace tav::test

namespace tav::test {
namespace {

TEST(NamePromptAndColourQuestion, AreWhereTheCallerLooks) {
  GameHarness h;
  h.term.keys("joh").hangup();
  h.run();
  auto s = h.local_screen();
  // The partly typed name is still on row 11 because the hangup came before Enter.
  EXPECT_EQ(s->row(11), "Enter your user name: joh") << s->dump();

  GameHarness c;
  c.term.keys("john\r").hangup();
  c.run();
  // The call ends at the question; look at the screen before the farewell.
  std::string out = c.term.local_out;
  // Only the output before the farewell is fed, so the rebuilt 25-by-80 screen keeps the colour
  // question's layout.
  auto q = std::make_unique<VtermScreen>(25, 80);
  q->feed(out.substr(0, out.find("Returning you")));
  EXPECT_EQ(q->row(11), "                     Please make sure NUM LOCK is enabled.") << q->dump();
  EXPECT_EQ(q->row(21), "                              Do you want color?");
}

TEST(WizardPassword, ThreeWrongPasswordsLockTheCallerOut) {
  GameHarness h;
  write_bytes(h.data("WIZPASS"), "MAGIC\n");
  h.term.keys("john\r").keys("y");
  // Three tries, one of them empty, are enough to lock the call out.
  for (const char* wrong : {"magi\r", "\r", "spell\r"}) h.term.keys("w").keys(wrong);
  EXPECT_EQ(h.run(), 0);
  EXPECT_TRUE(h.game.call.login.locked_out);
  EXPECT_EQ(h.game.call.login.bad_wizard_passwords, 3);
  std::string log = h.error_log();
  EXPECT_NE(log.find("ATTEMPT TO BECOME WIZARD - FAILED ATTEMPTED (****)"), std::string::npos) << log;
  EXPECT_NE(log.find("THIS PLAYER LOCKED OUT - 3 BAD WIZARD PASSWORDS ATTEMPTED"), std::string::npos);
  // The last wrong password is never written to the log.
  EXPECT_EQ(log.find("SPELL"), std::string::npos);
}

TEST(WizardPassword, GivenAgainCancelsWizardMode) {
  GameHarness h;
  write_bytes(h.data("WIZPASS"), "MAGIC\n");
  // The second 'w' comes while wizard mode is on and cancels it; 'q' then quits at the title
  // question.
  h.term.keys("john\r").keys("y").keys("w").keys("magic\r").keys("w").keys("q");
  EXPECT_EQ(h.run(), 0);
  EXPECT_FALSE(h.game.call.wizard_mode);
  auto s = h.local_screen();
  EXPECT_NE(s->find(21, "Wizard mode cancelled"), -1) << s->dump();
}

}  // namespace
}  // namespace tav::test
