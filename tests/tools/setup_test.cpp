// The setup program, run as a separate process on a temporary directory.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "combat/monster_table.h"
#include "character/void_record.h"
#include "state/config.h"
#include "state/login_record.h"
#include "support/game_fixture.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

// The build tree this test program was built in (<build>/tests/tools_tests).
std::string binary_dir() {
  // Two parent_path steps go from the test executable to its own directory and then one level up,
  // so the tools are looked up in a tools directory beside the test program's directory; reading
  // /proc/self/exe ties this to Linux.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path().string();
}

// The result of one tool run; status is the exit code the shell echoed into a file, not the value
// std::system returned.
struct SetupRun {
  int status;
  std::string output;  // standard output and error together
};

// Each test gets a fresh temporary directory; game names a subdirectory that does not exist yet,
// so the first setup call is the one that makes it.
class SetupTest : public ::testing::Test {
 protected:
  test::TempDir tmp;
  // Declared after tmp on purpose: members are initialized in declaration order, and this
  // initializer reads tmp.
  std::string game = tmp / "game";

  // Runs tavrenoth-setup with these arguments, after the shell commands
  // `before` (a umask) when given.
  SetupRun setup(const std::vector<std::string>& args, const std::string& before = "") {
    // Every argument is wrapped in single quotes, so a value with spaces such as "wizard_name=Old
    // Thom" reaches the tool as one argument.
    std::string command = before + "'" + binary_dir() + "/tools/tavrenoth-setup'";
    for (const auto& a : args) command += " '" + a + "'";
    const std::string out = tmp / "out.txt";
    const std::string rc = tmp / "rc.txt";
    // Standard output and error share one file, and the exit code goes to a second file, so the
    // shell line itself succeeds even when the tool fails.
    command += " >'" + out + "' 2>&1; echo $? >'" + rc + "'";
    // A nonzero return here means the shell could not run the line at all, which is a broken test
    // setup rather than a tool failure, so it throws instead of asserting.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot run " + command);
    // std::stoi skips the trailing newline that echo writes, so "1\n" becomes 1.
    return {std::stoi(read_bytes(rc)), read_bytes(out)};
  }

  std::string data(const std::string& name) const { return game + "/data/" + name; }

  // Copies at most the record's size: a shorter file leaves the remaining bytes zero and a longer
  // one is cut, so decode_config always gets a full fixed-size array.
  ConfigRecord config() {
    std::string bytes = read_bytes(game + "/TAVRECFG");
    ConfigBytes b{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), b.size()), b.begin());
    return decode_config(b);
  }
};

TEST_F(SetupTest, MakesAReadyGameDirectory) {
  SetupRun run = setup({game});
  ASSERT_EQ(run.status, 0) << run.output;

  // The file must be exactly one record long, with nothing before or after it.
  EXPECT_EQ(read_bytes(game + "/TAVRECFG").size(), ConfigRecord::kSize);
  ConfigRecord c = config();
  EXPECT_EQ(c.wizard_name, "of this BBS");  // "Contact the wizard of this BBS for further information."
  EXPECT_EQ(c.data_directory, game + "/data");
  EXPECT_EQ(c.drop_file_directory, game);
  EXPECT_EQ(c.purge_days, 30);
  EXPECT_EQ(c.hall_of_fame_min_level, 1);
  EXPECT_GT(c.gem_value, 0);
  EXPECT_EQ(c.bbs_type, "DOOR32");

  EXPECT_TRUE(fs::exists(game + "/tavrenoth"));
  EXPECT_EQ(read_bytes(data("CHARACS")), "");
  EXPECT_EQ(read_bytes(data("MESS")), "");
  EXPECT_EQ(read_bytes(data("GOLD")), std::string(4, '\0'));
  EXPECT_EQ(read_bytes(data("MOTD")), "Welcome to the realm of Tavrenoth!\n");

  // The monster file is the table of the source tree.
  std::ifstream in(std::string(TAV_SOURCE_DIR) + "/data/monsters.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  MonsterTable table;
  // The test treats an empty optional as a parse with no error; the expected bytes are then built
  // from the same table the tool should have used.
  ASSERT_EQ(parse_monster_table(text.str(), table), std::nullopt);
  auto expected = encode_monster_file(table);
  EXPECT_EQ(read_bytes(data("MONSTERS")), std::string(expected.begin(), expected.end()));

  // The Grail's first place: active, on the 1000 grid, within the world.
  std::string void_bytes = read_bytes(data("VOID"));
  // This must hold before the copy below, because std::copy into the fixed array would write past
  // its end if the file were longer.
  ASSERT_EQ(void_bytes.size(), VoidRecord::kSize);
  VoidBytes vb{};
  std::copy(void_bytes.begin(), void_bytes.end(), vb.begin());
  VoidRecord grail = decode_void(vb);
  EXPECT_EQ(grail.active, 1);
  // Both coordinates must be multiples of 1000 from -1000000 to 999000; for example 999000 passes
  // and 1000000 fails.
  for (int v : {grail.x, grail.y}) {
    EXPECT_EQ(v % 1000, 0);
    EXPECT_GE(v, -1000000);
    EXPECT_LE(v, 999000);
  }

  // One password of 12 unambiguous characters, shown once.
  std::string wizpass = read_bytes(data("WIZPASS"));
  // Twelve password characters plus one newline.
  ASSERT_EQ(wizpass.size(), 13u);
  EXPECT_EQ(wizpass.back(), '\n');
  std::string password = wizpass.substr(0, 12);
  // The allowed set leaves out I, L, O, 0 and 1.
  EXPECT_EQ(password.find_first_not_of("ABCDEFGHJKMNPQRSTUVWXYZ23456789"), std::string::npos) << password;
  EXPECT_NE(run.output.find("Wizard password: " + password + " (stored in " + data("WIZPASS") +
                            "; setup shows it only this once)"),
            std::string::npos)
      << run.output;

  // The programs a sysop runs, and drop files for a first test call.
  for (const char* program : {"tavrenoth", "tavrenoth-sysop", "tavrenoth-setup"})
    EXPECT_TRUE(fs::is_regular_file(game + "/" + program)) << program;
  // Only the first 8 bytes, the first three CRLF-ended lines, are compared; the rest of the sample
  // file is not checked.
  EXPECT_EQ(read_bytes(game + "/sample/DOOR32.SYS").substr(0, 8), "2\r\n-1\r\n3");
  EXPECT_NE(read_bytes(game + "/sample/DOOR.SYS").find("\r\nSAMPLE CALLER\r\n"), std::string::npos);
}

// The mode bits of a path.
unsigned mode_of(const std::string& path) {
  // The 0777 mask drops the setuid, setgid and sticky bits, so a result compares directly with a
  // plain mode such as 0600u.
  return static_cast<unsigned>(fs::status(path).permissions()) & 0777u;
}

TEST_F(SetupTest, TheDataAndItsSecretsAreTheGamesAccountsAlone) {
  ASSERT_EQ(setup({game}).status, 0);
  EXPECT_EQ(mode_of(game + "/data"), 0700u);
  for (const char* file : {"WIZPASS", "CHARACS", "MONSTERS", "VOID", "GOLD", "MESS", "MOTD"})
    EXPECT_EQ(mode_of(data(file)), 0600u) << file;

  // An older directory with looser modes is tightened, and setup says so.
  fs::permissions(game + "/data", fs::perms(0755));
  fs::permissions(data("WIZPASS"), fs::perms(0644));
  fs::permissions(data("CHARACS"), fs::perms(0664));
  write_bytes(data("PLAYERS"), "");
  fs::permissions(data("PLAYERS"), fs::perms(0644));
  // The test expects setup to leave this file at 0644 and never mention it, unlike PLAYERS, which
  // is tightened to 0600.
  write_bytes(data("BULLETIN.TXT"), "scores\n");  // not the game's secret: the BBS shows it
  fs::permissions(data("BULLETIN.TXT"), fs::perms(0644));
  SetupRun again = setup({game});
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(mode_of(game + "/data"), 0700u);
  EXPECT_EQ(mode_of(data("WIZPASS")), 0600u);
  EXPECT_EQ(mode_of(data("CHARACS")), 0600u);
  EXPECT_EQ(mode_of(data("PLAYERS")), 0600u);
  EXPECT_EQ(mode_of(data("BULLETIN.TXT")), 0644u);
  EXPECT_NE(again.output.find("tightened " + game + "/data from 0755 to 0700"), std::string::npos) << again.output;
  EXPECT_NE(again.output.find("tightened " + data("WIZPASS") + " from 0644 to 0600"), std::string::npos);
  EXPECT_NE(again.output.find("tightened " + data("CHARACS") + " from 0664 to 0600"), std::string::npos);
  // Searches for the bare word, so any line naming the bulletin file at all fails the test.
  EXPECT_EQ(again.output.find("BULLETIN"), std::string::npos) << again.output;
  // Nothing left to tighten: nothing said.
  EXPECT_EQ(setup({game}).output.find("tightened"), std::string::npos);
}

// Every file and directory under `dir` (links themselves, not followed)
// that the group or others may write.
std::vector<std::string> writable_by_others(const std::string& dir) {
  std::vector<std::string> loose;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // e.status() follows links, so without this skip the link planted later would report its
    // target outside the game directory, whose 0666 mode the test leaves alone on purpose.
    if (e.is_symlink()) continue;
    if ((e.status().permissions() & (fs::perms::group_write | fs::perms::others_write)) != fs::perms::none)
      loose.push_back(e.path().string());
  }
  return loose;
}

TEST_F(SetupTest, ModesAreExplicitWhateverTheUmask) {
  // With umask 000 nothing is masked, so any file the tool creates without setting its mode
  // explicitly would come out writable by the group and others.
  SetupRun run = setup({game}, "umask 000; ");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(writable_by_others(game), std::vector<std::string>{});
  // 022 is the group and other write bits; the game directory may keep its read and execute bits.
  EXPECT_EQ(mode_of(game) & 022u, 0u);
  // 0133 covers owner execute, group write and execute, and other write and execute, so the
  // configuration may be at most 0644.
  EXPECT_EQ(mode_of(game + "/TAVRECFG") & 0133u, 0u);
  EXPECT_EQ(mode_of(game + "/data"), 0700u);
  for (const auto& e : fs::directory_iterator(game + "/data")) EXPECT_EQ(mode_of(e.path()), 0600u) << e.path();
  // A --set rewrite under the same umask must not loosen anything either.
  ASSERT_EQ(setup({game, "--set", "purge_days=20"}, "umask 000; ").status, 0);
  EXPECT_EQ(writable_by_others(game), std::vector<std::string>{});

  // Looser modes left by an older setup are tightened; a link's target is
  // never changed through the link.
  const std::string target = tmp / "elsewhere";
  write_bytes(target, "");
  fs::permissions(target, fs::perms(0666));
  fs::remove(game + "/tavrenoth-sysop");
  // The sysop program is replaced by a link to a 0666 file outside the tree, and the line at the
  // end checks that setup did not chmod through the link.
  fs::create_symlink(target, game + "/tavrenoth-sysop");
  for (const std::string& p : {game, game + "/sample"}) fs::permissions(p, fs::perms(0777));
  for (const std::string& p : {game + "/TAVRECFG", game + "/sample/DOOR32.SYS"}) fs::permissions(p, fs::perms(0666));
  SetupRun again = setup({game});
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(writable_by_others(game), std::vector<std::string>{});
  // The reported new mode is the old one with only the group and other write bits cleared: 0777
  // becomes 0755 here, and 0666 becomes 0644 below.
  EXPECT_NE(again.output.find("tightened " + game + " from 0777 to 0755\n"), std::string::npos) << again.output;
  EXPECT_NE(again.output.find("tightened " + game + "/TAVRECFG from 0666 to 0644\n"), std::string::npos);
  EXPECT_EQ(mode_of(target), 0666u);
}

// The owner of a path, as a uid (links themselves).
uid_t owner_uid(const std::string& path) {
  struct stat st {};
  // lstat reports the link itself; on failure uid_t(-1) is returned, which matches neither 0 nor
  // the expected account.
  return lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// Root sets the game up for a BBS that runs as another account.
TEST_F(SetupTest, RootGivesTheGameDirectoryToTheBbssAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "needs the account nobody";
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  fs::permissions(tmp.path(), fs::perms(0755));  // the account must reach the game directory

  // What is not the game's stays its owner's: DIR may be a home directory.
  fs::create_directories(game + "/notes");
  write_bytes(game + "/notes/mine", "x");
  ASSERT_EQ(setup({game}).status, 0);
  // Made as root after the first setup. The test expects SYSOP1.LCK to be handed over and
  // "unrelated" to stay root's, even though both sit in the data directory.
  write_bytes(data("SYSOP1.LCK"), "");
  write_bytes(data("unrelated"), "x");
  SetupRun run = setup({game, "--owner", "nobody"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("gave " + game + " and the game's files in it to nobody\n"), std::string::npos)
      << run.output;
  // Everything under the game directory belongs to the account except the three names listed here,
  // which were not made by setup.
  for (const auto& e : fs::recursive_directory_iterator(game)) {
    const bool theirs = e.path().filename() == "notes" || e.path().filename() == "mine" ||
                        e.path().filename() == "unrelated";
    EXPECT_EQ(owner_uid(e.path()), theirs ? 0u : uid) << e.path();
  }
  EXPECT_EQ(owner_uid(game), uid);

  // What root makes there later takes the directory's owner.
  ASSERT_EQ(setup({game, "--set", "purge_days=20"}).status, 0);
  EXPECT_EQ(owner_uid(game + "/TAVRECFG"), uid);
  EXPECT_EQ(owner_uid(game + "/TAVRECFG.LCK"), uid);
  fs::remove(game + "/data/MOTD");
  ASSERT_EQ(setup({game}).status, 0);
  EXPECT_EQ(owner_uid(game + "/data/MOTD"), uid);

  SetupRun check = setup({game, "--check"});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("Owner of " + game + ": nobody\n"), std::string::npos) << check.output;

  // A data file left to root (chown by hand, a copy from a backup).
  ASSERT_EQ(lchown(data("CHARACS").c_str(), 0, 0), 0);
  check = setup({game, "--check"});
  EXPECT_EQ(check.status, 1) << check.output;
  EXPECT_NE(check.output.find("  nobody cannot read and write " + data("CHARACS") + ": Permission denied\n"),
            std::string::npos)
      << check.output;
  // Restored, so the next --check fails only because of the directory access cut below.
  ASSERT_EQ(lchown(data("CHARACS").c_str(), uid, gid), 0);

  // The account cannot reach the configuration nor the data: --check says so.
  fs::permissions(tmp.path(), fs::perms(0700));
  check = setup({game, "--check"});
  EXPECT_EQ(check.status, 1) << check.output;
  EXPECT_NE(check.output.find("  nobody cannot read " + game + "/TAVRECFG: Permission denied\n"), std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("  nobody cannot make files in " + game + "/data: Permission denied\n"),
            std::string::npos)
      << check.output;

  SetupRun unknown = setup({game, "--owner", "no-such-account-here"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.output.find("there is no account 'no-such-account-here' on this machine"), std::string::npos);
}

// Only the text of the warning is checked; the exit code of --check is not asserted here.
TEST_F(SetupTest, RootIsWarnedOfAGameDirectoryOfItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  ASSERT_EQ(setup({game}).status, 0);
  SetupRun check = setup({game, "--check"});
  EXPECT_NE(check.output.find("Owner of " + game + ": root\nwarning: a BBS running as another account cannot use a "
                              "game directory of root's; give it with 'tavrenoth-setup " +
                              game + " --owner ACCOUNT'\n"),
            std::string::npos)
      << check.output;
}

TEST_F(SetupTest, TimeLimitsAreWrittenFromTextAndShown) {
  ASSERT_EQ(setup({game}).status, 0);
  SetupRun none = setup({game, "--time-limits"});
  EXPECT_EQ(none.status, 0);
  EXPECT_NE(none.output.find("No time limits: " + data("TAVRTIME") + " is missing"), std::string::npos)
      << none.output;

  const std::string text = tmp / "limits.txt";
  // One sysop_hours line, two class lines and one period line, in the form the tool accepts.
  write_bytes(text, "sysop_hours 08:00 22:00\nclass 0 0 30 2 60\nclass 1 50 90 0 0\nperiod 00:00 20 60\n");
  SetupRun wrote = setup({game, "--time-limits", text});
  ASSERT_EQ(wrote.status, 0) << wrote.output;
  const std::string record = read_bytes(data("TAVRTIME"));
  ASSERT_EQ(record.size(), TimeDefinitions::kSize);
  EXPECT_EQ(mode_of(data("TAVRTIME")), 0600u);
  TimeDefinitionBytes b{};
  std::copy(record.begin(), record.end(), b.begin());
  const TimeDefinitions t = decode_time_definitions(b);
  // 08:00 is stored as seconds since midnight: 8 * 3600 = 28800.
  EXPECT_EQ(t.sysop_from, 8 * 3600);
  EXPECT_EQ(t.class_min_security[1], 50);
  EXPECT_EQ(t.daily_minutes[0], 30);
  EXPECT_EQ(t.periods[0].call_minutes[7], 60);
  const std::string shown = setup({game, "--time-limits"}).output;
  // The write's output must contain "wrote ..." followed by exactly what a later --time-limits
  // prints, so writing and showing use the same table.
  EXPECT_NE(wrote.output.find("wrote " + data("TAVRTIME") + "\n" + shown), std::string::npos) << wrote.output;
  EXPECT_NE(shown.find("\nclass  1      50               90             0            0\n"), std::string::npos) << shown;
  // A valid time-limit file must not make --check fail.
  EXPECT_EQ(setup({game, "--check"}).status, 0);

  // A text out of form writes nothing.
  write_bytes(text, "class 0 0 30 2 60\nperiod 06:00 20\n");
  SetupRun bad = setup({game, "--time-limits", text});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find(text + ": line 2: the first period starts at 00:00, when the day begins\n"),
            std::string::npos)
      << bad.output;
  // The earlier file stays byte for byte, so a refused text does not even partly overwrite it.
  EXPECT_EQ(read_bytes(data("TAVRTIME")), record);
}

TEST_F(SetupTest, RunningAgainKeepsEveryExistingFile) {
  ASSERT_EQ(setup({game}).status, 0);
  write_bytes(data("MOTD"), "Our own greeting\n");
  std::string wizpass = read_bytes(data("WIZPASS"));
  std::string grail = read_bytes(data("VOID"));

  SetupRun again = setup({game});
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(read_bytes(data("MOTD")), "Our own greeting\n");
  EXPECT_EQ(read_bytes(data("WIZPASS")), wizpass);
  EXPECT_EQ(read_bytes(data("VOID")), grail);
  EXPECT_NE(again.output.find("kept    " + data("MOTD")), std::string::npos) << again.output;
  // The password is printed only by the run that creates WIZPASS, never by a rerun that keeps it.
  EXPECT_EQ(again.output.find("Wizard password"), std::string::npos) << again.output;
}

TEST_F(SetupTest, DataFilesGoWhereTheConfigurationSays) {
  ASSERT_EQ(setup({game}).status, 0);
  const std::string elsewhere = tmp / "shared";
  fs::create_directory(elsewhere);
  // Only the configuration changes here; the plain run after it is what fills the new directory.
  ASSERT_EQ(setup({game, "--set", "data_directory=" + elsewhere}).status, 0);

  ASSERT_EQ(setup({game}).status, 0);
  EXPECT_EQ(read_bytes(elsewhere + "/MONSTERS").size(), 5000u);
  EXPECT_TRUE(fs::exists(elsewhere + "/WIZPASS"));
}

TEST_F(SetupTest, SetChangesFieldsByName) {
  ASSERT_EQ(setup({game}).status, 0);
  // Four fields set in one call; bbs_type is given its current value, so its check only shows that
  // a no-change assignment is accepted.
  SetupRun run = setup({game, "--set", "purge_days=14", "wizard_name=Old Thom", "bbs_type=DOOR32", "show_logins=yes"});
  ASSERT_EQ(run.status, 0) << run.output;
  ConfigRecord c = config();
  EXPECT_EQ(c.purge_days, 14);
  EXPECT_EQ(c.wizard_name, "Old Thom");
  EXPECT_EQ(c.bbs_type, "DOOR32");
  EXPECT_TRUE(c.show_logins);
  EXPECT_EQ(c.data_directory, game + "/data");  // untouched
}

// Each bad value is refused by --set with its message, the configuration
// left byte for byte; the same value written into the file directly is
// flagged by --check.
TEST_F(SetupTest, TheSettingsRulesServeSetAndCheckAlike) {
  ASSERT_EQ(setup({game}).status, 0);
  const std::string cfg = game + "/TAVRECFG";
  const std::string before = read_bytes(cfg);
  // The kind list appears verbatim in every bbs_type message, so it is built once.
  const std::string kinds =
      "GTPOWER, WWIV, GAP, QBBS, WILDCAT, PCBOARD14, PCBOARD, RBBS15, RBBS16, MONITOR, DOOR32 (in any letter case)";
  const std::string typo = tmp / "typo";
  struct Case {
    std::vector<std::string> assignments;
    std::string message;
    bool value_can_be_stored;  // --check is shown the value written directly
  };
  const Case cases[] = {
      {{"purge_days=-5"}, "purge_days: must be 0 or more (366 or more never purges)", true},
      {{"purge_days=7", "gem_value=0"}, "gem_value: must be 1 or more (the gold one gem is worth)", true},
      {{"bbs_type=SYNCHRONET"}, "bbs_type: 'SYNCHRONET' is none of the kinds " + kinds, true},
      {{"bbs_type="}, "bbs_type: '' is none of the kinds " + kinds, true},
      {{"data_directory=" + typo},
       "data_directory: " + typo + " is not a directory; make it with 'mkdir -m 700 " + typo +
           "', then run 'tavrenoth-setup " + game + "' to fill it",
       true},
      {{"data_directory=dat"},
       "data_directory: 'dat' (" + game + "/dat) is not a directory; make it with 'mkdir -m 700 " + game +
           "/dat', then run 'tavrenoth-setup " + game + "' to fill it",
       true},
      {{"data_directory="}, "data_directory: must name the directory of the data files", true},
      {{"gem_value=lots"}, "gem_value: not a number from -2147483648 to 2147483647", false},
      {{"colour=on"}, "unknown field 'colour'", false},
      {{"purge_days"}, "expected FIELD=VALUE, got 'purge_days'", false},
      {{"bbs_type=FAR_TOO_LONG"}, "bbs_type: at most 10 characters", false},
      {{}, "--set needs at least one FIELD=VALUE", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {game, "--set"};
    args.insert(args.end(), c.assignments.begin(), c.assignments.end());
    SetupRun run = setup(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("tavrenoth-setup: " + c.message + "\n"), std::string::npos) << run.output;
    // Each refusal must leave the configuration byte for byte as it was before.
    EXPECT_EQ(read_bytes(cfg), before);
    // Values that the record cannot hold, such as text for a number, an unknown field or a name
    // too long, are not replayed through the file.
    if (!c.value_can_be_stored) continue;
    // The same value, written as an older setup or a hand edit would.
    ConfigRecord stored = config();
    for (const std::string& a : c.assignments) {
      const std::size_t eq = a.find('=');
      const std::string name = a.substr(0, eq), value = a.substr(eq + 1);
      // The value goes through int16: "-5" is stored as -5, which --check must flag with the same
      // message as --set.
      if (name == "purge_days") stored.purge_days = static_cast<std::int16_t>(std::stoi(value));
      if (name == "gem_value") stored.gem_value = std::stoi(value);
      if (name == "bbs_type") stored.bbs_type = value;
      if (name == "data_directory") stored.data_directory = value;
    }
    const auto bytes = encode_config(stored);
    write_bytes(cfg, std::string(bytes.begin(), bytes.end()));
    SetupRun check = setup({game, "--check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.output.find(" is not fit for the game:\n"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("  TAVRECFG: " + c.message + "\n"), std::string::npos) << check.output;
    // Puts the original bytes back so each case starts from the same configuration.
    write_bytes(cfg, before);
  }
}

TEST_F(SetupTest, SomeValuesAreTakenWithAWarning) {
  ASSERT_EQ(setup({game}).status, 0);
  // The directory must exist, otherwise data_directory=dat would be refused instead of warned
  // about.
  fs::create_directory(game + "/dat");
  struct Case {
    std::string assignment;
    std::string warning;
  };
  const Case cases[] = {
      {"purge_days=0", "purge_days: 0 purges every character not played today"},
      {"data_directory=dat", "data_directory: 'dat' is relative: the game must be started in " + game},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assignment);
    // bbs_type=gap is in lower case, which the rules accept in any letter case; it is stored as
    // typed, as the last check shows.
    SetupRun run = setup({game, "--set", c.assignment, "bbs_type=gap"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("tavrenoth-setup: warning: " + c.warning + "\n"), std::string::npos) << run.output;
    SetupRun check = setup({game, "--check"});
    EXPECT_NE(check.output.find("warning: " + c.warning + "\n"), std::string::npos) << check.output;
    // A warning alone must not appear as a TAVRECFG finding in --check.
    EXPECT_EQ(check.output.find("TAVRECFG:"), std::string::npos) << check.output;
  }
  // The second case sets only data_directory, so purge_days still holds the 0 from the first case.
  EXPECT_EQ(config().purge_days, 0);
  EXPECT_EQ(config().bbs_type, "gap");
}

// A configuration edited by hand may hold any byte: --show and --check
// print only printable text of it.
TEST_F(SetupTest, ShowAndCheckPrintTheConfigurationsTextFiltered) {
  ASSERT_EQ(setup({game}).status, 0);
  // A directory name holding an escape byte is written into the configuration as a relative data
  // directory.
  const std::string hostile = "da\x1b[2Jta";
  fs::create_directory(game + "/" + hostile);
  ConfigRecord c = config();
  c.data_directory = hostile;
  const ConfigBytes bytes = encode_config(c);
  write_bytes(game + "/TAVRECFG", std::string(bytes.begin(), bytes.end()));
  SetupRun show = setup({game, "--show"});
  // Only the escape byte is dropped from the output; the printable characters around it are kept.
  EXPECT_NE(show.output.find("\ndata_directory=da[2Jta\n"), std::string::npos) << show.output;
  SetupRun check = setup({game, "--check"});
  EXPECT_NE(check.output.find("warning: data_directory: 'da[2Jta' is relative"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("Data directory " + game + "/da[2Jta\n"), std::string::npos) << check.output;
  // Neither output may contain the escape byte anywhere.
  for (const SetupRun& run : {show, check}) EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
}

TEST_F(SetupTest, SetAndShowNeedAnExistingConfiguration) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{game, "--set", "purge_days=1"}, std::vector<std::string>{game, "--show"}}) {
    SetupRun run = setup(args);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(game + "/TAVRECFG not found"), std::string::npos) << run.output;
  }
  // A failed --set or --show must not create the game directory.
  EXPECT_FALSE(fs::exists(game));
}

TEST_F(SetupTest, ShowListsEveryFieldAsNameEqualsValue) {
  ASSERT_EQ(setup({game}).status, 0);
  ASSERT_EQ(setup({game, "--set", "rbbs_file_names=MESSAGES,USERS,RBBSTIME.DEF"}).status, 0);
  SetupRun run = setup({game, "--show"});
  ASSERT_EQ(run.status, 0) << run.output;

  std::string expected;
  // The output must equal config_fields' list in its order, one name=value line per field, with
  // nothing else printed.
  for (const auto& [name, value] : config_fields(config())) expected += name + "=" + value + "\n";
  EXPECT_EQ(run.output, expected);
  EXPECT_NE(run.output.find("\nrbbs_file_names=MESSAGES,USERS,RBBSTIME.DEF\n"), std::string::npos);
  EXPECT_NE(run.output.find("\ndata_directory=" + game + "/data\n"), std::string::npos);
}

TEST_F(SetupTest, ADirectoryTooLongForTheConfigurationNamesItsDataRelatively) {
  // The game path is the temporary directory plus a 40-character name; setup stores the data
  // directory as "data" and tells the sysop where to start the game.
  const std::string deep = tmp / std::string(40, 'd');
  SetupRun run = setup({deep});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("start the game from " + deep), std::string::npos) << run.output;
  SetupRun show = setup({deep, "--show"});
  EXPECT_NE(show.output.find("\ndata_directory=data\n"), std::string::npos) << show.output;
  EXPECT_TRUE(fs::exists(deep + "/data/MONSTERS"));
}

// Every file under a directory: its bytes and when it was last changed.
std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(const std::string& dir) {
  // Only regular files are kept; comparing bytes and modification times catches a rewrite even
  // when it writes the same bytes back, but directories and modes are not compared.
  std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) files[e.path().string()] = {read_bytes(e.path().string()), e.last_write_time()};
  }
  return files;
}

// Sets an environment variable for the programs a test runs.
class Environment {
 public:
  // setenv overwrites any earlier value; the programs started through std::system inherit it.
  Environment(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  // The destructor unsets the variable instead of restoring an earlier value.
  ~Environment() { unsetenv(name_); }

 private:
  const char* name_;
};

TEST_F(SetupTest, CheckProvesAFitDirectoryAndChangesNothing) {
  ASSERT_EQ(setup({game}).status, 0);
  const auto before = snapshot(game);
  SetupRun run = setup({game, "--check"});
  EXPECT_EQ(run.status, 0) << run.output;
  for (const char* line : {"Data directory ", "Locks between two processes:\n",
                           "  ok: a lock on the data range keeps a second process out of its records\n",
                           "  ok: the deny-write marker and a presence byte keep the other process out\n",
                           "Data files: sound\n", " is fit for the game.\n"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
  // --check may create files only for as long as it runs; anything left behind or changed fails
  // here.
  EXPECT_EQ(snapshot(game), before);
}

TEST_F(SetupTest, CheckSaysPlainlyWhenTheLocksAreNotHonoured) {
  ASSERT_EQ(setup({game}).status, 0);
  const auto before = snapshot(game);
  const std::pair<const char*, const char*> cases[] = {
      {"no-ofd-locks", "the file system has no open-file-description locks (F_OFD_SETLK fails with EINVAL)"},
      {"locks-not-shared", "a lock held by one process is not seen by another"},
  };
  for (const auto& [fault, message] : cases) {
    SCOPED_TRACE(fault);
    // Scoped to one loop pass, so each case runs with only its own fault name set.
    Environment env("TAVRENOTH_LOCK_PROBE_FAULT", fault);
    SetupRun run = setup({game, "--check"});
    EXPECT_EQ(run.status, 1);
    // The first line after the "not fit" heading must be this case's message.
    EXPECT_NE(run.output.find(" is not fit for the game:\n  " + std::string(message)), std::string::npos)
        << run.output;
    EXPECT_EQ(snapshot(game), before);
  }
}

TEST_F(SetupTest, CheckReportsDamagedDataFilesAndLeavesThem) {
  ASSERT_EQ(setup({game}).status, 0);
  // 100 bytes is less than one 183-byte record, so the message gives the last, partial record as
  // 100 bytes.
  write_bytes(data("CHARACS"), std::string(100, 'x'));
  // Four 0xFF bytes, read as a signed 32-bit number, are -1, which the check reports as below 0.
  write_bytes(data("GOLD"), "\xFF\xFF\xFF\xFF");
  const auto before = snapshot(game);
  SetupRun run = setup({game, "--check"});
  EXPECT_EQ(run.status, 1);
  for (const char* line : {"Data files: 2 findings\n",
                           "  CHARACS: 100 bytes is not a whole number of 183-byte records (the last has 100 bytes)\n",
                           "  GOLD: the pool holds -1, below 0\n"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
  EXPECT_EQ(snapshot(game), before);

  // On a directory with no configuration, --check fails and creates nothing there.
  test::TempDir bare;
  run = setup({bare.path(), "--check"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("TAVRECFG not found; run 'tavrenoth-setup DIR' first"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::is_empty(bare.path()));
}

}  // namespace
}  // namespace tav
