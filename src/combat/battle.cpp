// The monster battle: set-up, rounds, the player's commands, defeat, flocks
// and the hand-over to treasure and death.
#include "combat/battle.h"
#include "combat/fight_area.h"
#include "door/values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include "character/character_file.h"
#include "character/death.h"
#include "combat/monster.h"
#include "combat/monster_table.h"
#include "combat/specials.h"
#include "combat/spells.h"
#include "fortune/treasure.h"
#include "screens/screen_output.h"
#include "screens/status_panel.h"
#include "state/announce.h"
#include "state/geometry.h"

namespace tav {
namespace {

constexpr char kCtrlL = 12;
constexpr char kCtrlT = 20;

// The full S added by a ring in use (a negative ring_type).
std::int64_t ring_bonus(const CharacterRecord& r, std::int64_t s) { return r.ring_type < 0 ? s : 0; }

// Where the battle goes after a step.
enum class Flow {
  NextRound,      // the next round begins
  RoundOver,      // the player's action is done: the energy decides
  PlayerTurn,     // the monster's part is over, the player's turn follows
  SetUp,          // set up b.monster_number afresh
  Metamorphosis,  // set up b.monster_number keeping damage, count and luckout
  Kill,           // the monster's hits are used up
  Defeat,         // the monster is beaten
  Refight,        // fight again from the encounter's start (refight_number)
  Death,          // the player's energy is gone
  EndWithPause,   // the "-- More --" pause, then the end
  End,            // the end without a pause
};

class Battle {
 public:
  Battle(Game& g, CharacterRecord& r, int number) : g_(g), d_(g.door), r_(r), number_(number) {
    b_.first_number = saturate<std::int16_t>(number);
  }

  // Entry: In Battle on file, then encounters until the battle ends.
  void run() {
    if (g_.play.on_wormhole_point || g_.play.at_origin) return;
    r_.status = kStatusInBattle;
    status_panel(g_, r_);
    write_character(g_, r_, g_.play.character_index);
    b_.force_field = 0;
    refight_number_ = number_;
    Flow f = Flow::Refight;
    for (;;) {
      switch (f) {
        case Flow::Refight: f = start_encounter(); break;
        case Flow::SetUp: f = set_up(true); break;
        case Flow::Metamorphosis: f = set_up(false); break;
        case Flow::NextRound: f = round(); break;
        case Flow::PlayerTurn: f = player_turn(); break;
        case Flow::RoundOver: f = r_.energy > 0 ? Flow::NextRound : Flow::Death; break;
        case Flow::Kill: f = kill(); break;
        case Flow::Defeat: f = defeat(); break;
        case Flow::Death:
          die();
          f = Flow::End;
          break;
        case Flow::EndWithPause:
          d_.more_prompt(22);
          end();
          return;
        case Flow::End:
          end();
          return;
      }
    }
  }

 private:
  // --- Screen helpers ---
  // Sets SGR attributes (nothing goes out with colour off).
  void colour(std::initializer_list<int> sgr) { d_.set_attributes(sgr); }
  // Names as shown: data from files and players, never control bytes.
  std::string monster_name() const { return printable(b_.monster.name); }
  std::string player_name() const { return printable(r_.name); }
  // Blanks one row from its start.
  void erase_row(int row) {
    d_.cursor_to(0, row);
    d_.clear_to_eol();
  }
  // Erases the action rows: 10 always, 11 when a message stands there.
  void erase_action_rows() {
    erase_row(10);
    if (b_.row11_used) {
      erase_row(11);
      b_.row11_used = false;
    }
  }
  // Energy and shield together, the panel's maximum.
  std::int64_t full_energy() const { return std::int64_t{r_.max_energy} + r_.shield; }
  // The panel's energy with the force field counted in.
  void show_battle_energy() { show_energy(g_, std::int64_t{r_.energy} + b_.force_field, full_energy()); }
  void show_hits_taken() { tav::show_hits_taken(d_, b_.hits_taken, r_.energy, full_energy()); }
  // The names in bold, on whatever colour the caller set.
  void show_names() {
    colour({1});
    show_fight_names(d_, player_name(), monster_name());
  }
  // Morgoth is the only monster of special type 23.
  bool is_morgoth() const { return tav::is_morgoth(b_.monster); }
  // A disguised monster shows its true shape when it dies, unless its
  // disguise happened to be its own kind.
  bool reveals_mimic() const { return b_.monster.special_type == 3 && b_.monster.name != "Mimic"; }

  // The monster and its preparation, also the start of a treasure-ordered re-fight.
  Flow start_encounter() {
    g_.play.record_changed = true;
    b_.menu_state = 1;
    b_.encounter_count = 1;
    b_.circle = encounter_circle(g_, r_);
    b_.monster_number = saturate<std::int16_t>(
        refight_number_ < 0 ? choose_monster_number(g_, b_.circle, g_.play.in_dead_marshes) : refight_number_);
    clear_rows_from(g_, 4);
    g_.screen.message_shown = false;
    b_.hits_taken = 0;
    // Clearing the rows took the option line of row 7 too: draw it again.
    g_.screen.redraw_menu = true;
    return Flow::SetUp;
  }

  // Setting up a monster; `fresh` is false for Metamorphosis, which keeps the
  // damage dealt and the luckout flag.
  Flow set_up(bool fresh) {
    if (fresh) {
      if (b_.luckout_used) g_.screen.redraw_menu = true;
      b_.luckout_used = false;
      b_.damage_dealt = 0;
      clear_hits_dealt(d_);
    }
    b_.blessing_guard = r_.blessed;
    b_.monster = prepare_monster(g_, r_, b_.monster_number, b_.circle);
    MonsterRecord& m = b_.monster;

    if (m.special_type == 1) {
      if (r_.virgin) {
        colour({1, 32});
        d_.print_at(6, 0, format_text("You just subdued %s, thanks to the virgin.", monster_name().c_str()));
        colour({0});
        r_.virgin = false;
        r_.sin = std::max(0.0f, r_.sin - 1.0f);
        r_.poison -= 1.0f;
        return Flow::Defeat;
      }
      colour({1, 33});
      d_.print_at(4, 0, format_text("You just saw %s running away!", monster_name().c_str()));
      colour({0});
      g_.screen.message_shown = true;
      return Flow::End;
    }

    colour({0, 36});
    d_.print_centered(13, "Total Hits on:");
    show_names();
    colour({0});
    d_.clear_to_eol();

    b_.starting_strength = m.strength;
    b_.melee_total = 0;
    b_.skirmish_total = 0;
    b_.quickness_ceiling = b_.starting_quickness = m.quickness;
    if (g_.play.effective_quickness <= 0) {
      m.quickness = static_cast<float>(m.quickness - static_cast<double>(g_.play.effective_quickness));
      g_.play.effective_quickness = 1;
    }

    status_panel(g_, r_);
    show_battle_energy();
    colour({36});
    d_.print_at(6, 0, format_text("You are being attacked by %s,  ", monster_name().c_str()));
    colour({0});

    b_.initial_hits = static_cast<float>(std::int64_t{m.hits} - b_.damage_dealt);
    if (b_.initial_hits <= 0) return Flow::Kill;

    if (m.special_type == 4 && r_.blessed && r_.charms > 0) {
      colour({0, 30, 46});
      d_.print_at(7, 0, format_text("You just overpowered %s!", monster_name().c_str()));
      colour({0});
      r_.blessed = false;
      r_.charms -= 1;
      return Flow::Defeat;
    }
    if (m.special_type == 14 && r_.holy_water > 0) {
      colour({0, 30, 46});
      d_.print_at(10, 0, "Your holy water killed it!");
      colour({0});
      r_.holy_water -= 1;
      return Flow::Defeat;
    }

    if (m.experience != b_.shown_experience || b_.menu_state != 0) {
      colour({1, 37});
      const int column = static_cast<int>(monster_name().size()) + 29;
      d_.print_at(6, column, format_text("Exp: %.0f   (Size: %ld)", m.experience, static_cast<long>(b_.circle)));
      colour({0});
      d_.clear_to_eol();
      b_.shown_experience = m.experience;
    }
    return Flow::NextRound;
  }

  // One round: recovery, initiative, the monster's action, the player's turn.
  Flow round() {
    show_announcement(g_);
    MonsterRecord& m = b_.monster;
    m.strength = static_cast<float>(std::max(1.0, std::min(1.001 * m.strength, double{b_.starting_strength})));
    m.quickness = std::min(m.quickness + 1.0f, b_.quickness_ceiling);

    const double player_roll = g_.rng.percent_roll() * g_.play.effective_quickness;
    const double monster_roll = g_.rng.percent_roll() * m.quickness;
    if (player_roll >= monster_roll) return Flow::PlayerTurn;
    // The first round, a round after a redraw or a key that was no command,
    // a blessing's first round, and monsters that never strike.
    if (m.special_type == 4 || m.special_type == 16 || b_.blessing_guard || !b_.command_known || b_.menu_state == 1)
      return Flow::PlayerTurn;

    if (m.special_type == 0) return normal_hit();
    colour({0, 1, 37, 41});
    const SpecialOutcome outcome = monster_special_action(g_, r_, b_);
    switch (outcome.kind) {
      case SpecialOutcome::TurnOver:
        colour({0});
        return Flow::PlayerTurn;
      case SpecialOutcome::NormalHit:
        return normal_hit();
      case SpecialOutcome::EndBattle:
        return Flow::EndWithPause;
      case SpecialOutcome::NewMonster:
        b_.monster_number = outcome.number;
        return Flow::SetUp;
    }
    return Flow::PlayerTurn;
  }

  // The monster's ordinary blow.
  Flow normal_hit() {
    const std::int32_t h = trunc32(g_.rng.percent_roll() * b_.monster.strength);
    if (h <= 0) {
      if (r_.energy > 0) return Flow::PlayerTurn;
      pause_before_death();
      return Flow::Death;
    }
    colour({0, 1, 31});
    d_.print_at(11, 0, format_text("%s hit you %ld times!", monster_name().c_str(), static_cast<long>(h)));
    colour({0});
    b_.row11_used = true;
    return land_blow(h) ? Flow::PlayerTurn : Flow::Death;
  }

  // A blow that got through: force field, energy and the hits taken. False
  // when the player's energy is gone (after the pause).
  bool land_blow(std::int32_t h) {
    take_blow(r_, b_, h);
    show_battle_energy();
    b_.hits_taken = saturate<std::int32_t>(std::int64_t{b_.hits_taken} + h);
    show_hits_taken();
    colour({0});
    if (r_.energy > 0) return true;
    pause_before_death();
    return false;
  }

  // The player's energy is gone: the death is certain from here, also at an
  // energy of exactly 0 and when the call ends at this pause.
  void pause_before_death() {
    mark_dying(r_);
    d_.more_prompt(22);
  }

  // One menu entry: the key part in bold yellow, the word in white.
  void draw_menu_item(std::string_view key, std::string_view word) {
    colour({1, 33});
    d_.print_text(key);
    colour({37});
    d_.print_text(word);
  }

  // The player's turn: the menus, a key and what it does.
  Flow player_turn() {
    if (b_.menu_state != 0) {
      b_.menu_state = 0;
      d_.cursor_to(0, 7);
      draw_menu_item("5 M", "elee  ");
      draw_menu_item("8 S", "kirmish  ");
      draw_menu_item("3 E", "vade  ");
      draw_menu_item("0 C", "ast  ");
      draw_menu_item("2 N", "ick");
      colour({0});
    }
    if (g_.screen.redraw_menu) {
      d_.cursor_to(46, 7);
      if (!b_.luckout_used) {
        if (is_morgoth())
          draw_menu_item("6 A", "lly  ");
        else
          draw_menu_item("6 L", "uckout  ");
      }
      if (r_.ring_type > 0) draw_menu_item("7 R", "ing");
      colour({0});
      d_.clear_to_eol();
      g_.screen.redraw_menu = false;
    }
    for (;;) {
      command_prompt(g_, 9, 0);
      const char key = get_command_key(g_, r_.ring_type);
      d_.send_string("\r\x1b[K");
      if (r_.level > 5) d_.short_timeout = true;
      b_.blessing_guard = false;
      b_.command_known = true;
      erase_action_rows();
      switch (key) {
        case kCtrlT:
          d_.print_at(10, 0, "Timeout Disabled");
          d_.short_timeout = false;
          continue;  // no round passes
        case kCtrlL: return redraw();
        case ' ': case '5': case 'M': return melee();
        case '8': case 'S': return skirmish();
        case '3': case 'E': return evade();
        case '0': case 'C': return cast();
        case '2': case 'N': return nick();
        case '6': case 'A': case 'L': return luckout();
        case '7': case 'R': return use_ring();
        default:
          b_.command_known = false;
          return Flow::RoundOver;
      }
    }
  }

  // Melee: hits that also wear down the monster's strength.
  Flow melee() {
    const std::int32_t h = melee_hits(g_, r_);
    b_.melee_total = static_cast<float>(b_.melee_total + static_cast<double>(h));
    MonsterRecord& m = b_.monster;
    m.strength = static_cast<float>(m.strength - static_cast<double>(b_.melee_total) / b_.initial_hits *
                                                     b_.starting_strength / 100.0);
    return show_hit(h);
  }

  // Skirmish: hits that also lower the quickness the monster recovers to.
  Flow skirmish() {
    const std::int32_t h = skirmish_hits(g_, r_);
    b_.skirmish_total = static_cast<float>(b_.skirmish_total + static_cast<double>(h));
    b_.quickness_ceiling = static_cast<float>(b_.quickness_ceiling - static_cast<double>(b_.skirmish_total) /
                                                                        b_.initial_hits * b_.starting_quickness / 4.0);
    return show_hit(h);
  }

  // A hit of the player's on the monster (melee, skirmish, nick, spells).
  Flow show_hit(std::int32_t h) {
    MonsterRecord& m = b_.monster;
    colour({0, 33});
    d_.print_at(10, 0, format_text("You hit %s %ld times!", monster_name().c_str(), static_cast<long>(h)));
    colour({1});
    b_.damage_dealt = saturate<std::int32_t>(std::int64_t{b_.damage_dealt} + h);
    show_hits_dealt(d_, b_.damage_dealt);
    colour({0});
    m.hits = saturate<std::int32_t>(std::int64_t{m.hits} - h);
    if (m.hits <= 0) return Flow::Kill;
    if (m.special_type == 4) {
      // It strikes back once, silently, with one more than the player has.
      const std::int64_t back = std::int64_t{r_.energy} + b_.force_field + 1;
      return land_blow(saturate<std::int32_t>(back)) ? Flow::RoundOver : Flow::Death;
    }
    if (m.special_type == 16) {
      colour({5, 1, 33, 46});
      d_.print_at(10, 0, "Shrieeek!!");
      colour({0, 33});
      d_.print_text("  You scared it, and it called one of its friends.");
      b_.monster_number = static_cast<std::int16_t>(g_.rng.draw_mod(30) + 70);
      d_.more_prompt(22);
      erase_action_rows();
      return Flow::SetUp;
    }
    return Flow::RoundOver;
  }

  // Evade: brains and quickness against the monster's; never from Morgoth.
  Flow evade() {
    const MonsterRecord& m = b_.monster;
    bool away = m.special_type == 4 || m.special_type == 16;
    if (!away) {
      const double player_roll = g_.rng.percent_roll() * static_cast<double>(r_.brains) * g_.play.effective_quickness;
      const double monster_roll = g_.rng.percent_roll() * m.quickness * static_cast<double>(m.brains);
      away = player_roll > monster_roll && !is_morgoth();
    }
    if (!away) {
      colour({5, 31, 46});
      d_.print_at(10, 0, format_text("%s is still after you!", monster_name().c_str()));
      colour({0});
      return Flow::RoundOver;
    }
    colour({1, 37});
    d_.print_at(10, 0, "You got away!");
    colour({0});
    r_.x = saturate<std::int32_t>(std::int64_t{r_.x} + g_.rng.draw_mod(5) - 2);
    r_.y = saturate<std::int32_t>(std::int64_t{r_.y} + g_.rng.draw_mod(5) - 2);
    return Flow::EndWithPause;
  }

  // Nick: a small hit that takes a tenth of the monster's experience at once.
  Flow nick() {
    MonsterRecord& m = b_.monster;
    const std::int32_t h = saturate<std::int32_t>(std::int64_t{r_.sword} + 1);
    r_.experience += std::floor(m.experience / 10.0);
    m.experience *= 0.92;
    b_.quickness_ceiling += 2.0f;
    m.quickness = m.quickness < 0 ? 0.0f : m.quickness + 2.0f;
    if (m.special_type != 4) return show_hit(h);
    colour({31, 46});
    d_.print_at(10, 0,
                format_text("You hit %s %ld times, and made him mad!", monster_name().c_str(), static_cast<long>(h)));
    colour({0});
    r_.quickness = static_cast<std::uint16_t>(r_.quickness >> 1);
    transport_away(g_, r_, b_.circle);
    return Flow::EndWithPause;
  }

  // Luckout (ally against Morgoth): once per monster.
  Flow luckout() {
    if (b_.luckout_used) {
      colour({1, 31});
      d_.print_at(10, 0, "You already tried that and failed!");
      colour({0});
      return Flow::RoundOver;
    }
    b_.luckout_used = true;
    if (is_morgoth()) {
      if (g_.rng.percent_roll() < r_.sin / 100.0) {
        colour({1, 33});
        d_.print_at(10, 0, format_text("%s accepted!", monster_name().c_str()));
        colour({0});
        return Flow::EndWithPause;
      }
      colour({1, 34});
      d_.print_at(10, 0, "Nope, he's not interested.");
      colour({0});
      g_.screen.redraw_menu = true;
      return Flow::RoundOver;
    }
    const double player_roll = g_.rng.percent_roll() * static_cast<double>(r_.brains);
    const double monster_roll = (g_.rng.percent_roll() + 0.333) * static_cast<double>(b_.monster.brains);
    if (player_roll >= monster_roll) {
      colour({1, 33});
      d_.print_at(10, 0, "You made it!");
      colour({0});
      return Flow::Defeat;
    }
    colour({1, 31});
    d_.print_at(10, 0, format_text("You blew it, %s.", player_name().c_str()));
    colour({0});
    g_.screen.redraw_menu = true;
    return Flow::RoundOver;
  }

  // Ring: puts a worn ring in use until the battle ends.
  Flow use_ring() {
    if (r_.ring_type <= 0) return Flow::RoundOver;
    g_.screen.redraw_menu = true;
    colour({1, 32});
    d_.print_at(10, 0, "Now using ring.");
    colour({0});
    r_.ring_type = static_cast<std::int16_t>(-r_.ring_type);
    if (r_.ring_type != -3) r_.ring_duration = saturate<std::int16_t>(std::int64_t{r_.ring_duration} - 1);
    return Flow::RoundOver;
  }

  // Cast: the spell menu, and what the spell leads to.
  Flow cast() {
    const SpellOutcome outcome = cast_spell(g_, r_, b_);
    switch (outcome.kind) {
      case SpellOutcome::RoundOver: return Flow::RoundOver;
      case SpellOutcome::ShowHit: return show_hit(outcome.hits);
      case SpellOutcome::NewMonster:
        b_.monster_number = outcome.number;
        return Flow::SetUp;
      case SpellOutcome::Metamorphosis:
        b_.monster_number = outcome.number;
        return Flow::Metamorphosis;
      case SpellOutcome::Defeat: return Flow::Defeat;
      case SpellOutcome::EndBattle: return Flow::EndWithPause;
    }
    return Flow::RoundOver;
  }

  // Ctrl-L: the whole battle screen again; the monster waits a round.
  Flow redraw() {
    new_screen(g_);
    status_panel(g_, r_);
    show_battle_energy();
    colour({0, 36});
    d_.print_at(6, 0, format_text("You are being attacked by %s,", monster_name().c_str()));
    d_.print_centered(13, "Total Hits on:");
    show_names();
    show_hits_taken();
    colour({0, 1, 33});
    show_hits_dealt(d_, b_.damage_dealt);
    colour({0});
    g_.screen.redraw_menu = true;
    b_.menu_state = 1;
    b_.row11_used = false;
    return Flow::RoundOver;
  }

  // Kill: the victory message (and a Mimic's true shape), then Defeat.
  Flow kill() {
    colour({0, 32});
    if (is_morgoth()) {
      d_.print_at(10, 0, "You have defeated Morgoth, but he may return...");
      d_.clear_to_eol();
    } else {
      b_.row11_used = true;
      d_.print_at(11, 0, format_text("You killed it.  Good work, %s.", player_name().c_str()));
      d_.clear_to_eol();
      if (reveals_mimic()) {
        colour({0, 1, 35});
        d_.print_at(12, 0, "The body slowly changes shape -- it must have been a Mimic!");
      }
    }
    colour({0});
    return Flow::Defeat;
  }

  // Defeat: experience, then a flock follower, treasure or the end.
  Flow defeat() {
    const MonsterRecord& m = b_.monster;
    r_.experience += m.experience;
    if (g_.rng.percent_roll() < m.flock_percent / 100.0) {
      b_.encounter_count = saturate<std::int16_t>(std::int64_t{b_.encounter_count} + 1);
      d_.more_prompt(22);
      erase_action_rows();
      if (reveals_mimic()) erase_row(12);
      return Flow::SetUp;
    }
    if (!treasure_due(g_, b_.encounter_count, b_.circle, m.treasure_type)) return Flow::EndWithPause;
    const std::int32_t next = find_treasure(g_, r_, m.treasure_type, b_.circle);
    if (next == -2) return Flow::End;
    if (next >= 0) {
      refight_number_ = next;
    } else if (next == -1) {
      refight_number_ = number_;
    } else if (next <= -3) {
      refight_number_ = -1;
      b_.force_field = saturate<std::int32_t>(-std::int64_t{next});
    }
    return Flow::Refight;
  }

  // The player's energy is gone: death, which may end the program.
  void die() {
    const std::string cause = b_.monster.name;
    tav::die(g_, r_, cause);
  }

  // The end: back In Game on file and on the panel.
  void end() {
    r_.ring_type = static_cast<std::int16_t>(std::abs(int{r_.ring_type}));
    erase_row(6);
    if (!g_.screen.stats_shown) clear_rows_from(g_, 7);
    g_.screen.redraw_stats = true;
    g_.screen.redraw_menu = true;
    r_.status = kStatusInGame;
    write_character(g_, r_, g_.play.character_index);
    status_panel(g_, r_);
    show_energy(g_, r_.energy, full_energy());
  }

  Game& g_;
  Door& d_;
  CharacterRecord& r_;
  const int number_;          // the number first passed in (negative: by place)
  int refight_number_ = -1;   // the number of the next encounter
  BattleState b_;
};

}  // namespace

void monster_battle(Game& g, CharacterRecord& r, int number) {
  DoingScope doing(g.play, Doing::MonsterBattle);
  Battle(g, r, number).run();
}

void take_blow(CharacterRecord& r, BattleState& b, std::int32_t h) { absorb_hits(b.force_field, r.energy, h); }

void absorb_hits(std::int32_t& force_field, std::int32_t& energy, std::int64_t h) {
  std::int64_t field = std::int64_t{force_field} - h;
  if (field < 0) {
    energy = saturate<std::int32_t>(std::int64_t{energy} + field);
    field = 0;
  }
  force_field = saturate<std::int32_t>(field);
}

std::int32_t melee_hits(Game& g, const CharacterRecord& r) {
  const std::int64_t s = g.play.effective_strength;
  const std::int64_t h = g.rng.draw_mod(trunc32(1.3 * static_cast<double>(s))) + ring_bonus(r, s) + s / 2 + 5;
  return saturate<std::int32_t>(h);
}

std::int32_t skirmish_hits(Game& g, const CharacterRecord& r) {
  const std::int64_t s = g.play.effective_strength;
  const std::int64_t h = g.rng.draw_mod(trunc32(1.1 * static_cast<double>(s))) + ring_bonus(r, s) + s / 3 + 3;
  return saturate<std::int32_t>(h);
}

bool treasure_due(Game& g, std::int32_t encounter_count, std::int32_t circle, int treasure_type) {
  if (circle <= 1 || treasure_type == 0) return false;
  const double roll = g.rng.percent_roll();
  // Real division: integer thirds would make the chance 1.2 in circle 2.
  const double p = std::pow(0.4, encounter_count / 3.0 + circle / 3.0) + 0.2;
  return roll > p;
}

}  // namespace tav
