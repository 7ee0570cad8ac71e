// The character record: one character, 183 bytes in the character file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tav {

//  OFFSET WIDTH TYPE    FIELD
//       0    21 text    name           at most 20 characters; "<null>" marks a free slot
//      21     9 text    password       at most 8 characters
//      30    32 text    login          BBS name of the caller who last entered with it
//      62     4 int32   x
//      66     4 int32   y
//      70     8 double  experience
//      78     2 uint16  level          0..10000
//      80     2 uint16  quickness      base quickness
//      82     4 int32   strength       base strength
//      86     4 float   sin
//      90     4 uint32  mana
//      94     4 uint32  gold
//      98     4 int32   energy
//     102     4 int32   max_energy     without the shield
//     106     4 uint32  magic_level
//     110     4 uint32  brains
//     114     2 uint16  crowns
//     116     2 int16   ring_type      0 none, 1..5
//     118     2 int16   ring_duration  turns left; chances left for Council and Valar
//     120     1 flag    palantir
//     121     4 float   poison
//     125     2 uint16  holy_water
//     127     2 uint16  amulets
//     129     1 flag    blessed
//     130     2 uint16  charms
//     132     4 uint32  gems
//     136     1 int8    quicksilver    0..99
//     137     4 uint32  sword
//     141     4 uint32  shield
//     145     2 int16   type           class and rank code
//     147     1 flag    virgin
//     148     2 int16   last_used      day of the year of the last entry (0 = 1 January)
//     150     2 int16   status         0 Off, 1 In Game, 2 Cloaked, 3 In Battle
//     152     2 int16   tampered       pending-effect code, 0 none
//     154     8 double  scratch1       first argument of the pending effect
//     162     8 double  scratch2       second argument of the pending effect
//     170     1 flag    blind
//     171     2 int16   wormhole       0 outside, 1..16 inside
//     173     4 uint32  age            seconds of play
//     177     2 int16   battle_state   player-battle handshake, 0 idle
//     179     2 int16   lives          Valkyrie resurrections used, 0..3
//     181     2 int16   degenerations  ageing steps plus one
struct CharacterRecord {
  static constexpr std::size_t kSize = 183;

  std::string name = "<null>";
  std::string password;
  std::string login;
  std::int32_t x = 0;
  std::int32_t y = 0;
  double experience = 0;
  std::uint16_t level = 0;
  std::uint16_t quickness = 0;
  std::int32_t strength = 0;
  float sin = 0;
  std::uint32_t mana = 0;
  std::uint32_t gold = 0;
  std::int32_t energy = 0;
  std::int32_t max_energy = 0;
  std::uint32_t magic_level = 0;
  std::uint32_t brains = 0;
  std::uint16_t crowns = 0;
  std::int16_t ring_type = 0;
  std::int16_t ring_duration = 0;
  bool palantir = false;
  float poison = 0;
  std::uint16_t holy_water = 0;
  std::uint16_t amulets = 0;
  bool blessed = false;
  std::uint16_t charms = 0;
  std::uint32_t gems = 0;
  std::int8_t quicksilver = 0;
  std::uint32_t sword = 0;
  std::uint32_t shield = 0;
  std::int16_t type = 0;
  bool virgin = false;
  std::int16_t last_used = 0;
  std::int16_t status = 0;
  std::int16_t tampered = 0;
  double scratch1 = 0;
  double scratch2 = 0;
  bool blind = false;
  std::int16_t wormhole = 0;
  std::uint32_t age = 0;
  std::int16_t battle_state = 0;
  std::int16_t lives = 0;
  std::int16_t degenerations = 0;

  bool operator==(const CharacterRecord&) const = default;
};

// `status`: what the last writer of the record meant.
inline constexpr std::int16_t kStatusOff = 0;
inline constexpr std::int16_t kStatusInGame = 1;
inline constexpr std::int16_t kStatusCloaked = 2;
inline constexpr std::int16_t kStatusInBattle = 3;

// `type`, the class and rank code: base classes 1 to 7; a king adds 10 to his
// base class, a member of the Council of the Wise 20; then the Ex-Valar and
// the Valar.
inline constexpr std::int16_t kKingRank = 10;
inline constexpr std::int16_t kCouncilRank = 20;
inline constexpr std::int16_t kExperimentoType = 6;
inline constexpr std::int16_t kExValarType = 90;
inline constexpr std::int16_t kValarType = 99;
constexpr bool is_valar_type(int type) { return type == kValarType; }
constexpr bool is_ex_valar_type(int type) { return type == kExValarType; }
// An ordinary adventurer: a base class, no rank.
constexpr bool is_base_class_type(int type) { return type < kKingRank; }
// A king's code, 10 to 19 (the menus and the status panel).
constexpr bool is_king_type(int type) { return type >= kKingRank && type <= 19; }
// A king of a class, 11 to 19: who holds the throne and has the title.
constexpr bool is_crowned_type(int type) { return type >= 11 && type <= 19; }
// The Council of the Wise as the lists show it, 21 to 29.
constexpr bool is_council_type(int type) { return type >= 21 && type <= 29; }
// Above the kings: the Council of the Wise, the Ex-Valar and the Valar.
constexpr bool is_high_rank_type(int type) { return type > kCouncilRank; }

// `tampered`, the pending-effect code: what another copy sent, waiting for
// this character's turn start. 1 and 2 are what a turn start finds on the map
// and are never stored.
inline constexpr std::int16_t kEffectNone = 0;
inline constexpr std::int16_t kEffectVoid = 1;        // an energy void
inline constexpr std::int16_t kEffectGrail = 2;       // the Holy Grail
inline constexpr std::int16_t kEffectTransport = 3;   // from a king
inline constexpr std::int16_t kEffectBestowal = 4;    // from a king; scratch1 the gold
inline constexpr std::int16_t kEffectCurse = 5;       // from a king
inline constexpr std::int16_t kEffectMonster = 6;     // from the Valar; scratch1 the monster
inline constexpr std::int16_t kEffectBlessing = 7;    // from the Valar
inline constexpr std::int16_t kEffectRelocation = 8;  // from the Valar; scratch1, scratch2 the place
inline constexpr std::int16_t kEffectHealing = 9;     // from the Council, the Valar or the wizard
inline constexpr std::int16_t kEffectVaporize = 10;   // from the wizard; bars resurrection
inline constexpr std::int16_t kEffectBumped = 11;     // the Valar's post taken by a newcomer
// A code that another copy writes into a record.
constexpr bool is_sent_effect(int code) { return code >= kEffectTransport && code <= kEffectBumped; }

// An effect with its two arguments: a record's `tampered`, `scratch1` and
// `scratch2`.
struct PendingEffect {
  std::int16_t code = kEffectNone;
  double argument1 = 0;
  double argument2 = 0;
};
inline PendingEffect pending_effect_of(const CharacterRecord& r) { return {r.tampered, r.scratch1, r.scratch2}; }
inline void set_pending_effect(CharacterRecord& r, const PendingEffect& e) {
  r.tampered = e.code;
  r.scratch1 = e.argument1;
  r.scratch2 = e.argument2;
}

inline constexpr std::string_view kFreeSlot = "<null>";
inline constexpr std::string_view kPlaceholder = "inuse";

using CharacterBytes = std::array<std::uint8_t, CharacterRecord::kSize>;
CharacterRecord decode_character(const CharacterBytes& bytes);
CharacterBytes encode_character(const CharacterRecord& r);
// A record as a scan of the whole file needs it: every field but the password
// and the login, which are left empty.
CharacterRecord glance_character(const CharacterBytes& bytes);

// The long ('l') or short name of a class and rank code.
std::string name_of_type(char style, int type);

// `onto` with every field that `changed` holds differently from `base`.
CharacterRecord merge_changed_fields(const CharacterRecord& base, const CharacterRecord& changed,
                                     const CharacterRecord& onto);

}  // namespace tav
