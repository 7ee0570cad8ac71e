// The sysop's keys during a remote call are his own business: they do what
// they do (time, chat, flags) and the caller's question goes on waiting.
#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace tav::test {
namespace {

// Counts every start position of what in text, stepping one past each hit, so overlapping matches
// each count: "aa" in "aaa" gives 2.
std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// JOHN SMITH on node 1 (DOOR.SYS, 45 minutes) with THORIN on file.
class SysopKeysInACall : public ::testing::Test {
 protected:
  // The scripted terminal stands on the remote side, so keys() are the caller's and local_key()
  // are the sysop's keys at the console.
  SysopKeysInACall() : h(ScriptedTerminal::Side::Remote) {
    h.config.bbs_type = "GAP";
    h.write_config();
    write_bytes(h.dir / "NODES.BBS", "COM1\r\n");
    std::string door;
    // Each DOOR.SYS value goes on its own CRLF-ended line, in the order written here.
    for (const char* l : {"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "JOHN SMITH", "X", "X", "X", "X",
                          "100", "12", "03/04/26", "2700", "45", "GR", "23", "Y", "1", "7", "12/31/99", "42", "Y", "0",
                          "0", "0", "8192"})
      door += std::string(l) + "\r\n";
    write_bytes(h.dir / "DOOR.SYS", door);
    thorin = make_character("THORIN", 3);
    thorin.password = "PW";
    thorin.x = 40;
    thorin.y = 50;
    thorin.energy = 10;
    thorin.max_energy = 100;
    h.put_characters({thorin});
  }
  GameHarness h;
  CharacterRecord thorin;
};

TEST_F(SysopKeysInACall, AnArrowAtTheMainPromptLeavesTheCharacterWhereHeWasAndThePromptWaiting) {
  h.term.keys("y").keys("y").keys("thorin\r").keys("pw\r");
  // The caller answers two y prompts and logs THORIN in; then the sysop presses left and right
  // arrows, with pauses between.
  h.term.pause_s(5).local_key({'4', scan::Left}).pause_s(5).local_key({'6', scan::Right}).pause_s(5);
  EXPECT_EQ(h.run({"1"}), 0);
  const CharacterRecord& saved = h.characters()[0];
  EXPECT_EQ(saved.x, 40);
  EXPECT_EQ(saved.y, 50);
  EXPECT_EQ(saved.energy, 10) << "no rest";
  // Exactly one "]=>" means the arrows drew no new prompt.
  EXPECT_EQ(count(h.term.remote_out, "]=>"), 1u) << "one prompt, still waiting when he hung up";
  // The session span stays exactly 45 * 60 = 2700 seconds, so the arrows neither add nor take
  // time.
  EXPECT_EQ(h.door.session.logoff_time - h.door.session.start_time, 45 * 60) << "a minute less, a minute more";
}

TEST_F(SysopKeysInACall, AnArrowDoesNotRollANewCharacterAgain) {
  // These keys roll a new character, and the arrow that follows must not roll another.
  h.term.keys("y").keys("n").keys("1");
  h.term.pause_s(3).local_key({'6', scan::Right}).pause_s(3);
  EXPECT_EQ(h.run({"1"}), 0);
  EXPECT_EQ(count(h.term.remote_out, "Keep this character"), 1u) << "one roll, its question still waiting";
}

}  // namespace
}  // namespace tav::test
