// The rules of a fight between two players that stand on their own: what a
// record shows of its side of the fight, who moves first, the blows and the
// spoils. The fight itself (player_battle.h) exchanges them through the two
// characters' records in the character file.
#pragma once

#include <cstdint>

#include "state/character_record.h"

namespace tav {

// `battle_state` of a record: this side's part in a fight between players.
namespace fight {
inline constexpr std::int16_t kIdle = 0;           // not engaged
inline constexpr std::int16_t kEngaged = 1;        // engaged, or the last action was a hit
inline constexpr std::int16_t kRanAway = 2;        // got away
inline constexpr std::int16_t kTriedToRun = 3;     // tried to run away
inline constexpr std::int16_t kTriedLuckout = 4;   // tried luckout
inline constexpr std::int16_t kKilledOther = 5;    // has killed the other
inline constexpr std::int16_t kForceField = 6;     // put up a force field (or failed to)
// Written into the loser's record by the winner, under both records' locks,
// when it declares the kill: the loser learns of its death from its own
// record even when the winner's record has moved on.
inline constexpr std::int16_t kSlain = 7;
}  // namespace fight

// During a fight `scratch2` names the opponent and counts this side's
// actions: the opponent's slot + 1, plus 1000 for every action taken. 0 when
// not fighting. `scratch1` holds only the damage dealt, `tampered` the turns.
inline constexpr std::int64_t kActionWeight = 1000;
double fight_tag(int opponent, std::int64_t actions);
// The slot a tag names, −1 for none; and the actions it counts.
int tagged_opponent(double tag);
std::int64_t tagged_actions(double tag);

// Whether `other` (played elsewhere when `present`) is in a fight with the
// character in slot `own`: its tag names `own` and it shows a fighting state.
bool fights(const CharacterRecord& other, int own, bool present);
// Whether `other` has declared that it killed the character in slot `own`.
bool has_killed(const CharacterRecord& other, int own);
// Whether a kill may still land on `other`: it fights `own` and has neither
// got away nor been slain. A side that has left (ran, timed out, hung up,
// died with its process) can be neither killed nor robbed.
bool can_be_killed(const CharacterRecord& other, int own, bool present);

// What a poll of the engagement finds in the opponent's record.
enum class Reply {
  None,     // no answer yet
  Engaged,  // it has engaged this side
  Busy,     // it fights a monster or another player
  Absent,   // it has left the game
};
Reply engagement_reply(const CharacterRecord& opponent, int own, bool present);

// What this side has processed of the opponent's record while it waits.
struct Known {
  std::int64_t damage = 0;   // the opponent's `scratch1`
  std::int16_t turn = 1;     // the opponent's `tampered`
  std::int64_t actions = 0;  // the opponent's actions
};

// What a poll of the waiting side finds.
struct Seen {
  enum Kind {
    Nothing,  // no action since the last poll
    Acted,    // one or more actions: `damage` new hits, the last one's state
    Gone,     // no longer in this fight with us
  } kind = Nothing;
  std::int64_t damage = 0;   // hits dealt since the last poll
  bool turn_passed = false;  // the opponent handed the turn over
};
Seen watch_opponent(const CharacterRecord& opponent, int own, bool present, const Known& known);

// The quickness a side fights with: the character's effective quickness,
// at least 1.
std::int32_t fight_quickness(const CharacterRecord& r);

// Who moves first, from the two records as written at the engagement, so
// that both sides agree. A side more than 20 levels and half the higher level
// below the other fights with double quickness.
struct FirstMove {
  enum Who { Player, Opponent, Neither } who = Neither;
  std::int64_t player_quickness = 1;    // local copies for the initiative rolls
  std::int64_t opponent_quickness = 1;
};
FirstMove first_move(const CharacterRecord& player, const CharacterRecord& opponent);

// A force field's strength: trunc((max_energy + shield) × 4.2) + 45.
std::int32_t force_field_strength(const CharacterRecord& r);

// The mana a power blast spends and the hits it deals, with the roll of its
// draw ((R mod 100) / 100).
struct Blast {
  std::uint32_t mana = 0;
  std::int32_t hits = 0;
};
Blast power_blast(const CharacterRecord& r, double roll);

// Whether damage dealt kills an opponent whose energy was `energy` at the
// engagement.
bool kills(double damage, std::int32_t energy);

// The winner takes the loser's experience, goods and best weapons; at level
// 1000 and above the crowns come as 1000 gold pieces each.
void take_spoils(CharacterRecord& winner, const CharacterRecord& loser);

// A record whose fight was cut off (its copy died in the middle of it)
// leaves its fight behind: the fight's fields go back to none; one the winner
// had slain keeps its wounds, so that it dies at its next turn.
void settle_cut_off_fight(CharacterRecord& r);

}  // namespace tav
