// The fight between two players: the engagement, the turns, the actions, the
// exchange through the two records, the time-outs and the outcome.
//
// Every write of this side's record during the fight holds the exclusive
// locks of both records (taken in file order) and reads the opponent's under
// them, so that a kill and a departure never cross: a kill lands only on an
// opponent that is still in the fight, and marks it slain in its own record;
// a side leaves only when no kill has landed on it. So a character that has
// left can be neither killed nor robbed, and one that was killed cannot walk
// away with its goods.
#include "combat/player_battle.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "character/character_file.h"
#include "character/death.h"
#include "character/presence.h"
#include "character/sent_effects.h"
#include "combat/battle.h"
#include "combat/fight_area.h"
#include "combat/player_rules.h"
#include "door/values.h"
#include "screens/screen_output.h"
#include "screens/status_panel.h"
#include "state/announce.h"

namespace tav {
namespace {

constexpr int kEngagementPolls = 40;  // a second each: the opponent's answer
constexpr int kWaitingPolls = 20;     // a second each: the opponent's move
constexpr int kFlightPolls = 40;      // a second each: until the flight is seen

// Where the fight goes after a step.
enum class Flow {
  Engage,      // the engagement is written: waiting for the opponent's answer
  Prepare,     // the fight area, the force field, who moves first
  PlayerTurn,  // the menu, a key and its action
  Send,        // the action goes to the file; the kill, or who moves next
  Waiting,     // the opponent's turn: a poll a second
  TimeOut,     // nothing happened for 20 polls: wait longer?
  Victory,     // the kill landed: the spoils
  Death,       // a kill landed on this side
  Leave,       // this side leaves, unless a kill landed on it first
  Parting,     // apart and back in the game
  Done,        // the fight is over
};

// How a write of this side's record treats the opponent's record, read under
// both records' locks.
enum class Write {
  Move,       // written as it is
  Kill,       // written (with the opponent marked slain) only while the
              // opponent is still in the fight
  Departure,  // written only when no kill has landed on this side
};

// What a locked write found.
struct Exchange {
  int result = 0;             // 0, or the failing `file_result` code
  bool written = false;       // this side's record was written
  bool slain = false;         // a kill has landed on this side
  CharacterRecord opponent;   // the opponent's record as read under the locks
};

// An effect another copy sent, held while the fight uses its fields.
struct HeldEffect {
  std::int16_t code = 0;
  double argument1 = 0;
  double argument2 = 0;
};

class PlayerBattle {
 public:
  PlayerBattle(Game& g, CharacterRecord& r, int opponent)
      : g_(g), d_(g.door), r_(r), own_(g.play.character_index), opp_(opponent) {}

  void run() {
    if (opp_ < 0 || opp_ == own_) return;
    poll();
    if (opponent_.status == kStatusOff || !present_) return;
    if (g_.screen.message_shown) d_.more_prompt(22);
    clear_rows_from(g_, 4);
    g_.screen.message_shown = false;
    g_.screen.redraw_menu = true;
    colour({0, 31, 43});
    d_.print_at(4, 0, "You have come across another player.  Waiting for a response...");
    pause(1);
    colour({0});
    engage();
    Flow f = Flow::Engage;
    while (f != Flow::Done) f = step(f);
  }

 private:
  Flow step(Flow f) {
    switch (f) {
      case Flow::Engage: return await_answer();
      case Flow::Prepare: return prepare();
      case Flow::PlayerTurn: return player_turn();
      case Flow::Send: return send();
      case Flow::Waiting: return waiting();
      case Flow::TimeOut: return time_out();
      case Flow::Victory: return victory();
      case Flow::Death: return death();
      case Flow::Leave: return leave();
      case Flow::Parting: return parting();
      case Flow::Done: return Flow::Done;
    }
    return Flow::Done;
  }

  // --- Screen helpers ---
  void colour(std::initializer_list<int> sgr) { d_.set_attributes(sgr); }
  void erase_row(int row) {
    d_.cursor_to(0, row);
    d_.clear_to_eol();
  }
  // A message about the opponent, by its shown name.
  void say(int row, std::initializer_list<int> sgr, const char* format) {
    colour(sgr);
    d_.print_at(row, 0, format_text(format, shown_.c_str()));
    colour({0});
    d_.clear_to_eol();
  }
  std::int64_t full_energy() const { return std::int64_t{r_.max_energy} + r_.shield; }
  void show_fight_energy() { show_energy(g_, std::int64_t{working_energy_} + force_field_, full_energy()); }
  void show_mana() { d_.print_at(1, 57, format_text("%9lu", static_cast<unsigned long>(r_.mana))); }

  // A pause of the fight watches the line and the caller's time as a key
  // wait does, so that a fight never outlives the call.
  void pause(int seconds) {
    watch_line();
    d_.pause_seconds(seconds);
    watch_line();
  }
  void watch_line() {
    const int event = d_.poll_connection();
    if (event < 0) d_.handle_connection_event(event);
  }

  // --- The records ---

  // Reads the opponent's record (under its shared lock) and whether a copy
  // plays it. A read that fails ends the game; a record past the end of the
  // file is a character that is gone.
  void poll() {
    const int got = character_records(g_).read(opp_, opponent_);
    if (got == RecordFile<CharacterRecord>::kPastEnd) {
      present_ = false;
      return;
    }
    if (got != 0) unrecoverable_error(g_, g_.files.character_file.path, got);
    present_ = played_elsewhere(g_, opp_);
  }

  // This side's record as the opponent must see it during the fight: the
  // energy stays at its value of the engagement, the kill threshold.
  CharacterRecord fight_form() const {
    CharacterRecord c = r_;
    c.energy = start_energy_;
    return c;
  }

  // An effect that another copy wrote into this side's record since its last
  // write is taken over (when none is held already): the fight's fields
  // overwrite it in the file, and it waits in memory for the turn start
  // after the fight. Before the fight's first write, an effect this copy
  // already took over is no new one: it may have been delivered in memory
  // at this turn's start, with the save of that still to come.
  void take_over_sent_effect(const CharacterRecord& on_file) {
    if (held_.code != 0 || on_file.battle_state == fight::kSlain) return;
    const bool ours = wrote_ ? on_file.tampered == last_.tampered && on_file.scratch1 == last_.scratch1 &&
                                   on_file.scratch2 == last_.scratch2
                             : on_file.tampered == 0 || on_file.battle_state != fight::kIdle ||
                                   effect_known_on_file(g_, on_file);
    if (!ours) held_ = {on_file.tampered, on_file.scratch1, on_file.scratch2};
  }

  // Writes `mine` as this side's record under the exclusive locks of both
  // records, as `kind` allows. Throws nothing, so that the end of a call may
  // use it on its way out.
  Exchange locked_write(Write kind, const CharacterRecord& mine) noexcept {
    Exchange x;
    auto failed = [](int code) {
      Exchange e;
      e.result = code;
      return e;
    };
    SharedFile& f = g_.files.character_file;
    RecordFile<CharacterRecord> file = character_records(g_);
    const std::int64_t size = CharacterRecord::kSize;
    RangeLock first(f, file.offset_of(std::min(own_, opp_)), size);
    if (!first.held()) return failed(file_result::kRefused);
    RangeLock second(f, file.offset_of(std::max(own_, opp_)), size);
    if (!second.held()) return failed(file_result::kRefused);
    CharacterRecord on_file;
    int got = file.read(own_, on_file);
    if (got != 0 && got != RecordFile<CharacterRecord>::kPastEnd) return failed(got);
    got = file.read(opp_, x.opponent);
    const bool present = got == 0 && played_elsewhere(g_, opp_);
    if (got != 0 && got != RecordFile<CharacterRecord>::kPastEnd) return failed(got);
    x.slain = on_file.battle_state == fight::kSlain || (got == 0 && has_killed(x.opponent, own_));
    take_over_sent_effect(on_file);
    if (kind == Write::Departure && x.slain) return x;
    if (kind == Write::Kill && (got != 0 || !can_be_killed(x.opponent, own_, present))) return x;
    x.result = file.write(own_, mine);
    if (x.result != 0) return x;
    x.written = true;
    wrote_ = true;
    last_ = mine;
    g_.files.last_written_status = mine.status;
    g_.files.skipped_writes = 0;
    if (kind == Write::Kill) {
      // The loser learns of its death from its own record too.
      CharacterRecord loser = x.opponent;
      loser.battle_state = fight::kSlain;
      x.result = file.write(opp_, loser);
    }
    return x;
  }

  // A locked write whose failure ends the game.
  Exchange write(Write kind, const CharacterRecord& mine) {
    Exchange x = locked_write(kind, mine);
    if (x.result != 0) unrecoverable_error(g_, g_.files.character_file.path, x.result);
    return x;
  }

  // The fight's fields go back to none: a turn counter or a damage count
  // must never be read later as an effect.
  void reset_fight_fields() {
    r_.status = kStatusInGame;
    r_.battle_state = fight::kIdle;
    r_.tampered = 0;
    r_.scratch1 = 0;
    r_.scratch2 = 0;
  }
  // A held effect goes back into the record in memory, for the turn start.
  void restore_held_effect() {
    if (held_.code == 0) return;
    r_.tampered = held_.code;
    r_.scratch1 = held_.argument1;
    r_.scratch2 = held_.argument2;
    held_ = {};
  }

  // Hits the opponent wrote since the last poll were dealt before the call
  // ended: they count against the working energy, as every hit taken does.
  void take_in_unseen_hits() noexcept {
    CharacterRecord now;
    if (!fighting_ || character_records(g_).read(opp_, now) != 0) return;
    const Seen seen = watch_opponent(now, own_, played_elsewhere(g_, opp_), known_);
    if (seen.kind == Seen::Acted && seen.damage > 0) absorb_hits(force_field_, working_energy_, seen.damage);
  }

  // The call ends in the middle of the fight (a hang-up, the time used up):
  // this side leaves the fight in the file before the end's save, with the
  // fight's working energy (every hit taken, as the monster battle keeps
  // them), and an effect it held goes back to memory, which the save writes.
  // A kill that had landed, or an energy below 0, leaves the character to die
  // of its wounds at its next turn start.
  void leave_on_the_way_out() noexcept {
    disarm();
    take_in_unseen_hits();
    reset_fight_fields();
    r_.energy = working_energy_;
    const Exchange x = locked_write(Write::Departure, r_);
    if (x.result == 0 && x.slain) {
      r_.energy = std::min(working_energy_, -1);
      locked_write(Write::Move, r_);
    }
    restore_held_effect();
  }

  // While armed, an end of the call makes this side leave the fight first:
  // one that unwinds through the fight, and one whose save comes before (the
  // error path that hands over to a time monitor).
  void arm() {
    g_.play.leave_fight = [this] { leave_on_the_way_out(); };
  }
  void disarm() { g_.play.leave_fight = nullptr; }
  struct WayOut {
    PlayerBattle* battle;
    int exceptions = std::uncaught_exceptions();
    ~WayOut() {
      if (battle->g_.play.leave_fight && std::uncaught_exceptions() > exceptions) battle->leave_on_the_way_out();
      battle->disarm();
    }
  };

  // --- The engagement ---

  // In Battle, turn 1, no damage, the opponent named: the first write. An
  // effect waiting in memory, or written into the file by another copy, is
  // held until the fight is over.
  void engage() {
    if (r_.tampered != 0) held_ = {r_.tampered, r_.scratch1, r_.scratch2};
    r_.status = kStatusInBattle;
    working_energy_ = start_energy_ = r_.energy;
    known_ = Known{};
    r_.tampered = 1;
    r_.scratch1 = 0;
    r_.scratch2 = fight_tag(opp_, 0);
    r_.battle_state = fight::kEngaged;
    write(Write::Move, fight_form());
    arm();
  }

  Flow await_answer() {
    for (int countdown = kEngagementPolls;; --countdown) {
      poll();
      const Reply reply = engagement_reply(opponent_, own_, present_);
      if (reply == Reply::Engaged) return Flow::Prepare;
      if (reply == Reply::Busy) {
        colour({1, 32});
        d_.print_at(5, 0, "They are in battle with something else at this time.  Try later.");
        colour({0});
        return Flow::Leave;
      }
      if (reply == Reply::Absent || countdown == 0) {
        colour({1, 32});
        d_.print_at(5, 0, "They wandered off so you don't get to fight this time.");
        colour({0});
        return Flow::Leave;
      }
      pause(1);
      colour({34});
      d_.print_at(4, 64, format_text("(%2.2d)", countdown - 1));
      colour({0});
    }
  }

  Flow prepare() {
    shown_ = r_.blind ? "someone" : printable(opponent_.name);
    erase_row(4);
    g_.screen.message_shown = true;
    colour({1, 5, 31});
    d_.print_at(4, 0, "Preparing for battle!");
    colour({0, 1, 36});
    d_.print_at(5, 0, format_text("You have encountered %s   Level: %d\r\n", shown_.c_str(), int{opponent_.level}));
    colour({0});
    force_field_ = 0;
    if (can_cast_force_field()) {
      colour({30, 42});
      d_.print_at(7, 0, "Would you like to case a Force Field spell? ");
      colour({0});
      const char answer = d_.get_key("YN", false);
      erase_row(7);
      if (answer == 'Y') {
        force_field_ = force_field_strength(r_);
        r_.mana -= 30;
        colour({1, 37});
        show_mana();
        show_fight_energy();
        colour({1, 33});
        d_.print_at(8, 0, "Force Field up.");
        colour({0});
      }
    }
    colour({36});
    d_.print_centered(13, "Total Hits on:");
    show_fight_names(d_, printable(r_.name), shown_);
    colour({0});
    hits_taken_ = damage_dealt_ = 0;
    fighting_ = true;
    status_panel(g_, r_);
    // Both sides decide from the two records as written at the engagement,
    // so they agree.
    const FirstMove first = first_move(r_, opponent_);
    player_quickness_ = first.player_quickness;
    opponent_quickness_ = first.opponent_quickness;
    if (first.who == FirstMove::Player) return Flow::PlayerTurn;
    if (first.who == FirstMove::Opponent) return Flow::Waiting;
    say(5, {1, 34}, "You cannot fight %s at this time.  Try later.");
    return Flow::Leave;
  }

  bool can_cast_force_field() const { return r_.magic_level >= 15 && r_.mana >= 30; }

  // --- This side's turn ---

  void draw_menu_item(std::string_view key, std::string_view word) {
    colour({33});
    d_.print_text(key);
    colour({37});
    d_.print_text(word);
  }

  Flow player_turn() {
    show_announcement(g_);
    show_fight_energy();
    d_.cursor_to(0, 6);
    colour({1, 33});
    draw_menu_item("1 F", "ight  ");
    draw_menu_item("2 R", "un Away!  ");
    draw_menu_item("3 P", "ower Blast  ");
    if (!luckout_used_) draw_menu_item("4 L", "uckout  ");
    if (can_cast_force_field()) draw_menu_item("5 F", "orce Field");
    colour({0});
    d_.clear_to_eol();
    command_prompt(g_, 7, 0);
    const char key = get_command_key(g_, g_.call.wizard_mode ? 0 : r_.ring_type);
    d_.send_string("\r\x1b[K");
    erase_row(8);
    erase_row(9);
    switch (key) {
      case '2': return run_away();
      case '3': return power_blast();
      case '4': return luckout();
      case '5': return put_up_force_field();
      default: return fight();
    }
  }

  Flow fight() { return hit(g_.rng.draw_mod(g_.play.effective_strength) + 2); }

  Flow power_blast() {
    const Blast blast = tav::power_blast(r_, g_.rng.percent_roll());
    r_.mana -= blast.mana;
    say(8, {32}, "You blasted %s!");
    return hit(blast.hits);
  }

  Flow hit(std::int64_t h) {
    colour({32});
    d_.print_at(9, 0, format_text("You hit %s %ld times!", shown_.c_str(), static_cast<long>(h)));
    colour({0});
    d_.clear_to_eol();
    r_.sin = static_cast<float>(r_.sin + 0.01);
    r_.scratch1 += static_cast<double>(h);
    r_.battle_state = fight::kEngaged;
    colour({33});
    damage_dealt_ = saturate<std::int32_t>(std::int64_t{damage_dealt_} + h);
    show_hits_dealt(d_, damage_dealt_);
    colour({0});
    return Flow::Send;
  }

  Flow run_away() {
    if (g_.rng.percent_roll() <= 0.25) {
      say(8, {1, 35}, "%s is still after you!");
      r_.battle_state = fight::kTriedToRun;
      return Flow::Send;
    }
    colour({1, 32});
    d_.print_at(8, 0, "You got away!");
    colour({0});
    d_.clear_to_eol();
    r_.battle_state = fight::kRanAway;
    count_action();
    if (write(Write::Departure, fight_form()).slain) return Flow::Death;
    // The flight stays in the record until the opponent has seen it.
    for (int polls = 0; polls < kFlightPolls; ++polls) {
      poll();
      if (!fights(opponent_, own_, present_)) break;
      pause(1);
    }
    return Flow::Parting;
  }

  Flow luckout() {
    if (!luckout_used_ && g_.rng.percent_roll() <= 0.1) {
      colour({1, 32});
      d_.print_at(8, 0, "You just lucked out!");
      colour({0});
      d_.clear_to_eol();
      r_.scratch1 = std::max(r_.scratch1, static_cast<double>(std::int64_t{opponent_.energy} + 5));
      r_.sin = static_cast<float>(r_.sin + 0.5);
      return Flow::Send;
    }
    luckout_used_ = true;
    colour({1, 35});
    d_.print_at(8, 0, "Not this time...");
    colour({0});
    d_.clear_to_eol();
    r_.battle_state = fight::kTriedLuckout;
    return Flow::Send;
  }

  Flow put_up_force_field() {
    if (!can_cast_force_field()) {
      colour({33});
      d_.print_at(8, 0, "Sorry, can't put up a shield.");
    } else {
      colour({1, 37});
      r_.mana -= 30;
      show_mana();
      force_field_ = force_field_strength(r_);
      show_fight_energy();
      colour({1, 33});
      d_.print_at(8, 0, "Force Field up.");
    }
    colour({0});
    r_.battle_state = fight::kForceField;
    return Flow::Send;
  }

  // Every action counts, apart from the damage: a hit and a failed flight
  // between two polls both reach the opponent.
  void count_action() {
    ++actions_;
    r_.scratch2 = fight_tag(opp_, actions_);
  }

  Flow send() {
    count_action();
    r_.scratch1 = std::floor(r_.scratch1);
    if (kills(r_.scratch1, opponent_.energy)) r_.battle_state = fight::kKilledOther;
    if (r_.battle_state == fight::kKilledOther) {
      const Exchange x = write(Write::Kill, fight_form());
      if (x.written) {
        loser_ = x.opponent;
        return Flow::Victory;
      }
      if (x.slain) return Flow::Death;
      // The opponent left before the blow: there is nobody to kill or rob.
      r_.battle_state = fight::kEngaged;
      say(10, {1, 35}, "%s is not around anymore");
      return Flow::Leave;
    }
    const double player_roll = g_.rng.percent_roll() * static_cast<double>(player_quickness_);
    const double opponent_roll = g_.rng.percent_roll() * static_cast<double>(opponent_quickness_);
    if (player_roll >= opponent_roll) {
      write(Write::Move, fight_form());
      return Flow::PlayerTurn;
    }
    add_saturating(r_.tampered, 1);
    write(Write::Move, fight_form());
    return Flow::Waiting;
  }

  // --- The opponent's turn ---

  Flow waiting() {
    show_announcement(g_);
    show_fight_energy();
    colour({0, 5, 35, 47});
    d_.print_at(6, 0, "Waiting...");
    colour({0});
    d_.clear_to_eol();
    for (int countdown = kWaitingPolls; countdown > 0; --countdown) {
      poll();
      const Seen seen = watch_opponent(opponent_, own_, present_, known_);
      if (seen.kind != Seen::Nothing) return take_in(seen);
      pause(1);
    }
    return Flow::TimeOut;
  }

  // What the opponent did since the last poll.
  Flow take_in(const Seen& seen) {
    erase_row(10);
    erase_row(11);
    if (seen.kind == Seen::Gone) {
      say(10, {1, 35}, "%s is not around anymore");
      return Flow::Leave;
    }
    if (seen.damage > 0) {
      colour({34});
      d_.print_at(11, 0, format_text("%s hit you %ld times!", shown_.c_str(), static_cast<long>(seen.damage)));
      colour({0});
      d_.clear_to_eol();
      absorb_hits(force_field_, working_energy_, seen.damage);
      show_fight_energy();
      hits_taken_ = saturate<std::int32_t>(std::int64_t{hits_taken_} + seen.damage);
      show_hits_taken(d_, hits_taken_, working_energy_, full_energy());
      colour({0});
    }
    switch (opponent_.battle_state) {
      case fight::kRanAway:
        say(10, {34}, "%s ran away!");
        return Flow::Leave;
      case fight::kTriedToRun:
        say(10, {1, 34}, "%s tried to run away.");
        break;
      case fight::kTriedLuckout:
        say(10, {1, 34}, "%s tried to luckout!");
        break;
      default:
        break;
    }
    if (opponent_.battle_state == fight::kKilledOther || working_energy_ < 0) return Flow::Death;
    known_.damage = trunc64(opponent_.scratch1);
    known_.actions = tagged_actions(opponent_.scratch2);
    if (!seen.turn_passed) return Flow::Waiting;
    known_.turn = opponent_.tampered;
    return Flow::PlayerTurn;
  }

  Flow time_out() {
    colour({30, 42});
    d_.print_at(22, 0, "Timeout: waiting for response.  Do you want to wait? ");
    colour({0});
    const char answer = d_.get_key("NY", false);
    erase_row(22);
    return answer == 'Y' ? Flow::Waiting : Flow::Leave;
  }

  // --- The end ---

  Flow victory() {
    clear_rows_from(g_, 8);
    colour({1, 34});
    d_.print_at(8, 0, format_text("You killed %s!", shown_.c_str()));
    colour({0});
    // The loser's goods as they stood when the kill landed.
    take_spoils(r_, loser_);
    if (loser_.virgin) {
      colour({30, 42});
      d_.print_at(9, 0, "You have rescued a virgin.  Will you be honourable? ");
      colour({0});
      if (d_.get_key("YN", false) == 'Y') {
        r_.virgin = true;
      } else {
        r_.sin = static_cast<float>(r_.sin + 1.0);
        r_.experience += 8000;
      }
    }
    pause(3);
    return Flow::Parting;
  }

  // The record is written out of the fight before death, with the energy it
  // had at the engagement; death may end the program.
  Flow death() {
    reset_fight_fields();
    write(Write::Move, r_);
    disarm();  // death saves what it must itself
    die(g_, r_, shown_);
    arm();
    working_energy_ = r_.energy;
    return Flow::Parting;
  }

  // Out of the fight in the file, unless a kill landed first.
  Flow leave() {
    reset_fight_fields();
    CharacterRecord out = r_;
    out.energy = working_energy_;
    if (write(Write::Departure, out).slain) return Flow::Death;
    return Flow::Parting;
  }

  Flow parting() {
    r_.x = saturate<std::int32_t>(std::int64_t{r_.x} + g_.rng.draw_mod(10) + 5);
    r_.y = saturate<std::int32_t>(std::int64_t{r_.y} + g_.rng.draw_mod(10) + 5);
    r_.energy = working_energy_;
    reset_fight_fields();
    write(Write::Move, r_);
    disarm();
    restore_held_effect();
    g_.play.record_changed = true;
    clear_rows_from(g_, 4);
    g_.screen.message_shown = true;
    g_.screen.redraw_stats = true;
    return Flow::Done;
  }

  Game& g_;
  Door& d_;
  CharacterRecord& r_;
  const int own_;                  // this side's slot
  const int opp_;                  // the opponent's slot
  CharacterRecord opponent_;       // as last read
  bool present_ = false;           // a copy plays the opponent
  CharacterRecord loser_;          // the opponent when the kill landed
  std::string shown_;              // the opponent's name, or "someone" when blind
  std::int32_t start_energy_ = 0;  // energy at the engagement: the kill threshold
  std::int32_t working_energy_ = 0;
  std::int32_t force_field_ = 0;
  std::int32_t hits_taken_ = 0;
  std::int32_t damage_dealt_ = 0;
  std::int64_t player_quickness_ = 1;
  std::int64_t opponent_quickness_ = 1;
  std::int64_t actions_ = 0;       // actions of this side
  Known known_;                    // what was last taken in of the opponent
  bool luckout_used_ = false;
  bool fighting_ = false;          // past the preparation: blows are counted
  HeldEffect held_;                // an effect sent before the fight
  bool wrote_ = false;             // a write of the fight has been made
  CharacterRecord last_;           // the last record written
  WayOut way_out_{this};
};

}  // namespace

void player_battle(Game& g, CharacterRecord& r, int opponent) {
  DoingScope doing(g.play, Doing::PlayerFight);
  PlayerBattle(g, r, opponent).run();
}

}  // namespace tav
