#include "session/main_loop.h"
#include "door/values.h"

#include "admin/character_editor.h"
#include "admin/examine_menu.h"
#include "character/character_file.h"
#include "character/death.h"
#include "character/presence.h"
#include "character/levels.h"
#include "combat/battle.h"
#include "combat/player_battle.h"
#include "fortune/meetings.h"
#include "fortune/trading_post.h"
#include "powers/effects.h"
#include "powers/powers.h"
#include "powers/ranks.h"
#include "screens/status_panel.h"
#include "state/announce.h"
#include "session/commands.h"
#include "state/geometry.h"
#include "session/world.h"

namespace tav {

namespace {

void draw_command_menu(Game& g, const CharacterRecord& r) {
  std::vector<std::pair<const char*, const char*>> items;
  if (is_king_type(r.type) && g.play.at_origin) items.push_back({"D", "ecree  "});
  if (!is_valar_type(r.type)) items.push_back({"M", "ove  "});
  items.push_back({"P", "layers  "});
  items.push_back({"A", "nnounce  "});
  items.push_back({"Y", "our stats  "});
  items.push_back({"Q", "uit  "});
  if (r.level >= 7 && r.magic_level >= 20) items.push_back({"C", "loak  "});
  if (r.level >= 12 && r.magic_level >= 40 && !is_valar_type(r.type)) items.push_back({"T", "eleport  "});
  if (is_high_rank_type(r.type)) items.push_back({"I", "ntervene  "});
  items.push_back({"H", "elp"});
  draw_menu_list(g, items);
}

Next cloak(Game& g, CharacterRecord& r) {
  if (r.level < 7 || r.magic_level < 20) return Next::Turn;
  if (r.status == kStatusCloaked) {
    r.status = kStatusInGame;
    g.play.record_changed = true;
  } else if (r.mana < 35) {
    g.door.set_attributes({1, 31});
    g.door.print_at(5, 0, "No power left for cloak.");
    g.door.set_attributes({0});
    g.screen.message_shown = true;
  } else {
    r.mana -= 35;
    r.status = kStatusCloaked;
    g.play.record_changed = true;
  }
  return Next::Turn;
}

Next call_monster(Game& g, CharacterRecord& r) {
  if (g.play.at_origin) {
    g.door.set_attributes({5, 30, 41});
    g.door.print_at(5, 0, "No monsters in the chamber!");
    g.door.set_attributes({0});
    g.screen.message_shown = true;
    return Next::Turn;
  }
  if (is_valar_type(r.type)) return Next::Turn;
  r.status = kStatusInGame;
  g.play.record_changed = true;
  r.sin = static_cast<float>(r.sin + 0.00001);  // worked in double, stored as float
  update_character(g, r);
  monster_battle(g, r, -1);
  return Next::Turn;
}

// After steps, moves, teleports and rest.
void end_of_moving_turn(Game& g, CharacterRecord& r) {
  boundary_rules(g, r);
  if (r.ring_type != 5 && r.ring_type != -5) {
    int roll = g.rng.draw_mod(100);
    if (roll / 100.0 > 0.8 && r.status == kStatusInGame && !g.play.at_origin && !g.screen.message_shown) {
      update_character(g, r);
      monster_battle(g, r, -1);
    }
  }
  g.play.record_changed = true;
}

Next carry_out(Game& g, CharacterRecord& r, char key) {
  if (keypad_step(r, key)) return Next::MovingTurn;
  switch (key) {
    case 'M': return move_to(g, r);
    case 'T': return teleport(g, r);
    case 'C': return cloak(g, r);
    case 'F': return call_monster(g, r);
    case 'D':  // the royal powers (wizard, or a king in the chamber)
    case 'I':  // the powers of the Council, the Valar and the wizard
      use_powers(g, r, key);
      return Next::Turn;
    case 'A':
      announce(g, r);
      return Next::Prompt;
    case 'H':
      help_screen(g);
      return Next::Prompt;
    case 'U':
      if (g.call.wizard_mode) examine_menu(g);
      return Next::Prompt;
    case 'Z':
      // The wizard's edit of the own character returns to the prompt: the
      // world does not act for it (no effects, meetings or cloak cost). The
      // record in memory carries the edit to its next save.
      if (g.call.wizard_mode) edit_character(g, &r);
      return Next::Prompt;
    case 'P': case 'Q': case 'Y': case '~': case 31: case 12: case 20:
      return display_command(g, r, key);
    default:
      rest(g, r);
      return Next::MovingTurn;
  }
}

// One prompt: the panel, the menu, a key and what it does.
Next prompt(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  status_panel(g, r);
  if (g.play.on_wormhole_point) return wormhole_prompt(g, r);
  if (g.play.at_origin && !is_king_type(r.type)) {
    claim_throne(g, r);
    status_panel(g, r);
    g.screen.redraw_menu = true;
  }
  d.cursor_to(0, 6);
  if (g.screen.redraw_menu) {
    draw_command_menu(g, r);
    d.clear_to_eol();
    g.screen.redraw_menu = false;
  }
  command_prompt(g, 7, 0);
  char key = get_command_key(g, g.call.wizard_mode ? 0 : r.ring_type);
  d.send_string("\r\x1b[K");
  clear_message_rows(g);
  scan_other_players(g, r, true);
  if (g.play.record_changed) return Next::Turn;  // something happened: the key is dropped
  if (r.level > 5) d.short_timeout = true;
  if (is_valar_type(r.type) && (key == 'M' || key == 'T')) key = ' ';
  return carry_out(g, r, key);
}

}  // namespace

void rest(Game&, CharacterRecord& r) {
  rest_energy(r);
  if (r.status != kStatusCloaked) add_saturating(r.mana, circle_of(r.x, r.y) / 4 + r.level / 6);
}

void scan_other_players(Game& g, CharacterRecord& r, bool after_key) {
  g.play.active_players = 0;
  bool alone_candidate = true;
  int found = -1;
  const std::vector<CharacterRecord> all = after_key ? glance_all_characters(g) : recent_characters(g);
  // Who plays is asked of the presence locks once per read of the file (the
  // turn start's scan takes the answers of the scan after the key), and of
  // each slot at most about once a second.
  std::vector<std::int8_t>& playing = g.files.recent_characters.in_game;
  int reasks = 0;
  auto in_game = [&](const CharacterRecord& o, std::size_t i) {
    if (i < playing.size() && playing[i] >= 0) return playing[i] == 1;
    const bool yes = counts_as_in_game_lately(g, o, static_cast<int>(i), reasks);
    if (i < playing.size()) playing[i] = yes ? 1 : 0;
    return yes;
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    const CharacterRecord& o = all[i];
    if (o.name == kFreeSlot) continue;
    if (o.status != kStatusCloaked && !is_valar_type(o.type) && in_game(o, i)) {
      ++g.play.active_players;
      if (found < 0 && static_cast<int>(i) != g.play.character_index && o.x == r.x && o.y == r.y && !is_valar_type(r.type) &&
          o.wormhole == 0 && r.wormhole == 0)
        found = static_cast<int>(i);
    }
    if (is_valar_type(o.type)) alone_candidate = false;
  }
  // Set before the meeting, so that no write of the fight is taken for a
  // quiet turn's.
  g.files.playing_alone = g.play.active_players < 2 && alone_candidate;
  if (found >= 0) player_battle(g, r, found);
}

void turn_start(Game& g, CharacterRecord& r) {
  receive_effects(g, r);
  update_character(g, r);
  if (g.play.at_origin && (is_base_class_type(r.type) || r.type > kCouncilRank) && r.crowns == 0) {
    g.door.set_attributes({1});
    g.door.print_at(4, 0, "You're not allowed in the Lord's Chamber without a crown.");
    g.door.set_attributes({0});
    g.screen.message_shown = true;
    g.play.record_changed = true;
    std::int32_t v = g.rng.draw_mod(5) + 18;
    r.x = v;
    r.y = v;
  }
  if (r.status != kStatusCloaked && is_trading_post(r.x, r.y)) trading_post(g, r);
  scan_other_players(g, r, false);
  if (r.energy < 0) die(g, r, "Wounds from injuries");
  if (r.level >= 10000 && !is_valar_type(r.type)) die(g, r, "Retirement");
  if (!g.screen.message_shown) chance_meetings(g, r);
  charge_cloak(g, r);
  if (g.play.record_changed) {
    write_character(g, r, g.play.character_index);
    g.play.record_changed = false;
    update_character(g, r);
  }
}

void main_loop(Game& g) {
  CharacterRecord& r = g.play.record;
  g.play.doing = Doing::Prompt;
  for (;;) {
    turn_start(g, r);
    Next next = Next::Prompt;
    while (next == Next::Prompt) next = prompt(g, r);
    if (next == Next::MovingTurn) end_of_moving_turn(g, r);
  }
}

}  // namespace tav
