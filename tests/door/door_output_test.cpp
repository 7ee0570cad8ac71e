// Output to the caller and to the local console. Layout is checked on a
// terminal emulator's screen; raw bytes only where the bytes are the rule
// (SGR with colour off, destructive backspace, NULs after line feeds).
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/door.h"
#include "support/vterm_screen.h"

namespace tav {
namespace {

using test::VtermScreen;

// A door with ANSI and colour on, in local mode unless a test calls remote().
class DoorOutputTest : public ::testing::Test {
 protected:
  // Each test starts with the clock at 50587 seconds into the day and with terminal mode 2. Cursor
  // control needs that mode: the test below shows modes 0, 1 and 3 send none.
  void SetUp() override {
    clock.set(2026, 3, 5, 14, 3, 7);
    door.session.terminal_mode = 2;
    door.colour_enabled = true;
    // Messages are kept in order, so the carrier-loss test can compare the exact list of log
    // lines.
    door.log_sink = [this](std::string_view m) { log.emplace_back(m); };
  }
  // A call on the line, with connect time to spare.
  void remote(bool snoop) {
    door.session.comm_port = 1;
    door.session.snoop = snoop;
    door.session.start_time = 0;
    door.session.logoff_time = 86399;
  }
  // A fresh emulator is built for each call, 80 columns wide. Console checks use 25 rows, since
  // the status line sits on row 24; checks of the caller's output pass 24.
  static std::unique_ptr<VtermScreen> screen(const std::string& bytes, int rows = 25) {
    auto s = std::make_unique<VtermScreen>(rows, 80);
    s->feed(bytes);
    return s;
  }

  FakeClock clock;
  ScriptedTerminal term{clock, ScriptedTerminal::Side::Remote};
  Door door{term, clock};
  std::vector<std::string> log;
};

// The pattern matches any SGR, including one with no parameters, so colour leaking out in any form
// fails the test.
bool has_sgr(const std::string& bytes) { return std::regex_search(bytes, std::regex("\x1b\\[[0-9;]*m")); }

TEST_F(DoorOutputTest, ColourOffSendsNoSgrWhileCursorControlStillGoesOut) {
  remote(false);
  door.colour_enabled = false;
  // With colour off, a store into a slot changes nothing. Sending slot 0 afterwards must still put
  // no SGR on the line.
  door.make_attribute_string(0, {1, 31});
  door.clear_screen();
  door.set_attributes({1, 5, 33, 41});
  door.print_at(5, 10, "Gold: 100");
  door.clear_to_eol();
  door.send_string(door.attribute_string(0));
  door.set_attributes({0});
  door.print_centered(12, "The Prancing Pony");

  EXPECT_FALSE(has_sgr(term.remote_out)) << term.remote_out;
  // Clear screen, cursor position and erase to end of line are not colour, so they still go to the
  // caller.
  EXPECT_NE(term.remote_out.find("\x1b[2J"), std::string::npos);
  // print_at takes a zero-based row, then a column: row 5, column 10 becomes the one-based
  // ESC[6;11H.
  EXPECT_NE(term.remote_out.find("\x1b[6;11H"), std::string::npos);
  EXPECT_NE(term.remote_out.find("\x1b[K"), std::string::npos);
  // Ten leading blanks show the text started at column 10, although the attribute bytes around it
  // were never sent.
  EXPECT_EQ(screen(term.remote_out, 24)->row(5), "          Gold: 100");
}

// In a local game the bytes go to local_out alone. Each list must come out as one ESC[...m, not
// one sequence per number.
TEST_F(DoorOutputTest, SetAttributesSendsOneSgrSequence) {
  struct Case {
    std::initializer_list<int> list;
    std::string bytes;
  };
  for (const Case& c : {Case{{0}, "\x1b[0m"}, Case{{1, 5, 33, 41}, "\x1b[1;5;33;41m"}}) {
    term.local_out.clear();
    door.set_attributes(c.list);
    EXPECT_EQ(term.local_out, c.bytes);
  }
}

TEST_F(DoorOutputTest, BackspaceIsDestructiveAndEraseCharsSendsThreeBytesEach) {
  remote(true);
  // With snoop on, a backspace wipes the character on both screens: back, a blank over it, then
  // back again.
  door.send_char('\b');
  EXPECT_EQ(term.remote_out, "\b \b");
  EXPECT_EQ(term.local_out, "\b \b");

  term.remote_out.clear();
  // Three characters erased give three 3-byte groups, 9 bytes in all.
  door.erase_chars(3);
  EXPECT_EQ(term.remote_out, "\b \b\b \b\b \b");
  // Zero and negative counts send nothing, so the total stays at 9 bytes.
  door.erase_chars(0);
  door.erase_chars(-2);
  EXPECT_EQ(term.remote_out.size(), 9u);
}

TEST_F(DoorOutputTest, UppercaseOnlyFoldsLettersOnBothScreens) {
  remote(true);
  door.session.uppercase_only = 1;
  // Only letters are folded. The comma, blanks, digits and '!' pass unchanged on both screens.
  door.send_string("Hello, wizard 42!");
  EXPECT_EQ(screen(term.remote_out, 24)->row(0), "HELLO, WIZARD 42!");
  EXPECT_EQ(screen(term.local_out)->row(0), "HELLO, WIZARD 42!");
}

TEST_F(DoorOutputTest, UppercaseOnlyLeavesEscapeSequencesAlone) {
  remote(true);
  door.session.uppercase_only = 1;
  // The final 'm' of SGR and the 'H' of cursor positioning must keep their case. ESC[0M would
  // delete a line, and the check on column 14 catches that.
  door.set_attributes({1, 31});
  door.print_at(3, 5, "bold red");
  door.set_attributes({0});
  // print_at(3, 5, ...) leaves the cursor at column 13, which ESC 7 saves. ESC 8 restores it after
  // the jump to row 10, so " plain" fills columns 13 to 18.
  door.send_string("\x1b" "7");  // the cursor saved (ESC 7) ...
  door.print_at(10, 0, "elsewhere");
  door.send_string("\x1b" "8");  // ... and back after "BOLD RED"
  door.send_string(" plain");
  for (const std::string* out : {&term.remote_out, &term.local_out}) {
    auto s = screen(*out);
    EXPECT_EQ(s->row(3), "     BOLD RED PLAIN") << s->dump();
    EXPECT_TRUE(s->cell(3, 5).bold);
    EXPECT_EQ(s->cell(3, 5).fg, 1);
    EXPECT_FALSE(s->cell(3, 14).bold) << "ESC[0m, not ESC[0M, which deletes a line";
    EXPECT_EQ(s->row(10), "ELSEWHERE");
  }
}

TEST_F(DoorOutputTest, LineFeedNullsGoToTheCallerOnly) {
  remote(true);
  // Eight NULs follow every line feed the caller gets, a bare LF as well as CR LF. The console
  // copy gets none.
  door.session.line_feed_nulls = 8;
  door.send_string("a\r\nb\n");
  const std::string nuls(8, '\0');
  EXPECT_EQ(term.remote_out, "a\r\n" + nuls + "b\n" + nuls);
  EXPECT_EQ(term.local_out, "a\r\nb\n");
}

TEST_F(DoorOutputTest, RemoteWithoutSnoopLeavesTheConsoleAlone) {
  remote(false);
  door.set_status_line("Status", 15, 1);
  door.send_string("one\r\ntwo\r\n\a");
  // Output that goes only to the caller leaves line_counter at its starting value of 24.
  EXPECT_EQ(door.line_counter, 24);  // line feeds count only on the console
  door.draw_status_line();
  door.local_puts("sysop\r\n");
  // cursor_to takes a column, then a row. It returns 0 when it sends the sequence, and it moves
  // line_counter to the row (7 here) even though the console stays silent.
  EXPECT_EQ(door.cursor_to(3, 7), 0);
  EXPECT_EQ(door.line_counter, 7);
  door.send_string("\r\n\r\n");
  EXPECT_EQ(door.line_counter, 7);
  door.clear_screen();
  EXPECT_EQ(door.line_counter, 0);
  // print_at sets the counter to its row, 4. The line feed after "x" does not count, because it
  // never reaches the console.
  door.print_at(4, 0, "x\r\n");
  EXPECT_EQ(door.line_counter, 4);

  EXPECT_EQ(term.local_out, "");
  EXPECT_NE(term.remote_out, "");
}

TEST_F(DoorOutputTest, LineFeedsOnTheConsoleAdvanceTheLineCounterUpToRow23) {
  // The counter starts at 24, so the first line feed scrolls and leaves it on the bottom row, 23.
  door.send_char('\n');
  EXPECT_EQ(door.line_counter, 23);  // starts at 24, so the first line feed scrolls
  door.cursor_to(0, 5);
  // From row 5, two line feeds reach row 7. From row 23 they scroll, and the counter stays at 23.
  door.send_string("a\r\nb\r\n");
  EXPECT_EQ(door.line_counter, 7);
  door.cursor_to(0, 23);
  door.send_string("\r\n\r\n");
  EXPECT_EQ(door.line_counter, 23);
}

// The start column is 39 minus half the length, with integer division. For 20 or 21 characters
// that is 39 − 10 = 29; one character gives 39; 80 characters give −1, which is held at 0.
TEST_F(DoorOutputTest, PrintCenteredStartsAt39MinusHalfTheLength) {
  struct Case {
    std::string text;
    int column;
  };
  const std::vector<Case> cases = {
      {"12345678901234567890", 29},  // 20 characters
      {"123456789012345678901", 29},
      {"x", 39},
      {std::string(80, 'w'), 0},  // wider than the screen: the left edge
  };
  for (const Case& c : cases) {
    term.local_out.clear();
    door.print_centered(3, c.text);
    auto s = screen(term.local_out);
    EXPECT_EQ(s->find(3, c.text.substr(0, 10)), c.column) << c.text;
    // print_centered leaves line_counter at the row it wrote on.
    EXPECT_EQ(door.line_counter, 3);
  }
}

TEST_F(DoorOutputTest, PrintAtPlacesTextAtRowAndColumn) {
  door.print_at(10, 5, "Hello");
  door.print_at(0, 70, "Corner");
  auto s = screen(term.local_out);
  EXPECT_EQ(s->find(10, "Hello"), 5);
  EXPECT_EQ(s->find(0, "Corner"), 70);
  // The last print_at wrote on row 0, so the counter ends there.
  EXPECT_EQ(door.line_counter, 0);
}

TEST_F(DoorOutputTest, FormattedOutputStopsAt255Bytes) {
  // Only the first 255 of the 300 bytes are written. The rest are dropped without an error.
  door.print_text(std::string(300, 'z'));
  EXPECT_EQ(term.local_out, std::string(255, 'z'));
}

TEST_F(DoorOutputTest, WithoutAnsiCursorControlSendsNothing) {
  remote(true);
  // Modes 0, 1 and 3 lack ANSI: cursor_to answers 1 and sends nothing, clear_to_eol sends nothing,
  // and line_counter keeps its 12.
  for (std::int16_t mode : {0, 1, 3}) {
    term.remote_out.clear();
    door.session.terminal_mode = mode;
    door.line_counter = 12;
    EXPECT_EQ(door.cursor_to(5, 5), 1);
    door.clear_to_eol();
    EXPECT_EQ(term.remote_out, "") << mode;
    EXPECT_EQ(door.line_counter, 12);
  }
  // The loop leaves mode 3 set, so clear_screen scrolls old text away with line feeds instead of
  // sending ESC[2J.
  door.clear_screen();  // without ANSI: a carriage return and 25 line feeds
  EXPECT_EQ(term.remote_out, "\r" + std::string(25, '\n'));
}

TEST_F(DoorOutputTest, MakeAttributeStringFillsOnlySlotsZeroAndOne) {
  door.make_attribute_string(0, {1, 33});
  door.make_attribute_string(1, {0, 44});
  // Only slots 0 and 1 exist. A store into slot 2 is ignored rather than failing.
  door.make_attribute_string(2, {5});  // no such slot: nothing changes
  EXPECT_EQ(door.attribute_string(0), "\x1b[1;33m");
  EXPECT_EQ(door.attribute_string(1), "\x1b[0;44m");

  door.colour_enabled = false;
  // With colour off the store is skipped, so slot 0 still holds the sequence stored above.
  door.make_attribute_string(0, {7});
  EXPECT_EQ(door.attribute_string(0), "\x1b[1;33m");
  EXPECT_EQ(term.local_out, "");  // storing sends nothing
}

TEST_F(DoorOutputTest, StatusLineIsPaintedOnRow24OfTheConsole) {
  struct Case {
    bool remote, snoop, painted;
  };
  // remote() is never undone, so the local case must run first. The later two cases differ only in
  // snoop.
  for (const Case& c : {Case{false, false, true}, Case{true, true, true}, Case{true, false, false}}) {
    term.local_out.clear();
    if (c.remote) remote(c.snoop);
    door.set_status_line("Gandalf   Level 3", 14, 1);  // yellow on blue
    door.clear_screen();
    door.print_at(5, 10, "ab");
    door.draw_status_line();
    auto s = screen(term.local_out);
    // Without snoop, nothing reaches the console, not even cursor movement.
    if (!c.painted) {
      EXPECT_EQ(term.local_out, "");
      continue;
    }
    EXPECT_EQ(s->row(24), "Gandalf   Level 3");
    EXPECT_EQ(s->cell(24, 0).bg, 4);  // blue
    // Taking fg % 8 accepts yellow whether the emulator records it as colour 3 or as its bright
    // form. Bold must be set either way.
    EXPECT_EQ(s->cell(24, 0).fg % 8, 3);  // yellow
    EXPECT_TRUE(s->cell(24, 0).bold);
    EXPECT_EQ(s->row(5), "          ab");
    // Painting row 24 must put the cursor back after "ab", at row 5, column 12, so later output
    // continues where it left off.
    EXPECT_EQ(s->cursor_row(), 5);  // painting puts the cursor back
    EXPECT_EQ(s->cursor_col(), 12);
  }
}

TEST_F(DoorOutputTest, BellBeepsTheConsoleOnlyInALocalGame) {
  // In a local game the bell reaches the console.
  door.send_char('\a');
  EXPECT_EQ(term.local_out, "\a");

  term.local_out.clear();
  remote(true);
  // During a call the caller gets the bell. The console copy drops it and keeps the letters on
  // either side.
  door.send_string("a\ab");
  EXPECT_EQ(term.local_out, "ab");
  EXPECT_EQ(term.remote_out, "a\ab");
}

TEST_F(DoorOutputTest, FormattedOutputEndsTheCallBeforeWritingOnCarrierLoss) {
  remote(true);
  // hangup() drops the line, and wait_input(0) gives the door the chance to see that, so the loss
  // is known before print_at runs.
  term.hangup();
  term.wait_input(0);  // the caller hangs up while the program waits
  // The session ends by throwing EndSession before any byte goes out, and exactly one line is
  // logged.
  EXPECT_THROW(door.print_at(3, 3, "never shown"), EndSession);
  EXPECT_EQ(term.remote_out, "");
  EXPECT_EQ(log, std::vector<std::string>{"I/O ERROR - Loss of carrier"});
}

TEST_F(DoorOutputTest, FormattedOutputGoesOnAfterTheTimeIsUp) {
  remote(true);
  // The clock's 50587 is past the logoff at 50000, yet formatted output is still written and
  // nothing is logged.
  door.session.start_time = 40000;
  door.session.logoff_time = 50000;  // the clock reads 50587
  door.print_text("Farewell");
  EXPECT_EQ(screen(term.remote_out, 24)->row(0), "Farewell");
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace tav
