// Parsing and checking the monster table.
#include "combat/monster_table.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tav {
namespace {

// The number of fields a monster line must split into; a line with more or fewer bars is refused
// as a whole.
constexpr std::size_t kColumns = 10;

// Strips blanks and tabs at both ends; an all-blank field becomes empty, and the field parsers
// then refuse it.
std::string_view trim(std::string_view s) {
  std::size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  std::size_t end = s.find_last_not_of(" \t");
  return s.substr(begin, end - begin + 1);
}

// Why a field was refused, or nothing; `what` names the column.
using FieldError = std::optional<std::string>;

// A plain decimal integer in [low, high]: an optional minus sign and digits.
template <class Int>
FieldError parse_integer(std::string_view text, const char* what, long long low, long long high, Int& out) {
  // The message is built before any check, so a refusal for form and a refusal for range read the
  // same.
  const std::string range = std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
                            std::to_string(high) + ", not '" + std::string(text) + "'";
  // The sign is set aside only to check that digits follow; from_chars still reads the whole text
  // with its sign, so '-' alone and '+5' are refused while '-0' passes as 0.
  std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return range;
  long long value = 0;
  // A value too large for long long leaves ec set to out of range, which the next line refuses.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return range;
  out = static_cast<Int>(value);
  return std::nullopt;
}

// A plain decimal number (digits with an optional fraction) from 0 to high.
template <class Real>
FieldError parse_real(std::string_view text, const char* what, double high, Real& out) {
  const std::string range =
      std::string(what) + " must be a number from 0 to " + std::to_string(static_cast<long long>(high)) +
      ", not '" + std::string(text) + "'";
  // Signs, exponents and a point at either end are refused before parsing, so '1.5' passes but
  // '.5', '5.' and '1e3' do not.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos || text.front() == '.' ||
      text.back() == '.') {
    return range;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // A text such as '1.2.3' passes the character check, but from_chars stops at the second point,
  // so the end test refuses it.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value > high) return range;
  out = static_cast<Real>(value);
  return std::nullopt;
}

FieldError parse_name(std::string_view text, std::string& out) {
  if (text.empty()) return std::string("the name is empty");
  // A name may hold at most 19 characters, the width encode_monster keeps, so a parsed name is
  // written unchanged.
  if (text.size() > MonsterRecord::kNameWidth - 1) {
    return "the name '" + std::string(text) + "' is longer than 19 characters";
  }
  for (unsigned char ch : text) {
    // Only printable ASCII from space to tilde is allowed; tabs and bytes above 0x7E are refused.
    if (ch < 0x20 || ch > 0x7E) return "the name '" + std::string(text) + "' holds a character that is not plain ASCII";
  }
  out = std::string(text);
  return std::nullopt;
}

FieldError parse_special_type(std::string_view text, std::int16_t& out) {
  if (auto error = parse_integer(text, "the special type", 0, kHighestSpecialType, out)) return error;
  // The range is checked first, so 23 is the only in-range value refused here.
  if (out == kMorgothSpecialType) return std::string("special type 23 is Morgoth's and is never stored");
  return std::nullopt;
}

// One monster line, already split into its columns.
FieldError parse_monster(const std::vector<std::string_view>& f, std::size_t expected, MonsterRecord& m) {
  int number = -1;
  // `expected` is the count of monsters parsed so far, so the table must list 0 to 99 in order,
  // with no gap and no repeat.
  if (auto e = parse_integer(f[0], "the monster number", 0, kMonsterCount - 1, number)) return e;
  if (static_cast<std::size_t>(number) != expected) {
    return "monster " + std::to_string(number) + " found where monster " + std::to_string(expected) + " was expected";
  }
  constexpr double kFloatMax = 1e9;  // well inside float32 and far beyond any sane monster
  constexpr long long kIntMax = std::numeric_limits<std::int32_t>::max();
  if (auto e = parse_name(f[1], m.name)) return e;
  if (auto e = parse_real(f[2], "the strength", kFloatMax, m.strength)) return e;
  if (auto e = parse_integer(f[3], "the brains", 0, kIntMax, m.brains)) return e;
  if (auto e = parse_real(f[4], "the quickness", kFloatMax, m.quickness)) return e;
  // A monster with no hits would die before the first blow.
  if (auto e = parse_integer(f[5], "the hits", 1, kIntMax, m.hits)) return e;
  if (auto e = parse_real(f[6], "the experience", 1e15, m.experience)) return e;
  if (auto e = parse_integer(f[7], "the treasure type", 0, kHighestTreasureType, m.treasure_type)) return e;
  if (auto e = parse_special_type(f[8], m.special_type)) return e;
  if (auto e = parse_integer(f[9], "the flock percent", 0, 100, m.flock_percent)) return e;
  return std::nullopt;
}

std::vector<std::string_view> split_columns(std::string_view line) {
  std::vector<std::string_view> columns;
  for (;;) {
    // Each '|' closes a column, and the text after the last bar forms the final column, so 'a|b|'
    // gives three columns, the last one empty.
    std::size_t bar = line.find('|');
    columns.push_back(trim(line.substr(0, bar)));
    if (bar == std::string_view::npos) break;
    line = line.substr(bar + 1);
  }
  return columns;
}

}  // namespace

std::optional<std::string> parse_monster_table(std::string_view text, MonsterTable& out) {
  MonsterTable table{};
  std::size_t count = 0;
  std::size_t line_number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line needs no LF: without one, the rest of the text is the line and the loop then
    // ends.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++line_number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string_view content = trim(line);
    if (content.empty() || content.starts_with('#')) continue;

    const std::string where = "line " + std::to_string(line_number) + ": ";
    // Checked before the line is parsed, so table[count] is never indexed past its 100 slots.
    if (count == kMonsterCount) return where + "more than 100 monsters";
    auto columns = split_columns(content);
    if (columns.size() != kColumns) {
      return where + "expected 10 fields separated by '|', found " + std::to_string(columns.size());
    }
    // Fields are filled into the local table, so on an error the caller's `out` is left as it was.
    if (auto error = parse_monster(columns, count, table[count])) return where + *error;
    ++count;
  }
  // line_number is then the last line read, so a short table's error names the end of the text.
  if (count != kMonsterCount) {
    return "line " + std::to_string(line_number) + ": the table ends after " + std::to_string(count) +
           " monsters; it must hold exactly 100 (0 to 99)";
  }
  out = table;
  return std::nullopt;
}

std::vector<std::uint8_t> encode_monster_file(const MonsterTable& table) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kMonsterCount * MonsterRecord::kSize);
  // Records are laid end to end in table order, 100 × 50 = 5000 bytes, so record n starts at byte
  // n × 50 as read_monster reads it.
  for (const auto& monster : table) {
    auto record = encode_monster(monster);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

}  // namespace tav
