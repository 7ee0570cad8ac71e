// The data-file checker. Records are judged both as bytes (a text must end
// within its width) and as decoded fields (codes and counts in range).
#include "admin/data_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <span>

#include "admin/login_records.h"
#include "character/character_file.h"
#include "character/death.h"
#include "character/void_record.h"
#include "combat/monster_record.h"
#include "combat/monster_table.h"
#include "combat/player_rules.h"
#include "door/bytes.h"
#include "door/door.h"
#include "door/shared_file.h"
#include "state/config.h"
#include "state/login_record.h"

namespace tav {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

// Highest level the rules give a character.
constexpr std::uint16_t kTopLevel = 10000;
// Ring kinds 1 to 5; a ring in use in a battle is stored negated.
constexpr int kTopRingType = 5;
// The same bound the character editor holds its Quicksilver key to (0 to 99); check_range reports
// a stored value outside 0..99.
constexpr int kTopQuicksilver = 99;
// The Wormholes have 64 rooms.
constexpr int kTopWormholeRoom = 64;
// Valkyrie resurrections.
constexpr int kTopLives = 3;
// The gold file holds nothing but the pool's count, one 32-bit integer, so check_gold wants
// exactly this many bytes and reports any other size without decoding.
constexpr std::int64_t kGoldBytes = 4;
// Times of day are held to 0..86400 inclusive, so a value of exactly 86400 still passes every
// range check that uses this.
constexpr std::int32_t kSecondsPerDay = 86400;

// A printf-style text built in a 256-byte buffer; snprintf cuts a longer result to 255 characters,
// so a long quoted name shortens the finding rather than overrunning the buffer.
std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// The findings of one file.
class Report {
 public:
  // Keeps a reference to `out`, so the vector must outlive the Report; check_data_files gives one
  // vector to a Report per file, and each finding carries that file's name.
  Report(std::vector<DataFinding>& out, std::string file) : out_(out), file_(std::move(file)) {}
  // A finding about the file as a whole carries DataFinding::kWholeFile in place of a record
  // index, which finding_text uses to leave out the record number.
  void file(std::string problem) { out_.push_back({file_, DataFinding::kWholeFile, std::move(problem)}); }
  void record(std::int64_t index, std::string problem) { out_.push_back({file_, index, std::move(problem)}); }

 private:
  std::vector<DataFinding>& out_;
  std::string file_;
};

// A whole file read under a shared lock on its bytes, so no record is seen
// half written.
enum class Got { Bytes, Missing, Failed };
// Missing adds no finding, so each caller decides whether absence matters; an open, size or read
// failure adds a whole-file finding and returns Failed; only Bytes means `out` holds the whole
// file.
Got read_whole(const std::string& path, Bytes& out, Report& report) {
  out.clear();
  if (!path_exists(path)) return Got::Missing;
  SharedFile f(path);
  const int opened = shared_open(f, 0, true, false);
  if (opened != 0) {
    report.file(format("cannot be opened for reading (%d)", opened));
    return Got::Failed;
  }
  // A negative size is the shared-file layer's failure signal, so it is reported instead of being
  // cast to a huge size_t for the resize below.
  const std::int64_t size = shared_size(f);
  if (size < 0) {
    report.file("cannot be read: its size is unknown");
    return Got::Failed;
  }
  out.resize(static_cast<std::size_t>(size));
  // An empty file skips the read and still counts as Bytes, so its check sees zero records
  // (check_voids reports that; most checks find nothing).
  const std::size_t got = size > 0 ? shared_pread(f, out.data(), out.size(), 0) : 0;
  // A short read is a failure even when no error was set: `got` must equal the size measured just
  // before, or the checks would judge a partly filled buffer.
  if (f.last_error != 0 || got != out.size()) {
    report.file(format("cannot be read whole (%d)", f.last_error));
    return Got::Failed;
  }
  return Got::Bytes;
}

// Whether a text must end with a NUL inside its width, or may fill it.
enum class Terminator { Needed, MayFill };

// What is wrong with a NUL-terminated text of `width` bytes at `at`, if anything.
std::optional<std::string> text_fault(Span record, std::size_t at, std::size_t width, const char* what,
                                      Terminator terminator = Terminator::Needed) {
  // The first NUL ends the text without fault, and bytes after it are never looked at; a control
  // byte or DEL before it is the fault. With width 9, "abc\0" followed by any bytes passes, while
  // "ab\x01c" is reported as a control byte (0x01).
  for (std::size_t i = 0; i < width; ++i) {
    const std::uint8_t c = record[at + i];
    if (c == 0) return std::nullopt;
    if (c < 0x20 || c == 0x7F) return format("%s holds a control byte (0x%02X)", what, c);
  }
  // A MayFill text may use all `width` bytes with no NUL; a Needed text that does is reported.
  if (terminator == Terminator::MayFill) return std::nullopt;
  return format("%s has no terminator in its %zu bytes", what, width);
}

// `at + width` must lie inside `record`: text_fault indexes the span without a bounds check, so
// the offsets passed must fit the record size.
void check_text(Report& report, std::int64_t index, Span record, std::size_t at, std::size_t width, const char* what,
                Terminator terminator = Terminator::Needed) {
  if (auto fault = text_fault(record, at, width, what, terminator)) report.record(index, *fault);
}

// The whole records of a file of `size`-byte records, with findings for a
// torn tail and for more records than the game keeps.
std::vector<Span> records_of(const Bytes& bytes, std::size_t size, std::size_t most, Report& report) {
  // Only whole records are returned; a torn tail's bytes belong to none. For example, 100 bytes of
  // 30-byte records give 3 records and a finding that the last has 10 bytes.
  const std::size_t count = bytes.size() / size;
  if (bytes.size() % size != 0) {
    report.file(format("%zu bytes is not a whole number of %zu-byte records (the last has %zu bytes)", bytes.size(),
                       size, bytes.size() % size));
  }
  // Records beyond `most` are still returned, so the extra ones get their field checks as well as
  // this whole-file finding.
  if (count > most) report.file(format("holds %zu records; the game keeps at most %zu", count, most));
  std::vector<Span> records;
  // The spans point into `bytes`, which must stay alive and unchanged while they are used.
  for (std::size_t i = 0; i < count; ++i) records.emplace_back(bytes.data() + i * size, size);
  return records;
}

// Copies the first N bytes of `s` into a fixed array for the decoders; `s` must hold at least N
// bytes, which records_of gives by cutting exact record sizes.
template <std::size_t N>
std::array<std::uint8_t, N> array_of(Span s) {
  std::array<std::uint8_t, N> a{};
  std::copy_n(s.begin(), N, a.begin());
  return a;
}

// An unknown type is recognised by name_of_type answering " ? " in its 's' form.
bool known_type(int type) { return name_of_type('s', type) != " ? "; }

// Catches NaN and both infinities read from the file.
void check_real(Report& report, std::int64_t index, double value, const char* what) {
  if (!std::isfinite(value)) report.record(index, format("%s is not a finite number", what));
}

// A value outside [low, high].
void check_range(Report& report, std::int64_t index, std::int64_t value, std::int64_t low, std::int64_t high,
                 const char* what) {
  // Both bounds are inclusive: a value equal to `low` or `high` passes.
  if (value < low || value > high) {
    report.record(index, format("%s %lld is outside %lld..%lld", what, static_cast<long long>(value),
                                static_cast<long long>(low), static_cast<long long>(high)));
  }
}

void check_characters(const Bytes& bytes, Report& report) {
  std::map<std::string, std::int64_t> first_with_name;  // name in capitals → its first record
  const auto records = records_of(bytes, CharacterRecord::kSize, kMaxCharacters, report);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    const Span raw = records[i];
    // The three text fields as raw bytes (name 0 to 20, password 21 to 29, login 30 to 61),
    // checked for every record before decoding, reserved slots included.
    check_text(report, index, raw, 0, 21, "name");
    check_text(report, index, raw, 21, 9, "password");
    check_text(report, index, raw, 30, 32, "login");
    const CharacterRecord r = decode_character(array_of<CharacterRecord::kSize>(raw));
    if (is_reserved_name(r.name)) continue;  // a free slot or a claim not yet written
    // An empty name that is not a reserved mark is reported, and the rest of that record is
    // skipped.
    if (r.name.empty()) {
      report.record(index, "name is empty");
      continue;
    }
    // Names are compared in capitals, so "Bob" in record 2 and "BOB" in record 7 give record 7 the
    // finding "also record 2's"; the map keeps only the first record of each name.
    std::string key = r.name;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (auto [at, fresh] = first_with_name.emplace(key, index); !fresh) {
      report.record(index,
                    format("name \"%s\" is also record %lld's", r.name.c_str(), static_cast<long long>(at->second)));
    }
    if (r.level > kTopLevel) report.record(index, format("level %u is above %u", r.level, kTopLevel));
    if (!known_type(r.type)) report.record(index, format("type %d is no class or rank", r.type));
    // The allowed statuses run from kStatusOff to kStatusInBattle inclusive.
    check_range(report, index, r.status, kStatusOff, kStatusInBattle, "status");
    // During a fight between players the field counts the turns instead.
    if (r.battle_state == fight::kIdle && r.tampered != kEffectNone && !is_sent_effect(r.tampered)) {
      report.record(index, format("pending effect %d is no effect another node sends", r.tampered));
    }
    check_range(report, index, r.battle_state, fight::kIdle, fight::kSlain, "battle state");
    // Negative values are allowed, as a ring in use in a battle is stored negated: -5..5.
    check_range(report, index, r.ring_type, -kTopRingType, kTopRingType, "ring type");
    check_range(report, index, r.quicksilver, 0, kTopQuicksilver, "quicksilver");
    check_range(report, index, r.wormhole, 0, kTopWormholeRoom, "wormhole");
    check_range(report, index, r.lives, 0, kTopLives, "lives");
    // Degenerations have no upper bound here, only the floor of 1.
    if (r.degenerations < 1) report.record(index, format("degenerations %d is below 1", r.degenerations));
    check_real(report, index, r.experience, "experience");
    check_real(report, index, r.sin, "sin");
    check_real(report, index, r.poison, "poison");
    check_real(report, index, r.scratch1, "scratch1");
    check_real(report, index, r.scratch2, "scratch2");
  }
}

void check_monsters(const Bytes& bytes, Report& report) {
  const auto records = records_of(bytes, MonsterRecord::kSize, kMonsterCount, report);
  // Too few monsters is reported besides any torn-tail or too-many finding from records_of, and
  // the records that are there are still checked.
  if (records.size() < kMonsterCount) {
    report.file(format("holds %zu monsters; battles need all %zu", records.size(), kMonsterCount));
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    // A ring wearer's 20-character name fills the ring monster's name field.
    check_text(report, index, records[i], 0, MonsterRecord::kNameWidth, "name",
               index == kRingMonster ? Terminator::MayFill : Terminator::Needed);
    const MonsterRecord m = decode_monster(array_of<MonsterRecord::kSize>(records[i]));
    check_range(report, index, m.special_type, 0, kHighestSpecialType, "special type");
    check_range(report, index, m.flock_percent, 0, 100, "flock percent");
    // The treasure type has only a floor of 0; no upper bound is checked.
    if (m.treasure_type < 0) report.record(index, format("treasure type %d is negative", m.treasure_type));
    check_real(report, index, m.strength, "strength");
    check_real(report, index, m.quickness, "quickness");
    check_real(report, index, m.experience, "experience");
  }
}

void check_voids(const Bytes& bytes, Report& report) {
  // The Grail's record and one for each void the kings may place.
  const auto records = records_of(bytes, VoidRecord::kSize, 1 + kMostKingsVoids, report);
  if (records.empty()) report.file("holds no record: the Holy Grail has no place");
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    const VoidRecord v = decode_void(array_of<VoidRecord::kSize>(records[i]));
    check_range(report, index, v.active, 0, 1, "active flag");
    // The Grail's record must be active as well as in range; with no records the loop never runs,
    // and only the whole-file finding above stands.
    if (index == kGrailIndex && v.active != 1) report.record(index, "the Holy Grail's record is not active");
  }
}

void check_gold(const Bytes& bytes, Report& report) {
  if (static_cast<std::int64_t>(bytes.size()) != kGoldBytes) {
    report.file(
        format("%zu bytes, not the %lld of the pool's count", bytes.size(), static_cast<long long>(kGoldBytes)));
    return;
  }
  ByteReader in(bytes.data(), bytes.size());
  // The single signed 32-bit count, read in ByteReader's byte order; a negative pool is reported.
  const std::int32_t pool = in.i32();
  if (pool < 0) report.file(format("the pool holds %d, below 0", pool));
}

void check_scoreboard(const Bytes& bytes, Report& report) {
  std::map<std::string, std::int64_t> first_with_login;
  const auto records = records_of(bytes, ScoreRecord::kSize, kMaxScoreRecords, report);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    check_text(report, index, records[i], 0, ScoreRecord::kNameWidth, "name");
    check_text(report, index, records[i], ScoreRecord::kNameWidth, ScoreRecord::kLoginWidth, "login");
    const ScoreRecord s = decode_score(array_of<ScoreRecord::kSize>(records[i]));
    // One record per owner: a second is an update lost to another node's.
    if (auto [at, fresh] = first_with_login.emplace(s.login, index); !fresh) {
      report.record(index,
                    format("login \"%s\" is also record %lld's", s.login.c_str(), static_cast<long long>(at->second)));
    }
    if (s.level > kTopLevel) report.record(index, format("level %u is above %u", s.level, kTopLevel));
    if (!known_type(s.type)) report.record(index, format("type %d is no class or rank", s.type));
  }
}

void check_login_records(const Bytes& bytes, Report& report) {
  std::map<std::string, std::int64_t> first_with_login;
  const auto records = records_of(bytes, LoginRecord::kSize, kMaxLoginRecords, report);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    check_text(report, index, records[i], 0, 32, "login name");
    check_text(report, index, records[i], 32, 12, "date");
    const LoginRecord r = decode_login(array_of<LoginRecord::kSize>(records[i]));
    // Free slots are skipped before any field check, so their other fields may hold anything.
    if (r.login_name == kFreeSlot) continue;
    if (r.login_name.empty()) report.record(index, "login name is empty");
    // An empty name still enters the map, but a second empty name is not also called a duplicate,
    // as each has already been reported as empty.
    if (auto [at, fresh] = first_with_login.emplace(r.login_name, index); !fresh && !r.login_name.empty()) {
      report.record(index, format("login name \"%s\" is also record %lld's", r.login_name.c_str(),
                                  static_cast<long long>(at->second)));
    }
    check_range(report, index, r.last_time, 0, kSecondsPerDay, "time of the last game");
    if (r.time_today < 0) report.record(index, format("time played today %d is negative", r.time_today));
    if (r.games_today < 0) report.record(index, format("games today %d is negative", r.games_today));
    if (r.bad_wizard_passwords < 0) {
      report.record(index, format("wrong wizard passwords %d is negative", r.bad_wizard_passwords));
    }
  }
}

void check_time_definitions(const Bytes& bytes, Report& report) {
  if (bytes.size() != TimeDefinitions::kSize) {
    report.file(format("%zu bytes, not the %zu of the time definitions", bytes.size(), TimeDefinitions::kSize));
    // A file too long is still decoded from its first kSize bytes and checked; a file too short
    // has nothing whole to decode, so it stops here.
    if (bytes.size() < TimeDefinitions::kSize) return;
  }
  for (std::string& problem : time_definition_problems(decode_time_definitions(array_of<TimeDefinitions::kSize>(bytes))))
    report.file(std::move(problem));
}

// A line the game writes whole (the announcement, the last death).
void check_line_file(const Bytes& bytes, Report& report) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only the first NUL is reported, at its byte offset; the scan stops there.
    if (bytes[i] == 0) {
      report.file(format("holds a NUL byte at offset %zu", i));
      return;
    }
  }
}

// The error log: entries of a "<user> / <time>" line, the message and an
// empty line, each appended whole.
void check_error_log(const Bytes& bytes, Report& report) {
  const std::string text(bytes.begin(), bytes.end());
  // The offset is that of the first NUL only.
  if (text.find('\0') != std::string::npos) report.file(format("holds a NUL byte at offset %zu", text.find('\0')));
  if (!text.empty() && !text.ends_with("\n\n")) report.file("the last entry is cut short");
  std::int64_t entry = 0;
  // Each pass takes one entry up to the next "\n\n" (or the end of the text) and numbers it from 0
  // as its record index. For "al / 12:00\nmsg\n\nbo\n\n", entry 0 begins "al / 12:00" and passes;
  // entry 1's first line "bo" is reported.
  for (std::size_t at = 0; at < text.size(); ++entry) {
    std::size_t end = text.find("\n\n", at);
    if (end == std::string::npos) end = text.size();
    // When no newline follows `at`, find gives npos, and substr takes the rest of the text as the
    // first line.
    const std::string_view first_line = std::string_view(text).substr(at, text.find('\n', at) - at);
    if (first_line.find(" / ") == std::string_view::npos) {
      report.record(entry, "does not begin with a \"<user> / <time>\" line");
    }
    // Skips both newlines; after the last entry this may pass the end of the text, which ends the
    // loop.
    at = end + 2;
  }
}

// Each data file the game reads, and what its absence means.
struct FileCheck {
  // Selects the file's name from the DataFileTable.
  int file;                  // index in the data-file table
  const char* when_missing;  // the finding when the file is missing; nullptr when the game does without
  void (*check)(const Bytes&, Report&);
};
// Files are checked, and their findings listed, in this order; a file with a null `when_missing`
// adds no finding when absent.
const FileCheck kFileChecks[] = {
    {kMonsters, "is missing: the game cannot start without it", check_monsters},
    {kCharacters, "is missing: the game cannot start without it", check_characters},
    {kMess, nullptr, check_line_file},
    {kLastDead, nullptr, check_line_file},
    {kGold, nullptr, check_gold},  // the game makes a missing pool
    {kVoid, "is missing: the game stops at the first turn without it", check_voids},
    {kScoreboard, nullptr, check_scoreboard},
    {kErrorLog, nullptr, check_error_log},
    {kTimeDefinitions, nullptr, check_time_definitions},  // no file: no limits
    {kPlayers, nullptr, check_login_records},
};

}  // namespace

// A problem is reported for each bound broken; an empty result means the definitions pass.
// check_time_definitions reports each problem as a whole-file finding.
std::vector<std::string> time_definition_problems(const TimeDefinitions& t) {
  std::vector<std::string> problems;
  auto range = [&](std::int64_t value, std::int64_t low, std::int64_t high, const char* what) {
    if (value < low || value > high)
      problems.push_back(format("%s %lld is outside %lld..%lld", what, static_cast<long long>(value),
                                static_cast<long long>(low), static_cast<long long>(high)));
  };
  range(t.sysop_from, 0, kSecondsPerDay, "start of the sysop's hours");
  range(t.sysop_until, 0, kSecondsPerDay, "end of the sysop's hours");
  for (std::size_t c = 0; c < kTimeClasses; ++c) {
    // The lowest securities must not fall from one class to the next: {10, 5} gives "class 1's
    // lowest security 5 is below class 0's".
    if (c > 0 && t.class_min_security[c] < t.class_min_security[c - 1]) {
      problems.push_back(
          format("class %zu's lowest security %d is below class %zu's", c, t.class_min_security[c], c - 1));
    }
    if (t.daily_minutes[c] < 0) problems.push_back(format("class %zu's daily minutes are negative", c));
    if (t.daily_runs[c] < 0) problems.push_back(format("class %zu's daily games are negative", c));
    if (t.wait_minutes[c] < 0) problems.push_back(format("class %zu's minutes between games are negative", c));
  }
  for (std::size_t p = 0; p < kTimePeriods; ++p) {
    // A later period starting at 0 ends the list, so only period 0 may start at midnight; the
    // periods after the end mark are not checked.
    if (p > 0 && t.periods[p].start == 0) break;  // the end of the list
    if (t.periods[p].start < 0 || t.periods[p].start > kSecondsPerDay) {
      problems.push_back(format("period %zu starts at %d, outside the day", p, t.periods[p].start));
    }
    for (std::size_t c = 0; c < kTimeClasses; ++c) {
      if (t.periods[p].call_minutes[c] < 0)
        problems.push_back(format("period %zu gives class %zu negative minutes", p, c));
    }
  }
  return problems;
}

// Each file is read from `data_dir`; one that cannot be read keeps only its read finding, and a
// missing one with no `when_missing` adds nothing.
std::vector<DataFinding> check_data_files(const std::string& data_dir) {
  std::vector<DataFinding> findings;
  const DataFileTable names;
  for (const FileCheck& c : kFileChecks) {
    Report report(findings, names[c.file]);
    Bytes bytes;
    const Got got = read_whole(data_dir + "/" + names[c.file], bytes, report);
    if (got == Got::Missing && c.when_missing) report.file(c.when_missing);
    if (got == Got::Bytes) c.check(bytes, report);
  }
  return findings;
}

// A missing or unreadable file, or one of the wrong size, ends the check before any field is
// decoded.
std::vector<DataFinding> check_config_file(const std::string& path) {
  std::vector<DataFinding> findings;
  const std::string name = DataFileTable{}[kConfig];
  Report report(findings, name);
  Bytes bytes;
  const Got got = read_whole(path, bytes, report);
  if (got == Got::Missing) report.file("is missing");
  if (got != Got::Bytes) return findings;
  if (bytes.size() != ConfigRecord::kSize) {
    report.file(format("%zu bytes, not the %zu of the configuration", bytes.size(), ConfigRecord::kSize));
    return findings;
  }
  constexpr auto kWhole = DataFinding::kWholeFile;
  const Span raw(bytes);
  struct Text {
    std::size_t at, width;
    const char* what;
  };
  // Each text span is checked as NUL-terminated within its width, reported against the whole file.
  for (const Text& t : {Text{0, 43, "wizard_name"}, Text{44, 43, "bulletin_path"}, Text{89, 43, "hall_of_fame_path"},
                        Text{140, 43, "data_directory"}, Text{183, 11, "bbs_type"},
                        Text{194, 43, "drop_file_directory"}, Text{237, 13, "first RBBS file name"},
                        Text{250, 13, "second RBBS file name"}, Text{263, 13, "third RBBS file name"}}) {
    check_text(report, kWhole, raw, t.at, t.width, t.what);
  }
  // The settings' fatal rules, as the setup tool's --set refuses them; the
  // configuration's relative paths are taken from its own directory.
  const ConfigRecord c = decode_config(array_of<ConfigRecord::kSize>(raw));
  // The directory part of `path`: "data/tav.cfg" gives "data", "tav.cfg" gives ".", and "/tav.cfg"
  // gives "/", as the max keeps the root's slash.
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, std::max<std::size_t>(slash, 1));
  // Only fatal findings are reported; warnings from check_config are dropped.
  for (const ConfigFinding& f : check_config(c, ConfigChecks::ValuesAndFiles, directory))
    if (f.fatal) report.file(f.message);
  return findings;
}

std::string finding_text(const DataFinding& f) {
  // A problem quotes names from the files: shown on the sysop's terminal,
  // they keep only their printable ASCII.
  if (f.record == DataFinding::kWholeFile) return f.file + ": " + printable(f.problem);
  return f.file + " record " + std::to_string(f.record) + ": " + printable(f.problem);
}

}  // namespace tav
