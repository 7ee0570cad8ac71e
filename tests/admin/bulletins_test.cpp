// The bulletin and the Hall of Fame: their groups, order and threshold from
// small character and scoreboard files, where they are written, and a
// reader in another process that only ever sees a whole file.
#include "admin/bulletins.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace tav::test {
namespace {

// bulletin_text is given this text as its date, and the heading repeats it verbatim after "as of".
constexpr std::string_view kDate = "Thu Mar  5 14:03:07 2026";  // the harness's clock
const std::string kHeading =
    "\r\n            C u r r e n t   S c o r e s   f o r   T a v r e n o t h\r\n"
    "                        as of Thu Mar  5 14:03:07 2026\r\n\n";

// A name or login left-aligned in its column.
std::string pad(std::string_view text, std::size_t width) {
  std::string out(text);
  // A text longer than its width is kept whole, not cut: pad("GALADRIEL", 5) stays "GALADRIEL".
  out.resize(std::max(width, out.size()), ' ');
  return out;
}

// A number right-aligned in its column.
std::string right(int number, std::size_t width) {
  std::string text = std::to_string(number);
  // right(40, 5) gives "   40". A number wider than the width gets no leading blanks.
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

CharacterRecord character(std::string name, int type, double experience, int level = 5) {
  CharacterRecord c = make_character(std::move(name), level, type);
  c.experience = experience;
  // Each login is the name plus " SR", which is the form run_by expects below.
  c.login = c.name + " SR";
  return c;
}

TEST(Bulletin, GroupsAndOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The "<null>" entry with the most experience (5000) and the "inuse" entry must not appear
  // anywhere in the expected text. OLDKING (type 13) and ARAGORN (type 12) both come before the
  // king line, and only ARAGORN is expected there.
  const std::vector<CharacterRecord> file = {
      character("OLDKING", 13, 1),   character("PIPPIN", 5, nan),   character("FRODO", 5, 500),
      character("ELROND", 23, 7),    character("GANDALF", 99, 9),   character("SAM", 5, 900),
      character("<null>", 5, 5000),  character("inuse", 0, 0),      character("ARAGORN", 12, 2, 40),
      character("GALADRIEL", 21, 8), character("BOROMIR", 20, 900), character("SARUMAN", 90, 100),
      character("MERRY", 5, 900),
  };
  // The same file is checked twice, once without and once with the login column.
  for (bool logins : {false, true}) {
    SCOPED_TRACE(logins);
    auto run_by = [logins](std::string_view name) {
      // With logins, a line ends in "Run by " and the login padded to 31 characters, e.g. "GANDALF
      // SR" followed by 21 blanks. Without logins the line has nothing there.
      return logins ? "Run by " + pad(std::string(name) + " SR", 31) : std::string();
    };
    auto player = [&](std::string_view name, int level) {
      return pad(name, 20) + "  Level " + right(level, 5) + "       " + run_by(name) + "\r\n";
    };
    std::string expected = kHeading;
    expected += "The king is \r\n" + player("ARAGORN", 40) + "\n";  // the later king on file
    // The valar's line has no level column: the padded name is followed by seven blanks.
    expected += "The valar is " + pad("GANDALF", 20) + "       " + run_by("GANDALF") + "\r\n\n";
    expected += "Members of the Council of the Wise:\r\n";
    expected += pad("ELROND", 20) + std::string(20, ' ') + run_by("ELROND") + "\r\n";
    expected += pad("GALADRIEL", 20) + std::string(20, ' ') + run_by("GALADRIEL") + "\r\n";
    // Most experienced first; equal experience in file order; NaN last.
    // Types 20 and 90 are players.
    expected += "\r\nPlayers in order of level:\r\n";
    // Every player has the default level 5, so this order comes from experience alone: 900, 900,
    // 900, 500, 100, NaN.
    for (const char* name : {"SAM", "BOROMIR", "MERRY", "FRODO", "SARUMAN", "PIPPIN"}) expected += player(name, 5);
    EXPECT_EQ(bulletin_text(file, kDate, logins, std::nullopt), expected);
  }
}

TEST(Bulletin, AKingAloneHasNoOtherSection) {
  const std::string text = bulletin_text({character("ARAGORN", 12, 2, 40)}, kDate, false, std::nullopt);
  // A file holding only the king gives no council or player section, just the king line and a
  // blank line.
  EXPECT_EQ(text, kHeading + "The king is \r\n" + pad("ARAGORN", 20) + "  Level    40       \r\n\n");
}

TEST(Bulletin, NoRulerAndTheLastDeath) {
  // The last death follows two blank lines under its own heading.
  EXPECT_EQ(bulletin_text({}, kDate, false, std::string("FRODO, level 5, killed by an orc")),
            kHeading + "There is no ruler at this time\r\n\n" +
                "\r\n\nThe last character to die was:\r\nFRODO, level 5, killed by an orc\r\n");
  // An empty death text gives no last-death section.
  EXPECT_EQ(bulletin_text({}, kDate, false, std::string()), kHeading + "There is no ruler at this time\r\n\n");
}

TEST(HallOfFame, ThresholdAndLogins) {
  // The threshold of 50 leaves out BILBO at 49 and keeps THORIN at exactly 50. The type labels
  // expected are 14 "Dwarf" and 1 "Magic User".
  const std::vector<ScoreRecord> scores = {
      {"BILBO", "BAGGINS", 49, 5}, {"THORIN", "OAKENSHIELD", 50, 14}, {"ISILDUR", "ELENDIL", 120, 1}};
  const std::string heading = kHeading + "                                    Hall of Fame\r\n\n";
  const std::string section = "\r\n\nHall of Fame of Expired Characters:\r\n";
  const std::string thorin = pad("THORIN", 20) + "  Level:    50  Type:Dwarf\r\n";
  const std::string isildur = pad("ISILDUR", 20) + "  Level:   120  Type:Magic User\r\n";
  EXPECT_EQ(hall_of_fame_text(&scores, kDate, false, 50), heading + section + thorin + isildur + "\r\n\r\n");
  // With logins, each entry is followed by "     Login:" and the login padded to 32, and the text
  // ends in one more "\r\n".
  EXPECT_EQ(hall_of_fame_text(&scores, kDate, true, 50),
            heading + section + thorin + "     Login:" + pad("OAKENSHIELD", 32) + "\r\n" + isildur + "     Login:" +
                pad("ELENDIL", 32) + "\r\n\r\n\r\n");
  // Without a scoreboard only the heading.
  EXPECT_EQ(hall_of_fame_text(nullptr, kDate, true, 0), heading + "\r\n\r\n");
}

// The writer as the game calls it, on a harness's files.
class Writer : public ::testing::Test {
 protected:
  void SetUp() override {
    h.put_characters({character("FRODO", 5, 500), character("SAM", 5, 900)});
    h.config.bulletin_enabled = true;
    // The bulletin path is relative and the hall of fame path absolute, so the test covers both
    // kinds.
    h.config.bulletin_path = "SCORES.TXT";
    h.config.hall_of_fame_enabled = true;
    h.config.hall_of_fame_path = h.dir / "FAME.TXT";
    h.open_character_file();
    // The trailing slash makes "SCORES.TXT" resolve to a file directly inside h.dir.
    h.game.call.config_directory = h.dir.path() + "/";
    h.put_scores({{"BILBO", "BAGGINS", 60, 5}});
    // This file in the data directory supplies the last-death line. It ends in "\n" here, yet the
    // bulletin is expected to end that line in "\r\n".
    write_bytes(h.data("LASTDEAD"), "BOROMIR, level 9, killed by an orc\n");
  }
  GameHarness h;
};

TEST_F(Writer, WritesBothFilesWithARelativePathFromTheConfigurationsDirectory) {
  write_bulletin_files(h.game);
  const std::string bulletin = read_bytes(h.dir / "SCORES.TXT");
  EXPECT_EQ(bulletin, bulletin_text(h.characters(), kDate, false, std::string("BOROMIR, level 9, killed by an orc")));
  EXPECT_NE(bulletin.find("as of Thu Mar  5 14:03:07 2026\r\n\n"), std::string::npos);  // no stray line feed
  EXPECT_NE(bulletin.find("killed by an orc\r\n"), std::string::npos);
  // SAM (900) must come before FRODO (500).
  EXPECT_LT(bulletin.find("SAM"), bulletin.find("FRODO"));
  EXPECT_NE(read_bytes(h.dir / "FAME.TXT").find(pad("BILBO", 20) + "  Level:    60  Type:Halfling\r\n"),
            std::string::npos);
  EXPECT_EQ(h.error_log(), "");
  // Any name containing ".tmp" left in the directory fails the test.
  for (const auto& entry : std::filesystem::directory_iterator(h.dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "a temporary file left";
}

// The bulletins' directory may be one that others write (a BBS's text
// directory): links planted there at every name of a lock or a temporary
// file the game ever used are never followed; the locks are in the data
// directory.
TEST_F(Writer, LinksPlantedBesideTheBulletinsAreNeverFollowed) {
  namespace fs = std::filesystem;
  // The writer must leave this target's content untouched.
  write_bytes(h.dir / "PRECIOUS", "keep");
  int n = 0;
  std::vector<std::string> targets;
  for (const char* output : {"SCORES.TXT", "FAME.TXT"})
    for (const char* suffix : {".LCK", ".tmp", ".lck", ".TMP"}) {
      const std::string nowhere = h.dir / ("NOWHERE" + std::to_string(n++));
      targets.push_back(nowhere);
      fs::create_symlink(nowhere, h.dir / (std::string(output) + suffix));
      fs::create_symlink(h.dir / "PRECIOUS", h.dir / (std::string(output) + suffix + "." + std::to_string(n)));
    }
  write_bulletin_files(h.game);
  EXPECT_EQ(h.error_log(), "");
  EXPECT_NE(read_bytes(h.dir / "SCORES.TXT").find("SAM"), std::string::npos);
  EXPECT_NE(read_bytes(h.dir / "FAME.TXT").find("BILBO"), std::string::npos);
  // A link that was followed would have created its target. symlink_status checks the NOWHERE
  // paths without following any link.
  for (const std::string& nowhere : targets) EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere))) << nowhere;
  EXPECT_EQ(read_bytes(h.dir / "PRECIOUS"), "keep");
  // Both locks are expected in the data directory, not beside the outputs.
  EXPECT_TRUE(fs::exists(h.data("BULLETIN.LCK")));
  EXPECT_TRUE(fs::exists(h.data("HALLFAME.LCK")));
}

TEST_F(Writer, AFailedBulletinIsLoggedAndTheHallOfFameStillWritten) {
  // The directory does not exist, so the bulletin cannot be written there.
  h.game.call.config.bulletin_path = "NO-SUCH-DIRECTORY/SCORES.TXT";
  write_bulletin_files(h.game);
  EXPECT_NE(h.error_log().find("Unable to open bulletin file - -6."), std::string::npos) << h.error_log();
  EXPECT_NE(read_bytes(h.dir / "FAME.TXT").find("BILBO"), std::string::npos);
}

TEST_F(Writer, OnlyTheEnabledFiles) {
  // Only the bulletin is switched off, so the hall of fame must still be written.
  h.game.call.config.bulletin_enabled = false;
  write_bulletin_files(h.game);
  EXPECT_FALSE(std::filesystem::exists(h.dir / "SCORES.TXT"));
  EXPECT_TRUE(std::filesystem::exists(h.dir / "FAME.TXT"));
}

TEST(BulletinHook, TheEndOfAGameWritesTheBulletin) {
  GameHarness h;
  h.config.bulletin_enabled = true;
  h.config.bulletin_path = "SCORES.TXT";
  h.write_config();
  CharacterRecord thorin = make_character("THORIN", 9, 2, "PW");
  thorin.x = thorin.y = 40;
  thorin.energy = thorin.max_energy = 100;
  h.put_characters({thorin});
  h.term.keys("john\r").keys("y").keys("y").keys("thorin\r").keys("pw\r").keys("q").keys("y");
  // The scripted keys play one session to its end, and run returning 0 means it ended normally.
  EXPECT_EQ(h.run(), 0);
  const std::string bulletin = read_bytes(h.dir / "SCORES.TXT");
  EXPECT_NE(bulletin.find("\r\nPlayers in order of level:\r\nTHORIN "), std::string::npos) << bulletin;
}

// Another process reads the bulletin over and over while this one rewrites
// it, changing between two texts: every read is one whole text.
TEST_F(Writer, AReaderElsewhereOnlyEverSeesAWholeFile) {
  // The hall of fame is switched off so that each call rewrites only the bulletin.
  h.game.call.config.hall_of_fame_enabled = false;
  const std::string path = h.dir / "SCORES.TXT";
  write_bulletin_files(h.game);
  const std::string without = read_bytes(path);
  h.game.call.config.show_logins = true;
  write_bulletin_files(h.game);
  const std::string with = read_bytes(path);
  // The two texts must differ, or a torn read could not be told apart from a whole one.
  ASSERT_NE(with, without);

  // The pipe carries no data. Once the parent closes its write end, the child's poll reports the
  // read end as ready and the child stops reading.
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  const pid_t reader = fork();
  if (reader == 0) {
    close(stop[1]);
    // Reads until told to stop (bounded all the same); 1 for a torn read, 2
    // when nothing was read at all.
    long reads = 0;
    // The bound ends the child even if the stop signal never arrives.
    for (; reads < 2'000'000; ++reads) {
      pollfd p{stop[0], POLLIN, 0};
      // A timeout of 0 keeps poll from blocking. Any nonzero result, including an error, ends the
      // loop.
      if (poll(&p, 1, 0) != 0) break;
      const std::string seen = read_bytes(path);
      // Any text other than one of the two whole texts counts as a torn read.
      if (seen != with && seen != without) _exit(1);
    }
    _exit(reads > 0 ? 0 : 2);
  }
  // The parent keeps only the write end, so closing it at 635 is the only stop signal the child
  // gets.
  close(stop[0]);
  for (int i = 0; i < 100; ++i) {
    // Alternating between the two settings makes every write change the file.
    h.game.call.config.show_logins = i % 2 == 0;
    write_bulletin_files(h.game);
  }
  close(stop[1]);
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  // A child that crashed instead of calling _exit fails this check.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(h.error_log(), "");
}

}  // namespace
}  // namespace tav::test
