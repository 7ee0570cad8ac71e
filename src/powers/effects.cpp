#include "powers/effects.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "character/character_file.h"
#include "character/death.h"
#include "character/levels.h"
#include "character/sent_effects.h"
#include "character/void_record.h"
#include "combat/battle.h"
#include "door/test_ledger.h"
#include "door/values.h"
#include "powers/ranks.h"
#include "screens/screen_output.h"
#include "state/geometry.h"

namespace tav {
namespace {

// A thrown monster is one of the file's; −1 ("chosen by the place") is never thrown.
constexpr std::int32_t kHighestThrownMonster = 99;

// energy + shield, the full energy a blessing or a healing gives back.
std::int32_t full_energy(const CharacterRecord& r) {
  return saturate<std::int32_t>(std::int64_t{r.max_energy} + r.shield);
}

// The void is used up in the VOID file already: the record is saved with
// its losses before the caller is told.
void energy_void(Game& g, CharacterRecord& r) {
  r.mana /= 3;
  r.energy /= 2;  // toward zero: −7 leaves −3
  r.gold = truncate_to<std::uint32_t>(r.gold / 1.25 + 0.1);
  add_saturating(r.x, g.rng.draw_mod(25) - 12);
  add_saturating(r.y, g.rng.draw_mod(25) - 12);
  save_own_character(g, r);
  g.door.set_attributes({31});
  g.door.print_at(4, 0, "You've hit an energy void!");
}

// Each axis moves by (R mod 100 − 50) times the circle of the point reached
// so far: x first, then y from the new x.
void transport(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  d.set_attributes({31});
  d.print_at(4, 0, "The king transported you!  ");
  if (r.charms > 0) {
    d.set_attributes({32});
    d.print_text("But your charm save you...");
    --r.charms;
    return;
  }
  std::int64_t step = g.rng.draw_mod(100) - 50;
  add_saturating(r.x, step * circle_of(r.x, r.y));
  step = g.rng.draw_mod(100) - 50;
  add_saturating(r.y, step * circle_of(r.x, r.y));
}

void bestowal(Game& g, CharacterRecord& r, double gold) {
  g.door.set_attributes({32});
  g.door.print_at(4, 0, format_text("The king has bestowed %.0f gold pieces on you!", gold));
  add_saturating(r.gold, trunc64(gold));
}

void curse(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  d.set_attributes({31});
  d.print_at(4, 0, "You've been cursed!  ");
  if (r.blessed) {
    d.set_attributes({32});
    d.print_text("But your blessing saved you...");
    r.blessed = false;
    return;
  }
  r.poison += 2.0f;
  r.energy = 10;
  r.max_energy = trunc32(r.max_energy * 0.95);
  r.status = kStatusInGame;  // a cloak falls
}

void thrown_monster(Game& g, CharacterRecord& r, double number) {
  g.door.set_attributes({31});
  g.door.print_at(4, 0, "The Valar zapped you with a monster!");
  g.door.more_prompt(22);
  update_character(g, r);
  monster_battle(g, r, std::clamp(trunc32(number), 0, kHighestThrownMonster));
}

void blessing(Game& g, CharacterRecord& r) {
  g.door.set_attributes({32});
  g.door.print_at(4, 0, "The Valar has blessed you!");
  r.max_energy = trunc32(r.max_energy * 1.05);
  r.energy = full_energy(r);
  add_saturating(r.mana, 500);
  add_saturating(r.strength, 1);
  add_saturating(r.brains, 1);
  add_saturating(r.magic_level, 1);
  if (r.poison > 0.5f) r.poison = 0.5f;
}

void relocation(Game& g, CharacterRecord& r, double x, double y) {
  g.door.set_attributes({31});
  g.door.print_at(4, 0, "You've been relocated...");
  r.x = trunc32(x);
  r.y = trunc32(y);
}

void healing(Game& g, CharacterRecord& r) {
  g.door.set_attributes({32});
  g.door.print_at(4, 0, "You've been healed!");
  r.poison -= 0.25f;  // below 0 too
  r.energy = full_energy(r);
}

void vaporization(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  d.set_attributes({5, 1, 31});
  d.print_at(4, 0, "Woops!");
  d.set_attributes({0, 1});
  d.print_text(" You've been vaporized!");
  r.tampered = kEffectVaporize;  // no ring, chance or Valkyrie undoes this death
  d.more_prompt(22);
  die(g, r, "Vaporization");
}

}  // namespace

void receive_effects(Game& g, CharacterRecord& r) {
  receive_sent_effects(g, r);
  const std::vector<VoidRecord> voids = read_voids(g);
  bool matched = false;
  int hit = kEffectNone;
  for (std::size_t i = 0; i < voids.size() && !matched; ++i) {
    const VoidRecord& v = voids[i];
    if (v.active == 0 || v.x != r.x || v.y != r.y) continue;
    if (i == kGrailIndex && r.status == kStatusCloaked) {
      matched = true;  // a cloaked character passes over the Grail
    } else if (i == kGrailIndex ? move_grail(g, v, [&g] { return new_grail_place(g); })
                                : use_up_void(g, static_cast<int>(i), v)) {
      matched = true;
      hit = i == kGrailIndex ? kEffectGrail : kEffectVoid;
    }
    // A void or the Grail that another node's character found meanwhile is
    // not found twice.
  }
  const PendingEffect waiting = pending_effect_of(r);
  if (hit != kEffectNone) {
    // What waited is not lost to the point's rule: it waits on in the
    // record, for the next turn start.
    deliver_effect(g, r, hit);
    return;
  }
  if (waiting.code == kEffectNone) return;
  if (matched) g.door.more_prompt(22);
  deliver_effect(g, r, waiting.code, waiting.argument1, waiting.argument2);
}

void deliver_effect(Game& g, CharacterRecord& r, int code, double argument1, double argument2) {
  g.play.record_changed = true;
  clear_message_rows(g);
  g.screen.message_shown = true;
  // A point of the map is no pending effect: one waiting in the record
  // stays there.
  if (code != kEffectVoid && code != kEffectGrail) r.tampered = kEffectNone;
  if (is_sent_effect(code)) ledger_note(ledger_effect("got", code, argument1, argument2, r.name));
  switch (code) {
    case kEffectVoid: energy_void(g, r); break;
    case kEffectGrail: behold_grail(g, r); break;
    case kEffectTransport: transport(g, r); break;
    case kEffectBestowal: bestowal(g, r, argument1); break;
    case kEffectCurse: curse(g, r); break;
    case kEffectMonster: thrown_monster(g, r, argument1); break;
    case kEffectBlessing: blessing(g, r); break;
    case kEffectRelocation: relocation(g, r, argument1, argument2); break;
    case kEffectHealing: healing(g, r); break;
    case kEffectVaporize: vaporization(g, r); break;
    case kEffectBumped: lose_valar_rank(g, r); break;
    default: break;
  }
}

}  // namespace tav
