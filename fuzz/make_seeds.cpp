// Writes the seed inputs of the fuzz targets into DIR/<target>/: records made
// by the game's own encoders, and drop files as BBS software writes them.
//   fuzz_make_seeds DIR MONSTER_TABLE
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "character/death.h"
#include "character/void_record.h"
#include "combat/monster_table.h"
#include "fuzz_support.h"
#include "state/character_record.h"
#include "state/config.h"
#include "state/login_record.h"

using namespace tav;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Set by main before any seed is written; every seed path is built under it.
fs::path out_dir;

// Makes the target's directory if it is missing and truncates any older seed of the same name, so
// running again overwrites rather than appends.
void seed(const std::string& target, const std::string& name, std::string_view bytes) {
  fs::create_directories(out_dir / target);
  std::ofstream out(out_dir / target / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copies an encoder's fixed-size byte array into a string, so several records can be joined with
// +.
template <std::size_t N>
std::string str(const std::array<std::uint8_t, N>& b) {
  return std::string(b.begin(), b.end());
}

// Lines ended by CR LF.
std::string lines(const std::vector<std::string>& ls, const char* end = "\r\n") {
  std::string text;
  // Every line, the last included, gets the ending, so the joined text ends with it; the drop-file
  // seeds pass "\n" for LF-only files.
  for (const auto& l : ls) text += l + end;
  return text;
}

// A fixed-size record of `fill` with texts at offsets.
std::string record(std::size_t size, std::vector<std::pair<std::size_t, std::string>> at, char fill = '\0') {
  // Each text overwrites its bytes at its offset, and a later text wins where two overlap. For
  // example, {31, "-1"} in a space-filled record puts '-' at 31 and '1' at 32.
  std::string r(size, fill);
  for (const auto& [offset, text] : at) r.replace(offset, text.size(), text);
  return r;
}
// Low byte first: le16(60) gives 0x3C 0x00. le32 is two le16 halves, low half first, so le32(1800)
// = 0x708 gives 08 07 00 00.
std::string le16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string le32(std::uint32_t v) { return le16(static_cast<int>(v & 0xFFFF)) + le16(static_cast<int>(v >> 16)); }

// The input of a drop-file target: the selector byte, then the files.
std::string drop(std::uint8_t selector, std::vector<std::string> files) {
  // Matches run_drop_readers. The first byte gives node selector % 40 and kind index (selector /
  // 40) % kinds. The files are joined by kPartBreak so that split_parts cuts them apart again. A
  // file containing kPartBreak would itself be split.
  std::string input(1, static_cast<char>(selector));
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) input += fuzz::kPartBreak;
    input += files[i];
  }
  return input;
}

// The same fixed stats and position for every seed; only name, level and type vary per call.
CharacterRecord character(std::string name, int level, int type) {
  CharacterRecord r;
  r.name = std::move(name);
  r.password = "SECRET";
  r.login = "JOHN SMITH";
  r.x = -120;
  r.y = 4500;
  r.experience = 1234.5;
  r.level = static_cast<std::uint16_t>(level);
  r.quickness = 14;
  r.strength = 20;
  r.sin = 2.5f;
  r.gold = 700;
  r.energy = 80;
  r.max_energy = 100;
  r.type = static_cast<std::int16_t>(type);
  r.status = kStatusInGame;
  r.last_used = 63;
  return r;
}

void records(const std::string& monster_table) {
  const CharacterRecord king = character("Aragorn", 1200, 12);
  CharacterRecord sent = character("Frodo", 3, 5);
  sent.tampered = kEffectBestowal;
  sent.scratch1 = 5000;
  const CharacterRecord free_slot;
  // Three encoded records back to back, so the target reads an input longer than one record.
  seed("character_record", "three-players", str(encode_character(king)) + str(encode_character(sent)) +
                                                 str(encode_character(character("Gandalf", 9000, kValarType))));
  seed("character_record", "free-slot-and-placeholder",
       str(encode_character(free_slot)) + str(encode_character(character(std::string(kPlaceholder), 0, 0))));

  LoginRecord login;
  login.login_name = "JOHN SMITH";
  login.last_date = "Mar  5 2026";
  login.last_time = 50400;
  login.time_today = 1800;
  login.games_today = 2;
  // Adds text past the one encoded record.
  seed("login_record", "played-today", str(encode_login(login)) + "Dec 31 1999");
  seed("login_record", "new-caller", str(encode_login(LoginRecord{})));

  TimeDefinitions t;
  t.sysop_from = 8 * 3600;
  t.sysop_until = 22 * 3600;
  // Class k gets minimum security 10k, 30+10k daily minutes, k runs and k%3 wait minutes. For k =
  // 2 that is 20, 50, 2 and 2.
  for (std::size_t k = 0; k < kTimeClasses; ++k) {
    t.class_min_security[k] = static_cast<std::int16_t>(10 * k);
    t.daily_minutes[k] = static_cast<std::int16_t>(30 + 10 * k);
    t.daily_runs[k] = static_cast<std::int16_t>(k);
    t.wait_minutes[k] = static_cast<std::int16_t>(k % 3);
  }
  t.periods[0].call_minutes.fill(60);
  // The second period starts at 43200 s. Its entries are 20 minutes each, except the first, which
  // is 0.
  t.periods[1].start = 12 * 3600;
  t.periods[1].call_minutes.fill(20);
  t.periods[1].call_minutes[0] = 0;
  // Security 50, started 14:03:07, on 5 March 2026 at 14:03:07 UTC.
  const std::string caller = le16(50) + le32(14 * 3600 + 3 * 60 + 7) + le32(1772719387);
  seed("time_definitions", "two-periods", str(encode_time_definitions(t)) + caller + str(encode_login(login)));
  // At most the encoding's first 100 bytes, so the reader gets a cut-off file.
  seed("time_definitions", "short-file", str(encode_time_definitions(t)).substr(0, 100));

  ConfigRecord c;
  c.wizard_name = "Ann Smith";
  c.bulletin_enabled = true;
  c.bulletin_path = "/bbs/bulletins/TAVBULL.TXT";
  c.hall_of_fame_path = "HALL.TXT";
  c.hall_of_fame_min_level = 100;
  c.purge_days = 30;
  c.gem_value = 1000;
  c.data_directory = "/bbs/doors/tavrenoth/data";
  c.bbs_type = "DOOR32";
  c.drop_file_directory = "/bbs/node1";
  set_config_field(c, "rbbs_file_names", "MESSAGES,USERS,PASSWRDS");
  // Key=value lines follow the encoded record, including purge_days and bbs_type again.
  seed("config_record", "door32-board", str(encode_config(c)) + "purge_days=14\nbbs_type=GAP\ngem_value=0\n");
  seed("config_record", "empty", str(encode_config(ConfigRecord{})));
  // Values the settings' rules refuse, stored as an older setup or a hand edit left them.
  ConfigRecord hand_edited = c;
  hand_edited.purge_days = -5;
  hand_edited.bbs_type = "Synchro";
  seed("config_record", "refused-values",
       str(encode_config(hand_edited)) + "purge_days=-1\npurge_days=0\nbbs_type=door32\ndata_directory=\nbbs_type=\n");

  // Four encoded void records concatenated into one input.
  std::string voids = str(encode_void(VoidRecord{1, 0, 0})) + str(encode_void(VoidRecord{1, 30, -40})) +
                      str(encode_void(VoidRecord{0, 5, 5})) + str(encode_void(VoidRecord{1, -7, 2}));
  seed("void_record", "grail-and-three-voids", voids);

  seed("score_record", "king", str(encode_score(ScoreRecord{"Aragorn", "JOHN SMITH", 1200, 12})));
  seed("score_record", "valar", str(encode_score(ScoreRecord{"Gandalf", "ANN SMITH", 9000, kValarType})));

  std::ifstream in(monster_table, std::ios::binary);
  // Reads the whole table file; a file that cannot be opened leaves table empty, and the empty
  // text is still seeded.
  const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  seed("monster_table", "monsters", table);
  // One row of ten fields separated by '|'.
  seed("monster_table", "one-line", "0 | Orc | 10 | 5 | 3 | 20 | 15 | 1 | 0 | 10\n");
  MonsterTable monsters{};
  if (!parse_monster_table(table, monsters)) {
    for (std::size_t n : {0u, 50u, 99u}) seed("monster_record", "monster-" + std::to_string(n), str(encode_monster(monsters[n])));
  }
}

void keys() {
  // The s suffix builds a std::string from the literal's full length, so embedded zero bytes such
  // as the leading \x00 are kept.
  seed("key_decoder", "cursor-and-function-keys", "\x00\x1b[A\x1b[B\x1bOC\x1b[D\x1bOP\x1b[11~\x1b[1;3Pab\x7f\x1b[5~"s);
  seed("key_decoder", "lone-esc-timeouts", "\xff\x1b\x1bx\x1b[\x1b[1\x1b[1;3"s);
  seed("line_decoder", "telnet-negotiation",
       "\x01\xff\xfd\x01\xff\xfb\x03\xff\xfb\x18\xff\xfa\x18\x01\xff\xf0hi\r\n\xff\xff\x1b[A\r\0"s);
  seed("line_decoder", "raw-line", "\x00yes\r\n\x1b[D\x1b\x7f\r"s);
}

void drop_files() {
  // Thirty-six lines, written whole with CR LF and again as the first 31 with LF only.
  const std::vector<std::string> door_sys = {
      "COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "JOHN SMITH", "SPRINGFIELD, IL", "555-555-1212",
      "555-555-1212", "SECRET", "100", "12", "03/04/26", "2700", "45", "GR", "23", "Y", "1,2,3,4,5,6,7", "7",
      "12/31/99", "42", "Y", "0", "0", "0", "8192", "03/05/26", "/bbs/files/", "/bbs/data/", "SYSOP", "JOHNNY"};
  // Selector 3 gives node 3 and kind index 0; the single part becomes NODES.BBS when the target
  // lists it first.
  seed("drop_nodes_bbs", "four-nodes", drop(3, {lines({"COM1", "com2:", "COM3 ", "COM4"})}));
  seed("drop_nodes_bbs", "no-port", drop(1, {lines({"LPT1", "COM12"})}));
  seed("drop_door_sys", "52-lines", drop(1, {lines(door_sys)}));
  // The iterator pair takes the first 31 entries of door_sys.
  seed("drop_door_sys", "31-lines-lf", drop(2, {lines(std::vector<std::string>(door_sys.begin(), door_sys.begin() + 31), "\n")}));
  seed("drop_door32_sys", "telnet",
       drop(1, {lines({"2", "7", "38400", "Board", "12", "John Smith", "JOHNNY", "100", "45", "1", "1"})}));
  seed("drop_door32_sys", "local", drop(1, {lines({"0", "0", "0", "Board", "1", "Ann", "", "255", "9999", "0"})}));
  seed("drop_chain_txt", "main",
       drop(1, {lines({"1", "JOHNNY", "John Smith", "", "30", "M", "0.00", "03/05/26", "80", "25", "50", "0", "0",
                       "1", "1", "2700.000", "/bbs/gfiles/", "/bbs/data/", "030526.LOG", "38400", "1"})}));
  seed("drop_callinfo_bbs", "main",
       drop(1, {lines({"JOHN SMITH", "3", "SPRINGFIELD, IL", "50", "45", "COLOR", "SECRET", "123", "0", "14:00",
                       "14:03", "0", "0", "1", "03/05/26", "0", "0", "0", "0", "555-555-1212", "0", "0", "24", "0",
                       "Y", "0", "0", "0", "38400"})}));
  seed("drop_gtuser_bbs", "ten-words", drop(1, {"B JOHN SMITH 0 0 2400 ANSI 0 45 0\r\n"}));
  // The same kind of line, with no line ending after it.
  seed("drop_gtuser_bbs", "nine-words", drop(1, {"z JOHN 0 0 LOCAL ANSI 0 45 0"}));

  const std::string dorinfo = lines({"THE DRAGON'S LAIR", "JANE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JOHN",
                                     "SMITH", "SPRINGFIELD, IL", "2", "100", "45", "-1"});
  // A 128-byte record filled with spaces, with texts at offsets 0, 31, 33 and 57.
  const std::string node_record = record(128, {{0, "JOHN SMITH"}, {31, "-1"}, {33, " 0"}, {57, "-1"}}, ' ');
  // 128 zero bytes come first, so node_record sits at 1·128, where node 1's record is read.
  const std::string messages = record(128, {}) + node_record;  // node 1's record at 128
  seed("drop_dorinfo", "qbbs-node-1", drop(1, {dorinfo}));
  // Node 12 turns DORINFO?.DEF into DORINFOC.DEF through file_name ('A' + 12 − 10); node 1 turns
  // it into DORINFO1.DEF.
  seed("drop_dorinfo", "qbbs-node-12", drop(12, {dorinfo}));
  // Selector 41 gives node 1 again, with kind index 41 / 40 = 1, taken modulo the target's number
  // of kinds.
  seed("drop_dorinfo", "rbbs16-node-1", drop(41, {dorinfo, messages}));

  // The name is padded with 21 spaces to 31 bytes. Offset 56 holds le16(12), because 4|8 is 12.
  const std::string users_record = record(128, {{0, "JOHN SMITH" + std::string(21, ' ')}, {46, le16(60)}, {53, "2"}, {56, le16(4 | 8)},
                                                {60, std::string(1, '\x17')}, {126, le16(10)}});
  // Three parts: the messages file; a users file whose second 128-byte record is users_record; and
  // three comma lines.
  seed("drop_rbbs", "node-1", drop(1, {messages, record(128, {{0, "ANN"}}) + users_record,
                                       lines({"1,10,30", "2,60,45", "3,100,90"})}));

  const std::string pcb14 = record(128, {{0, "-1"}, {4, "-1"}, {11, "Y"}, {18, "38400"}, {23, le16(1)},
                                         {84, "JOHN SMITH\r"}, {109, le16(45)}}, ' ');
  // Twenty-nine lines of "0". The last one is "USERS  " with its two trailing spaces kept.
  std::vector<std::string> dat(29, "0");
  dat[28] = "USERS  ";
  // Two zero-filled 400-byte records that differ only in byte 107.
  const std::string users = record(400, {{107, "\x0a"}}) + record(400, {{107, "\xb0"}});
  seed("drop_pcboard", "pcboard14", drop(1, {pcb14, lines(dat), users}));
  // Offsets 72 and 76 hold le32(46800) and le32(1800).
  const std::string pcb_old = record(128, {{0, "-1"}, {4, " 0"}, {14, "JOHN SMITH"}, {56, "-1"},
                                           {72, le32(13 * 3600)}, {76, le32(1800)}}, ' ');
  seed("drop_pcboard", "pcboard-old", drop(41, {pcb_old}));

  // Two parts: eight text lines, then two 64-byte records, the first filled with spaces and the
  // second with zeros.
  seed("drop_monitor", "node-1", drop(1, {lines({"3600", "2", "0", "0", "8", "2", ". more words", "x"}),
                                          record(64, {{0, "ANN SMITH"}}, ' ') + record(64, {{0, "JOHN SMITH"}})}));
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly two arguments, or exit code 2. out_dir must be set before any of the seed writers run.
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_make_seeds DIR MONSTER_TABLE\n");
    return 2;
  }
  out_dir = argv[1];
  records(argv[2]);
  keys();
  drop_files();
  return 0;
}
