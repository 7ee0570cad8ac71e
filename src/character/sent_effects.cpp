#include "character/sent_effects.h"

#include <bit>
#include <cstdint>

#include "character/character_file.h"

namespace tav {
namespace {

// Whether two effects are the same bytes on file (a NaN argument equals itself).
bool same_bits(const PendingEffect& a, const PendingEffect& b) {
  return a.code == b.code && std::bit_cast<std::uint64_t>(a.argument1) == std::bit_cast<std::uint64_t>(b.argument1) &&
         std::bit_cast<std::uint64_t>(a.argument2) == std::bit_cast<std::uint64_t>(b.argument2);
}

// The record's effect fields are free when no effect waits there and no fight
// between players keeps its count in them.
bool fields_free(const CharacterRecord& r) { return r.tampered == kEffectNone && r.battle_state == 0; }

// What this copy knows its record's effect fields on file to hold. At the
// first sight of a slot that is what the record in play holds, as it was read
// when the character was taken up.
PendingEffect& known_on_file(Game& g, const CharacterRecord& r) {
  if (g.play.effect_on_file_slot != g.play.character_index) {
    g.play.effect_on_file = pending_effect_of(r);
    g.play.effect_on_file_slot = g.play.character_index;
    g.play.held_effects.clear();
  }
  return g.play.effect_on_file;
}

// The first held effect moves into the record's fields when they are free;
// true when one did.
bool settle_held(Game& g, CharacterRecord& r) {
  if (!fields_free(r) || g.play.held_effects.empty()) return false;
  set_pending_effect(r, g.play.held_effects.front());
  g.play.held_effects.erase(g.play.held_effects.begin());
  return true;
}

// Whether `r` can take over from `on_file`: the slot still holds that character.
bool same_character(const CharacterRecord& r, const CharacterRecord& on_file) {
  return r.name != kFreeSlot && same_name(on_file.name, r.name);
}

}  // namespace

bool effect_known_on_file(const Game& g, const CharacterRecord& on_file) {
  return g.play.character_index >= 0 && g.play.effect_on_file_slot == g.play.character_index &&
         same_bits(pending_effect_of(on_file), g.play.effect_on_file);
}

void take_over_sent_effects(Game& g, CharacterRecord& r, const CharacterRecord& on_file) {
  // A record in a fight between players holds the fight's turn count and
  // damage in those fields (no sender writes into it then), even when the
  // opponent's copy wrote them: never an effect.
  if (on_file.battle_state != 0) return;
  PendingEffect& known = known_on_file(g, r);
  const PendingEffect sent = pending_effect_of(on_file);
  if (same_bits(sent, known)) return;  // what this copy itself left there
  known = sent;
  // Anything but a sender's code (the fields cleared or garbled on file) is
  // not an effect: the record in play keeps its own.
  if (!is_sent_effect(sent.code)) return;
  if (sent.code == kEffectBumped && is_valar_type(r.type) && !is_valar_type(on_file.type)) r.type = on_file.type;
  if (fields_free(r))
    set_pending_effect(r, sent);
  else
    g.play.held_effects.push_back(sent);
}

void receive_sent_effects(Game& g, CharacterRecord& r) {
  if (g.play.character_index < 0) return;
  // One read of the whole file serves this and the scan of the same turn start.
  const std::vector<CharacterRecord>& all = recent_characters(g);
  const auto index = static_cast<std::size_t>(g.play.character_index);
  if (index < all.size() && same_character(r, all[index])) take_over_sent_effects(g, r, all[index]);
  settle_held(g, r);
}

int save_own_record(Game& g, const CharacterRecord& r, int index) {
  CharacterRecord out = r;
  bool changed = false;
  const int result = character_records(g).change(index, [&](CharacterRecord& file, bool on_file) {
    if (on_file && same_character(out, file)) {
      const PendingEffect before = pending_effect_of(out);
      const std::int16_t type_before = out.type;
      take_over_sent_effects(g, out, file);
      changed = !same_bits(before, pending_effect_of(out)) || type_before != out.type;
    }
    changed = settle_held(g, out) || changed;
    file = out;
    return true;
  });
  if (result != 0) return result;
  g.play.effect_on_file = pending_effect_of(out);
  g.play.effect_on_file_slot = static_cast<std::int16_t>(index);
  if (changed) {
    // The record in play holds what it took over.
    CharacterRecord& mine = g.play.record;
    set_pending_effect(mine, pending_effect_of(out));
    mine.type = out.type;
  }
  return 0;
}

}  // namespace tav
