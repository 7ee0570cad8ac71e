// Upkeep without a caller: tavrenoth-setup DIR --maintain run as a separate
// process, from another directory, beside a character that a running copy
// plays.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "character/character_file.h"
#include "character/presence.h"
#include "door/shared_file.h"
#include "state/character_record.h"
#include "state/config.h"
#include "support/game_fixture.h"
#include "support/json.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

std::string program(const std::string& name) {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path().string() + "/tools/" + name;
}

struct ToolRun {
  int status;
  std::string output;
};

class Maintain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(shell(setup_command({game}), 0).status, 0);
    // Data and bulletins named relative to the game directory, as a call
    // started there finds them; this test runs elsewhere.
    ASSERT_EQ(shell(setup_command({game, "--set", "data_directory=data", "bulletin_enabled=1",
                                   "bulletin_path=text/BULL.TXT", "hall_of_fame_enabled=1",
                                   "hall_of_fame_path=FAME.TXT", "purge_days=30"}),
                    0)
                  .status,
              0);
    fs::create_directory(game + "/text");
  }

  // The command line of tavrenoth-setup with these arguments, its output
  // and exit code going to files numbered `n`.
  std::string setup_command(const std::vector<std::string>& args, int n = 0) {
    std::string command = "cd '" + tmp.path() + "' && '" + program("tavrenoth-setup") + "'";
    for (const auto& a : args) command += " '" + a + "'";
    return "(" + command + " >'" + out(n) + "' 2>&1; echo $? >'" + rc(n) + "')";
  }
  std::string out(int n) const { return tmp / ("out" + std::to_string(n)); }
  std::string rc(int n) const { return tmp / ("rc" + std::to_string(n)); }
  ToolRun shell(const std::string& command, int n) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot run " + command);
    return result(n);
  }
  ToolRun result(int n) const { return {std::stoi(read_bytes(rc(n))), read_bytes(out(n))}; }
  ToolRun maintain() { return shell(setup_command({game, "--maintain"}), 0); }

  std::string data(const std::string& name) const { return game + "/data/" + name; }
  void put_characters(const std::vector<CharacterRecord>& records) {
    write_bytes(data("CHARACS"), test::file_bytes(records, encode_character));
  }
  std::vector<CharacterRecord> characters() const { return test::read_records(data("CHARACS"), decode_character); }

  test::TempDir tmp;
  std::string game = tmp / "game";
};

// The day of the year `days` ago, as the records count it.
std::int16_t days_ago(int days) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<std::int16_t>((local.tm_yday - days + 365) % 365);
}

CharacterRecord character(const std::string& name, int last_used_days_ago, std::int16_t status = kStatusOff) {
  CharacterRecord c = test::make_character(name, 7, 2, "PW");
  c.last_used = days_ago(last_used_days_ago);
  c.status = status;
  c.experience = 100;
  return c;
}

TEST_F(Maintain, PurgesTheIdleNeverOneInPlayAndWritesEveryFile) {
  put_characters({character("IDLE", 40), character("PLAYING", 40, kStatusInGame), character("FRESH", 1)});
  // PLAYING's copy runs: it holds his presence, as a node of the game does.
  SharedFile node(data("CHARACS"));
  ASSERT_EQ(shared_open(node, kModeSharedWrite, true, false), 0);
  ASSERT_TRUE(try_lock_byte(node, presence_offset(1)));
  const std::vector<CharacterRecord> before = characters();

  const ToolRun run = maintain();
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<CharacterRecord> after = characters();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].name, "<null>");
  EXPECT_EQ(test::differences(after[1], before[1]), "") << "in play: untouched";
  EXPECT_EQ(test::differences(after[2], before[2]), "");
  EXPECT_NE(run.output.find("purged IDLE (not played for more than 30 days)\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("PLAYING"), std::string::npos) << run.output;
  for (const std::string& file : {game + "/text/BULL.TXT", game + "/FAME.TXT", game + "/text/scores.json"}) {
    EXPECT_NE(run.output.find("wrote " + file + "\n"), std::string::npos) << file << "\n" << run.output;
    EXPECT_TRUE(fs::exists(file)) << file;
  }
  const std::string bulletin = read_bytes(game + "/text/BULL.TXT");
  EXPECT_NE(bulletin.find("PLAYING"), std::string::npos);
  EXPECT_EQ(bulletin.find("IDLE"), std::string::npos);
  const auto scores = test::parse_json(read_bytes(game + "/text/scores.json"));
  ASSERT_TRUE(scores);
  ASSERT_EQ((*scores)["characters"].array().size(), 2u);
  EXPECT_TRUE((*scores)["characters"][0]["in_play"].boolean());
  EXPECT_EQ(read_bytes(data("TAVREERR")), "");

  // Nothing left to purge the second time.
  const ToolRun again = maintain();
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("purged nobody\n"), std::string::npos) << again.output;
}

// Two jobs at once (cron and a BBS event on the same minute): both finish,
// and every file is one whole text, no temporary file left.
TEST_F(Maintain, TwoRunsAtOnceTearNothing) {
  std::vector<CharacterRecord> many;
  for (int i = 0; i < 40; ++i) many.push_back(character("HERO" + std::to_string(i), i % 2 ? 40 : 2));
  put_characters(many);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(std::system((setup_command({game, "--maintain"}, 1) + " & " +
                           setup_command({game, "--maintain"}, 2) + " & wait")
                              .c_str()),
              0);
    for (int n : {1, 2}) EXPECT_EQ(result(n).status, 0) << result(n).output;
    const auto scores = test::parse_json(read_bytes(game + "/text/scores.json"));
    ASSERT_TRUE(scores);
    EXPECT_EQ((*scores)["characters"].array().size(), 20u);
    const std::string bulletin = read_bytes(game + "/text/BULL.TXT");
    EXPECT_NE(bulletin.find("HERO38"), std::string::npos);
    EXPECT_EQ(bulletin.substr(bulletin.size() - 2), "\r\n");
  }
  for (const std::string& where : {game, game + "/text", game + "/data"})
    for (const auto& entry : fs::directory_iterator(where))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  int purged = 0;
  for (const CharacterRecord& c : characters()) purged += c.name == "<null>";
  EXPECT_EQ(purged, 20);
}

TEST_F(Maintain, RefusesWhatItCannotDoAndSaysWhy) {
  // Another account's directory: a root job would leave root's files there.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(game.c_str(), 65534, 65534), 0);
    const ToolRun other = maintain();
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.output.find("belongs to the account"), std::string::npos) << other.output;
    EXPECT_FALSE(fs::exists(game + "/text/scores.json"));
    ASSERT_EQ(chown(game.c_str(), 0, 0), 0);
  }
  // No character file: the directory was never set up.
  fs::remove(data("CHARACS"));
  const ToolRun missing = maintain();
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("cannot open the character file"), std::string::npos) << missing.output;
  // A bulletin that cannot be written: the rest is done, the reason told.
  write_bytes(data("CHARACS"), "");
  fs::remove_all(game + "/text");
  const ToolRun unwritable = maintain();
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.output.find("Unable to open bulletin file"), std::string::npos) << unwritable.output;
  EXPECT_NE(unwritable.output.find("wrote " + game + "/FAME.TXT"), std::string::npos) << unwritable.output;
}

}  // namespace
}  // namespace tav
