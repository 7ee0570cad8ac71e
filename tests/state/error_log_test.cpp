// The error log: the exact three lines of an entry, and a log that is only
// ever appended to.
#include "state/error_log.h"

#include "state/game.h"
#include "support/game_fixture.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace tav {
namespace {

namespace fs = std::filesystem;

// Tuesday, 5 March 1991, 14:03:07.
LocalTime march_5_1991() {
  // The fields follow struct tm: month 2 is March, counted from 0; wday 2 is Tuesday, counted from
  // Sunday as 0; yday 63 is 31 + 28 + 5 − 1, counting from 0 on 1 January.
  LocalTime t;
  t.year = 1991;
  t.month = 2;
  t.mday = 5;
  t.wday = 2;
  t.yday = 63;
  t.hour = 14;
  t.min = 3;
  t.sec = 7;
  return t;
}

class ErrorLogTest : public ::testing::Test {
 protected:
  std::string log_text() const { return test::read_bytes(log_); }

  test::TempDir dir_;
  // Built from dir_, so dir_ has to stay declared above log_ and be constructed first.
  std::string log_ = dir_ / "TAVREERR";
};

TEST_F(ErrorLogTest, EntryLines) {
  struct Case {
    const char* what;
    const char* user;
    const char* message;
    const char* entry;
  };
  // Each case expects the whole log to be one entry: the user, " / ", the date in ctime form, a
  // line feed, the message with at most one trailing line feed removed, and one empty line.
  const Case cases[] = {
      {"caller and message", "JOHN", "Loss of carrier", "JOHN / Tue Mar  5 14:03:07 1991\nLoss of carrier\n\n"},
      {"caller not yet known", "", "No drop file", " / Tue Mar  5 14:03:07 1991\nNo drop file\n\n"},
      {"one final line feed is dropped", "JOHN", "Error (5)\n", "JOHN / Tue Mar  5 14:03:07 1991\nError (5)\n\n"},
      {"only one is dropped", "JOHN", "Error\n\n", "JOHN / Tue Mar  5 14:03:07 1991\nError\n\n\n"},
      {"a carriage return stays", "JOHN", "Error\r\n", "JOHN / Tue Mar  5 14:03:07 1991\nError\r\n\n"},
      {"the message is data", "%s", "100%s %n %d", "%s / Tue Mar  5 14:03:07 1991\n100%s %n %d\n\n"},
      {"only printable text between the line ends", "EVIL\xc2\x9b" "2J\x9bH\x1b[5m",
       "Name \x1b]0;owned\x07 here\x7f\xff\r\nnext\x0e",
       "EVIL2JH[5m / Tue Mar  5 14:03:07 1991\nName ]0;owned here\r\nnext\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is only appended to, so each case must start without the file or it would see the
    // entries of earlier cases.
    fs::remove(log_);
    append_error_log(log_, c.user, march_5_1991(), c.message);
    EXPECT_EQ(log_text(), c.entry);
  }
}

TEST_F(ErrorLogTest, MissingLogIsCreatedAndLaterEntriesFollow) {
  ASSERT_FALSE(fs::exists(log_));
  append_error_log(log_, "", march_5_1991(), "first");
  LocalTime later = march_5_1991();
  // Only the second changes, so the second header must read 14:03:08 and follow the first entry
  // unchanged.
  later.sec = 8;
  append_error_log(log_, "JOHN", later, "second");
  EXPECT_EQ(log_text(),
            " / Tue Mar  5 14:03:07 1991\nfirst\n\n"
            "JOHN / Tue Mar  5 14:03:08 1991\nsecond\n\n");
}

TEST_F(ErrorLogTest, UnwritableLogLosesTheEntryQuietly) {
  // The parent directory does not exist: the call must return without throwing and must not create
  // the directory.
  append_error_log(dir_ / "NODIR/TAVREERR", "JOHN", march_5_1991(), "lost");
  EXPECT_FALSE(fs::exists(dir_ / "NODIR"));
}

TEST(LogError, WritesTheCallerAndTheClockOfTheGame) {
  test::GameHarness h;
  h.clock.set(1991, 3, 5, 14, 3, 7);
  // After the paths are built the log is TAVREERR under the data directory, which is the file
  // h.error_log() reads. This clock takes the month as 3, counted from 1.
  build_data_paths(h.game.call.paths, h.dir / "data");
  h.game.call.user_name = "JOHN";
  log_error(h.game, "Loss of carrier");
  EXPECT_EQ(h.error_log(), "JOHN / Tue Mar  5 14:03:07 1991\nLoss of carrier\n\n");
}

}  // namespace
}  // namespace tav
