// The monster file, the choice of a monster by place and its preparation for
// a fight.
#include "combat/monster.h"
#include "door/values.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "combat/monster_table.h"
#include "door/shared_file.h"
#include "screens/screen_output.h"
#include "state/geometry.h"

namespace tav {
namespace {

constexpr int kHighestMonster = static_cast<int>(kMonsterCount) - 1;

// The random monster: every figure cut by its own percent roll, in this order.
void randomise(Game& g, MonsterRecord& m) {
  m.strength = static_cast<float>(m.strength * g.rng.percent_roll());
  m.brains = trunc32(m.brains * g.rng.percent_roll());
  m.quickness = static_cast<float>(m.quickness * g.rng.percent_roll());
  m.hits = trunc32(m.hits * g.rng.percent_roll());
  m.experience = m.experience * g.rng.percent_roll();
  m.treasure_type = static_cast<std::int16_t>(m.treasure_type * g.rng.percent_roll());
}

// Figures of the innermost circle grow with the circle c (c ≥ 1).
void scale_by_circle(MonsterRecord& m, std::int32_t c) {
  m.strength = static_cast<float>(m.strength + (static_cast<double>(c) - 1.0) * m.strength / 2.0);
  m.brains = saturate<std::int32_t>(std::int64_t{m.brains} * c);
  m.hits = saturate<std::int32_t>(std::int64_t{m.hits} * c);
  m.experience *= c;
}

// Morgoth, built from the great player who met a random monster.
void make_morgoth(Game& g, const CharacterRecord& r, MonsterRecord& m) {
  const int r1 = g.rng.draw_mod(100);
  const int r2 = g.rng.draw_mod(100);
  // Energy and shield together can pass 32 bits; the sum is taken whole.
  const double whole = static_cast<double>(std::max<std::int64_t>(0, std::int64_t{r.max_energy} + r.shield));
  const double q = g.play.effective_quickness;
  m.name = "Morgoth";
  m.strength = static_cast<float>(whole * (r1 / 100.0) / 1.4 + whole * (r2 / 100.0) / 1.5);
  m.brains = saturate<std::int32_t>(r.brains);
  m.hits = saturate<std::int32_t>(std::int64_t{r.strength} * 30);
  m.special_type = kMorgothSpecialType;
  m.quickness = static_cast<float>(1.1 * q + (is_ex_valar_type(r.type) ? q : 0.0));
  m.treasure_type = 0;
  m.flock_percent = 0;
  m.experience = 0;
}

}  // namespace

MonsterRecord read_monster(Game& g, int n) {
  MonsterBytes bytes{};
  const std::int64_t offset = std::int64_t{n} * static_cast<std::int64_t>(MonsterRecord::kSize);
  SharedFile& f = g.files.monster_file;
  if (shared_pread(f, bytes.data(), bytes.size(), offset) != bytes.size())
    unrecoverable_error(g, f.path, f.last_error != 0 ? f.last_error : file_result::kShortTransfer);
  return decode_monster(bytes);
}

std::int32_t encounter_circle(Game& g, const CharacterRecord& r) {
  // The Valar below level 5 would fight in circle 0, where nothing scales.
  if (g.play.is_valar) return std::max<std::int32_t>(1, r.level / 5);
  return circle_of(r.x, r.y);
}

int choose_monster_number(Game& g, std::int32_t circle, bool in_dead_marshes) {
  if (in_dead_marshes) return g.rng.draw_mod(15);
  if (circle > 24) return g.rng.draw_mod(86) + 14;
  if (circle > 15) {
    const int first = g.rng.draw_mod(50);
    return first + g.rng.draw_mod(37) + 14;
  }
  if (circle > 8) {
    const int first = g.rng.draw_mod(50);
    return first + g.rng.draw_mod(26) + 14;
  }
  if (circle > 3) return g.rng.draw_mod(50) + 14;
  return g.rng.draw_mod(25) + 14;
}

MonsterRecord prepare_monster(Game& g, const CharacterRecord& r, int n, std::int32_t circle) {
  // A number from outside the file (a scroll, a Valar's throw) still names a
  // monster: the nearest one there is.
  MonsterRecord m = read_monster(g, std::clamp(n, 0, kHighestMonster));
  if (m.special_type == 2) randomise(g, m);
  if (m.special_type == 3) m.name = read_monster(g, g.rng.draw_mod(100)).name;
  m.name.erase(m.name.find_last_not_of(' ') + 1);
  scale_by_circle(m, std::max<std::int32_t>(1, circle));
  if (m.special_type == 2 && r.type > 20) make_morgoth(g, r, m);
  if (r.blind) m.name = "a monster";
  return m;
}

void list_monsters(Game& g) {
  Door& d = g.door;
  new_screen(g);
  d.set_attributes({1, 33});
  d.print_text("  #  Name                  Str  Brains   Quick    Hits    Exp Treas Type   Flk%\r\n");
  d.set_attributes({37});
  bool non_stop = false;
  int line_count = 0;
  for (int n = 0;; ++n) {
    MonsterBytes bytes{};
    const std::int64_t offset = std::int64_t{n} * static_cast<std::int64_t>(MonsterRecord::kSize);
    if (shared_pread(g.files.monster_file, bytes.data(), bytes.size(), offset) != bytes.size()) {
      if (g.files.monster_file.last_error != 0)
        unrecoverable_error(g, g.files.monster_file.path, g.files.monster_file.last_error);
      break;
    }
    if (n == 0) clear_rows_from(g, 1);
    const MonsterRecord m = decode_monster(bytes);
    const std::string row =
        format_text("%3d  %-17.17s %7.0f %7ld %7.0f %7ld %6.0f    %2i   %2i     %2i\n\r", n, printable(m.name).c_str(),
                    static_cast<double>(m.strength), static_cast<long>(m.brains), static_cast<double>(m.quickness),
                    static_cast<long>(m.hits), m.experience, int{m.treasure_type}, int{m.special_type},
                    int{m.flock_percent});
    if (non_stop) {
      d.print_text(row);
      continue;
    }
    std::string reply;
    const int answer = d.page_continue(line_count, row, reply);
    if (answer == 2) break;
    if (answer == 1) non_stop = true;
  }
  if (non_stop || line_count < 20) {
    d.print_text("\r\n\r\n");
    d.more_prompt(22);
  }
  d.set_attributes({0});
}

}  // namespace tav
