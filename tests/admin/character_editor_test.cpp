// The wizard's character editor: the list of the file, the edit screen read
// through a terminal emulator, each kind of edit, the save of only what the
// wizard changed, and the refusals, with other nodes as real processes.
#include "admin/character_editor.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "character/character_file.h"
#include "character/presence.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

std::string dots(int n) { return std::string(static_cast<std::size_t>(n), '.'); }

// A file with free slots between the characters: the list shows THORIN,
// BALIN, DWALIN, FILI and KILI as 1 to 5 (BALIN lies in slot 2).
std::vector<CharacterRecord> dwarves() {
  CharacterRecord balin = make_character("BALIN", 7, 4, "AXE");
  balin.login = "BOB";
  balin.x = -12;
  balin.y = 34;
  balin.gold = 777;
  balin.strength = 40;
  balin.quicksilver = 3;
  balin.wormhole = 5;
  balin.ring_type = 2;
  balin.virgin = true;
  balin.lives = 1;
  balin.last_used = kFixtureDay - 13;
  return {make_character("THORIN", 9), make_character("<null>", 0, 0), balin, make_character("<null>", 0, 0),
          make_character("DWALIN", 3), make_character("FILI", 2), make_character("KILI", 2)};
}
constexpr int kBalinSlot = 2;

// The editor of the file, run in this process, with another node's doings
// scripted between keys.
class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    h.put_characters(dwarves());
    h.open_character_file();
    h.use_colour();
  }
  // Runs the editor until the wizard leaves it or the script ends.
  void run() {
    try {
      edit_character(h.game, nullptr);
    } catch (const EndSession&) {
    }
  }
  CharacterRecord on_file(int slot) const { return h.characters().at(static_cast<std::size_t>(slot)); }
  // The screen just after the nth prompt of the edit screen.
  std::unique_ptr<VtermScreen> edit_screen(int nth = 1) const {
    return h.local_screen_after("What would you like to change? ", nth);
  }

  GameHarness h;
};

TEST_F(Editor, ListsOnlyLiveCharactersAndSavesToTheSlotRead) {
  // DWALIN is the third listed, in slot 4.
  h.term.keys("3\r").keys("f77\r").keys("\r").keys("\r");
  run();
  EXPECT_EQ(h.term.keys_left(), 0u);
  auto list = h.local_screen_after("<CR> for next screen: ");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->row(0), "Current characters on file are:");
  EXPECT_EQ(list->row(1), " 1 THORIN                  Login: SOMEONE");
  EXPECT_EQ(list->row(2), " 2 BALIN                   Login: BOB");
  EXPECT_EQ(list->row(5), " 5 KILI                    Login: SOMEONE");
  EXPECT_EQ(list->row(6), "");
  EXPECT_EQ(list->row(21), "Enter the character number to look at.  <CR> for next screen:");

  std::vector<CharacterRecord> expected = dwarves();
  expected[4].strength = 77;
  EXPECT_EQ(h.characters(), expected);
}

TEST(EditorList, NumberIsCutAndHeldToTheNumbersShown) {
  const std::pair<const char*, const char*> cases[] = {
      {"99", "KILI"}, {"0", "THORIN"}, {"-7", "THORIN"}, {"2.9", "BALIN"}, {"4", "FILI"}};
  for (const auto& [typed, name] : cases) {
    SCOPED_TRACE(typed);
    GameHarness h;
    h.put_characters(dwarves());
    h.open_character_file();
    h.use_colour();
    h.term.keys(std::string(typed) + "\r");
    EXPECT_THROW(edit_character(h.game, nullptr), EndSession);  // the script ends on the edit screen
    auto s = h.local_screen_after("What would you like to change? ");
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->find(1, std::string(".") + name), -1) << s->dump();
  }
}

TEST_F(Editor, ManyCharactersAreListedTwentyAScreen) {
  std::vector<CharacterRecord> many;
  for (int i = 0; i < 25; ++i) many.push_back(make_character("DWARF" + std::to_string(i), 1));
  h.put_characters(many);
  // The next screen, then its 5th: the 25th character.
  h.term.keys("\r").keys("5\r");
  run();
  auto first = h.local_screen_after("<CR> for next screen: ", 1);
  EXPECT_EQ(first->row(20), "20 DWARF19                 Login: SOMEONE");
  auto second = h.local_screen_after("<CR> for next screen: ", 2);
  EXPECT_EQ(second->row(5), " 5 DWARF24                 Login: SOMEONE") << second->dump();
  EXPECT_EQ(second->row(6), "");
  EXPECT_NE(edit_screen()->find(1, ".DWARF24"), -1);
}

TEST_F(Editor, EmptyFileSaysSoAndLeaves) {
  h.put_characters({make_character("<null>", 0, 0)});
  h.term.keys(" ");
  run();
  EXPECT_EQ(h.term.keys_left(), 0u);
  EXPECT_EQ(h.local_screen()->row(2), "There are no characters on file.");
}

TEST_F(Editor, EditScreenShowsEveryFieldInItsPlace) {
  h.term.keys("2\r");
  run();
  auto s = edit_screen();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->row(0), "  Login: BOB");
  EXPECT_EQ(s->row(1), "a Name" + dots(23) + "BALIN     p X-Coord" + dots(19) + "-12");
  // The password shows as stars, whatever its length.
  EXPECT_EQ(s->row(2), "b Password" + dots(16) + "********     q Y-Coord" + dots(20) + "34");
  // Used: days since the last use.
  EXPECT_EQ(s->row(3), "c Used" + dots(26) + "13     r Wormhole" + dots(20) + "5");
  EXPECT_EQ(s->row(4), "d Experience" + dots(18) + "7000     s Type" + dots(16) + "4 - Dwarf");
  EXPECT_EQ(s->row(5), "e Level" + dots(26) + "7     t Sin" + dots(26 - 7) + "0.00000");
  EXPECT_EQ(s->row(9), "i Quicksilver" + dots(20) + "3     x Holy Water" + dots(18) + "0");
  EXPECT_EQ(s->row(16), std::string(39, ' ') + "A Scratch1" + dots(20) + "0");
  EXPECT_EQ(s->row(17), "U Update character   D Delete          B Scratch2" + dots(20) + "0");
  EXPECT_EQ(s->row(19), "3 Virgin  T   4 Blessed  F  5 Ring  T  6 Blind  F   7 Palantir  F");
  EXPECT_EQ(s->row(20), "9 Lives   1                 8 Duration");
  EXPECT_EQ(s->row(22), "What would you like to change?");
  // Key hints bold yellow, labels cyan, values bold white on black.
  EXPECT_TRUE(s->cell(1, 0).bold);
  EXPECT_EQ(s->cell(1, 0).fg, 3);
  EXPECT_EQ(s->cell(1, 2).fg, 6);
  EXPECT_EQ(s->cell(1, 6).fg, 6);  // the dots
  EXPECT_TRUE(s->cell(1, 29).bold);
  EXPECT_EQ(s->cell(1, 29).bg, 0);
}

TEST_F(Editor, OwnCharacterShowsNeitherUpdateNorDelete) {
  CharacterRecord own = dwarves()[kBalinSlot];
  h.term.keys("\r");
  EXPECT_FALSE(edit_character(h.game, &own));
  auto s = edit_screen();
  EXPECT_EQ(s->row(17), std::string(39, ' ') + "B Scratch2" + dots(20) + "0");
}

// The kinds of edit: what the wizard types after picking BALIN, and what is
// on file after the save.
TEST(EditorEdits, EachKindStoresAsItsFieldDoes) {
  struct Case {
    const char* keys;
    std::function<void(CharacterRecord&)> expect;  // from BALIN as he was
    const char* refusal = nullptr;                 // shown on row 21
  };
  const Case cases[] = {
      {"e-1\r", [](CharacterRecord& r) { r.level = 65535; }},
      {"g-1\r", [](CharacterRecord& r) { r.sword = 4294967295u; }},
      {"f99999999999\r", [](CharacterRecord& r) { r.strength = 1215752191; }},  // kept to 32 bits
      {"p-12.9\r", [](CharacterRecord& r) { r.x = -12; }},
      {"d1234.5\r", [](CharacterRecord& r) { r.experience = 1234.5; }},
      {"t1e300\r", [](CharacterRecord& r) { r.sin = FLT_MAX; }},
      {"e\r", [](CharacterRecord&) {}},  // nothing typed: unchanged
      {"aabcdefghijklmnopqrstuvwxy\r", [](CharacterRecord& r) { r.name = "ABCDEFGHIJKLMNOPQRST"; }},
      {"abalin\r", [](CharacterRecord&) {}},  // his own name again
      {"bnewpw\r", [](CharacterRecord& r) { r.password = "NEWPW"; }},
      {"bpw  \r", [](CharacterRecord& r) { r.password = "PW  "; }},  // as typed, as it is asked for
      {"aori  \r", [](CharacterRecord& r) { r.name = "ORI"; }},     // as the title screen finds it
      {"b\r", [](CharacterRecord&) {}},
      {"c", [](CharacterRecord& r) { r.last_used = kFixtureDay; }},
      {"r0\r", [](CharacterRecord& r) { r.wormhole = 0; }},
      {"r64\r", [](CharacterRecord& r) { r.wormhole = 64; }},
      {"i99\r", [](CharacterRecord& r) { r.quicksilver = 99; }},
      {"5-5\r", [](CharacterRecord& r) { r.ring_type = -5; }},
      {"3n", [](CharacterRecord& r) { r.virgin = false; }},
      {"3f", [](CharacterRecord& r) { r.virgin = false; }},
      {"3\r", [](CharacterRecord& r) { r.virgin = false; }},
      {"3 ", [](CharacterRecord&) {}},
      {"4y", [](CharacterRecord& r) { r.blessed = true; }},
      {"6t", [](CharacterRecord& r) { r.blind = true; }},
      {"8-3\r", [](CharacterRecord& r) { r.ring_duration = -3; }},
      {"S2\r", [](CharacterRecord&) {}},  // a save always leaves the status Off
      {"T7\r", [](CharacterRecord& r) { r.tampered = 7; }},
      {"r65\r", [](CharacterRecord&) {}, "Wormhole must be 0 to 64."},
      {"r-1\r", [](CharacterRecord&) {}, "Wormhole must be 0 to 64."},
      {"r65536\r", [](CharacterRecord&) {}, "Wormhole must be 0 to 64."},
      {"i100\r", [](CharacterRecord&) {}, "Quicksilver must be 0 to 99."},
      {"56\r", [](CharacterRecord&) {}, "Ring must be -5 to 5."},
      {"ainuse\r", [](CharacterRecord&) {}, "That name cannot be used."},
      {"a<NULL>\r", [](CharacterRecord&) {}, "That name cannot be used."},
      {"athorin\r", [](CharacterRecord&) {}, "That name is already used."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    GameHarness h;
    h.put_characters(dwarves());
    h.open_character_file();
    h.use_colour();
    h.term.keys("2\r").keys(c.keys).keys("\r").keys("\r");
    edit_character(h.game, nullptr);
    EXPECT_EQ(h.term.keys_left(), 0u);
    CharacterRecord expected = dwarves()[kBalinSlot];
    c.expect(expected);
    EXPECT_EQ(h.characters()[kBalinSlot], expected);
    auto s = h.local_screen_after("What would you like to change? ", 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->row(21), c.refusal ? c.refusal : "") << s->dump();
  }
}

TEST_F(Editor, PromptShowsTheCurrentValueAndValuesShowAsTheTableSays) {
  h.term.keys("2\r").keys("r0\r").keys("c").keys("b");
  run();
  // Wormhole 0 shows F; c makes Used 0.
  auto s = edit_screen(3);
  EXPECT_EQ(s->row(3), "c Used" + dots(27) + "0     r Wormhole" + dots(20) + "F");
  // The password's prompt shows stars, never the password.
  auto asked = h.local_screen();
  EXPECT_EQ(asked->row(22), "Password = ********  Password =");
  EXPECT_EQ(h.term.local_out.find("AXE"), std::string::npos);
}

// Values too wide for their fields stop at the field's end: the labels of
// the right half and the rows below stay as they were.
TEST_F(Editor, AValueWiderThanItsFieldIsCutToItsColumn) {
  h.term.keys("2\r").keys("d1e30\r").keys("t1e300\r").keys("A1e300\r").keys("A");
  run();
  // Asked again, the value is cut at the prompt too: the screen does not scroll.
  auto asked = h.local_screen();
  EXPECT_EQ(asked->row(22), "Scratch1 = 100000000000000005250  Scratch1 =") << asked->dump();
  EXPECT_EQ(asked->row(0), "  Login: BOB") << asked->dump();
  auto s = edit_screen(4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->row(4), "d Experience1000000000000000019884     s Type" + dots(16) + "4 - Dwarf") << s->dump();
  EXPECT_EQ(s->row(5), "e Level" + dots(26) + "7     t Sin34028234663852885981170418") << s->dump();
  EXPECT_EQ(s->row(6), "f Strength" + dots(22) + "40     u Poison" + dots(16) + "0.00000") << s->dump();
  EXPECT_EQ(s->row(16), std::string(39, ' ') + "A Scratch1" + "100000000000000005250")
      << s->dump();
  EXPECT_EQ(s->row(17), "U Update character   D Delete          B Scratch2" + dots(20) + "0") << s->dump();
}

TEST_F(Editor, AnEditRedrawsOnlyTheValuesThatChanged) {
  h.term.keys("2\r").keys("v1234\r");
  run();
  const std::string& out = h.term.local_out;
  const std::string prompt = "What would you like to change? ";
  const std::size_t first = out.find(prompt);
  const std::size_t second = out.find(prompt, first + 1);
  ASSERT_NE(second, std::string::npos);
  // Between the two prompts: the question for Gold and the new gold only.
  const std::string between = out.substr(first + prompt.size(), second - first - prompt.size());
  EXPECT_NE(between.find("1234"), std::string::npos);
  for (const char* other : {"BALIN", "-12", "7000", "Dwarf", "0.00000"})
    EXPECT_EQ(between.find(other), std::string::npos) << other;
  auto s = edit_screen(2);
  EXPECT_EQ(s->row(7), "g Sword" + dots(26) + "0     v Gold" + dots(21) + "1234");
}

TEST_F(Editor, DeleteFreesTheSlot) {
  h.term.keys("2\r").keys("D").keys("\r");
  run();
  const CharacterRecord r = on_file(kBalinSlot);
  EXPECT_EQ(r.name, "<null>");
  EXPECT_EQ(r.status, kStatusOff);
  EXPECT_EQ(r.level, 0);
  auto list = h.local_screen_after("<CR> for next screen: ", 2);
  EXPECT_EQ(list->row(2), " 2 DWALIN                  Login: SOMEONE");
}

TEST_F(Editor, ASlotTakenByAnotherCharacterMeanwhileIsNotSavedOver) {
  std::vector<CharacterRecord> reused = dwarves();
  reused[kBalinSlot] = make_character("GLOIN", 2);
  h.term.keys("2\r").keys("f5\r").then([&] { h.put_characters(reused); }).keys("\r").keys(" ").keys("\r");
  run();
  EXPECT_EQ(h.term.keys_left(), 0u);
  EXPECT_EQ(h.characters(), reused);
  auto s = h.local_screen_after("-- More --", 1);
  EXPECT_EQ(s->row(21), "That character is no longer on file.");
}

TEST_F(Editor, ANameTakenMeanwhileIsNotGivenTwice) {
  std::vector<CharacterRecord> later = dwarves();
  later[4].name = "NORI";  // DWALIN's slot renamed by another node
  h.term.keys("2\r").keys("anori\r").then([&] { h.put_characters(later); }).keys("\r").keys(" ").keys("\r");
  run();
  EXPECT_EQ(h.characters(), later);
  auto s = h.local_screen_after("-- More --", 1);
  ASSERT_NE(s, nullptr) << h.local_screen()->dump();
  EXPECT_EQ(s->row(21), "That name is already used.");
}

TEST_F(Editor, ARenameIsSavedWithTheOtherChanges) {
  h.term.keys("2\r").keys("anori\r").keys("v5\r").keys("\r").keys("\r");
  run();
  CharacterRecord expected = dwarves()[kBalinSlot];
  expected.name = "NORI";
  expected.gold = 5;
  EXPECT_EQ(on_file(kBalinSlot), expected);
}

TEST_F(Editor, SavingReleasesAStatusLeftBehind) {
  std::vector<CharacterRecord> all = dwarves();
  all[kBalinSlot].status = kStatusInGame;  // its copy died without writing Off
  h.put_characters(all);
  h.term.keys("2\r").keys("\r").keys("\r");
  run();
  EXPECT_EQ(on_file(kBalinSlot), dwarves()[kBalinSlot]);
}

TEST_F(Editor, TheCallersOwnCharacterInPlayIsNotSavedFromTheFile) {
  h.game.play.character_index = kBalinSlot;
  h.term.keys("2\r").keys("v5\r").keys("\r").keys(" ").keys("\r");
  run();
  EXPECT_EQ(h.characters(), dwarves());
  EXPECT_EQ(h.local_screen_after("-- More --", 1)->row(21), "That character is in the game.");
}

TEST_F(Editor, OwnRecordIsHandedBackAtEnterAndLeftForTheNextSave) {
  h.game.play.character_index = kBalinSlot;
  CharacterRecord own = dwarves()[kBalinSlot];
  // U and D mean nothing to the caller's own record; a name of another
  // character is refused.
  h.term.keys("v500\r").keys("U").keys("D").keys("athorin\r").keys("\r");
  EXPECT_TRUE(edit_character(h.game, &own));
  EXPECT_EQ(h.term.keys_left(), 0u);
  CharacterRecord expected = dwarves()[kBalinSlot];
  expected.gold = 500;
  EXPECT_EQ(own, expected);
  EXPECT_FALSE(h.game.play.record_changed) << "the edit drops no key and starts no turn";
  EXPECT_EQ(h.characters(), dwarves());  // the next save writes it, not the editor

  h.term.keys("\r");
  EXPECT_FALSE(edit_character(h.game, &own));
  EXPECT_FALSE(h.game.play.record_changed);
}

// ----------------------------------------------------- two real processes

// Another node: a child process that opens the character file itself.
class OtherNode {
 public:
  // Runs `work` in the child; with `stay`, the child reports and then holds
  // on (its locks with it) until `leave`.
  OtherNode(const std::string& characters, std::function<bool(SharedFile&)> work, bool stay) {
    if (pipe(ready_) != 0 || pipe(hold_) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(ready_[0]);
      close(hold_[1]);
      SharedFile f(characters);
      const bool ok = shared_open(f, kModeSharedWrite, true, false) == 0 && work(f);
      const char report = ok ? 'y' : 'n';
      if (write(ready_[1], &report, 1) != 1) _exit(2);
      char c;
      if (stay)
        while (read(hold_[0], &c, 1) > 0) {
        }
      _exit(ok ? 0 : 1);
    }
    close(ready_[1]);
    close(hold_[0]);
  }
  ~OtherNode() { leave(); }
  // Whether the child's work was done (waits for its report).
  bool ready() {
    char c = 0;
    return read(ready_[0], &c, 1) == 1 && c == 'y';
  }
  // Lets the child end; its exit status.
  int leave() {
    if (pid_ <= 0) return status_;
    close(hold_[1]);
    close(ready_[0]);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int ready_[2] = {-1, -1};
  int hold_[2] = {-1, -1};
  int status_ = -1;
};

TEST_F(Editor, ACharacterPlayedOnAnotherNodeIsShownButNeitherSavedNorDeleted) {
  std::vector<CharacterRecord> all = dwarves();
  all[kBalinSlot].status = kStatusInGame;
  h.put_characters(all);
  OtherNode player(h.data("CHARACS"), [](SharedFile& f) { return try_lock_byte(f, presence_offset(kBalinSlot)); },
                   true);
  ASSERT_TRUE(player.ready());
  // A change and Enter, then Delete: both refused. Looking and leaving
  // unchanged is no attempt to save.
  h.term.keys("2\r").keys("v5\r").keys("\r").keys(" ");
  h.term.keys("2\r").keys("D").keys(" ");
  h.term.keys("2\r").keys("\r").keys("\r");
  run();
  EXPECT_EQ(h.term.keys_left(), 0u);
  EXPECT_EQ(h.characters(), all);
  EXPECT_EQ(h.local_screen_after("-- More --", 1)->row(21), "That character is in the game.");
  EXPECT_EQ(h.local_screen_after("-- More --", 2)->row(21), "That character is in the game.");
  EXPECT_EQ(h.local_screen_after("-- More --", 3), nullptr);
  EXPECT_NE(edit_screen(3)->find(7, ".777"), -1);  // still shown
  EXPECT_EQ(player.leave(), 0);

  // Once that node has gone, the same edit is saved.
  h.term.keys("2\r").keys("v5\r").keys("\r").keys("\r");
  run();
  EXPECT_EQ(on_file(kBalinSlot).gold, 5u);
  EXPECT_EQ(on_file(kBalinSlot).status, kStatusOff);
}

TEST_F(Editor, ASaveKeepsWhatAnotherNodeWroteToFieldsTheWizardLeftAlone) {
  int child_status = -1;
  auto other_node_writes = [&] {
    OtherNode node(h.data("CHARACS"),
                   [](SharedFile& f) {
                     RecordFile<CharacterRecord> records(f, kCharacterCodec);
                     return records.change(kBalinSlot, [](CharacterRecord& r, bool) {
                       r.gold = 999;      // a field the wizard left alone
                       r.strength = 1;    // one he changed: his value wins
                       r.tampered = 4;    // an effect sent meanwhile
                       return true;
                     }) == 0;
                   },
                   false);
    node.ready();
    child_status = node.leave();
  };
  h.term.keys("2\r").keys("f77\r").keys("y9\r").then(other_node_writes).keys("\r").keys("\r");
  run();
  EXPECT_EQ(child_status, 0);
  CharacterRecord expected = dwarves()[kBalinSlot];
  expected.strength = 77;
  expected.charms = 9;
  expected.gold = 999;
  expected.tampered = 4;
  EXPECT_EQ(on_file(kBalinSlot), expected);
}

}  // namespace
}  // namespace tav::test
