// Text from outside that tries to steer a terminal: names in drop files and
// bytes in the records on file reach the screens, the bulletins and the error
// log as printable ASCII alone; lockouts hold for the filtered names; a drop
// file that is no regular file ends the call at once.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "admin/login_records.h"
#include "screens/player_list.h"
#include "support/drop_file.h"
#include "support/game_fixture.h"
#include "support/hostile_text.h"

namespace tav::test {
namespace {

// The first 20 bytes of the hostile name (as much as a character's name
// holds), as shown.
const std::string kShownName = "EVIL2JH]0;OWNED";

void enable_bulletins(GameHarness& h) {
  h.config.bulletin_enabled = true;
  h.config.bulletin_path = "SCORES.TXT";
  h.config.hall_of_fame_enabled = true;
  h.config.hall_of_fame_path = "FAME.TXT";
  h.config.show_logins = true;
}

TEST(HostileText, ACallersNameIsStoredShownAndLoggedAsPlainText) {
  GameHarness h(ScriptedTerminal::Side::Remote);
  enable_bulletins(h);
  h.config.bbs_type = "DOOR32";
  h.write_config();
  // Every text field of the drop file is hostile.
  const std::string& name = kHostileName;
  write_bytes(h.dir / "DOOR32.SYS", "2\r\n-1\r\n38400\r\n" + name + "\r\n1\r\n" + name + "\r\n" + name +
                                        "\r\n100\r\n45\r\n1\r\n1\r\n");
  CharacterRecord thorin = make_character("THORIN", 9, 2, "PW");
  thorin.x = thorin.y = 40;
  thorin.energy = thorin.max_energy = 100;
  h.put_characters({thorin});
  h.term.keys("y").keys("y").keys("thorin\r").keys("pw\r");  // then the caller hangs up
  EXPECT_EQ(h.run({"1"}), 0);

  EXPECT_EQ(h.game.call.user_name, kHostileNameShown);
  EXPECT_EQ(h.characters()[0].login, kHostileNameShown);
  const auto logins = read_records(h.data("PLAYERS"), decode_login);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].login_name, kHostileNameShown);
  const std::string bulletin = read_bytes(h.dir / "SCORES.TXT");
  EXPECT_NE(bulletin.find("Run by " + kHostileNameShown), std::string::npos) << bulletin;
  EXPECT_EQ(stray_bytes(bulletin), "");
  EXPECT_NE(h.error_log().find(kHostileNameShown + " / "), std::string::npos) << h.error_log();
  EXPECT_EQ(stray_bytes(h.error_log()), "");
  // The sysop's status line names the caller.
  EXPECT_NE(h.local_screen()->find(24, kHostileNameShown), -1) << h.local_screen()->dump();
}

// Records an older version or a hand edit left holding such bytes.
TEST(HostileText, RecordsHoldingOtherBytesShowAsPlainText) {
  GameHarness h;
  enable_bulletins(h);
  h.write_config();
  CharacterRecord king = make_character(kHostileName.substr(0, 20), 9, 12);
  king.login = kHostileName;
  king.status = 1;
  CharacterRecord thorin = make_character("THORIN", 9, 2, "PW");
  thorin.x = thorin.y = 40;
  thorin.energy = thorin.max_energy = 100;
  h.put_characters({king, thorin});
  h.put_scores({{kHostileName.substr(0, 20), kHostileName, 60, 5}});
  write_bytes(h.data("LASTDEAD"), kHostileName + " killed by a troll\n");
  // THORIN's game ends by quitting, which writes the bulletins.
  h.term.keys("john\r").keys("n").keys("y").keys("thorin\r").keys("pw\r").keys("q").keys("y");
  EXPECT_EQ(h.run(), 0);

  // The title screen: nothing was cleared or moved.
  auto title = h.local_screen_after("Do you have a character to run");
  ASSERT_NE(title, nullptr);
  EXPECT_NE(title->find(0, "W e l c o m e"), -1) << title->dump();
  EXPECT_NE(title->find(6, "The present ruler is " + kShownName + "  Level:9"), -1) << title->dump();
  EXPECT_NE(title->find(20, kHostileNameShown + " killed by a troll"), -1) << title->dump();
  for (const char* file : {"SCORES.TXT", "FAME.TXT"}) {
    const std::string text = read_bytes(h.dir / file);
    EXPECT_NE(text.find(kShownName), std::string::npos) << file << "\n" << text;
    EXPECT_EQ(stray_bytes(text), "") << file;
  }

}

TEST(HostileText, AnotherCallersPlayerListShowsSuchARecordAsPlainText) {
  GameHarness h;
  h.config.show_logins = true;
  CharacterRecord other = make_character(kHostileName.substr(0, 20));
  other.login = kHostileName;
  other.status = 1;
  h.put_characters({other});
  h.open_character_file();
  h.others_play_all_in_game();
  h.use_colour();
  h.game.call.config.show_logins = true;
  // What stood on the screen before the list stays.
  h.door.print_at(3, 0, "ABOVE THE LIST");
  h.term.keys(" ");
  list_players(h.game, make_character("VIEWER"));
  auto list = h.local_screen_after("-- More --");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->row(3), "ABOVE THE LIST") << list->dump();
  EXPECT_NE(list->find(9, kShownName), -1) << list->dump();
  EXPECT_NE(list->find(10, "Login: " + kHostileNameShown), -1) << list->dump();
}

TEST(HostileText, ALockedOutNameStaysLockedOutOnceFiltered) {
  const std::string raw = "EVIL\xc2\x9bONE";  // as the BBS and an older version wrote it
  struct Case {
    const char* what;
    std::string drop_name;
    bool refused;
  } cases[] = {
      {"the same bytes", raw, true},
      {"the bare introducer", "EVIL\x9bONE", true},
      {"no such bytes at all", "EVILONE", true},
      {"another name", "GOODONE", false},
  };
  for (bool by_enemy_file : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(by_enemy_file ? "ENEMY, " : "login record, ") + c.what);
      GameHarness h(ScriptedTerminal::Side::Remote);
      h.config.bbs_type = "GAP";
      h.write_config();
      write_bytes(h.dir / "NODES.BBS", "COM1\r\n");
      std::string door = door_sys();
      door.replace(door.find("JOHN SMITH"), 10, c.drop_name);
      write_bytes(h.dir / "DOOR.SYS", door);
      if (by_enemy_file) {
        write_bytes(h.data("ENEMY"), "evil\x9bone\r\n");
      } else {
        LoginRecord locked = new_login_record(raw);
        locked.locked_out = true;
        write_bytes(h.data("PLAYERS"), file_bytes(std::vector<LoginRecord>{locked}, encode_login));
      }
      h.term.keys("q");
      EXPECT_EQ(h.run({"1"}), 0);
      // 25 rows: the farewell's line end scrolls a 24-row screen by one,
      // past the refusal's first line.
      VtermScreen screen(25, 80);
      screen.feed(h.term.remote_out);
      auto* s = &screen;
      EXPECT_EQ(s->find(0, "The Tavrenoth privileges for the account 'EVILONE' have been revoked.") != -1, c.refused)
          << s->dump();
    }
  }
}

TEST(HostileFiles, AFifoOrADirectoryAsDoor32SysEndsTheCallAtOnce) {
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "directory");
    GameHarness h(ScriptedTerminal::Side::Remote);
    h.config.bbs_type = "DOOR32";
    h.write_config();
    const std::string path = h.dir / "DOOR32.SYS";
    if (fifo)
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    else
      std::filesystem::create_directory(path);
    EXPECT_EQ(h.run({"1"}), 0) << "the forced return is an orderly end";
    // Before the data directory is in use the log lies beside TAVRECFG.
    const std::string log = read_bytes(h.dir / "TAVREERR");
    EXPECT_NE(log.find("ERROR - Unable to find DOOR32.SYS file. (" + path + ": not a regular file; running as "),
              std::string::npos)
        << log;
    const std::string said = "Because of an error, I am forced to return you to Reality...";
    EXPECT_NE((h.term.remote_out + h.term.local_out).find(said), std::string::npos);
  }
}

}  // namespace
}  // namespace tav::test
