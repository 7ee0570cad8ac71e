/*
 * Checks that a void record survives decoding and encoding unchanged, then drives the VOID data
 * file through a game harness. The file's first record is the Grail, and play only ever takes or
 * frees the void slots after it. A hit uses up the void that was seen, a decree places a new void
 * in a free slot, and a coronation clears the file back to the Grail. Reads go on with the last
 * good copy while another process holds a record lock. A missing file ends the session and is
 * never created.
 */
#include "character/void_record.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/rng.h"
#include "door/shared_file.h"
#include "record_bytes.h"
#include "support/game_fixture.h"

namespace tav {
namespace {

TEST(VoidRecordCodec, DecodesEveryFieldAndEncodesTheSameBytes) {
  // The initializer is one flag byte, then x and y in four bytes each, as the field comments give
  // them.
  const VoidBytes bytes = {
      0x01,                    // active
      0xC0, 0xBD, 0xF0, 0xFF,  // x = -1,000,000
      0x58, 0x3E, 0x0F, 0x00,  // y = 999,000
  };
  VoidRecord v = decode_void(bytes);
  EXPECT_EQ(v.active, 1);
  EXPECT_EQ(v.x, -1000000);
  EXPECT_EQ(v.y, 999000);
  EXPECT_EQ(encode_void(v), bytes);
}

TEST(VoidRecordCodec, SeededValuesSurviveARoundTrip) {
  Rng rng;
  rng.seed(5);
  for (int round = 0; round < 50; ++round) {
    VoidRecord v;
    v.active = static_cast<std::uint8_t>(rng.draw_mod(256));
    // A draw of 0 gives -1,100,000,000, so negative x values are covered as well as positive ones.
    v.x = rng.draw() * 60000 - 1100000000;
    // Two draws are combined, the first scaled by 65536, so y reaches well past one draw's range.
    v.y = rng.draw() * 65536 + rng.draw();
    ASSERT_EQ(decode_void(encode_void(v)), v) << "round " << round;
  }
}

}  // namespace
}  // namespace tav

// ---------------------------------------------------------------- the VOID file

namespace tav::test {
namespace {

namespace fs = std::filesystem;

// Encodes the records in order with encode_void to give the expected file contents for
// byte-for-byte comparison with file().
std::string void_bytes(const std::vector<VoidRecord>& voids) { return file_bytes(voids, encode_void); }

class VoidFile : public ::testing::Test {
 protected:
  // The game's data paths are filled from the harness's data directory before any test reads or
  // writes the file.
  VoidFile() { build_data_paths(h.game.call.paths, h.config.data_directory); }
  void put(const std::vector<VoidRecord>& voids) { write_bytes(h.data("VOID"), void_bytes(voids)); }
  std::string file() const { return read_bytes(h.data("VOID")); }

  GameHarness h;
  // Each put() starts with this record, so it sits at index 0, the index kGrailIndex names in the
  // move test.
  const VoidRecord grail{1, 5000, -7000};
};

TEST_F(VoidFile, AHitUsesUpTheVoidOnceAndOnlyTheVoidThatWasHit) {
  put({grail, {1, 10, 10}, {1, 20, 20}});
  const VoidRecord seen{1, 10, 10};
  // A hit succeeds only when the slot is active and holds exactly the coordinates that were seen;
  // it then clears the active flag and leaves the other records untouched.
  EXPECT_TRUE(use_up_void(h.game, 1, seen));
  EXPECT_FALSE(use_up_void(h.game, 1, seen)) << "a second hit finds it used up";
  EXPECT_EQ(file(), void_bytes({grail, {0, 10, 10}, {1, 20, 20}}));

  // The slot was reused for another void meanwhile: that one is not taken.
  put({grail, {1, 30, 30}});
  EXPECT_FALSE(use_up_void(h.game, 1, seen));
  EXPECT_FALSE(use_up_void(h.game, 0, grail)) << "the Grail is never used up";
  EXPECT_EQ(file(), void_bytes({grail, {1, 30, 30}}));
}

// Each case gives the file before a decree and the slot place_void must return. A result of -1
// means nothing is written.
TEST_F(VoidFile, ADecreeTakesTheFirstUsedUpSlotAfterTheGrailUpToTwenty) {
  struct Case {
    const char* what;
    std::vector<VoidRecord> before;
    int slot;
  } cases[] = {
      {"the Grail alone: slot 1", {grail}, 1},
      {"a used-up slot 7 before active ones", {}, 7},
      {"an inactive Grail is still never a void's slot", {{0, 5000, -7000}, {1, 1, 1}}, 2},
      {"19 voids: slot 20 is the last", {}, 20},
      {"20 voids: the limit", {}, -1},
  };
  // The Grail plus 20 active voids fill every slot.
  std::vector<VoidRecord> full(21, VoidRecord{1, 3, 3});
  full[0] = grail;
  cases[1].before = full;
  cases[1].before[7].active = 0;
  cases[3].before = std::vector<VoidRecord>(full.begin(), full.end() - 1);
  cases[4].before = full;
  for (const Case& c : cases) {
    put(c.before);
    EXPECT_EQ(place_void(h.game, -40, 41), c.slot) << c.what;
    std::vector<VoidRecord> after = c.before;
    if (c.slot > 0) {
      // A slot just past the end means the file grows by one record.
      if (static_cast<std::size_t>(c.slot) == after.size()) after.emplace_back();
      after[static_cast<std::size_t>(c.slot)] = {1, -40, 41};
    }
    EXPECT_EQ(file(), void_bytes(after)) << c.what;
  }
}

// A second clear leaves the one-record file unchanged.
TEST_F(VoidFile, ACoronationLeavesTheGrailAloneInPlace) {
  put({grail, {1, 10, 10}, {0, 20, 20}, {1, 30, 30}});
  clear_voids(h.game);
  EXPECT_EQ(file(), void_bytes({grail}));
  clear_voids(h.game);
  EXPECT_EQ(file(), void_bytes({grail}));
}

TEST_F(VoidFile, TheGrailMovesByARecordWrite) {
  put({grail, {1, 10, 10}});
  write_void_record(h.game, {1, -1000000, 999000}, kGrailIndex);
  EXPECT_EQ(read_voids(h.game), (std::vector<VoidRecord>{{1, -1000000, 999000}, {1, 10, 10}}));
}

// A node stopped in the middle of a write of the file holds a record's lock:
// the turn start's look goes on with the voids as last read, told of once.
TEST_F(VoidFile, AReadBehindAHeldRecordGoesOnWithTheLastGoodRead) {
  // This first read becomes the last good read, with two records.
  put({grail, {1, 10, 10}});
  ASSERT_EQ(read_voids(h.game).size(), 2u);
  // The file now holds three records, so a read that returns two must come from the earlier copy.
  put({grail, {1, 10, 10}, {1, 20, 20}});
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(h.data("VOID").c_str(), O_RDWR | O_CLOEXEC);
    // The child reports 'y' only when both the open and the lock succeed. The lock covers a range
    // given by VoidRecord::kSize.
    char c = fd >= 0 && request_ofd_lock(fd, LockKind::Write, VoidRecord::kSize, VoidRecord::kSize) == 0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    // The child keeps its lock until the parent writes to the release pipe.
    _exit(read(release[0], &c, 1) == 1 ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  for (int look = 0; look < 2; ++look)
    EXPECT_EQ(read_voids(h.game), (std::vector<VoidRecord>{grail, {1, 10, 10}})) << "as last read";
  ASSERT_EQ(write(release[1], "x", 1), 1);
  waitpid(holder, nullptr, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  EXPECT_EQ(read_voids(h.game).size(), 3u) << "read whole again once the lock is free";
  const std::string log = h.error_log();
  EXPECT_NE(log.find("waited 250 ms for a lock on " + h.data("VOID")), std::string::npos) << log;
  EXPECT_EQ(log.find("waited 250 ms"), log.rfind("waited 250 ms")) << "told of once";
}

TEST_F(VoidFile, AMissingFileIsUnrecoverableAndNeverCreated) {
  fs::remove(h.data("VOID"));
  EXPECT_THROW(read_voids(h.game), EndSession);
  EXPECT_THROW(place_void(h.game, 1, 1), EndSession);
  EXPECT_THROW(clear_voids(h.game), EndSession);
  EXPECT_FALSE(fs::exists(h.data("VOID")));
  // -3 is the error code this harness expects in the message for a missing file.
  EXPECT_NE(h.error_log().find("An unrecoverable error has occured reading " + h.data("VOID") + ". (-3)"),
            std::string::npos)
      << h.error_log();
}

}  // namespace
}  // namespace tav::test
