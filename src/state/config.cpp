// The configuration record's codec, its fields by name for the setup tool,
// and the data-file paths.
#include "state/config.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "door/drop_files.h"
#include "door/shared_file.h"
#include "door/values.h"
#include "state/record_fields.h"

namespace tav {
namespace {

// Widths are in bytes and include the terminating NUL, so a path holds at most 42 characters and
// the BBS type at most 10.
constexpr std::size_t kPathWidth = 43;
constexpr std::size_t kBbsTypeWidth = 11;
constexpr std::size_t kRbbsNameWidth = 13;  // an 8.3 name and its NUL
constexpr std::size_t kRbbsNames = 3;

// The order of the calls is the byte order of the record. Decoding and encoding both run this one
// layout, so they cannot disagree.
struct ConfigLayout {
  template <class Io, class R>
  constexpr void operator()(Io& io, R& c) const {
    io.text(c.wizard_name, kPathWidth);
    io.field(c.bulletin_enabled);
    io.text(c.bulletin_path, kPathWidth);
    io.field(c.show_logins);
    io.field(c.hall_of_fame_enabled);
    io.text(c.hall_of_fame_path, kPathWidth);
    io.field(c.hall_of_fame_min_level);
    io.field(c.purge_days);
    io.field(c.gem_value);
    io.text(c.data_directory, kPathWidth);
    io.text(c.bbs_type, kBbsTypeWidth);
    io.text(c.drop_file_directory, kPathWidth);
    io.raw(c.rbbs_file_names);
  }
};

// Any field that is added, widened or reordered must keep the layout's total equal to the record's
// size.
static_assert(counted_size<ConfigRecord>(ConfigLayout{}) == ConfigRecord::kSize);
// The raw RBBS area is exactly three slots of 13 bytes, 39 bytes in all.
static_assert(kRbbsNames * kRbbsNameWidth == std::tuple_size_v<decltype(ConfigRecord::rbbs_file_names)>);

// The three RBBS names, each read up to its NUL or its 13 bytes.
std::array<std::string, kRbbsNames> rbbs_names(const ConfigRecord& c) {
  std::array<std::string, kRbbsNames> names;
  for (std::size_t i = 0; i < kRbbsNames; ++i) {
    // Slot i starts at byte i * 13. A name of 12 characters is followed by a NUL, but 13 bytes
    // with no NUL are read whole.
    auto slot = c.rbbs_file_names.begin() + static_cast<std::ptrdiff_t>(i * kRbbsNameWidth);
    names[i] = std::string(slot, std::find(slot, slot + kRbbsNameWidth, std::uint8_t{0}));
  }
  return names;
}

// The names joined by commas, without trailing empty names, so that the text
// shown can be given back to set_config_field unchanged.
std::string rbbs_names_text(const ConfigRecord& c) {
  auto names = rbbs_names(c);
  std::size_t used = kRbbsNames;
  while (used > 0 && names[used - 1].empty()) --used;
  std::string text;
  for (std::size_t i = 0; i < used; ++i) {
    if (i > 0) text += ',';
    text += names[i];
  }
  return text;
}

bool has_control_byte(std::string_view s) {
  for (unsigned char ch : s) {
    // Bytes below the space and DEL count as control bytes; bytes from 0x80 up pass.
    if (ch < 0x20 || ch == 0x7F) return true;
  }
  return false;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    // Only ASCII letters change; every other byte is kept as it is.
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

std::optional<std::string> set_flag(bool& field, std::string_view name, std::string_view value) {
  std::string v = lower(value);
  // These words are accepted in any letter case. flag_text writes yes or no, which reads back
  // unchanged.
  if (v == "1" || v == "yes" || v == "on" || v == "true") {
    field = true;
  } else if (v == "0" || v == "no" || v == "off" || v == "false") {
    field = false;
  } else {
    return std::string(name) + ": not a flag (use 0/1, yes/no, on/off or true/false)";
  }
  return std::nullopt;
}

// Plain decimal numbers only: an optional minus sign and digits, in range.
template <class Int>
std::optional<std::string> set_number(Int& field, std::string_view name, std::string_view value) {
  const std::string error = std::string(name) + ": not a number from " +
                            std::to_string(std::numeric_limits<Int>::min()) + " to " +
                            std::to_string(std::numeric_limits<Int>::max());
  // Only an optional leading minus followed by digits gets through, so "+5", " 5" and a lone "-"
  // fail here.
  std::string_view digits = value.starts_with('-') ? value.substr(1) : value;
  if (digits.empty()) return error;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return error;
  }
  Int parsed{};
  // from_chars reports values outside Int's range. For a std::int16_t field, "40000" fails with
  // the message naming -32768 to 32767, and an unsigned field rejects any minus sign. field is
  // written only on success.
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  if (ec != std::errc() || end != value.data() + value.size()) return error;
  field = parsed;
  return std::nullopt;
}

std::optional<std::string> set_text(std::string& field, std::string_view name, std::string_view value,
                                     std::size_t width) {
  // width counts the NUL, so a width of 43 allows 42 characters, counted in bytes.
  if (value.size() > width - 1) {
    return std::string(name) + ": at most " + std::to_string(width - 1) + " characters";
  }
  if (has_control_byte(value)) return std::string(name) + ": control characters are not allowed";
  field = std::string(value);
  return std::nullopt;
}

// An 8.3 file name: up to eight characters, optionally a dot and up to three
// more; no blanks, path separators or commas.
bool is_short_file_name(std::string_view s) {
  // README.TXT and FILE pass, and FILE. passes with an empty extension. .TXT, A.B.C and
  // NINECHARS.TXT fail.
  if (s.empty() || s.size() > kRbbsNameWidth - 1 || has_control_byte(s)) return false;
  if (s.find_first_of(" /\\,") != std::string_view::npos) return false;
  std::size_t dot = s.find('.');
  std::string_view base = s.substr(0, dot);
  if (base.empty() || base.size() > 8) return false;
  if (dot == std::string_view::npos) return true;
  std::string_view ext = s.substr(dot + 1);
  return ext.size() <= 3 && ext.find('.') == std::string_view::npos;
}

std::optional<std::string> set_rbbs_names(ConfigRecord& c, std::string_view value) {
  // An empty value clears all three; an empty name between commas leaves its slot empty.
  std::array<std::string, kRbbsNames> names;
  std::size_t count = 0;
  // The loop ends only at the break after the last name. An empty value skips the loop and clears
  // every slot.
  for (std::string_view rest = value; !value.empty();) {
    std::size_t comma = rest.find(',');
    std::string_view name = rest.substr(0, comma);
    // A fourth name is refused even when it is empty, so "A,B,C," fails.
    if (count == kRbbsNames) return std::string("rbbs_file_names: at most three names");
    if (!name.empty() && !is_short_file_name(name)) {
      return "rbbs_file_names: '" + std::string(name) + "' is not an 8.3 file name of at most 12 characters";
    }
    names[count++] = std::string(name);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  // Each name has at most 12 bytes, so the zero fill leaves every slot NUL-terminated.
  c.rbbs_file_names.fill(0);
  for (std::size_t i = 0; i < kRbbsNames; ++i) {
    std::memcpy(c.rbbs_file_names.data() + i * kRbbsNameWidth, names[i].data(), names[i].size());
  }
  return std::nullopt;
}

const char* flag_text(bool v) { return v ? "yes" : "no"; }

// ---------------------------------------------------------------------------
// The settings' rules

// A character's day of last use is a day of the year, so no character is
// ever more than 365 days unused: this many days or more never purges.
constexpr int kNeverPurges = 366;

// A path of the configuration as the game finds it: a relative one from the
// directory it is started in, which must then be the configuration's.
std::string as_found(const std::string& path, const std::string& config_directory) {
  // Example: "data" found from "/bbs/tav" or from "/bbs/tav/" becomes "/bbs/tav/data". An absolute
  // path, or an empty directory, stays as it is.
  if (path.starts_with('/') || config_directory.empty()) return path;
  return config_directory + (config_directory.ends_with('/') ? "" : "/") + path;
}

using Finding = std::optional<std::string>;

// A fatal Values rule blocks set_config_field and is marked fatal among check_config's findings. A
// non-fatal rule is only reported there.
struct Rule {
  std::string_view field;
  ConfigChecks needs;  // Values: the record alone; ValuesAndFiles: the file system too
  bool fatal;
  // The message when the rule is broken; nothing when the value passes.
  Finding (*check)(const ConfigRecord& c, const std::string& config_directory);
};

// Capture-free lambdas convert to the function pointer, which lets the table be constexpr.
// fatal_value_finding stops at the first fatal match in this order, and check_config reports
// findings in this order.
constexpr Rule kRules[] = {
    {"purge_days", ConfigChecks::Values, true,
     [](const ConfigRecord& c, const std::string&) -> Finding {
       // A negative count would purge every character not in play.
       if (c.purge_days >= 0) return std::nullopt;
       return "purge_days: must be 0 or more (" + std::to_string(kNeverPurges) + " or more never purges)";
     }},
    {"purge_days", ConfigChecks::Values, false,
     [](const ConfigRecord& c, const std::string&) -> Finding {
       // A value of 0 passes the fatal rule above, so it only draws this warning.
       if (c.purge_days != 0) return std::nullopt;
       return std::string("purge_days: 0 purges every character not played today");
     }},
    {"gem_value", ConfigChecks::Values, true,
     [](const ConfigRecord& c, const std::string&) -> Finding {
       // The rules divide gold by it: 0 or less would turn no gold into gems.
       if (c.gem_value > 0) return std::nullopt;
       return std::string("gem_value: must be 1 or more (the gold one gem is worth)");
     }},
    {"data_directory", ConfigChecks::Values, true,
     [](const ConfigRecord& c, const std::string&) -> Finding {
       if (!c.data_directory.empty()) return std::nullopt;
       return std::string("data_directory: must name the directory of the data files");
     }},
    {"data_directory", ConfigChecks::ValuesAndFiles, true,
     [](const ConfigRecord& c, const std::string& dir) -> Finding {
       const std::string path = as_found(c.data_directory, dir);
       if (c.data_directory.empty() || is_directory(path)) return std::nullopt;
       // The message shows the configured text beside the resolved path only when the two differ.
       std::string where = path == c.data_directory ? path : "'" + c.data_directory + "' (" + path + ")";
       return "data_directory: " + where + " is not a directory; make it with 'mkdir -m 700 " + path +
              "', then run 'tavrenoth-setup " + (dir.empty() ? "DIR" : dir) + "' to fill it";
     }},
    {"data_directory", ConfigChecks::ValuesAndFiles, false,
     [](const ConfigRecord& c, const std::string& dir) -> Finding {
       // This is checked only when the configuration directory is known, because a relative data
       // path depends on where the game is started.
       if (c.data_directory.empty() || c.data_directory.starts_with('/') || dir.empty()) return std::nullopt;
       return "data_directory: '" + c.data_directory + "' is relative: the game must be started in " + dir;
     }},
    {"bbs_type", ConfigChecks::Values, true,
     [](const ConfigRecord& c, const std::string&) -> Finding {
       // bbs_type passes when its upper-cased form equals one of bbs_kind_names().
       const std::string kind = upper(c.bbs_type);
       for (std::string_view known : bbs_kind_names())
         if (kind == known) return std::nullopt;
       return "bbs_type: '" + c.bbs_type + "' is none of the kinds " + bbs_kind_list() + " (in any letter case)";
     }},
};

// The first fatal value finding of one field, if any.
Finding fatal_value_finding(const ConfigRecord& c, std::string_view field) {
  for (const Rule& r : kRules) {
    // Values rules never use the directory, so an empty one is passed.
    if (r.field != field || !r.fatal || r.needs != ConfigChecks::Values) continue;
    if (Finding f = r.check(c, "")) return f;
  }
  return std::nullopt;
}

// Sets one field through `set` on a copy, and keeps the copy only when the
// value passes the field's fatal rules.
template <class Set>
Finding set_checked(ConfigRecord& c, std::string_view name, Set set) {
  // The change is made on a copy, so a value that fails parsing or a fatal rule leaves c as it
  // was. Example: purge_days "-1" parses but fails its fatal rule, while "0" is stored and only
  // warned about by check_config.
  ConfigRecord changed = c;
  if (Finding error = set(changed)) return error;
  if (Finding error = fatal_value_finding(changed, name)) return error;
  c = std::move(changed);
  return std::nullopt;
}

}  // namespace

std::vector<ConfigFinding> check_config(const ConfigRecord& c, ConfigChecks checks,
                                        const std::string& config_directory) {
  std::vector<ConfigFinding> findings;
  for (const Rule& r : kRules) {
    // Values rules always run. ValuesAndFiles rules run only when asked for, since they look at
    // the file system.
    if (r.needs == ConfigChecks::ValuesAndFiles && checks != ConfigChecks::ValuesAndFiles) continue;
    if (Finding f = r.check(c, config_directory)) findings.push_back({std::string(r.field), r.fatal, *f});
  }
  return findings;
}

ConfigRecord decode_config(const ConfigBytes& bytes) { return decode_fields<ConfigRecord>(bytes, ConfigLayout{}); }

ConfigBytes encode_config(const ConfigRecord& c) { return encode_fields(c, ConfigLayout{}); }

std::vector<std::pair<std::string, std::string>> config_fields(const ConfigRecord& c) {
  // Each value is in the text that set_config_field accepts, and the pairs follow the layout's
  // order, so any pair can be given back unchanged.
  return {
      {"wizard_name", c.wizard_name},
      {"bulletin_enabled", flag_text(c.bulletin_enabled)},
      {"bulletin_path", c.bulletin_path},
      {"show_logins", flag_text(c.show_logins)},
      {"hall_of_fame_enabled", flag_text(c.hall_of_fame_enabled)},
      {"hall_of_fame_path", c.hall_of_fame_path},
      {"hall_of_fame_min_level", std::to_string(c.hall_of_fame_min_level)},
      {"purge_days", std::to_string(c.purge_days)},
      {"gem_value", std::to_string(c.gem_value)},
      {"data_directory", c.data_directory},
      {"bbs_type", c.bbs_type},
      {"drop_file_directory", c.drop_file_directory},
      {"rbbs_file_names", rbbs_names_text(c)},
  };
}

std::optional<std::string> set_config_field(ConfigRecord& c, std::string_view name, std::string_view value) {
  using R = ConfigRecord;
  auto text = [&](std::string R::*field, std::size_t width) {
    return set_checked(c, name, [&](R& r) { return set_text(r.*field, name, value, width); });
  };
  auto flag = [&](bool R::*field) {
    return set_checked(c, name, [&](R& r) { return set_flag(r.*field, name, value); });
  };
  // auto deduces the member's type, so set_number checks the range of that field's own integer
  // type.
  auto number = [&](auto R::*field) {
    return set_checked(c, name, [&](R& r) { return set_number(r.*field, name, value); });
  };
  if (name == "wizard_name") return text(&R::wizard_name, kPathWidth);
  if (name == "bulletin_enabled") return flag(&R::bulletin_enabled);
  if (name == "bulletin_path") return text(&R::bulletin_path, kPathWidth);
  if (name == "show_logins") return flag(&R::show_logins);
  if (name == "hall_of_fame_enabled") return flag(&R::hall_of_fame_enabled);
  if (name == "hall_of_fame_path") return text(&R::hall_of_fame_path, kPathWidth);
  if (name == "hall_of_fame_min_level") return number(&R::hall_of_fame_min_level);
  if (name == "purge_days") return number(&R::purge_days);
  if (name == "gem_value") return number(&R::gem_value);
  if (name == "data_directory") return text(&R::data_directory, kPathWidth);
  if (name == "bbs_type") return text(&R::bbs_type, kBbsTypeWidth);
  if (name == "drop_file_directory") return text(&R::drop_file_directory, kPathWidth);
  if (name == "rbbs_file_names") return set_checked(c, name, [&](R& r) { return set_rbbs_names(r, value); });
  // An unknown name changes nothing in c.
  return "unknown field '" + std::string(name) + "'";
}

void build_data_paths(DataFileTable& table, std::string_view directory) {
  // Each call prepends the directory again, so an entry gets one prefix per call.
  for (auto& entry : table.path) entry = std::string(directory) + "/" + entry;
}

std::string bbs_kind_list() {
  std::string list;
  // Joins the known kinds with ", ", as the bbs_type message shows them.
  for (std::string_view kind : bbs_kind_names()) list.append(list.empty() ? "" : ", ").append(kind);
  return list;
}

}  // namespace tav
