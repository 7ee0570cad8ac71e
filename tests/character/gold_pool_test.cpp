// The gold pool: the GOLD file's one count, what missing and short files
// count as, saturation, the error path, and additions of two nodes at once.
#include "character/gold_pool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;

// kMax and kMin bound both the 32-bit count and the amount. The cases below use them to show the
// sum stopping at the top and a huge negative amount stopping at 0.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// The file's bytes for a count: 32-bit little-endian.
std::string pool_bytes(std::int32_t gold) {
  auto u = static_cast<std::uint32_t>(gold);
  // The lowest byte comes first, so 1000 (0x3E8) gives E8 03 00 00. A negative count such as -10
  // goes through its unsigned bit pattern, so every value has the same four-byte form.
  return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16), static_cast<char>(u >> 24)};
}

class GoldPool : public ::testing::Test {
 protected:
  // build_data_paths fills the game's path table from the configured data directory, so
  // h.data("GOLD") and the code under test name the same file.
  GoldPool() { build_data_paths(h.game.call.paths, h.config.data_directory); }
  std::string gold_path() const { return h.data("GOLD"); }

  GameHarness h;
};

TEST_F(GoldPool, AddingReadsTheCountAndRewritesItInPlace) {
  struct Case {
    const char* what;
    bool exists;
    std::string bytes;
    std::int32_t amount;
    std::int32_t after;
  } cases[] = {
      {"a missing file counts as 0 and is created", false, "", 25, 25},
      {"an empty file counts as 0", true, "", 7, 7},
      {"a short file counts as 0", true, std::string("\x05\x00", 2), 10, 10},
      {"the count grows", true, pool_bytes(1000), 49, 1049},
      {"a negative amount takes away", true, pool_bytes(5), -3, 2},
      {"but never below 0", true, pool_bytes(5), -8, 0},
      {"a negative count holds 0", true, pool_bytes(-10), 7, 7},
      {"the sum stops at the top", true, pool_bytes(kMax - 5), 100, kMax},
      {"and at 0", true, pool_bytes(-10), kMin, 0},
  };
  for (const Case& c : cases) {
    // Each case starts from a removed file, so an earlier case's count cannot leak in. A case with
    // exists false leaves the file missing.
    fs::remove(gold_path());
    if (c.exists) write_bytes(gold_path(), c.bytes);
    add_to_gold_pool(h.game, c.amount);
    EXPECT_EQ(read_bytes(gold_path()), pool_bytes(c.after)) << c.what;
  }
}

TEST_F(GoldPool, CollectingTakesTheCountAndLeavesZero) {
  write_bytes(gold_path(), pool_bytes(1234));
  EXPECT_EQ(collect_gold_pool(h.game), 1234);
  EXPECT_EQ(read_bytes(gold_path()), pool_bytes(0));
  EXPECT_EQ(collect_gold_pool(h.game), 0);

  write_bytes(gold_path(), "\x07");
  EXPECT_EQ(collect_gold_pool(h.game), 0) << "a short file holds nothing";
  EXPECT_EQ(read_bytes(gold_path()), pool_bytes(0));

  write_bytes(gold_path(), pool_bytes(-40));
  EXPECT_EQ(collect_gold_pool(h.game), 0) << "a negative count holds nothing";
  EXPECT_EQ(read_bytes(gold_path()), pool_bytes(0));

  fs::remove(gold_path());
  EXPECT_EQ(collect_gold_pool(h.game), 0);
  EXPECT_EQ(read_bytes(gold_path()), pool_bytes(0)) << "a missing pool is left holding 0";
}

TEST_F(GoldPool, AReadThatFailsIsTheFilesFailureNeverAnEmptyPool) {
  write_bytes(gold_path(), pool_bytes(300));
  // Another open holds the count's bytes for writing past the lock limit.
  SharedFile holder(gold_path());
  ASSERT_EQ(shared_open(holder, kModeSharedWrite, true, false), 0);
  RangeLock held(holder, 0, 4);
  ASSERT_TRUE(held.held());
  // With the lock held and the wait limit at 50 ms, collecting and adding both give up and throw
  // EndSession. They log the read error and leave 300 on file instead of taking it as an empty
  // pool.
  set_lock_wait_limit_ms(50);
  EXPECT_THROW(collect_gold_pool(h.game), EndSession);
  EXPECT_THROW(add_to_gold_pool(h.game, 5), EndSession);
  set_lock_wait_limit_ms(0);
  EXPECT_NE(h.error_log().find("An unrecoverable error has occured reading " + gold_path()), std::string::npos)
      << h.error_log();
  EXPECT_EQ(read_bytes(gold_path()), pool_bytes(300)) << "nothing taken, nothing written";
}

TEST_F(GoldPool, AFileThatCannotBeOpenedEndsTheGameWithItsPathAndCode) {
  fs::create_directory(gold_path());  // exists, but cannot be opened for writing
  const std::string logged = "An unrecoverable error has occured reading " + gold_path() + ". (-5)";
  EXPECT_THROW(add_to_gold_pool(h.game, 1), EndSession);
  EXPECT_NE(h.error_log().find(logged), std::string::npos) << h.error_log();
  EXPECT_THROW(collect_gold_pool(h.game), EndSession);
  // The second search starts one past the first match, so it passes only if collecting logged the
  // same path and code a second time.
  EXPECT_NE(h.error_log().find(logged, h.error_log().find(logged) + 1), std::string::npos) << h.error_log();
}

TEST_F(GoldPool, TwoNodesAddingAtOnceLoseNothing) {
  constexpr int kAdditions = 1000;
  write_bytes(gold_path(), pool_bytes(5));
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  auto node = [&] {
    pid_t pid = fork();
    if (pid != 0) return pid;
    // Each child closes its own copy of the write end. read then returns 0 only after every write
    // end is closed, which happens once the parent closes its own after both forks.
    close(gate[1]);
    char c;
    bool released = read(gate[0], &c, 1) == 0;  // both start when the gate closes
    try {
      for (int i = 0; released && i < kAdditions; ++i) add_to_gold_pool(h.game, 1);
    } catch (const EndSession&) {
      // Exit status 2 marks an EndSession, 1 a gate that delivered a byte or an error, and 0 all
      // additions done. The parent accepts only 0.
      _exit(2);
    }
    _exit(released ? 0 : 1);
  };
  pid_t first = node();
  pid_t second = node();
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : {first, second}) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << h.error_log();
  }
  // Two thousand additions of 1 on a start of 5 must give 2005. A lost update between the two
  // processes would leave less.
  EXPECT_EQ(read_bytes(gold_path()), pool_bytes(5 + 2 * kAdditions));
}

}  // namespace
}  // namespace tav::test
