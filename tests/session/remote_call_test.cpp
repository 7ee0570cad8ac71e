#include <gtest/gtest.h>

#include "support/drop_file.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

class RemoteCall : public ::testing::Test {
 protected:
  RemoteCall() : h(ScriptedTerminal::Side::Remote) {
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

}  // namespace
}  // namespace tav::test
