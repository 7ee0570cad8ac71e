// The data-file checker over a clean game and over a table of damaged files:
// each damage gives exactly its one finding, and the check changes no byte.
#include "admin/data_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "character/void_record.h"
#include "combat/monster_table.h"
#include "state/error_log.h"
#include "support/game_fixture.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // file name → bytes

// Copies any byte container, such as a codec's output array, into a std::string, so it can be
// stored in Files or compared as text.
std::string as_text(const auto& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Turns the monster text in the source tree into the binary file the game reads. The EXPECT_EQ
// asserts that parsing reports no error (nullopt). If parsing fails, the test records the failure
// and still encodes the table.
std::string monster_file() {
  // Binary mode passes the text to the parser with its line endings unchanged.
  std::ifstream in(std::string(TAV_SOURCE_DIR) + "/data/monsters.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  MonsterTable table;
  EXPECT_EQ(parse_monster_table(text.str(), table), std::nullopt);
  return as_text(encode_monster_file(table));
}

// A game as play leaves it: characters (a free slot and a claim among them),
// the Grail and a void, a pool, a scoreboard, login records, time
// definitions, an announcement, a last death and an error log entry.
Files clean_game() {
  // The clean test shows the checker accepts the names "<null>" and "inuse" as they are used here.
  CharacterRecord free_slot = make_character("<null>", 0, 0);
  CharacterRecord claim = make_character("inuse", 0, 0);
  CharacterRecord valar = make_character("Morwen", 3000, 99);
  valar.status = kStatusInGame;
  // kEffectBumped stands as a pending effect the checker accepts for a character in game. The
  // "effect never sent" case puts kEffectGrail in the same field, and that one is flagged.
  valar.tampered = kEffectBumped;
  valar.ring_type = -3;  // a ring in use in a battle
  CharacterRecord king = make_character("Beren", 900, 14);
  king.wormhole = 40;
  king.lives = 3;
  // The checker reads `tampered` as a turn count only because battle_state is nonzero. Without it,
  // 12 would be judged as a pending effect.
  king.battle_state = 1;  // in a fight between players, which counts its turns in `tampered`
  king.tampered = 12;
  Files f;
  // Five 183-byte records make 915 bytes, so popping one byte leaves 914, as the torn case
  // expects. Indices: 0 Aragorn, 1 free slot, 2 Morwen, 3 claim, 4 Beren; the damage cases address
  // records by these numbers.
  f["CHARACS"] = file_bytes(std::vector{make_character("Aragorn"), free_slot, valar, claim, king}, encode_character);
  f["MONSTERS"] = monster_file();
  // Records are 9 bytes: the "void flag garbled" case writes byte 9 and gets a finding for record
  // 1. Record 0 must be active because it holds the Grail. Negative coordinates are accepted.
  f["VOID"] = file_bytes(std::vector<VoidRecord>{{1, -4000, 7000}, {0, 5, 5}, {1, 300, -200}}, encode_void);
  // Little-endian 32-bit and signed: four 0xFF bytes read as -1 in the "pool negative" case.
  f["GOLD"] = std::string("\x10\x27\0\0", 4);  // 10000
  // Scoreboard records are 57 bytes, with the login at offset 21 and an unsigned 16-bit level at
  // offset 53. The two logins differ, so no duplicate is reported.
  f["SCOREBD"] = file_bytes(std::vector<ScoreRecord>{{"Gimli", "ANNA", 40, 4}, {"Frodo", "BERT", 3, 5}}, encode_score);
  LoginRecord anna{"ANNA", "Mar  5 2026", 50000, 1200, 2, 0, false};
  LoginRecord gone{"<null>", "Jan 01 1970", 0, 0, 0, 0, false};
  // Login records are 57 bytes; three of them make 171. Offsets 52..53 of record 0 hold the signed
  // "games today" count.
  f["PLAYERS"] = file_bytes(std::vector{anna, gone, LoginRecord{"BERT"}}, encode_login);
  TimeDefinitions t;
  t.sysop_until = 86399;
  // Lowest securities must not fall from one class to the next. They are 16-bit values from offset
  // 8: writing 5 at byte 14 sets class 3 below class 2's 20.
  t.class_min_security = {0, 10, 20, 30, 40, 50, 60, 70};
  t.periods[0].call_minutes.fill(60);
  t.periods[1] = {18 * 3600, {}};
  // The encoded definitions must be exactly 232 bytes; cutting to 200 is flagged.
  f["TAVRTIME"] = as_text(encode_time_definitions(t));
  // MESS must hold no NUL byte. LASTDEAD and TAVREERR are plain text, and the error log's last
  // entry must be complete.
  f["MESS"] = "Beren has just been crowned!";
  f["LASTDEAD"] = "Boromir was killed by a Balrog.";
  f["TAVREERR"] = error_log_entry("ANNA", LocalTime{}, "Error - Reading time definitions");
  return f;
}

// Only names present in the map become files, so erasing an entry is how the "missing" cases are
// made.
void write_game(const std::string& dir, const Files& files) {
  for (const auto& [name, bytes] : files) write_bytes(dir + "/" + name, bytes);
}

// Changes record `index` of a file through its codec.
template <class R, class Bytes>
void edit(std::string& file, std::size_t index, R (*decode)(const Bytes&), Bytes (*encode)(const R&),
          const std::function<void(R&)>& change) {
  // Bytes is a fixed-size array, so a value-initialized one gives the record size.
  Bytes b{};
  // The caller must make sure the file holds at least index + 1 whole records. Nothing here checks
  // the range.
  const std::size_t at = index * b.size();
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), b.size(), b.begin());
  R r = decode(b);
  change(r);
  b = encode(r);
  // The re-encoded record goes back over the same span, so the file length and the other records
  // stay as they were.
  file.replace(at, b.size(), as_text(b));
}

// Lets a case change a character field by name, without knowing its byte offset within the
// 183-byte record.
void edit_character(Files& f, std::size_t index, const std::function<void(CharacterRecord&)>& change) {
  edit(f["CHARACS"], index, decode_character, encode_character, change);
}

// Comparing strings instead of findings makes a failing EXPECT_EQ print readable text.
std::vector<std::string> texts(const std::vector<DataFinding>& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings) out.push_back(finding_text(f));
  return out;
}

TEST(DataCheck, CleanGameHasNoFindings) {
  TempDir dir;
  write_game(dir.path(), clean_game());
  // The undamaged game must give an empty list. Every damage case builds on this, so any finding
  // it expects comes only from its own damage.
  EXPECT_EQ(texts(check_data_files(dir.path())), std::vector<std::string>{});
}

// A ring wearer's 20-character name fills monster 14's name without a NUL.
TEST(DataCheck, TheRingMonsterMayHoldATwentyCharacterName) {
  TempDir dir;
  Files game = clean_game();
  // Monster records are 50 bytes with a 20-byte name at offset 0. Here monster 14 is filled
  // without a NUL and passes, while the same damage to monster 7 is flagged below.
  game["MONSTERS"].replace(50 * 14, 20, "ABCDEFGHIJKLMNOPQRST");
  write_game(dir.path(), game);
  EXPECT_EQ(texts(check_data_files(dir.path())), std::vector<std::string>{});
}

struct Damage {
  const char* what;
  std::function<void(Files&)> damage;
  // Exactly one finding is expected, so a damage that also triggers a second finding fails the
  // case.
  std::string finding;  // the one finding expected, as finding_text gives it
};

TEST(DataCheck, EachDamageGivesItsFinding) {
  // The NaN is captured by value into both lambdas, and the character codec carries it into the
  // record bytes.
  const double nan = std::nan("");
  const Damage cases[] = {
      {"torn character file", [](Files& f) { f["CHARACS"].pop_back(); },
       "CHARACS: 914 bytes is not a whole number of 183-byte records (the last has 182 bytes)"},
      {"name without its terminator", [](Files& f) { f["CHARACS"].replace(0, 21, std::string(21, 'A')); },
       "CHARACS record 0: name has no terminator in its 21 bytes"},
      {"control byte in a login", [](Files& f) { f["CHARACS"][183 * 2 + 30] = '\x07'; },
       "CHARACS record 2: login holds a control byte (0x07)"},
      {"empty name", [](Files& f) { edit_character(f, 0, [](CharacterRecord& r) { r.name = ""; }); },
       "CHARACS record 0: name is empty"},
      {"name twice", [](Files& f) { edit_character(f, 4, [](CharacterRecord& r) { r.name = "ARAGORN"; }); },
       "CHARACS record 4: name \"ARAGORN\" is also record 0's"},
      {"level out of range", [](Files& f) { edit_character(f, 0, [](CharacterRecord& r) { r.level = 12000; }); },
       "CHARACS record 0: level 12000 is above 10000"},
      {"unknown type", [](Files& f) { edit_character(f, 4, [](CharacterRecord& r) { r.type = 18; }); },
       "CHARACS record 4: type 18 is no class or rank"},
      {"status out of range", [](Files& f) { edit_character(f, 2, [](CharacterRecord& r) { r.status = 4; }); },
       "CHARACS record 2: status 4 is outside 0..3"},
      {"effect never sent",
       [](Files& f) { edit_character(f, 2, [](CharacterRecord& r) { r.tampered = kEffectGrail; }); },
       "CHARACS record 2: pending effect 2 is no effect another node sends"},
      {"battle state", [](Files& f) { edit_character(f, 0, [](CharacterRecord& r) { r.battle_state = -1; }); },
       "CHARACS record 0: battle state -1 is outside 0..7"},
      {"quicksilver", [](Files& f) { edit_character(f, 0, [](CharacterRecord& r) { r.quicksilver = 100; }); },
       "CHARACS record 0: quicksilver 100 is outside 0..99"},
      {"lives", [](Files& f) { edit_character(f, 0, [](CharacterRecord& r) { r.lives = 4; }); },
       "CHARACS record 0: lives 4 is outside 0..3"},
      {"degenerations", [](Files& f) { edit_character(f, 0, [](CharacterRecord& r) { r.degenerations = 0; }); },
       "CHARACS record 0: degenerations 0 is below 1"},
      {"experience not a number",
       [nan](Files& f) { edit_character(f, 0, [nan](CharacterRecord& r) { r.experience = nan; }); },
       "CHARACS record 0: experience is not a finite number"},
      {"too many characters",
       [](Files& f) {
         std::string& c = f["CHARACS"];
         // Record 1, the free slot, is copied. Starting from 5 records, 176 copies make 181, one
         // over the limit. The copies add no duplicate-name finding.
         const std::string free_slot = c.substr(183, 183);
         while (c.size() < 181 * 183) c += free_slot;
       },
       "CHARACS: holds 181 records; the game keeps at most 180"},
      {"character file missing", [](Files& f) { f.erase("CHARACS"); },
       "CHARACS: is missing: the game cannot start without it"},
      {"a monster short", [](Files& f) { f["MONSTERS"].resize(99 * 50); },
       "MONSTERS: holds 99 monsters; battles need all 100"},
      {"monster name without its terminator", [](Files& f) { f["MONSTERS"].replace(50 * 7, 20, std::string(20, 'x')); },
       "MONSTERS record 7: name has no terminator in its 20 bytes"},
      {"monster special type", [](Files& f) { f["MONSTERS"][50 * 3 + 46] = 26; },
       "MONSTERS record 3: special type 26 is outside 0..25"},
      {"Grail inactive", [](Files& f) { f["VOID"][0] = 0; }, "VOID record 0: the Holy Grail's record is not active"},
      {"void flag garbled", [](Files& f) { f["VOID"][9] = 2; }, "VOID record 1: active flag 2 is outside 0..1"},
      {"void file empty", [](Files& f) { f["VOID"].clear(); }, "VOID: holds no record: the Holy Grail has no place"},
      {"pool short", [](Files& f) { f["GOLD"].pop_back(); }, "GOLD: 3 bytes, not the 4 of the pool's count"},
      {"pool negative", [](Files& f) { f["GOLD"] = std::string("\xFF\xFF\xFF\xFF", 4); },
       "GOLD: the pool holds -1, below 0"},
      {"owner twice on the scoreboard", [](Files& f) { f["SCOREBD"].replace(57 + 21, 5, std::string("ANNA\0", 5)); },
       "SCOREBD record 1: login \"ANNA\" is also record 0's"},
      {"score level", [](Files& f) { f["SCOREBD"][53] = '\xFF', f["SCOREBD"][54] = '\xFF'; },
       "SCOREBD record 0: level 65535 is above 10000"},
      {"torn login record", [](Files& f) { f["PLAYERS"].pop_back(); },
       "PLAYERS: 170 bytes is not a whole number of 57-byte records (the last has 56 bytes)"},
      {"caller twice", [](Files& f) { f["PLAYERS"].replace(57 * 2, 5, std::string("ANNA\0", 5)); },
       "PLAYERS record 2: login name \"ANNA\" is also record 0's"},
      {"games today negative", [](Files& f) { f["PLAYERS"][52] = '\xFF', f["PLAYERS"][53] = '\xFF'; },
       "PLAYERS record 0: games today -1 is negative"},
      {"short time definitions", [](Files& f) { f["TAVRTIME"].resize(200); },
       "TAVRTIME: 200 bytes, not the 232 of the time definitions"},
      {"classes out of order", [](Files& f) { f["TAVRTIME"][8 + 2 * 3] = 5; },
       "TAVRTIME: class 3's lowest security 5 is below class 2's"},
      {"announcement garbled", [](Files& f) { f["MESS"][4] = '\0'; }, "MESS: holds a NUL byte at offset 4"},
      {"error log cut short", [](Files& f) { f["TAVREERR"].pop_back(); }, "TAVREERR: the last entry is cut short"},
  };
  // Each case starts from a fresh clean game in its own directory, so damages never stack.
  // SCOPED_TRACE names the case in any failure.
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Files files = clean_game();
    c.damage(files);
    write_game(dir.path(), files);
    EXPECT_EQ(texts(check_data_files(dir.path())), std::vector<std::string>{c.finding});
  }
}

TEST(DataCheck, ChangesNothing) {
  TempDir dir;
  Files files = clean_game();
  // A torn file makes sure the checker runs its finding path, not just the clean one.
  files["CHARACS"].pop_back();
  write_game(dir.path(), files);
  // With only read and execute rights, no file could be created in the directory. The check must
  // still finish and give its one finding.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);  // nothing could be made here
  EXPECT_EQ(check_data_files(dir.path()).size(), 1u);
  // Full rights are restored before iterating, and before TempDir removes the directory.
  fs::permissions(dir.path(), fs::perms::owner_all);
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    ++entries;
    // Each file must still hold exactly the bytes written, the torn CHARACS included.
    EXPECT_EQ(read_bytes(entry.path().string()), files[entry.path().filename().string()]) << entry.path();
  }
  // Counting entries shows no file was added, so the directory still holds exactly what write_game
  // wrote.
  EXPECT_EQ(entries, files.size());
}

TEST(DataCheck, Configuration) {
  ConfigRecord good;
  // The relative name is resolved beside the configuration file, which is why each case creates
  // dir/data.
  good.data_directory = "data";  // beside the configuration
  good.gem_value = 500;
  good.purge_days = 30;
  good.bbs_type = "DOOR32";
  // The encoded configuration is 276 bytes. The cases place wizard_name at offset 0 (43 bytes),
  // purge_days as signed 16-bit at 134, gem_value as 4 bytes at 136, data_directory from 140 and
  // bbs_type at 183.
  auto bytes = as_text(encode_config(good));
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::vector<std::string> findings;
  };
  // Unlike the data cases, each case lists all of its findings. An empty list means the bytes are
  // accepted, as with purge days 0, which the case name says only warns.
  const Case cases[] = {
      {"sound", [](std::string&) {}, {}},
      {"short", [](std::string& b) { b.pop_back(); }, {"TAVRECFG: 275 bytes, not the 276 of the configuration"}},
      {"wizard name without its terminator",
       [](std::string& b) { b.replace(0, 43, std::string(43, 'W')); },
       {"TAVRECFG: wizard_name has no terminator in its 43 bytes"}},
      {"no gem value",
       [](std::string& b) { b.replace(136, 4, std::string(4, '\0')); },
       {"TAVRECFG: gem_value: must be 1 or more (the gold one gem is worth)"}},
      {"no data directory", [](std::string& b) { b[140] = '\0'; },
       {"TAVRECFG: data_directory: must name the directory of the data files"}},
      {"negative purge days", [](std::string& b) { b.replace(134, 2, "\xFB\xFF"); },
       {"TAVRECFG: purge_days: must be 0 or more (366 or more never purges)"}},
      {"purge days 0 only warns", [](std::string& b) { b.replace(134, 2, std::string(2, '\0')); }, {}},
      {"unknown BBS kind", [](std::string& b) { b.replace(183, 5, std::string("SBBS\0", 5)); },
       {"TAVRECFG: bbs_type: 'SBBS' is none of the kinds GTPOWER, WWIV, GAP, QBBS, WILDCAT, PCBOARD14, PCBOARD, "
        "RBBS15, RBBS16, MONITOR, DOOR32 (in any letter case)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir / "data");
    std::string b = bytes;
    c.damage(b);
    write_bytes(dir / "TAVRECFG", b);
    EXPECT_EQ(texts(check_config_file(dir / "TAVRECFG")), c.findings);
  }
  // A directory with no configuration at all gives the single "is missing" finding.
  TempDir empty;
  EXPECT_EQ(texts(check_config_file(empty / "TAVRECFG")), std::vector<std::string>{"TAVRECFG: is missing"});
}

}  // namespace
}  // namespace tav::test
