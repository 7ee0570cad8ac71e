/*
 * Each test plays a whole local call or calls one game routine, then checks the character in play,
 * the saved file or the drawn screen. Scenario queues the login keys, `play` appends game keys,
 * and `run` plays the script to its end, which counts as a hang-up. `at` builds a walker with full
 * energy, whose level sets the step: the cases show 1 at level 0, 5 at level 3 and 16 at level 10.
 * TurnStart fixes the random draws with `arrange` and checks that exactly those were used.
 */
#include <gtest/gtest.h>

#include "door/terminal.h"
#include "session/commands.h"
#include "session/main_loop.h"
#include "support/draws.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

// One character on file, played by JOHN with colour on. `play` types the
// game's keys; the call then ends (the script runs out, which is a hang-up).
struct Scenario {
  // The password is forced to "PW" so the scripted "pw\r" always matches, whatever record is
  // passed in.
  explicit Scenario(CharacterRecord c) {
    c.password = "PW";
    h.put_characters({c});
    h.term.keys("john\r").keys("y").keys("y").keys(c.name + "\r").keys("pw\r");
  }
  Scenario& play(std::string_view keys) {
    h.term.keys(keys);
    return *this;
  }
  // The reference is to the harness's live record, so it stays valid only while this Scenario
  // does.
  const CharacterRecord& run() {
    EXPECT_EQ(h.run(), 0);
    return h.game.play.record;
  }
  GameHarness h;
};

// Energy is set full so that the check on the end position does not depend on how tired the walker
// is.
CharacterRecord at(int x, int y, int level = 10, int type = 2) {
  CharacterRecord c = make_character("WALKER", level, type);
  c.x = x;
  c.y = y;
  c.energy = c.max_energy = 100;
  return c;
}

// At level 0 a straight step is 1 and a diagonal key moves nowhere; at level 10 a straight step is
// 16 and a diagonal 11 on each axis.
TEST(Movement, KeypadStepsAtLevelsZeroAndTen) {
  struct Case {
    int level;
    char key;
    int dx, dy;
  } cases[] = {
      {0, '8', 0, 1},    {0, '2', 0, -1},     {0, '6', 1, 0},     {0, '4', -1, 0},   {0, '9', 0, 0},
      {0, '1', 0, 0},    {10, 'N', 0, 16},    {10, 'S', 0, -16},  {10, 'E', 16, 0},  {10, 'W', -16, 0},
      {10, '9', 11, 11}, {10, '7', -11, 11},  {10, '3', 11, -11}, {10, '1', -11, -11},
  };
  for (const auto& c : cases) {
    Scenario s(at(50, 60, c.level));
    s.play(std::string(1, c.key));
    const CharacterRecord& r = s.run();
    EXPECT_EQ(r.x, 50 + c.dx) << "level " << c.level << " key " << c.key;
    EXPECT_EQ(r.y, 60 + c.dy) << "level " << c.level << " key " << c.key;
  }
}

TEST(Movement, ArrowKeysStepLikeTheKeypad) {
  Scenario s(at(50, 60));
  // Up then Right at level 10: x 50+16=66 and y 60+16=76, as '8' and '6' would give.
  s.h.term.local_key({'8', scan::Up}).local_key({'6', scan::Right});
  const CharacterRecord& r = s.run();
  EXPECT_EQ(r.x, 66);
  EXPECT_EQ(r.y, 76);
}

// From x=5 the target 21 is 16 away, one level-10 step, and is reached; 22 is 17 away, so x stays
// 5.
TEST(Movement, MoveToReachesExactlyOneStepAndNoFarther) {
  Scenario near(at(5, 5));
  near.play("m").play("21\r").play("5\r").play("y");
  const CharacterRecord& r = near.run();
  EXPECT_EQ(r.x, 21);

  Scenario far(at(5, 5));
  far.play("m").play("22\r").play("5\r").play("y");
  const CharacterRecord& f = far.run();
  EXPECT_EQ(f.x, 5);
  auto screen = far.h.local_screen();
  EXPECT_EQ(screen->row(5), "Too far.") << screen->dump();
}

TEST(Movement, TeleportCostsManaByDistanceButNothingFromTheChamber) {
  CharacterRecord mage = at(100, 50, 12);
  mage.magic_level = 40;
  mage.mana = 300;
  Scenario s(mage);
  // A teleport of 1000 across costs 280 mana here, leaving 20 of 300.
  s.play("t").play("1100\r").play("50\r").play("y");
  const CharacterRecord& r = s.run();
  EXPECT_EQ(r.x, 1100);
  EXPECT_EQ(r.mana, 300u - 280u);

  CharacterRecord lord = at(0, 0, 12);
  lord.magic_level = 40;
  lord.mana = 0;
  lord.crowns = 1;
  Scenario chamber(lord);
  // With a crown and no mana the far jump costs nothing, and the "n" to the warning leaves him at
  // 1099999 on each axis.
  chamber.play("t").play("2000000\r").play("2000000\r").play("y").play("n");
  const CharacterRecord& c = chamber.run();
  EXPECT_EQ(c.mana, 0u);
  EXPECT_EQ(c.x, 1099999) << "the warning was answered N";
  EXPECT_EQ(c.y, 1099999);
}

TEST(PointOfNoReturn, WarningAnsweredNoStopsShortAndYesPullsIntoTheBelt) {
  // 1099989+16 would pass 1099999; answered "n", the step stops at that edge.
  Scenario no(at(1099989, 20));
  no.play("6").play("n");
  const CharacterRecord& n = no.run();
  EXPECT_EQ(n.x, 1099999);
  EXPECT_EQ(n.y, 20);

  Scenario yes(at(1099989, 20));
  yes.play("6").play("y");
  const CharacterRecord& y = yes.run();
  // Answered "y", the full step is taken (x 1100005) and y is set to 1100000.
  EXPECT_EQ(y.x, 1100005);
  EXPECT_EQ(y.y, 1100000);
}

TEST(PointOfNoReturn, InsideTheBeltCoordinatesStayWithinTheOuterLimit) {
  // 1999990+16 is held at 2000000, the outer limit.
  Scenario s(at(1999990, 1200000));
  s.play("6");
  const CharacterRecord& r = s.run();
  EXPECT_EQ(r.x, 2000000);
  EXPECT_EQ(r.y, 1200000);

  // At x=0 inside the belt, a step north leaves x at 0.
  Scenario zero(at(0, 1500000));
  zero.play("8");
  EXPECT_EQ(zero.run().x, 0);
}

TEST(PointOfNoReturn, TheValarIsHeldShortAndNeverAsked) {
  // Type 99 is held at 1099999 on both steps, and no row of the screen shows the warning.
  Scenario s(at(1099990, 5, 10, 99));
  s.play("6").play("6");
  const CharacterRecord& r = s.run();
  EXPECT_EQ(r.x, 1099999);
  auto screen = s.h.local_screen();
  for (int row = 0; row < 25; ++row) EXPECT_EQ(screen->find(row, "WARNING"), -1) << screen->dump();
}

TEST(Wormholes, EnteringAtAnEntranceAndLeavingBesideIt) {
  // 784+16 lands on the entrance at 800; "l" leaves it, ending beside it at (800, 1) with wormhole
  // 0.
  Scenario two(at(784, 0));
  two.play("6").play("l");
  const CharacterRecord& r = two.run();
  EXPECT_EQ(r.wormhole, 0);
  EXPECT_EQ(r.x, 800);
  EXPECT_EQ(r.y, 1);

  Scenario seven(at(-2784, 0));
  // -2784-16 reaches -2800; here "f" leads out to (-2800, 1).
  seven.play("4").play("f");
  const CharacterRecord& s = seven.run();
  EXPECT_EQ(s.x, -2800);
  EXPECT_EQ(s.y, 1);
}

TEST(Wormholes, InsideTheMenuChangesAndRoomsFollowTheMap) {
  Scenario s(at(784, 0));
  // The same "f" at the entrance at 800 keeps him inside, in room 2.
  s.play("6").play("f");  // room 2, Forward leads to room 2 again
  const CharacterRecord& r = s.run();
  EXPECT_EQ(r.wormhole, 2);
  auto screen = s.h.local_screen();
  EXPECT_EQ(screen->row(6), "Forward  Back  Right  Left  Quit  Talk  Players  Your Stats") << screen->dump();
  EXPECT_NE(screen->find(0, " is in the Wormholes"), -1);
}

TEST(Cloak, FallsAtTheTurnStartWithThreeManaLeft) {
  CharacterRecord c = at(50, 60, 7);
  c.magic_level = 20;
  // The cloak's 35 leaves 3, one turn's cost; the screen's status row no longer shows "Cloaked"
  // and the 3 stay.
  c.mana = 38;
  Scenario s(c);
  s.play("c");
  const CharacterRecord& r = s.run();
  EXPECT_EQ(r.mana, 3u);
  auto screen = s.h.local_screen();
  EXPECT_EQ(screen->find(2, "Cloaked"), -1) << screen->dump();
}

// The wizard's own record in the editor ("Z") brings back the prompt: the
// world does not act for the edit (a cloaked character pays nothing), the
// next key is carried out, and the edit is saved with the record.
TEST(WizardEdit, ZReturnsToThePromptAndTheNextKeyIsTaken) {
  CharacterRecord c = at(50, 60, 7);
  c.magic_level = 20;
  c.mana = 100;
  Scenario s(c);
  write_bytes(s.h.data("WIZPASS"), "MAGIC\n");
  // Keys in order: cloak, the wizard key with the password from WIZPASS, "Z" for the own record,
  // an entry setting gold to 500, Enter to leave the editor, then a step north.
  s.play("c").play("~").play("magic\r").play("Z").play("v500\r").play("\r").play("8");
  const CharacterRecord& r = s.run();
  EXPECT_EQ(s.h.term.keys_left(), 0u);
  // 100-35-3-3=59: the cloak, then one turn cost after the cloak and one after the step; the edit
  // adds none.
  EXPECT_EQ(r.mana, 100u - 35 - 3 - 3) << "the cloak's cost after the cloak and after the step, none for the edit";
  EXPECT_EQ(r.status, kStatusOff);
  EXPECT_GT(r.y, 60) << "the key after the edit was a step";
  const CharacterRecord saved = s.h.characters()[0];
  EXPECT_EQ(saved.gold, 500u);
  EXPECT_EQ(saved.mana, r.mana);
}

// Small steps of the float fields are worked in double and stored as float:
// from these values a float step would end one unit lower.
TEST(FloatSteps, RestsPoisonAndACalledMonstersSinAreWorkedInDouble) {
  CharacterRecord rested = at(50, 60);
  // The poison value is chosen so that subtracting 0.01 in float gives a different float than
  // subtracting in double and rounding.
  rested.poison = 0.0700006634f;
  rest_energy(rested);
  EXPECT_EQ(rested.poison, static_cast<float>(0.0700006634f - 0.01));
  EXPECT_NE(rested.poison, 0.0700006634f - 0.01f);

  CharacterRecord c = at(50, 60);
  c.sin = 5.99999985e-05f;
  Scenario s(c);
  // The fight key begins a battle; the call ends inside it, after the sin has been added.
  s.play("f");  // the call ends in the battle; the sin is already counted
  const CharacterRecord& r = s.run();
  EXPECT_EQ(r.sin, static_cast<float>(5.99999985e-05f + 0.00001));
  EXPECT_NE(r.sin, 5.99999985e-05f + 0.00001f);
}

TEST(Quit, LevelZeroFreesTheSlotAndHigherLevelsAreSaved) {
  Scenario low(at(50, 60, 0));
  low.play("q").play("y");
  low.run();
  // A level-0 character is not saved, and its slot on file reads "<null>".
  EXPECT_EQ(low.h.characters()[0].name, "<null>");
  auto screen = low.h.local_screen();
  EXPECT_EQ(screen->row(4), "Characters less than level 1 will not be saved.") << screen->dump();

  Scenario high(at(50, 60, 3));
  high.play("8").play("q").play("y");
  high.run();
  CharacterRecord saved = high.h.characters()[0];
  EXPECT_EQ(saved.name, "WALKER");
  // One level-3 step north: 60+5=65; quitting also writes status 0.
  EXPECT_EQ(saved.y, 65);
  EXPECT_EQ(saved.status, 0);
}

TEST(Redraw, CtrlLDrawsTheWholeScreenAgain) {
  Scenario s(at(50, 60));
  s.play("8").play("\x0c");
  s.run();
  // The screen just before the farewell equals the screen the redraw drew.
  std::string out = s.h.term.local_out;
  // The last clear-screen in the output is the one Ctrl-L drew.
  std::size_t redraw = out.rfind("\x1b[2J");
  std::size_t end = out.find("Returning you");
  auto whole = std::make_unique<VtermScreen>(25, 80);
  whole->feed(out.substr(0, end));
  auto fresh = std::make_unique<VtermScreen>(25, 80);
  fresh->feed(out.substr(redraw, end - redraw));
  // Rows 0 to 7 of the redraw, replayed on its own, must match the screen built from the whole
  // call up to the farewell.
  for (int row = 0; row < 8; ++row) EXPECT_EQ(fresh->row(row), whole->row(row)) << "row " << row;
  EXPECT_NE(fresh->find(0, "WALKER is in"), -1) << fresh->dump();
  EXPECT_NE(fresh->find(6, "Move  Players"), -1) << fresh->dump();
}

// The turn start visits the trading post under an uncloaked character, then
// rolls the chance meetings; a quiet draw here lifts energy to its floor.
TEST(TurnStart, VisitsTheTradingPostUnlessCloakedAndRollsTheMeetings) {
  struct Case {
    std::int16_t status;
    const char* keys;
    std::vector<Draw> draws;
    std::int32_t x;
  } cases[] = {
      {kStatusInGame, "L", {is(50, 0), is(50, 25), is(300, 0)}, 400 + 25},
      {kStatusCloaked, "", {is(300, 0)}, 400},
  };
  for (const Case& c : cases) {
    GameHarness h;
    CharacterRecord walker = at(400, 400);
    walker.status = c.status;
    walker.mana = 100;
    walker.energy = 1;
    h.put_characters({walker});
    h.open_character_file();
    h.game.play.character_index = 0;
    // turn_start is called without the login script, so the slot index and play clock a login
    // would set are filled in here.
    h.game.play.play_clock = h.clock.epoch_seconds();
    h.term.keys(c.keys);
    Arranged a = arrange(c.draws);
    h.rng.seed(a.seed);
    CharacterRecord& r = h.game.play.record;
    r = walker;
    turn_start(h.game, r);
    // The RNG state after the call must equal the arranged one: exactly these draws, in this
    // order, were taken.
    EXPECT_EQ(h.rng.state(), a.after) << c.status;
    EXPECT_EQ(r.x, c.x) << c.status;
    // Energy 1 is lifted to 100/11 = 9 in integer division.
    EXPECT_EQ(r.energy, 9) << c.status;  // an eleventh of 100
    bool visited = h.term.local_out.find("You are at a trading post.") != std::string::npos;
    EXPECT_EQ(visited, c.status == kStatusInGame) << c.status;
    if (visited) {
      EXPECT_EQ(h.characters()[0].x, c.x) << "the visit is saved";
    }
  }
}

}  // namespace
}  // namespace tav::test
