// The monster record's codec; the layout table is in monster_record.h.
#include "combat/monster_record.h"

#include <algorithm>

#include "state/record_fields.h"

namespace tav {
namespace {

struct MonsterLayout {
  template <class Io, class R>
  constexpr void operator()(Io& io, R& m) const {
    io.text(m.name, MonsterRecord::kNameWidth);
    io.field(m.strength);
    io.field(m.brains);
    io.field(m.quickness);
    io.field(m.hits);
    io.field(m.experience);
    io.field(m.treasure_type);
    io.field(m.special_type);
    io.field(m.flock_percent);
  }
};

static_assert(counted_size<MonsterRecord>(MonsterLayout{}) == MonsterRecord::kSize);

}  // namespace

MonsterRecord decode_monster(const MonsterBytes& bytes) {
  MonsterRecord m = decode_fields<MonsterRecord>(bytes, MonsterLayout{});
  // Names in the file may be padded with blanks; the game never shows them.
  m.name.erase(m.name.find_last_not_of(' ') + 1);
  return m;
}

MonsterBytes encode_monster(const MonsterRecord& m) {
  // A name cut to its width loses the blanks the cut leaves at its end, as a
  // reading would: what is written reads back as written.
  MonsterRecord cut = m;
  cut.name.resize(std::min(cut.name.size(), MonsterRecord::kNameWidth - 1));
  cut.name.erase(cut.name.find_last_not_of(' ') + 1);
  return encode_fields(cut, MonsterLayout{});
}

}  // namespace tav
