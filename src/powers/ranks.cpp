#include "powers/ranks.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "character/character_file.h"
#include "door/test_ledger.h"
#include "character/presence.h"
#include "character/void_record.h"
#include "door/values.h"
#include "state/announce.h"

namespace tav {
namespace {

// A byte of the character file, beyond the records and below the presence
// bytes, whose lock is held from the search for the king to the new king's
// save: of two crowned callers in the Chamber at once only one is crowned.
constexpr std::int64_t kThroneLockOffset = 0x48000000;

// The Valar's chances when the post is taken, and the Grail's grid.
constexpr std::int16_t kValarChances = 5;
constexpr int kGrailGridPoints = 2000;
constexpr std::int32_t kGrailGridStep = 1000;
constexpr std::int32_t kGrailGridStart = -1'000'000;

// A Council member of a random base class from Magic User to Experimento:
// one draw.
std::int16_t random_council_type(Game& g) {
  return static_cast<std::int16_t>(kCouncilRank + 1 + g.rng.draw_mod(kExperimentoType));
}

// The first king on file (types 11 to 19, the file order deciding); −1 when
// there is none.
int first_king(Game& g, std::string& name) {
  const std::vector<CharacterRecord> all = read_all_characters(g);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].name == kFreeSlot || !is_crowned_type(all[i].type)) continue;
    name = all[i].name;
    return static_cast<int>(i);
  }
  return -1;
}

enum class Throne {
  Taken,     // the king was deposed
  OnThrone,  // he sits on the throne at the origin
  Playing,   // he is in the game
  Changed,   // the slot holds him no longer: look again
};

// Deposes the king in slot `index` unless he sits on the throne or is in the
// game, all decided under his record's lock on his record as it is then; a
// deposed king loses his rank and a crown, and nothing else of his record
// changes.
Throne depose(Game& g, int index, const std::string& name) {
  Throne outcome = Throne::Changed;
  const int code = character_records(g).change(index, [&](CharacterRecord& king, bool on_file) {
    if (!on_file || !same_name(king.name, name) || !is_crowned_type(king.type)) return false;
    if (king.x == 0 && king.y == 0) {
      outcome = Throne::OnThrone;
      return false;
    }
    if (played_elsewhere(g, index)) {
      outcome = Throne::Playing;
      return false;
    }
    king.type = static_cast<std::int16_t>(king.type - kKingRank);
    if (king.crowns > 0) --king.crowns;
    outcome = Throne::Taken;
    return true;
  });
  if (code != 0) unrecoverable_error(g, g.files.character_file.path, code);
  return outcome;
}

// The claim refused: the caller is shown out of the Chamber.
void turned_away(Game& g, CharacterRecord& r, std::initializer_list<int> colours, std::string_view text) {
  g.door.set_attributes(colours);
  g.door.print_at(4, 0, text);
  g.door.set_attributes({0});
  g.screen.message_shown = true;
  r.x = 9;
  r.y = 9;
}

// The old Valar, the first on file, goes back to the Council with effect 11
// pending (whatever waited there before); a copy playing him takes both over.
void bump_old_valar(Game& g) {
  const std::vector<CharacterRecord> all = read_all_characters(g);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const int index = static_cast<int>(i);
    if (all[i].name == kFreeSlot || index == g.play.character_index || !is_valar_type(all[i].type)) continue;
    const std::int16_t council = random_council_type(g);
    const int code = character_records(g).change(index, [&](CharacterRecord& valar, bool on_file) {
      if (!on_file || !same_name(valar.name, all[i].name) || !is_valar_type(valar.type)) return false;
      valar.tampered = kEffectBumped;
      valar.type = council;
      ledger_note(ledger_effect("sent", kEffectBumped, valar.scratch1, valar.scratch2, valar.name));
      return true;
    });
    if (code != 0) unrecoverable_error(g, g.files.character_file.path, code);
    ledger_note("ok");
    return;
  }
}

// The post taken: the old Valar bumped, and the new one saved before he is told.
void become_valar(Game& g, CharacterRecord& r) {
  write_announcement(g, r.name + " has just taken over as Valar!");
  r.type = kValarType;
  r.ring_type = 0;
  r.ring_duration = kValarChances;
  if (g.play.effective_quickness < 0) {
    // Overburdened: the gold goes into gems, when the gem value can divide.
    if (const std::int32_t value = usable_gem_value(g); value > 0) {
      const auto per_gem = static_cast<std::uint32_t>(value);
      add_saturating(r.gems, r.gold / per_gem);
      r.gold %= per_gem;
    }
  }
  bump_old_valar(g);
  save_own_character(g, r);
  g.door.set_attributes({32});
  g.door.print_at(5, 0, "You made it to position of Valar!");
}

void blew_it(Game& g, CharacterRecord& r) {
  r.brains = 1;
  r.mana = 1;
  r.y = 1;
  r.x = 1;
  r.max_energy = 1;
  r.strength = 1;
  r.energy = 1;
  r.experience = 0;
  r.quickness = 0;
  r.level = 0;
  save_own_character(g, r);
  g.door.set_attributes({0, 31});
  g.door.print_at(5, 0, "You blew this one!");
}

}  // namespace

void claim_throne(Game& g, CharacterRecord& r) {
  if (r.type >= kKingRank) return;
  Door& d = g.door;
  clear_message_rows(g);
  {
    SharedFile& f = g.files.character_file;
    RangeLock throne(f, kThroneLockOffset, 1);
    if (!throne.held()) unrecoverable_error(g, f.path, file_result::kRefused);
    std::string king;
    // A slot that changed between the search and its lock is searched again.
    for (int looks = 0; looks < kMaxCharacters; ++looks) {
      const int index = first_king(g, king);
      if (index < 0) break;
      const Throne outcome = depose(g, index, king);
      if (outcome == Throne::Taken) break;
      if (outcome == Throne::OnThrone) {
        turned_away(g, r, {35}, "The king is on his throne, so you cannot steal it right now!");
        return;
      }
      if (outcome == Throne::Playing) {
        turned_away(g, r, {5}, "The king is playing, so you cannot steal his throne.");
        return;
      }
    }
    r.type = static_cast<std::int16_t>(r.type + kKingRank);
    if (r.crowns > 0) --r.crowns;
    // Saved at once, still under the throne's lock: the next claimant finds
    // this king on his throne (the caller's next key is not dropped for it).
    save_own_character(g, r);
  }
  d.set_attributes({1, 32});
  d.print_at(4, 0, "You have become king!");
  d.set_attributes({0});
  g.screen.message_shown = true;
  write_announcement(g, "All hail the new king, " + r.name + "!");
  clear_voids(g);
}

VoidRecord new_grail_place(Game& g) {
  VoidRecord grail;
  grail.active = 1;
  grail.x = g.rng.draw_mod(kGrailGridPoints) * kGrailGridStep + kGrailGridStart;
  grail.y = g.rng.draw_mod(kGrailGridPoints) * kGrailGridStep + kGrailGridStart;
  return grail;
}

void behold_grail(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  clear_rows_from(g, 4);
  g.screen.redraw_stats = true;
  g.screen.redraw_menu = true;
  d.set_attributes({1, 33});
  d.print_at(4, 0, "You have found The Holy Grail!");
  d.pause_seconds(4);
  if (r.type < kCouncilRank) {
    r.sin = r.sin * r.sin;
    add_saturating(r.mana, 1000);
    save_own_character(g, r);
    d.set_attributes({0, 31});
    d.print_at(5, 0, "However, you are not experienced enough to behold it.");
  } else if (is_valar_type(r.type) || is_ex_valar_type(r.type)) {
    d.set_attributes({0, 33});
    d.print_at(4, 0, "You have made it to the position of Valar once already.");
    d.clear_to_eol();
    d.print_at(5, 0, "The Grail is of no more use to you now.");
  } else {
    d.set_attributes({0, 33});
    d.print_at(4, 0, "It is now time to see if you are worthy to behold it...");
    d.clear_to_eol();
    d.pause_seconds(4);
    if (g.rng.percent_roll() / 2 < r.sin)
      blew_it(g, r);
    else
      become_valar(g, r);
  }
}

void lose_valar_rank(Game& g, CharacterRecord& r) {
  g.door.set_attributes({1, 33});
  g.door.print_at(4, 0, "You've been bumped off as Valar!");
  if (r.type > kCouncilRank) r.type = random_council_type(g);
}

}  // namespace tav
