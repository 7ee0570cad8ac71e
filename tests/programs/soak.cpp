// The soak: many nodes on one game directory for a bounded time, each the
// real door program on a pseudo-terminal with a caller playing at random
// (steps, rests, called monsters, announcements, the player list, fights
// between characters, a king's decrees, the Valar's and the Council's
// interventions, the trading post), while nodes are killed outright, hang
// up or quit, and start again. Afterwards the files are checked: the
// records whole, nobody played twice, no stale "In Game" counted, the gold
// of the pool and of bestowals conserved, every effect sent delivered or
// still pending, the error log well formed.
//
//   tavrenoth-soak [--nodes N] [--seconds S] [--seed K] [--keep DIR]
//
// N up to 32 (8 unless given), S seconds of real time (60), K the seed of
// every caller and game (1). --keep leaves the game directory in DIR.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "admin/data_check.h"
#include "state/character_record.h"
#include "support/game_fixture.h"
#include "support/nodes.h"
#include "support/soak_check.h"
#include "support/vterm_screen.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  int nodes = 8;
  int seconds = 60;
  unsigned seed = 1;
  std::string keep;
  bool verbose = false;  // every program's last screen when it ended on its own
};
Options options;

// The game runs this many times faster than the real clock.
constexpr int kTimeScale = 20;
// Characters nobody plays: effects sent to them wait on file.
constexpr int kIdleCharacters = 4;
// Where the adventurers gather: a trading post, where they also meet.
constexpr int kPost = 100;

enum class Role { King, Valar, Council, Adventurer, Idle };

struct Character {
  std::string name;
  Role role;
};

// Node k plays character k − 1: a king in the Lord's Chamber, the Valar,
// a member of the Council, adventurers around the trading post; then the
// idle ones.
std::vector<Character> roster(int nodes) {
  std::vector<Character> all;
  for (int k = 1; k <= nodes; ++k) {
    const Role role = k == 1 ? Role::King : k == 2 ? Role::Valar : k == 3 ? Role::Council : Role::Adventurer;
    const char* prefix = role == Role::King ? "KING" : role == Role::Valar ? "VALAR" : role == Role::Council ? "SAGE" : "HERO";
    all.push_back({prefix + std::to_string(k), role});
  }
  for (int i = 1; i <= kIdleCharacters; ++i) all.push_back({"IDLE" + std::to_string(i), Role::Idle});
  return all;
}

CharacterRecord make_record(const Character& c, std::mt19937& rng) {
  CharacterRecord r = make_character(c.name, 3, 1 + static_cast<int>(rng() % 6));
  r.password = "PW";
  r.energy = r.max_energy = 3000;
  r.strength = 150;
  r.mana = 5000;
  r.gold = 2000;
  // Beside the post, all on one spot: they meet at once.
  r.x = r.y = kPost + 1;
  switch (c.role) {
    case Role::King:
      r.type = 12;  // a king (class 2), who decrees in the Lord's Chamber
      r.crowns = 1;
      r.x = r.y = 0;
      break;
    case Role::Valar:
      r.type = kValarType;
      r.palantir = true;
      break;
    case Role::Council:
      r.type = 23;
      r.palantir = true;
      break;
    default:
      break;
  }
  return r;
}

// What the soak counts; shared by the callers' threads.
struct Figures {
  std::atomic<int> starts{0}, actions{0}, kills{0}, hang_ups{0}, quits{0}, refusals{0}, steals{0}, creations{0},
      own_ends{0}, forced{0}, stuck{0}, unclean{0}, failed_entries{0};
  // Keys answered at each kind of prompt: the trading post, a monster
  // battle, a fight between players, the decree and intervene menus.
  std::atomic<int> at_post{0}, in_battle{0}, in_fight{0}, decrees{0}, interventions{0};
  // Characters that came across another player, and fights that began.
  std::atomic<int> meetings{0}, fights{0};
};

// Who plays which character now, as the callers saw it: a character that a
// second node takes up while its first node still runs is played twice.
class Holders {
 public:
  // The node took up `name`; false (and the problem noted) when a node
  // whose program still runs holds it already.
  bool take(const std::string& name, int node, pid_t pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = held_.find(name);
    if (it != held_.end() && it->second.node != node && alive(it->second.pid)) {
      problems_.push_back(name + " taken up by node " + std::to_string(node) + " while node " +
                          std::to_string(it->second.node) + " plays it");
      return false;
    }
    held_[name] = {node, pid};
    return true;
  }
  // Before the node's program is killed, hangs up or quits.
  void give_up(int node) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = held_.begin(); it != held_.end();)
      it = it->second.node == node ? held_.erase(it) : std::next(it);
  }
  std::vector<std::string> problems() {
    std::lock_guard<std::mutex> lock(mutex_);
    return problems_;
  }

 private:
  // A process that has not ended (a zombie has).
  static bool alive(pid_t pid) {
    if (pid <= 0 || kill(pid, 0) != 0) return false;
    const std::string stat = read_bytes("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
  }
  struct Holder {
    int node;
    pid_t pid;
  };
  std::mutex mutex_;
  std::map<std::string, Holder> held_;
  std::vector<std::string> problems_;
};

// What a caller does next to the program of its node.
enum class Fate { Play, Kill, HangUp, Quit };

// One node's caller: reads the screen as it comes and answers whatever the
// game asks, choosing at random.
class Caller {
 public:
  Caller(const std::string& game, int number, const std::vector<Character>& all, Figures& figures, Holders& holders,
         Clock::time_point deadline)
      : game_(game),
        number_(number),
        all_(all),
        me_(all[static_cast<std::size_t>(number - 1)]),
        figures_(figures),
        holders_(holders),
        deadline_(deadline),
        rng_(options.seed * 7919u + static_cast<unsigned>(number)) {}

  // Lives of the node's program until the deadline.
  void run() {
    for (int life = 0; Clock::now() < deadline_; ++life) {
      const std::vector<std::string> env = {
          "TAVRENOTH_TIME_SCALE=" + std::to_string(kTimeScale),
          "TAVRENOTH_SEED=" + std::to_string(options.seed * 100003u + static_cast<unsigned>(number_ * 1000 + life)),
          "TAVRENOTH_LEDGER=" + game_ + "/ledger"};
      node_ = std::make_unique<Node>(game_, number_, "./tavrenoth-fast", env);
      screen_ = std::make_unique<VtermScreen>(24, 80);
      mark_ = 0;
      ++figures_.starts;
      fate_at_ = Clock::now() + std::chrono::milliseconds(exponential(12000));
      if (enter()) {
        play();
      } else {
        ++figures_.failed_entries;
        if (options.verbose)
          std::fprintf(stderr, "node %d did not enter:\n%s\n", number_, screen_->dump().c_str());
      }
      end_life();
    }
  }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  bool chance(int percent) { return pick(100) < percent; }
  int exponential(int mean_ms) {
    std::exponential_distribution<double> d(1.0 / mean_ms);
    return static_cast<int>(d(rng_));
  }
  // What came since the last answer.
  std::string_view fresh() const { return std::string_view(node_->seen()).substr(mark_); }
  // Reads for up to `ms`; false once the line has closed.
  bool read(int ms) {
    const std::size_t before = node_->seen().size();
    const bool open = node_->read_some(ms);
    if (node_->seen().size() > before) screen_->feed(std::string_view(node_->seen()).substr(before));
    return open;
  }
  void answer(const std::string& keys) {
    if (options.verbose) {
      history_.push_back(screen_->dump() + "  answered: " + keys);
      if (history_.size() > 4) history_.erase(history_.begin());
    }
    figures_.forced += occurrences(fresh(), "forced to return you to Reality");
    figures_.meetings += occurrences(fresh(), "You have come across another player");
    figures_.fights += occurrences(fresh(), "Preparing for battle!");
    node_->forget_seen();
    mark_ = 0;
    node_->try_type(keys);
    last_answer_ = Clock::now();
  }
  // Waits for the first of `texts` after the last answer; its index, or −1
  // when the line closed or `ms` passed.
  int await(const std::vector<std::string>& texts, int ms = 20000) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      for (std::size_t i = 0; i < texts.size(); ++i)
        if (fresh().find(texts[i]) != std::string_view::npos) return static_cast<int>(i);
      if (Clock::now() >= until || !read(50)) return -1;
    }
  }

  // From the start of the program to the main prompt with a character.
  bool enter() {
    if (await({"Do you want color?"}) != 0) return false;
    answer("n");
    if (await({"Do you have a character to run"}) != 0) return false;
    answer("y");
    // Mostly the node's own character; now and then another node's, which
    // must be refused while that node plays it.
    std::vector<std::string> names = {me_.name};
    if (chance(15)) names.insert(names.begin(), all_[static_cast<std::size_t>(pick(static_cast<int>(all_.size())))].name);
    for (const Character& c : all_)
      if (c.role == Role::Idle) names.push_back(c.name);
    for (const std::string& name : names) {
      if (await({"Enter your character's name"}) != 0) return false;
      answer(name + "\r");
      const int found = await({"Password: ", "Not found."});
      if (found < 0) return false;
      if (found == 1) {
        if (name != me_.name) continue;
        answer("\r");  // back to the title: the node's character is dead, and made again
        return create();
      }
      answer("pw\r");
      // Refused, or in the game: its first screen is cleared.
      const int taken = await({"\x1b[2J", "That character is already in the game.", "no longer in the realm"});
      if (taken == 1 || taken == 2) {
        ++figures_.refusals;
        // Back to the title, to try the next.
        if (await({"Do you have a character to run"}) != 0) return false;
        answer("y");
        continue;
      }
      if (taken < 0) return false;
      if (name != me_.name) ++figures_.steals;
      playing_ = name;
      holders_.take(name, number_, node_->pid());
      return true;
    }
    return false;
  }

  bool create() {
    if (await({"Do you have a character to run"}) != 0) return false;
    answer("n");
    if (await({"Which type of character do you want"}) != 0) return false;
    answer(std::to_string(1 + pick(5)));  // not the Experimento, who asks for a place
    if (await({"Keep this character"}) != 0) return false;
    answer("y");
    if (await({"Character name [max 20"}) != 0) return false;
    answer(me_.name + "\r");
    if (await({"Give your character a password", "Name already in use."}) != 0) return false;
    answer("pw\r");
    if (await({"One more time to verify"}) != 0) return false;
    answer("pw\r");
    ++figures_.creations;
    playing_ = me_.name;
    holders_.take(me_.name, number_, node_->pid());
    return true;
  }

  // Answers the game until the fate comes or the program ends on its own.
  void play() {
    bool quitting = false;
    last_answer_ = Clock::now();
    int fallback = 0;
    for (;;) {
      const bool open = read(40);
      // The program is ending (a final death frees the name for a new
      // character of it before the program ends).
      if (fresh().find("Returning you to ") != std::string_view::npos) holders_.give_up(number_);
      if (quitting && !open) {
        ++figures_.quits;
        return;
      }
      if (!respond(quitting, fallback)) {
        if (!open) {
          ++figures_.own_ends;
          figures_.forced += occurrences(fresh(), "forced to return you to Reality");
          if (options.verbose)
            for (const std::string& h : history_) std::fprintf(stderr, "node %d ended on its own after:\n%s\n", number_, h.c_str());
          holders_.give_up(number_);
          return;
        }
        const auto silent = Clock::now() - last_answer_;
        if (silent > std::chrono::seconds(30)) {
          ++figures_.stuck;
          problems_.push_back("node " + std::to_string(number_) + " stuck:\n" + screen_->dump());
          holders_.give_up(number_);
          return;
        }
        if (silent > std::chrono::milliseconds(600)) {
          // Something asked that no rule below knows: the usual answers.
          static const char* kUsual[] = {" ", "n", "\r", "L", "y"};
          answer(kUsual[fallback++ % 5]);
        }
      } else {
        fallback = 0;
      }
      const bool over = Clock::now() >= deadline_;
      if (!quitting && (over || Clock::now() >= fate_at_)) {
        const int roll = pick(100);
        const Fate fate = over ? Fate::Quit : roll < 45 ? Fate::Kill : roll < 75 ? Fate::HangUp : Fate::Quit;
        if (fate == Fate::Quit) {
          quitting = true;
          holders_.give_up(number_);
        } else {
          holders_.give_up(number_);
          if (fate == Fate::Kill) {
            node_->kill_outright();
            ++figures_.kills;
          } else {
            SCOPED_TRACE("node " + std::to_string(number_) + " hung up at this screen:\n" + screen_->dump());
            node_->hang_up();
            ++figures_.hang_ups;
          }
          return;
        }
      }
      if (quitting && Clock::now() > deadline_ + std::chrono::seconds(30)) {
        ++figures_.unclean;
        problems_.push_back("node " + std::to_string(number_) + " did not quit:\n" + screen_->dump());
        return;
      }
    }
  }

  // Answers the last thing the game asked, if it asked; false when nothing
  // new was asked.
  bool respond(bool quitting, int& fallback) {
    struct Ask {
      const char* text;
      int kind;
    };
    enum { kPrompt, kMore, kTarget, kAmount, kMonster, kX, kY, kOkay, kMessage, kYesNo, kQuit, kBuy };
    static const Ask kAsks[] = {{"]=>", kPrompt},
                                {"-- More --", kMore},
                                {"('LIST' for list) ?", kTarget},
                                {"Amount of gold to bestow: ", kAmount},
                                {"Which monster [0 - 99]? ", kMonster},
                                {"   X = ", kX},
                                {"   Y = ", kY},
                                {"Okay (Q to quit) ? ", kOkay},
                                {"   Okay? ", kOkay},
                                {"Message: ", kMessage},
                                {"want them?", kYesNo},
                                {"pick them up?", kYesNo},
                                {"Still want one? ", kYesNo},
                                {"wait longer?", kYesNo},
                                {"Do you want to wait? ", kYesNo},
                                {"case a Force Field spell? ", kYesNo},
                                {"Will you be honourable? ", kYesNo},
                                {"Are you sure you want to QUIT now", kQuit},
                                {"What would you like to buy? ", kBuy}};
    const std::string_view now = fresh();
    int kind = -1;
    std::size_t at = 0;
    for (const Ask& a : kAsks) {
      const std::size_t p = now.rfind(a.text);
      if (p != std::string_view::npos && (kind < 0 || p >= at)) {
        kind = a.kind;
        at = p;
      }
    }
    if (kind < 0) return false;
    fallback = 0;
    switch (kind) {
      case kPrompt: answer(prompt_key(quitting)); break;
      case kMore: answer(" "); break;
      case kTarget: answer(target() + "\r"); break;
      case kAmount: answer(std::to_string(pick(300)) + "\r"); break;
      case kMonster: answer(std::to_string(pick(20)) + "\r"); break;
      // Places are near the post, where characters meet and voids lie.
      case kX: case kY: answer(std::to_string(kPost - 1 + pick(3)) + "\r"); break;
      case kOkay: answer(chance(90) ? "y" : "q"); break;
      case kMessage: answer("node " + std::to_string(number_) + " was here\r"); break;
      case kYesNo: answer(chance(60) ? "y" : "n"); break;
      case kQuit: answer(quitting ? "y" : "n"); break;
      case kBuy: answer(std::to_string(1 + pick(8))); break;
    }
    return true;
  }

  // A key at a "]=>" prompt, by what the screen shows: the main prompt,
  // a menu of powers, a battle or the trading post.
  std::string prompt_key(bool quitting) {
    const int row = screen_->cursor_row();
    const std::string menu = screen_->row(6);
    auto one_of = [&](const char* keys) { return std::string(1, keys[pick(static_cast<int>(std::char_traits<char>::length(keys)))]); };
    if (row == 15) return ++figures_.at_post, one_of("LLLSP12345678");
    if (row == 9) return ++figures_.in_battle, one_of("5558832 6");
    if (menu.find("Run Away!") != std::string::npos) return ++figures_.in_fight, one_of("1111234");
    if (menu.find("Transport") != std::string::npos) return ++figures_.decrees, one_of("TCEEBBBBBIII");
    if (menu.find("Heal") != std::string::npos) return ++figures_.interventions, one_of("HHTRBBS");
    if (quitting) return "q";
    ++figures_.actions;
    switch (me_.role) {
      case Role::King: return one_of("DDD       PAYY");
      case Role::Valar: return one_of("IIIII  PAY");
      case Role::Council: return one_of("III 46821379FPAYM");
      default: break;
    }
    // Adventurers mostly make for the post, where they meet one another.
    int x = 0, y = 0;
    if (chance(60) && position(x, y)) {
      const int dx = kPost - x, dy = kPost - y;
      if (std::abs(dx) <= 2 && std::abs(dy) <= 2) return "M";
      static const char* kToward[3] = {"123", "4 6", "789"};  // [north/south][west/east]
      return std::string(1, kToward[(dy > 0) - (dy < 0) + 1][(dx > 0) - (dx < 0) + 1]);
    }
    return one_of("12346789  FFPAYMH");
  }

  // The character's place as the status panel shows it: "... (x,y)".
  bool position(int& x, int& y) const {
    const std::string top = screen_->row(0);
    const std::size_t open = top.rfind('('), comma = top.rfind(','), close = top.rfind(')');
    if (open == std::string::npos || comma == std::string::npos || close == std::string::npos || !(open < comma && comma < close))
      return false;
    return std::sscanf(top.c_str() + open, "(%d,%d)", &x, &y) == 2;
  }

  std::string target() {
    const int roll = pick(100);
    if (roll < 8) return "NOBODY";
    if (roll < 12) return "list";
    if (roll < 16) return playing_;
    return all_[static_cast<std::size_t>(pick(static_cast<int>(all_.size())))].name;
  }

  // The program's end: whatever is left of it is stopped.
  void end_life() {
    if (!node_->ended() && !node_->wait_for_end(2000)) {
      holders_.give_up(number_);
      node_->kill_outright();
    }
    int status = 0;
    node_->ended(&status);
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
      problems_.push_back("node " + std::to_string(number_) + " ended by signal " + std::to_string(WTERMSIG(status)));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      problems_.push_back("node " + std::to_string(number_) + " exited with code " + std::to_string(WEXITSTATUS(status)));
    node_.reset();
  }

  std::string game_;
  int number_;
  const std::vector<Character>& all_;
  const Character& me_;
  Figures& figures_;
  Holders& holders_;
  Clock::time_point deadline_;
  std::mt19937 rng_;
  std::unique_ptr<Node> node_;
  std::unique_ptr<VtermScreen> screen_;
  std::size_t mark_ = 0;
  std::string playing_;
  Clock::time_point fate_at_, last_answer_;
  std::vector<std::string> problems_;
  std::vector<std::string> history_;  // the last screens answered (--verbose)
};

// Reads on to the main prompt, answering what the turn start asks with the
// usual answers.
bool to_prompt(Node& n) {
  static const char* kUsual[] = {"n", "\r", " "};
  for (int i = 0; i < 60; ++i) {
    if (n.expect("]=>", 500)) return true;
    n.type(kUsual[i % 3]);
  }
  return false;
}

std::int64_t pool_of(const std::string& game) {
  const std::string bytes = fs::exists(game + "/data/GOLD") ? read_bytes(game + "/data/GOLD") : "";
  if (bytes.size() < 4) return 0;
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

std::vector<CharacterRecord> records_of(const std::string& game) {
  const std::string bytes = read_bytes(game + "/data/CHARACS");
  std::vector<CharacterRecord> all;
  for (std::size_t i = 0; i < bytes.size() / CharacterRecord::kSize; ++i) all.push_back(record_at(bytes, i));
  return all;
}

TEST(Soak, ManyNodesKeepEveryRecordWholeAndEveryCoinCounted) {
  ASSERT_GE(options.nodes, 3);
  ASSERT_LE(options.nodes, 32);
  TempDir tmp;
  const std::string game = options.keep.empty() ? tmp / "game" : options.keep;
  make_node_game(game, options.nodes, 600);
  fs::create_directory(game + "/ledger");
  const std::vector<Character> all = roster(options.nodes);
  std::mt19937 rng(options.seed);
  std::vector<CharacterRecord> records;
  for (const Character& c : all) records.push_back(make_record(c, rng));
  put_node_characters(game, records);
  const std::int64_t pool_before = pool_of(game);

  Figures figures;
  Holders holders;
  const auto deadline = Clock::now() + std::chrono::seconds(options.seconds);
  std::vector<std::unique_ptr<Caller>> callers;
  for (int k = 1; k <= options.nodes; ++k)
    callers.push_back(std::make_unique<Caller>(game, k, all, figures, holders, deadline));
  std::vector<std::thread> threads;
  for (auto& c : callers) threads.emplace_back([&c] { c->run(); });
  // Meanwhile the data files are checked as the nodes write them: the
  // checker's reads take the game's locks, so a torn record is a finding.
  std::atomic<int> checks{0}, findings_during{0};
  std::vector<std::string> torn;
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::seconds(2));  // a pace, not a wait for the game
    for (const DataFinding& f : check_data_files(game + "/data")) {
      ++findings_during;
      if (torn.size() < 10) torn.push_back(finding_text(f));
    }
    ++checks;
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& f : torn) ADD_FAILURE() << "while the nodes played: " << f;

  // Every node has ended. One more is killed outright in the game, leaving
  // its status behind; then an observer must count nobody but itself.
  std::vector<std::string> alive;
  for (const CharacterRecord& r : records_of(game))
    if (r.name != kFreeSlot) alive.push_back(r.name);
  ASSERT_GE(alive.size(), 2u);
  const std::vector<std::string> env = {"TAVRENOTH_TIME_SCALE=" + std::to_string(kTimeScale),
                                        "TAVRENOTH_LEDGER=" + game + "/ledger"};
  {
    Node killed(game, 2, "./tavrenoth-fast", env);
    ASSERT_TRUE(killed.expect("Do you want color?")) << killed.seen();
    killed.type("n");
    killed.enter(alive[1], "pw");
    ASSERT_TRUE(killed.expect("\x1b[2J")) << killed.seen();  // in the game, its status written
    killed.kill_outright();
  }
  std::vector<CharacterRecord> after = records_of(game);
  int stale = 0;
  for (const CharacterRecord& r : after) stale += r.name != kFreeSlot && r.status != kStatusOff ? 1 : 0;
  Node observer(game, 1, "./tavrenoth-fast", env);
  ASSERT_TRUE(observer.expect("Do you want color?")) << observer.seen();
  observer.type("n");
  observer.enter(alive[0], "pw");
  ASSERT_TRUE(to_prompt(observer)) << observer.screen()->dump();
  // The player list, page by page: only the observer is in the game.
  observer.type("p");
  int in_game = 0;
  for (bool last = false; !last;) {
    ASSERT_TRUE(observer.expect("-- More --")) << observer.screen()->dump();
    auto s = observer.screen();
    for (int r = 9; r < 22; ++r) {
      const std::string row = s->row(r);
      last = last || row.rfind("Total users", 0) == 0;
      if (row.ends_with("In Game") || row.ends_with("In Battle")) {
        ++in_game;
        EXPECT_EQ(row.rfind(alive[0], 0), 0u) << "counted in the game with no node playing it: " << row;
      }
    }
    observer.type(" ");
  }
  EXPECT_EQ(in_game, 1) << "only the observer plays";
  ASSERT_TRUE(to_prompt(observer)) << observer.screen()->dump();
  EXPECT_EQ(observer.quit(), 0);

  after = records_of(game);
  const Ledger ledger = read_ledger(game + "/ledger");
  const std::string pool = pool_problem(ledger, pool_before, pool_of(game));
  EXPECT_EQ(pool, "");
  int lost_with_deaths = 0;
  for (const std::string& p : effect_problems(ledger, after, &lost_with_deaths)) ADD_FAILURE() << p;
  const Bestowals b = bestowals(ledger, after);
  EXPECT_TRUE(b.balanced()) << "bestowed gold: paid " << b.paid << " (+" << b.paid_uncertain << " uncertain) = delivered "
                            << b.delivered << " (+" << b.delivered_uncertain << ") + pending " << b.pending
                            << " + lost with a final death " << b.lost;
  for (const std::string& p : holders.problems()) ADD_FAILURE() << p;
  for (auto& c : callers)
    for (const std::string& p : c->problems()) ADD_FAILURE() << p;
  const ErrorLog log = tally_error_log(fs::exists(game + "/data/TAVREERR") ? read_bytes(game + "/data/TAVREERR") : "");
  const int lock_waits = log.lock_waits, lock_failures = log.lock_failures;
  EXPECT_EQ(lock_failures, 0) << "callers thrown out by lock contention";
  // Every record whole and valid, no name twice, the error log well formed.
  const std::vector<DataFinding> findings = check_data_files(game + "/data");
  for (const DataFinding& f : findings) ADD_FAILURE() << finding_text(f);
  EXPECT_EQ(figures.forced.load(), 0) << "forced exits";
  EXPECT_EQ(figures.stuck.load(), 0);

  std::printf("soak: %d nodes, %d s, seed %u\n", options.nodes, options.seconds, options.seed);
  std::printf("  programs started %d, prompts answered with an action %d\n", figures.starts.load(),
              figures.actions.load());
  std::printf("  keys at the trading post %d, in monster battles %d, in fights between players %d, decrees %d, "
              "interventions %d\n",
              figures.at_post.load(), figures.in_battle.load(), figures.in_fight.load(), figures.decrees.load(),
              figures.interventions.load());
  std::printf("  players met %d, fights between them begun %d\n", figures.meetings.load(), figures.fights.load());
  std::printf("  killed %d, hung up %d, quit %d, ended on their own %d (deaths, time), stuck %d\n",
              figures.kills.load(), figures.hang_ups.load(), figures.quits.load(), figures.own_ends.load(),
              figures.stuck.load());
  std::printf("  entries refused (already in the game) %d, characters of other nodes taken up %d, made again %d, "
              "entries that failed %d\n",
              figures.refusals.load(), figures.steals.load(), figures.creations.load(), figures.failed_entries.load());
  std::printf("  forced exits %d, lock waits over 100 ms %d, lock waits in vain %d\n", figures.forced.load(),
              lock_waits, lock_failures);
  std::printf("  ledgers %d; pool: %lld at the start, %lld added, %lld collected, %lld at the end, %zu uncertain: %s\n",
              ledger.processes, static_cast<long long>(pool_before), static_cast<long long>(ledger.pool_added),
              static_cast<long long>(ledger.pool_collected), static_cast<long long>(pool_of(game)),
              ledger.pool_uncertain.size(), pool.empty() ? "conserved" : pool.c_str());
  std::printf("  bestowals: paid %.0f, delivered %.0f, pending %.0f, lost with a final death %.0f: %s\n", b.paid,
              b.delivered, b.pending, b.lost, b.balanced() ? "conserved" : "NOT conserved");
  int sent = 0, got = 0;
  for (const auto& [k, c] : ledger.effects) {
    sent += c.sent;
    got += c.got;
  }
  std::printf("  effects: sent %d, delivered %d, lost with a final death %d; deaths %zu\n", sent, got,
              lost_with_deaths, ledger.died.size());
  std::printf("  statuses left on file by killed nodes %d, counted in the game by a new node %d (itself)\n", stale,
              in_game);
  std::printf("  data files checked %d times while nodes played and once after: %d findings at the end, %d during\n",
              checks.load() + 1, static_cast<int>(findings.size()), findings_during.load());
  std::printf("  error log: %d entries\n", log.entries);
  for (const auto& [message, n] : log.messages) std::printf("    %5d  %s\n", n, message.c_str());
}

}  // namespace
}  // namespace tav::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  using tav::test::options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--nodes") options.nodes = std::atoi(value.c_str());
    else if (flag == "--seconds") options.seconds = std::atoi(value.c_str());
    else if (flag == "--seed") options.seed = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    else if (flag == "--keep") options.keep = value;
    else if (flag == "--verbose") options.verbose = value == "1";
    else {
      std::fprintf(stderr, "usage: %s [--nodes N] [--seconds S] [--seed K] [--keep DIR]\n", argv[0]);
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
