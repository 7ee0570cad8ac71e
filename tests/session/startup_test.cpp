/*
 * Runs the program through its start-up and checks how each early failure is reported: the exit
 * code, the log it lands in and what the caller sees. A harness writes a configuration and a data
 * directory in a temporary directory; tests alter the configuration or the drop files, sometimes
 * move the working directory with InDirectory, and then call run() with optional node and
 * directory arguments. Failures before a character is chosen return 1, while forced returns to the
 * BBS end with 0. Messages written before the data directory is in use go to TAVREERR beside the
 * program. Further tests cover seeding of rolls, the Door32 line and the node number.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "door/account.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

TEST(Startup, LocalGameAsksNameThenColourThenShowsTitleAndQuits) {
  GameHarness h;
  // An empty name is asked again; the name is kept to 18 characters.
  h.term.keys("\r").keys("abcdefghijklmnopqrstu\r").keys("n").keys("q");
  EXPECT_EQ(h.run(), 0);
  // The 21 letters typed are cut to their first 18.
  EXPECT_EQ(h.game.call.user_name, "ABCDEFGHIJKLMNOPQR");
  auto s = h.local_screen();
  EXPECT_EQ(s->row(0), "              W e l c o m e  t o  T a v r e n o t h !   6.1-Alpha") << s->dump();
  EXPECT_EQ(s->row(6), "                        There is no ruler at this time.") << s->dump();
  EXPECT_EQ(s->row(17), "                         No current highest characters") << s->dump();
  EXPECT_NE(s->find(22, "Do you have a character to run (Q to quit)?"), -1) << s->dump();
  // 'n' declined colour and 'q' quit at the title, so the last screen is the title with the
  // farewell on row 23.
  EXPECT_NE(s->find(23, "Returning you to Reality..."), -1) << s->dump();
}

}  // namespace
}  // namespace tav::test

namespace tav::test {
namespace {

TEST(Startup, FailuresBeforeACharacterExitWithCodeOneAndALogLine) {
  struct Case {
    const char* what;
    std::function<void(GameHarness&)> arrange;
    std::vector<std::string> args;
    std::string logged;  // in the log beside the program; {DIR} is its directory
  };
  // Trailing separators are dropped from a named node directory: '/nonexistent/nodes///' is
  // reported as '/nonexistent/nodes' and 'afile/' as 'afile'.
  std::vector<Case> cases = {
      {"no config", [](GameHarness& h) { std::filesystem::remove(h.dir / "TAVRECFG"); }, {},
       "ERROR in opening config file ({DIR}/TAVRECFG: No such file or directory; running as "},
      {"missing node directory", [](GameHarness&) {}, {"1", "/nonexistent/nodes///"},
       "ERROR - Unable to locate directory '/nonexistent/nodes'\n\n"},
      {"node directory is a file", [](GameHarness& h) { write_bytes(h.dir / "afile", "x"); }, {"1", "afile/"},
       "ERROR - 'afile' is not a directory\n\n"},
      // Named before NODES.BBS, which the kind would need, is looked for.
      {"unknown BBS kind", [](GameHarness&) {}, {"3"},
       "Unknown error return from read_bbs_info (1): bbs_type '' in TAVRECFG is none of GTPOWER, WWIV, GAP, QBBS, "
       "WILDCAT, PCBOARD14, PCBOARD, RBBS15, RBBS16, MONITOR, DOOR32\n\n"},
  };
  for (const auto& c : cases) {
    GameHarness h;
    // The working directory becomes the program's own, so relative arguments such as 'afile/'
    // resolve inside the harness directory.
    InDirectory here(h.dir.path());
    c.arrange(h);
    EXPECT_EQ(h.run(c.args), 1) << c.what;
    std::string logged = c.logged;
    // {DIR} becomes the harness path, so the expected text holds wherever the temporary directory
    // is made.
    if (std::size_t at = logged.find("{DIR}"); at != std::string::npos) logged.replace(at, 5, h.dir.path());
    const std::string log = read_bytes(h.dir / "TAVREERR");
    // Each entry is a stamp line ending in the harness clock's fixed time, followed by the message
    // on the next line.
    EXPECT_NE(log.find(" / Thu Mar  5 14:03:07 2026\n" + logged), std::string::npos) << c.what << ": " << log;
    // Every one of these messages goes to TAVREERR beside the program, and the game's own error
    // log stays empty.
    EXPECT_EQ(h.error_log(), "") << c.what;
  }
}

TEST(Startup, ABadConfigurationIsRefusedInTheLogBesideTheProgram) {
  struct Case {
    const char* what;
    std::function<void(GameHarness&)> arrange;
    std::string logged;  // after "<directory>/TAVRECFG"
  };
  // cut(n) returns an arrange step that truncates the written configuration to n bytes or pads it
  // with zero bytes; the expected size is 276, so 100, 0 and 300 all fail.
  auto cut = [](std::size_t size) {
    return [size](GameHarness& h) {
      std::string bytes = read_bytes(h.dir / "TAVRECFG");
      bytes.resize(size, '\0');
      write_bytes(h.dir / "TAVRECFG", bytes);
    };
  };
  const std::vector<Case> cases = {
      {"cut short", cut(100), " holds 100 bytes instead of 276"},
      {"empty", cut(0), " holds 0 bytes instead of 276"},
      {"too long", cut(300), " holds 300 bytes instead of 276"},
      {"no data directory",
       [](GameHarness& h) {
         h.config.data_directory = "";
         h.write_config();
       },
       " names no data directory"},
  };
  // Recorded first, so the check after the loop only catches a root log made by these runs.
  const bool root_log_before = std::filesystem::exists("/TAVREERR");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameHarness h;
    TempDir elsewhere;  // the BBS starts the door from a directory of its own
    // With the working directory elsewhere, the log must still land beside the configuration, not
    // in the working directory, the data directory or the root.
    InDirectory here(elsewhere.path());
    c.arrange(h);
    h.term.keys("john\r");
    EXPECT_EQ(h.run({"1"}), 1);
    EXPECT_NE(read_bytes(h.dir / "TAVREERR")
                  .find(" / Thu Mar  5 14:03:07 2026\nERROR - The configuration file " + h.dir / "TAVRECFG" + c.logged +
                        "\n\n"),
              std::string::npos)
        << read_bytes(h.dir / "TAVREERR");
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "TAVREERR"));
    EXPECT_FALSE(std::filesystem::exists(h.data("TAVREERR")));
    // The failure is found before anything is written to either side of the call.
    EXPECT_EQ(h.term.remote_out + h.term.local_out, "") << "nothing is shown to anybody";
  }
  EXPECT_EQ(std::filesystem::exists("/TAVREERR"), root_log_before) << "nothing at the root of the file system";
}

// A relative data directory is taken from the working directory: started
// elsewhere, the log line says where it looked.
TEST(Startup, ARelativeDataDirectoryNotFoundNamesTheWorkingDirectory) {
  GameHarness h;
  h.config.data_directory = "data";
  h.write_config();
  TempDir elsewhere;
  InDirectory here(elsewhere.path());
  // A data directory that cannot be used is logged but the run still ends with 0.
  EXPECT_EQ(h.run(), 0);
  const std::string log = read_bytes(h.dir / "TAVREERR");
  EXPECT_NE(log.find("ERROR - The data directory cannot be used (data: No such file or directory; running as "),
            std::string::npos)
      << log;
  // current_path() is read while InDirectory is in effect, so it names the temporary working
  // directory.
  EXPECT_NE(log.find("), taken relative to the working directory " + std::filesystem::current_path().string() + "\n"),
            std::string::npos)
      << log;
}

TEST(Startup, ANodeNumberOutsideZeroTo32767IsRefused) {
  // '-7abc' would be out of range even if read only up to its letters, and 4294967297 wraps to 1
  // in 32 bits, so refusing it shows the number is not cut to that width.
  for (const char* node : {"-1", "-7abc", "40000", "4294967297"}) {
    GameHarness h(ScriptedTerminal::Side::Remote);
    h.term.keys("y");
    EXPECT_EQ(h.run({node}), 1) << node;
    const std::string log = read_bytes(h.dir / "TAVREERR");
    EXPECT_NE(log.find("ERROR - The node number '" + std::string(node) + "' is not a number from 0 to 32767"),
              std::string::npos)
        << log;
    // The caller waiting on the line is told, on a line of his own.
    EXPECT_EQ(h.term.remote_out, "\r\nBecause of an error, I am forced to return you to Reality...\r\n") << node;
  }
}

// What the statistics rows of a new Magic User show in a local game.
std::string rolled(GameHarness& h) {
  // Keys: name, 'n' for no colour, 'n' for no character to run, then '1' picks the class; rows 11
  // and 12 hold the rolled statistics.
  h.term.keys("john\r").keys("n").keys("n").keys("1");
  EXPECT_EQ(h.run(), 0);
  auto s = h.local_screen();
  return s->row(11) + "\n" + s->row(12);
}

TEST(Startup, EveryLocalGameIsSeededAfreshUnlessTheSeedIsFixed) {
  GameHarness first, second;
  // One millisecond apart is enough for the time-based seeds to differ.
  second.clock.advance_ms(1);
  const std::string a = rolled(first), b = rolled(second);
  EXPECT_NE(a.find("Strength:"), std::string::npos) << a;
  EXPECT_NE(a, b) << "two local games roll different characters";

  GameHarness fixed_first, fixed_second;
  // A day and 4321 ms later, the fixed seed must still give the same rolls, so the clock takes no
  // part in them.
  fixed_second.clock.advance_ms(86'400'000 + 4321);
  fixed_first.game.call.fixed_seed = fixed_second.game.call.fixed_seed = 77;  // TAVRENOTH_SEED=77
  EXPECT_EQ(rolled(fixed_first), rolled(fixed_second));
}

TEST(Startup, TheDorinfoMessagesNameTheFileAsItWasLookedFor) {
  struct Case {
    const char* node;
    std::string dorinfo;  // "" for none
    std::string logged;
  };
  // Eleven empty lines make a DORINFO file that is found but too short to read; the message counts
  // its lines.
  const std::string eleven_lines(11, '\n');
  // As the cases show, node 12 looks for DORINFOC.DEF and node 3 for DORINFO3.DEF, while node 36
  // has no letter at all.
  const Case cases[] = {
      {"12", "", "ERROR - Unable to find DORINFOC.DEF file."},
      {"12", eleven_lines, "ERROR - Unable to read DORINFOC.DEF file. ({DIR}/DORINFOC.DEF: it has 11 lines; running as "},
      {"3", "", "ERROR - Unable to find DORINFO3.DEF file."},
      {"36", "", "ERROR - Unable to find DORINFOx.DEF (node 36 has no DORINFO letter) file."},
  };
  for (const Case& c : cases) {
    GameHarness h(ScriptedTerminal::Side::Remote);
    h.config.bbs_type = "QBBS";
    h.write_config();
    // Forty lines give nodes up to 39 an entry in NODES.BBS, so the DORINFO lookup is what fails
    // for node 36.
    write_bytes(h.dir / "NODES.BBS", [] {
      std::string nodes;
      for (int i = 0; i < 40; ++i) nodes += "COM1\r\n";
      return nodes;
    }());
    if (!c.dorinfo.empty()) write_bytes(h.dir / "DORINFOC.DEF", c.dorinfo);
    EXPECT_EQ(h.run({c.node}), 0) << "the forced return is an orderly end";
    // Logged beside the program: the data directory is not in use yet.
    const std::string log = read_bytes(h.dir / "TAVREERR");
    std::string logged = c.logged;
    if (std::size_t at = logged.find("{DIR}"); at != std::string::npos) logged.replace(at, 5, h.dir.path());
    // The leading newline ties the message to the start of its line, right after the stamp.
    EXPECT_NE(log.find("\n" + logged), std::string::npos) << log;
  }
}

TEST(Startup, TheLineOfADoor32Call) {
  struct Case {
    const char* comm_type;
    const char* handle;
    bool remote;
    bool logged;  // that the handle cannot be used
  };
  const Case cases[] = {
      {"2", "-1", true, false},  // the usual way to say "standard I/O"
      {"2", "0", true, false},   // standard input itself
      {"2", "7", true, true},    // nothing usable at 7 here
      {"2", "socket", true, true},
      {"0", "0", false, false},  // the sysop at the BBS's console
      {"0", "7", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("comm type ") + c.comm_type + ", handle " + c.handle);
    GameHarness h(ScriptedTerminal::Side::Remote);
    h.config.bbs_type = "DOOR32";
    h.write_config();
    // The comm type is the first line and the handle the second; type 0 makes the call local
    // whatever the handle, and for type 2 only handles naming standard I/O pass without a log
    // line.
    write_bytes(h.dir / "DOOR32.SYS", std::string(c.comm_type) + "\r\n" + c.handle +
                                          "\r\n38400\r\nTest BBS\r\n1\r\nAnn Smith\r\nAnn\r\n100\r\n45\r\n1\r\n1\r\n");
    EXPECT_EQ(h.run({"1"}), 0);
    EXPECT_EQ(h.door.session.remote(), c.remote);
    // A local call uses the console as its line, a remote one does not.
    EXPECT_EQ(h.term.line_is_console, !c.remote) << "a local call's console is the line";
    EXPECT_EQ(h.error_log().find("DOOR32.SYS hands over the connection '" + std::string(c.handle) +
                                 "', which is not a connected socket; the caller's line is standard input and output") !=
                  std::string::npos,
              c.logged)
        << h.error_log();
  }
}

// The command line's node is the call's (its console socket, its reports);
// a drop file that names another is logged once.
TEST(Startup, ADropFileNamingAnotherNodeIsLoggedAndTheCommandLinesNodeKept) {
  GameHarness h(ScriptedTerminal::Side::Remote);
  h.config.bbs_type = "DOOR32";
  h.write_config();
  // The last line names node 3, while the command line passes 1.
  write_bytes(h.dir / "DOOR32.SYS", "2\r\n-1\r\n38400\r\nTest BBS\r\n1\r\nAnn Smith\r\nAnn\r\n100\r\n45\r\n1\r\n3\r\n");
  h.term.keys("y").keys("q");
  EXPECT_EQ(h.run({"1"}), 0);
  EXPECT_EQ(h.game.call.node_number, 1);
  EXPECT_EQ(h.door.session.node_number, 1);
  const std::string logged = "The drop file names node 3 but the command line names node 1; the call is node 1";
  const std::string log = h.error_log();
  ASSERT_NE(log.find(logged), std::string::npos) << log;
  // A second search, starting just past the first match, must find nothing.
  EXPECT_EQ(log.find(logged, log.find(logged) + 1), std::string::npos) << "once: " << log;
}

TEST(Startup, MissingOrShortMonsterFileSendsTheCallerBackInOrder) {
  for (bool missing : {true, false}) {
    GameHarness h;
    if (missing)
      std::filesystem::remove(h.data("MONSTERS"));
    else
      write_bytes(h.data("MONSTERS"), std::string(4950, '\0'));
    h.term.keys("john\r");
    EXPECT_EQ(h.run(), 0);
    auto s = h.local_screen();
    // Both cases show the same apology, so the caller cannot tell a missing file from a short one.
    EXPECT_EQ(s->row(10), " I'm sorry, but the monster file is missing and the game is not much fun") << s->dump();
    EXPECT_EQ(s->row(11), "to play without.  I will send a message to the wizard to notify him of");
    EXPECT_EQ(s->row(22), "Because of an error, I am forced to return you to Reality...");
    std::string log = h.error_log();
    EXPECT_NE(log.find(missing ? "You forgot to put the monster file with the other data files (" +
                                     h.data("MONSTERS") + ": No such file or directory; running as "
                               : "4950 bytes"),
              std::string::npos)
        << log;
  }
}

TEST(Startup, MissingCharacterFileIsUnrecoverable) {
  GameHarness h;
  std::filesystem::remove(h.data("CHARACS"));
  h.term.keys("john\r");
  EXPECT_EQ(h.run(), 0);
  std::string log = h.error_log();
  // The -3 in the message is the reader's return code, followed by the system's reason.
  EXPECT_NE(log.find("An unrecoverable error has occured reading " + h.data("CHARACS") + ". (-3) (" +
                     h.data("CHARACS") + ": No such file or directory; running as "),
            std::string::npos)
      << log;
  // The character file is read after the name, so the caller sees the forced return.
  EXPECT_EQ(h.local_screen()->row(22), "Because of an error, I am forced to return you to Reality...");
}

TEST(Startup, DataDirectoryEndingInASeparatorStillWorks) {
  GameHarness h;
  // A trailing separator is kept as it stands, so joined paths carry a doubled separator, which
  // the file system accepts.
  h.config.data_directory += "/";
  h.write_config();
  h.term.keys("john\r").keys("n").keys("q");
  EXPECT_EQ(h.run(), 0);
  EXPECT_EQ(h.game.call.paths[kCharacters], h.dir / "data" + "//CHARACS");
}

}  // namespace
}  // namespace tav::test
