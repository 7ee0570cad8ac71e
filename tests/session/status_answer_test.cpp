// What a copy answers on its status channel while its caller is in each
// part of the game: the line is taken while the game waits there for a key.
#include "session/status_answer.h"

#include <gtest/gtest.h>

#include <functional>

#include "admin/examine_menu.h"
#include "fortune/trading_post.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

constexpr LocalKey kEscape{27, 1};

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t')
      out.emplace_back();
    else if (c != '\n')
      out.back() += c;
  }
  return out;
}

TEST(StatusAnswer, TellsWhatTheCallIsDoingWhereItWaits) {
  struct Case {
    const char* doing;
    ScriptedTerminal::Side keys_from;
    std::function<void(GameHarness&, std::function<void()> ask)> run;
  };
  const Case cases[] = {
      {"at the trading post", ScriptedTerminal::Side::Local,
       [](GameHarness& h, std::function<void()> ask) {
         h.term.then(ask).keys("L");
         trading_post(h.game, h.game.play.record);
       }},
      {"in the wizard's editor", ScriptedTerminal::Side::Local,
       [](GameHarness& h, std::function<void()> ask) {
         h.game.call.wizard_mode = true;
         h.term.then(ask).keys("\r");
         examine_menu(h.game);
       }},
      {"chatting with the sysop", ScriptedTerminal::Side::Remote,
       [](GameHarness& h, std::function<void()> ask) {
         h.door.session.comm_port = 1;
         h.door.session.logoff_time = 86000;
         h.term.local_key({0, scan::F10}).then(ask).local_key(kEscape).keys("x");
         h.door.wait_key();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doing);
    GameHarness h(c.keys_from);
    CharacterRecord walker = make_character("WALKER\x1b", 12, 2);
    walker.x = walker.y = 400;  // a trading post
    walker.status = kStatusInGame;
    h.put_characters({walker});
    h.open_character_file();
    h.game.call.node_number = 3;
    h.game.call.user_name = "ANN\tSMITH";
    h.game.play.character_index = 0;
    h.game.play.record = walker;
    h.game.play.doing = Doing::Prompt;
    std::string asked;
    c.run(h, [&] { asked = status_line(h.game, 61'900); });
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), '\n');
    const std::vector<std::string> f = fields(asked);
    ASSERT_EQ(f.size(), 9u) << asked;
    EXPECT_EQ(f[0], "3");
    EXPECT_EQ(f[1], "ANNSMITH") << "no tab of a name splits the fields";
    EXPECT_EQ(f[2], "WALKER");
    EXPECT_EQ(f[3], "12");
    EXPECT_FALSE(f[4].empty());
    EXPECT_EQ(f[5], "400");
    EXPECT_EQ(f[6], "400");
    EXPECT_EQ(f[7], "61");
    EXPECT_EQ(f[8], c.doing);
    // Once out of there, the call is back at its prompt.
    EXPECT_EQ(fields(status_line(h.game, 0))[8], "at the prompt");
  }

  // Before a character is chosen, and in a local game.
  GameHarness h;
  h.game.call.user_name = "SYSOP";
  EXPECT_EQ(status_line(h.game, 0), "local\tSYSOP\t\t\t\t\t\t0\tentering the game\n");
}

}  // namespace
}  // namespace tav::test
