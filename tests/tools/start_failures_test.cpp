// Real door processes that cannot start a call: the caller is told so on a
// line of his own, and the sysop finds the path and the system's reason in
// the log beside the configuration. And two calls on one node number: the
// first keeps its sysop console.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "door/account.h"
#include "support/game_fixture.h"
#include "support/nodes.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFast = "./tavrenoth-fast";
constexpr const char* kForced = "Because of an error, I am forced to return you to Reality...";
constexpr const char* kFarewell = "Returning you to Reality...";

void set(const std::string& game, const std::string& assignment) {
  const std::string command =
      "'" + binary_dir() + "/tools/tavrenoth-setup' '" + game + "' --set '" + assignment + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// The row where `text` starts at column 0, −1 when it stands nowhere so.
int row_starting(const VtermScreen& s, const std::string& text) {
  for (int r = 0; r < 24; ++r)
    if (s.row(r).rfind(text, 0) == 0) return r;
  return -1;
}

// A game directory whose door fails to start. A permission binds only an
// account other than root: run as root, the door runs as "nobody", with the
// game directory and its configuration its own (the data directory stays
// root's, mode 0700), so that its log can be written beside the program.
struct FailingGame {
  // `arrange` breaks the game directory, as root when the tests run as root.
  explicit FailingGame(const std::function<void(const std::string& game)>& arrange = {}) {
    make_node_game(game, 1);
    if (arrange) arrange(game);
    if (geteuid() != 0) return;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || chmod(tmp.path().c_str(), 0711) != 0)
      throw std::runtime_error("cannot give the game directory to nobody");
    for (const std::string& path : {game, game + "/TAVRECFG"})
      if (chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
        throw std::runtime_error("cannot give " + path + " to nobody");
    as = static_cast<int>(nobody->pw_uid);
  }
  std::string start_log() const { return read_bytes(game + "/TAVREERR"); }
  // The door's exit code once it has ended (−1 when it did not end).
  static int exit_code(Node& node) {
    if (!node.wait_for_end()) return -1;
    int status = -1;
    node.ended(&status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempDir tmp;
  std::string game = tmp / "game";
  int as = -1;  // the door's account, when not the test's own
};

TEST(StartFailures, EachFailureTellsTheCallerOnALineOfItsOwnAndLogsThePathAndTheReason) {
  struct Case {
    const char* what;
    std::function<void(const std::string& game)> arrange;
    std::string logged;  // the log beside TAVRECFG holds this, after the game directory
  };
  const std::vector<Case> cases = {
      {"a missing data directory", [](const std::string& game) { fs::rename(game + "/data", game + "/moved"); },
       "ERROR - The data directory cannot be used ({GAME}/data: No such file or directory; running as "},
      // As root the door runs as nobody, whom the data directory shuts out.
      {"an unwritable data directory", [](const std::string& game) { chmod((game + "/data").c_str(), 0500); },
       "ERROR - The data directory cannot be used ({GAME}/data: Permission denied; running as "},
      {"a missing NODES.BBS", [](const std::string& game) { fs::remove(game + "/NODES.BBS"); },
       "Could not find file NODES.BBS ({GAME}/NODES.BBS: No such file or directory; running as "},
      {"a missing DOOR32.SYS", [](const std::string& game) { set(game, "bbs_type=DOOR32"); },
       "ERROR - Unable to find DOOR32.SYS file. ({GAME}/DOOR32.SYS: No such file or directory; running as "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FailingGame g(c.arrange);
    Node node(g.game, 1, kFast, {}, {}, g.as);
    ASSERT_TRUE(node.expect(kFarewell)) << node.seen();
    EXPECT_EQ(FailingGame::exit_code(node), 0);
    auto s = node.screen();
    const int forced = row_starting(*s, kForced);
    ASSERT_GE(forced, 0) << s->dump();
    EXPECT_EQ(s->row(forced), kForced) << "the text alone on its line\n" << s->dump();
    EXPECT_EQ(row_starting(*s, kFarewell), forced + 1) << s->dump();
    std::string logged = c.logged;
    logged.replace(logged.find("{GAME}"), 6, g.game);
    EXPECT_NE(g.start_log().find(logged), std::string::npos) << g.start_log();
  }
}

// The caller whose connection DOOR32.SYS hands over is told on it, and
// nothing goes to standard output: whether the call fails after the drop file
// or on what it holds.
TEST(StartFailures, TheForcedReturnGoesToTheSocketThatDoor32SysHandsOver) {
  struct Case {
    const char* what;
    std::string names;  // lines 6 and 7 of DOOR32.SYS
    bool data_moved;
    std::string logged;  // the log beside TAVRECFG ends with this line
  };
  const Case cases[] = {
      {"a missing data directory", "Ann Smith\r\nAnn", true, "ERROR - The data directory cannot be used ("},
      // Its lines are not the fault: no file is named.
      {"a name with nothing printable", "\x01\x02\r\n\x1b", false,
       "ERROR - The drop file gives no user name in printable characters.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FailingGame g([&c](const std::string& game) {
      set(game, "bbs_type=DOOR32");
      write_bytes(game + "/node1/DOOR32.SYS",
                  "2\r\n5\r\n38400\r\nTest BBS\r\n1\r\n" + c.names + "\r\n100\r\n45\r\n1\r\n1\r\n");
      if (c.data_moved) fs::rename(game + "/data", game + "/moved");
    });
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    const std::string node_dir = g.game + "/node1";
    int pty = -1;
    const pid_t pid = forkpty(&pty, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The BBS's connection as descriptor 5, as DOOR32.SYS says.
      if (dup2(sockets[0], 5) != 5) _exit(125);
      close_range(6, ~0U, 0);
      if (g.as >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(g.as)) != 0 ||
                        setuid(static_cast<uid_t>(g.as)) != 0))
        _exit(126);
      if (chdir(g.game.c_str()) != 0) _exit(127);
      execl(kFast, kFast, "1", node_dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(sockets[0]);
    std::string caller, standard_output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (caller.find(kFarewell) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p[2] = {{sockets[1], POLLIN, 0}, {pty, POLLIN, 0}};
      if (poll(p, 2, 200) <= 0) continue;
      char buf[4096];
      for (int i = 0; i < 2; ++i) {
        if (!p[i].revents) continue;
        const ssize_t n = read(p[i].fd, buf, sizeof buf);
        if (n > 0) (i == 0 ? caller : standard_output).append(buf, static_cast<std::size_t>(n));
      }
    }
    int status = -1;
    waitpid(pid, &status, 0);
    close(sockets[1]);
    close(pty);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    VtermScreen s(24, 80);
    s.feed(caller);
    const int forced = row_starting(s, kForced);
    ASSERT_GE(forced, 0) << s.dump();
    EXPECT_EQ(row_starting(s, kFarewell), forced + 1) << s.dump();
    EXPECT_EQ(standard_output.find("Reality"), std::string::npos) << standard_output;
    const std::string log = g.start_log();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find("DOOR32.SYS:"), std::string::npos) << log;
  }
}

TEST(StartFailures, AConfigurationTheGameCannotReadEndsWithCode1AndALogLine) {
  FailingGame g;
  // Mode 000: no account but root reads it, and the door is not root.
  ASSERT_EQ(chmod((g.game + "/TAVRECFG").c_str(), 0), 0);
  Node node(g.game, 1, kFast, {}, {}, g.as);
  EXPECT_EQ(FailingGame::exit_code(node), 1);
  EXPECT_EQ(node.seen().find("Reality"), std::string::npos) << "nothing to the caller: " << node.seen();
  const std::string account = g.as >= 0 ? "nobody" : running_account();
  EXPECT_NE(g.start_log().find("ERROR in opening config file (./TAVRECFG: Permission denied; running as " + account +
                             ")"),
            std::string::npos)
      << g.start_log();
}

// A FIFO where the configuration or the start-up log should be (planted by
// another account) holds nothing up: the configuration is refused at once,
// and a failure the log cannot take still ends the call.
TEST(StartFailures, AFifoAsTheConfigurationOrTheStartUpLogHoldsNothingUp) {
  auto fifo = [](const std::string& path) {
    fs::remove(path);
    if (mkfifo(path.c_str(), 0666) != 0 || chmod(path.c_str(), 0666) != 0)
      throw std::runtime_error("cannot make the FIFO " + path);
  };
  {
    FailingGame g([&](const std::string& game) { fifo(game + "/TAVRECFG"); });
    Node node(g.game, 1, kFast, {}, {}, g.as);
    EXPECT_EQ(FailingGame::exit_code(node), 1);
    EXPECT_NE(g.start_log().find("ERROR in opening config file (./TAVRECFG: not a regular file; running as "),
              std::string::npos)
        << g.start_log();
  }
  {
    FailingGame g([&](const std::string& game) {
      fifo(game + "/TAVREERR");
      fs::rename(game + "/data", game + "/moved");
    });
    Node node(g.game, 1, kFast, {}, {}, g.as);
    EXPECT_TRUE(node.expect(kFarewell)) << node.seen();
    EXPECT_EQ(FailingGame::exit_code(node), 0);
  }
}

TEST(StartFailures, AnUnknownBbsKindIsNamedBeforeAnyFileIsLookedFor) {
  FailingGame g;
  fs::remove(g.game + "/NODES.BBS");
  // Written straight into the configuration, as an older setup could have.
  std::string config = read_bytes(g.game + "/TAVRECFG");
  const std::size_t at = 183;  // bbs_type: 11 bytes
  config.replace(at, 11, std::string("SYNCHRONET\0", 11));
  write_bytes(g.game + "/TAVRECFG", config);
  Node node(g.game, 1, kFast, {}, {}, g.as);
  EXPECT_EQ(FailingGame::exit_code(node), 1);
  EXPECT_EQ(node.screen()->row(1), kForced) << node.screen()->dump();
  EXPECT_NE(g.start_log().find("Unknown error return from read_bbs_info (1): bbs_type 'SYNCHRONET' in TAVRECFG is "
                             "none of GTPOWER, WWIV, GAP,"),
            std::string::npos)
      << g.start_log();
  EXPECT_EQ(g.start_log().find("NODES.BBS"), std::string::npos) << g.start_log();
}

// A client of the node's console: the door greets it with the caller's
// screen as it stands.
std::string console_picture(const std::string& path) {
  const int fd = connect_unix_socket(path);
  if (fd < 0) return "no console: " + std::string(std::strerror(errno));
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.find("Do you") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return seen;
}

TEST(TwoCallsOnOneNode, TheFirstKeepsItsSysopConsoleDuringAndAfterTheSecond) {
  TempDir tmp;
  const std::string game = tmp / "game";
  make_node_game(game, 1);
  const std::string socket_path = game + "/data/SYSOP1.SCK";
  Node first(game, 1, kFast);
  ASSERT_TRUE(first.expect("Do you want color?")) << first.seen();
  first.type("y");
  ASSERT_TRUE(first.expect("Do you have a character to run")) << first.seen();
  EXPECT_NE(console_picture(socket_path).find("Do you have a character to run"), std::string::npos);

  {
    // The second call stops at its first question, unlike the first.
    Node second(game, 1, kFast);
    ASSERT_TRUE(second.expect("Do you want color?")) << second.seen();
    const std::string picture = console_picture(socket_path);
    EXPECT_NE(picture.find("Do you have a character to run"), std::string::npos) << "the first call's: " << picture;
    EXPECT_EQ(picture.find("Do you want color?"), std::string::npos) << picture;
    EXPECT_NE(read_bytes(game + "/data/TAVREERR")
                  .find("No sysop console for this call on node 1: another copy is listening at " + socket_path),
              std::string::npos)
        << read_bytes(game + "/data/TAVREERR");
    second.hang_up();
  }
  EXPECT_NE(console_picture(socket_path).find("Do you have a character to run"), std::string::npos)
      << "the first call's console after the second call";
  first.hang_up();
  EXPECT_FALSE(fs::exists(socket_path)) << "the first call takes its socket away at its end";
}

}  // namespace
}  // namespace tav::test
