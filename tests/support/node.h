// One node's real door process on a pseudo-terminal, as a BBS runs it: the
// tests type the caller's keys and read what the caller sees.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "state/character_record.h"
#include "support/drop_file.h"
#include "support/game_fixture.h"
#include "support/vterm_screen.h"

namespace tav::test {

// The build directory (the test programs live in its tests/).
inline std::string binary_dir() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string();
}

// Record `index` of a character file's bytes.
inline CharacterRecord record_at(const std::string& characters, std::size_t index) {
  CharacterBytes b{};
  std::copy_n(characters.begin() + static_cast<std::ptrdiff_t>(index * CharacterRecord::kSize), b.size(), b.begin());
  return decode_character(b);
}

// Makes `game` a game directory with tavrenoth-setup, for a BBS of the GAP
// kind (DOOR.SYS) with three nodes, and puts these characters on file, each
// played today. False when the setup failed.
inline bool make_node_game(const std::string& game, std::vector<CharacterRecord> characters) {
  const std::string setup = "'" + binary_dir() + "/tools/tavrenoth-setup' '" + game + "' >/dev/null && '" +
                            binary_dir() + "/tools/tavrenoth-setup' '" + game + "' --set bbs_type=GAP >/dev/null";
  if (std::system(setup.c_str()) != 0) return false;
  write_bytes(game + "/NODES.BBS", "COM1\r\nCOM1\r\nCOM1\r\n");
  for (int node = 1; node <= 3; ++node) {
    std::filesystem::create_directory(game + "/node" + std::to_string(node));
    write_bytes(game + "/node" + std::to_string(node) + "/door.sys", door_sys());
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string bytes;
  for (CharacterRecord& c : characters) {
    c.last_used = static_cast<std::int16_t>(local.tm_yday);
    CharacterBytes b = encode_character(c);
    bytes.append(b.begin(), b.end());
  }
  write_bytes(game + "/data/CHARACS", bytes);
  return true;
}

// One node's door process on a pseudo-terminal, for the powers and door-call
// tests (the fight tests use support/nodes.h; the two are yet to be folded).
class DoorNode {
 public:
  // Starts "./tavrenoth <number> <game>/node<number>" in the game directory.
  // A time scale above 1 runs the game's pauses that many times faster (a
  // build with the tests honours it).
  DoorNode(const std::string& game, int number, int time_scale = 1) {
    const std::string node_dir = game + "/node" + std::to_string(number);
    pid_ = forkpty(&line_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (chdir(game.c_str()) != 0) _exit(127);
      if (time_scale > 1) setenv("TAVRENOTH_TIME_SCALE", std::to_string(time_scale).c_str(), 1);
      const std::string n = std::to_string(number);
      execl("./tavrenoth", "./tavrenoth", n.c_str(), node_dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~DoorNode() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (line_ >= 0) close(line_);
  }
  DoorNode(const DoorNode&) = delete;
  DoorNode& operator=(const DoorNode&) = delete;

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
  // Reads until one of `texts` has come after what was read before: the
  // index of the one that came first, or −1 after `ms` without any.
  int expect_first(const std::vector<std::string>& texts, int ms = 10000) {
    for (;;) {
      std::size_t first = std::string::npos;
      int which = -1;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::size_t at = seen_.find(texts[i], mark_);
        if (at < first) {
          first = at;
          which = static_cast<int>(i);
        }
      }
      if (which >= 0) {
        mark_ = first + texts[static_cast<std::size_t>(which)].size();
        return which;
      }
      pollfd p{line_, POLLIN, 0};
      if (poll(&p, 1, ms) <= 0) return -1;
      char buf[4096];
      ssize_t n = read(line_, buf, sizeof buf);
      if (n <= 0) return -1;
      seen_.append(buf, static_cast<std::size_t>(n));
    }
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
  // Waits for the main prompt after a turn start; gold that a quiet turn
  // start finds on the ground is left lying. False when no prompt came.
  bool reach_prompt() {
    int came;
    while ((came = expect_first({"]=>", "want them? "})) == 1) type("n");
    return came == 0;
  }
  // The screen as the caller sees it now.
  std::unique_ptr<VtermScreen> screen() const {
    auto s = std::make_unique<VtermScreen>(24, 80);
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
  // Quits at the prompt and waits for the program's end; its exit code.
  int quit() {
    type("q");
    if (!expect("Are you sure you want to QUIT now")) return -1;
    type("y");
    int status = -1;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

}  // namespace tav::test
