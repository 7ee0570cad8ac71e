// A real full disk: the data directory on a tiny tmpfs filled to the last
// page. The game runs in a child process with a mount namespace of its own
// (the mount goes with it); where mounting is not allowed the test skips.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/game_fixture.h"

namespace tav::test {
namespace {

constexpr int kCannotMount = 77;

// Mounts a tmpfs of `size` at `dir` in a mount namespace of this process's
// own; false when the system does not allow it.
bool mount_own_tmpfs(const std::string& dir, const char* size) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  // Nothing mounted here may reach the machine's namespace.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("tmpfs", dir.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
}

// Writes a file that takes every free page of the file system.
void fill(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::setvbuf(f, nullptr, _IONBF, 0);
  const std::string page(4096, 'x');
  while (std::fwrite(page.data(), 1, page.size(), f) == page.size()) {
  }
  // The last page may have taken part of a block: a byte at a time to the end.
  while (std::fwrite("x", 1, 1, f) == 1) {
  }
  std::fclose(f);
}

// Runs `body` in a child with the data directory on a full tmpfs; the
// child's assertions are reported by its exit code.
void on_full_disk(GameHarness& h, const std::function<void()>& setup, const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!mount_own_tmpfs(h.dir / "data", "64k")) _exit(kCannotMount);
    setup();
    fill(h.data("FILLER"));
    body();
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the game's process died";
  if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the failures above";
}

// 22 characters fill 4026 bytes of the character file's first page: the
// 23rd record's write gets 70 bytes into it and finds no next page.
TEST(FullDisk, ANewCharacterThatFindsNoRoomLeavesTheFileWholeAndIsLogged) {
  GameHarness h;
  std::vector<CharacterRecord> others;
  for (int i = 1; i <= 22; ++i) others.push_back(make_character("HERO" + std::to_string(i)));
  on_full_disk(
      h,
      [&] {
        h.put_characters(others);
        write_bytes(h.data("MONSTERS"), std::string(5000, '\0'));
        write_bytes(h.data("VOID"), std::string("\x01\xC0\xBD\xF0\xFF\xC0\xBD\xF0\xFF", 9));
        // The log has a page with room in it, as a log that has been written.
        write_bytes(h.data("TAVREERR"), "\n");
      },
      [&] {
        h.term.keys("john\r").keys("y").keys("n").keys("2ybob\rpw\rpw\r");
        EXPECT_EQ(h.run(), 0);
        EXPECT_EQ(read_bytes(h.data("CHARACS")).size(), 22 * CharacterRecord::kSize) << "no half record";
        const std::vector<CharacterRecord> now = h.characters();
        ASSERT_EQ(now.size(), others.size());
        for (std::size_t i = 0; i < now.size(); ++i) EXPECT_EQ(differences(now[i], others[i]), "") << i;
        EXPECT_NE(h.error_log().find("An unrecoverable error has occured reading " + h.data("CHARACS")),
                  std::string::npos)
            << h.error_log();
        EXPECT_NE(h.term.local_out.find("forced to return you"), std::string::npos);
      });
}

}  // namespace
}  // namespace tav::test
