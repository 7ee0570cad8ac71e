#include "character/death.h"
#include "door/values.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "character/character_file.h"
#include "character/record_file.h"
#include "door/bytes.h"
#include "state/announce.h"

namespace tav {

static_assert(ScoreRecord::kNameWidth + ScoreRecord::kLoginWidth + 2 + 2 == ScoreRecord::kSize);

ScoreRecord decode_score(const ScoreBytes& bytes) {
  ByteReader in(bytes.data(), bytes.size());
  ScoreRecord s;
  s.name = in.text(ScoreRecord::kNameWidth);
  s.login = in.text(ScoreRecord::kLoginWidth);
  s.level = in.u16();
  s.type = in.i16();
  return s;
}

ScoreBytes encode_score(const ScoreRecord& s) {
  ScoreBytes bytes{};
  ByteWriter out(bytes.data(), bytes.size());
  out.text(s.name, ScoreRecord::kNameWidth);
  out.text(s.login, ScoreRecord::kLoginWidth);
  out.u16(s.level);
  out.i16(s.type);
  return bytes;
}

namespace {

// The monster whose name a ring-wearer takes at death, and the monster file's
// layout as far as this needs it (the combat library owns the full codec).
constexpr std::int64_t kRingMonster = 14;
constexpr std::size_t kMonsterSize = 50;
constexpr std::size_t kMonsterNameWidth = 20;
// Pending-effect code of a death that no ring, chance or Valkyrie can undo.
constexpr std::int16_t kFatalEffect = 10;
constexpr std::int16_t kValar = 99;
constexpr std::int16_t kExValar = 90;
constexpr std::uint16_t kRetirementLevel = 10000;
// Gifts the friar takes before the Valkyrie calls it greed.
constexpr int kFriarGifts = 4;

constexpr const char* kDeathTexts[8] = {
    "Aaackk! You're dead!",
    "You have been disemboweled.",
    "You've been mashed, mauled, and spat upon.  (You're dead.)",
    "You died!",
    "You're a complete failure -- you've died!!",
    "Your head went north, your body south.  You're dead!",
    "Your guts have been splattered all over the countryside.",
    "A monster had you over for dinner and you were delicious.",
};

enum class Fate { Lives, Dies };

// "You have %-9lu gold pieces.": the amount left-justified in 9 columns.
std::string gold_line(std::uint32_t gold) {
  std::string amount = std::to_string(gold);
  if (amount.size() < 9) amount.resize(9, ' ');
  return "You have " + amount + " gold pieces.";
}

// A typed amount: truncated toward zero and clamped to 32 bits; nothing typed is 0.
std::int32_t read_amount(Door& d) {
  bool entered = false;
  double v = d.read_number(entered);
  return entered ? trunc32(v) : 0;
}

// Gives the character's name to the ring monster: its 50-byte record is read
// and written back with one pwrite, under the monster file's deny-write mode
// and a lock on the record, so no node ever sees half a record.
void rename_ring_monster(Game& g, std::string_view name) {
  SharedFile& f = g.files.monster_file;
  int result = shared_switch_mode(f, 1, true, false);
  if (result != 0) unrecoverable_error(g, f.path, result);
  const std::int64_t offset = kRingMonster * static_cast<std::int64_t>(kMonsterSize);
  bool read_whole = false;
  bool written = false;
  {
    RangeLock lock(f, offset, static_cast<std::int64_t>(kMonsterSize));
    std::array<std::uint8_t, kMonsterSize> record{};
    read_whole = shared_pread(f, record.data(), record.size(), offset) == record.size();
    if (read_whole) {
      ByteWriter(record.data(), kMonsterNameWidth).text(name, kMonsterNameWidth);
      written = shared_pwrite(f, record.data(), record.size(), offset) == record.size();
    }
  }
  result = shared_restore_mode(f);
  if (result != 0) unrecoverable_error(g, f.path, result);
  if (!read_whole) unrecoverable_error(g, f.path, file_result::kShortTransfer);
  // The monster merely keeps its old name; the death goes on.
  if (!written) log_error(g, "Could not rename monster 14 in " + f.path);
}

// The Valar's chances, then the fall to Ex-Valar. The Valar always lives on.
void valar_death(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  if (r.ring_duration != 0) {
    d.set_attributes({1, 31});
    d.print_text("Valar should be more cautious.  You've been killed.\r\n");
    if (r.ring_duration > std::numeric_limits<std::int16_t>::min()) --r.ring_duration;
    d.set_attributes({33});
    d.print_text("You only have " + std::to_string(r.ring_duration) + " more chance(s).\r\n");
    d.more_prompt(22);
    r.energy = r.max_energy;
    return;
  }
  d.set_attributes({1, 33});
  d.print_text("You had your chances, but Valars aren't totally immortal.  You are now left to\r\n");
  d.print_text("wither and die . . .");
  d.more_prompt(22);
  new_screen(g);
  r.brains = r.level / 25u;
  r.energy = r.max_energy;
  r.quicksilver = 0;
  r.sword = 0;
  r.type = kExValar;
}

// A ring at death: kinds ±1, ±4 and ±5 turn the wearer into the ring monster
// (and the death goes on); the editor's kinds −2 and −3 save the character.
Fate ring_at_death(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  switch (r.ring_type) {
    case 1: case 4: case 5: case -1: case -4: case -5:
      d.set_attributes({1, 31});
      d.print_at(4, 0, "Your ring has taken control of you and turned you into a ");
      d.set_attributes({0, 5, 31});
      d.print_text("monster!");
      d.set_attributes({0});
      rename_ring_monster(g, r.name);
      d.more_prompt(22);
      return Fate::Dies;
    case -2: case -3:
      d.set_attributes({32});
      d.print_at(4, 0, "Your ring saved you from death!");
      d.set_attributes({0});
      g.screen.message_shown = true;
      d.more_prompt(22);
      r.ring_type = 0;
      r.energy = r.max_energy / 12 + 1;
      return Fate::Lives;
    default:
      return Fate::Dies;
  }
}

// Back from the dead: full energy and one resurrection more.
void return_to_life(Game& g, CharacterRecord& r) {
  new_screen(g);
  r.energy = r.max_energy;
  ++r.lives;
}

// The virgin's soul for the character's: offering it damns the character.
Fate virgin_bargain(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  d.set_attributes({30, 42});
  d.print_at(15, 0, "\"But I must have a soul to take with me\", she continues.  \"Shall I take the soul");
  d.print_at(16, 0, "of the innocent virgin who accompanies you instead of your own?\" ");
  d.set_attributes({0});
  if (d.get_key("NY", false) == 'Y') {
    d.set_attributes({1, 31});
    d.print_at(18, 0, "The Valkyrie frowns.  \"Valhalla has no place for those who sacrifice the");
    d.print_at(19, 0, "innocent to save themselves!\", she says sternly.  \"You are dammned.\"");
    d.set_attributes({0});
    d.more_prompt(22);
    new_screen(g);
    return Fate::Dies;
  }
  d.set_attributes({1, 32});
  d.print_at(18, 0, "\"Your sacrifice has won you your soul!\", she cries.  \"Live and prosper.\"");
  d.set_attributes({0});
  d.more_prompt(22);
  return_to_life(g, r);
  return Fate::Lives;
}

// The friar: gifts until the gold held is down to a third of what it was, at
// most four of them; a fifth answer is asked for but greed has already won.
Fate friar(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  d.set_attributes({33});
  d.print_at(16, 0, "\"You must live a godly life and give generously to the poor\", she warns.");
  d.set_attributes({0});
  d.more_prompt(18);
  r.energy = r.max_energy;
  ++r.lives;
  new_screen(g);
  d.set_attributes({1, 37});
  d.print_at(8, 0, "You blink, and open your eyes on the real world again.");
  d.print_at(10, 0, "As you stand dazed, you realize a holy friar is approching you.");
  d.print_at(11, 0, "\"Will you help the needy, " + printable(r.name) + "?\" he asks, holding out");
  d.print_at(12, 0, "a large wooden box with a slot in the top.");
  d.print_at(14, 0, gold_line(r.gold));
  d.set_attributes({30, 42});
  d.print_at(16, 0, "How much gold will you give him? ");
  d.set_attributes({0});
  std::int32_t gift = read_amount(d);
  const std::uint32_t third = r.gold / 3;
  for (int gifts = 0;; ) {
    if (gifts == kFriarGifts) {
      clear_rows_from(g, 16);
      d.set_attributes({31});
      d.print_at(17, 0, "The Valkyrie solidifies.  \"Greed is a deadly sin,\" she says, and pulls your");
      d.print_at(18, 0, "soul from you body...");
      d.set_attributes({0});
      d.more_prompt(22);
      new_screen(g);
      return Fate::Dies;
    }
    ++gifts;
    // A negative gift adds to the purse, which only brings greed nearer.
    std::int64_t left = static_cast<std::int64_t>(r.gold) - gift;
    r.gold = static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, std::numeric_limits<std::uint32_t>::max()));
    clear_rows_from(g, 15);
    if (r.gold <= third) {
      if (r.gems != 0) {
        d.set_attributes({0, 1, 35});
        d.print_at(16, 0, "He still looks expectant.  You give him half your gems as will.");
        r.gems /= 2;
      }
      d.set_attributes({0, 32});
      d.print_at(17, 0, "The Valkyrie fades away...");
      d.set_attributes({0});
      d.more_prompt(22);
      return_to_life(g, r);
      return Fate::Lives;
    }
    d.set_attributes({1, 37});
    d.print_at(14, 0, gold_line(r.gold));
    d.set_attributes({0, 31});
    d.print_at(17, 0, "The ghostly form of the Valkyrie appears, ready to take your soul away!");
    d.set_attributes({0, 30, 42});
    d.print_at(18, 0, "Hastily, you give the friar some more gold. (How much this time): ");
    d.set_attributes({0});
    gift = read_amount(d);
    clear_rows_from(g, 16);
    d.pause_seconds(3);
  }
}

// The Valkyrie comes for a character of few sins: straight back to life, or a
// bargain with the virgin, or with the friar for the character's gold.
Fate valkyrie(Game& g, CharacterRecord& r) {
  Door& d = g.door;
  d.pause_seconds(3);
  d.short_timeout = false;
  new_screen(g);
  d.set_attributes({1, 33});
  d.print_at(6, 0, "Your soul floats in vast, misty space, lit by shafts of pale sunlight.");
  d.print_at(8, 0, "Time passes slowly.  You cannot distinguish seconds from days.");
  d.pause_seconds(4);
  d.set_attributes({0, 32});
  d.print_at(10, 0, "...suddenly, a Valkyrie in full armor appears before you!");
  d.print_at(12, 0, "\"Greeting, " + printable(r.name) + "\", she says, in a clear, ringing voice.");
  d.print_at(13, 0, "\"Since your sins are few, you will have a chance to live once more!\"");
  d.set_attributes({0});
  d.more_prompt(22);
  if (r.virgin) return virgin_bargain(g, r);
  if (r.gold != 0) return friar(g, r);
  return_to_life(g, r);
  return Fate::Lives;
}

// Writes a whole text file as every node's readers expect: a temporary file
// renamed into place under the file's lock file.
bool rewrite_whole_file(const std::string& path, std::string_view text) {
  return replace_file(path, text, path + ".LCK");
}

// The end of the character: scoreboard, last-death and message lines, the
// slot freed, and the program ends.
[[noreturn]] void final_death(Game& g, CharacterRecord& r, std::string cause) {
  Door& d = g.door;
  d.set_attributes({1, 37});
  d.print_at(15, 0, "Returning you to ");
  d.set_attributes({5, 36});
  d.print_text("Reality...\r\n");
  record_score(g, r);
  d.set_attributes({0});
  if (cause.starts_with("A ") || cause.starts_with("An ")) cause[0] = 'a';

  const std::string& last_dead = g.call.paths[kLastDead];
  std::string line = r.name + ", level " + std::to_string(r.level) + ", killed by " + cause;
  if (!rewrite_whole_file(last_dead, line)) unrecoverable_error(g, last_dead, file_result::kShortTransfer);
  // The announcement line only informs the other nodes: a failure is logged
  // and the death goes on.
  const std::string& mess = g.call.paths[kMess];
  if (!rewrite_whole_file(mess, r.name + " was killed by " + cause + "."))
    log_error(g, "Could not write the message file " + mess);

  r.name = std::string(kFreeSlot);
  r.password.clear();
  r.status = kStatusOff;
  if (g.play.character_index >= 0) write_character(g, r, g.play.character_index);
  write_bulletins(g);
  d.show_cursor();
  throw ProgramExit{0};
}

}  // namespace

void die(Game& g, CharacterRecord& r, std::string_view cause) {
  if (g.hooks.death_stand_in)
    g.hooks.death_stand_in(g, r, cause);
  else
    character_death(g, r, cause);
}

void character_death(Game& g, CharacterRecord& r, std::string_view cause_given) {
  // The cause is ours to change (retirement, the lowered article); the
  // caller's text is never touched.
  std::string cause(cause_given);
  Door& d = g.door;
  new_screen(g);
  g.screen.redraw_stats = true;
  const bool fatal_effect = r.tampered == kFatalEffect;

  if (r.type == kValar && !fatal_effect) {
    valar_death(g, r);
    return;
  }
  if (r.level >= kRetirementLevel) {
    d.set_attributes({1, 32});
    d.print_text("Characters greater than level 10000 must be retired.  Sorry.");
    d.set_attributes({0});
    d.more_prompt(22);
    cause = "Retirement";
  }
  if (!fatal_effect && ring_at_death(g, r) == Fate::Lives) return;

  new_screen(g);
  d.cursor_to(0, 4);
  const bool cursed = r.ring_type == 5 || r.ring_type == -5;
  if (r.level < kRetirementLevel && !cursed && !fatal_effect) {
    int draw = g.rng.draw_mod(8);
    d.set_attributes({1, 31});
    d.print_text(kDeathTexts[draw]);
    d.set_attributes({0});
  }
  const bool few_sins = r.sin < 1.0f;
  const bool may_return =
      r.level >= 10 && r.level < kRetirementLevel && few_sins && r.lives < 3 && !fatal_effect && !cursed;
  if (may_return && valkyrie(g, r) == Fate::Lives) return;
  final_death(g, r, std::move(cause));
}

void record_score(Game& g, const CharacterRecord& r) {
  ScoreRecord mine;
  mine.name = r.name;
  mine.login = r.login;
  mine.level = r.level;
  mine.type = r.type;
  // Compare the login as the board stores it (cut to its field).
  mine = decode_score(encode_score(mine));

  // The deny-write open keeps every other writer out from the read to the
  // write, so two deaths at once never lose an entry.
  SharedFile f(g.call.paths[kScoreboard]);
  int result = shared_open(f, 1, true, false);
  if (result == -3) result = shared_open(f, 1, true, true);  // no board yet: an empty one
  if (result != 0) {
    log_error(g, "Could not open the scoreboard " + f.path + " (" + std::to_string(result) + ")");
    return;
  }
  RecordFile<ScoreRecord> board(f, {decode_score, encode_score});
  std::vector<ScoreRecord> all;
  if (board.read_all(all, TornTail::Drop, kMaxScoreRecords) != 0) {
    log_error(g, "Could not read the scoreboard " + f.path);
    return;
  }
  const std::int64_t size = std::max<std::int64_t>(shared_size(f), 0);
  const auto records = static_cast<std::int64_t>(all.size());
  std::int64_t index = records;
  ScoreRecord entry = mine;
  for (std::int64_t i = 0; i < records; ++i) {
    const ScoreRecord& s = all[static_cast<std::size_t>(i)];
    if (s.login != mine.login) continue;
    index = i;
    if (mine.level <= s.level) entry = s;  // the owner's better character stays
    break;
  }
  if (index == records) {
    // A new owner goes after the last whole record (over a torn tail).
    index = size / static_cast<std::int64_t>(ScoreRecord::kSize);
    if (index >= kMaxScoreRecords) {
      log_error(g, "The scoreboard " + f.path + " is full; " + r.name + " is not recorded");
      return;
    }
  }
  if (board.write(index, entry) != 0)
    log_error(g, "Could not write the scoreboard " + f.path);
}

}  // namespace tav
