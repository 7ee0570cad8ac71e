// The character file: finding, claiming, initialising, writing and purging
// records, on a real file in a temporary game directory.
#include "character/character_file.h"
#include "character/presence.h"
#include "door/shared_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "support/game_fixture.h"
#include "support/vterm_screen.h"

namespace tav::test {
namespace {

constexpr std::int64_t kRecord = CharacterRecord::kSize;

// A game whose character file holds `records` and is open as at start-up.
class CharacterFileTest : public ::testing::Test {
 protected:
  void open(const std::vector<CharacterRecord>& records = {}) {
    h.put_characters(records);
    h.open_character_file();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& r : h.characters()) out.push_back(r.name);
    return out;
  }
  CharacterRecord with_gold(CharacterRecord r, std::uint32_t gold) {
    r.gold = gold;
    return r;
  }

  GameHarness h;
};

// ---------------------------------------------------------------- find

TEST_F(CharacterFileTest, FindOnAnEmptyFileFindsNothing) {
  open();
  CharacterRecord out = make_character("UNTOUCHED");
  EXPECT_EQ(find_character(h.game, "GANDALF", &out), -1);
  EXPECT_EQ(out.name, "UNTOUCHED");
}

TEST_F(CharacterFileTest, FindIgnoresLetterCaseAndNeverMatchesSlotMarkers) {
  open({make_character("<null>", 0, 0), make_character("inuse", 0, 0), with_gold(make_character("Gandalf"), 7),
        with_gold(make_character("GANDALF"), 8), make_character("Frodo")});
  struct Case {
    std::string_view name;
    int index;
  } cases[] = {
      {"gandalf", 2},  // the first match, in any case
      {"FRODO", 4},   {"GANDAL", -1},  {"GANDALFS", -1},
      {"<null>", -1},  // a free slot is no character, even asked by its own name
      {"<NULL>", -1},  {"inuse", -1},  // nor is a placeholder
      {"INUSE", -1},
  };
  for (const auto& c : cases) {
    CharacterRecord out;
    EXPECT_EQ(find_character(h.game, c.name, &out), c.index) << c.name;
    EXPECT_EQ(find_character(h.game, c.name, nullptr), c.index) << c.name << " without a record";
  }
  CharacterRecord out;
  ASSERT_EQ(find_character(h.game, "gandalf", &out), 2);
  EXPECT_EQ(out, with_gold(make_character("Gandalf"), 7)) << "the whole record is copied out";
}

// ---------------------------------------------------------------- claim

TEST_F(CharacterFileTest, ClaimTakesTheFirstFreeSlotOrAppendsAPlaceholder) {
  struct Case {
    std::string label;
    std::vector<std::string> before;
    std::vector<int> held;  // free slots whose dying copies have not ended
    int index;
    std::vector<std::string> after;
  } cases[] = {
      {"empty file", {}, {}, 0, {"inuse"}},
      {"first free slot", {"A", "B", "C", "<null>", "<null>"}, {}, 3, {"A", "B", "C", "inuse", "<null>"}},
      {"no free slot", {"A", "inuse"}, {}, 2, {"A", "inuse", "inuse"}},
      {"a free slot still held", {"A", "<null>", "<null>"}, {1}, 2, {"A", "<null>", "inuse"}},
      {"every free slot held", {"A", "<null>"}, {1}, 2, {"A", "<null>", "inuse"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    GameHarness fresh;
    std::vector<CharacterRecord> records;
    for (const auto& n : c.before) records.push_back(make_character(n));
    fresh.put_characters(records);
    fresh.open_character_file();
    fresh.others_play(c.held);
    EXPECT_EQ(claim_character_slot(fresh.game, "NEWCOMER"), c.index);
    // The claimant plays the slot from now on, as another open sees it.
    EXPECT_EQ(probe_byte(fresh.game.files.character_file, presence_offset(c.index)), ByteLock::HeldElsewhere);
    std::vector<CharacterRecord> now = fresh.characters();
    std::vector<std::string> now_names;
    for (const auto& r : now) now_names.push_back(r.name);
    EXPECT_EQ(now_names, c.after);
    EXPECT_EQ(now.at(static_cast<std::size_t>(c.index)).status, 0);
    EXPECT_EQ(now.at(static_cast<std::size_t>(c.index)).last_used, kFixtureDay) << "dated today: no purge takes it";
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (i == static_cast<std::size_t>(c.index)) continue;
      EXPECT_EQ(now[i], records[i]) << "record " << i << " untouched";
    }
  }
}

TEST_F(CharacterFileTest, ClaimOnAFullFileGivesNoSlotAndWritesNothing) {
  std::vector<CharacterRecord> full;
  for (int i = 0; i < kMaxCharacters; ++i) full.push_back(make_character("HERO" + std::to_string(i)));
  open(full);
  std::string before = read_bytes(h.data("CHARACS"));
  EXPECT_EQ(claim_character_slot(h.game, "NEWCOMER"), -1);
  EXPECT_EQ(read_bytes(h.data("CHARACS")), before);
}

TEST_F(CharacterFileTest, PlaceholderOfAClaimSurvivesThePurgeOfAnotherNode) {
  // A node starting up purges while this one is between its claim and the
  // first write of the new character: the slot must stay reserved.
  open({make_character("OLDTIMER")});
  int slot = claim_character_slot(h.game, "NEWCOMER");
  ASSERT_EQ(slot, 1);
  purge_idle_characters(h.game);
  EXPECT_EQ(names(), (std::vector<std::string>{"OLDTIMER", "inuse"}));
}

// One node in a process of its own: does `act` `count` times and sends each
// result down `out`; it starts when the parent closes the gate.
using NodeAct = std::function<std::int32_t(Game&)>;
bool node_in_child(const std::string& data_directory, int count, int gate, int out, const NodeAct& act) {
  char c;
  if (read(gate, &c, 1) != 0) return false;
  FakeClock clock;
  clock.set(2026, 3, 5, 14, 3, 7);
  ScriptedTerminal term(clock);
  Door door(term, clock);
  Rng rng;
  Game g(door, rng);
  build_data_paths(g.call.paths, data_directory);
  g.files.character_file.path = g.call.paths[kCharacters];
  if (shared_open(g.files.character_file, kModeSharedWrite, true, false) != 0) return false;
  try {
    for (int i = 0; i < count; ++i) {
      std::int32_t result = act(g);
      if (write(out, &result, sizeof result) != sizeof result) return false;
    }
  } catch (const EndSession&) {
    return false;  // an action failed as unrecoverable
  }
  return true;
}

// Two nodes do `act` `count` times each on one file, starting together;
// returns every result.
std::vector<std::int32_t> race_two_nodes(const std::string& data_directory, int count, const NodeAct& act) {
  int gate[2], results[2];
  if (pipe(gate) != 0 || pipe(results) != 0) return {};
  std::vector<pid_t> children;
  for (int n = 0; n < 2; ++n) {
    pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      close(results[0]);
      _exit(node_in_child(data_directory, count, gate[0], results[1], act) ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(results[1]);
  close(gate[1]);  // both start now
  std::vector<std::int32_t> got;
  std::int32_t result;
  while (read(results[0], &result, sizeof result) == sizeof result) got.push_back(result);
  close(results[0]);
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child failed";
  }
  return got;
}

std::int32_t claim_one(Game& g) { return claim_character_slot(g, "NEWCOMER"); }

TEST_F(CharacterFileTest, TwoNodesClaimingAtOnceNeverShareASlot) {
  constexpr int kClaims = 90;  // together they fill the file
  for (int round = 0; round < 3; ++round) {  // a lost race shows only now and then
    SCOPED_TRACE("round " + std::to_string(round));
    GameHarness fresh;
    std::vector<std::int32_t> indexes = race_two_nodes(fresh.config.data_directory, kClaims, claim_one);
    ASSERT_EQ(indexes.size(), 2u * kClaims);
    std::set<std::int32_t> distinct(indexes.begin(), indexes.end());
    EXPECT_EQ(distinct.size(), indexes.size()) << "a slot was given twice";
    EXPECT_EQ(*distinct.rbegin(), 2 * kClaims - 1);
    std::vector<std::string> on_file;
    for (const auto& r : fresh.characters()) on_file.push_back(r.name);
    EXPECT_EQ(on_file, std::vector<std::string>(2 * kClaims, "inuse"));
  }
}

// Both nodes create a character of the same name at the same moment: the
// claim and the first write each check the name under the lock of the whole
// data range, so exactly one of them gets it, every time.
TEST_F(CharacterFileTest, TwoNodesCreatingOneNameAtOnceMakeOneCharacter) {
  const NodeAct create_same = [](Game& g) -> std::int32_t {
    std::int32_t slot = claim_character_slot(g, "Same");
    if (slot < 0) return slot;
    return settle_new_character(g, make_character("SAME"), slot) == 0 ? slot : kNameTaken;
  };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    GameHarness fresh;
    fresh.put_characters({make_character("OLDTIMER"), make_character("<null>")});
    std::vector<std::int32_t> results = race_two_nodes(fresh.config.data_directory, 1, create_same);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(std::count(results.begin(), results.end(), kNameTaken), 1) << "one is told the name is in use";
    std::vector<std::string> on_file;
    for (const auto& r : fresh.characters()) on_file.push_back(r.name);
    EXPECT_EQ(std::count(on_file.begin(), on_file.end(), "SAME"), 1);
    EXPECT_EQ(on_file[0], "OLDTIMER");
    for (const std::string& name : on_file) EXPECT_NE(name, "inuse") << "no reservation is left behind";
  }
}

// A node that holds a lock on a record and never lets go (stopped, hung):
// a character created meanwhile waits the limit, fails as unrecoverable with
// the refusal's code in the log, and changes no record.
TEST_F(CharacterFileTest, AClaimBehindAHungHolderFindsTheRealmBusyAndChangesNothing) {
  open({make_character("A"), make_character("B")});
  const std::string before = read_bytes(h.data("CHARACS"));
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const std::string path = h.data("CHARACS");
  pid_t holder = fork();
  if (holder == 0) {
    close(h.game.files.character_file.handle);
    SharedFile f(path);
    if (shared_open(f, kModeSharedWrite, true, false) != 0) _exit(1);
    RangeLock lock(f, kRecord, kRecord);  // record 1
    char c = lock.held() ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    _exit(read(release[0], &c, 1) == 1 ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  set_lock_wait_limit_ms(100);
  EXPECT_EQ(claim_character_slot(h.game, "NEWCOMER"), kRealmBusy) << "the call goes on";
  set_lock_wait_limit_ms(0);
  EXPECT_EQ(h.error_log().find("unrecoverable"), std::string::npos) << h.error_log();
  EXPECT_EQ(read_bytes(h.data("CHARACS")), before);
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// ---------------------------------------------------------------- init

TEST_F(CharacterFileTest, InitKeepsIdentityAndStatsAndDrawsPlaceAndGold) {
  open();
  CharacterRecord r = make_character("FRODO", 40, 15, "RING");
  r.last_used = 300;
  r.quickness = 31, r.strength = 22, r.mana = 60, r.energy = 35, r.max_energy = 36, r.magic_level = 7, r.brains = 70;
  // Everything else is somewhere far from its start value.
  r.x = r.y = 999, r.experience = 5e6, r.sin = 2.5f, r.gold = 1, r.crowns = 3, r.ring_type = 4, r.ring_duration = 9;
  r.palantir = r.blessed = r.virgin = r.blind = true, r.poison = 1.5f, r.holy_water = 2, r.amulets = 3, r.charms = 4;
  r.gems = 5, r.quicksilver = 6, r.sword = 7, r.shield = 8, r.status = 3, r.tampered = 2, r.scratch1 = 1;
  r.scratch2 = 2, r.wormhole = 5, r.age = 1000, r.battle_state = 4, r.lives = 2, r.degenerations = 9;

  CharacterRecord expected;
  expected.name = r.name, expected.password = r.password, expected.login = r.login;
  expected.last_used = r.last_used;
  expected.quickness = r.quickness, expected.strength = r.strength, expected.mana = r.mana;
  expected.energy = r.energy, expected.max_energy = r.max_energy, expected.magic_level = r.magic_level;
  expected.brains = r.brains;
  // From seed 1 the generator gives 16838, 5758, 10113, 17515: x, y, then gold.
  expected.x = 16838 % 251 - 125;
  expected.y = 5758 % 251 - 125;
  expected.gold = 10113 % 25 + (17515 % 50 + 25);
  expected.degenerations = 1;

  h.rng.seed(1);
  init_character(h.game, r);
  EXPECT_EQ(r, expected);
  EXPECT_EQ(std::tie(r.x, r.y, r.gold), std::make_tuple(-104, 111, 53u));
}

TEST_F(CharacterFileTest, InitGoldSpansTwentyFiveToNinetyEight) {
  open();
  std::uint32_t low = 1000, high = 0;
  std::int32_t far = 0;
  for (std::uint32_t seed = 1; seed <= 20000; ++seed) {
    h.rng.seed(seed);
    CharacterRecord r;
    init_character(h.game, r);
    low = std::min(low, r.gold), high = std::max(high, r.gold);
    far = std::max({far, std::abs(r.x), std::abs(r.y)});
  }
  EXPECT_EQ(low, 25u);
  EXPECT_EQ(high, 98u);
  EXPECT_EQ(far, 125);
}

// ---------------------------------------------------------------- write

TEST_F(CharacterFileTest, WritesSkippedOnlyForOwnUnchangedRecordWhileAlone) {
  struct Case {
    std::string label;
    bool alone;
    int index;  // the running copy's own character is record 1
    std::int16_t status;
    std::vector<bool> lands;  // eleven writes, gold 1 to 11
  } cases[] = {
      {"alone, own record in play", true, 1, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"alone, own record off", true, 1, 0, std::vector<bool>(11, true)},
      {"alone, another record", true, 2, 1, std::vector<bool>(11, true)},
      {"not alone", false, 1, 1, std::vector<bool>(11, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    GameHarness fresh;
    fresh.put_characters({make_character("A"), make_character("MINE"), make_character("OTHER")});
    fresh.open_character_file();
    fresh.game.play.character_index = 1;
    fresh.game.files.playing_alone = c.alone;
    CharacterRecord r = fresh.characters()[static_cast<std::size_t>(c.index)];
    r.status = c.status;
    std::uint32_t on_file = 0;
    for (std::uint32_t gold = 1; gold <= 11; ++gold) {
      r.gold = gold;
      write_character(fresh.game, r, c.index);
      if (c.lands[gold - 1]) on_file = gold;
      EXPECT_EQ(fresh.characters()[static_cast<std::size_t>(c.index)].gold, on_file) << "write " << gold;
    }
  }
}

TEST_F(CharacterFileTest, StatusChangeIsWrittenAtOnceWhileAlone) {
  open({make_character("MINE")});
  h.game.play.character_index = 0;
  h.game.files.playing_alone = true;
  CharacterRecord r = make_character("MINE");
  r.status = 1;
  write_character(h.game, r, 0);  // lands: the status was 0
  r.status = 2;                   // cloaked
  write_character(h.game, r, 0);
  EXPECT_EQ(h.characters()[0].status, 2);
}

TEST_F(CharacterFileTest, AfterAWriteTheFileIsAtTheStartOfTheRecord) {
  open({make_character("A"), make_character("B"), make_character("C")});
  shared_seek(h.game.files.character_file, 1);
  write_character(h.game, make_character("NEW"), 2);
  EXPECT_EQ(shared_tell(h.game.files.character_file), 2 * kRecord);
  EXPECT_EQ(h.characters()[2].name, "NEW");
  EXPECT_EQ(h.game.files.character_file.state, kModeSharedWrite + 1) << "the same open: a save never reopens";
}

// ---------------------------------------------------------------- purge

TEST_F(CharacterFileTest, PurgeFreesCharactersIdleLongerThanPurgeDays) {
  h.config.purge_days = 10;
  h.clock.set(2027, 1, 6, 9, 0, 0);  // day 5 of the year
  struct Case {
    std::string name;
    std::int16_t last_used;
    std::int16_t status;
    bool purged;
  } cases[] = {
      {"TENDAYS", 360, 0, false},     // 5 − 360 + 365 = 10, not more than 10
      {"ELEVEN", 359, 0, true},       // 11 days
      {"TODAY", 5, 0, false},         // 0 days
      {"YESTERDAY", 4, 0, false},     // 1 day
      {"TOMORROW", 6, 0, true},       // a day ahead reads as 364 days ago
      {"PLAYING", 300, 1, false},     // in play on another node: never purged
      {"CLOAKED", 300, 2, false},     //
      {"INBATTLE", 300, 3, false},    //
      {"<null>", 100, 0, false},      // already free
      {"KILLED", 300, 1, true},       // its copy is gone: the status is stale
  };
  std::vector<CharacterRecord> records;
  for (const auto& c : cases) {
    CharacterRecord r = make_character(c.name, 12);
    r.last_used = c.last_used;
    r.status = c.status;
    records.push_back(r);
  }
  open(records);
  h.others_play({5, 6, 7});
  h.rng.seed(7);
  purge_idle_characters(h.game);
  std::vector<CharacterRecord> after = h.characters();
  ASSERT_EQ(after.size(), records.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    if (!cases[i].purged) {
      EXPECT_EQ(after[i], records[i]);
      continue;
    }
    EXPECT_EQ(after[i].name, "<null>");
    EXPECT_EQ(after[i].status, 0);
    EXPECT_EQ(after[i].level, 0) << "started afresh";
    EXPECT_EQ(after[i].degenerations, 1);
    EXPECT_EQ(after[i].last_used, records[i].last_used);
  }
}

TEST_F(CharacterFileTest, PurgeWritesOffOverAStatusWhoseCopyIsGone) {
  // Three recent characters left "in the game" by copies that were killed
  // outright, and one that another node really plays.
  std::vector<CharacterRecord> records;
  for (std::int16_t status : {1, 2, 3, 1}) {
    CharacterRecord r = make_character("HERO" + std::to_string(records.size()), 12);
    r.last_used = static_cast<std::int16_t>(h.clock.local_now().yday);
    r.status = status;
    records.push_back(r);
  }
  open(records);
  h.others_play({3});
  purge_idle_characters(h.game);
  std::vector<CharacterRecord> after = h.characters();
  for (std::size_t i = 0; i < records.size(); ++i) {
    CharacterRecord want = records[i];
    if (i < 3) want.status = 0;
    EXPECT_EQ(after[i], want) << "record " << i;
  }
}

TEST_F(CharacterFileTest, ANegativePurgeDaysPurgesNobodyButStillWritesOffOverStaleStatuses) {
  h.config.purge_days = -5;
  CharacterRecord old_valar = make_character("VALAR", 20);
  old_valar.last_used = static_cast<std::int16_t>((h.clock.local_now().yday + 200) % 365);
  CharacterRecord stale = make_character("KILLED", 12);
  stale.last_used = old_valar.last_used;
  stale.status = 1;
  open({old_valar, stale});
  purge_idle_characters(h.game);
  CharacterRecord off = stale;
  off.status = 0;
  EXPECT_EQ(h.characters(), (std::vector<CharacterRecord>{old_valar, off}));
  const std::string line = "purge_days -5 in TAVRECFG is below 0 and was ignored: no character was purged";
  const std::string log = h.error_log();
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << "once";
}

// ---------------------------------------------------------------- a record's lock held long

// Another process holds record 1's write lock (a node stopped in the middle
// of its save) until it is told to let go.
class RecordHolder {
 public:
  explicit RecordHolder(const std::string& path) {
    if (pipe(ready_) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      char c = fd >= 0 && request_ofd_lock(fd, LockKind::Write, kRecord, kRecord) == 0 ? 'y' : 'n';
      if (write(ready_[1], &c, 1) != 1) _exit(1);
      _exit(read(release_[0], &c, 1) == 1 ? 0 : 1);
    }
    char c = 0;
    held_ = read(ready_[0], &c, 1) == 1 && c == 'y';
  }
  ~RecordHolder() {
    if (pid_ > 0) {
      if (write(release_[1], "x", 1) != 1) kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) close(fd);
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int ready_[2] = {-1, -1}, release_[2] = {-1, -1};
  bool held_ = false;
};

TEST_F(CharacterFileTest, AShowingReadGoesOnWithTheLastGoodReadOfAHeldRecordAndSaysSoOnce) {
  open({with_gold(make_character("ANNA"), 1), with_gold(make_character("BERT"), 2), with_gold(make_character("CARL"), 3)});
  ASSERT_EQ(show_all_characters(h.game)[1].gold, 2u);
  // Both change on file; then BERT's record is held.
  for (std::size_t i : {1, 2}) {
    SharedFile f(h.data("CHARACS"));
    ASSERT_EQ(shared_open(f, kModeSharedWrite, true, false), 0);
    ASSERT_EQ(RecordFile<CharacterRecord>(f, kCharacterCodec).write(static_cast<std::int64_t>(i), with_gold(h.characters()[i], static_cast<std::uint32_t>(20 + i))), 0);
  }
  auto waits_logged = [&] { return occurrences(h.error_log(), "waited 250 ms for a lock on " + h.data("CHARACS")); };
  {
    RecordHolder holder(h.data("CHARACS"));
    ASSERT_TRUE(holder.held());
    for (int look = 0; look < 3; ++look) {
      const std::vector<CharacterRecord> seen = look == 2 ? glance_all_characters(h.game) : show_all_characters(h.game);
      ASSERT_EQ(seen.size(), 3u);
      EXPECT_EQ(seen[1].gold, 2u) << "BERT as last read";
      EXPECT_EQ(seen[2].gold, 22u) << "CARL read afresh under his own lock";
    }
    EXPECT_EQ(waits_logged(), 1) << h.error_log();
    // A copy that never read BERT leaves him out.
    h.game.files.last_good_characters.bytes.clear();
    EXPECT_EQ(show_all_characters(h.game)[1].name, "<null>");
    EXPECT_EQ(find_character(h.game, "BERT", nullptr), -1);
    EXPECT_EQ(find_character(h.game, "CARL", nullptr), 2);
  }
  EXPECT_EQ(show_all_characters(h.game)[1].gold, 21u) << "the lock is free: read whole again";
  RecordHolder again(h.data("CHARACS"));
  show_all_characters(h.game);
  EXPECT_EQ(waits_logged(), 2) << "a new stretch is told of again";
}

TEST_F(CharacterFileTest, ThePurgeIsPutOffWhileARecordIsHeld) {
  h.config.purge_days = 10;
  CharacterRecord idle = make_character("IDLE", 12);
  idle.last_used = static_cast<std::int16_t>((h.clock.local_now().yday + 300) % 365);
  open({make_character("ANNA"), make_character("BERT"), idle});
  const std::string before = read_bytes(h.data("CHARACS"));
  {
    RecordHolder holder(h.data("CHARACS"));
    ASSERT_TRUE(holder.held());
    purge_idle_characters(h.game);
    EXPECT_EQ(read_bytes(h.data("CHARACS")), before);
    EXPECT_NE(h.error_log().find("The purge of idle characters is put off"), std::string::npos) << h.error_log();
  }
  purge_idle_characters(h.game);
  EXPECT_EQ(h.characters()[2].name, "<null>") << "done at a later call";
}

// The records read since the last wait serve the rules up to the next wait;
// a wait for the caller, or a write of this copy, makes the next look read
// the file again.
TEST_F(CharacterFileTest, RecentCharactersAreReadAgainAfterAWaitOrAWrite) {
  open({make_character("ANNA"), make_character("BERT")});
  Game& g = h.game;
  auto other_node_renames = [&](std::string name) {
    SharedFile other(h.data("CHARACS"));
    ASSERT_EQ(shared_open(other, kModeSharedWrite, true, false), 0);
    ASSERT_EQ((RecordFile<CharacterRecord>(other, kCharacterCodec).write(1, make_character(name))), 0);
  };
  EXPECT_EQ(recent_characters(g)[1].name, "BERT");
  other_node_renames("CARL");
  EXPECT_EQ(recent_characters(g)[1].name, "BERT") << "no wait since the read";

  h.term.keys("x");
  g.door.get_key("", true);
  EXPECT_EQ(recent_characters(g)[1].name, "CARL") << "the caller was waited for";

  other_node_renames("DORA");
  ASSERT_EQ(character_records(g).write(0, make_character("ANNA")), 0);
  EXPECT_EQ(recent_characters(g)[1].name, "DORA") << "this copy wrote the file";
  EXPECT_EQ(glance_all_characters(g)[1].name, "DORA");
}

}  // namespace
}  // namespace tav::test
