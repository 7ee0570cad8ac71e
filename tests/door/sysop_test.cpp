// The sysop's side of a remote call: the sysop keys and the chat on a
// scripted terminal and a fake clock, then the console socket of the real
// terminal with a client attached to it.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/descriptors.h"

#include "door/door.h"
#include "door/posix_terminal.h"
#include "door/sysop_console.h"
#include "support/game_fixture.h"
#include "support/nodes.h"
#include "support/vterm_screen.h"

namespace tav {
namespace {

using test::Fd;
using test::put;
using test::received;
using test::SocketPair;

using test::VtermScreen;

constexpr std::int32_t tod(int h, int m, int s) { return h * 3600 + m * 60 + s; }
constexpr LocalKey kEscape{27, 1};

std::unique_ptr<VtermScreen> screen(const std::string& bytes, int rows) {
  auto s = std::make_unique<VtermScreen>(rows, 80);
  s->feed(bytes);
  return s;
}

// The screen as it stood once `text` had been shown (nullptr when never).
std::unique_ptr<VtermScreen> screen_at(const std::string& bytes, std::string_view text, int rows) {
  std::size_t at = bytes.find(text);
  if (at == std::string::npos) return nullptr;
  return screen(bytes.substr(0, at + text.size()), rows);
}

// A status line as start-up paints it: version, caller, opening time.
const std::string kStatus =
    "Tavrenoth 6.1-Alpha               ANN SMITH                       Opened @ 10:00";

// A remote call at 10:30:00 (37800) whose allowance runs from 10:00 to
// 11:00, watched by the sysop (snoop on). Keys from keys() are the caller's;
// the sysop's go through local_key() and sysop_types().
struct Call {
  Call() : term(clock, ScriptedTerminal::Side::Remote), door(term, clock) {
    set_time_of_day(tod(10, 30, 0));
    door.session.comm_port = 1;
    door.session.terminal_mode = 2;
    door.session.snoop = true;
    door.session.start_time = door.session.allowance_start = tod(10, 0, 0);
    door.session.logoff_time = tod(11, 0, 0);
    door.log_sink = [this](std::string_view m) { log.emplace_back(m); };
  }
  void set_time_of_day(std::int32_t t) { clock.set(2026, 3, 5, t / 3600, t / 60 % 60, t % 60); }
  void sysop_types(std::string_view text) {
    for (char c : text) term.local_key({static_cast<std::uint8_t>(c), 0});
  }
  std::unique_ptr<VtermScreen> local() const { return screen(term.local_out, 25); }
  std::unique_ptr<VtermScreen> remote() const { return screen(term.remote_out, 24); }

  FakeClock clock;
  ScriptedTerminal term;
  Door door;
  std::vector<std::string> log;
};

// ---------------------------------------------------------------- sysop keys

TEST(SysopKeys, FlagKeysToggleAndTellOnlyTheSysop) {
  struct Case {
    std::uint8_t scan;
    bool DoorSession::*flag;
    std::string on, off;
  };
  const std::vector<Case> cases = {
      {scan::F4, &DoorSession::sysop_annoy, "SysOp annoy enabled...", "SysOp annoy disabled..."},
      {scan::F6, &DoorSession::sysop_available, "SysOp avail enabled...", "SysOp avail disabled..."},
  };
  for (const Case& c : cases) {
    Call call;
    call.door.set_status_line(kStatus, 0, 3);
    call.term.local_key({0, c.scan}).local_key({0, c.scan});
    EXPECT_EQ(call.door.wait_key(), 0);
    EXPECT_TRUE(call.door.session.*c.flag) << c.on;
    // The message stands on the sysop's status row, over the version.
    const std::size_t name = kStatus.find("ANN");
    EXPECT_EQ(call.local()->row(24), c.on + std::string(name - c.on.size(), ' ') + kStatus.substr(name));
    EXPECT_EQ(call.door.wait_key(), 0);
    EXPECT_FALSE(call.door.session.*c.flag) << c.on;
    EXPECT_EQ(call.local()->row(24).substr(0, name), c.off + std::string(name - c.off.size(), ' '));
    EXPECT_EQ(call.local()->cell(24, 0).bg, 6) << "in the status line's colours";
    for (int r = 0; r < 24; ++r) EXPECT_EQ(call.local()->row(r), "") << "the caller's picture is left alone";
    EXPECT_EQ(call.term.remote_out, "") << "the caller sees nothing of it";
  }
}

TEST(SysopKeys, SnoopOffClearsTheConsoleAndOnShowsTheCallersScreenAgain) {
  Call call;
  call.door.set_status_line(kStatus, 0, 3);  // black on cyan
  call.door.draw_status_line();
  call.door.print_at(5, 0, "The caller's screen");
  call.term.local_key({0, scan::F9}).local_key({0, scan::F9});

  EXPECT_EQ(call.door.wait_key(), 0);
  EXPECT_FALSE(call.door.session.snoop);
  auto off = call.local();
  for (int r = 0; r < 25; ++r) EXPECT_EQ(off->row(r), "") << off->dump();
  EXPECT_NE(call.term.local_out.rfind("\x1b[?25l"), std::string::npos) << "cursor hidden";
  call.door.print_at(6, 0, "Nobody watches this");

  std::size_t before_on = call.term.local_out.size();
  EXPECT_EQ(call.door.wait_key(), 0);
  EXPECT_TRUE(call.door.session.snoop);
  call.door.print_at(7, 0, "Watched again");
  auto on = call.local();
  // The caller's screen as it stands, also what was sent while nobody watched.
  EXPECT_EQ(on->row(5), "The caller's screen") << on->dump();
  EXPECT_EQ(on->row(6), "Nobody watches this");
  EXPECT_EQ(on->row(7), "Watched again");
  EXPECT_EQ(on->row(24), "SysOp snoop enabled...            ANN SMITH                       Opened @ 10:00");
  EXPECT_EQ(on->cell(24, 0).bg, 6);
  EXPECT_NE(call.term.local_out.find("\x1b[?25h", before_on), std::string::npos) << "cursor shown";
  // The caller's screen went on undisturbed throughout.
  auto remote = call.remote();
  EXPECT_EQ(remote->row(6), "Nobody watches this");
  EXPECT_EQ(remote->row(1), "");
}

TEST(SysopKeys, ArrowsGiveOrTakeAMinuteAndShowTheTime) {
  struct Case {
    std::int32_t allowance_start, logoff, now;
    LocalKey key;
    std::int32_t new_logoff;
    std::string line;
  };
  const std::vector<Case> cases = {
      {36000, 39600, 37800, {0, scan::Right}, 39660, "User time = 31 [61]."},
      {36000, 39600, 37800, {'6', scan::Right}, 39660, "User time = 31 [61]."},  // the cursor key's keypad form
      {36000, 39600, 37800, {0, scan::Left}, 39540, "User time = 59..."},
      {36000, 39600, 37800, {'4', scan::Left}, 39540, "User time = 59..."},
      // After midnight the time of day counts from the day before.
      {85000, 88600, 600, {0, scan::Right}, 88660, "User time = 27 [61]."},
      // Minutes are truncated toward zero.
      {36000, 36030, 36010, {0, scan::Left}, 35970, "User time = 0..."},
  };
  for (const Case& c : cases) {
    Call call;
    call.set_time_of_day(c.now);
    call.door.session.start_time = call.door.session.allowance_start = c.allowance_start;
    call.door.session.logoff_time = c.logoff;
    call.door.session.warning_pending = 0;  // given already
    call.term.local_key(c.key);
    EXPECT_EQ(call.door.wait_key(), 0) << c.line;
    EXPECT_EQ(call.door.session.logoff_time, c.new_logoff) << c.line;
    EXPECT_EQ(call.local()->row(24), c.line);
    EXPECT_EQ(call.term.remote_out, "");
  }
}

TEST(SysopKeys, AltF1EndsTheCallAtTheFirstTimeCheckOfALaterSecond) {
  struct Case {
    std::int16_t warning_pending;
    std::int64_t seconds_to_end;  // the warning, if still due, comes first with its pause
  };
  for (const Case& c : {Case{0, 1}, Case{1, 5}}) {
    Call call;
    call.door.session.warning_pending = c.warning_pending;
    call.term.local_key({0, scan::AltF1}).pause_s(30).keys("y");
    std::int64_t start = call.clock.now_ms();
    // The caller's question is not answered by the sysop's key: the wait
    // goes on until the time check ends the call.
    EXPECT_THROW(call.door.get_key("YN", false), EndSession);
    EXPECT_EQ((call.clock.now_ms() - start) / 1000, c.seconds_to_end);
    EXPECT_EQ(call.local()->row(24), "User aborted...");
    EXPECT_EQ(call.log, std::vector<std::string>{"I/O ERROR - All connect time has been used"});
  }
}

TEST(SysopKeys, TheCallersQuestionWaitsOnAsIfNoSysopKeyHadBeenPressed) {
  struct Case {
    const char* what;
    LocalKey key;
  };
  const std::vector<Case> cases = {
      {"annoy", {0, scan::F4}},  {"available", {0, scan::F6}}, {"snoop", {0, scan::F9}},
      {"a minute more", {0, scan::Right}}, {"a minute less", {'4', scan::Left}}, {"F2, no sysop key", {0, scan::F2}},
  };
  for (const Case& c : cases) {
    Call call;
    call.term.pause_s(10).local_key(c.key).pause_s(10).keys("n");
    EXPECT_EQ(call.door.get_key("YN", false), 'N') << c.what;
    EXPECT_EQ(call.clock.now_ms() / 1000 % 86400, tod(10, 30, 20)) << c.what;
    EXPECT_EQ(call.term.remote_out, " \b \b") << c.what << ": the caller sees nothing of it";
  }
  // The quiet time of a question counts on through a sysop key...
  Call quiet;
  quiet.door.short_timeout = true;
  quiet.term.pause_s(20).local_key({0, scan::F4}).pause_s(40).keys("y");
  EXPECT_EQ(quiet.door.get_key("YN", false), 'Y') << "the default answer after 30 s";
  EXPECT_EQ(quiet.clock.now_ms() / 1000 % 86400, tod(10, 30, 31));
  // ...but not through a chat.
  Call chat;
  chat.door.short_timeout = true;
  chat.term.pause_s(20).local_key({0, scan::F10}).pause_s(60).local_key(kEscape).pause_s(20).keys("n");
  EXPECT_EQ(chat.door.get_key("YN", false), 'N');
}

TEST(SysopConsole, AConsoleThatAttachesGetsTheCallersScreenAsItStands) {
  for (bool snoop : {true, false}) {
    SCOPED_TRACE(snoop ? "snoop on" : "snoop off");
    Call call;
    call.door.session.snoop = snoop;
    call.door.set_status_line(kStatus, 0, 3);
    call.door.colour_enabled = true;
    call.door.set_attributes({1, 33});
    call.door.print_at(0, 0, "THORIN is in the Misty Mountains");
    call.door.set_attributes({0});
    call.door.print_at(7, 0, "[30]=>");
    call.term.attach_console().keys("x");
    EXPECT_EQ(call.door.wait_key(), 'x');
    // What the console that attached was sent, on its blank screen.
    auto console = screen(call.term.new_console_out, 25);
    if (snoop) {
      EXPECT_EQ(console->row(0), "THORIN is in the Misty Mountains") << console->dump();
      EXPECT_TRUE(console->cell(0, 0).bold);
      EXPECT_EQ(console->row(7), "[30]=>");
      EXPECT_EQ(console->cursor_row(), 7);
      EXPECT_EQ(console->cursor_col(), 6);
      EXPECT_EQ(console->row(24), kStatus);
    } else {
      EXPECT_EQ(console->row(0), "SysOp snoop disabled...") << console->dump();
      for (int r = 1; r < 25; ++r) EXPECT_EQ(console->row(r), "") << "nothing of the call";
    }
  }
}

TEST(SysopKeys, InALocalGameTheyAreOrdinaryKeys) {
  struct Case {
    LocalKey key;
    int result;
  };
  const std::vector<Case> cases = {
      {{0, scan::F4}, 0},    {{0, scan::F6}, 0},   {{0, scan::F9}, 0},     {{0, scan::F10}, 0},
      {{0, scan::AltF1}, 0}, {{0, scan::Right}, 0}, {{0, scan::Left}, 0},
      {{'6', scan::Right}, '6'},  // the local cursor keys move the character
  };
  for (const Case& c : cases) {
    Call call;
    call.door.session.comm_port = 0;
    call.term.local_key(c.key);
    EXPECT_EQ(call.door.wait_key(), c.result) << int(c.key.scan);
    EXPECT_TRUE(call.door.session.snoop);
    EXPECT_FALSE(call.door.session.sysop_annoy || call.door.session.sysop_available || call.door.chat_active);
    EXPECT_EQ(call.door.session.logoff_time, tod(11, 0, 0));
    EXPECT_EQ(call.term.local_out, "");
    EXPECT_EQ(call.term.remote_out, "");
  }
}

TEST(SysopKeys, TheCallersBytesAreNeverSysopKeys) {
  Call call;
  const std::string typed = "\x1b[21~\x1b[20~\x1bOS\x1b[1;3P";  // F10, F9, F4, Alt-F1 as a terminal sends them
  call.term.keys(typed);
  std::string got;
  while (call.term.keys_left() > 0) got += static_cast<char>(call.door.wait_key());
  EXPECT_EQ(got, typed);
  EXPECT_TRUE(call.door.session.snoop);
  EXPECT_FALSE(call.door.session.sysop_annoy);
  EXPECT_EQ(call.door.session.logoff_time, tod(11, 0, 0));
  EXPECT_EQ(call.term.local_out + call.term.remote_out, "");
}

// ---------------------------------------------------------------------- chat

TEST(SysopChat, ANinetySecondChatIsNotChargedToTheCaller) {
  Call call;
  call.term.local_key({0, scan::F10}).pause_s(90).local_key(kEscape);
  EXPECT_EQ(call.door.wait_key(), 0);
  EXPECT_EQ(call.door.session.logoff_time, tod(11, 1, 30));
  EXPECT_EQ(call.door.session.allowance_start, tod(10, 1, 30));
  EXPECT_FALSE(call.door.chat_active);
  EXPECT_LE(call.term.waits, 3) << "the chat blocks while nobody types";
  for (const std::string* out : {&call.term.local_out, &call.term.remote_out}) {
    auto s = screen_at(*out, "Returning to program...", 25);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->row(1), "Hi this is your SysOp. Sorry to break in and chat...");
    EXPECT_EQ(s->row(3), "Returning to program...");
  }
}

TEST(SysopChat, TheScreenTheChatWroteOverIsPutBack) {
  Call call;
  call.door.set_status_line(kStatus, 0, 3);
  call.door.colour_enabled = true;
  call.door.print_at(0, 0, "THORIN is in the Misty Mountains");
  call.door.set_attributes({1, 33});
  call.door.print_at(7, 0, "[30]=>");
  call.door.set_attributes({0});
  call.term.local_key({0, scan::F10});
  call.sysop_types("Hello there\r");
  call.term.keys("Hi!\r");
  call.term.local_key(kEscape);
  EXPECT_EQ(call.door.wait_key(), 0);
  auto during = screen_at(call.term.remote_out, "Returning to program...", 24);
  ASSERT_NE(during, nullptr);
  EXPECT_EQ(during->row(8), "Hi this is your SysOp. Sorry to break in and chat...") << during->dump();
  EXPECT_EQ(during->row(9), "Hello there");
  auto remote = call.remote(), local = call.local();
  for (const auto* s : {remote.get(), local.get()}) {
    EXPECT_EQ(s->row(0), "THORIN is in the Misty Mountains") << s->dump();
    EXPECT_EQ(s->row(7), "[30]=>");
    EXPECT_TRUE(s->cell(7, 0).bold);
    EXPECT_EQ(s->cell(7, 0).fg, 3);
    for (int r = 8; r < 24; ++r) EXPECT_EQ(s->row(r), "") << s->dump();
    EXPECT_EQ(s->cursor_row(), 7);
    EXPECT_EQ(s->cursor_col(), 6);
  }
  // The caller's next output goes on from where the prompt left the cursor.
  call.door.send_string("5");
  EXPECT_EQ(call.remote()->row(7), "[30]=>5");
}

TEST(SysopChat, BothSidesAreEchoedToBothScreensTheSysopInBold) {
  Call call;
  call.term.local_key({0, scan::F10});
  call.sysop_types("Hello");
  call.term.keys(std::string("Hi\0\r", 4));  // a NUL from the line is ignored
  call.sysop_types("ok");
  call.term.local_key({0, scan::F10});    // a second F10 does nothing
  call.term.local_key({0, scan::Right});  // the other sysop keys keep working
  call.term.local_key(kEscape);
  EXPECT_EQ(call.door.wait_key(), 0);
  EXPECT_EQ(call.door.session.logoff_time, tod(11, 1, 0));
  auto remote = screen_at(call.term.remote_out, "Returning to program...", 24);
  auto local = screen_at(call.term.local_out, "Returning to program...", 25);
  ASSERT_TRUE(remote && local);
  for (const auto* s : {remote.get(), local.get()}) {
    EXPECT_EQ(s->row(1), "Hi this is your SysOp. Sorry to break in and chat...") << s->dump();
    EXPECT_EQ(s->row(2), "HelloHi");
    EXPECT_TRUE(s->cell(2, 0).bold);
    EXPECT_FALSE(s->cell(2, 5).bold);
  }
  EXPECT_EQ(remote->row(3), "ok");
  EXPECT_TRUE(remote->cell(3, 0).bold);
  EXPECT_EQ(remote->row(4), "Returning to program...");
  // The time message is the sysop's alone, on his status row.
  EXPECT_EQ(local->row(3), "ok");
  EXPECT_EQ(local->row(4), "Returning to program...");
  EXPECT_EQ(local->row(24), "User time = 31 [61].");
}

TEST(SysopChat, LongLinesBreakBeforeTheWordBeingTyped) {
  std::string words;
  for (int i = 0; i < 15; ++i) words += "abcd ";
  struct Case {
    std::string typed, row2, row3;
  };
  const std::vector<Case> cases = {
      {words + "efghij", words.substr(0, 74), "efghij"},
      // No space to break at: the line is full at 79 and the next key starts a new one.
      {std::string(79, 'x') + "yz", std::string(79, 'x'), "yz"},
      {" " + std::string(78, 'x') + "y", " " + std::string(78, 'x'), "y"},  // a space at the start is no break
      {"abx\bc", "abc", "Returning to program..."},
  };
  for (const Case& c : cases) {
    Call call;
    call.term.local_key({0, scan::F10}).keys(c.typed).local_key(kEscape);
    call.door.wait_key();
    auto s = screen_at(call.term.remote_out, "Returning to program...", 24);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->row(2), c.row2) << c.typed;
    EXPECT_EQ(s->row(3), c.row3) << c.typed;
  }
}

TEST(SysopChat, OnlyTheCallersTextEnterAndBackspaceReachTheSysop) {
  Call call;
  // Shift-out (a terminal's other character set), ENQ (its answerback), CAN,
  // SUB, ESC and BEL are dropped; Delete is a Backspace.
  call.term.local_key({0, scan::F10}).keys("ab\x0e\x05\x18\x1a\x1b[2J\x07" "cx\x7f" "d\ref\bg\r").local_key(kEscape);
  call.door.wait_key();
  for (const std::string* out : {&call.term.local_out, &call.term.remote_out}) {
    const std::size_t from = out->find("chat..."), to = out->find("Returning to program...");
    ASSERT_NE(to, std::string::npos);
    const std::string chat = out->substr(from, to - from);
    for (char c : {'\x0e', '\x05', '\x18', '\x1a', '\x07', '\x7f'})
      EXPECT_EQ(chat.find(c), std::string::npos) << "byte " << int{c} << " was echoed";
    auto s = screen_at(*out, "Returning to program...", 24);
    EXPECT_EQ(s->row(1), "Hi this is your SysOp. Sorry to break in and chat...") << s->dump();
    EXPECT_EQ(s->row(2), "ab[2Jcd");
    EXPECT_EQ(s->row(3), "eg");
  }
}

TEST(SysopChat, ACallerWhoHangsUpEndsTheChat) {
  Call call;
  call.term.local_key({0, scan::F10}).pause_s(20).keys("bye").hangup();
  EXPECT_EQ(call.door.wait_key(), 0);
  EXPECT_FALSE(call.door.chat_active);
  EXPECT_EQ(call.door.session.logoff_time, tod(11, 0, 20));
  auto s = screen_at(call.term.local_out, "Returning to program...", 25);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->row(2), "bye");
  EXPECT_EQ(s->row(3), "Returning to program...");
  EXPECT_LE(call.term.waits, 8) << "no spinning on the dead line";
  EXPECT_EQ(call.door.wait_key(), key::CarrierLost);
}

// ------------------------------------------------------ the console socket

// What a copy that was killed leaves behind: a socket file nobody listens on.
void leave_stale_socket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
}

// A remote call on a socket pair, by the real terminal, with its console
// socket in a temporary directory. Snoop is on.
class ConsoleSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sockets.open());
    term = std::make_unique<PosixTerminal>(PosixTerminal::Fds{-1, -1, line.fd, line.fd}, clock);
    door = std::make_unique<Door>(*term, clock);
    door->session.comm_port = 1;
    door->session.terminal_mode = 2;
    door->session.snoop = true;
    door->session.logoff_time = tod(23, 59, 59);
    path = sysop_console_path(dir.path(), 1);
    ASSERT_TRUE(term->open_console(path));
  }

  // Lets the door wait and the client read, up to about two seconds, until
  // the client's screen shows `text` (or, with an empty text, for a moment).
  bool client_sees(int client, VtermScreen& shown, std::string_view text) {
    for (int i = 0, rounds = text.empty() ? 5 : 40; i < rounds; ++i) {
      door->key_waiting();
      term->wait_input(10);
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 40) > 0) {
        char buf[4096];
        ssize_t n = read(client, buf, sizeof buf);
        if (n <= 0) return false;
        shown.feed(std::string_view(buf, static_cast<std::size_t>(n)));
      }
      if (!text.empty() && shown.dump().find(text) != std::string::npos) return true;
    }
    return text.empty();
  }

  // Waits (about two seconds at most) for a local key.
  bool await_key() {
    for (int i = 0; i < 40; ++i) {
      if (door->key_waiting() == 1) return true;
      term->wait_input(50);
    }
    return false;
  }

  test::TempDir dir;
  SystemClock clock;
  SocketPair sockets;
  Fd& line = sockets.near;
  Fd& caller = sockets.far;
  std::unique_ptr<PosixTerminal> term;
  std::unique_ptr<Door> door;
  std::string path;
};

TEST_F(ConsoleSocket, OnlyTheGamesAccountMayAttach) {
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConsoleSocket, AnAttachedSysopWatchesTheCallAndHisF9TogglesSnoop) {
  door->set_status_line("Tavrenoth node 1", 0, 3);
  Fd client{test::connect_unix_socket(path)};
  ASSERT_GE(client.fd, 0);
  VtermScreen shown(25, 80);
  ASSERT_TRUE(client_sees(client.fd, shown, "Tavrenoth node 1")) << shown.dump();
  EXPECT_EQ(shown.row(24), "Tavrenoth node 1");

  door->print_at(3, 0, "Hello caller");
  ASSERT_TRUE(client_sees(client.fd, shown, "Hello caller"));
  EXPECT_EQ(shown.row(3), "Hello caller");

  put(client.fd, "\x1b[20~");
  ASSERT_TRUE(await_key());
  EXPECT_EQ(door->read_local_key(), 0);
  EXPECT_FALSE(door->session.snoop);
  door->print_at(4, 0, "Unseen");
  client_sees(client.fd, shown, "");
  for (int r = 0; r < 25; ++r) EXPECT_EQ(shown.row(r), "") << shown.dump();

  // The caller got the call all along, and none of the sysop's keys.
  VtermScreen caller_screen(24, 80);
  caller_screen.feed(received(caller.fd));
  EXPECT_EQ(caller_screen.row(3), "Hello caller");
  EXPECT_EQ(caller_screen.row(4), "Unseen");
  EXPECT_EQ(caller_screen.dump().find("SysOp"), std::string::npos) << caller_screen.dump();
}

TEST_F(ConsoleSocket, ASysopWhoAttachesInTheMiddleOfTheCallSeesTheScreenAsItStands) {
  door->set_status_line("Tavrenoth node 1", 0, 3);
  door->colour_enabled = true;
  door->set_attributes({1, 33});
  door->print_at(0, 0, "THORIN is in the Misty Mountains");
  door->set_attributes({0});
  door->print_at(7, 0, "[30]=>");
  term->flush();
  Fd client{test::connect_unix_socket(path)};
  VtermScreen shown(25, 80);
  ASSERT_TRUE(client_sees(client.fd, shown, "Tavrenoth node 1")) << shown.dump();
  EXPECT_EQ(shown.row(0), "THORIN is in the Misty Mountains") << shown.dump();
  EXPECT_TRUE(shown.cell(0, 0).bold);
  EXPECT_EQ(shown.row(7), "[30]=>");
  EXPECT_EQ(shown.cursor_row(), 7);
  EXPECT_EQ(shown.cursor_col(), 6);
  // A message of the sysop's keys stays on his status row.
  put(client.fd, "\x1b[C");  // Right arrow
  ASSERT_TRUE(await_key());
  EXPECT_EQ(door->read_local_key(), 0);
  door->print_at(7, 0, "[31]=>");
  ASSERT_TRUE(client_sees(client.fd, shown, "[31]=>"));
  EXPECT_EQ(shown.row(24).substr(0, 12), "User time = ") << shown.dump();
}

TEST_F(ConsoleSocket, OneSysopAtATimeAndHisLeavingIsNoHangup) {
  door->set_status_line("Node 1", 0, 3);
  Fd first{test::connect_unix_socket(path)};
  VtermScreen first_screen(25, 80);
  ASSERT_TRUE(client_sees(first.fd, first_screen, "Node 1"));

  Fd second{test::connect_unix_socket(path)};
  VtermScreen second_screen(25, 80);
  client_sees(second.fd, second_screen, "Another sysop");
  EXPECT_EQ(second_screen.row(0), "Another sysop is attached to this node.");

  first.reset();
  door->session.snoop = false;
  client_sees(second.fd, second_screen, "");
  EXPECT_TRUE(term->carrier());
  door->print_text("Still here");
  term->flush();
  char buf[64] = {};
  ASSERT_GT(recv(caller.fd, buf, sizeof buf - 1, 0), 0);
  EXPECT_NE(std::string(buf).find("Still here"), std::string::npos);

  // The next sysop is told that snoop is off.
  Fd third{test::connect_unix_socket(path)};
  VtermScreen third_screen(25, 80);
  ASSERT_TRUE(client_sees(third.fd, third_screen, "SysOp snoop disabled...")) << third_screen.dump();
}

TEST(ConsoleSocketFile, AStaleSocketIsReplacedAndTheFileGoesAtTheEnd) {
  struct Case {
    std::string before;  // "", "stale socket" or "file"
    bool opens;
    bool there_after;
  };
  for (const Case& c : {Case{"", true, false}, Case{"stale socket", true, false}, Case{"file", false, true}}) {
    test::TempDir dir;
    std::string path = sysop_console_path(dir.path(), 7);
    if (c.before == "file") test::write_bytes(path, "not ours");
    if (c.before == "stale socket") leave_stale_socket(path);
    SystemClock clock;
    {
      PosixTerminal term({-1, -1, -1, -1}, clock);
      EXPECT_EQ(term.open_console(path), c.opens) << c.before;
      if (c.opens) {
        EXPECT_GE(Fd{test::connect_unix_socket(path)}.fd, 0) << c.before;
      }
    }
    EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.there_after) << c.before;
  }
}

// A second copy on the node finds the first listening by its lock byte, not
// by a connection the first would take for a sysop: it leaves the socket
// alone and says why. Once the first has gone, the next copy takes the node.
TEST(ConsoleSocketFile, ACopyListeningKeepsTheSocketFromASecondCopyOnItsNode) {
  test::TempDir dir;
  const std::string path = sysop_console_path(dir.path(), 3);
  SystemClock clock;
  auto first = std::make_unique<PosixTerminal>(PosixTerminal::Fds{-1, -1, -1, -1}, clock);
  ASSERT_TRUE(first->open_console(path));
  {
    PosixTerminal second({-1, -1, -1, -1}, clock);
    EXPECT_FALSE(second.open_console(path));
    EXPECT_EQ(second.console_problem(), "another copy is listening at " + path);
    first->wait_input(0);
    EXPECT_FALSE(first->console_attached()) << "no client came to the first copy";
  }
  Fd client{test::connect_unix_socket(path)};
  ASSERT_GE(client.fd, 0) << "the first copy's socket is still there";
  bool attached = false;
  for (int i = 0; i < 500 && !attached; ++i) {
    first->wait_input(10);
    attached = first->console_attached();
  }
  EXPECT_TRUE(attached) << "the sysop reaches the first copy";
  first.reset();
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "the first copy's socket goes with it";
  PosixTerminal next({-1, -1, -1, -1}, clock);
  EXPECT_TRUE(next.open_console(path)) << next.console_problem();
}

// A local call in a door run (the sysop logged on at the BBS's console): the
// line is the console, and a sysop client mirrors it.
TEST(ConsoleMirror, ALocalCallTalksToTheLineAndTheClientMirrorsIt) {
  test::TempDir dir;
  SystemClock clock;
  SocketPair sockets;
  ASSERT_TRUE(sockets.open());
  Fd &line = sockets.near, &caller = sockets.far;
  PosixTerminal stdio({-1, -1, line.fd, line.fd}, clock);
  Door door(stdio, clock);
  door.session.comm_port = 0;
  door.session.terminal_mode = 2;
  stdio.use_line_as_console();
  const std::string path = sysop_console_path(dir.path(), 4);
  ASSERT_TRUE(stdio.open_console(path));
  door.print_at(2, 0, "Welcome, sysop");
  stdio.flush();

  Fd client{test::connect_unix_socket(path)};
  ASSERT_GE(client.fd, 0);
  VtermScreen mirror(25, 80);
  for (int i = 0; i < 40 && mirror.row(2).empty(); ++i) {
    door.key_waiting();
    stdio.wait_input(10);
    mirror.feed(received(client.fd));
  }
  EXPECT_EQ(mirror.row(2), "Welcome, sysop") << mirror.dump();
  door.print_at(3, 0, "Both see this");
  stdio.flush();

  VtermScreen own(24, 80);
  own.feed(received(caller.fd));
  EXPECT_EQ(own.row(2), "Welcome, sysop");
  EXPECT_EQ(own.row(3), "Both see this");
  mirror.feed(received(client.fd));
  EXPECT_EQ(mirror.row(3), "Both see this");

  // Keys from either count as the console's.
  put(caller.fd, "a");
  put(client.fd, "b");
  std::string keys;
  for (int i = 0; i < 40 && keys.size() < 2; ++i) {
    if (door.key_waiting() == 1)
      keys += static_cast<char>(door.read_local_key());
    else
      stdio.wait_input(50);
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, "ab");
  // The client's leaving is no hang-up; the line's is.
  client.reset();
  for (int i = 0; i < 5; ++i) stdio.wait_input(10);
  EXPECT_TRUE(stdio.carrier());
  caller.reset();
  for (int i = 0; i < 5 && stdio.carrier(); ++i) stdio.wait_input(50);
  EXPECT_FALSE(stdio.carrier());
}

// ----------------------------------------------------------- the client relay

TEST(ConsoleAttach, ANodeWithNoCallIsNotRunning) {
  test::TempDir dir;
  std::string missing = sysop_console_path(dir.path(), 2), stale = sysop_console_path(dir.path(), 3);
  leave_stale_socket(stale);
  for (const std::string& path : {missing, stale}) {
    std::string detail;
    EXPECT_EQ(attach_console(path, -1, -1, detail), ConsoleEnd::NotRunning) << path;
    EXPECT_NE(detail, "") << path;
  }
}

TEST(ConsoleRelay, KeysGoToTheDoorUntilCtrlRightBracketAndItsOutputToTheScreen) {
  struct Case {
    std::string keys;       // typed by the sysop (before the door says anything)
    bool keys_end;          // his input ends after them
    std::string from_door;  // sent by the door, which then closes the console
    ConsoleEnd end;
    std::string door_got, screen_got;
  };
  const std::vector<Case> cases = {
      {"ab\x1d" "cd", false, "", ConsoleEnd::Detached, "ab", ""},
      {"", false, "picture", ConsoleEnd::CallEnded, "", "picture"},
      {"x", true, "", ConsoleEnd::Detached, "x", ""},
      // A second sysop is told once that the node is taken: nothing reaches his screen.
      {"", false, std::string(kConsoleBusy), ConsoleEnd::Busy, "", ""},
      {"", false, "Another picture", ConsoleEnd::CallEnded, "", "Another picture"},
  };
  for (const Case& c : cases) {
    int keys[2], screen_pipe[2];
    SocketPair sockets;
    ASSERT_TRUE(sockets.open());
    ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(screen_pipe, O_CLOEXEC), 0);
    Fd &client = sockets.near, &door_side = sockets.far;
    Fd keys_in{keys[0]}, keys_out{keys[1]}, screen_in{screen_pipe[0]}, screen_out{screen_pipe[1]};
    put(keys_out.fd, c.keys);
    if (c.keys_end) keys_out.reset();
    if (!c.from_door.empty()) {
      put(door_side.fd, c.from_door);
      shutdown(door_side.fd, SHUT_WR);
    }
    EXPECT_EQ(relay_console(client.fd, keys_in.fd, screen_out.fd), c.end) << c.keys;
    client.reset();
    screen_out.reset();
    char buf[64] = {};
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(0, read(door_side.fd, buf, sizeof buf)))),
              c.door_got);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(0, read(screen_in.fd, buf, sizeof buf)))),
              c.screen_got);
  }
}

}  // namespace
}  // namespace tav
