/*
 * Drives the announcement line on row three and the help screen directly, without the main loop.
 * announce reads typed text and writes the MESS data file, show_announcement draws that file's
 * line, and help_screen waits for a key. SetUp builds the data paths first so that h.data names
 * the same MESS file the game uses. The checks read the local output through a VtermScreen.
 */
#include <gtest/gtest.h>

#include "state/announce.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

// A game in its data directory, with colour on, at the main loop's screen.
class Announcements : public ::testing::Test {
 protected:
  void SetUp() override {
    build_data_paths(h.game.call.paths, h.config.data_directory);
    h.use_colour();
  }
  std::unique_ptr<VtermScreen> screen() { return h.local_screen(); }
  GameHarness h;
};

TEST_F(Announcements, PostedMessageShowsOnRowThreeInYellowOnBlue) {
  CharacterRecord thorin = make_character("THORIN");
  // The typed line is stored in upper case after the poster's name and a colon.
  h.term.keys("to arms!\r");
  announce(h.game, thorin);
  EXPECT_EQ(read_bytes(h.data("MESS")), "THORIN: TO ARMS!");
  auto s = screen();
  EXPECT_EQ(s->row(3), "THORIN: TO ARMS!") << s->dump();
  EXPECT_EQ(s->cell(3, 0).fg, 3);
  EXPECT_TRUE(s->cell(3, 0).bold);
  EXPECT_EQ(s->cell(3, 79).bg, 4);  // the whole row turns blue
  EXPECT_TRUE(h.game.screen.message_shown);
}

TEST_F(Announcements, EmptyMessageClearsTheLineForEverybody) {
  // The old line is shown first, so the empty post must clear a row that held text.
  write_bytes(h.data("MESS"), "OLD: NEWS");
  show_announcement(h.game);
  h.term.keys("\r");
  announce(h.game, make_character("THORIN"));
  EXPECT_EQ(read_bytes(h.data("MESS")), "");
  EXPECT_EQ(screen()->row(3), "");
}

TEST_F(Announcements, RowThreeIsRewrittenOnlyWhenTheLineChangesOrOnARedraw) {
  write_bytes(h.data("MESS"), "A: ONE");
  show_announcement(h.game);
  std::size_t sent = h.term.local_out.size();
  // The second call, with the file unchanged, must send no bytes; the size of local_out is
  // compared before and after.
  show_announcement(h.game);
  EXPECT_EQ(h.term.local_out.size(), sent) << "an unchanged line costs no bytes";
  write_bytes(h.data("MESS"), "B: TWO");  // another node posts
  show_announcement(h.game);
  EXPECT_EQ(screen()->row(3), "B: TWO");
  sent = h.term.local_out.size();
  // Setting redraw_panel forces the same line to be written again.
  h.game.screen.redraw_panel = true;  // Ctrl-L
  show_announcement(h.game);
  EXPECT_GT(h.term.local_out.size(), sent);
  EXPECT_EQ(screen()->row(3), "B: TWO");
}

TEST_F(Announcements, MissingFileLeavesRowThreeBlankAndFileTextIsShownAsData) {
  show_announcement(h.game);
  EXPECT_EQ(screen()->row(3), "");
  // The escape byte is dropped, "%s%n" is kept as text and the trailing newline is not shown.
  write_bytes(h.data("MESS"), "X: \x1b[2J%s%n\n");
  show_announcement(h.game);
  EXPECT_EQ(screen()->row(3), "X: [2J%s%n");
}

TEST_F(Announcements, HelpScreenListsTheCommandsOnBlueAndWaits) {
  h.term.keys(" ");
  help_screen(h.game);
  // The single space must have been read as the key that ends the wait.
  EXPECT_EQ(h.term.keys_left(), 0u);
  // The help screen ends with a fresh screen, so look at it just before.
  std::string out = h.term.local_out;
  auto s = std::make_unique<VtermScreen>(25, 80);
  // Only the output before the last clear-screen is fed, so the screen holds the help page rather
  // than the blank that follows it.
  s->feed(out.substr(0, out.rfind("\x1b[2J")));
  EXPECT_EQ(s->row(0), "                             Tavrenoth Help Screen") << s->dump();
  EXPECT_EQ(s->row(2), "COMMAND HELP");
  EXPECT_EQ(s->row(12), "Teleport   - Like Move, but uses mana.  Allows you to move further distances.");
  EXPECT_EQ(s->row(20), "Press F will call a monster.");
  EXPECT_EQ(s->cell(5, 60).bg, 4);
  EXPECT_TRUE(h.game.screen.redraw_panel);
}

}  // namespace
}  // namespace tav::test
