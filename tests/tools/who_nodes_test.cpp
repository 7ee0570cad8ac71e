// Who plays where, asked of real door processes on pseudo-terminals: every
// live copy answers on its status channel with its character, place and
// what it is doing; a killed copy is gone, a stopped one is "not answering"
// within the time limit; nobody's call or attached sysop is disturbed.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>

#include "character/character_file.h"
#include "door/sysop_console.h"
#include "state/character_record.h"
#include "support/game_fixture.h"
#include "support/json.h"
#include "support/nodes.h"

namespace tav {
namespace {

using test::Node;
using test::read_bytes;

const std::string kFast = "./tavrenoth-fast";

struct ToolRun {
  int status;
  std::string output;
  double seconds;
};

class WhoNodes : public ::testing::Test {
 protected:
  ToolRun setup(const std::vector<std::string>& args) {
    std::string command = "'" + test::binary_dir() + "/tools/tavrenoth-setup'";
    for (const auto& a : args) command += " '" + a + "'";
    const std::string out = tmp / "out.txt", rc = tmp / "rc.txt";
    command += " >'" + out + "' 2>&1; echo $? >'" + rc + "'";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot run " + command);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {std::stoi(read_bytes(rc)), read_bytes(out), seconds};
  }

  static CharacterRecord character(const char* name, int x, int y, int quickness = 20) {
    CharacterRecord c = test::make_character(name, 3);
    c.password = "PW";
    c.x = x;
    c.y = y;
    c.quickness = static_cast<std::uint16_t>(quickness);
    c.strength = 30;
    c.energy = c.max_energy = 500;
    return c;
  }

  std::unique_ptr<Node> enter(int number, const std::string& name, const std::vector<std::string>& env = {}) {
    auto n = std::make_unique<Node>(game, number, kFast, env);
    if (number == 0) {
      EXPECT_TRUE(n->expect("Enter your user name: ")) << n->seen();
      n->type("LOCAL SYSOP\r");
    }
    EXPECT_TRUE(n->expect("Do you want color?")) << n->seen();
    n->type("n");
    n->enter(name, "pw");
    return n;
  }

  test::TempDir tmp;
  std::string game = tmp / "game";
};


// Everything the console sends within `ms`; "" when it sent nothing, and
// "<closed>" once the node closed it.
std::string console_bytes(int fd, int ms) {
  std::string got;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, ms) > 0) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return got + "<closed>";
    got.append(buffer, static_cast<std::size_t>(n));
    ms = 50;
  }
  return got;
}

TEST_F(WhoNodes, EveryLiveCopyAnswersWithWhatItDoes) {
  test::make_node_game(game, 6);
  test::put_node_characters(game, {character("AMY", 10, 20), character("BOB", 40, 40), character("CAL", 40, 40, 10),
                                   character("DAN", 100, 5), character("EVE", -30, 7), character("FAY", 3, 3),
                                   character("GUS", 200, 200)});
  auto amy = enter(1, "amy");
  ASSERT_TRUE(amy->reach_prompt()) << amy->seen();
  auto bob = enter(2, "bob");
  ASSERT_TRUE(bob->reach_prompt()) << bob->seen();
  auto cal = enter(3, "cal");
  ASSERT_TRUE(cal->expect("Waiting for a response...")) << cal->seen();
  bob->type(" ");  // BOB's next key: his scan meets CAL
  ASSERT_TRUE(bob->expect("ight  ")) << bob->seen();
  ASSERT_TRUE(cal->expect("Preparing for battle!")) << cal->seen();
  auto dan = enter(4, "dan");
  ASSERT_TRUE(dan->reach_prompt()) << dan->seen();
  auto eve = enter(5, "eve");
  ASSERT_TRUE(eve->reach_prompt()) << eve->seen();
  auto gus = enter(6, "gus", {"TAVRENOTH_SEED=7"});
  ASSERT_TRUE(gus->reach_prompt()) << gus->seen();
  // GUS calls a monster until one stands to fight: the other nodes' turns
  // shift the draws, so a called monster may run away first.
  for (int call = 0; call < 10 && gus->count("kirmish") == 0; ++call) {
    const int gone = gus->count("You just ");  // saw it running away, or subdued it
    gus->type("f");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gus->count("kirmish") == 0 && gus->count("You just ") == gone &&
           std::chrono::steady_clock::now() < deadline)
      gus->read_some(50);
    if (gus->count("kirmish") == 0) {
      ASSERT_TRUE(gus->reach_prompt()) << gus->seen();
    }
  }
  ASSERT_GT(gus->count("kirmish"), 0) << gus->seen();
  auto fay = enter(0, "fay");
  ASSERT_TRUE(fay->reach_prompt()) << fay->seen();

  dan->kill_outright();
  kill(eve->pid(), SIGSTOP);
  // A sysop watches AMY's call meanwhile.
  const int sysop = test::connect_unix_socket(sysop_console_path(game + "/data", 1));
  ASSERT_GE(sysop, 0);
  EXPECT_NE(console_bytes(sysop, 500), "");  // the console's first picture
  amy->read_some(100);
  const std::string amy_screen = amy->screen()->dump();

  const ToolRun who = setup({game, "--who"});
  ASSERT_EQ(who.status, 0) << who.output;
  // The stopped copy is given its second, and the list does not hang on it.
  EXPECT_LT(who.seconds, 10.0);
  const ToolRun json = setup({game, "--who", "--json"});
  ASSERT_EQ(json.status, 0) << json.output;
  // The sysop's client lists the same and asks for a node (none picked).
  const std::string listed = tmp / "listed.txt";
  ASSERT_EQ(std::system(("echo | '" + test::binary_dir() + "/tools/tavrenoth-sysop' --list '" + game + "' >'" +
                         listed + "' 2>&1")
                            .c_str()),
            0);
  EXPECT_NE(read_bytes(listed).find("Attach to node (Enter for none): "), std::string::npos) << read_bytes(listed);
  kill(eve->pid(), SIGCONT);

  // A status channel is a socket file alone: no lock file beside it, which
  // every call would leave behind in the data directory.
  for (const auto& entry : std::filesystem::directory_iterator(game + "/data"))
    EXPECT_FALSE(entry.path().filename().string().starts_with("STATUS") && entry.path().extension() == ".LCK")
        << entry.path();

  // The table: one line per live copy.
  auto line_of = [&](const std::string& name) {
    const std::size_t at = who.output.find(" " + name + " ");
    if (at == std::string::npos) return std::string();
    const std::size_t start = who.output.rfind('\n', at) + 1;
    return who.output.substr(start, who.output.find('\n', at) - start);
  };
  EXPECT_EQ(line_of("DAN"), "") << who.output;
  EXPECT_NE(line_of("AMY").find("at the prompt"), std::string::npos) << who.output;
  EXPECT_NE(line_of("AMY").find("(10,20)"), std::string::npos) << who.output;
  EXPECT_EQ(line_of("AMY").substr(0, 2), "1 ") << who.output;
  EXPECT_NE(line_of("BOB").find("fighting another player"), std::string::npos) << who.output;
  EXPECT_NE(line_of("CAL").find("fighting another player"), std::string::npos) << who.output;
  EXPECT_NE(line_of("GUS").find("in battle with a monster"), std::string::npos) << who.output;
  EXPECT_EQ(line_of("FAY").substr(0, 6), "local ") << who.output;
  EXPECT_NE(line_of("FAY").find("LOCAL SYSOP"), std::string::npos) << who.output;
  EXPECT_NE(who.output.find("(process " + std::to_string(eve->pid()) + ") not answering"), std::string::npos)
      << who.output;
  for (const char* name : {" AMY ", " BOB ", " CAL ", " GUS ", " FAY "})
    EXPECT_NE(read_bytes(listed).find(name), std::string::npos) << name << read_bytes(listed);

  // The same as JSON.
  std::string error;
  const auto list = test::parse_json(json.output, &error);
  ASSERT_TRUE(list) << error << json.output;
  std::map<std::string, const test::Json*> by_name;
  int not_answering = 0;
  for (const test::Json& copy : list->array()) {
    if (!copy["answering"].boolean()) {
      ++not_answering;
      EXPECT_EQ(copy["pid"].number(), eve->pid());
      continue;
    }
    by_name[copy["character"].text()] = &copy;
  }
  EXPECT_EQ(not_answering, 1);
  ASSERT_EQ(by_name.size(), 5u) << json.output;
  const test::Json& a = *by_name.at("AMY");
  EXPECT_EQ(a["node"].number(), 1);
  EXPECT_EQ(a["user"].text(), "ANN SMITH");
  EXPECT_EQ(a["level"].number(), 3);
  EXPECT_EQ(a["x"].number(), 10);
  EXPECT_EQ(a["y"].number(), 20);
  EXPECT_FALSE(a["place"].text().empty());
  EXPECT_GE(a["idle_seconds"].number(), 0);
  EXPECT_EQ(a["doing"].text(), "at the prompt");
  EXPECT_EQ((*by_name.at("FAY"))["node"].text(), "local");
  EXPECT_EQ((*by_name.at("GUS"))["doing"].text(), "in battle with a monster");

  // Nobody was disturbed: AMY's screen is as it was, her sysop still
  // attached (nothing sent to him meanwhile), and her call goes on.
  amy->read_some(100);
  EXPECT_EQ(amy->screen()->dump(), amy_screen);
  const std::string to_sysop = console_bytes(sysop, 100);
  EXPECT_EQ(to_sysop.find("<closed>"), std::string::npos);
  amy->type("8");
  EXPECT_TRUE(amy->reach_prompt()) << amy->seen();
  EXPECT_EQ(console_bytes(sysop, 300).find("<closed>"), std::string::npos) << "the sysop is still attached";
  close(sysop);
  // Her step may have met anything the world holds; the call is ended by a
  // hang-up, which ends it at any question.
  amy->hang_up();
}

TEST_F(WhoNodes, NobodyPlaying) {
  test::make_node_game(game, 1);
  const ToolRun who = setup({game, "--who"});
  EXPECT_EQ(who.status, 0);
  EXPECT_EQ(who.output, "Nobody is playing.\n");
  EXPECT_EQ(setup({game, "--who", "--json"}).output, "[]\n");
}

}  // namespace
}  // namespace tav
