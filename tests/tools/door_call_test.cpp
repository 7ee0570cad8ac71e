// The door program on a real line: a pseudo-terminal stands for the caller's
// connection, as a BBS running a stdio door gives it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <cstdlib>
#include <vector>
#include <filesystem>

#include "state/character_record.h"
#include "state/config.h"
#include "support/game_fixture.h"
#include "support/nodes.h"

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
      // A fixed seed: no chance meeting stands between the caller and his prompt.
      setenv("TAVRENOTH_SEED", "1", 1);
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

  // Starts the program in the game directory on a new pseudo-terminal, with
  // the environment variable `env` ("NAME=value") set when given.
  pid_t start(int& fd, const std::vector<std::string>& args, const std::string& env = "") {
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = 80;
    pid_t child = forkpty(&fd, nullptr, nullptr, &ws);
    if (child == 0) {
      if (chdir(game.c_str()) != 0) _exit(127);
      unsetenv("TAVRENOTH_SEED");
      if (!env.empty()) putenv(const_cast<char*>(env.c_str()));
      std::vector<char*> argv{const_cast<char*>("./tavrenoth")};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv("./tavrenoth", argv.data());
      _exit(127);
    }
    return child;
  }
  // Waits for the program to end after its line went; its exit code.
  static int ended(pid_t child, int fd) {
    close(fd);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void set(const std::string& assignment) {
    std::string command =
        "'" + binary_dir() + "/tools/tavrenoth-setup' '" + game + "' --set '" + assignment + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // A new Magic User's statistics in a local game started with `env`.
  std::string rolled(const std::string& env) {
    int fd = -1;
    pid_t child = start(fd, {}, env);
    std::string seen;
    EXPECT_TRUE(expect_text(fd, seen, "Enter your user name")) << seen;
    type(fd, "john\r");
    EXPECT_TRUE(expect_text(fd, seen, "Do you want color?")) << seen;
    type(fd, "n");
    EXPECT_TRUE(expect_text(fd, seen, "Do you have a character to run")) << seen;
    type(fd, "n");
    EXPECT_TRUE(expect_text(fd, seen, "Magic")) << seen;
    type(fd, "1");
    EXPECT_TRUE(expect_text(fd, seen, "Keep this character")) << seen;
    ended(child, fd);
    test::VtermScreen screen(24, 80);
    screen.feed(seen);
    return screen.row(11) + "\n" + screen.row(12);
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

// A configuration holding a negative purge_days (an older setup, a hand
// edit) purges nobody, while stale statuses are still written Off.
TEST_F(DoorCall, ANegativePurgeDaysKeepsEveryCharacter) {
  const std::string cfg = game + "/TAVRECFG";
  std::string bytes = read_bytes(cfg);
  ConfigBytes cb{};
  std::copy_n(bytes.begin(), cb.size(), cb.begin());
  ConfigRecord config = decode_config(cb);
  config.purge_days = -5;
  cb = encode_config(config);
  write_bytes(cfg, std::string(cb.begin(), cb.end()));

  std::string file = read_bytes(game + "/data/CHARACS");
  CharacterBytes thorin{};
  std::copy_n(file.begin(), thorin.size(), thorin.begin());
  const std::int16_t today = decode_character(thorin).last_used;
  CharacterRecord valar = test::make_character("ELBERETH", 20, kValarType);
  valar.last_used = static_cast<std::int16_t>((today + 165) % 365);  // 200 days ago
  CharacterRecord gone = test::make_character("KILLED", 12);
  gone.last_used = today;
  gone.status = 1;  // its copy was killed outright
  for (const CharacterRecord& r : {valar, gone}) {
    const CharacterBytes b = encode_character(r);
    file.append(b.begin(), b.end());
  }
  write_bytes(game + "/data/CHARACS", file);

  call_in();
  EXPECT_EQ(hang_up(), 0);
  const std::string after = read_bytes(game + "/data/CHARACS");
  ASSERT_EQ(after.size(), 3 * CharacterRecord::kSize);
  std::vector<CharacterRecord> records;
  for (std::size_t i = 0; i < 3; ++i) {
    CharacterBytes b{};
    std::copy_n(after.begin() + static_cast<std::ptrdiff_t>(i * b.size()), b.size(), b.begin());
    records.push_back(decode_character(b));
  }
  EXPECT_EQ(records[0].name, "THORIN");
  EXPECT_EQ(records[1], valar) << "a level-20 Valar unused for 200 days is still on file";
  EXPECT_EQ(records[2].name, "KILLED");
  EXPECT_EQ(records[2].status, 0) << "the stale status is set Off";
  const std::string log = read_bytes(game + "/data/TAVREERR");
  const std::string line = "purge_days -5 in TAVRECFG is below 0 and was ignored: no character was purged";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << "once in the call";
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
  // The caller's screen as it stands, without waiting for him to redraw it.
  test::VtermScreen screen(25, 80);
  screen.feed(shown);
  EXPECT_EQ(screen.row(0).substr(0, 13), "THORIN is in ") << screen.dump();
  EXPECT_NE(screen.row(7).find("]=>"), std::string::npos) << "the prompt\n" << screen.dump();
  EXPECT_NE(screen.find(24, "ANN SMITH"), -1) << "the status line";
  type(console, "\x1b[C");  // Right arrow: one more minute
  ASSERT_TRUE(expect_text(console, shown, "].")) << shown;
  test::VtermScreen after(25, 80);
  after.feed(shown);
  // It stays on the sysop's status row: 46 minutes for the call now.
  EXPECT_EQ(after.row(24).substr(0, 12), "User time = ") << after.dump();
  EXPECT_NE(after.row(24).find(" [46]."), std::string::npos) << after.dump();
  EXPECT_EQ(after.row(0).substr(0, 13), "THORIN is in ") << "the caller's screen is left alone";

  // A second sysop is told once that the node is taken.
  int second = -1;
  pid_t other = forkpty(&second, nullptr, nullptr, &ws);
  ASSERT_GE(other, 0);
  if (other == 0) {
    execl((game + "/tavrenoth-sysop").c_str(), "tavrenoth-sysop", "1", game.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string refused;
  EXPECT_TRUE(expect_text(second, refused, "Another sysop is attached to node 1; try again once he has detached."))
      << refused;
  int other_status = 0;
  waitpid(other, &other_status, 0);
  EXPECT_TRUE(WIFEXITED(other_status) && WEXITSTATUS(other_status) == 1);
  expect_text(second, refused, "\x01", 200);  // whatever else came
  close(second);
  EXPECT_EQ(refused.find("closed its console"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("Another sysop is attached to this node"), std::string::npos) << refused;

  type(console, "\x1d");  // Ctrl-] detaches; the call goes on
  int status = 0;
  waitpid(sysop, &status, 0);
  close(console);
  type(line, "\x0c");
  std::string more;
  EXPECT_TRUE(expect_text(line, more, "]=>")) << "the call goes on after the sysop leaves";
  EXPECT_EQ(hang_up(), 0);
}

// The sysop logs on at the BBS's own console: DOOR32.SYS says comm type 0 and
// the BBS runs the door on that console's standard input and output.
TEST_F(DoorCall, ALocalLogonThroughTheBbsPlaysOnStandardInputAndOutput) {
  set("bbs_type=DOOR32");
  write_bytes(game + "/DOOR32.SYS", "0\r\n0\r\n0\r\nTest BBS\r\n1\r\nAnn Smith\r\nAnn\r\n255\r\n60\r\n1\r\n1\r\n");
  int fd = -1;
  pid_t child = start(fd, {"1"});
  std::string seen;
  ASSERT_TRUE(expect_text(fd, seen, "Do you want color?")) << seen;
  type(fd, "y");
  ASSERT_TRUE(expect_text(fd, seen, "Do you have a character to run")) << seen;
  test::VtermScreen screen(24, 80);
  screen.feed(seen);
  EXPECT_EQ(screen.row(0), "              W e l c o m e  t o  T a v r e n o t h !   6.1-Alpha") << screen.dump();
  EXPECT_EQ(ended(child, fd), 0);
}

// The sample drop file of a new game directory makes a first test call.
TEST_F(DoorCall, TheSampleDropFileMakesATestCallOnThisTerminal) {
  set("bbs_type=DOOR32");
  int fd = -1;
  pid_t child = start(fd, {"1", "sample"});
  std::string seen;
  ASSERT_TRUE(expect_text(fd, seen, "Do you want color?")) << seen;
  type(fd, "y");
  ASSERT_TRUE(expect_text(fd, seen, "Do you have a character to run")) << seen;
  EXPECT_EQ(ended(child, fd), 0);
  EXPECT_EQ(read_bytes(game + "/data/TAVREERR").find("SAMPLE CALLER"), 0u) << "the call was the sample caller's";
}

TEST_F(DoorCall, LocalGamesRollDifferentCharactersUnlessTavrenothSeedIsTheSame) {
  const std::string first = rolled(""), second = rolled("");
  EXPECT_NE(first.find("Strength:"), std::string::npos) << first;
  EXPECT_NE(first, second);
  EXPECT_EQ(rolled("TAVRENOTH_SEED=77"), rolled("TAVRENOTH_SEED=77"));
}

}  // namespace
}  // namespace tav
