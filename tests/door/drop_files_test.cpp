// The drop-file readers against small drop files written the way BBS software
// writes them: each kind's main path, every result code, the variants of
// today's BBS software (letter case, LF or CR LF, speeds, DOOR32.SYS) and the
// case-insensitive file lookup.
#include "door/drop_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "door/find_file.h"
#include "door/seed.h"
#include "support/game_fixture.h"

namespace tav {
namespace {

namespace fs = std::filesystem;

// kNow is 50587 seconds after midnight. The start, allowance and logoff expectations below are
// offsets from it.
constexpr std::int32_t kNow = 14 * 3600 + 3 * 60 + 7;  // the clock's 14:03:07

// File name (relative to the drop directory) → bytes; "{DIR}" in the bytes
// stands for the drop directory's path.
using Files = std::map<std::string, std::string>;

// One call: a fresh drop directory with the files, a fixed clock, a generator.
// PCBOARD.SYS is found in the subdirectory "node", the node directory.
class Call {
 public:
  // Each {DIR} is replaced with the drop directory's path before the file is written. Parent
  // directories are created, so names such as "node/PCBOARD.SYS" land in their subdirectory.
  explicit Call(const Files& files) {
    clock.set(2026, 3, 5, 14, 3, 7);
    for (const auto& [name, bytes] : files) {
      std::string text = bytes;
      for (std::size_t at; (at = text.find("{DIR}")) != std::string::npos;) text.replace(at, 5, dir.path());
      fs::create_directories(fs::path(dir / name).parent_path());
      test::write_bytes(dir / name, text);
    }
  }
  int read(std::string_view kind, int node = 1) {
    // The node directory is the "node" subdirectory, while the monitor directory is the drop
    // directory itself.
    const std::string node_dir = dir / "node";
    DropFileSources from;
    from.bbs_type = kind;
    from.drop_directory = dir.path();
    from.node_directory = node_dir;
    from.monitor_directory = dir.path();
    // The names are three 13-byte slots padded with NULs, 39 bytes in all with the final NUL. The
    // users file is asked for in capitals while rbbs_files writes it in small letters, so the RBBS
    // cases also depend on the case-insensitive lookup.
    const char names[] = "MESSAGES\0\0\0\0\0USERS\0\0\0\0\0\0\0\0RBBSTIME.DEF";
    std::copy(names, names + 39, from.rbbs_file_names.begin());
    // Node 1 is the default. Tests pass 0, -1, 12 or 36 to reach the other rules.
    return read_bbs_info(session, rng, clock, node, from);
  }

  test::TempDir dir;
  FakeClock clock;
  Rng rng;
  DoorSession session;
};

// What a case expects: the result, and the fields it names.
struct Want {
  // code defaults to 0, so every case checks a result even when it names no field. Fields left
  // unset are not compared.
  int code = 0;
  std::optional<std::string> name{};
  std::optional<int> comm_port{}, security{}, terminal{}, page{};
  std::optional<int> start{}, allowance_start{}, logoff{};
  std::optional<int> line_feed_nulls{}, uppercase_only{};
  std::optional<bool> snoop{}, available{}, annoy{};
  std::optional<int> descriptor{}, node{};
};

void check(const DoorSession& s, int code, const Want& w, const std::string& what) {
  // SCOPED_TRACE tags each failure inside check with the case's description.
  SCOPED_TRACE(what);
  EXPECT_EQ(code, w.code);
  if (w.name) { EXPECT_EQ(s.user_name, *w.name); }
  if (w.comm_port) { EXPECT_EQ(s.comm_port, *w.comm_port); }
  if (w.security) { EXPECT_EQ(s.security_level, *w.security); }
  if (w.terminal) { EXPECT_EQ(s.terminal_mode, *w.terminal); }
  if (w.page) { EXPECT_EQ(s.page_length, *w.page); }
  if (w.start) { EXPECT_EQ(s.start_time, *w.start); }
  if (w.allowance_start) { EXPECT_EQ(s.allowance_start, *w.allowance_start); }
  if (w.logoff) { EXPECT_EQ(s.logoff_time, *w.logoff); }
  if (w.line_feed_nulls) { EXPECT_EQ(s.line_feed_nulls, *w.line_feed_nulls); }
  if (w.uppercase_only) { EXPECT_EQ(s.uppercase_only, *w.uppercase_only); }
  if (w.snoop) { EXPECT_EQ(s.snoop, *w.snoop); }
  if (w.available) { EXPECT_EQ(s.sysop_available, *w.available); }
  if (w.annoy) { EXPECT_EQ(s.sysop_annoy, *w.annoy); }
  if (w.descriptor) { EXPECT_EQ(s.line_descriptor, *w.descriptor); }
  if (w.node) { EXPECT_EQ(s.node_number, *w.node); }
}

// A name as the padding readers store it: spaces up to 31 characters.
std::string padded(std::string name) {
  // A name longer than 31 characters is cut to 31.
  name.resize(31, ' ');
  return name;
}

// The lines joined with `eol` after each, line n (from 1) replaced by the
// edits, and only the first `count` lines kept.
std::string text(std::vector<std::string> lines, std::initializer_list<std::pair<int, std::string>> edits = {},
                 std::size_t count = 1000, std::string_view eol = "\r\n") {
  // Edits use line numbers counted from 1 and are applied before the cut, so an edit may name a
  // line that count then drops. at() throws for a number past the end. Every kept line, the last
  // one included, is followed by eol.
  for (const auto& [n, value] : edits) lines.at(static_cast<std::size_t>(n - 1)) = value;
  std::string out;
  for (std::size_t i = 0; i < lines.size() && i < count; ++i) out += lines[i] + std::string(eol);
  return out;
}

// A binary record of `size` bytes of `fill` with fields at their offsets.
std::string record(std::size_t size, std::initializer_list<std::pair<std::size_t, std::string>> fields,
                   char fill = '\0') {
  std::string r(size, fill);
  // Each field overwrites the fill at its offset. A field that reaches past size lengthens the
  // record.
  for (const auto& [at, bytes] : fields) r.replace(at, bytes.size(), bytes);
  return r;
}
// The low byte comes first: le16(45) gives 0x2D, then 0x00. le32 is the low half followed by the
// high half.
std::string le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string le32(std::int32_t v) { return le16(v & 0xFFFF) + le16((v >> 16) & 0xFFFF); }

// Every node up to 40 on COM1.
const std::string kNodes = text(std::vector<std::string>(40, "COM1"));

// A kind's table: one drop file (named `name`, or missing) beside NODES.BBS.
struct FileCase {
  const char* what;
  const char* name;
  std::optional<std::string> bytes;  // nullopt: no such file
  int node;
  Want want;
};

// NODES.BBS is always present, so each case's result comes from the kind's own drop file. A
// nullopt case simply leaves that file out.
void run_file_cases(std::string_view kind, const std::vector<FileCase>& cases) {
  for (const FileCase& c : cases) {
    Files files{{"NODES.BBS", kNodes}};
    if (c.bytes) files[c.name] = *c.bytes;
    Call call(files);
    check(call.session, call.read(kind, c.node), c.want, c.what);
  }
}

// ---------------------------------------------------------------------------

TEST(DropFileLookup, FindsNamesWhateverTheirCase) {
  struct Case {
    const char* what;
    std::vector<std::string> present;
    const char* asked;
    const char* found;  // the entry chosen; the asked name itself when none is
  } cases[] = {
      {"exact name", {"DOOR.SYS"}, "DOOR.SYS", "DOOR.SYS"},
      {"small letters", {"door.sys"}, "DOOR.SYS", "door.sys"},
      {"exact name before another case", {"DOOR.SYS", "door.sys"}, "DOOR.SYS", "DOOR.SYS"},
      {"several cases: the first in byte order", {"dOOR.SYS", "Door.Sys"}, "DOOR.SYS", "Door.Sys"},
      {"no partial match", {"DOOR.SYS.BAK", "DOOR"}, "DOOR.SYS", "DOOR.SYS"},
      {"missing", {}, "DOOR.SYS", "DOOR.SYS"},
  };
  // The cases pin these rules down: an exact match wins. Otherwise the case variant first in byte
  // order is chosen ("Door.Sys" before "dOOR.SYS", since 'D' sorts below 'd'). Names that only
  // begin with the asked name don't count. With no match, the asked name joined to the directory
  // is returned. A trailing slash on the directory changes nothing.
  for (const Case& c : cases) {
    test::TempDir dir;
    for (const std::string& name : c.present) test::write_bytes(dir / name, "x");
    EXPECT_EQ(find_any_case(dir.path(), c.asked), dir / c.found) << c.what;
    EXPECT_EQ(find_any_case(dir.path() + "/", c.asked), dir / c.found) << c.what << ", with trailing slash";
  }
  test::TempDir dir;
  fs::create_directories(dir / "pcb");
  test::write_bytes(dir / "pcb/users", "x");
  // find_path_any_case matches the last component in any case, so "USERS" resolves to the existing
  // "users".
  EXPECT_EQ(find_path_any_case(dir / "pcb/USERS"), dir / "pcb/users");
}

TEST(DropFileNodes, NodesFileNamesThePort) {
  // An unknown kind reads NODES.BBS first and then answers 1.
  struct Case {
    const char* what;
    const char* name;
    std::optional<std::string> bytes;
    int node;
    int code;
    int port;
  } cases[] = {
      {"third line com3", "NODES.BBS", "COM1\r\nCOM2\r\ncom3\r\n", 3, 1, 3},
      {"node 0 reads line 1", "NODES.BBS", "COM2\r\nCOM3\r\n", 0, 1, 2},
      {"colon, LF, small file name", "nodes.bbs", "COM4:\nCOM5:\n", 2, 1, 5},
      {"trailing blanks", "NODES.BBS", "COM6 \t\r\n", 1, 1, 6},
      {"missing", "OTHER.BBS", "COM1\r\n", 1, -1, 0},
      {"fewer lines than the node", "NODES.BBS", "COM1\r\nCOM2\r\n", 3, -2, 0},
      {"empty", "NODES.BBS", "", 1, -2, 0},
      {"COM0", "NODES.BBS", "COM0\r\n", 1, -3, 0},
      {"LPT1", "NODES.BBS", "LPT1\r\n", 1, -3, 0},
      {"no digit", "NODES.BBS", "COM\r\n", 1, -3, 0},
      {"two digits", "NODES.BBS", "COM12\r\n", 1, -3, 0},
      {"letter for a digit", "NODES.BBS", "COMA\r\n", 1, -3, 0},
  };
  for (const Case& c : cases) {
    Call call(Files{{c.name, *c.bytes}});
    EXPECT_EQ(call.read("MAXIMUS", c.node), c.code) << c.what;
    EXPECT_EQ(call.session.comm_port, c.port) << c.what;
    // snoop reads true after every case, the failed ones included.
    EXPECT_TRUE(call.session.snoop) << c.what;
  }
}

TEST(DropFileKinds, KindNamesAndTheLocalGame) {
  // GAP with node -1 is a local game: no file is needed, the result is 0, the port is 0 and the
  // name is empty.
  Call local(Files{});
  EXPECT_EQ(local.read("GAP", -1), 0);
  EXPECT_EQ(local.session.comm_port, 0);
  EXPECT_EQ(local.session.user_name, "");

  struct Case {
    const char* kind;
    int code;  // the kind's "cannot be opened" code shows it was recognised
  } cases[] = {{"pcboard14", -31}, {"Gap", -61}, {"door32", -91}, {"MAXIMUS", 1}, {"", 1}};
  // Kind names match in any letter case. A failure with the kind's own cannot-open code shows its
  // reader ran. MAXIMUS and an empty kind stop after NODES.BBS and return 1.
  for (const Case& c : cases) {
    Call call(Files{{"NODES.BBS", kNodes}});
    EXPECT_EQ(call.read(c.kind), c.code) << c.kind;
  }
}

TEST(DropFileSeed, GeneratorSeededFromTheClock) {
  // The three calls share the same files and clock reading; only later's clock is moved, by one
  // millisecond.
  const Files files{{"NODES.BBS", kNodes}};
  Call first(files), same(files), later(files);
  later.clock.advance_ms(1);
  first.read("MAXIMUS");
  same.read("MAXIMUS");
  later.read("MAXIMUS");
  // The seed comes from the clock, so equal readings give equal states and a one-millisecond
  // difference gives a different one.
  EXPECT_NE(first.rng.state(), 1u);
  EXPECT_EQ(first.rng.state(), same.rng.state());
  EXPECT_NE(first.rng.state(), later.rng.state());

  Call local(Files{});
  local.read("GAP", -1);
  // The local game seeds from the same reading too, though it reads no file.
  EXPECT_EQ(local.rng.state(), first.rng.state());

  Call no_nodes(Files{});
  // Without NODES.BBS the read fails with -1 before seeding, so the generator keeps its starting
  // state of 1.
  EXPECT_EQ(no_nodes.read("GAP"), -1);
  EXPECT_EQ(no_nodes.rng.state(), 1u) << "a failed NODES.BBS leaves the generator alone";
}

TEST(DropFileSeed, TavrenothSeedIsADecimalNumber) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> seed;
  };
  const Case cases[] = {{"77", 77},   {" 0 ", 0},           {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
                        {"", std::nullopt}, {"-1", std::nullopt}, {"12abc", std::nullopt}, {"0x10", std::nullopt}};
  // parse_seed accepts decimal digits with surrounding blanks, up to 4294967295. One more than
  // that, an empty text, a sign, trailing letters or a hex prefix all give no seed.
  for (const Case& c : cases) EXPECT_EQ(parse_seed(c.text), c.seed) << "'" << c.text << "'";
}

// DOOR.SYS in its 52-line form.
const std::vector<std::string> kDoorSys = {
    "COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "JOHN SMITH",                      // 1-10
    "SPRINGFIELD, IL", "555-555-1212", "555-555-1212", "SECRET", "100", "12", "03/04/26",       // 11-17
    "2700", "45", "GR", "23", "Y", "1,2,3,4,5,6,7", "7", "12/31/99", "42", "Y", "0", "0", "0",  // 18-30
    "8192", "03/05/26", "/bbs/files/", "/bbs/data/", "SYSOP", "JOHNNY", "14:00", "Y", "N",      // 31-39
    "Y", "14", "0", "03/04/26", "14:00", "14:03", "32767", "0", "0", "0", "Likes dragons",     // 40-50
    "0", "1000"};                                                                              // 51-52

TEST(DropFileGap, DoorSys) {
  const Want full{.code = 0, .name = padded("JOHN SMITH"), .comm_port = 1, .security = 100, .terminal = 2,
                  .page = 23, .start = kNow, .allowance_start = kNow, .logoff = kNow + 2700, .line_feed_nulls = 0,
                  .uppercase_only = 0, .snoop = true, .available = true, .annoy = false};
  run_file_cases("GAP", {
      {"52 lines", "DOOR.SYS", text(kDoorSys), 1, full},
      {"31 lines, LF, small name", "door.sys", text(kDoorSys, {}, 31, "\n"), 1, full},
      {"30 lines", "DOOR.SYS", text(kDoorSys, {}, 30), 1, {.code = -62}},
      {"missing", "DOOR.SYS", std::nullopt, 1, {.code = -61}},
      {"no graphics, sysop away, not watching", "DOOR.SYS", text(kDoorSys, {{6, "N"}, {8, "n"}, {20, "NG"}}), 1,
       {.terminal = 0, .snoop = false, .available = false}},
      {"fields after leading spaces", "DOOR.SYS", text(kDoorSys, {{6, "  y"}, {15, "  250"}, {20, " GR"}}), 1,
       {.security = 250, .terminal = 2, .snoop = true}},
      {"no time left: one minute", "DOOR.SYS", text(kDoorSys, {{18, "0"}}), 1, {.logoff = kNow + 60}},
      {"negative time: one minute", "DOOR.SYS", text(kDoorSys, {{18, "-300"}}), 1, {.logoff = kNow + 60}},
      {"control bytes leave the name", "DOOR.SYS", text(kDoorSys, {{10, "JOHN\x1b[2J SMITH\x07"}}), 1,
       {.name = padded("JOHN[2J SMITH")}},
      {"page length as a signed byte", "DOOR.SYS", text(kDoorSys, {{21, "200"}}), 1, {.page = -56}},
      // Seconds stopped at 32767 by the BBS: the minutes of line 19 tell the
      // longer allowance, up to a day; below the stop line 18 holds.
      {"seconds stopped at 32767, 600 minutes left", "DOOR.SYS", text(kDoorSys, {{18, "32767"}, {19, "600"}}), 1,
       {.logoff = kNow + 600 * 60}},
      {"seconds stopped at 32767, two days left", "DOOR.SYS", text(kDoorSys, {{18, "32767"}, {19, "2880"}}), 1,
       {.logoff = kNow + 1440 * 60}},
      {"seconds stopped at 32767, fewer minutes", "DOOR.SYS", text(kDoorSys, {{18, "32767"}, {19, "500"}}), 1,
       {.logoff = kNow + 32767}},
      {"32766 seconds: line 19 not asked", "DOOR.SYS", text(kDoorSys, {{18, "32766"}, {19, "600"}}), 1,
       {.logoff = kNow + 32766}},
  });
}

// CHAIN.TXT: line 3 real name, 10 screen lines, 11 level, 14 ANSI, 16 seconds, 20 speed.
const std::vector<std::string> kChainTxt = {
    "1", "JOHNNY", "John Smith", "", "30", "M", "0.00", "03/05/26", "80", "25",                  // 1-10
    "50", "0", "0", "1", "1", "2700.000", "/bbs/gfiles/", "/bbs/data/", "030526.LOG", "38400",  // 11-20
    "1"};                                                                                       // 21

TEST(DropFileWwiv, ChainTxtAndConnectSpeeds) {
  run_file_cases("WWIV", {
      {"main", "CHAIN.TXT", text(kChainTxt), 1,
       {.name = padded("John Smith"), .comm_port = 1, .security = 50, .terminal = 2, .page = 25,
        .allowance_start = kNow, .logoff = kNow + 2700, .snoop = true, .available = true, .annoy = false}},
      {"115200 is remote", "chain.txt", text(kChainTxt, {{20, "115200"}}, 21, "\n"), 1, {.comm_port = 1}},
      {"19200 is remote", "CHAIN.TXT", text(kChainTxt, {{20, "19200"}}), 1, {.comm_port = 1}},
      {"0 is local", "CHAIN.TXT", text(kChainTxt, {{20, "0"}}), 1, {.name = padded("John Smith"), .comm_port = 0}},
      {"LOCAL is local", "CHAIN.TXT", text(kChainTxt, {{20, "LOCAL"}}), 1, {.comm_port = 0}},
      {"no ANSI", "CHAIN.TXT", text(kChainTxt, {{14, "0"}}), 1, {.terminal = 0}},
      {"20 lines", "CHAIN.TXT", text(kChainTxt, {}, 20), 1, {.code = -72}},
      {"missing", "CHAIN.TXT", std::nullopt, 1, {.code = -71}},
  });
}

TEST(DropFileGtPower, GtUserWords) {
  // GTUSER.BBS is read as words split at blanks or line breaks, so lines may break anywhere. The
  // first word is the level letter and the last seven are fields; the words between form the name,
  // two with ten words and one with nine, kept without padding.
  const Want ten{.name = "JOHN SMITH", .comm_port = 1, .security = 51, .terminal = 2, .page = 23,
                 .allowance_start = kNow, .logoff = kNow + 45 * 60, .snoop = true, .available = true,
                 .annoy = false};
  Want nine = ten;
  nine.name = "JOHN";
  // Of the last seven words, the third is the speed (LOCAL in either case, or 0, means port 0),
  // the fourth must be exactly "ANSI" for terminal 2, and the sixth gives the minutes, with 0
  // giving 60 seconds. Eight words give -82. The level letters shown map as '0' to 62, '9' to 53,
  // 'B' to 51, 'Z' to 27, 'a' to 26, 'z' to 1 and '#' to 0.
  run_file_cases("GTPOWER", {
      {"ten words", "GTUSER.BBS", "B JOHN SMITH 0 0 2400 ANSI 0 45 0\r\n", 1, ten},
      {"nine words", "GTUSER.BBS", "B JOHN 0 0 2400 ANSI 0 45 0\r\n", 1, nine},
      {"words over lines, small name", "gtuser.bbs", "B\nJOHN\nSMITH 0 0\n2400 ANSI 0 45 0\n", 1, ten},
      {"speed LOCAL", "GTUSER.BBS", "B JOHN SMITH 0 0 LOCAL ANSI 0 45 0", 1, {.comm_port = 0, .terminal = 2}},
      {"speed local", "GTUSER.BBS", "B JOHN SMITH 0 0 local ANSI 0 45 0", 1, {.comm_port = 0}},
      {"speed 0", "GTUSER.BBS", "B JOHN 0 0 0 ANSI 0 45 0", 1, {.comm_port = 0}},
      {"speed 38400", "GTUSER.BBS", "B JOHN 0 0 38400 ANSI 0 45 0", 1, {.comm_port = 1}},
      {"speed 115200", "GTUSER.BBS", "B JOHN 0 0 115200 ANSI 0 45 0", 1, {.comm_port = 1}},
      {"graphics not ANSI", "GTUSER.BBS", "B JOHN 0 0 2400 ansi 0 45 0", 1, {.terminal = 0}},
      {"level 0", "GTUSER.BBS", "0 JOHN 0 0 2400 ANSI 0 45 0", 1, {.security = 62}},
      {"level 9", "GTUSER.BBS", "9 JOHN 0 0 2400 ANSI 0 45 0", 1, {.security = 53}},
      {"level Z", "GTUSER.BBS", "Z JOHN 0 0 2400 ANSI 0 45 0", 1, {.security = 27}},
      {"level a", "GTUSER.BBS", "a JOHN 0 0 2400 ANSI 0 45 0", 1, {.security = 26}},
      {"level z", "GTUSER.BBS", "z JOHN 0 0 2400 ANSI 0 45 0", 1, {.security = 1}},
      {"level #", "GTUSER.BBS", "# JOHN 0 0 2400 ANSI 0 45 0", 1, {.security = 0}},
      {"no minutes: one", "GTUSER.BBS", "B JOHN 0 0 2400 ANSI 0 0 0", 1, {.logoff = kNow + 60}},
      {"eight words", "GTUSER.BBS", "B JOHN 0 0 2400 ANSI 0 45", 1, {.code = -82}},
      {"missing", "GTUSER.BBS", std::nullopt, 1, {.code = -81}},
  });
}

// DORINFOx.DEF: line 7 and 8 the caller's names, 10 graphics, 11 level, 12 minutes.
const std::vector<std::string> kDorinfo = {
    "THE DRAGON'S LAIR", "JANE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "SMITH",  // 1-8
    "SPRINGFIELD, IL", "2", "100", "45", "-1"};                                             // 9-13

TEST(DropFileQbbs, DorinfoAndNodeLetters) {
  run_file_cases("QBBS", {
      {"node 1", "DORINFO1.DEF", text(kDorinfo), 1,
       {.name = padded("JOHN SMITH"), .comm_port = 1, .security = 100, .terminal = 2, .page = 23,
        .allowance_start = kNow, .logoff = kNow + 45 * 60, .snoop = true, .available = true, .annoy = false}},
      {"node 12 reads DORINFOC", "dorinfoc.def", text(kDorinfo, {}, 13, "\n"), 12,
       {.name = padded("JOHN SMITH"), .node = 12}},
      {"node 0 reads DORINFO0", "DORINFO0.DEF", text(kDorinfo), 0, {.code = 0}},
      {"node 36 has no letter", "DORINFO1.DEF", text(kDorinfo), 36, {.code = -51}},
      {"graphics 0", "DORINFO1.DEF", text(kDorinfo, {{10, "0"}}), 1, {.terminal = 0}},
      {"graphics not a digit", "DORINFO1.DEF", text(kDorinfo, {{10, "G"}}), 1, {.terminal = 0}},
      {"names cut at 31", "DORINFO1.DEF", text(kDorinfo, {{7, std::string(20, 'A')}, {8, std::string(20, 'B')}}), 1,
       {.name = std::string(20, 'A') + " " + std::string(10, 'B')}},
      {"no minutes: one", "DORINFO1.DEF", text(kDorinfo, {{12, "0"}}), 1, {.logoff = kNow + 60}},
      {"11 lines", "DORINFO1.DEF", text(kDorinfo, {}, 11), 1, {.code = -52}},
      {"missing", "DORINFO2.DEF", text(kDorinfo), 1, {.code = -51}},
  });
}

// CALLINFO.BBS: line 1 name, 4 level, 5 minutes, 6 MONO or COLOR, 23 page length.
const std::vector<std::string> kCallinfo = {
    "JOHN SMITH", "3", "SPRINGFIELD, IL", "50", "45", "COLOR", "SECRET", "123", "0", "14:00",  // 1-10
    "14:03", "0", "0", "1", "03/05/26", "0", "0", "0", "0", "555-555-1212", "0", "0",        // 11-22
    "24", "0", "Y", "0", "0", "0", "38400"};                                                 // 23-29

TEST(DropFileWildcat, CallinfoAndPageLength) {
  run_file_cases("WILDCAT", {
      {"main", "CALLINFO.BBS", text(kCallinfo), 1,
       {.name = padded("JOHN SMITH"), .comm_port = 1, .security = 50, .terminal = 2, .page = 24,
        .allowance_start = kNow, .logoff = kNow + 45 * 60, .snoop = true, .available = true, .annoy = false}},
      {"page length 300 keeps its low byte", "callinfo.bbs", text(kCallinfo, {{23, "300"}}, 29, "\n"), 1,
       {.page = 44}},
      {"mono", "CALLINFO.BBS", text(kCallinfo, {{6, "mono"}}), 1, {.terminal = 0}},
      {"27 lines", "CALLINFO.BBS", text(kCallinfo, {}, 27), 1, {.code = -42}},
      {"missing", "CALLINFO.BBS", std::nullopt, 1, {.code = -41}},
  });
}

// PCBoard 14: PCBOARD.SYS in the node directory, PCBOARD.DAT whose line 29 is
// the users file, and the caller's 400-byte user record (level at byte 107).
std::string pcb14_sys(std::string speed = "38400") {
  // The record is 128 bytes filled with blanks, and the name runs up to its CR. User record number
  // 2 counts from 0, so the reader takes the third 400-byte record of the users file.
  return record(128, {{0, "-1"},                      // snoop
                      {4, "-1"},                      // sysop available
                      {11, "Y"},                      // graphics
                      {18, speed},                    // connect speed, 5 bytes
                      {23, le16(2)},                  // user record number
                      {84, "JOHN SMITH\r"},           // name, 25 bytes
                      {109, le16(45)}},               // minutes left
                ' ');
}
std::string pcb_dat(std::size_t count = 29) {
  std::vector<std::string> lines(29, "0");
  lines[28] = "{DIR}/pcb/USERS  ";
  return text(lines, {}, count);
}
std::string pcb_users() {
  // Three 400-byte records have level bytes 10, 20 and 0xB0. The caller's record 2 gives 0xB0,
  // read as a signed byte: 176 − 256 = −80.
  return record(400, {{107, "\x0a"}}) + record(400, {{107, "\x14"}}) + record(400, {{107, "\xb0"}});
}

TEST(DropFilePcboard, Pcboard14) {
  auto files = [](auto edit) {
    Files f{{"NODES.BBS", kNodes}, {"node/PCBOARD.SYS", pcb14_sys()}, {"PCBOARD.DAT", pcb_dat()},
            {"pcb/users", pcb_users()}};
    edit(f);
    return f;
  };
  struct Case {
    const char* what;
    Files files;
    Want want;
  } cases[] = {
      {"main", files([](Files&) {}),
       {.name = padded("JOHN SMITH"), .comm_port = 1, .security = -80, .terminal = 2, .page = 23,
        .allowance_start = kNow, .logoff = kNow + 45 * 60, .snoop = true, .available = true, .annoy = false}},
      {"LOCAL still reads the users file", files([](Files& f) { f["node/PCBOARD.SYS"] = pcb14_sys("LOCAL"); }),
       {.comm_port = 0, .security = -80}},
      {"local in small letters", files([](Files& f) { f["node/PCBOARD.SYS"] = pcb14_sys("local"); }),
       {.comm_port = 0}},
      {"no graphics", files([](Files& f) { f["node/PCBOARD.SYS"][11] = '0'; }), {.terminal = 0}},
      {"PCBOARD.SYS in the drop directory is not read",
       files([](Files& f) {
         // The entry is copied before it is erased; reading it after the erase through operator[]
         // would create an empty one.
         f["PCBOARD.SYS"] = f["node/PCBOARD.SYS"];
         f.erase("node/PCBOARD.SYS");
       }),
       {.code = -31}},
      {"PCBOARD.SYS short", files([](Files& f) { f["node/PCBOARD.SYS"].resize(127); }), {.code = -32}},
      {"PCBOARD.DAT missing", files([](Files& f) { f.erase("PCBOARD.DAT"); }), {.code = -33}},
      {"PCBOARD.DAT of 28 lines", files([](Files& f) { f["PCBOARD.DAT"] = pcb_dat(28); }), {.code = -34}},
      {"users file missing", files([](Files& f) { f.erase("pcb/users"); }), {.code = -35}},
      {"user record beyond the end", files([](Files& f) { f["pcb/users"].resize(1199); }), {.code = -36}},
  };
  // -31 means no PCBOARD.SYS in the node directory; one in the drop directory does not count. -32
  // is fewer than 128 bytes, -33 no PCBOARD.DAT, -34 fewer than 29 lines, -35 no users file. -36
  // is a users file of 1199 bytes, one short of the 1200 at which record 2 ends. LOCAL in either
  // case gives port 0, yet the level still comes from the users file.
  for (const Case& c : cases) {
    Call call(c.files);
    check(call.session, call.read("PCBOARD14"), c.want, c.what);
  }
}

TEST(DropFilePcboard, OlderPcboard) {
  // The older record puts snoop at 0, sysop available at 4 (" 0" is false), the name at 14 and
  // graphics at 56 ("-1" is on). Two little-endian 32-bit values follow: the second of the day the
  // allowance counts from, at 72, and the allowance in seconds, at 76. Logoff is their sum, 50000
  // + 3600 = 53600.
  auto sys = [](std::string graphics, std::int32_t allowance, std::int32_t logon = 50000) {
    return record(128, {{0, "-1"},                  // snoop
                        {4, " 0"},                  // sysop available
                        {14, "JOHN SMITH"},         // name, 27 bytes
                        {56, graphics},             // " 0" no graphics
                        {72, le32(logon)},          // allowance counted from
                        {76, le32(allowance)}},     // allowance in seconds
                  ' ');
  };
  struct Case {
    const char* what;
    std::string sys;
    Want want;
  } cases[] = {
      {"main", sys("-1", 3600),
       {.name = padded("JOHN SMITH"), .comm_port = 1, .security = 100, .terminal = 2, .page = 23, .start = kNow,
        .allowance_start = 50000, .logoff = 53600, .snoop = true, .available = false, .annoy = false}},
      {"no graphics", sys(" 0", 3600), {.terminal = 0}},
      {"no allowance: one minute", sys("-1", 0), {.allowance_start = 50000, .logoff = 50060}},
      // A start beyond every time of day still leaves the call its minute.
      {"start at the top of its range", sys("-1", -1000, INT32_MAX),
       {.allowance_start = INT32_MAX - 86400, .logoff = INT32_MAX - 86400 + 60}},
      {"short", sys("-1", 3600).substr(0, 100), {.code = -32}},
  };
  // An allowance of 0 gives 60 seconds. With -1000 and a start of INT32_MAX, the start is taken a
  // day back to INT32_MAX − 86400, and logoff is that plus 60. A record cut to 100 bytes gives
  // -32.
  for (const Case& c : cases) {
    Call call(Files{{"NODES.BBS", kNodes}, {"node/pcboard.sys", c.sys}});
    check(call.session, call.read("PCBOARD"), c.want, c.what);
  }
  Call missing(Files{{"NODES.BBS", kNodes}});
  // With no pcboard.sys in any case of letters, the result is -31.
  EXPECT_EQ(missing.read("PCBOARD"), -31);
  // Logged on at 23:50 for half an hour, the door started at 00:05: both
  // times on today's scale, so 15 minutes are left.
  Call late(Files{{"NODES.BBS", kNodes}, {"node/pcboard.sys", sys("-1", 1800, 85800)}});
  // The clock reads 00:05, 300 seconds into the day. The logon at 85800 is taken a day back, 85800
  // − 86400 = −600, and −600 + 1800 gives logoff at 1200, leaving 900 seconds.
  late.clock.set(2026, 3, 6, 0, 5, 0);
  check(late.session, late.read("PCBOARD"), {.start = 300, .allowance_start = -600, .logoff = 1200}, "across midnight");
}

// RBBS: node records of 128 bytes at node × 128 in the messages file, user
// records of 128 bytes, and the security time table "x,level,minutes".
std::string rbbs_node(std::string name, std::string available, std::string snoop) {
  // A node record holds the name padded to 31 bytes at 0, sysop available at 31, pages at 33 and
  // snoop at 57, where "-1" is true and " 0" false. The padding expression needs a name of at most
  // 31 characters.
  return record(128, {{0, name + std::string(31 - name.size(), ' ')},  // name as stored
                      {31, available},                                 // sysop available
                      {33, " 0"},                                      // sysop accepts pages
                      {57, snoop}});                                   // sysop watches
}
std::string rbbs_messages() {
  // Record 0 is blank, so bytes 128 to 255 are node 1's record with both flags on, and node 2's
  // record has both flags off.
  return record(128, {}) + rbbs_node("JOHN SMITH", "-1", "-1") + rbbs_node("MARY JONES", " 0", " 0");
}
std::string rbbs_user(std::string name, int level) {
  // A user record holds the name at 0, a 16-bit level at 46, terminal '2' at 53 and 16-bit flags
  // at 56. Flag 4 is read as 8 NULs after each line feed and flag 8 as capitals only. The page
  // length byte 0x18, which is 24, is at 60, and the minutes used are at 126.
  return record(128, {{0, name + std::string(31 - name.size(), ' ')},  // name
                      {46, le16(level)},                               // security level
                      {53, "2"},                                       // terminal
                      {56, le16(4 | 8)},                               // NULs after LF, capitals only
                      {60, "\x18"},                                    // page length 24
                      {126, le16(10)}});                               // minutes used
}
Files rbbs_files() {
  // The caller appears in small letters in the users file, so finding them by the capitalised
  // node-record name shows the match ignores case. Level 10 gets 60 minutes from the time table.
  return {{"NODES.BBS", kNodes},
          {"MESSAGES", rbbs_messages()},
          {"users", rbbs_user("MARY JONES", 5) + rbbs_user("john smith", 10)},
          {"RBBSTIME.DEF", "1,5,30\r\n2,10,60\r\n3,20,90\r\n"},
          {"DORINFO1.DEF", text(kDorinfo)}};
}

TEST(DropFileRbbs, Rbbs15) {
  auto files = [](auto edit) {
    Files f = rbbs_files();
    edit(f);
    return f;
  };
  // Ten minutes used put the allowance start at kNow − 600, and level 10's 60 minutes put logoff
  // at kNow − 600 + 3600.
  const Want main{.name = padded("JOHN SMITH"), .comm_port = 1, .security = 10, .terminal = 2, .page = 24,
                  .start = kNow, .allowance_start = kNow - 600, .logoff = kNow - 600 + 3600, .line_feed_nulls = 8,
                  .uppercase_only = 1, .snoop = true, .available = true, .annoy = false};
  struct Case {
    const char* what;
    Files files;
    int node;
    Want want;
  } cases[] = {
      {"node 1", files([](Files&) {}), 1, main},
      {"node 0 reads the record of node 1", files([](Files&) {}), 0, main},
      {"no table line for the level", files([](Files& f) { f["RBBSTIME.DEF"] = "1,5,30\r\n2,20\r\n"; }), 1,
       {.code = -26}},
      {"messages file missing", files([](Files& f) { f.erase("MESSAGES"); }), 1, {.code = -21}},
      {"node record short", files([](Files& f) { f["MESSAGES"].resize(255); }), 1, {.code = -22}},
      {"users file missing", files([](Files& f) { f.erase("users"); }), 1, {.code = -23}},
      {"caller not in the users file", files([](Files& f) { f["users"] = rbbs_user("MARY JONES", 5); }), 1,
       {.code = -24}},
      {"table missing", files([](Files& f) { f.erase("RBBSTIME.DEF"); }), 1, {.code = -25}},
  };
  // Node 0 reads node 1's record. -21 is no messages file, and -22 is a file of 255 bytes, which
  // leaves node 1's record incomplete. -23 is no users file, -24 a caller missing from it, -25 no
  // time table, and -26 no table line for level 10.
  for (const Case& c : cases) {
    Call call(c.files);
    check(call.session, call.read("RBBS15", c.node), c.want, c.what);
  }
}

TEST(DropFileRbbs, Rbbs16) {
  auto files = [](auto edit) {
    Files f = rbbs_files();
    edit(f);
    return f;
  };
  struct Case {
    const char* what;
    Files files;
    int node;
    Want want;
  } cases[] = {
      {"node 1", files([](Files&) {}), 1,
       {.name = padded("JOHN SMITH"), .comm_port = 1, .security = 100, .terminal = 2, .page = 23,
        .allowance_start = kNow, .logoff = kNow + 45 * 60, .line_feed_nulls = 0, .snoop = true, .available = true,
        .annoy = false}},
      {"flags of node 2", files([](Files& f) { f["DORINFO2.DEF"] = text(kDorinfo); }), 2,
       {.snoop = false, .available = false}},
      {"messages file missing", files([](Files& f) { f.erase("MESSAGES"); }), 1, {.code = -21}},
      {"node record short", files([](Files& f) { f["MESSAGES"].resize(200); }), 1, {.code = -22}},
      {"DORINFO missing", files([](Files& f) { f.erase("DORINFO1.DEF"); }), 1, {.code = -23}},
      {"DORINFO of 11 lines", files([](Files& f) { f["DORINFO1.DEF"] = text(kDorinfo, {}, 11); }), 1,
       {.code = -24}},
  };
  // RBBS16 takes snoop and availability from the node's record and everything else from DORINFO:
  // level 100, 45 minutes, no NULs. Node 2 reads a record with both flags off. -22 is a short
  // messages file, -23 no DORINFO, and -24 a DORINFO of 11 lines.
  for (const Case& c : cases) {
    Call call(c.files);
    check(call.session, call.read("RBBS16", c.node), c.want, c.what);
  }
  Files high = rbbs_files();
  // 37 records of 128 bytes include node 36's record, so the read gets past the messages file and
  // fails on the DORINFO name, since node 36 has no letter.
  high["MESSAGES"].resize(37 * 128);
  Call call(high);
  EXPECT_EQ(call.read("RBBS16", 36), -23) << "node 36 has no DORINFO letter";
}

// MONITOR: timeoff<node>.dor (logoff time of day, names record, -, -, NULs,
// terminal, names directory, -) and 64-byte NAMES.DOR records from 1.
TEST(DropFileMonitor, TimeoffAndNames) {
  const std::string timeoff = "3600\r\n2\r\n0\r\n0\r\n8\r\n2\r\n{DIR}/names more words\r\nx\r\n";
  // Records count from 1, so record 2 is the second 64 bytes. The name is its first 31 bytes, and
  // the "junk" at byte 31 is left out.
  const std::string names = record(64, {{0, "MARY JONES"}}) + record(64, {{0, padded("JOHN SMITH")}, {31, "junk"}});
  auto files = [&](auto edit) {
    Files f{{"NODES.BBS", kNodes}, {"timeoff1.dor", timeoff}, {"names/names.dor", names}};
    edit(f);
    return f;
  };
  struct Case {
    const char* what;
    Files files;
    Want want;
  } cases[] = {
      {"main", files([](Files&) {}),
       {.name = padded("JOHN SMITH"), .comm_port = 1, .terminal = 2, .start = kNow, .allowance_start = kNow,
        .logoff = 3600 + 86400, .line_feed_nulls = 8}},
      {"time-off file missing", files([](Files& f) { f.erase("timeoff1.dor"); }), {.code = -101}},
      {"NAMES.DOR missing", files([](Files& f) { f.erase("names/names.dor"); }), {.code = -102}},
      {"record beyond the end", files([](Files& f) { f["names/names.dor"].resize(100); }), {.code = -102}},
      {"no record line", files([](Files& f) { f["timeoff1.dor"] = "3600\r\n"; }), {.code = -102}},
  };
  // A missing NAMES.DOR, one cut to 100 bytes (record 2 needs 128), and a time-off file without
  // its record line all give -102.
  for (const Case& c : cases) {
    Call call(c.files);
    check(call.session, call.read("MONITOR"), c.want, c.what);
  }
}

// DOOR32.SYS: comm type, descriptor, speed, BBS, user number, real name,
// alias, level, minutes left, emulation, node. No NODES.BBS is needed.
const std::vector<std::string> kDoor32 = {"2",      "7",   "115200", "Mystery BBS 1.0", "12", "John Smith",
                                          "Johnny", "100", "45",     "1",               "4"};

TEST(DropFileDoor32, Door32Sys) {
  struct Case {
    const char* what;
    const char* name;
    std::optional<std::string> bytes;
    Want want;
  } cases[] = {
      {"telnet socket", "DOOR32.SYS", text(kDoor32),
       {.name = "Johnny", .comm_port = 1, .security = 100, .terminal = 2, .page = 23, .start = kNow,
        .allowance_start = kNow, .logoff = kNow + 45 * 60, .snoop = true, .available = true, .annoy = false,
        .descriptor = 7, .node = 4}},
      {"local, small name, LF", "door32.sys", text(kDoor32, {{1, "0"}, {2, "0"}}, 11, "\n"),
       {.comm_port = 0, .descriptor = 0}},
      {"emulation 0", "DOOR32.SYS", text(kDoor32, {{10, "0"}}), {.terminal = 0}},
      {"emulation 4", "DOOR32.SYS", text(kDoor32, {{10, "4"}}), {.terminal = 2}},
      {"no time: one minute", "DOOR32.SYS", text(kDoor32, {{9, "0"}}), {.logoff = kNow + 60}},
      {"absurd time: one day", "DOOR32.SYS", text(kDoor32, {{9, "999999"}}), {.logoff = kNow + 1440 * 60}},
      {"no alias: the real name", "DOOR32.SYS", text(kDoor32, {{7, " "}}), {.name = "John Smith"}},
      {"no descriptor", "DOOR32.SYS", text(kDoor32, {{2, ""}}), {.descriptor = -1}},
      {"negative descriptor", "DOOR32.SYS", text(kDoor32, {{2, "-1"}}), {.descriptor = -1}},
      {"without the node line", "DOOR32.SYS", text(kDoor32, {}, 10), {.code = 0, .node = 1}},
      {"9 lines", "DOOR32.SYS", text(kDoor32, {}, 9), {.code = kDoor32TooShort}},
      {"missing", "DOOR32.SYS", std::nullopt, {.code = kDoor32CannotOpen}},
  };
  // Only the drop file is written, since DOOR32 needs no NODES.BBS. Comm type 2 means port 1 and 0
  // means local. A blank or negative descriptor gives -1, a blank alias falls back to the real
  // name, and emulation 1 or 4 gives terminal 2. Minutes of 0 give 60 seconds and 999999 is held
  // to 1440 minutes. Ten lines are enough, with node 1.
  for (const Case& c : cases) {
    Files files;
    if (c.bytes) files[c.name] = *c.bytes;
    Call call(files);
    check(call.session, call.read("DOOR32"), c.want, c.what);
  }
}

}  // namespace
}  // namespace tav

namespace tav {
namespace {

TEST(DropFileNodeDirectory, TodaysPerNodeDropFilesAreFoundInTheNodeDirectoryFirst) {
  // The two copies carry different names, so the name read shows which file was taken.
  std::string shared_door = text(kDoorSys, {{10, "SHARED CALLER"}});
  std::string node_door = text(kDoorSys, {{10, "NODE CALLER"}});
  // The per-node copy, in small letters in the node directory, wins over DOOR.SYS in the drop
  // directory. Without it, the drop directory's file is read.
  Call both({{"NODES.BBS", "COM1\r\n"}, {"DOOR.SYS", shared_door}, {"node/door.sys", node_door}});
  EXPECT_EQ(both.read("GAP"), 0);
  EXPECT_EQ(both.session.user_name.substr(0, 11), "NODE CALLER");

  Call shared_only({{"NODES.BBS", "COM1\r\n"}, {"DOOR.SYS", shared_door}});
  EXPECT_EQ(shared_only.read("GAP"), 0);
  EXPECT_EQ(shared_only.session.user_name.substr(0, 13), "SHARED CALLER");
}

}  // namespace
}  // namespace tav

namespace tav {
namespace {

// A name as a hostile BBS user could set it: the 8-bit control introducer in
// UTF-8 (C2 9B) and bare (9B), a title-setting OSC and an SGR sequence.
const std::string kHostileName = "A\xc2\x9b" "2J\x9b" "H\x1b]0;T\x07\x1b[1mB";
// What is left of it: printable ASCII alone, so no terminal is steered.
const std::string kFilteredName = "A2JH]0;T[1mB";

std::string without_trailing_blanks(std::string s) {
  // For an all-blank string find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
  // erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST(DropFileHostileText, EveryNameFieldKeepsOnlyPrintableAscii) {
  const std::string& h = kHostileName;
  const std::string& f = kFilteredName;
  auto pcb14 = [&h] {
    std::string sys = pcb14_sys();
    // The name goes in at byte 84, overwriting h.size() + 1 bytes so that the CR ending the name
    // follows it directly.
    sys.replace(84, h.size() + 1, h + "\r");
    return sys;
  };
  auto rbbs = [](auto edit) {
    Files files = rbbs_files();
    edit(files);
    return files;
  };
  struct Case {
    const char* kind;
    Files files;
    std::string name;
  };
  const Case cases[] = {
      {"GAP", {{"NODES.BBS", kNodes}, {"DOOR.SYS", text(kDoorSys, {{10, h}})}}, f},
      {"WWIV", {{"NODES.BBS", kNodes}, {"CHAIN.TXT", text(kChainTxt, {{3, h}})}}, f},
      {"GTPOWER", {{"NODES.BBS", kNodes}, {"GTUSER.BBS", "B " + h + " 0 0 2400 ANSI 0 45 0\r\n"}}, f},
      {"QBBS", {{"NODES.BBS", kNodes}, {"DORINFO1.DEF", text(kDorinfo, {{7, h}, {8, h}})}}, f + " " + f},
      {"WILDCAT", {{"NODES.BBS", kNodes}, {"CALLINFO.BBS", text(kCallinfo, {{1, h}})}}, f},
      {"PCBOARD14",
       {{"NODES.BBS", kNodes}, {"node/PCBOARD.SYS", pcb14()}, {"PCBOARD.DAT", pcb_dat()}, {"pcb/users", pcb_users()}},
       f},
      {"PCBOARD",
       {{"NODES.BBS", kNodes},
        {"node/PCBOARD.SYS",
         record(128, {{0, "-1"}, {4, " 0"}, {14, h}, {56, "-1"}, {72, le32(50000)}, {76, le32(3600)}}, ' ')}},
       f},
      {"RBBS15", rbbs([&h](Files& x) {
         // Node 1's record and the users file carry the same name, so the RBBS15 lookup finds the
         // caller by it.
         x["MESSAGES"] = record(128, {}) + rbbs_node(h, "-1", "-1");
         x["users"] = rbbs_user(h, 10);
       }),
       f},
      {"RBBS16", rbbs([&h](Files& x) { x["DORINFO1.DEF"] = text(kDorinfo, {{7, h}, {8, h}}); }), f + " " + f},
      {"MONITOR",
       {{"NODES.BBS", kNodes},
        {"timeoff1.dor", "3600\r\n2\r\n0\r\n0\r\n0\r\n2\r\n{DIR}\r\n"},
        {"NAMES.DOR", record(64, {{0, "MARY"}}) + record(64, {{0, h}})}},
       f},
      {"DOOR32", {{"DOOR32.SYS", text(kDoor32, {{7, h}})}}, f},
      // An alias with nothing printable is no alias: the real name stands in.
      {"DOOR32", {{"DOOR32.SYS", text(kDoor32, {{6, h}, {7, "\xc2\x9b\x1b\x9b"}})}}, f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Call call(c.files);
    // ASSERT ends the whole test on a failed read, so no name check runs on a session that was
    // never filled.
    ASSERT_EQ(call.read(c.kind), 0);
    // Kinds that join two name lines, QBBS and RBBS16, show the filtered text twice with a blank
    // between.
    EXPECT_EQ(without_trailing_blanks(call.session.user_name), c.name);
    // Every byte left in the name must lie in the printable ASCII range 32 to 126.
    for (char b : call.session.user_name) EXPECT_TRUE(b >= 32 && b <= 126) << int{b};
  }
}

TEST(DropFileHostileText, ANameWithNothingPrintableIsRefused) {
  // A name of control bytes only, or of blanks only, leaves nothing to keep. DOOR32 refuses only
  // when both alias and real name come out empty.
  const std::string nothing = "\xc2\x9b\x1b\x07\x9b";
  struct Case {
    const char* what;
    const char* kind;
    Files files;
  } cases[] = {
      {"DOOR.SYS", "GAP", {{"NODES.BBS", kNodes}, {"DOOR.SYS", text(kDoorSys, {{10, nothing}})}}},
      {"blank DOOR.SYS name", "GAP", {{"NODES.BBS", kNodes}, {"DOOR.SYS", text(kDoorSys, {{10, "   "}})}}},
      {"alias and real name", "DOOR32", {{"DOOR32.SYS", text(kDoor32, {{6, nothing}, {7, nothing}})}}},
  };
  for (const Case& c : cases) {
    Call call(c.files);
    EXPECT_EQ(call.read(c.kind), kNoPrintableName) << c.what;
  }
  EXPECT_EQ(drop_file_error_text(kNoPrintableName, 1),
            "ERROR - The drop file gives no user name in printable characters.");
}

// A FIFO would hang the node in its open until it is killed; a directory or
// a device is no drop file either. Each is refused at once as missing.
TEST(DropFileOutsideFiles, OnlyARegularFileIsRead) {
  enum class Plant { Fifo, Directory, LinkToDevice };
  struct Case {
    const char* what;
    const char* kind;
    const char* name;
    Plant plant;
    int code;
  } cases[] = {
      {"DOOR32.SYS a FIFO", "DOOR32", "DOOR32.SYS", Plant::Fifo, kDoor32CannotOpen},
      {"DOOR32.SYS a directory", "DOOR32", "DOOR32.SYS", Plant::Directory, kDoor32CannotOpen},
      {"DOOR32.SYS a FIFO in the node directory", "DOOR32", "node/door32.sys", Plant::Fifo, kDoor32CannotOpen},
      {"DOOR.SYS a FIFO", "GAP", "DOOR.SYS", Plant::Fifo, -61},
      {"DOOR.SYS a link to a device", "GAP", "DOOR.SYS", Plant::LinkToDevice, -61},
      {"NODES.BBS a FIFO", "GAP", "NODES.BBS", Plant::Fifo, -1},
      {"the time-off file a FIFO", "MONITOR", "timeoff1.dor", Plant::Fifo, -101},
      {"the users file a FIFO", "RBBS15", "users", Plant::Fifo, -23},
  };
  for (const Case& c : cases) {
    // Every other file the kinds need is written, so the planted entry alone can cause the
    // failure. Erasing its name from the map keeps Call from writing a regular file there.
    Files files = rbbs_files();
    files["DOOR.SYS"] = text(kDoorSys);
    files["DOOR32.SYS"] = text(kDoor32);
    files["timeoff1.dor"] = "3600\r\n1\r\n";
    files.erase(c.name);
    Call call(files);
    // The node directory is created for the node-directory case. fs::remove clears any existing
    // entry so the entry can be created in its place.
    fs::create_directories(call.dir / "node");
    const std::string at = call.dir / c.name;
    fs::remove(at);
    switch (c.plant) {
      case Plant::Fifo: ASSERT_EQ(mkfifo(at.c_str(), 0600), 0) << c.what; break;
      case Plant::Directory: fs::create_directory(at); break;
      case Plant::LinkToDevice: fs::create_symlink("/dev/zero", at); break;
    }
    // Each entry is refused with the kind's missing-file code. The FIFO in the node directory
    // gives the DOOR32 code even though a readable DOOR32.SYS sits in the drop directory, so the
    // lookup does not fall back past it.
    EXPECT_EQ(call.read(c.kind), c.code) << c.what;
  }
}

// The rest of a line beyond its field's 127 characters is skipped, not read
// as the next lines: a caller who may fill a long text field cannot move the
// time or security fields under it.
TEST(DropFileLongLines, EveryLaterFieldKeepsItsLine) {
  const std::string long_name(5000, 'X');
  // Only the first 31 of the 5000 characters are kept as the name.
  const std::string cut = long_name.substr(0, 31);
  // With CR LF and with LF alone, level, terminal, page length and logoff still come from their
  // own lines after the long name.
  run_file_cases("GAP", {
      {"5,000-byte name in DOOR.SYS", "DOOR.SYS", text(kDoorSys, {{10, long_name}}), 1,
       {.name = cut, .security = 100, .terminal = 2, .page = 23, .logoff = kNow + 2700, .snoop = true,
        .available = true}},
      {"and with LF alone", "DOOR.SYS", text(kDoorSys, {{10, long_name}}, 52, "\n"), 1,
       {.name = cut, .security = 100, .logoff = kNow + 2700}},
  });
  run_file_cases("WWIV", {
      {"5,000-byte name in CHAIN.TXT", "CHAIN.TXT", text(kChainTxt, {{3, long_name}}), 1,
       {.name = cut, .security = 50, .terminal = 2, .page = 25, .logoff = kNow + 2700}},
  });
  Call door32(Files{{"DOOR32.SYS", text(kDoor32, {{7, long_name}})}});
  check(door32.session, door32.read("DOOR32"),
        {.name = cut, .security = 100, .terminal = 2, .logoff = kNow + 45 * 60, .node = 4}, "5,000-byte alias");
}

// A failed read tells which file it looked at and why, for the log.
TEST(DropFileProblems, AFailedReadNamesTheFileAndTheReason) {
  struct Case {
    const char* what;
    Files files;
    std::string_view kind;
    int code;
    std::string file;    // as looked for, in the drop directory
    std::string reason;  // the system's, "" when the file opened
    std::size_t lines;
  };
  const Case cases[] = {
      {"no NODES.BBS", {}, "GAP", -1, "NODES.BBS", "No such file or directory", 0},
      {"no DOOR32.SYS", {}, "DOOR32", kDoor32CannotOpen, "DOOR32.SYS", "No such file or directory", 0},
      {"a short DOOR32.SYS", {{"DOOR32.SYS", "2\r\n5\r\n38400\r\n"}}, "DOOR32", kDoor32TooShort, "DOOR32.SYS", "", 3},
      {"a short DOOR.SYS", {{"NODES.BBS", "COM1\r\n"}, {"DOOR.SYS", "COM1:\r\n"}}, "GAP", -62, "DOOR.SYS", "", 1},
      // Read by readers of their own after NODES.BBS: each names its own file.
      {"no PCBOARD.SYS", {{"NODES.BBS", "COM1\r\n"}}, "PCBOARD", -31, "PCBOARD.SYS", "No such file or directory", 0},
      {"no GTUSER.BBS", {{"NODES.BBS", "COM1\r\n"}}, "GTPOWER", -81, "GTUSER.BBS", "No such file or directory", 0},
  };
  for (const Case& c : cases) {
    Call call(c.files);
    // DropFileProblem records the path looked for, the system's reason text and how many lines
    // were read. The node directory equals the drop directory here, so every path lies directly
    // under it.
    DropFileProblem problem;
    DropFileSources from;
    from.bbs_type = c.kind;
    from.drop_directory = call.dir.path();
    from.node_directory = call.dir.path();
    EXPECT_EQ(read_bbs_info(call.session, call.rng, call.clock, 1, from, &problem), c.code) << c.what;
    // For a missing file the path is the name as asked for, in capitals, and the number of lines
    // is 0. For a short file the reason is empty and the lines count what was read: 3 and 1.
    EXPECT_EQ(problem.path, call.dir / c.file) << c.what;
    EXPECT_EQ(problem.reason, c.reason) << c.what;
    EXPECT_EQ(problem.lines, c.lines) << c.what;
  }
}

}  // namespace
}  // namespace tav
