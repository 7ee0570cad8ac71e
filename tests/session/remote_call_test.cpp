#include <gtest/gtest.h>

#include <functional>

#include "admin/login_records.h"
#include "state/login_record.h"
#include "support/drop_file.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A game read from DOOR.SYS with THORIN (password PW) on file.
struct RemoteGame {
  RemoteGame() : h(ScriptedTerminal::Side::Remote) {
    h.config.bbs_type = "GAP";
    h.write_config();
    write_bytes(h.dir / "NODES.BBS", "COM1\r\n");
    CharacterRecord c = make_character("THORIN", 3);
    c.password = "PW";
    h.put_characters({c});
  }
  void log_in() { h.term.keys("y").keys("y").keys("thorin\r").keys("pw\r"); }
  GameHarness h;
};

class RemoteCall : public ::testing::Test, protected RemoteGame {};

TEST_F(RemoteCall, ThePromptShowsTheMinutesLeft) {
  write_bytes(h.dir / "door.sys", door_sys(2700));
  log_in();
  EXPECT_EQ(h.run({"1"}), 0);
  auto s = h.remote_screen();
  EXPECT_EQ(s->row(7).substr(0, 6), "[45]=>") << s->dump();
  EXPECT_EQ(h.game.call.user_name, "JOHN SMITH");
  CharacterRecord saved = h.characters()[0];
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(saved.login, "JOHN SMITH");
  EXPECT_NE(h.error_log().find("I/O ERROR - Loss of carrier"), std::string::npos);
}

TEST_F(RemoteCall, TheFiveMinuteWarningComesOnceAndTimeUpEndsTheCall) {
  write_bytes(h.dir / "DOOR.SYS", door_sys(400));
  log_in();
  // The caller idles at the prompt and now and then rests. After 100 s the
  // warning interrupts (and waits for a key); at 400 s the time is up.
  h.term.pause_s(110).keys("5").keys(" ");  // the warning, then its "-- More --"
  h.term.pause_s(200).keys("5").pause_s(200).keys("5");
  EXPECT_EQ(h.run({"1"}), 0);
  std::string out = h.term.remote_out;
  std::size_t first = out.find("Time Warning - Less than 5 minutes connect time left");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(out.find("Time Warning", first + 1), std::string::npos) << "the warning comes once";
  EXPECT_NE(h.error_log().find("I/O ERROR - All connect time has been used"), std::string::npos) << h.error_log();
  EXPECT_EQ(h.characters()[0].status, 0);
}

// The last text of a call ends with a line end: the BBS's next output starts
// on the line below instead of writing over it.
TEST(RemoteCallEnd, TheLastTextsEndWithALineEndAndTheCursorBelowThem) {
  struct Case {
    const char* what;
    std::function<void(RemoteGame&)> arrange;
    // What the caller still sees above the farewell. On a screen of 24 rows
    // the farewell's line end scrolls the top row away.
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"quitting", [](RemoteGame& t) { t.log_in(); t.h.term.keys("q").keys("y"); }, "Are you sure you want to QUIT"},
      {"locked out",
       [](RemoteGame& t) {
         LoginRecord locked = new_login_record("JOHN SMITH");
         locked.locked_out = true;
         LoginBytes b = encode_login(locked);
         write_bytes(t.h.data("PLAYERS"), std::string(reinterpret_cast<const char*>(b.data()), b.size()));
       },
       "Contact the wizard MERLIN for further information."},
      {"a refused name", [](RemoteGame& t) { write_bytes(t.h.data("ENEMY"), "JOHN SMITH\r\n"); },
       "Contact the wizard MERLIN for further information."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoteGame t;
    write_bytes(t.h.dir / "DOOR.SYS", door_sys(2700));
    c.arrange(t);
    EXPECT_EQ(t.h.run({"1"}), 0);
    auto s = t.h.remote_screen();
    int farewell = -1;
    for (int r = 0; r < 24; ++r)
      if (s->row(r) == "Returning you to Reality...") farewell = r;
    ASSERT_GE(farewell, 0) << s->dump();
    EXPECT_EQ(s->cursor_row(), farewell + 1) << s->dump();
    EXPECT_EQ(s->cursor_col(), 0);
    EXPECT_EQ(s->row(farewell + 1), "");
    EXPECT_NE(s->dump().find(c.shown), std::string::npos) << s->dump();
  }
}

// The idle limit: a caller who leaves his call is let go after the limit's
// minutes without a key; the main prompt's time-out (the character rests
// after 600 s) is no key of his. Without the limit the call waits on.
TEST_F(RemoteCall, AnIdleLimitEndsACallWithoutKeysAndIsOffUnlessAsked) {
  struct Case {
    std::vector<std::string> args;
    const char* logged;
    std::size_t prompts;
  };
  for (const Case& c : {Case{{"1", "", "--idle=15"}, "I/O ERROR - No activity for 15 minutes", 2},
                        Case{{"1"}, "I/O ERROR - Loss of carrier", 3},
                        Case{{"1", "", "--idle=0"}, "'--idle=0' is no number of minutes from 1 to 1440; no idle limit",
                             3}}) {
    RemoteGame t;
    GameHarness& g = t.h;
    write_bytes(g.dir / "DOOR.SYS", door_sys(2700));
    t.log_in();
    g.term.pause_s(25 * 60);  // then the line drops
    std::vector<std::string> args = c.args;
    if (args.size() > 1) args[1] = g.dir.path();
    EXPECT_EQ(g.run(args), 0);
    EXPECT_NE(g.error_log().find(c.logged), std::string::npos) << g.error_log();
    EXPECT_EQ(count(g.term.remote_out, "]=>"), c.prompts) << "a rest after each 600 s at the prompt";
    EXPECT_EQ(g.characters()[0].status, 0);
  }
}

// The sysop's keys are his own business: they do what they do (time, chat,
// flags) and the caller's question goes on waiting.

TEST_F(RemoteCall, ASysopArrowAtTheMainPromptLeavesTheCharacterWhereHeWasAndThePromptWaiting) {
  write_bytes(h.dir / "DOOR.SYS", door_sys(2700));
  CharacterRecord thorin = make_character("THORIN", 3);
  thorin.password = "PW";
  thorin.x = 40;
  thorin.y = 50;
  thorin.energy = 10;
  thorin.max_energy = 100;
  h.put_characters({thorin});
  log_in();
  h.term.pause_s(5).local_key({'4', scan::Left}).pause_s(5).local_key({'6', scan::Right}).pause_s(5);
  EXPECT_EQ(h.run({"1"}), 0);
  const CharacterRecord saved = h.characters()[0];
  EXPECT_EQ(saved.x, 40);
  EXPECT_EQ(saved.y, 50);
  EXPECT_EQ(saved.energy, 10) << "no rest";
  EXPECT_EQ(count(h.term.remote_out, "]=>"), 1u) << "one prompt, still waiting when he hung up";
  EXPECT_EQ(h.door.session.logoff_time - h.door.session.start_time, 45 * 60) << "a minute less, a minute more";
}

TEST_F(RemoteCall, ASysopArrowDoesNotRollANewCharacterAgain) {
  write_bytes(h.dir / "DOOR.SYS", door_sys(2700));
  h.term.keys("y").keys("n").keys("1");
  h.term.pause_s(3).local_key({'6', scan::Right}).pause_s(3);
  EXPECT_EQ(h.run({"1"}), 0);
  EXPECT_EQ(count(h.term.remote_out, "Keep this character"), 1u) << "one roll, its question still waiting";
}

}  // namespace
}  // namespace tav::test
