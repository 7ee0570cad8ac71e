// The scores for the web: what a JSON parser reads from the file, in the
// bulletin's order, with awkward names and a NaN experience; written after
// a game and after a final death whatever the bulletin settings, where the
// sysop looks for it.
#include "admin/scores_json.h"

#include <sys/stat.h>

#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "admin/bulletins.h"
#include "support/game_fixture.h"
#include "support/json.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;

// Checks the JSON scores file. scores_json_text turns a ScoresInput, built here from character
// records and a scoreboard, into text the test's JSON parser must read. Characters must come in
// bulletin_order's order, with names made printable and a NaN experience written as null. No
// password may appear, and logins appear only when show_logins is set. The parameterised test runs
// whole calls that end in a quit or a final death, with bulletins on and off, and finds the file
// beside the bulletin or in the data directory with mode 0644.
CharacterRecord character(std::string name, int type, double experience, int level = 5) {
  CharacterRecord c = make_character(std::move(name), level, type, "SECRETPW");
  c.experience = experience;
  c.login = "LOGIN OF " + c.name;
  return c;
}

// On a parse error the failure is recorded together with the text, and an empty object comes back
// instead of value() throwing.
Json parsed(const std::string& text) {
  std::string error;
  std::optional<Json> json = parse_json(text, &error);
  if (!json) ADD_FAILURE() << error << "\n" << text;
  return json.value_or(Json{JsonObject{}});
}

std::vector<std::string> names_of(const Json& list) {
  std::vector<std::string> names;
  for (const Json& c : list.array()) names.push_back(c["name"].text());
  return names;
}

TEST(ScoresJson, EveryCharacterInTheBulletinsOrderParsed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<CharacterRecord> file = {
      character("PIPPIN", 5, nan),      character("SAY \"HI\" \\O/", 3, 500.25), character("ELROND", 23, 7),
      character("GANDALF", 99, 9),      character("<null>", 5, 5000),            character("ARAGORN", 12, 2, 40),
      character("SAM\x1b[2J", 5, 900), character("SARUMAN", 90, 100),
  };
  // Only THORIN reaches hall_of_fame_min_level 50; BILBO, at 49, is left out of the Hall of Fame.
  const std::vector<ScoreRecord> scores = {{"BILBO", "BAGGINS", 49, 5}, {"THORIN", "OAK\"EN", 50, 14}};
  ScoresInput in;
  in.characters = &file;
  // in_play is indexed by record position: slot 1, the quoted name, is in play and the rest are
  // not.
  in.in_play = {false, true};
  in.scoreboard = &scores;
  in.last_death = "BOROMIR, level 9, killed by an orc";
  in.made_epoch = 1772719387;
  in.made_local = LocalTime{2026, 2, 5, 4, 63, 14, 3, 7};
  in.hall_of_fame_min_level = 50;

  for (bool logins : {false, true}) {
    SCOPED_TRACE(logins);
    in.show_logins = logins;
    const std::string text = scores_json_text(in);
    EXPECT_EQ(text.find("SECRETPW"), std::string::npos) << "no password";
    // Every byte must be printable ASCII or a newline, so the quotes and backslash must come out
    // escaped and the escape byte dropped.
    for (char c : text) EXPECT_TRUE(c == '\n' || (c >= 32 && c <= 126)) << int(c);
    const Json j = parsed(text);
    EXPECT_EQ(j["made"].text(), "2026-03-05T14:03:07");
    EXPECT_EQ(j["made_epoch"].number(), 1772719387);
    EXPECT_EQ(j["king"].text(), "ARAGORN");
    EXPECT_EQ(j["valar"].text(), "GANDALF");
    ASSERT_EQ(j["council"].array().size(), 1u);
    EXPECT_EQ(j["council"][0].text(), "ELROND");
    EXPECT_EQ(j["last_death"].text(), "BOROMIR, level 9, killed by an orc");

    // The bulletin's order, its names printable.
    std::vector<std::string> expected;
    // The expected order is king, valar, council, then the other players as bulletin_order ranks
    // them. Here that puts SAM at index 3, SAY at 4 and PIPPIN, whose experience is NaN, at 6.
    const BulletinOrder order = bulletin_order(file);
    for (const CharacterRecord* c : {order.king, order.valar}) expected.push_back(c->name);
    for (const auto* list : {&order.council, &order.players})
      for (const CharacterRecord* c : *list) expected.push_back(c->name);
    for (std::string& name : expected) name = printable(name);
    EXPECT_EQ(names_of(j["characters"]), expected);
    EXPECT_EQ(expected[3], "SAM[2J");  // the escape byte dropped

    const Json& say = j["characters"][4];
    EXPECT_EQ(say["name"].text(), "SAY \"HI\" \\O/");
    EXPECT_EQ(say["experience"].number(), 500.25);
    EXPECT_TRUE(say["title"].is_null());
    EXPECT_EQ(say["class"].text(), "Elf");
    EXPECT_EQ(say["level"].number(), 5);
    EXPECT_TRUE(j["characters"][6]["experience"].is_null()) << "PIPPIN's NaN";
    EXPECT_EQ(j["characters"][0]["title"].text(), "King");
    EXPECT_EQ(j["characters"][0]["class"].text(), "Fighter");
    EXPECT_EQ(j["characters"][5]["title"].text(), "Ex-Valar");
    // In play by record index: only slot 1.
    for (const Json& c : j["characters"].array())
      EXPECT_EQ(c["in_play"].boolean(), c["name"].text() == "SAY \"HI\" \\O/") << c["name"].text();
    for (const Json& c : j["characters"].array()) EXPECT_EQ(c.has("login"), logins);
    if (logins) {
      EXPECT_EQ(say["login"].text(), "LOGIN OF SAY \"HI\" \\O/");
    }

    ASSERT_EQ(j["hall_of_fame"].array().size(), 1u) << "the Hall of Fame's lowest level";
    EXPECT_EQ(j["hall_of_fame"][0]["name"].text(), "THORIN");
    EXPECT_EQ(j["hall_of_fame"][0]["class"].text(), "Dwarf");
    EXPECT_EQ(j["hall_of_fame"][0].has("login"), logins);
  }

  // An empty realm is still a whole document.
  const Json empty = parsed(scores_json_text(ScoresInput{}));
  EXPECT_TRUE(empty["king"].is_null());
  EXPECT_TRUE(empty["last_death"].is_null());
  EXPECT_TRUE(empty["characters"].array().empty());
  EXPECT_TRUE(empty["hall_of_fame"].array().empty());
}

// THORIN plays and quits; WALKER enters wounded and dies for good. Both
// calls leave the scores, bulletins on or off, and the dead one is gone.
struct Case {
  const char* what;
  bool bulletin;
  bool dies;
};

class ScoresAfterACall : public ::testing::TestWithParam<Case> {};

// With bulletins on, scores.json goes in the bulletin's directory, text/; otherwise it goes in the
// harness directory. WALKER enters with energy -1 and dies of his wounds, so only the other
// character stays listed and last_death names him.
TEST_P(ScoresAfterACall, TheFileIsWrittenWhereTheSysopLooks) {
  const Case c = GetParam();
  GameHarness h;
  if (c.bulletin) {
    fs::create_directory(h.dir / "text");
    h.config.bulletin_enabled = true;
    h.config.bulletin_path = "text/SCORES.TXT";
  }
  h.write_config();
  CharacterRecord player = make_character(c.dies ? "WALKER" : "THORIN", c.dies ? 5 : 9, 2, "PW");
  player.x = player.y = 40;
  player.energy = c.dies ? -1 : 100;
  player.max_energy = 100;
  CharacterRecord odd = make_character("Q\"\\", 3, 4, "OTHERPW");
  odd.experience = std::numeric_limits<double>::quiet_NaN();
  h.put_characters({player, odd});
  h.term.keys("john\r").keys("y").keys("y").keys(c.dies ? "WALKER\r" : "THORIN\r").keys("pw\r");
  if (!c.dies) h.term.keys("q").keys("y");
  // umask 022 is set around the run so the 0644 check does not depend on the umask the tests were
  // started with, and it is restored afterwards.
  const mode_t old_mask = umask(022);
  EXPECT_EQ(h.run(), 0);
  umask(old_mask);

  const std::string path = c.bulletin ? h.dir / "text/scores.json" : h.dir / "scores.json";
  ASSERT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0644));
  const std::string text = read_bytes(path);
  // "PW" would match both passwords, PW and OTHERPW.
  EXPECT_EQ(text.find("PW"), std::string::npos) << "no password";
  const Json j = parsed(text);
  if (c.dies) {
    EXPECT_EQ(names_of(j["characters"]), std::vector<std::string>{"Q\"\\"});
    EXPECT_EQ(j["last_death"].text(), "WALKER, level 5, killed by Wounds from injuries");
  } else {
    EXPECT_EQ(names_of(j["characters"]), (std::vector<std::string>{"THORIN", "Q\"\\"}));
    EXPECT_FALSE(j["characters"][0]["in_play"].boolean()) << "saved and gone";
  }
  EXPECT_TRUE(j["characters"].array().back()["experience"].is_null());
  if (c.bulletin) {
    // The bulletin lists the same characters in the same order.
    const std::string bulletin = read_bytes(h.dir / "text/SCORES.TXT");
    // Each name is searched for from where the previous one was found, so the bulletin must list
    // them in the same order.
    std::size_t at = 0;
    for (const std::string& name : names_of(j["characters"])) {
      at = bulletin.find(name, at);
      EXPECT_NE(at, std::string::npos) << name;
    }
  }
  EXPECT_EQ(h.error_log(), "");
}

INSTANTIATE_TEST_SUITE_P(Calls, ScoresAfterACall,
                         ::testing::Values(Case{"QuitBulletinsOff", false, false}, Case{"QuitBulletinsOn", true, false},
                                           Case{"FinalDeathBulletinsOff", false, true},
                                           Case{"FinalDeathBulletinsOn", true, true}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tav::test
