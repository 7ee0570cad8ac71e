// Keys, the question forms, stopwatches and the connection watch, driven by a
// scripted terminal on a fake clock: keys are typed when the program waits,
// and scripted pauses are the only way time passes.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/door.h"
#include "door/values.h"
#include "support/vterm_screen.h"

namespace tav {
namespace {

using test::VtermScreen;
using Side = ScriptedTerminal::Side;

// Remembers what both screens showed, and the time, whenever the program
// waited for a key: that is what the person saw while deciding.
class RecordingTerminal : public ScriptedTerminal {
 public:
  // The terminal keeps its own reference to the fake clock so that each snapshot can carry the
  // time.
  RecordingTerminal(FakeClock& clock, Side side) : ScriptedTerminal(clock, side), fake_clock_(clock) {}

  struct Moment {
    std::string local, remote;
    std::int64_t ms;  // the clock
  };
  // There is one entry for each wait, in order; tests read the front or the back to see the screen
  // the person faced.
  std::vector<Moment> at_wait;

  // The snapshot is taken before delegating, so it holds the output as it stood before any key of
  // this wait is handled.
  void wait_input(std::int64_t timeout_ms) override {
    at_wait.push_back({local_out, remote_out, now_ms()});
    ScriptedTerminal::wait_input(timeout_ms);
  }
  std::int64_t now_ms() const { return fake_clock_.now_ms(); }

 private:
  FakeClock& fake_clock_;
};

// libvterm lacks the SCO save and restore cursor pair (CSI s, CSI u) that
// callers' terminals know; the DEC pair does the same.
std::string sco_to_dec(std::string bytes) {
  // Each three-byte CSI sequence becomes the two-byte ESC 7 or ESC 8. Searching again from the
  // start still ends, because a replacement never contains either pattern.
  for (auto [from, to] : {std::pair{"\x1b[s", "\x1b" "7"}, std::pair{"\x1b[u", "\x1b" "8"}})
    for (std::size_t at; (at = bytes.find(from)) != std::string::npos;) bytes.replace(at, 3, to);
  return bytes;
}

// Callers read the local console as 25 rows and the remote screen as 24.
std::unique_ptr<VtermScreen> screen(const std::string& bytes, int rows = 25) {
  auto s = std::make_unique<VtermScreen>(rows, 80);
  s->feed(sco_to_dec(bytes));
  return s;
}

// This gives seconds since midnight: tod(14, 3, 7) is 50400 + 180 + 7 = 50587.
constexpr std::int32_t tod(int h, int m, int s) { return h * 3600 + m * 60 + s; }

// A door with ANSI and colour on, a fake clock on a whole second, and a log
// sink. Local game unless remote() is called.
struct Rig {
  // Terminal mode 2 with colour on sends ANSI sequences that the emulator can read, and each
  // logged message is kept in log.
  explicit Rig(Side side = Side::Local) : term(clock, side), door(term, clock) {
    set_time_of_day(tod(14, 3, 7));
    door.session.terminal_mode = 2;
    door.colour_enabled = true;
    door.log_sink = [this](std::string_view m) { log.emplace_back(m); };
  }
  // This is the inverse of tod on a fixed date, splitting seconds back into hours, minutes and
  // seconds.
  void set_time_of_day(std::int32_t t) { clock.set(2026, 3, 5, t / 3600, t / 60 % 60, t % 60); }
  // A non-zero comm port makes the call remote; only then do the connect-time checks report
  // anything.
  void remote(std::int32_t start_time, std::int32_t logoff_time) {
    door.session.comm_port = 1;
    door.session.start_time = start_time;
    door.session.logoff_time = logoff_time;
  }
  std::int64_t clock_now() const { return term.now_ms(); }
  // Elapsed time in whole seconds, truncated.
  std::int64_t seconds_since(std::int64_t ms) const { return (clock_now() - ms) / 1000; }
  std::unique_ptr<VtermScreen> local_screen() const { return screen(term.local_out); }
  std::unique_ptr<VtermScreen> remote_screen() const { return screen(term.remote_out, 24); }

  FakeClock clock;
  RecordingTerminal term;
  Door door;
  std::vector<std::string> log;
};

// ------------------------------------------------------------------ get_key

TEST(GetKey, MapsKeysToTheAllowedAnswers) {
  struct Case {
    bool accept_any;
    std::string keys;
    char expected;
  };
  // '+' answers Y and '-' answers N. With accept_any, any other key comes back in capitals, while
  // '-' still maps to N.
  const std::vector<Case> cases = {
      {false, "y", 'Y'}, {false, "+", 'Y'}, {false, "-", 'N'},
      {false, "x?n", 'N'},  // not allowed: ignored until an allowed key comes
      {true, "x", 'X'},  {true, "-", 'N'},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.term.keys(c.keys);
    EXPECT_EQ(rig.door.get_key("YN", c.accept_any), c.expected) << c.keys;
    EXPECT_EQ(rig.term.keys_left(), 0u) << c.keys;
  }
}

TEST(GetKey, ThrowsAwayTypeAhead) {
  Rig rig;
  // The two y's are already waiting before the call and are discarded, so only the n typed at the
  // wait counts.
  rig.term.typeahead("yy").keys("n");
  EXPECT_EQ(rig.door.get_key("YN", false), 'N');
}

TEST(GetKey, GivesTheDefaultAnswerAfterTheQuietLimit) {
  struct Case {
    bool short_timeout;
    int quiet_s;
    char expected;
  };
  // Short mode allows 30 s and long mode 600 s. A key at exactly the limit is still read, and one
  // second more lets the default win.
  const std::vector<Case> cases = {
      {true, 30, 'N'}, {true, 31, 'Y'},     // 'Y', the first allowed, is the default
      {false, 600, 'N'}, {false, 601, 'Y'},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.door.short_timeout = c.short_timeout;
    rig.term.pause_s(c.quiet_s).keys("n");
    std::int64_t start = rig.clock_now();
    EXPECT_EQ(rig.door.get_key("YN", false), c.expected) << c.quiet_s;
    // Only scripted pauses move the clock, so the elapsed seconds equal quiet_s whichever answer
    // wins.
    EXPECT_EQ(rig.seconds_since(start), c.quiet_s);
    // Waiting blocks to the deadline: ten idle minutes are a handful of wake-ups.
    EXPECT_LE(rig.term.waits, 20) << c.quiet_s;
  }
}

TEST(GetKey, AKeyWithoutACharacterEndsTheWaitWithZero) {
  Rig rig;
  // F4 has a scan code but no character. get_key returns 0 without waiting and leaves the y
  // unread.
  rig.term.local_key({0, scan::F4}).keys("y");
  std::int64_t start = rig.clock_now();
  EXPECT_EQ(rig.door.get_key("YN", false), 0);
  EXPECT_EQ(rig.clock_now(), start);
  EXPECT_EQ(rig.term.keys_left(), 1u);
}

// ---------------------------------------------------------------- line input

TEST(ReadLine, EditsTheFieldAsTheCallerSeesIt) {
  struct Case {
    int max;
    std::string keys, result, row;
  };
  // The echo keeps what was typed while the result is in capitals. In the last case, d is beyond
  // max 3 and ignored, then backspace removes c and x takes its place.
  const std::vector<Case> cases = {
      {5, "abc\r", "ABC", "Name: abc"},
      {18, "abcdefghijklmnopqrs\r", "ABCDEFGHIJKLMNOPQR", "Name: abcdefghijklmnopqr"},  // 19th ignored
      {18, "abc\x18xy\r", "XY", "Name: xy"},                                           // Ctrl-X empties
      {18, "abd\bc\r", "ABC", "Name: abc"},
      {18, "\b\bab\r", "AB", "Name: ab"},  // nothing to rub out: the prompt stays
      {18, "a\x1b" "b\t\r", "AB", "Name: ab"},  // ESC and other controls are ignored
      {3, "abcd\bx\r", "ABX", "Name: abx"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.term.keys(c.keys);
    rig.door.print_text("Name: ");
    EXPECT_EQ(rig.door.read_line(c.max), c.result) << c.keys;
    EXPECT_EQ(rig.local_screen()->row(0), c.row) << c.keys;
  }
}

TEST(ReadLine, FieldIsBoldWhiteOnGreen) {
  Rig rig;
  rig.term.keys("a\r");
  rig.door.read_line(5);
  auto cell = rig.local_screen()->cell(0, 0);
  EXPECT_EQ(cell.text, "a");
  EXPECT_EQ(cell.bg, 2);
  // Taking modulo 8 accepts white whether the emulator reports it as 7 or as its bright variant.
  EXPECT_EQ(cell.fg % 8, 7);
  EXPECT_TRUE(cell.bold);
}

TEST(ReadPassword, EchoesDotsAndReturnsCapitals) {
  struct Case {
    std::string keys, result, row;
  };
  // Each kept character shows as one dot, and backspace and Ctrl-X remove dots just as they remove
  // characters.
  for (const Case& c : {Case{"abc\r", "ABC", "Password: ..."}, Case{"abx\bc\r", "ABC", "Password: ..."},
                        Case{"ab\x18z\r", "Z", "Password: ."}}) {
    Rig rig;
    rig.term.keys(c.keys);
    EXPECT_EQ(rig.door.read_password("Password: ", 10), c.result) << c.keys;
    EXPECT_EQ(rig.local_screen()->row(0), c.row) << c.keys;
  }
}

TEST(ReadNumber, TakesOnlyADecimalNumber) {
  struct Case {
    std::string typed;
    bool entered;
    double value;
  };
  // Only an empty line leaves entered false. Any other text counts as entered and yields its
  // leading decimal number, or 0 when there is none; hex, inf and nan also give 0.
  const std::vector<Case> cases = {
      {"", false, 0},     {"12.9", true, 12.9}, {"-12.9", true, -12.9}, {"1e3", true, 1000},
      {"7 gold", true, 7}, {"abc", true, 0},     {"0x10", true, 0},      {"inf", true, 0},
      {"nan", true, 0},   {"-", true, 0},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.term.keys(c.typed + "\r");
    // The flag starts opposite to the expected value, so the check proves that read_number wrote
    // it.
    bool entered = !c.entered;
    EXPECT_EQ(rig.door.read_number(entered), c.value) << c.typed;
    EXPECT_EQ(entered, c.entered) << c.typed;
  }
}

TEST(ReadCoordinates, TruncatesClampsAndAsksAgainUntilConfirmed) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    bool allow_quit;
    std::string keys;
    bool confirmed;
    std::int32_t x, y;
  };
  const std::vector<Case> cases = {
      {false, "-12.9\r1e20\ry", true, -12, kMax},
      {false, "1\r2\rq3\r4\ry", true, 3, 4},  // Q may not quit: asked again
      {true, "1\r2\rn\r\ry", true, 0, 0},     // N asks again; empty is 0
      {true, "1\r2\rq", false, 7, 8},         // quit: x and y untouched
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.term.keys(c.keys);
    // The starting values 7 and 8 show what a quit leaves untouched.
    std::int32_t x = 7, y = 8;
    EXPECT_EQ(rig.door.read_coordinates(10, 0, "Where?", x, y, c.allow_quit), c.confirmed) << c.keys;
    EXPECT_EQ(x, c.x) << c.keys;
    EXPECT_EQ(y, c.y) << c.keys;
    auto s = rig.local_screen();
    EXPECT_EQ(s->find(10, "Where?   X = "), 0) << s->dump();  // every question on the same line
    EXPECT_EQ(s->row(11), "");
  }
}

TEST(MorePrompt, ShowsOnRow22AndIsErasedAfterAKey) {
  Rig rig;
  rig.term.keys("x");
  // more_prompt(23) appears on emulator row 22, which counts from 0.
  rig.door.more_prompt(23);
  ASSERT_FALSE(rig.term.at_wait.empty());
  // The last snapshot is the screen while the prompt waited, before the key erased it.
  auto waiting = screen(rig.term.at_wait.back().local);
  EXPECT_EQ(waiting->row(22), "-- More --");
  EXPECT_TRUE(waiting->cell(22, 0).blink);
  EXPECT_EQ(waiting->cell(22, 0).bg, 7);
  EXPECT_EQ(rig.local_screen()->row(22), "");
  EXPECT_EQ(rig.term.keys_left(), 0u);
}

TEST(PageContinue, PausesWhenTheScreenIsFull) {
  struct Case {
    std::string answer;
    int result;
  };
  // NS in either case gives 1, N gives 2, an empty answer or Y gives 0, and anything else gives
  // −1.
  const std::vector<Case> cases = {{"ns", 1}, {"NS", 1}, {"n", 2}, {"", 0}, {"y", 0}, {"maybe", -1}};
  for (const Case& c : cases) {
    Rig rig;
    rig.door.session.page_length = 24;
    rig.term.keys(c.answer + "\r");
    int line_count = 0;
    std::string reply;
    // page_length − 2 lines go straight through; the next one and the
    // prompt fill the 24 rows.
    for (int i = 1; i <= 22; ++i) ASSERT_EQ(rig.door.page_continue(line_count, "line\r\n", reply), 0);
    EXPECT_EQ(rig.term.waits, 0) << "no pause within the page";

    // The 23rd line brings the prompt, resets the line count and hands back the raw answer.
    EXPECT_EQ(rig.door.page_continue(line_count, "line 23\r\n", reply), c.result) << c.answer;
    EXPECT_EQ(reply, c.answer);
    EXPECT_EQ(line_count, 0);
    auto waiting = screen(rig.term.at_wait.front().local);
    EXPECT_EQ(waiting->row(22), "line 23");
    // The prompt sits on the last row, starting at column 29.
    EXPECT_EQ(waiting->find(23, "Continue [Y], N, NS..."), 29);
    EXPECT_EQ(rig.local_screen()->row(23), "") << "prompt and answer are rubbed out";
  }
}

TEST(PageContinue, HandsAHangupBackAsMinusOne) {
  Rig rig;
  // With page length 3 and one line already counted, this next line reaches the prompt, where the
  // hang-up is met.
  rig.door.session.page_length = 3;
  rig.term.hangup();
  int line_count = 1;
  std::string reply;
  EXPECT_EQ(rig.door.page_continue(line_count, "row\r\n", reply), -1);
  EXPECT_EQ(reply, "~NO_CARRIER");
  EXPECT_TRUE(rig.log.empty());
  EXPECT_EQ(rig.local_screen()->row(1), "") << "the prompt is rubbed out";
}

TEST(DoorReadLine, ReturnsTheTypedLineOrATildeWord) {
  struct Case {
    const char* name;
    std::function<void(ScriptedTerminal&)> script;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"typed", [](ScriptedTerminal& t) { t.keys("Hello\b!\x01\r"); }, "Hell!"},
      {"hang-up", [](ScriptedTerminal& t) { t.keys("ab").hangup(); }, "~NO_CARRIER"},
      {"idle", [](ScriptedTerminal& t) { t.pause_s(301); }, "~NOT_ACTIVE"},
  };
  for (const Case& c : cases) {
    Rig rig;
    c.script(rig.term);
    EXPECT_EQ(rig.door.door_read_line(), c.result) << c.name;
    EXPECT_TRUE(rig.log.empty()) << c.name;  // events are handed back, not handled
  }
}

TEST(DoorReadLine, ReportsTheTimeEventsOfACall) {
  Rig rig(Side::Remote);
  // The call runs from 40000 to 50000. From 49690, the warning comes at 49701, the first second
  // with fewer than 300 s left.
  rig.remote(40000, 50000);
  rig.set_time_of_day(49690);
  rig.term.pause_s(400);
  EXPECT_EQ(rig.door.door_read_line(), "~TIME_WARNING");
  // The second call starts its own quiet count at 49701, so the time-up at 50001 comes before its
  // inactivity at 50002.
  EXPECT_EQ(rig.door.door_read_line(), "~TIMEOUT");
}

// -------------------------------------------------------------- inactivity

TEST(Inactivity, FiveMinutesOfSilenceInsideReadLineEndTheCall) {
  struct Case {
    int quiet_s;
    bool ends;
  };
  // Exactly 300 quiet seconds still let the line finish, while 301 end the call.
  for (const Case& c : {Case{300, false}, Case{301, true}}) {
    Rig rig;
    rig.term.keys("ab").pause_s(c.quiet_s).keys("\r");
    std::int64_t start = rig.clock_now();
    if (c.ends) {
      EXPECT_THROW(rig.door.read_line(18), EndSession);
      EXPECT_EQ(rig.log, std::vector<std::string>{"I/O ERROR - No activity for 5 minutes"});
      EXPECT_EQ(rig.seconds_since(start), 301);
    } else {
      EXPECT_EQ(rig.door.read_line(18), "AB");
      EXPECT_TRUE(rig.log.empty());
    }
  }
}

TEST(Inactivity, LocalGameHasNoTimeLimit) {
  Rig rig;  // local mode
  rig.door.session.start_time = 40000;
  rig.door.session.logoff_time = 50000;
  // 60000 is past the logoff at 50000, yet with comm port 0 neither check reports anything. The
  // 250 s pauses stay under the 300 s inactivity limit.
  rig.set_time_of_day(60000);
  EXPECT_EQ(rig.door.check_time_left(), 0);
  EXPECT_EQ(rig.door.poll_connection(), 0);
  rig.term.pause_s(250).keys("y").pause_s(250).keys("ok\r");
  EXPECT_EQ(rig.door.get_key("YN", false), 'Y');
  EXPECT_EQ(rig.door.read_line(10), "OK");
  EXPECT_TRUE(rig.log.empty());
}

// -------------------------------------------------------------- stopwatches

TEST(PauseSeconds, WaitsOnTheClockAndStopsAtAHangup) {
  struct Case {
    const char* name;
    std::function<void(ScriptedTerminal&)> script;
    int elapsed_s;
  };
  // pause_seconds never consumes keys, and a hang-up stops the wait at the moment it happens.
  const std::vector<Case> cases = {
      {"quiet", [](ScriptedTerminal&) {}, 5},
      {"keys are not read", [](ScriptedTerminal& t) { t.keys("abc"); }, 5},
      {"hang-up after 2 s", [](ScriptedTerminal& t) { t.pause_s(2).hangup(); }, 2},
      {"hang-up at once", [](ScriptedTerminal& t) { t.hangup(); }, 0},
  };
  for (const Case& c : cases) {
    Rig rig;
    c.script(rig.term);
    std::size_t keys = rig.term.keys_left();
    std::int64_t start = rig.clock_now();
    rig.door.pause_seconds(5);
    EXPECT_EQ(rig.seconds_since(start), c.elapsed_s) << c.name;
    EXPECT_EQ(rig.term.keys_left(), keys) << c.name;
  }
}

// --------------------------------------------------------- connection watch

TEST(CheckTimeLeft, WarnsOnceThenEndsTheTime) {
  struct Case {
    std::int32_t start, logoff, now;
    bool remote;
    int first, second;
  };
  // With fewer than 300 s left the first check gives −1 and the second 0, and exactly at logoff is
  // still a warning. Past logoff every check gives −2.
  const std::vector<Case> cases = {
      {40000, 50000, 49700, true, 0, 0},
      {40000, 50000, 49701, true, -1, 0},  // the warning is given once
      {40000, 50000, 50000, true, -1, 0},
      {40000, 50000, 50001, true, -2, -2},
      {40000, 50000, 50001, false, 0, 0},  // local game: no limit
      // A call from 23:50 with 20 minutes: after midnight 00:05 counts as 86700.
      {85800, 87000, 86000, true, 0, 0},
      {85800, 87000, 300, true, 0, 0},
      {85800, 87000, 301, true, -1, 0},
      {85800, 87000, 601, true, -2, -2},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.remote(c.start, c.logoff);
    // Zeroing the comm port turns the same times into a local game.
    if (!c.remote) rig.door.session.comm_port = 0;
    rig.set_time_of_day(c.now);
    EXPECT_EQ(rig.door.check_time_left(), c.first) << c.now;
    EXPECT_EQ(rig.door.check_time_left(), c.second) << c.now;
  }
}

TEST(ConnectionEvent, TimeWarningShowsOnRow21ForFiveSecondsThenPutsTheScreenBack) {
  // A capitals-only caller gets the text in capitals and the same screen:
  // the cursor's save and restore and the colours are no text.
  for (const bool capitals : {false, true}) {
    SCOPED_TRACE(capitals ? "capitals only" : "as written");
    // Upper-casing applies to the visible text only, which is what the emulator rows show.
    auto shown = [capitals](std::string_view text) { return capitals ? upper(text) : std::string(text); };
    Rig rig(Side::Remote);
    rig.remote(40000, 80000);
    rig.door.session.uppercase_only = capitals;
    // Counting from 0, the text fills columns 10 to 18 and leaves the cursor at 19, where it must
    // be put back.
    rig.door.print_at(5, 10, "Your move");
    rig.term.keys(" ");
    std::int64_t start = rig.clock_now();

    rig.door.handle_connection_event(key::TimeWarning);

    ASSERT_EQ(rig.term.at_wait.size(), 1u);
    const auto& moment = rig.term.at_wait[0];
    // The more prompt's wait comes at least 5000 ms after the event, so the warning stood for five
    // seconds first.
    EXPECT_GE(moment.ms - start, 5000) << "the warning stands 5 s before the more prompt";
    auto waiting = screen(moment.remote, 24);
    EXPECT_EQ(waiting->row(21), shown("Time Warning - Less than 5 minutes connect time left")) << waiting->dump();
    EXPECT_TRUE(waiting->cell(21, 0).blink);
    EXPECT_EQ(waiting->cell(21, 0).bg, 1);  // red
    EXPECT_EQ(waiting->row(22), shown("-- More --"));

    // After the space, the warning and prompt rows are cleared, the earlier text remains, and the
    // cursor is restored.
    auto after = rig.remote_screen();
    EXPECT_EQ(after->row(21), "");
    EXPECT_EQ(after->row(22), "");
    EXPECT_EQ(after->row(5), shown("          Your move")) << after->dump();
    EXPECT_EQ(after->cursor_row(), 5);
    EXPECT_EQ(after->cursor_col(), 19);
    EXPECT_TRUE(rig.log.empty());
  }
}

TEST(ConnectionEvent, EveryOtherCodeLogsItsReasonAndEndsTheCall) {
  struct Case {
    int code;
    std::string logged;
  };
  // An unknown code is logged with its number after the text.
  const std::vector<Case> cases = {
      {key::CarrierLost, "I/O ERROR - Loss of carrier"},
      {key::Inactive, "I/O ERROR - No activity for 5 minutes"},
      {key::TimeUp, "I/O ERROR - All connect time has been used"},
      {-7, "I/O ERROR - Unknown error number - -7"},
  };
  for (const Case& c : cases) {
    Rig rig(Side::Remote);
    rig.remote(40000, 80000);
    EXPECT_THROW(rig.door.handle_connection_event(c.code), EndSession) << c.code;
    EXPECT_EQ(rig.log, std::vector<std::string>{c.logged});
  }
}

TEST(ConnectionEvent, WaitKeyReportsTheTimeEventsAtTheirSecond) {
  Rig rig(Side::Remote);
  rig.remote(40000, 50000);
  rig.set_time_of_day(49500);  // inactivity would come at 49801
  rig.term.pause_s(3600);

  // The first wait ends at 49701, the first second with fewer than 300 s left.
  EXPECT_EQ(rig.door.wait_key(), key::TimeWarning);
  EXPECT_EQ(rig.door.time_of_day(), 49701);
  // The next wait ends at 50001, one past logoff, before the quiet count started at 49701 would
  // end it at 50002.
  EXPECT_EQ(rig.door.wait_key(), key::TimeUp);
  EXPECT_EQ(rig.door.time_of_day(), 50001);
  EXPECT_EQ(rig.door.wait_key(), key::TimeUp);  // from now on, at once
  EXPECT_EQ(rig.door.time_of_day(), 50001);
  // Waits jump to the next deadline, so an hour of scripted silence costs only a few wake-ups.
  EXPECT_LE(rig.term.waits, 30);
}

TEST(ConnectionEvent, AnIdleCallerInGetKeyIsWarnedAndThenTimedOut) {
  Rig rig(Side::Remote);
  rig.remote(40000, 50000);
  rig.set_time_of_day(49500);
  rig.term.pause_s(3600);

  // get_key shows the warning itself and keeps waiting, then ends the session once the connect
  // time is used up.
  EXPECT_THROW(rig.door.get_key("YN", false), EndSession);
  EXPECT_EQ(rig.door.time_of_day(), 50001);
  EXPECT_EQ(rig.log, std::vector<std::string>{"I/O ERROR - All connect time has been used"});
  EXPECT_NE(rig.term.remote_out.find("Time Warning"), std::string::npos);
  EXPECT_LE(rig.term.waits, 40);
}

}  // namespace
}  // namespace tav
