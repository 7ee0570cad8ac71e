// The configuration record ("TAVRECFG", beside the program) and the table of
// data-file paths.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

// ConfigRecord, 276 bytes, little-endian; texts NUL-terminated in their width.
//  OFFSET WIDTH  FIELD
//       0    43  wizard_name             name of the game's wizard, shown to refused callers
//      43     1  bulletin_enabled        write the bulletin (current scores) file
//      44    43  bulletin_path           path of the bulletin file
//      87     1  show_logins             show BBS login names beside character names
//      88     1  hall_of_fame_enabled    write the Hall of Fame file
//      89    43  hall_of_fame_path       path of the Hall of Fame file
//     132     2  hall_of_fame_min_level  int16: lowest level listed in the Hall of Fame
//     134     2  purge_days              int16: days unused before a character is purged
//     136     4  gem_value               int32: gold value of one gem
//     140    43  data_directory          directory of the shared data files
//     183    11  bbs_type                name of the BBS kind (selects the drop-file reader)
//     194    43  drop_file_directory     directory of the BBS's drop files
//     237    39  rbbs_file_names         three 13-byte names (8.3 and a NUL)
struct ConfigRecord {
  static constexpr std::size_t kSize = 276;

  std::string wizard_name;
  bool bulletin_enabled = false;
  std::string bulletin_path;
  bool show_logins = false;
  bool hall_of_fame_enabled = false;
  std::string hall_of_fame_path;
  std::int16_t hall_of_fame_min_level = 0;
  std::int16_t purge_days = 0;
  std::int32_t gem_value = 0;
  std::string data_directory;
  std::string bbs_type;
  std::string drop_file_directory;
  std::array<std::uint8_t, 39> rbbs_file_names{};  // kept as the 39 raw bytes
};

using ConfigBytes = std::array<std::uint8_t, ConfigRecord::kSize>;
ConfigRecord decode_config(const ConfigBytes& bytes);
ConfigBytes encode_config(const ConfigRecord& c);

// Setting fields by name (the setup tool): every field's name and its value as
// text, and a setter that refuses unknown names and bad values with a message.
std::vector<std::pair<std::string, std::string>> config_fields(const ConfigRecord& c);
// Returns an error message, or nothing when the field was set. A value the
// settings' rules call fatal (check_config) is refused like a bad text.
std::optional<std::string> set_config_field(ConfigRecord& c, std::string_view name, std::string_view value);

// The settings' rules: one table serves the setup tool's --set (for the
// fields it is given) and --check (for all of them), so the two never
// disagree on what is fatal. A value rule looks at the record alone; a file
// rule looks at the file system too (a relative path is taken from
// `config_directory`, where TAVRECFG lies and the game must be started).
struct ConfigFinding {
  std::string field;    // the setting's name
  bool fatal = false;   // false: a warning, the value stands
  std::string message;  // "purge_days: ..."
  bool operator==(const ConfigFinding&) const = default;
};
enum class ConfigChecks { Values, ValuesAndFiles };
std::vector<ConfigFinding> check_config(const ConfigRecord& c, ConfigChecks checks,
                                        const std::string& config_directory = "");

// Indexes of the data-file table.
enum DataFile : int {
  kMonsters = 0,
  kCharacters = 1,
  kTavre = 2,
  kMess = 3,
  kLastDead = 4,
  kMotd = 5,
  kGold = 6,
  kVoid = 7,
  kEnemy = 8,
  kScoreboard = 9,
  kErrorLog = 10,
  kWizPass = 11,
  kConfig = 12,
  kTimeDefinitions = 13,
  kPlayers = 14,
  kDataFileCount = 15
};

struct DataFileTable {
  std::array<std::string, kDataFileCount> path = {"MONSTERS", "CHARACS", "TAVRE",  "MESS",     "LASTDEAD",
                                                  "MOTD",     "GOLD",    "VOID",   "ENEMY",    "SCOREBD",
                                                  "TAVREERR", "WIZPASS", "TAVRECFG", "TAVRTIME", "PLAYERS"};
  const std::string& operator[](int i) const { return path[static_cast<std::size_t>(i)]; }
};

// Each entry becomes directory + "/" + its current text (the separator is
// always added, so a directory ending in "/" gives "//", which is harmless).
void build_data_paths(DataFileTable& table, std::string_view directory);

// The BBS kinds `bbs_type` may name, as "DOOR32, GAP, ..." for a message.
std::string bbs_kind_list();

}  // namespace tav
