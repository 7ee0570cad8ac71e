// The door program on a real line: a pseudo-terminal stands for the caller's
// connection, as a BBS running a stdio door gives it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "state/character_record.h"
#include "support/game_fixture.h"
#include "support/node.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using test::binary_dir;
using test::read_bytes;
using test::write_bytes;

// Reads from the line until `text` has come, or gives up after `ms` (the
// game answers within milliseconds; the limit only keeps a broken game from
// hanging the test).
bool expect_text(int fd, std::string& seen, const std::string& text, int ms = 10000) {
  while (seen.find(text) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

void type(int fd, const std::string& keys) { ASSERT_EQ(write(fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

// A game directory ready for a remote call from DOOR.SYS (node 1, 45
// minutes), with the character THORIN (password PW) on file.
class DoorCall : public ::testing::Test {
 protected:
  void SetUp() override {
  std::string setup = "'" + binary_dir() + "/tools/tavrenoth-setup' '" + game + "' >/dev/null && '" + binary_dir() +
                      "/tools/tavrenoth-setup' '" + game + "' --set bbs_type=GAP >/dev/null";
  ASSERT_EQ(std::system(setup.c_str()), 0);
  write_bytes(game + "/NODES.BBS", "COM1\r\n");
  std::string door;
  for (const char* l : {"COM1:", "57600", "8", "1", "57600", "Y", "Y", "Y", "Y", "ANN SMITH", "X", "X", "X", "X",
                        "100", "12", "03/04/26", "2700", "45", "GR", "23", "Y", "1", "7", "12/31/99", "42", "Y", "0",
                        "0", "0", "8192"})
    door += std::string(l) + "\r\n";
  write_bytes(game + "/door.sys", door);
  CharacterRecord c = test::make_character("THORIN", 3);
  c.password = "PW";
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  c.last_used = static_cast<std::int16_t>(local.tm_yday);
  CharacterBytes b = encode_character(c);
    write_bytes(game + "/data/CHARACS", std::string(b.begin(), b.end()));
  }

  // Starts the door on node 1 with a pseudo-terminal as the caller's line
  // and plays up to the main prompt.
  void call_in() {
    pid = forkpty(&line, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(game.c_str()) != 0) _exit(127);
      execl("./tavrenoth", "./tavrenoth", "1", static_cast<char*>(nullptr));
      _exit(127);
    }
    exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    ASSERT_TRUE(expect_text(line, seen, "Do you want color?")) << seen;
    type(line, "y");
    ASSERT_TRUE(expect_text(line, seen, "Do you have a character to run")) << seen;
    type(line, "y");
    ASSERT_TRUE(expect_text(line, seen, "Enter your character's name")) << seen;
    type(line, "thorin\r");
    ASSERT_TRUE(expect_text(line, seen, "Password: ")) << seen;
    type(line, "pw\r");
    ASSERT_TRUE(expect_text(line, seen, "]=>")) << seen;
  }

  // The caller hangs up; the door must end in order.
  int hang_up() {
    close(line);
    pollfd p{exited, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 5000), 1) << "the game ends when the line drops";
    int status = 0;
    waitpid(pid, &status, 0);
    close(exited);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  test::TempDir tmp;
  std::string game = tmp / "game";
  int line = -1;
  pid_t pid = -1;
  int exited = -1;
  std::string seen;  // what the caller has been sent
};

TEST_F(DoorCall, HangingUpEndsTheCallInOrderAndSavesTheCharacter) {
  call_in();
  test::VtermScreen screen(24, 80);
  screen.feed(seen);
  std::string prompt = screen.row(7).substr(0, 6);
  EXPECT_TRUE(prompt == "[45]=>" || prompt == "[44]=>") << "the minutes left stand in the prompt\n" << screen.dump();

  EXPECT_EQ(hang_up(), 0);
  EXPECT_NE(read_bytes(game + "/data/TAVREERR").find("I/O ERROR - Loss of carrier"), std::string::npos);
  std::string after = read_bytes(game + "/data/CHARACS");
  ASSERT_EQ(after.size(), CharacterRecord::kSize);
  CharacterBytes a{};
  std::copy(after.begin(), after.end(), a.begin());
  CharacterRecord saved = decode_character(a);
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(saved.login, "ANN SMITH");
}

TEST_F(DoorCall, TheSysopAttachesSeesTheCallAndGivesAMinuteMore) {
  call_in();
  int console = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_t sysop = forkpty(&console, nullptr, nullptr, &ws);
  ASSERT_GE(sysop, 0);
  if (sysop == 0) {
    execl((game + "/tavrenoth-sysop").c_str(), "tavrenoth-sysop", "1", game.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  ASSERT_TRUE(expect_text(console, shown, "ANN SMITH")) << "the status line names the caller\n" << shown;
  type(line, "\x0c");  // the caller redraws; the sysop sees it mirrored
  ASSERT_TRUE(expect_text(console, shown, " is in ")) << shown;
  type(console, "\x1b[C");  // Right arrow: one more minute
  ASSERT_TRUE(expect_text(console, shown, "User time = ")) << shown;
  test::VtermScreen screen(25, 80);
  screen.feed(shown);
  EXPECT_EQ(screen.row(0).substr(0, 13), "THORIN is in ") << screen.dump();
  EXPECT_NE(screen.find(24, "ANN SMITH"), -1) << "the status line";
  // The message passes quickly (the key also makes the caller's turn go on),
  // so it is read from what the sysop was sent: 46 minutes for the call now.
  ASSERT_TRUE(expect_text(console, shown, "].")) << shown;
  std::string message = shown.substr(shown.find("User time = "));
  EXPECT_NE(message.find(" [46]."), std::string::npos) << message;
  type(console, "\x1d");  // Ctrl-] detaches; the call goes on
  int status = 0;
  waitpid(sysop, &status, 0);
  close(console);
  type(line, "\x0c");
  std::string more;
  EXPECT_TRUE(expect_text(line, more, "]=>")) << "the call goes on after the sysop leaves";
  EXPECT_EQ(hang_up(), 0);
}

}  // namespace
}  // namespace tav
