#include "character/character_file.h"
#include "character/presence.h"
#include "character/sent_effects.h"

#include <algorithm>
#include <string>

#include "door/test_ledger.h"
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
  const int result = character_records(g).read_all(out, TornTail::ZeroFill, kMaxCharacters);
  if (result != 0) unrecoverable_error(g, g.files.character_file.path, result);
  return out;
}

namespace {

constexpr std::size_t kRecordBytes = CharacterRecord::kSize;

// The records for a screen or a scan (see show_all_characters), decoded
// with `decode`.
std::vector<CharacterRecord> read_for_showing(Game& g, CharacterRecord (*decode)(const CharacterBytes&)) {
  SharedFile& f = g.files.character_file;
  LastGoodRead& last = g.files.last_good_characters;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kCharacterDataBytes));
  std::vector<bool> unknown;
  // While a lock is held that long, the whole file is not waited for again.
  const std::size_t got = shared_pread_within(f, bytes.data(), bytes.size(), 0, last.busy ? 0 : kShowingWaitMs);
  if (f.last_error == 0) {
    bytes.resize(got);
    last.bytes = bytes;
    last.busy = false;
  } else if (f.last_error == file_result::kBusy) {
    if (!last.busy)
      log_error(g, "Node " + std::to_string(g.call.node_number) + " waited " + std::to_string(kShowingWaitMs) +
                       " ms for a lock on " + f.path + ": it shows the records as last read until the lock is free");
    last.busy = true;
    const std::int64_t size = std::min(shared_size(f), kCharacterDataBytes);
    if (size < 0) unrecoverable_error(g, f.path, file_result::kNoStream);
    bytes.assign(static_cast<std::size_t>(size), 0);
    unknown.assign((bytes.size() + kRecordBytes - 1) / kRecordBytes, false);
    for (std::size_t i = 0; i < unknown.size(); ++i) {
      const std::size_t at = i * kRecordBytes;
      const std::size_t n = std::min(kRecordBytes, bytes.size() - at);
      shared_pread_within(f, bytes.data() + at, n, static_cast<std::int64_t>(at), 0);
      if (f.last_error == 0) continue;
      if (f.last_error != file_result::kBusy) unrecoverable_error(g, f.path, f.last_error);
      if (last.bytes.size() >= at + n)
        std::copy_n(last.bytes.begin() + static_cast<std::ptrdiff_t>(at), n, bytes.begin() + static_cast<std::ptrdiff_t>(at));
      else
        unknown[i] = true;
    }
  } else {
    unrecoverable_error(g, f.path, f.last_error);
  }
  // A short last record is taken as read, zero-filled.
  std::vector<CharacterRecord> out((bytes.size() + kRecordBytes - 1) / kRecordBytes);
  bytes.resize(out.size() * kRecordBytes);
  for (std::size_t i = 0; i < out.size(); ++i) {
    CharacterBytes b{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * kRecordBytes), b.size(), b.begin());
    out[i] = decode(b);
    if (i < unknown.size() && unknown[i]) out[i].name = std::string(kFreeSlot);
  }
  return out;
}

// A claim that could not lock the records: the sysop hears of it, the
// caller is told the realm is busy.
int realm_busy(Game& g) {
  log_error(g, "No lock on " + g.files.character_file.path + " for a new character: the caller may try again");
  return kRealmBusy;
}

}  // namespace

std::vector<CharacterRecord> show_all_characters(Game& g) { return read_for_showing(g, decode_character); }

std::vector<CharacterRecord> glance_all_characters(Game& g) {
  RecentCharacters& recent = g.files.recent_characters;
  recent.valid = false;
  std::vector<CharacterRecord> out = read_for_showing(g, glance_character);
  recent.records = out;
  recent.in_game.assign(out.size(), -1);
  recent.waits = g.door.waits();
  recent.writes = g.files.character_file.writes;
  recent.valid = true;
  return out;
}

const std::vector<CharacterRecord>& recent_characters(Game& g) {
  const RecentCharacters& recent = g.files.recent_characters;
  if (!recent.valid || recent.waits != g.door.waits() || recent.writes != g.files.character_file.writes)
    glance_all_characters(g);
  return recent.records;
}

int find_character(Game& g, std::string_view name, CharacterRecord* out) {
  std::vector<CharacterRecord> all = show_all_characters(g);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (is_reserved_name(all[i].name) || !same_name(all[i].name, name)) continue;
    if (out) *out = all[i];
    return static_cast<int>(i);
  }
  return -1;
}

std::size_t read_character(Game& g, int index, CharacterRecord& out) {
  CharacterBytes b{};
  SharedFile& f = g.files.character_file;
  std::size_t got = shared_pread(f, b.data(), b.size(), RecordFile<CharacterRecord>::offset_of(index));
  if (f.last_error != 0) unrecoverable_error(g, f.path, f.last_error);
  if (got > 0) out = decode_character(b);
  return got;
}

int store_character(Game& g, const CharacterRecord& r, int index) {
  // The character in play first takes over what other copies sent into its
  // record; a freed slot is simply written.
  const bool own = index >= 0 && index == g.play.character_index && r.name != kFreeSlot;
  const int result = own ? save_own_record(g, r, index) : character_records(g).write(index, r);
  shared_seek(g.files.character_file, RecordFile<CharacterRecord>::offset_of(index));
  // What the copy received is kept from here on (a freed slot included).
  if (result == 0 && index >= 0 && index == g.play.character_index) ledger_note("saved");
  return result;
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

void save_own_character(Game& g, const CharacterRecord& r) {
  if (g.play.character_index < 0) return;
  const int result = store_character(g, r, g.play.character_index);
  if (result != 0) unrecoverable_error(g, g.files.character_file.path, result);
  g.files.skipped_writes = 0;
  g.files.last_written_status = r.status;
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

int claim_character_slot(Game& g, std::string_view name) {
  SharedFile& f = g.files.character_file;
  // The whole data range, held from the scan to the placeholder's write: it
  // waits for the record writes under way and keeps every other write and
  // claim out meanwhile.
  RangeLock whole(f, 0, kCharacterDataBytes);
  if (!whole.held()) return realm_busy(g);
  std::vector<CharacterRecord> all = read_all_characters(g);
  for (const CharacterRecord& r : all)
    if (!is_reserved_name(r.name) && same_name(r.name, name)) return kNameTaken;
  // The reservation is this copy's from the claim on: its presence is taken
  // here, under the lock, so nobody can take the new character up before its
  // maker plays it. A slot freed by a final death stays with the dying copy's
  // presence until that copy ends; it is passed over.
  int index = -1;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].name == kFreeSlot && take_presence(g, static_cast<int>(i))) {
      index = static_cast<int>(i);
      break;
    }
  }
  CharacterRecord placeholder;
  if (index >= 0) {
    // A free slot is taken as it is: only a new record at the end gets the
    // start values (and their draws).
    placeholder = all[static_cast<std::size_t>(index)];
  } else if (all.size() < static_cast<std::size_t>(kMaxCharacters) && take_presence(g, static_cast<int>(all.size()))) {
    index = static_cast<int>(all.size());
    init_character(g, placeholder);
  } else {
    return -1;
  }
  placeholder.name = std::string(kPlaceholder);
  placeholder.status = kStatusOff;
  // Dated today, so another node's start-up purge leaves the reservation
  // alone; one abandoned by a crash is still freed after purge_days.
  placeholder.last_used = static_cast<std::int16_t>(g.clock.local_now().yday);
  const int written = character_records(g).write(index, placeholder);
  if (written != 0) unrecoverable_error(g, f.path, written);
  return index;
}

int settle_new_character(Game& g, const CharacterRecord& r, int slot) {
  SharedFile& f = g.files.character_file;
  RangeLock whole(f, 0, kCharacterDataBytes);
  if (!whole.held()) return realm_busy(g);
  const std::vector<CharacterRecord> all = read_all_characters(g);
  bool taken = false;
  for (std::size_t i = 0; i < all.size(); ++i)
    taken = taken || (static_cast<int>(i) != slot && !is_reserved_name(all[i].name) && same_name(all[i].name, r.name));
  CharacterRecord settled = r;
  if (taken) {
    // The reservation goes back as the free slot it was, or became.
    settled = static_cast<std::size_t>(slot) < all.size() ? all[static_cast<std::size_t>(slot)] : r;
    settled.name = std::string(kFreeSlot);
    settled.status = kStatusOff;
  }
  const int written = character_records(g).write(slot, settled);
  if (written != 0) unrecoverable_error(g, f.path, written);
  return taken ? kNameTaken : 0;
}

std::vector<std::string> purge_idle_characters(Game& g) {
  const int today = g.clock.local_now().yday;
  // A negative count (an older setup, a hand edit) would purge every
  // character not in play: it purges none, and the sysop is told once a call.
  const int purge_days = g.call.config.purge_days;
  if (purge_days < 0) {
    log_error(g, "purge_days " + std::to_string(purge_days) +
                     " in TAVRECFG is below 0 and was ignored: no character was purged");
  }
  auto in_game = [&](const CharacterRecord& r, std::size_t i) {
    return counts_as_in_game(g, r, static_cast<int>(i));
  };
  auto idle = [&](const CharacterRecord& r, std::size_t i) {
    int days = today - r.last_used;
    if (days < 0) days += 365;
    // A character in play is never purged, whatever its date says.
    return purge_days >= 0 && days > purge_days && r.name != kFreeSlot && !in_game(r, i);
  };
  auto stale = [&](const CharacterRecord& r, std::size_t i) {
    return r.name != kFreeSlot && r.status != kStatusOff && !in_game(r, i);
  };
  SharedFile& f = g.files.character_file;
  // A lock held that long (another node stopped in the middle of a write)
  // puts the purge off to a later call: nothing is lost by waiting.
  auto put_off = [&] {
    log_error(g, "The purge of idle characters is put off: no lock on " + f.path + " within " +
                     std::to_string(kShowingWaitMs) + " ms");
    return std::vector<std::string>{};
  };
  std::vector<CharacterRecord> all;
  const int read = character_records(g).read_all(all, TornTail::ZeroFill, kMaxCharacters, kShowingWaitMs);
  if (read == file_result::kBusy) return put_off();
  if (read != 0) unrecoverable_error(g, f.path, read);
  bool any = false;
  for (std::size_t i = 0; i < all.size(); ++i) any = any || idle(all[i], i) || stale(all[i], i);
  std::vector<std::string> purged;
  if (!any) return purged;

  RangeLock whole(f, 0, kCharacterDataBytes, true, kShowingWaitMs);
  if (!whole.held()) return put_off();
  // Read again under the lock: another node may have entered meanwhile.
  all = read_all_characters(g);
  for (std::size_t i = 0; i < all.size(); ++i) {
    CharacterRecord r = all[i];
    if (idle(r, i)) {
      purged.push_back(r.name);
      init_character(g, r);
      r.name = std::string(kFreeSlot);
      r.status = kStatusOff;
    } else if (stale(r, i)) {
      r.status = kStatusOff;
    } else {
      continue;
    }
    const int written = character_records(g).write(static_cast<std::int64_t>(i), r);
    if (written != 0) unrecoverable_error(g, f.path, written);
  }
  return purged;
}

}  // namespace tav
