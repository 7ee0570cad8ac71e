// The character record's codec and the names of class and rank codes. The
// layout table is in character_record.h; the field list below follows it.
#include "state/character_record.h"

#include "state/record_fields.h"

namespace tav {
namespace {

struct CharacterLayout {
  template <class Io, class R>
  constexpr void operator()(Io& io, R& r) const {
    io.text(r.name, 21);
    io.text(r.password, 9);
    io.text(r.login, 32);
    io.field(r.x);
    io.field(r.y);
    io.field(r.experience);
    io.field(r.level);
    io.field(r.quickness);
    io.field(r.strength);
    io.field(r.sin);
    io.field(r.mana);
    io.field(r.gold);
    io.field(r.energy);
    io.field(r.max_energy);
    io.field(r.magic_level);
    io.field(r.brains);
    io.field(r.crowns);
    io.field(r.ring_type);
    io.field(r.ring_duration);
    io.field(r.palantir);
    io.field(r.poison);
    io.field(r.holy_water);
    io.field(r.amulets);
    io.field(r.blessed);
    io.field(r.charms);
    io.field(r.gems);
    io.field(r.quicksilver);
    io.field(r.sword);
    io.field(r.shield);
    io.field(r.type);
    io.field(r.virgin);
    io.field(r.last_used);
    io.field(r.status);
    io.field(r.tampered);
    io.field(r.scratch1);
    io.field(r.scratch2);
    io.field(r.blind);
    io.field(r.wormhole);
    io.field(r.age);
    io.field(r.battle_state);
    io.field(r.lives);
    io.field(r.degenerations);
  }
};

static_assert(counted_size<CharacterRecord>(CharacterLayout{}) == CharacterRecord::kSize);

// Reads every field but the texts after the first (the password and the
// login), which a scan of the whole file never looks at.
class GlanceDecoder : public FieldDecoder {
 public:
  using FieldDecoder::FieldDecoder;
  using FieldDecoder::field;
  void text(std::string& v, std::size_t width) {
    if (texts_++ == 0)
      FieldDecoder::text(v, width);
    else
      skip(width);
  }

 private:
  int texts_ = 0;
};

}  // namespace

CharacterRecord glance_character(const CharacterBytes& bytes) {
  CharacterRecord r{};
  GlanceDecoder in(bytes.data(), bytes.size());
  CharacterLayout{}(in, r);
  return r;
}

CharacterRecord decode_character(const CharacterBytes& bytes) {
  return decode_fields<CharacterRecord>(bytes, CharacterLayout{});
}

CharacterBytes encode_character(const CharacterRecord& r) { return encode_fields(r, CharacterLayout{}); }

std::string name_of_type(char style, int type) {
  struct Names {
    const char* long_name;
    const char* short_name;
  };
  // Base classes 1..7; a king adds 10 and the Council of the Wise 20 to the
  // base code, and both keep the base class's names.
  static constexpr Names kBase[7] = {{"Magic User", " MU"}, {"Fighter", " FI"},     {"Elf", " EL"},
                                     {"Dwarf", " DW"},      {"Halfling", " HA"},    {"Experimento", " EX"},
                                     {"Experimento", " EX"}};
  Names names{" ? ", " ? "};
  if (type >= 1 && type <= 7) {
    names = kBase[type - 1];
  } else if (type >= 11 && type <= 17) {
    names = kBase[type - 11];
  } else if (type >= 21 && type <= 27) {
    names = kBase[type - 21];
  } else if (type == 90) {
    names = {"Ex-Valar", " EV"};
  } else if (type == 99) {
    names = {"Valar", " VA"};
  }
  return style == 'l' ? names.long_name : names.short_name;
}

}  // namespace tav
