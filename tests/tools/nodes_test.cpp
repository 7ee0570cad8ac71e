// Several nodes at once: real door processes on pseudo-terminals sharing one
// game directory, as a BBS runs them.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "state/character_record.h"
#include "support/game_fixture.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

std::string binary_dir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path().string(); }

// One node's door process with a pseudo-terminal as its caller's line.
class Node {
 public:
  Node(const std::string& game, int number) {
    const std::string node_dir = game + "/node" + std::to_string(number);
    pid_ = forkpty(&line_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (chdir(game.c_str()) != 0) _exit(127);
      // A fixed seed: no chance meeting stands between a caller and his prompt.
      setenv("TAVRENOTH_SEED", "1", 1);
      const std::string n = std::to_string(number);
      execl("./tavrenoth", "./tavrenoth", n.c_str(), node_dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Node() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (line_ >= 0) close(line_);
  }

  // Reads the line until `text` has come after what was read before, or
  // gives up after `ms` (the game answers in milliseconds; the limit only
  // keeps a broken game from hanging the test).
  bool expect(const std::string& text, int ms = 10000) {
    while (seen_.find(text, mark_) == std::string::npos) {
      pollfd p{line_, POLLIN, 0};
      if (poll(&p, 1, ms) <= 0) return false;
      char buf[4096];
      ssize_t n = read(line_, buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, static_cast<std::size_t>(n));
    }
    mark_ = seen_.find(text, mark_) + text.size();
    return true;
  }
  void type(const std::string& keys) {
    ASSERT_EQ(write(line_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // From the title screen to the main prompt with a character on file.
  void enter(const std::string& name, const std::string& password) {
    ASSERT_TRUE(expect("Do you have a character to run")) << seen_;
    type("y");
    ASSERT_TRUE(expect("Enter your character's name")) << seen_;
    type(name + "\r");
    ASSERT_TRUE(expect("Password: ")) << seen_;
    type(password + "\r");
  }
  // The screen as the caller sees it now.
  std::unique_ptr<test::VtermScreen> screen() const {
    auto s = std::make_unique<test::VtermScreen>(24, 80);
    s->feed(seen_);
    return s;
  }
  // The row of the player list that names `name` ("" when none does).
  std::string list_row(const std::string& name) {
    type("p");
    if (!expect("Total users")) return "no list";
    auto s = screen();
    std::string row;
    for (int r = 8; r < 23; ++r)
      if (s->row(r).rfind(name, 0) == 0) row = s->row(r);
    type(" ");  // past the pause
    expect("]=>");
    return row;
  }
  void kill_outright() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int line_ = -1;
  std::string seen_;
  std::size_t mark_ = 0;
};

CharacterRecord record_at(const std::string& characters, std::size_t index) {
  CharacterBytes b{};
  std::copy_n(characters.begin() + static_cast<std::ptrdiff_t>(index * CharacterRecord::kSize), b.size(), b.begin());
  return decode_character(b);
}

// A game directory with three nodes on DOOR.SYS and the characters THORIN
// and BALIN (password PW) on file.
class Nodes : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string setup = "'" + binary_dir() + "/tools/tavrenoth-setup' '" + game +
                              "' >/dev/null && '" + binary_dir() + "/tools/tavrenoth-setup' '" + game +
                              "' --set bbs_type=GAP >/dev/null";
    ASSERT_EQ(std::system(setup.c_str()), 0);
    write_bytes(game + "/NODES.BBS", "COM1\r\nCOM1\r\nCOM1\r\n");
    for (int node = 1; node <= 3; ++node) {
      std::string door;
      for (const char* l : {"COM1:", "57600", "8", "1", "57600", "Y", "Y", "Y", "Y", "ANN SMITH", "X", "X", "X",
                            "X", "100", "12", "03/04/26", "2700", "45", "GR", "23", "Y", "1", "7", "12/31/99", "42",
                            "Y", "0", "0", "0", "8192"})
        door += std::string(l) + "\r\n";
      fs::create_directory(game + "/node" + std::to_string(node));
      write_bytes(game + "/node" + std::to_string(node) + "/door.sys", door);
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string bytes;
    for (const char* name : {"THORIN", "BALIN"}) {
      CharacterRecord c = test::make_character(name, 3);
      c.password = "PW";
      c.x = 40;
      c.y = 40;
      c.last_used = static_cast<std::int16_t>(local.tm_yday);
      CharacterBytes b = encode_character(c);
      bytes.append(b.begin(), b.end());
    }
    write_bytes(game + "/data/CHARACS", bytes);
  }
  std::string characters() const { return read_bytes(game + "/data/CHARACS"); }

  test::TempDir tmp;
  std::string game = tmp / "game";
};

// Who plays a character is known by its copy's lock: while one node plays
// THORIN no other node can take him up; once that copy is killed outright
// (no save, its status left "In Game" on file), the list shows him Off and
// another node takes him up at once, with nothing of his record lost.
TEST_F(Nodes, ACharacterIsPlayedByOneNodeAndFreedWhenItsCopyDies) {
  Node one(game, 1);
  ASSERT_TRUE(one.expect("Do you want color?")) << one.seen();
  one.type("n");
  one.enter("thorin", "pw");
  ASSERT_TRUE(one.expect("]=>")) << one.seen();
  const CharacterRecord entered = record_at(characters(), 0);
  ASSERT_EQ(entered.status, 1);

  Node two(game, 2);
  ASSERT_TRUE(two.expect("Do you want color?")) << two.seen();
  two.type("n");
  two.enter("thorin", "pw");
  ASSERT_TRUE(two.expect("That character is already in the game.")) << two.seen();
  two.enter("balin", "pw");
  ASSERT_TRUE(two.expect("]=>")) << two.seen();
  EXPECT_NE(two.list_row("THORIN").find("In Game"), std::string::npos) << two.screen()->dump();

  one.kill_outright();
  EXPECT_EQ(record_at(characters(), 0).status, 1) << "the killed copy left its status behind";
  const std::string row = two.list_row("THORIN");
  EXPECT_EQ(row.substr(row.size() - 4), " Off") << two.screen()->dump();

  Node three(game, 3);
  ASSERT_TRUE(three.expect("Do you want color?")) << three.seen();
  three.type("n");
  three.enter("thorin", "pw");
  ASSERT_TRUE(three.expect("]=>")) << three.seen();
  EXPECT_EQ(record_at(characters(), 0), entered) << "taken up whole, in the game again";
}

}  // namespace
}  // namespace tav
