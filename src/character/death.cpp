#include "character/death.h"
#include "door/values.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "character/character_file.h"
#include "character/record_file.h"
#include "door/bytes.h"
#include "door/test_ledger.h"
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

// The monster file's layout as far as the ring monster's renaming needs it
// (the combat library owns the full codec).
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

// How far a death has come. It decides what an end of the call in the middle
// of the death (a hang-up, the time used up, a time-out) leaves behind, so
// that no end of the call changes the death's outcome.
enum class Verdict {
  Pending,  // the caller's answers still decide: the character is saved as
            // the death found it, still dying, and meets it again next time
  Lives,    // it lives on, restored in full before the pause that says so
  Final,    // the final death: it completes without the caller
  Ending,   // the final death is being carried out
};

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
// and a lock on the record, so no node ever sees half a record. A name of 20
// characters fills the whole name field, without a NUL, and reads back whole.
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
      ByteWriter(record.data(), kMonsterNameWidth).full_text(name, kMonsterNameWidth);
      written = shared_pwrite(f, record.data(), record.size(), offset) == record.size();
    }
  }
  result = shared_restore_mode(f);
  if (result != 0) unrecoverable_error(g, f.path, result);
  if (!read_whole) unrecoverable_error(g, f.path, file_result::kShortTransfer);
  // The monster merely keeps its old name; the death goes on.
  if (!written) log_error(g, "Could not rename monster 14 in " + f.path);
}

// Writes a whole text file as every node's readers expect: a temporary file
// renamed into place under the file's lock file.
bool rewrite_whole_file(const std::string& path, std::string_view text) {
  return replace_file(path, text, path + ".LCK");
}

// One death of the caller's character, from its first screen to its outcome.
// Every outcome is written into the record before the pause that shows it.
class Death {
 public:
  Death(Game& g, CharacterRecord& r, std::string_view cause) : g_(g), d_(g.door), r_(r), cause_(cause) {}

  void run() {
    mark_dying(r_);
    at_start_ = r_;
    try {
      if (decide() == Fate::Lives) return;
      final_death();
    } catch (const EndSession&) {
      call_ended();
      throw;
    }
  }

 private:
  // The call ends in the middle of the death: what the verdict has decided
  // so far stands.
  void call_ended() {
    if (g_.files.shut_down) return;  // an error has already saved and closed
    switch (verdict_) {
      case Verdict::Pending:
        // Gold given to the friar so far goes back; the next entry meets the
        // death again (of its wounds).
        r_ = at_start_;
        return;
      case Verdict::Final:
        line_gone_ = true;
        final_death();  // does not return
      case Verdict::Lives:
      case Verdict::Ending:
        return;
    }
  }

  Fate decide() {
    new_screen(g_);
    g_.screen.redraw_stats = true;
    const bool fatal_effect = r_.tampered == kFatalEffect;
    if (r_.type == kValar && !fatal_effect) {
      valar_death();
      return Fate::Lives;
    }
    const bool retiring = r_.level >= kRetirementLevel;
    const bool cursed = r_.ring_type == 5 || r_.ring_type == -5;
    const bool ring_saves = !fatal_effect && (r_.ring_type == -2 || r_.ring_type == -3);
    const bool may_return =
        r_.level >= 10 && !retiring && r_.sin < 1.0f && r_.lives < 3 && !fatal_effect && !cursed;
    // Neither a ring nor the Valkyrie can save it: nothing the caller does
    // changes the outcome any more.
    if (!ring_saves && !may_return) verdict_ = Verdict::Final;

    if (retiring) {
      cause_ = "Retirement";  // also when the call ends at the pause
      d_.set_attributes({1, 32});
      d_.print_text("Characters greater than level 10000 must be retired.  Sorry.");
      d_.set_attributes({0});
      d_.more_prompt(22);
    }
    if (!fatal_effect && ring_at_death() == Fate::Lives) return Fate::Lives;

    new_screen(g_);
    d_.cursor_to(0, 4);
    if (!retiring && !cursed && !fatal_effect) {
      int draw = g_.rng.draw_mod(8);
      d_.set_attributes({1, 31});
      d_.print_text(kDeathTexts[draw]);
      d_.set_attributes({0});
    }
    if (!may_return) return Fate::Dies;
    return valkyrie();
  }

  // Back from the dead: full energy and `lives` resurrections more. The
  // screen is cleared after the pause that shows it.
  void revive(int lives) {
    r_.energy = r_.max_energy;
    r_.lives = static_cast<std::int16_t>(r_.lives + lives);
    verdict_ = Verdict::Lives;
  }

  // The Valar's chances, then the fall to Ex-Valar. The Valar always lives on.
  void valar_death() {
    if (r_.ring_duration != 0) {
      d_.set_attributes({1, 31});
      d_.print_text("Valar should be more cautious.  You've been killed.\r\n");
      if (r_.ring_duration > std::numeric_limits<std::int16_t>::min()) --r_.ring_duration;
      r_.energy = r_.max_energy;
      verdict_ = Verdict::Lives;
      d_.set_attributes({33});
      d_.print_text("You only have " + std::to_string(r_.ring_duration) + " more chance(s).\r\n");
      d_.more_prompt(22);
      return;
    }
    r_.brains = r_.level / 25u;
    r_.energy = r_.max_energy;
    r_.quicksilver = 0;
    r_.sword = 0;
    r_.type = kExValar;
    verdict_ = Verdict::Lives;
    d_.set_attributes({1, 33});
    d_.print_text("You had your chances, but Valars aren't totally immortal.  You are now left to\r\n");
    d_.print_text("wither and die . . .");
    d_.more_prompt(22);
    new_screen(g_);
  }

  // A ring at death: kinds ±1, ±4 and ±5 turn the wearer into the ring
  // monster (and the death goes on); the editor's kinds −2 and −3 save the
  // character.
  Fate ring_at_death() {
    switch (r_.ring_type) {
      case 1: case 4: case 5: case -1: case -4: case -5:
        d_.set_attributes({1, 31});
        d_.print_at(4, 0, "Your ring has taken control of you and turned you into a ");
        d_.set_attributes({0, 5, 31});
        d_.print_text("monster!");
        d_.set_attributes({0});
        rename_ring_monster(g_, r_.name);
        d_.more_prompt(22);
        return Fate::Dies;
      case -2: case -3:
        d_.set_attributes({32});
        d_.print_at(4, 0, "Your ring saved you from death!");
        d_.set_attributes({0});
        g_.screen.message_shown = true;
        r_.ring_type = 0;
        r_.energy = r_.max_energy / 12 + 1;
        verdict_ = Verdict::Lives;
        d_.more_prompt(22);
        return Fate::Lives;
      default:
        return Fate::Dies;
    }
  }

  // The Valkyrie comes for a character of few sins: straight back to life, or
  // a bargain with the virgin, or with the friar for the character's gold.
  Fate valkyrie() {
    d_.pause_seconds(3);
    d_.short_timeout = false;
    new_screen(g_);
    d_.set_attributes({1, 33});
    d_.print_at(6, 0, "Your soul floats in vast, misty space, lit by shafts of pale sunlight.");
    d_.print_at(8, 0, "Time passes slowly.  You cannot distinguish seconds from days.");
    d_.pause_seconds(4);
    d_.set_attributes({0, 32});
    d_.print_at(10, 0, "...suddenly, a Valkyrie in full armor appears before you!");
    d_.print_at(12, 0, "\"Greeting, " + printable(r_.name) + "\", she says, in a clear, ringing voice.");
    d_.print_at(13, 0, "\"Since your sins are few, you will have a chance to live once more!\"");
    d_.set_attributes({0});
    d_.more_prompt(22);
    if (r_.virgin) return virgin_bargain();
    if (r_.gold != 0) return friar();
    new_screen(g_);
    revive(1);
    return Fate::Lives;
  }

  // The virgin's soul for the character's: offering it damns the character.
  Fate virgin_bargain() {
    d_.set_attributes({30, 42});
    d_.print_at(15, 0, "\"But I must have a soul to take with me\", she continues.  \"Shall I take the soul");
    d_.print_at(16, 0, "of the innocent virgin who accompanies you instead of your own?\" ");
    d_.set_attributes({0});
    if (d_.get_key("NY", false) == 'Y') {
      verdict_ = Verdict::Final;
      d_.set_attributes({1, 31});
      d_.print_at(18, 0, "The Valkyrie frowns.  \"Valhalla has no place for those who sacrifice the");
      d_.print_at(19, 0, "innocent to save themselves!\", she says sternly.  \"You are dammned.\"");
      d_.set_attributes({0});
      d_.more_prompt(22);
      new_screen(g_);
      return Fate::Dies;
    }
    revive(1);
    d_.set_attributes({1, 32});
    d_.print_at(18, 0, "\"Your sacrifice has won you your soul!\", she cries.  \"Live and prosper.\"");
    d_.set_attributes({0});
    d_.more_prompt(22);
    new_screen(g_);
    return Fate::Lives;
  }

  // The friar: gifts until the gold held is down to a third of what it was,
  // at most four of them; a fifth answer is asked for but greed has already
  // won. His restoration (full energy, a resurrection) and the Valkyrie's
  // come together once he is satisfied.
  Fate friar() {
    d_.set_attributes({33});
    d_.print_at(16, 0, "\"You must live a godly life and give generously to the poor\", she warns.");
    d_.set_attributes({0});
    d_.more_prompt(18);
    new_screen(g_);
    d_.set_attributes({1, 37});
    d_.print_at(8, 0, "You blink, and open your eyes on the real world again.");
    d_.print_at(10, 0, "As you stand dazed, you realize a holy friar is approching you.");
    d_.print_at(11, 0, "\"Will you help the needy, " + printable(r_.name) + "?\" he asks, holding out");
    d_.print_at(12, 0, "a large wooden box with a slot in the top.");
    d_.print_at(14, 0, gold_line(r_.gold));
    d_.set_attributes({30, 42});
    d_.print_at(16, 0, "How much gold will you give him? ");
    d_.set_attributes({0});
    std::int32_t gift = read_amount(d_);
    const std::uint32_t third = r_.gold / 3;
    for (int gifts = 0;;) {
      if (gifts == kFriarGifts) {
        clear_rows_from(g_, 16);
        d_.set_attributes({31});
        d_.print_at(17, 0, "The Valkyrie solidifies.  \"Greed is a deadly sin,\" she says, and pulls your");
        d_.print_at(18, 0, "soul from you body...");
        d_.set_attributes({0});
        d_.more_prompt(22);
        new_screen(g_);
        return Fate::Dies;
      }
      ++gifts;
      // A negative gift adds to the purse, which only brings greed nearer.
      std::int64_t left = static_cast<std::int64_t>(r_.gold) - gift;
      r_.gold = static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, std::numeric_limits<std::uint32_t>::max()));
      clear_rows_from(g_, 15);
      if (r_.gold <= third) {
        if (r_.gems != 0) {
          d_.set_attributes({0, 1, 35});
          d_.print_at(16, 0, "He still looks expectant.  You give him half your gems as will.");
          r_.gems /= 2;
        }
        revive(2);
        d_.set_attributes({0, 32});
        d_.print_at(17, 0, "The Valkyrie fades away...");
        d_.set_attributes({0});
        d_.more_prompt(22);
        new_screen(g_);
        return Fate::Lives;
      }
      d_.set_attributes({1, 37});
      d_.print_at(14, 0, gold_line(r_.gold));
      d_.set_attributes({0, 31});
      d_.print_at(17, 0, "The ghostly form of the Valkyrie appears, ready to take your soul away!");
      d_.set_attributes({0, 30, 42});
      d_.print_at(18, 0, "Hastily, you give the friar some more gold. (How much this time): ");
      d_.set_attributes({0});
      // After the fourth gift the answer comes too late: greed has won.
      if (gifts == kFriarGifts) verdict_ = Verdict::Final;
      gift = read_amount(d_);
      clear_rows_from(g_, 16);
      d_.pause_seconds(3);
    }
  }

  // The end of the character: scoreboard, last-death and message lines, the
  // slot freed, the bulletins, the end of the call, and the program ends. No
  // key is waited for, so it completes also when the line is gone.
  [[noreturn]] void final_death() {
    verdict_ = Verdict::Ending;
    show([this] {
      d_.set_attributes({1, 37});
      d_.print_at(15, 0, "Returning you to ");
      d_.set_attributes({5, 36});
      d_.print_text("Reality...\r\n");
    });
    record_score(g_, r_);
    show([this] { d_.set_attributes({0}); });
    std::string cause = cause_;
    if (cause.starts_with("A ") || cause.starts_with("An ")) cause[0] = 'a';

    const std::string& last_dead = g_.call.paths[kLastDead];
    std::string line = r_.name + ", level " + std::to_string(r_.level) + ", killed by " + cause;
    if (!rewrite_whole_file(last_dead, line)) unrecoverable_error(g_, last_dead, file_result::kShortTransfer);
    // The announcement line only informs the other nodes: a failure is logged
    // and the death goes on.
    const std::string& mess = g_.call.paths[kMess];
    if (!rewrite_whole_file(mess, r_.name + " was killed by " + cause + "."))
      log_error(g_, "Could not write the message file " + mess);

    // What other copies sent the dead character goes with him.
    ledger_note("dies " + r_.name);
    r_.name = std::string(kFreeSlot);
    r_.password.clear();
    r_.status = kStatusOff;
    if (g_.play.character_index >= 0) write_character(g_, r_, g_.play.character_index);
    write_bulletins(g_);
    d_.show_cursor();
    // The call ends here as every call does: the login record counts it.
    if (g_.hooks.save_and_close) g_.hooks.save_and_close(g_);
    throw ProgramExit{0};
  }

  // Output of the final death: once the line is gone the death goes on
  // without it.
  template <typename Output>
  void show(Output output) {
    if (line_gone_) return;
    try {
      output();
    } catch (const EndSession&) {
      line_gone_ = true;
    }
  }

  Game& g_;
  Door& d_;
  CharacterRecord& r_;
  std::string cause_;  // ours to change (retirement); the caller's text is never touched
  CharacterRecord at_start_;
  Verdict verdict_ = Verdict::Pending;
  bool line_gone_ = false;  // the call has ended: nothing more is shown
};

}  // namespace

void mark_dying(CharacterRecord& r) {
  if (r.energy >= 0) r.energy = -1;
}

void die(Game& g, CharacterRecord& r, std::string_view cause) {
  if (g.hooks.death_stand_in)
    g.hooks.death_stand_in(g, r, cause);
  else
    character_death(g, r, cause);
}

void character_death(Game& g, CharacterRecord& r, std::string_view cause) { Death(g, r, cause).run(); }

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
    if (printable(s.login) != printable(mine.login)) continue;  // as shown, as the login records compare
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
