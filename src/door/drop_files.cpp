#include "door/drop_files.h"
#include "door/values.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "door/account.h"
#include "door/bytes.h"
#include "door/find_file.h"
#include "door/seed.h"
#include "door/shared_file.h"

namespace tav {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Longest name the record of the call keeps.
constexpr std::size_t kNameWidth = 31;
// Lines per screen the kinds without their own value use.
constexpr std::int16_t kDefaultPageLength = 23;
// The least time a drop file can give a call: a zero or negative allowance
// would throw the caller out before the first screen.
constexpr std::int64_t kLeastAllowanceSeconds = 60;
// DOOR32 time left beyond a day is a BBS's way of writing "no limit".
constexpr std::int64_t kDoor32MostMinutes = 1440;
// The most seconds left some BBS software writes in DOOR.SYS (a 16-bit number).
constexpr std::int64_t kDoorSysMostSeconds = 32767;

// ---------------------------------------------------------------------------
// Values

// The low 8 bits of a number as a signed byte (how page lengths are stored).
std::int16_t signed_byte(std::int64_t v) { return static_cast<std::int8_t>(static_cast<std::uint8_t>(v & 0xFF)); }

// Whether s begins with the capitals of prefix, in any case.
bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && upper(s.substr(0, prefix.size())) == prefix;
}

// The line without its leading spaces and tabs.
std::string_view after_blanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// A text field ends at a carriage return, line feed or NUL; of what is left
// only printable ASCII is kept, so a name never steers a terminal, here or on
// any other caller's screen, in a bulletin or in the error log.
std::string text_field(std::string_view s) {
  std::size_t end = s.find_first_of(std::string_view("\r\n\0", 3));
  return printable(s.substr(0, end == std::string_view::npos ? s.size() : end));
}

// A name cut to the record's width, not padded.
std::string cut_name(std::string_view s) { return std::string(s.substr(0, std::min(s.size(), kNameWidth))); }

// The padded name: the first part, one space and as much of the second part
// as fits (two-part names only), then spaces up to 31 characters.
std::string padded_name(std::string_view first, std::optional<std::string_view> second = std::nullopt) {
  std::string name = cut_name(text_field(first));
  if (second && name.size() < kNameWidth) {
    name += ' ';
    name += cut_name(text_field(*second));
    name.resize(std::min(name.size(), kNameWidth));
  }
  name.resize(kNameWidth, ' ');
  return name;
}

// A flag pair "-1" (yes) or " 0" (no): only its second character counts.
bool flag_pair(ByteReader& r) {
  r.u8();
  return r.u8() == '1';
}

// Passes over n bytes of a record that are not read.
void skip(ByteReader& r, std::size_t n) {
  while (n-- > 0) r.u8();
}

// The n bytes as they are stored, NULs included.
std::string raw_bytes(ByteReader& r, std::size_t n) {
  std::string out;
  while (n-- > 0) out += static_cast<char>(r.u8());
  return out;
}

// The call's allowance, counted from `from`, never less than a minute.
void set_allowance(DoorSession& s, std::int32_t from, std::int64_t seconds) {
  s.allowance_start = from;
  s.logoff_time = saturate<std::int32_t>(static_cast<std::int64_t>(from) + std::max(seconds, kLeastAllowanceSeconds));
}

// A connect speed: a positive number is a remote caller at any speed (today's
// BBS software writes 38400, 115200 and more); 0, LOCAL or nothing is local.
bool remote_speed(std::string_view text) {
  std::string_view field = after_blanks(text);
  if (starts_with_ignoring_case(field, "LOCAL")) return false;
  return leading_number(field) > 0;
}

// The DORINFO node character: 0 to 9, then A to Z for nodes 10 to 35.
std::optional<char> node_letter(int node) {
  if (node >= 0 && node <= 9) return static_cast<char>('0' + node);
  if (node >= 10 && node <= 35) return static_cast<char>('A' + node - 10);
  return std::nullopt;
}

// The DORINFO file of a node, "DORINFO0.DEF" to "DORINFOZ.DEF"; "" for a node
// beyond 35, which has none.
std::string dorinfo_file_name(int node) {
  std::optional<char> letter = node_letter(node);
  return letter ? std::string("DORINFO") + *letter + ".DEF" : std::string();
}

// The node's DORINFO file as a message names it.
std::string dorinfo_for_message(int node) {
  std::string name = dorinfo_file_name(node);
  return name.empty() ? "DORINFOx.DEF (node " + std::to_string(node) + " has no DORINFO letter)" : name;
}

// ---------------------------------------------------------------------------
// Files

// The first lines of a file, at most `limit` characters each. A longer line
// is cut there and the rest of it skipped, so that every later field keeps
// its line whatever a caller put into a text field. LF or CR LF end a line.
struct Lines {
  bool opened = false;
  std::vector<std::string> lines;

  std::size_t size() const { return lines.size(); }
  // Line n, counted from 1.
  const std::string& operator[](std::size_t n) const { return lines[n - 1]; }
};

// No drop file comes near this size: what lies beyond it is not read.
constexpr std::size_t kMostBytesRead = 1 << 20;

// The MONITOR kind's time-off file of a node.
std::string timeoff_path(std::string_view directory, int node) {
  return find_any_case(directory, "timeoff" + std::to_string(node) + ".dor");
}

// Records a file that would not open, for the log line of the failure.
void note_unopened(DropFileProblem* problem, const std::string& path) {
  if (!problem) return;
  std::string reason = read_failure_reason(path);
  *problem = DropFileProblem{path, reason.empty() ? "could not be opened" : std::move(reason), 0};
}

Lines read_lines(const std::string& path, bool binary, std::size_t limit, std::size_t max_lines,
                 DropFileProblem* problem = nullptr) {
  Lines out;
  SharedFile f(path);
  if (shared_open_outside(f, binary) != 0) {
    note_unopened(problem, path);
    return out;
  }
  out.opened = true;
  std::string line;        // the line so far, one byte beyond the limit at most
  std::size_t length = 0;  // its whole length
  char last = '\0';        // its last byte
  auto end_line = [&] {
    if (last == '\r') --length;  // a CR before the LF
    line.resize(std::min({line.size(), length, limit}));
    out.lines.push_back(std::move(line));
    line.clear();
    length = 0;
    last = '\0';
  };
  char chunk[4096];
  for (std::size_t total = 0; total < kMostBytesRead && out.lines.size() < max_lines;) {
    const std::size_t got = shared_read(f, chunk, std::min(sizeof chunk, kMostBytesRead - total));
    if (got == 0) break;
    total += got;
    for (std::size_t i = 0; i < got && out.lines.size() < max_lines; ++i) {
      if (chunk[i] == '\n') {
        end_line();
        continue;
      }
      // One byte beyond the limit is kept: it may be the CR of a CR LF.
      if (line.size() <= limit) line += chunk[i];
      last = chunk[i];
      ++length;
    }
  }
  if (length > 0 && out.lines.size() < max_lines) end_line();  // a last line without its LF
  shared_close(f);
  if (problem) *problem = DropFileProblem{path, {}, out.lines.size()};
  return out;
}

// Reads n bytes at offset into out; false when fewer arrived.
bool read_block(SharedFile& f, Bytes& out, std::size_t n, std::int64_t offset) {
  out.assign(n, 0);
  return offset >= 0 && shared_pread(f, out.data(), n, offset) == n;
}

// What every reader needs besides the record of the call.
struct Context {
  Clock* clock = nullptr;
  std::int32_t now = 0;  // time of day, seconds since midnight
  int node = 0;
  std::string_view directory;       // bbs_directory
  std::string_view node_directory;  // PCBOARD.SYS
  std::string_view monitor_directory;
  std::array<std::string, 3> rbbs_names;  // messages, users, security times
  DropFileProblem* problem = nullptr;     // the text file looked at last, when asked

  std::string path(std::string_view name) const { return find_any_case(directory, name); }
  // Today's BBS software writes DOOR.SYS and DOOR32.SYS into a directory of
  // each node: the node directory of the command line is looked at first.
  std::string node_first(std::string_view name) const {
    if (!node_directory.empty()) {
      std::string in_node = find_any_case(node_directory, name);
      if (path_exists(in_node)) return in_node;
    }
    return path(name);
  }
};

// What readers that say nothing else end with.
void finish(DoorSession& s, const Context& c) {
  s.start_time = c.now;
  s.line_feed_nulls = 0;
  s.uppercase_only = 0;
}

// The kinds whose files carry no sysop flags: sysop watching and available.
void sysop_present(DoorSession& s) {
  s.snoop = true;
  s.sysop_available = true;
  s.sysop_annoy = false;
}

// ---------------------------------------------------------------------------
// NODES.BBS: line n names the port of node n ("COM2", "com2:"); node 0 uses
// line 1. Only COM and one digit 1 to 9 name a port: trailing blanks, a CR or
// a second digit must not turn into a port number.

// Sets comm_port from the node's line (codes −1 to −3).
int read_nodes_file(DoorSession& s, const Context& c) {
  s.snoop = true;
  const std::size_t wanted = static_cast<std::size_t>(std::max(c.node, 1));
  Lines f = read_lines(c.path("NODES.BBS"), false, 254, wanted, c.problem);
  if (!f.opened) return -1;
  if (f.size() < wanted) return -2;
  std::string_view line = f[wanted];
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
  if (!line.empty() && line.back() == ':') line.remove_suffix(1);
  if (line.size() != 4 || !starts_with_ignoring_case(line, "COM") || line[3] < '1' || line[3] > '9') return -3;
  s.comm_port = static_cast<std::int16_t>(line.back() - '0');
  return 0;
}

// ---------------------------------------------------------------------------
// RBBS files

// Node record of the RBBS messages file, 128 bytes at node × 128 (node 0: 128).
//  OFFSET WIDTH  FIELD
//       0    31  name             the caller's name as the BBS stored it
//      31     2  sysop_available  flag pair
//      33     2  sysop_annoy      flag pair
//      35    22  (not read)
//      57     2  snoop            flag pair
//      59    69  (not read)
struct RbbsNodeRecord {
  static constexpr std::size_t kSize = 128;
  std::string raw_name;  // all 31 bytes
  bool sysop_available = false, sysop_annoy = false, snoop = false;
};

// Decodes a node record of RbbsNodeRecord::kSize bytes.
RbbsNodeRecord decode_rbbs_node(const Bytes& b) {
  ByteReader r(b.data(), b.size());
  RbbsNodeRecord n;
  n.raw_name = raw_bytes(r, 31);
  n.sysop_available = flag_pair(r);
  n.sysop_annoy = flag_pair(r);
  skip(r, 22);
  n.snoop = flag_pair(r);
  skip(r, 69);
  return n;
}

// User record of the RBBS users file, 128 bytes.
//  OFFSET WIDTH  FIELD
//       0    31  name            compared with the node record's name, ignoring case
//      31    15  (not read)
//      46     2  security_level  int16
//      48     5  (not read)
//      53     1  terminal        one digit character
//      54     2  (not read)
//      56     2  options         bit 4: eight NULs after a line feed; bit 8: capitals only
//      58     2  (not read)
//      60     1  page_length     int8
//      61    65  (not read)
//     126     2  minutes_used    int16, minutes of the allowance already used today
struct RbbsUserRecord {
  static constexpr std::size_t kSize = 128;
  std::string raw_name;
  std::int16_t security_level = 0;
  std::uint8_t terminal = 0;
  std::uint16_t options = 0;
  std::int8_t page_length = 0;
  std::int16_t minutes_used = 0;
};

// Decodes a user record of RbbsUserRecord::kSize bytes.
RbbsUserRecord decode_rbbs_user(const Bytes& b) {
  ByteReader r(b.data(), b.size());
  RbbsUserRecord u;
  u.raw_name = raw_bytes(r, 31);
  skip(r, 15);
  u.security_level = r.i16();
  skip(r, 5);
  u.terminal = r.u8();
  skip(r, 2);
  u.options = r.u16();
  skip(r, 2);
  u.page_length = r.i8();
  skip(r, 65);
  u.minutes_used = r.i16();
  return u;
}

// The caller's node record of the messages file (codes −1, −2).
int read_rbbs_node(const Context& c, RbbsNodeRecord& node) {
  if (c.rbbs_names[0].empty()) return -1;
  SharedFile f(c.path(c.rbbs_names[0]));
  if (shared_open_outside(f, true) != 0) {
    note_unopened(c.problem, f.path);
    return -1;
  }
  const std::int64_t offset = static_cast<std::int64_t>(std::max(c.node, 1)) * RbbsNodeRecord::kSize;
  Bytes b;
  if (!read_block(f, b, RbbsNodeRecord::kSize, offset)) return -2;
  node = decode_rbbs_node(b);
  return 0;
}

// The three sysop flags of the node record.
void take_node_flags(DoorSession& s, const RbbsNodeRecord& node) {
  s.sysop_available = node.sysop_available;
  s.sysop_annoy = node.sysop_annoy;
  s.snoop = node.snoop;
}

// The allowance in minutes of the first line "x,level,minutes" for the level.
std::optional<std::int64_t> rbbs_minutes_for(const Lines& table, std::int16_t level) {
  for (const std::string& line : table.lines) {
    std::size_t first = line.find(',');
    std::size_t second = first == std::string::npos ? first : line.find(',', first + 1);
    if (second == std::string::npos) continue;
    if (leading_number(std::string_view(line).substr(first + 1, second - first - 1)) != level) continue;
    return leading_number(std::string_view(line).substr(second + 1));
  }
  return std::nullopt;
}

// RBBS 15: name and flags from the node record, the rest from the caller's
// user record and the security time table (codes −1 to −6).
int read_rbbs15(DoorSession& s, const Context& c) {
  RbbsNodeRecord node;
  if (int r = read_rbbs_node(c, node); r != 0) return r;
  s.user_name = text_field(node.raw_name);
  take_node_flags(s, node);

  if (c.rbbs_names[1].empty()) return -3;
  SharedFile users(c.path(c.rbbs_names[1]));
  if (shared_open_outside(users, true) != 0) {
    note_unopened(c.problem, users.path);
    return -3;
  }
  std::optional<RbbsUserRecord> user;
  Bytes b;
  for (std::int64_t at = 0; !user && read_block(users, b, RbbsUserRecord::kSize, at); at += RbbsUserRecord::kSize) {
    RbbsUserRecord candidate = decode_rbbs_user(b);
    if (upper(candidate.raw_name) == upper(node.raw_name)) user = candidate;
  }
  shared_close(users);
  if (!user) return -4;
  s.security_level = user->security_level;
  s.terminal_mode = (user->terminal >= '0' && user->terminal <= '9') ? user->terminal - '0' : 0;
  s.line_feed_nulls = (user->options & 4) ? 8 : 0;
  s.uppercase_only = (user->options & 8) ? 1 : 0;
  s.page_length = user->page_length;
  const std::int32_t from = saturate<std::int32_t>(static_cast<std::int64_t>(c.now) - user->minutes_used * 60);

  if (c.rbbs_names[2].empty()) return -5;
  const std::string table_path = c.path(c.rbbs_names[2]);
  Lines table = read_lines(table_path, true, 79, 4096);
  if (!table.opened) {
    note_unopened(c.problem, table_path);
    return -5;
  }
  std::optional<std::int64_t> minutes = rbbs_minutes_for(table, s.security_level);
  if (!minutes) return -6;
  set_allowance(s, from, *minutes * 60);
  s.start_time = c.now;
  return 0;
}

// DORINFOx.DEF: line 7 first name, 8 last name, 10 graphics, 11 security
// level, 12 minutes left. Sets the fields both DORINFO kinds share.
void take_dorinfo(DoorSession& s, const Context& c, const Lines& f) {
  s.user_name = padded_name(f[7], f[8]);
  s.security_level = saturate<std::int16_t>(leading_number(f[11]));
  set_allowance(s, c.now, leading_number(f[12]) * 60);
  s.page_length = kDefaultPageLength;
}

// DORINFOx.DEF of the node; a node without a letter has no such file.
Lines read_dorinfo(const Context& c) {
  const std::string name = dorinfo_file_name(c.node);
  if (name.empty()) return {};
  return read_lines(c.path(name), true, 127, 12, c.problem);
}

// RBBS 16: flags from the node record, the caller from DORINFOx.DEF (codes −1 to −4).
int read_rbbs16(DoorSession& s, const Context& c) {
  RbbsNodeRecord node;
  if (int r = read_rbbs_node(c, node); r != 0) return r;
  take_node_flags(s, node);
  Lines f = read_dorinfo(c);
  if (!f.opened) return -3;
  if (f.size() < 12) return -4;
  take_dorinfo(s, c, f);
  s.terminal_mode = saturate<std::int16_t>(leading_number(f[10]));
  finish(s, c);
  return 0;
}

// ---------------------------------------------------------------------------
// The text drop files

// QuickBBS: the caller from DORINFOx.DEF (codes −1, −2).
int read_qbbs(DoorSession& s, const Context& c) {
  Lines f = read_dorinfo(c);
  if (!f.opened) return -1;
  if (f.size() < 12) return -2;
  sysop_present(s);
  take_dorinfo(s, c, f);
  const char graphics = f[10].empty() ? '\0' : f[10][0];
  s.terminal_mode = (graphics >= '0' && graphics <= '9') ? graphics - '0' : 0;
  finish(s, c);
  return 0;
}

// CALLINFO.BBS: line 1 name, 4 security level, 5 minutes left, 6 MONO or
// colour, 23 page length.
int read_wildcat(DoorSession& s, const Context& c) {
  Lines f = read_lines(c.path("CALLINFO.BBS"), true, 127, 28, c.problem);
  if (!f.opened) return -1;
  if (f.size() < 28) return -2;
  sysop_present(s);
  s.user_name = padded_name(f[1]);
  s.security_level = saturate<std::int16_t>(leading_number(f[4]));
  set_allowance(s, c.now, leading_number(f[5]) * 60);
  s.terminal_mode = starts_with_ignoring_case(f[6], "MONO") ? 0 : 2;
  s.page_length = signed_byte(leading_number(f[23]));
  finish(s, c);
  return 0;
}

// DOOR.SYS, 31 lines or the 52-line form: line 6 snoop, 8 sysop available,
// 10 name, 15 security level, 18 seconds left, 20 GR for graphics, 21 page length.
int read_door_sys(DoorSession& s, const Context& c) {
  Lines f = read_lines(c.node_first("DOOR.SYS"), true, 127, 32, c.problem);
  if (!f.opened) return -1;
  if (f.size() < 31) return -2;
  auto field = [&f](std::size_t n) { return after_blanks(f[n]); };
  auto yes = [&field](std::size_t n) { return !field(n).empty() && (field(n)[0] == 'Y' || field(n)[0] == 'y'); };
  s.snoop = yes(6);
  s.sysop_available = yes(8);
  s.sysop_annoy = false;
  s.user_name = padded_name(field(10));
  s.security_level = saturate<std::int16_t>(leading_number(field(15)));
  // Some BBS software stops the seconds at 32767 (546 minutes); the minutes
  // of line 19 then tell a longer allowance (a day at most, as for DOOR32).
  std::int64_t seconds = leading_number(field(18));
  if (seconds == kDoorSysMostSeconds)
    seconds = std::max(seconds, std::min(leading_number(field(19)), kDoor32MostMinutes) * 60);
  set_allowance(s, c.now, seconds);
  s.terminal_mode = field(20).starts_with("GR") ? 2 : 0;
  s.page_length = signed_byte(leading_number(field(21)));
  finish(s, c);
  return 0;
}

// CHAIN.TXT: line 3 name, 10 page length, 11 security level, 14 ANSI (1),
// 16 seconds left, 20 connect speed.
int read_chain_txt(DoorSession& s, const Context& c) {
  Lines f = read_lines(c.path("CHAIN.TXT"), true, 127, 21, c.problem);
  if (!f.opened) return -1;
  if (f.size() < 21) return -2;
  auto field = [&f](std::size_t n) { return after_blanks(f[n]); };
  if (!remote_speed(field(20))) s.comm_port = 0;
  s.user_name = padded_name(field(3));
  s.terminal_mode = field(14).starts_with("1") ? 2 : 0;
  set_allowance(s, c.now, leading_number(field(16)));
  s.security_level = saturate<std::int16_t>(leading_number(field(11)));
  s.page_length = signed_byte(leading_number(field(10)));
  sysop_present(s);
  finish(s, c);
  return 0;
}

// GTUSER.BBS: up to ten words. Ten: level, first and last name, -, -, speed,
// graphics, -, minutes, -. Nine: the name is one word and the rest move up.
int read_gtuser(DoorSession& s, const Context& c) {
  SharedFile f(c.path("GTUSER.BBS"));
  if (shared_open_outside(f, true) != 0) {
    note_unopened(c.problem, f.path);
    return -1;
  }
  char bytes[4096];
  std::string_view text(bytes, shared_read(f, bytes, sizeof bytes));
  shared_close(f);
  std::vector<std::string_view> words;
  for (std::size_t at = 0; words.size() < 10;) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at >= text.size()) break;
    std::size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  if (words.size() < 9) return -2;
  const std::size_t shift = words.size() == 10 ? 0 : 1;
  auto word = [&](std::size_t n) { return words[n - 1 - shift]; };  // numbered as in the ten-word form

  const unsigned char level = static_cast<unsigned char>(words[0][0]);
  if (level >= '0' && level <= '9') s.security_level = static_cast<std::int16_t>(110 - level);
  else if (level >= 'A' && level <= 'Z') s.security_level = static_cast<std::int16_t>(117 - level);
  else if (level >= 'a' && level <= 'z') s.security_level = static_cast<std::int16_t>(123 - level);
  else s.security_level = 0;
  std::string name(words[1]);
  if (shift == 0) name += " " + std::string(words[2]);
  s.user_name = cut_name(text_field(name));
  if (!remote_speed(word(6))) s.comm_port = 0;
  s.terminal_mode = word(7) == "ANSI" ? 2 : 0;
  set_allowance(s, c.now, leading_number(word(9)) * 60);
  s.page_length = kDefaultPageLength;
  sysop_present(s);
  finish(s, c);
  return 0;
}

// ---------------------------------------------------------------------------
// PCBoard

// PCBOARD.SYS of PCBoard 14, first 128 bytes.
//  OFFSET WIDTH  FIELD
//       0     2  snoop            flag pair
//       2     2  (not read)
//       4     2  sysop_available  flag pair
//       6     5  (not read)
//      11     1  graphics         '0' no graphics
//      12     6  (not read)
//      18     5  speed            connect speed text, LOCAL (any case) on the console
//      23     2  user_record      uint16, record of the caller in the users file
//      25    59  (not read)
//      84    25  name             ends early at CR, LF or NUL
//     109     2  minutes          uint16, minutes left
//     111    17  (not read)
struct Pcb14System {
  static constexpr std::size_t kSize = 128;
  bool snoop = false, sysop_available = false, graphics = false, local = false;
  std::uint16_t user_record = 0;
  std::string name;
  std::uint16_t minutes = 0;
};

// Decodes the first Pcb14System::kSize bytes of PCBOARD.SYS.
Pcb14System decode_pcb14(const Bytes& b) {
  ByteReader r(b.data(), b.size());
  Pcb14System p;
  p.snoop = flag_pair(r);
  skip(r, 2);
  p.sysop_available = flag_pair(r);
  skip(r, 5);
  p.graphics = r.u8() != '0';
  skip(r, 6);
  p.local = upper(raw_bytes(r, 5)) == "LOCAL";
  p.user_record = r.u16();
  skip(r, 59);
  p.name = r.text(25);
  p.minutes = r.u16();
  skip(r, 17);
  return p;
}

// PCBOARD.SYS of older PCBoard, first 128 bytes.
//  OFFSET WIDTH  FIELD
//       0     2  snoop            flag pair
//       2     2  (not read)
//       4     2  sysop_available  flag pair
//       6     8  (not read)
//      14    27  name             ends early at CR, LF or NUL
//      41    15  (not read)
//      56     2  graphics         " 0" no graphics
//      58    14  (not read)
//      72     4  allowance_start  int32, time of day the allowance counts from
//      76     4  allowance        int32, seconds
//      80    48  (not read)
struct PcbOldSystem {
  static constexpr std::size_t kSize = 128;
  bool snoop = false, sysop_available = false, graphics = false;
  std::string name;
  std::int32_t allowance_start = 0, allowance = 0;
};

// One read of PCBOARD.SYS's first bytes serves both PCBoard kinds.
static_assert(PcbOldSystem::kSize == Pcb14System::kSize);

// Decodes the first PcbOldSystem::kSize bytes of PCBOARD.SYS.
PcbOldSystem decode_pcb_old(const Bytes& b) {
  ByteReader r(b.data(), b.size());
  PcbOldSystem p;
  p.snoop = flag_pair(r);
  skip(r, 2);
  p.sysop_available = flag_pair(r);
  skip(r, 8);
  p.name = r.text(27);
  skip(r, 15);
  p.graphics = raw_bytes(r, 2) != " 0";
  skip(r, 14);
  p.allowance_start = r.i32();
  p.allowance = r.i32();
  skip(r, 48);
  return p;
}

// The first 128 bytes of PCBOARD.SYS in the node directory (codes −1, −2).
int read_pcboard_sys(const Context& c, Bytes& b) {
  SharedFile f(find_any_case(c.node_directory, "PCBOARD.SYS"));
  if (shared_open_outside(f, true) != 0) {
    note_unopened(c.problem, f.path);
    return -1;
  }
  return read_block(f, b, Pcb14System::kSize, 0) ? 0 : -2;
}

// The PCBoard users file: 400-byte records; byte 107 is the security level (int8).
constexpr std::size_t kPcbUserSize = 400;
constexpr std::size_t kPcbUserSecurityAt = 107;

// PCBoard 14: PCBOARD.SYS, PCBOARD.DAT and the caller's user record (codes −1 to −6).
int read_pcboard14(DoorSession& s, const Context& c) {
  Bytes b;
  if (int r = read_pcboard_sys(c, b); r != 0) return r;
  const Pcb14System p = decode_pcb14(b);
  s.snoop = p.snoop;
  s.sysop_available = p.sysop_available;
  s.sysop_annoy = false;
  s.terminal_mode = p.graphics ? 2 : 0;
  if (p.local) s.comm_port = 0;
  s.user_name = padded_name(p.name);
  set_allowance(s, c.now, static_cast<std::int64_t>(p.minutes) * 60);

  // Line 29 of PCBOARD.DAT is the path of the users file.
  Lines dat = read_lines(c.path("PCBOARD.DAT"), true, 79, 29, c.problem);
  if (!dat.opened) return -3;
  if (dat.size() < 29) return -4;
  std::string users_path = dat[29];
  while (!users_path.empty() &&
         (static_cast<unsigned char>(users_path.back()) <= ' ' || users_path.back() == 127))
    users_path.pop_back();

  if (users_path.empty()) return -5;
  SharedFile users(find_path_any_case(users_path));
  if (shared_open_outside(users, true) != 0) {
    note_unopened(c.problem, users.path);
    return -5;
  }
  Bytes user;
  if (!read_block(users, user, kPcbUserSize, static_cast<std::int64_t>(p.user_record) * kPcbUserSize)) return -6;
  ByteReader r(user.data() + kPcbUserSecurityAt, 1);
  s.security_level = r.i8();
  s.page_length = kDefaultPageLength;
  finish(s, c);
  return 0;
}

// Older PCBoard: PCBOARD.SYS alone (codes −1, −2).
int read_pcboard_old(DoorSession& s, const Context& c) {
  Bytes b;
  if (int r = read_pcboard_sys(c, b); r != 0) return r;
  const PcbOldSystem p = decode_pcb_old(b);
  s.snoop = p.snoop;
  s.sysop_available = p.sysop_available;
  s.sysop_annoy = false;
  s.user_name = padded_name(p.name);
  s.terminal_mode = p.graphics ? 2 : 0;
  std::int32_t from = p.allowance_start;
  // The caller logged on before midnight and the door starts after it: the
  // allowance counts on today's scale, or the call would be a day long. The
  // start moves before the end is worked out, so an end held at the top of
  // its range never moves with it and takes the call's least minute away.
  if (from > c.now) from = saturate<std::int32_t>(static_cast<std::int64_t>(from) - 86400);
  set_allowance(s, from, p.allowance);
  s.security_level = 100;
  s.page_length = kDefaultPageLength;
  finish(s, c);
  return 0;
}

// ---------------------------------------------------------------------------
// The MONITOR kind and DOOR32

// Returns its own codes −101 and −102.
int read_monitor(DoorSession& s, const Context& c) {
  if (!read_timeoff_file(s, *c.clock, c.node, c.monitor_directory)) {
    note_unopened(c.problem, timeoff_path(c.monitor_directory, c.node));
    return -101;
  }
  std::string name;
  if (read_names_record(s, name, s.names_record) != 0) return -102;
  s.user_name = name;
  return 0;
}

// DOOR32.SYS: 1 comm type (0 local, 1 serial, 2 telnet), 2 descriptor of the
// connection, 3 speed, 4 BBS name, 5 user number, 6 real name, 7 alias,
// 8 security level, 9 minutes left, 10 emulation (0 ASCII, 1 and up ANSI),
// 11 node (optional here: the command line names the node too).
int read_door32(DoorSession& s, const Context& c) {
  Lines f = read_lines(c.node_first("DOOR32.SYS"), true, 127, 11, c.problem);
  if (!f.opened) return -1;
  if (f.size() < 10) return -2;
  s.comm_port = leading_number(f[1]) == 0 ? 0 : 1;
  bool any = false;
  const std::int64_t descriptor = leading_number(f[2], &any);
  s.line_descriptor = (any && descriptor >= 0 && descriptor <= INT_MAX) ? static_cast<int>(descriptor) : -1;
  s.line_handle = text_field(after_blanks(f[2]));
  while (!s.line_handle.empty() && s.line_handle.back() == ' ') s.line_handle.pop_back();
  std::string alias = text_field(f[7]);
  s.user_name = cut_name(after_blanks(alias).empty() ? text_field(f[6]) : alias);
  s.security_level = saturate<std::int16_t>(leading_number(f[8]));
  const std::int64_t minutes = std::clamp<std::int64_t>(leading_number(f[9]), 1, kDoor32MostMinutes);
  set_allowance(s, c.now, minutes * 60);
  s.terminal_mode = leading_number(f[10]) >= 1 ? 2 : 0;
  if (f.size() >= 11) {
    const std::int64_t node = leading_number(f[11]);
    if (node >= 1 && node <= INT16_MAX) s.node_number = static_cast<std::int16_t>(node);
  }
  s.page_length = kDefaultPageLength;
  sysop_present(s);
  finish(s, c);
  return 0;
}

// ---------------------------------------------------------------------------
// Kinds

using Reader = int (*)(DoorSession&, const Context&);

struct Kind {
  std::string_view keyword;
  Reader read;
  int base;  // a reader's −n is returned as −n + base
};

// In the order the keywords are compared.
constexpr Kind kKinds[] = {
    {"GTPOWER", read_gtuser, -80},      {"WWIV", read_chain_txt, -70},      {"GAP", read_door_sys, -60},
    {"QBBS", read_qbbs, -50},           {"WILDCAT", read_wildcat, -40},     {"PCBOARD14", read_pcboard14, -30},
    {"PCBOARD", read_pcboard_old, -30}, {"RBBS15", read_rbbs15, -20},       {"RBBS16", read_rbbs16, -20},
    {"MONITOR", read_monitor, 0},       {"DOOR32", read_door32, -90},
};

// The 13-byte name slot i of the RBBS names.
std::string rbbs_name(const std::array<std::uint8_t, 39>& names, std::size_t i) {
  ByteReader r(names.data() + i * 13, 13);
  return r.text(13);
}

}  // namespace

std::vector<std::string_view> bbs_kind_names() {
  std::vector<std::string_view> names;
  for (const Kind& k : kKinds) names.push_back(k.keyword);
  return names;
}

int read_bbs_info(DoorSession& s, Rng& rng, Clock& clock, int node, const DropFileSources& from,
                  DropFileProblem* problem) {
  Context c;
  c.node = node;
  c.problem = problem;
  c.node_directory = from.node_directory;
  c.monitor_directory = from.monitor_directory;
  for (std::size_t i = 0; i < c.rbbs_names.size(); ++i) c.rbbs_names[i] = rbbs_name(from.rbbs_file_names, i);

  const std::string kind = upper(from.bbs_type);
  const Kind* chosen = nullptr;
  for (const Kind& k : kKinds) {
    if (k.keyword == kind) {
      chosen = &k;
      break;
    }
  }

  if (node != -1) {
    s.node_number = saturate<std::int16_t>(node);
    s.bbs_directory = std::string(from.drop_directory);
    if (!s.bbs_directory.empty() && s.bbs_directory.back() != '/') s.bbs_directory += '/';
    c.directory = s.bbs_directory;
  }
  if (node == -1) {
    s.comm_port = 0;
  } else if (chosen && chosen->keyword == "DOOR32") {
    s.comm_port = 1;  // its own file tells local from remote
  } else if (int r = read_nodes_file(s, c); r != 0) {
    return r;
  } else if (problem) {
    // NODES.BBS served: a later failure names its own file, or none.
    *problem = {};
  }
  rng.seed(clock_seed(clock));
  if (s.comm_port == 0) return 0;
  if (!chosen) return 1;

  c.clock = &clock;
  c.now = clock.time_of_day();
  const int r = chosen->read(s, c);
  if (r != 0) return r + chosen->base;
  // A caller is known by his name alone (login records, lockouts, ENEMY): a
  // call whose name has no printable character left could not be told from
  // any other such call, nor ever be refused by name.
  if (s.user_name.find_first_not_of(' ') == std::string::npos) return kNoPrintableName;
  return 0;
}

int read_timeoff_file(DoorSession& s, Clock& clock, int node, std::string_view directory) {
  Lines f = read_lines(timeoff_path(directory, node), false, 254, 8);
  if (!f.opened) {
    s.monitor_present = 0;
    return 0;
  }
  // A missing line leaves what it would give at its value from program start.
  std::int32_t logoff = 0;
  std::int16_t nulls = 0, terminal = 0;
  if (f.size() >= 1) logoff = saturate<std::int32_t>(leading_number(f[1]));
  if (f.size() >= 2) s.names_record = saturate<std::int16_t>(leading_number(f[2]));
  if (f.size() >= 5) nulls = saturate<std::int16_t>(leading_number(f[5]));
  if (f.size() >= 6) terminal = saturate<std::int16_t>(leading_number(f[6]));
  if (f.size() >= 7) s.names_directory = f[7];
  s.monitor_present = 1;
  s.start_time = clock.time_of_day();
  // The allowance counts from the start: the time-off file says only when it ends.
  s.allowance_start = s.start_time;
  s.logoff_time = logoff < s.start_time ? saturate<std::int32_t>(static_cast<std::int64_t>(logoff) + 86400) : logoff;
  s.line_feed_nulls = nulls;
  s.terminal_mode = terminal;
  return 1;
}

// NAMES.DOR: 64-byte records from record 1 at offset 0.
//  OFFSET WIDTH  FIELD
//       0    31  name  padded with spaces or ended by a NUL
//      31    33  (not read)
int read_names_record(const DoorSession& s, std::string& destination, int record) {
  constexpr std::size_t kNamesRecordSize = 64;
  if (s.monitor_present == 0) return 2;
  std::string_view dir = s.names_directory;
  dir = dir.substr(0, std::min(dir.size(), dir.find_first_of(std::string_view(" \t\n\r\0", 5))));
  SharedFile f(find_any_case(dir, "NAMES.DOR"));
  if (shared_open_outside(f, true) != 0) return 1;
  Bytes b;
  const std::int64_t offset = (static_cast<std::int64_t>(record) - 1) * static_cast<std::int64_t>(kNamesRecordSize);
  if (!read_block(f, b, kNamesRecordSize, offset)) return 1;
  ByteReader r(b.data(), b.size());
  destination = printable(r.text(kNameWidth));
  return 0;
}

std::string drop_file_error_text(int result, int node) {
  switch (result) {
    case -1: return "Could not find file NODES.BBS";
    case -2: return "Could not read node record";
    case -3: return "Could not identity comm port device requested";
    case -11: return "ERROR - Can't find MESSAGE file.";
    case -12: return "ERROR - Can't read node record in MESSAGE file.";
    case -13: return "ERROR - Can't find USER file.";
    case -14: return "ERROR - Can't read current user record from file USER.";
    case -15: return "ERROR - Can't find PASSWRDS file.";
    case -16: return "ERROR - Security level record cannot be read.";
    case -21: return "ERROR - MESSAGES file was not found.";
    case -22: return "ERROR - Was unable to read node record.";
    case -23: return "ERROR - Unable to find DORINFOx file.";
    case -24: return "ERROR - Could not read user's record.";
    // The RBBS-PC security time table: the texts kept for its password file.
    case -25: return "ERROR - Can't find PASSWRDS file.";
    case -26: return "ERROR - Security level record cannot be read.";
    case -31: return "ERROR - Could not locate PCBOARD.SYS";
    case -32: return "ERROR - Could not read PCBOARD.SYS";
    case -33: return "ERROR - Could not open PCBOARD.DAT";
    case -34: return "ERROR - Problem reading PCBOARD.DAT";
    case -35: return "ERROR - Unable to open USERS file";
    case -36: return "ERROR - Cound not read USERS file";
    case -41: return "ERROR - Could not find CALLINFO.BBS";
    case -42: return "ERROR - Could not read CALLINFO.BBS";
    // The file as the reader looked for it: DORINFOC.DEF for node 12.
    case -51: return "ERROR - Unable to find " + dorinfo_for_message(node) + " file.";
    case -52: return "ERROR - Unable to read " + dorinfo_for_message(node) + " file.";
    case -61: return "ERROR - Unable to find DOOR.SYS file.";
    case -62: return "ERROR - Unable to read DOOR.SYS file.";
    case -71: return "ERROR - Unable to find CHAIN.TXT file.";
    case -72: return "ERROR - Unable to read CHAIN.TXT file.";
    case -81: return "ERROR - Unable to find GTUSER.BBS file.";
    case -82: return "ERROR - Unable to read GTUSER.BBS file.";
    case -101: return "ERROR - Can't find the file TIMEOFF" + std::to_string(node) + ".DOR";
    case -102: return "ERROR - Can't find the file NAMES.DOR";
    case kDoor32CannotOpen: return "ERROR - Unable to find DOOR32.SYS file.";
    case kDoor32TooShort: return "ERROR - Unable to read DOOR32.SYS file.";
    case kNoPrintableName: return "ERROR - The drop file gives no user name in printable characters.";
    default: return {};
  }
}

}  // namespace tav
