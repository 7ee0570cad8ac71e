#include "character/character_file.h"

#include "door/values.h"

namespace tav {


bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

bool line_accepts(std::string_view line, std::string_view text) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.size() > text.size()) return false;
  return same_name(text.substr(0, line.size()), line);
}

bool is_reserved_name(std::string_view name) { return same_name(name, kFreeSlot) || same_name(name, kPlaceholder); }

std::vector<CharacterRecord> read_all_characters(Game& g) {
  std::vector<CharacterRecord> out;
  // A short last record is taken as read, zero-filled.
  character_records(g).read_all(out, TornTail::ZeroFill);
  return out;
}

int find_character(Game& g, std::string_view name, CharacterRecord* out) {
  std::vector<CharacterRecord> all = read_all_characters(g);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (is_reserved_name(all[i].name) || !same_name(all[i].name, name)) continue;
    if (out) *out = all[i];
    return static_cast<int>(i);
  }
  return -1;
}

std::size_t read_character(Game& g, int index, CharacterRecord& out) {
  CharacterBytes b{};
  std::size_t got = shared_pread(g.files.character_file, b.data(), b.size(), RecordFile<CharacterRecord>::offset_of(index));
  if (got > 0) out = decode_character(b);
  return got;
}

int store_character(Game& g, const CharacterRecord& r, int index) {
  SharedFile& f = g.files.character_file;
  int result = shared_switch_mode(f, 1, true, false);
  if (result != 0) return result;
  const int written = character_records(g).write(index, r);
  result = shared_restore_mode(f);
  if (result != 0) return result;
  shared_seek(f, RecordFile<CharacterRecord>::offset_of(index));
  return written;
}

void write_character(Game& g, const CharacterRecord& r, int index) {
  // Only the running copy's own record may be skipped; another character's
  // record (an effect sent to it) is always written.
  if (g.files.playing_alone && index == g.play.character_index) {
    ++g.files.skipped_writes;
    if (g.files.skipped_writes < 10 && r.status != kStatusOff && r.status == g.files.last_written_status) return;
  }
  int result = store_character(g, r, index);
  if (result != 0) unrecoverable_error(g, g.files.character_file.path, result);
  if (index == g.play.character_index) {
    g.files.skipped_writes = 0;
    g.files.last_written_status = r.status;
  }
}

void init_character(Game& g, CharacterRecord& r) {
  r.x = g.rng.draw_mod(251) - 125;
  r.y = g.rng.draw_mod(251) - 125;
  r.shield = 0;
  r.sword = 0;
  r.age = 0;
  r.poison = 0;
  r.sin = 0;
  r.experience = 0;
  r.scratch2 = 0;
  r.scratch1 = 0;
  r.ring_duration = 0;
  r.wormhole = 0;
  r.lives = 0;
  r.battle_state = 0;
  r.type = 0;
  r.level = 0;
  r.crowns = 0;
  r.ring_type = 0;
  r.palantir = false;
  r.virgin = false;
  r.blind = false;
  r.blessed = false;
  r.quicksilver = 0;
  r.amulets = 0;
  r.holy_water = 0;
  r.charms = 0;
  r.gems = 0;
  int first = g.rng.draw_mod(25);
  int second = g.rng.draw_mod(50) + 25;
  r.gold = static_cast<std::uint32_t>(first + second);
  r.tampered = 0;
  r.status = kStatusOff;
  r.degenerations = 1;
}

int claim_character_slot(Game& g) {
  SharedFile& f = g.files.character_file;
  // Holding the file open for writing keeps every other node's writes and
  // claims out, so the scan and the placeholder are one step for all nodes.
  int result = shared_switch_mode(f, 1, true, false);
  if (result != 0) unrecoverable_error(g, f.path, result);
  std::vector<CharacterRecord> all = read_all_characters(g);
  int index = -1;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].name == kFreeSlot) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index < 0 && all.size() < static_cast<std::size_t>(kMaxCharacters)) index = static_cast<int>(all.size());
  int written = 0;
  if (index >= 0) {
    CharacterRecord placeholder;
    init_character(g, placeholder);
    placeholder.name = std::string(kPlaceholder);
    placeholder.status = kStatusOff;
    // Dated today, so another node's start-up purge leaves the reservation
    // alone; one abandoned by a crash is still freed after purge_days.
    placeholder.last_used = static_cast<std::int16_t>(g.clock.local_now().yday);
    written = character_records(g).write(index, placeholder);
  }
  result = shared_restore_mode(f);
  if (result != 0) unrecoverable_error(g, f.path, result);
  if (written != 0) unrecoverable_error(g, f.path, written);
  return index;
}

void purge_idle_characters(Game& g) {
  int today = g.clock.local_now().yday;
  auto idle = [&](const CharacterRecord& r) {
    int days = today - r.last_used;
    if (days < 0) days += 365;
    // A character in play is never purged, whatever its date says.
    return days > g.call.config.purge_days && r.name != kFreeSlot && r.status == kStatusOff;
  };
  std::vector<CharacterRecord> all = read_all_characters(g);
  bool any = false;
  for (const auto& r : all) any = any || idle(r);
  if (!any) return;

  SharedFile& f = g.files.character_file;
  int result = shared_switch_mode(f, 1, true, false);
  if (result != 0) unrecoverable_error(g, f.path, result);
  // Read again under the write lock: another node may have entered meanwhile.
  all = read_all_characters(g);
  for (std::size_t i = 0; i < all.size(); ++i) {
    CharacterRecord r = all[i];
    if (!idle(r)) continue;
    init_character(g, r);
    r.name = std::string(kFreeSlot);
    r.status = kStatusOff;
    character_records(g).write(static_cast<std::int64_t>(i), r);
  }
  result = shared_restore_mode(f);
  if (result != 0) unrecoverable_error(g, f.path, result);
}

}  // namespace tav
