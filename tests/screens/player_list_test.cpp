/*
 * Tests the list of characters on file. Each test loads records into the harness's character file,
 * marks which other copies are playing, queues one key for each expected "-- More --" pause, calls
 * list_players, and reads the local screen back through the terminal emulator at a chosen pause.
 * The checks cover the row layout from row 8 down, the colours, which coordinates a viewer may
 * see, paging, login lines, status words that depend on a running copy, and a blind viewer. The
 * helpers at, right, row_of and list build the records and the expected text, so each test states
 * only what differs from an ordinary record.
 */
#include "screens/player_list.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/game_fixture.h"

namespace tav::test {
namespace {

// A character of `type` at (x, y), in play.
CharacterRecord at(std::string name, int type, std::int32_t x, std::int32_t y, int status = 1) {
  // Level 1 for every record; only the position and status are set here. In these tests status 0
  // lists as "Off", 2 is a cloak, and 3 lists as "In Battle".
  CharacterRecord r = make_character(std::move(name), 1, type);
  r.x = x;
  r.y = y;
  r.status = static_cast<std::int16_t>(status);
  return r;
}

// `text` right-aligned in `width` columns.
std::string right(const std::string& text, std::size_t width) {
  // Text longer than `width` comes back whole, not cut, so an overlong field shows up as a
  // mismatch. For example, right("5000", 19) gives 15 spaces followed by "5000".
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// The first row from 9 on that starts with `name`, or −1.
int row_of(const VtermScreen& s, std::string_view name) {
  // The scan starts at 9 because row 8 holds the column header. rfind(name, 0) == 0 is a prefix
  // test, so "P1" would also match a row that starts "P10".
  for (int r = 9; r <= 22; ++r)
    if (s.row(r).rfind(name, 0) == 0) return r;
  return -1;
}

// An ANSI caller with colour on; the door is used directly.
void door_ready(GameHarness& h) {
  h.use_colour();
}

// Puts `on_file` in the character file, lists it for `viewer` with a key
// ready for each of `pauses` pauses, and returns the screen at the last one.
std::unique_ptr<VtermScreen> list(GameHarness& h, const CharacterRecord& viewer,
                                  const std::vector<CharacterRecord>& on_file, int pauses = 1) {
  // The order matters: the records go in, then the file is opened, then every other copy is marked
  // as playing. Only after that are the keys queued and the list drawn.
  h.put_characters(on_file);
  h.open_character_file();
  h.others_play_all_in_game();
  for (int i = 0; i < pauses; ++i) h.term.keys(" ");
  list_players(h.game, viewer);
  // A key left over means the list paused fewer times than `pauses`.
  EXPECT_EQ(h.term.keys_left(), 0u) << "fewer pauses than expected";
  // Example: with pauses = 2, two keys are queued, a third "-- More --" screen must not exist, and
  // the screen at the second pause is returned.
  EXPECT_EQ(h.local_screen_after("-- More --", pauses + 1), nullptr) << "more pauses than expected";
  return h.local_screen_after("-- More --", pauses);
}

class PlayerList : public ::testing::Test {
 protected:
  void SetUp() override { door_ready(h); }
  GameHarness h;
};

// Only the copy at index 1 is marked running, so index 0 says "in the game" and still lists Off.
// Index 2's cloak has no copy behind it, so that record is listed by name.
TEST_F(PlayerList, AStatusThatNoCopyStandsBehindIsOff) {
  // Both records say "in the game"; only the second one's copy still runs.
  std::vector<CharacterRecord> on_file = {at("KILLED", 2, 0, 0, 1), at("PLAYING", 2, 0, 0, 1),
                                          at("WASCLOAKED", 2, 0, 0, 2)};
  h.put_characters(on_file);
  h.open_character_file();
  h.others_play({1});
  h.term.keys(" ");
  list_players(h.game, at("VIEWER", 2, 0, 0));
  auto s = h.local_screen_after("-- More --");
  // From column 64 on, the row holds the type code and the status word.
  EXPECT_EQ(s->row(9).substr(64), " FI Off") << s->dump();
  EXPECT_EQ(s->row(10).substr(64), " FI In Game");
  EXPECT_EQ(s->row(11).substr(0, 10), "WASCLOAKED") << "a stale cloak hides nobody";
  EXPECT_EQ(s->row(11).substr(64), " FI Off");
}

// Eight characters get rows 9 to 16; the "<null>" record and the cloaked HIDDEN record, whose copy
// is running, get none. The total is 7 because MANWE, the Valar, is not counted.
TEST_F(PlayerList, ShowsEachCharacterWithTitleClassAndStatusAndCountsAllButTheValar) {
  CharacterRecord aragorn = at("ARAGORN", 2, 100, -50);
  aragorn.level = 12;
  CharacterRecord elrond = at("ELROND", 3, 0, 0, 0);
  CharacterRecord eowyn = at("EOWYN", 13, 5000, 5000, 3);  // a king far out, to a viewer at the centre
  CharacterRecord manwe = at("MANWE", 99, 10, 10);
  manwe.level = 900;
  CharacterRecord saruman = at("SARUMAN", 90, -20, 0, 7);  // no suffix, no status word
  saruman.level = 60;
  CharacterRecord faramir = at("FARAMIR", 2, 3000, 0, 0);  // in the Dead Marshes, beyond the viewer
  std::vector<CharacterRecord> on_file = {
      make_character("<null>", 0, 0), at("HIDDEN", 2, 0, 0, 2), aragorn, elrond, eowyn, manwe, saruman,
      at("GALADRIEL", 23, 1, 1), faramir, at("GRI\x1b[2JMA", 5, 2, 2)};

  auto s = list(h, at("VIEWER", 2, 0, 0), on_file);
  EXPECT_EQ(s->row(8), "Name                                          X         Y   Lvl  Typ Status") << s->dump();
  EXPECT_EQ(s->cell(8, 0).fg, 6);
  EXPECT_EQ(s->row(9), "ARAGORN                                     100       -50    12  FI In Game");
  // For the Valar the location text takes the place of both coordinates.
  EXPECT_EQ(s->row(12), "MANWE- Valar                                is in Valhala   900  VA In Game");
  EXPECT_EQ(s->row(13), "SARUMAN                                     -20         0    60  EV");
  EXPECT_EQ(row_of(*s, "ELROND"), 10);
  EXPECT_EQ(s->row(10).substr(64), " EL Off");
  EXPECT_EQ(row_of(*s, "EOWYN- King"), 11);
  // Columns 28 to 56 hold the coordinates: X right-aligned in 19 columns, then Y in 10.
  EXPECT_EQ(s->row(11).substr(28, 29), right("5000", 19) + right("5000", 10));
  EXPECT_EQ(s->row(11).substr(68), "In Battle");
  EXPECT_EQ(row_of(*s, "GALADRIEL- C.O.W."), 14);
  // FARAMIR's coordinates are replaced by the place text, right-aligned over the same 29 columns.
  EXPECT_EQ(s->row(15).substr(28, 29), right(" is in The Dead Marshes", 29));
  EXPECT_EQ(row_of(*s, "GRI[2JMA"), 16) << "control bytes of a name are dropped";
  EXPECT_EQ(s->row(17), "");
  EXPECT_EQ(s->row(18), "Total users = 7   Thu Mar  5 14:03:07 2026");
  EXPECT_EQ(s->row(22), "-- More --");

  // Names in bold white; status words in their colours; the total in bold yellow.
  Cell name = s->cell(9, 0);
  // In these checks fg holds a colour index (7 white, 6 cyan, 3 yellow, 2 green, 1 red), and -1
  // means the default colour.
  EXPECT_TRUE(name.bold && name.fg == 7);
  Cell off = s->cell(10, 68), in_game = s->cell(9, 68), in_battle = s->cell(11, 68), total = s->cell(18, 0);
  EXPECT_TRUE(off.bold && off.fg == -1);
  EXPECT_TRUE(!in_game.bold && in_game.fg == 2);
  EXPECT_TRUE(!in_battle.bold && in_battle.fg == 1);
  EXPECT_TRUE(total.bold && total.fg == 3);
  // The clock text keeps its own line feed before the line end.
  EXPECT_NE(h.term.local_out.find("Total users = 7   Thu Mar  5 14:03:07 2026\n\r\n"), std::string::npos);

  // Afterwards the work area is blank and the statistics screen must redraw;
  // describing others leaves the caller's own location flags alone.
  auto after = h.local_screen();
  // The list clears rows 8 to 22 when it is done, whatever it drew there.
  for (int r = 8; r <= 22; ++r) EXPECT_EQ(after->row(r), "") << "row " << r;
  EXPECT_TRUE(h.game.screen.redraw_stats);
  EXPECT_FALSE(h.game.play.in_dead_marshes);
}

// Who sees whose coordinates. `place` is "x,y" when they are shown, else the
// short location text that stands in their place.
TEST(PlayerListSight, CoordinatesAreWithheldByRankDistanceAndPlace) {
  // Each viewer stands at (300, 0); only the type, the palantir or the wizard flag changes between
  // viewers.
  const CharacterRecord circle3 = at("ME", 2, 300, 0);
  CharacterRecord seer = circle3;
  seer.palantir = true;
  const CharacterRecord king = at("ME", 12, 300, 0);
  const CharacterRecord council = at("ME", 22, 300, 0);
  CharacterRecord wormhole = at("SEEN", 2, 10, 10);
  // A nonzero wormhole hides the position even from a wizard, as the "wormholes, wizard" case
  // expects.
  wormhole.wormhole = 5;
  struct Case {
    const char* what;
    CharacterRecord viewer;
    bool wizard;
    CharacterRecord listed;
    std::string place;
  };
  // The cases show these rules. One circle out is hidden unless the viewer has a palantir, is a
  // king (12) or council member (22), or is a wizard. Far kings and Ex-Valar always show. Past
  // 1100000 east or north shows no coordinates to anyone, while far west stays visible to kings,
  // palantir holders and wizards.
  const Case cases[] = {
      {"same circle", circle3, false, at("SEEN", 2, 0, -350), "0,-350"},
      {"one circle out", circle3, false, at("SEEN", 2, 400, -10), " is in Near Harad"},
      {"one circle out, palantir", seer, false, at("SEEN", 2, 400, -10), "400,-10"},
      {"one circle out, king", king, false, at("SEEN", 2, 400, -10), "400,-10"},
      {"one circle out, council", council, false, at("SEEN", 2, 400, -10), "400,-10"},
      {"one circle out, wizard", circle3, true, at("SEEN", 2, 400, -10), "400,-10"},
      {"a far king", at("ME", 2, 0, 0), false, at("SEEN", 13, 5000, 5000), "5000,5000"},
      {"a far Ex-Valar", at("ME", 2, 0, 0), false, at("SEEN", 90, -9000, 0), "-9000,0"},
      {"far east, wizard", circle3, true, at("SEEN", 2, 1100000, 0), " is in The Point of No Return"},
      {"far east, seeing king", at("ME", 12, 1100000, 0), false, at("SEEN", 12, 1100000, 0),
       " is in The Point of No Return"},
      {"far north, king", king, false, at("SEEN", 2, 0, 1100000), " is in The Point of No Return"},
      {"just short of the east edge", king, false, at("SEEN", 2, 1099999, 0), "1099999,0"},
      {"far west, ordinary", circle3, false, at("SEEN", 2, -1100000, 0), " is in The Point of No Return"},
      {"far west, king", king, false, at("SEEN", 2, -1100000, 0), "-1100000,0"},
      {"far west, palantir", seer, false, at("SEEN", 2, -1100000, 0), "-1100000,0"},
      {"far west, wizard", circle3, true, at("SEEN", 2, -1100000, 0), "-1100000,0"},
      {"wormholes, wizard", circle3, true, wormhole, " is in the Wormholes"},
      {"the Valar, wizard", circle3, true, at("SEEN", 99, 10, 10), " is in Valhala"},
      {"viewer at the west end, nearer", at("ME", 2, INT_MIN, 0), false, at("SEEN", 2, -2000000, 0), "-2000000,0"},
      {"viewer at the west end, corner", at("ME", 2, INT_MIN, 0), false, at("SEEN", 2, INT_MIN, INT_MIN),
       " is in The Point of No Return"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh harness for each case, so the wizard flag and the file contents never carry over
    // from one case to the next.
    GameHarness h;
    door_ready(h);
    h.game.call.wizard_mode = c.wizard;
    auto s = list(h, c.viewer, {c.listed});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(row_of(*s, "SEEN"), 9) << s->dump();
    std::string expected;
    // A leading space marks a place text, right-aligned over 29 columns. Otherwise X and Y sit in
    // 8 columns each after 11 spaces and two apart, so "400,-10" becomes 11 spaces, "     400",
    // two spaces and "     -10", which is 29 columns.
    if (c.place[0] == ' ') {
      expected = right(c.place, 29);
    } else {
      std::size_t comma = c.place.find(',');
      expected = std::string(11, ' ') + right(c.place.substr(0, comma), 8) + "  " + right(c.place.substr(comma + 1), 8);
    }
    EXPECT_EQ(s->row(9).substr(28, 29), expected) << s->dump();
  }
}

TEST_F(PlayerList, LoginsTakeASecondLineAndSixCharactersFillAPage) {
  // With logins on, each character takes a second row, "  Login: ...". Six characters then fill
  // rows 9 to 20, and row 21 stays blank before the pause on row 22.
  h.config.show_logins = true;
  std::vector<CharacterRecord> on_file;
  for (int i = 1; i <= 7; ++i) {
    on_file.push_back(at("P" + std::to_string(i), 2, 0, 0));
    on_file.back().login = "OWNER " + std::to_string(i);
  }
  // The escape byte of the login is dropped and the rest is printed as text.
  on_file[0].login = "BAD\x1b[2J ONE";
  // Seven characters need two pages, so two keys are queued and the screen returned is the one at
  // the second pause.
  auto last = list(h, at("ME", 2, 0, 0), on_file, 2);
  auto first = h.local_screen_after("-- More --", 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(row_of(*first, "P" + std::to_string(i + 1)), 9 + 2 * i) << first->dump();
  EXPECT_EQ(first->row(10), "  Login: BAD[2J ONE");
  EXPECT_EQ(first->row(12), "  Login: OWNER 2");
  Cell login = first->cell(12, 9);
  EXPECT_TRUE(login.bold && login.fg == 6);
  EXPECT_EQ(first->row(21), "");
  EXPECT_EQ(first->row(22), "-- More --");

  EXPECT_EQ(last->row(8).substr(0, 4), "Name") << "the header stays";
  EXPECT_EQ(row_of(*last, "P7"), 9) << last->dump();
  EXPECT_EQ(last->row(10), "  Login: OWNER 7");
  // The last page holds P7 on row 9 and its login on row 10; after the blank row 11 comes the
  // total on row 12.
  EXPECT_EQ(last->row(12), "Total users = 7   Thu Mar  5 14:03:07 2026");
}

// Pages fill by line count: 11 rows on the first page, 12 on later ones.
TEST(PlayerListPaging, PagesHoldElevenThenTwelveCharacters) {
  struct Case {
    int characters;
    std::vector<int> per_page;
  };
  // With 11 characters, the first page is full and the total goes on a second page that lists no
  // characters; 24 characters spread over pages of 11, 12 and 1.
  const Case cases[] = {{15, {11, 4}}, {11, {11, 0}}, {24, {11, 12, 1}}, {10, {10}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.characters);
    GameHarness h;
    door_ready(h);
    std::vector<CharacterRecord> on_file;
    for (int i = 1; i <= c.characters; ++i) on_file.push_back(at("P" + std::to_string(100 + i), 2, 0, 0));
    list(h, at("ME", 2, 0, 0), on_file, static_cast<int>(c.per_page.size()));

    // `next` runs across pages, so the names must continue in order from one page to the next and
    // none may repeat.
    int next = 101;
    for (std::size_t p = 0; p < c.per_page.size(); ++p) {
      auto s = h.local_screen_after("-- More --", static_cast<int>(p) + 1);
      ASSERT_NE(s, nullptr) << "page " << p + 1;
      EXPECT_EQ(s->row(8).substr(0, 4), "Name");
      int rows = c.per_page[p];
      for (int r = 0; r < rows; ++r, ++next)
        EXPECT_EQ(s->row(9 + r).substr(0, 4), "P" + std::to_string(next)) << s->dump();
      // The row after each page's last character is blank. On the last page the total follows on
      // the row below it.
      EXPECT_EQ(s->row(9 + rows), "") << s->dump();
      bool last = p + 1 == c.per_page.size();
      if (last) {
        EXPECT_EQ(s->row(10 + rows).substr(0, 14), "Total users = ") << s->dump();
      }
      EXPECT_EQ(s->row(22), "-- More --");
    }
    EXPECT_EQ(next, 101 + c.characters);
  }
}

TEST_F(PlayerList, ABlindPlayerSeesNobodyAndTheFileIsNotNeeded) {
  CharacterRecord blind = at("ME", 2, 0, 0);
  blind.blind = true;
  h.term.keys(" ");
  // Listing works here without the file ever being opened, so the blind case must return before
  // the file is read.
  list_players(h.game, blind);  // the character file was never opened
  auto s = h.local_screen_after("-- More --");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->row(8), "You can't see anyone.  Your BLIND!") << s->dump();
  Cell c = s->cell(8, 0);
  // Blinking white text on a red background.
  EXPECT_TRUE(c.blink && c.fg == 7 && c.bg == 1);
  EXPECT_EQ(s->row(9), "");
  // A blind viewer gets no total line, and the work area is cleared and the statistics flagged for
  // redraw just as after a full list.
  EXPECT_EQ(h.term.local_out.find("Total users"), std::string::npos);
  EXPECT_EQ(h.local_screen()->row(8), "");
  EXPECT_TRUE(h.game.screen.redraw_stats);
}

}  // namespace
}  // namespace tav::test
