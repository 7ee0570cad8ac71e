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

#include "character/character_record.h"
#include "support/game_fixture.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

std::string binary_dir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path().string(); }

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

TEST(DoorCall, HangingUpEndsTheCallInOrderAndSavesTheCharacter) {
  test::TempDir tmp;
  std::string game = tmp / "game";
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

  int line = -1;
  pid_t pid = forkpty(&line, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(game.c_str()) != 0) _exit(127);
    execl("./tavrenoth", "./tavrenoth", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  std::string seen;
  ASSERT_TRUE(expect_text(line, seen, "Do you want color?")) << seen;
  type(line, "y");
  ASSERT_TRUE(expect_text(line, seen, "Do you have a character to run")) << seen;
  type(line, "y");
  ASSERT_TRUE(expect_text(line, seen, "Enter your character's name")) << seen;
  type(line, "thorin\r");
  ASSERT_TRUE(expect_text(line, seen, "Password: ")) << seen;
  type(line, "pw\r");
  ASSERT_TRUE(expect_text(line, seen, "]=>")) << seen;
  test::VtermScreen screen(24, 80);
  screen.feed(seen);
  std::string prompt = screen.row(7).substr(0, 6);
  EXPECT_TRUE(prompt == "[45]=>" || prompt == "[44]=>") << "the minutes left stand in the prompt\n" << screen.dump();

  close(line);  // the caller hangs up
  pollfd p{exited, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1) << "the game ends when the line drops";
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(read_bytes(game + "/data/TAVREERR").find("I/O ERROR - Loss of carrier"), std::string::npos);
  std::string after = read_bytes(game + "/data/CHARACS");
  ASSERT_EQ(after.size(), CharacterRecord::kSize);
  CharacterBytes a{};
  std::copy(after.begin(), after.end(), a.begin());
  CharacterRecord saved = decode_character(a);
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(saved.login, "ANN SMITH");
  close(exited);
}

}  // namespace
}  // namespace tav
