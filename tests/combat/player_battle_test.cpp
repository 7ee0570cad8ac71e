// Two games in one process fight each other: each has its own fake clock,
// scripted caller and open of the one character file, as two nodes have.
// They take turns at every moment time passes (a pause of the fight, a wait
// for a key), so each run is the same and no real second is waited out.
#include "combat/player_battle.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "character/character_file.h"
#include "character/presence.h"
#include "combat/player_rules.h"
#include "session/startup.h"
#include "support/draws.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

// Lets one of two games run at a time; the other waits until the first lets
// time pass or is done.
class Baton {
 public:
  void wait_for(int side) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return turn_ == side || done_[1 - side]; });
  }
  void pass(int side) {
    std::unique_lock<std::mutex> lock(m_);
    if (done_[1 - side]) return;
    turn_ = 1 - side;
    cv_.notify_all();
    cv_.wait(lock, [&] { return turn_ == side || done_[1 - side]; });
  }
  void finish(int side) {
    std::lock_guard<std::mutex> lock(m_);
    done_[side] = true;
    turn_ = 1 - side;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int turn_ = 0;
  bool done_[2] = {false, false};
};

// A scripted caller whose game hands over to the other game whenever its
// own clock moves on.
class TurnTakingTerminal : public ScriptedTerminal {
 public:
  TurnTakingTerminal(FakeClock& clock, Baton& baton, int side)
      : ScriptedTerminal(clock), clock_(clock), baton_(baton), side_(side) {}
  void sleep_ms(std::int64_t ms) override {
    ScriptedTerminal::sleep_ms(ms);
    if (on_sleep) on_sleep();
    baton_.pass(side_);
  }
  std::function<void()> on_sleep;  // runs in every pause
  void wait_input(std::int64_t timeout_ms) override {
    const std::int64_t before = clock_.monotonic_ms();
    ScriptedTerminal::wait_input(timeout_ms);
    if (clock_.monotonic_ms() != before) baton_.pass(side_);
  }

 private:
  FakeClock& clock_;
  Baton& baton_;
  int side_;
};

// What the stand-in death saw.
struct Death {
  std::string cause;
  CharacterRecord record;                // as death got it
  std::unique_ptr<VtermScreen> screen;   // the caller's screen then
};

// One node: a game playing the character in `slot` against `opponent`.
struct Node {
  Node(Baton& baton, int side, const ConfigRecord& config, int slot, int opponent)
      : term(clock, baton, side), door(term, clock), game(door, rng), side(side), opponent(opponent) {
    clock.set(2026, 3, 5, 14, 3, 7);
    game.call.config = config;
    build_data_paths(game.call.paths, config.data_directory);
    game.files.character_file.path = game.call.paths[kCharacters];
    if (shared_open(game.files.character_file, kModeSharedWrite, true, false) != 0)
      throw std::runtime_error("no character file");
    if (!take_presence(game, slot)) throw std::runtime_error("slot already played");
    game.play.character_index = static_cast<std::int16_t>(slot);
    read_character(game, slot, game.play.record);
    game.play.play_clock = clock.epoch_seconds();
    door.session.terminal_mode = 2;
    door.colour_enabled = true;
    game.hooks.death_stand_in = stand_in_death;
  }

  // The fight as the scan starts it; an end of the call saves as the end
  // of the game does.
  void fight(Baton& baton) {
    baton.wait_for(side);
    CharacterRecord& r = game.play.record;
    game.play.effective_strength = r.strength;
    game.play.effective_quickness = r.quickness;
    try {
      player_battle(game, r, opponent);
    } catch (const EndSession&) {
      call_ended = true;
      shutdown_game(game);
    }
    baton.finish(side);
  }

  // The screen just after the nth message showing `text` was printed whole.
  std::unique_ptr<VtermScreen> after(std::string_view text, int nth = 1) const {
    return screen_after_message(term.local_out, text, nth, 25);
  }
  int count(std::string_view text) const { return occurrences(term.local_out, text); }
  bool showed(std::string_view text) const { return term.local_out.find(text) != std::string::npos; }
  CharacterRecord& record() { return game.play.record; }

  FakeClock clock;
  TurnTakingTerminal term;
  Rng rng;
  Door door;
  Game game;
  int side;
  int opponent;
  bool call_ended = false;
  std::vector<Death> deaths;

  static Node* nodes[2];
  static void stand_in_death(Game& g, CharacterRecord& r, std::string_view cause) {
    for (Node* n : nodes)
      if (n && &n->game == &g) {
        auto s = std::make_unique<VtermScreen>(25, 80);
        s->feed(n->term.local_out);
        n->deaths.push_back({std::string(cause), r, std::move(s)});
      }
  }
};
Node* Node::nodes[2] = {nullptr, nullptr};

// A fighter on the square (7, 7): level 5, energy 100, strength 30.
CharacterRecord fighter(std::string name, int quickness) {
  CharacterRecord r = make_character(std::move(name), 5);
  r.x = 7;
  r.y = 7;
  r.status = kStatusInGame;
  r.quickness = static_cast<std::uint16_t>(quickness);
  r.strength = 30;
  r.energy = r.max_energy = 100;
  return r;
}

// THORIN in slot 0 and BALIN in slot 1 of one game directory, each played
// by a node of its own.
class Duel : public ::testing::Test {
 protected:
  void start(const CharacterRecord& thorin, const CharacterRecord& balin) {
    h.put_characters({thorin, balin});
    h.config.data_directory = h.dir / "data";
    one = std::make_unique<Node>(baton, 0, h.config, 0, 1);
    two = std::make_unique<Node>(baton, 1, h.config, 1, 0);
    Node::nodes[0] = one.get();
    Node::nodes[1] = two.get();
  }
  void TearDown() override { Node::nodes[0] = Node::nodes[1] = nullptr; }
  void fight() {
    std::thread a([&] { one->fight(baton); });
    std::thread b([&] { two->fight(baton); });
    a.join();
    b.join();
  }
  // Each record on file is out of the fight: no turn counter, no damage,
  // nobody named, in a state no fight shows.
  void expect_out_of_the_fight() {
    const std::vector<CharacterRecord> all = h.characters();
    for (const CharacterRecord& r : all) {
      EXPECT_EQ(r.battle_state, 0) << r.name;
      EXPECT_EQ(r.tampered, 0) << r.name;
      EXPECT_EQ(r.scratch1, 0) << r.name;
      EXPECT_EQ(r.scratch2, 0) << r.name;
      EXPECT_NE(r.status, kStatusInBattle) << r.name;
    }
  }

  GameHarness h;
  Baton baton;
  std::unique_ptr<Node> one, two;
};

// The number in a row's text after `prefix` ("You hit BALIN 17 times!").
long number_in(const std::string& row, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(row, m, std::regex(pattern))) return -1;
  return std::stol(m[1]);
}
long field(const VtermScreen& s, int row, int column) {
  const std::string text = s.row(row);
  return text.size() > static_cast<std::size_t>(column) ? std::stol(text.substr(static_cast<std::size_t>(column)))
                                                        : -1;
}

TEST_F(Duel, TwoNodesFightToTheEndAndBothScreensShowTheSameBlows) {
  start(fighter("THORIN", 20), fighter("BALIN", 10));
  one->rng.seed(5);
  two->rng.seed(8);
  one->term.keys(std::string(40, '1'));
  two->term.keys(std::string(40, '1'));
  // Whatever the scan said of quiet turns, every move reaches the file.
  one->game.files.playing_alone = two->game.files.playing_alone = true;
  fight();

  ASSERT_EQ(one->deaths.size() + two->deaths.size(), 1u) << one->term.local_out;
  Node& loser = one->deaths.empty() ? *two : *one;
  Node& winner = one->deaths.empty() ? *one : *two;
  const std::string loser_name = loser.record().name, winner_name = winner.record().name;
  EXPECT_EQ(loser.deaths[0].cause, winner_name);
  EXPECT_TRUE(winner.after("You killed " + loser_name + "!"));

  // Every blow the winner dealt reached the loser, and the other way round.
  long dealt = 0;
  for (int n = 1, count = winner.count("You hit "); n <= count; ++n)
    dealt += number_in(winner.after("You hit ", n)->row(9), "You hit " + loser_name + " (\\d+) times!");
  long taken = 0;
  for (int n = 1, count = loser.count(" hit you "); n <= count; ++n)
    taken += number_in(loser.after(" hit you ", n)->row(11), winner_name + " hit you (\\d+) times!");
  EXPECT_EQ(dealt, taken);
  const VtermScreen& at_death = *loser.deaths[0].screen;
  EXPECT_EQ(at_death.row(13).find("Total Hits on:"), 32u) << at_death.dump();
  // Row 15: the two names in plain cyan, the player's ending at column 28.
  EXPECT_EQ(at_death.find(15, loser_name), 29 - static_cast<int>(loser_name.size())) << at_death.dump();
  EXPECT_EQ(at_death.find(15, winner_name), 49) << at_death.dump();
  for (const int column : {28, 49}) {
    EXPECT_EQ(at_death.cell(15, column).fg, 6) << at_death.dump();
    EXPECT_FALSE(at_death.cell(15, column).bold) << "column " << column;
  }
  EXPECT_EQ(field(at_death, 17, 9), dealt) << at_death.dump();
  // The loser's blows as the winner counted them before its last one.
  const auto last = winner.after("You hit ", winner.count("You hit "));
  EXPECT_EQ(field(*last, 17, 9), field(at_death, 17, 49)) << last->dump() << at_death.dump();

  // Death came out of the fight: no turn counter reads as an effect.
  EXPECT_EQ(loser.deaths[0].record.tampered, 0);
  EXPECT_EQ(loser.deaths[0].record.scratch1, 0);
  EXPECT_EQ(loser.deaths[0].record.battle_state, 0);
  expect_out_of_the_fight();
  const CharacterRecord& w = winner.record();
  EXPECT_EQ(w.experience, 5000 + 5000) << "the loser's experience";
  EXPECT_EQ(w.status, kStatusInGame);
  EXPECT_TRUE(winner.game.play.record_changed);
  // Both moved off the square, 5 to 14 along each axis.
  for (Node* n : {one.get(), two.get()}) {
    EXPECT_GE(n->record().x, 12);
    EXPECT_LE(n->record().x, 21);
    EXPECT_GE(n->record().y, 12);
    EXPECT_LE(n->record().y, 21);
  }
}

TEST_F(Duel, ALuckoutGoesThroughAForceFieldAndAnEffectSentBeforeWaitsForTheTurnStart) {
  CharacterRecord balin = fighter("BALIN", 10);
  balin.magic_level = 20;
  balin.mana = 100;
  // A king's gift of 500 gold waits in BALIN's record when the fight begins.
  balin.tampered = 4;
  balin.scratch1 = 500;
  balin.virgin = true;
  start(fighter("THORIN", 20), balin);
  one->rng.seed(seed_for({within(100, 0, 10)}));
  one->term.keys("4N");  // luckout; not honourable
  two->term.keys("Y");  // the force field
  fight();

  EXPECT_TRUE(one->after("You just lucked out!"));
  EXPECT_TRUE(one->after("You killed BALIN!"));
  EXPECT_TRUE(one->after("You have rescued a virgin.  Will you be honourable?"));
  EXPECT_FALSE(one->record().virgin);
  EXPECT_EQ(one->record().experience, 5000 + 5000 + 8000) << "the loser's, and the dishonour's";
  EXPECT_FLOAT_EQ(one->record().sin, 1.5f) << "a luckout's half and the dishonour's one";
  const auto up = two->after("Force Field up.");
  ASSERT_TRUE(up);
  ASSERT_EQ(two->deaths.size(), 1u) << two->term.local_out;
  const VtermScreen& s = *two->deaths[0].screen;
  EXPECT_EQ(s.row(11), "THORIN hit you 105 times!") << s.dump();
  EXPECT_EQ(field(s, 17, 9), 105);
  EXPECT_EQ(std::stol(s.row(1).substr(29, 9)), 460) << "the field (465) took it all: " << s.dump();
  EXPECT_EQ(two->deaths[0].record.tampered, 0) << "death never sees the gift's code nor a turn counter";
  EXPECT_EQ(two->deaths[0].record.energy, 100) << "the record keeps its energy of the engagement";

  // The gift was taken over at the engagement: it waits in memory for the
  // next turn start, and the file holds no code that could be taken twice.
  EXPECT_EQ(two->record().tampered, 4);
  EXPECT_EQ(two->record().scratch1, 500);
  expect_out_of_the_fight();
}

// The turn start delivered the gift in memory; its save comes after the
// fight, so the file still holds the code. The fight must not take it for a
// new gift and give it twice.
TEST_F(Duel, AGiftDeliveredAtThisTurnsStartIsNotTakenAgainFromTheFile) {
  CharacterRecord balin = fighter("BALIN", 10);
  balin.tampered = 4;
  balin.scratch1 = 500;
  start(fighter("THORIN", 20), balin);
  Game& g = two->game;
  g.play.effect_on_file = pending_effect_of(balin);  // taken over at the turn start...
  g.play.effect_on_file_slot = 1;
  two->record().tampered = 0;  // ... and delivered
  two->record().gold += 500;
  one->rng.seed(5);
  two->rng.seed(8);
  one->term.keys(std::string(40, '1'));
  two->term.keys(std::string(40, '1'));
  fight();

  EXPECT_EQ(two->record().tampered, 0) << "the gift waits no more";
  for (const Death& d : two->deaths) EXPECT_EQ(d.record.tampered, 0);
  expect_out_of_the_fight();
}

TEST_F(Duel, Level100AgainstLevel10TheLowerIsDoubledInBothProcessesAndAFlightIsSeen) {
  CharacterRecord thorin = fighter("THORIN", 20);
  thorin.level = 100;
  CharacterRecord balin = fighter("BALIN", 15);
  balin.level = 10;
  start(thorin, balin);
  two->rng.seed(seed_for({within(100, 26, 99)}));  // the flight succeeds
  one->term.keys("1");
  two->term.keys("2");
  fight();

  // BALIN's 15 doubled beats THORIN's 20 on both sides: BALIN moves first.
  EXPECT_TRUE(two->after("You got away!"));
  EXPECT_TRUE(one->after("BALIN ran away!")) << "the flight stays in the record until it is seen";
  EXPECT_FALSE(one->showed("un Away!")) << "THORIN never had the turn";
  EXPECT_EQ(one->game.play.effective_quickness, 20) << "the doubling works on a copy";
  EXPECT_EQ(two->game.play.effective_quickness, 15);
  expect_out_of_the_fight();
  EXPECT_TRUE(one->deaths.empty() && two->deaths.empty());
}

TEST_F(Duel, AfterATimeOutAnsweredNoTheOtherSideCannotWin) {
  start(fighter("THORIN", 20), fighter("BALIN", 10));
  const CharacterRecord thorin_before = h.characters()[0];
  one->rng.seed(seed_for({within(100, 0, 10)}));  // the luckout would succeed
  // THORIN dawdles for half a minute at his turn, then tries his luck.
  for (int i = 0; i < 30; ++i) one->term.pause_s(1);
  one->term.keys("4");
  two->term.keys("N");
  fight();

  const auto asked = two->after("Timeout: waiting for response.  Do you want to wait?");
  ASSERT_TRUE(asked) << two->term.local_out;
  EXPECT_TRUE(one->after("You just lucked out!"));
  EXPECT_TRUE(one->after("BALIN is not around anymore"));
  EXPECT_FALSE(one->showed("You killed"));
  EXPECT_TRUE(two->deaths.empty());
  EXPECT_EQ(one->record().experience, thorin_before.experience) << "nothing won";
  EXPECT_EQ(one->record().gold, thorin_before.gold);
  expect_out_of_the_fight();
}

TEST_F(Duel, AKillThatLandedIsNotEscapedWhenTheWinnerHasGoneOn) {
  start(fighter("THORIN", 20), fighter("BALIN", 10));
  one->rng.seed(seed_for({within(100, 0, 10)}));  // the luckout succeeds
  for (int i = 0; i < 30; ++i) one->term.pause_s(1);
  one->term.keys("4");
  // BALIN sits at the time-out question until THORIN has won and parted.
  for (int i = 0; i < 40; ++i) two->term.pause_s(1);
  two->term.keys("Y");
  fight();

  ASSERT_TRUE(one->after("You killed BALIN!")) << one->term.local_out;
  EXPECT_TRUE(two->after("THORIN is not around anymore"));
  ASSERT_EQ(two->deaths.size(), 1u) << "the kill stands in BALIN's own record";
  EXPECT_EQ(two->deaths[0].cause, "THORIN");
  expect_out_of_the_fight();
}

TEST_F(Duel, AHangUpMidFightLeavesTheOtherSideACleanEnd) {
  start(fighter("THORIN", 10), fighter("BALIN", 20));
  two->term.pause_s(5).hangup();  // BALIN's caller hangs up at his first turn
  one->term.keys("1");
  fight();

  EXPECT_TRUE(two->call_ended);
  EXPECT_TRUE(one->after("BALIN is not around anymore")) << one->term.local_out;
  expect_out_of_the_fight();
  EXPECT_EQ(h.characters()[1].status, kStatusOff);
  EXPECT_EQ(h.characters()[0].status, kStatusInGame);
  EXPECT_TRUE(one->deaths.empty() && two->deaths.empty());
}

// The hits taken reach the record when the caller hangs up in the middle of
// the fight, a blow dealt since his last look at the opponent's record too:
// BALIN's caller hangs up in the second after THORIN's blow, before BALIN's
// next poll of THORIN's record.
TEST_F(Duel, AHangUpKeepsEveryHitTakenBeforeIt) {
  start(fighter("THORIN", 20), fighter("BALIN", 10));
  one->rng.seed(5);
  one->term.pause_s(1).keys("1").pause_s(10);  // one blow, then he thinks
  // A remote caller, whose line can drop, with an hour left.
  DoorSession& call = two->door.session;
  call.comm_port = 1;
  call.start_time = two->door.time_of_day();
  call.logoff_time = call.start_time + 3600;
  call.warning_pending = 0;
  two->term.pause_s(1).hangup();
  fight();
  ASSERT_TRUE(two->call_ended);
  long dealt = 0;
  for (int n = 1, count = one->count("You hit "); n <= count; ++n)
    dealt += number_in(one->after("You hit ", n)->row(9), "You hit BALIN (\\d+) times!");
  ASSERT_GT(dealt, 0);
  EXPECT_EQ(h.characters()[1].energy, 100 - dealt);
  expect_out_of_the_fight();
}

TEST_F(Duel, TheCallersTimeEndsTheFightInItsPauses) {
  start(fighter("THORIN", 20), fighter("BALIN", 10));
  // BALIN's caller has ten seconds left.
  DoorSession& call = two->door.session;
  call.comm_port = 1;
  call.start_time = two->door.time_of_day();
  call.logoff_time = call.start_time + 10;
  call.warning_pending = 0;
  // THORIN dawdles for a minute at his turn, then fights on.
  for (int i = 0; i < 60; ++i) one->term.pause_s(1);
  one->term.keys(std::string(20, '1'));
  fight();

  EXPECT_TRUE(two->call_ended);
  EXPECT_LE(two->door.time_of_day(), call.logoff_time + 1) << "the fight outlived the call";
  EXPECT_TRUE(one->after("BALIN is not around anymore")) << one->term.local_out;
  EXPECT_FALSE(one->showed("You killed"));
  expect_out_of_the_fight();
}

// The error path that hands over to a time monitor saves the character
// before anything unwinds: the fight is left first all the same.
TEST_F(Duel, AnEndOfTheCallThatSavesFirstStillLeavesTheFight) {
  CharacterRecord thorin = fighter("THORIN", 20);
  thorin.strength = 5;  // no kill within one turn
  start(thorin, fighter("BALIN", 10));
  int pauses = 0;
  two->term.on_sleep = [&] {
    if (++pauses < 3) return;  // BALIN waits after his blow
    shutdown_game(two->game);
    throw EndSession{};
  };
  one->term.keys(std::string(20, '1'));
  two->term.keys(std::string(20, '1'));
  fight();

  EXPECT_EQ(pauses, 3);
  EXPECT_TRUE(two->call_ended);
  EXPECT_TRUE(one->after("BALIN is not around anymore")) << one->term.local_out;
  expect_out_of_the_fight();
  EXPECT_EQ(h.characters()[1].status, kStatusOff);
}

TEST_F(Duel, APlayerFightingSomeoneElseIsBusy) {
  CharacterRecord balin = fighter("BALIN", 10);
  balin.status = kStatusInBattle;  // in the middle of a fight with slot 5
  balin.battle_state = fight::kEngaged;
  balin.tampered = 1;
  balin.scratch2 = fight_tag(5, 0);
  start(fighter("THORIN", 20), balin);
  baton.finish(1);  // BALIN's node plays no part in this
  one->fight(baton);

  const auto s = one->after("They are in battle with something else at this time.  Try later.");
  ASSERT_TRUE(s) << one->term.local_out;
  const CharacterRecord thorin = h.characters()[0];
  EXPECT_EQ(thorin.battle_state, 0);
  EXPECT_EQ(thorin.tampered, 0);
  EXPECT_EQ(thorin.status, kStatusInGame);
  EXPECT_EQ(h.characters()[1], balin) << "the other fight is left alone";
}

}  // namespace
}  // namespace tav::test
