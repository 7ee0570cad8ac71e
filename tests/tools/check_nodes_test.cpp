// The check beside a game in play: real door processes hold their locks on
// the data files while tavrenoth-setup --check probes the directory and
// reads every file; the files of a game played and killed are sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "admin/data_check.h"
#include "state/character_record.h"
#include "support/game_fixture.h"
#include "support/nodes.h"

namespace tav {
namespace {

using test::Node;
using test::read_bytes;

// The checker's findings, one line each ("" when there are none).
std::string findings_in(const std::string& data) {
  std::string text;
  for (const DataFinding& f : check_data_files(data)) text += finding_text(f) + "\n";
  return text;
}

TEST(CheckBesideNodes, ADirectoryInPlayIsFitAndLeftAsItWas) {
  test::TempDir tmp;
  const std::string game = tmp / "game";
  test::make_node_game(game, 2);
  std::vector<CharacterRecord> characters;
  for (const char* name : {"THORIN", "BALIN"}) {
    CharacterRecord c = test::make_character(name, 3);
    c.password = "PW";
    c.x = 40;
    c.y = name[0] == 'T' ? 40 : 41;  // apart, or they would fight
    characters.push_back(c);
  }
  test::put_node_characters(game, characters);

  Node one(game, 1), two(game, 2);
  for (auto [node, name] : {std::pair{&one, "thorin"}, std::pair{&two, "balin"}}) {
    ASSERT_TRUE(node->expect("Do you want color?")) << node->seen();
    node->type("n");
    node->enter(name, "pw");
    ASSERT_TRUE(node->reach_prompt()) << node->seen();
  }
  one.kill_outright();  // its status stays "In Game" on file, with nobody behind it

  const std::string data = game + "/data/";
  const std::string before = read_bytes(data + "CHARACS");
  const std::string out = tmp / "out.txt";
  const std::string command =
      "'" + test::binary_dir() + "/tools/tavrenoth-setup' '" + game + "' --check >'" + out + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << read_bytes(out);
  EXPECT_NE(read_bytes(out).find(" is fit for the game.\n"), std::string::npos) << read_bytes(out);
  EXPECT_EQ(read_bytes(data + "CHARACS"), before);
  EXPECT_EQ(findings_in(data), "");
  EXPECT_EQ(two.quit(), 0);
  EXPECT_EQ(findings_in(data), "");
}

}  // namespace
}  // namespace tav
