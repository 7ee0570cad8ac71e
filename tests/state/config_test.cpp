/*
 * Tests the configuration record and its editing rules. decode_config and encode_config convert
 * between ConfigRecord and fixed-size bytes, and config_fields lists each field's name and shown
 * text in record order. set_config_field parses one typed value and returns nullopt on success, or
 * a message with the record left unchanged. check_config reports ConfigFinding entries for a whole
 * record and adds the file checks only when ValuesAndFiles is asked for. build_data_paths joins
 * the data directory with each data file's name.
 */
#include "state/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "door/rng.h"
#include "record_bytes.h"
#include "support/game_fixture.h"

namespace tav {
namespace {

using test::Bytes;
using test::join;
using test::text_field;

// Text fields are NUL-padded to the widths given, flags are single bytes and numbers are
// little-endian; the last three fields are 13-byte names read together as rbbs_file_names.
const Bytes kGandorConfig = join({
    text_field("Gandor the Wizard", 43),      // wizard_name
    {0x01},                                   // bulletin_enabled
    text_field("/bbs/bull/TAVSCORE.TXT", 43),  // bulletin_path
    {0x00},                                   // show_logins = no
    {0x01},                                   // hall_of_fame_enabled
    text_field("/bbs/bull/TAVFAME.TXT", 43),   // hall_of_fame_path
    {0x05, 0x00},                             // hall_of_fame_min_level = 5
    {0xFF, 0xFF},                             // purge_days = -1
    {0x10, 0x27, 0x00, 0x00},                 // gem_value = 10000
    text_field("/games/tav/data", 43),        // data_directory
    text_field("PCBOARD14", 11),              // bbs_type
    text_field("/bbs/node1", 43),             // drop_file_directory
    text_field("MESSAGES", 13),               // rbbs_file_names[0]
    text_field("USERS", 13),                  // rbbs_file_names[1]
    text_field("RBBSTIME.DEF", 13),           // rbbs_file_names[2]
});

TEST(ConfigCodec, DecodesEveryFieldAndEncodesTheSameBytes) {
  auto bytes = test::record_bytes<ConfigRecord::kSize>(kGandorConfig);
  ConfigRecord c = decode_config(bytes);
  EXPECT_EQ(c.wizard_name, "Gandor the Wizard");
  EXPECT_TRUE(c.bulletin_enabled);
  EXPECT_EQ(c.bulletin_path, "/bbs/bull/TAVSCORE.TXT");
  EXPECT_FALSE(c.show_logins);
  EXPECT_TRUE(c.hall_of_fame_enabled);
  EXPECT_EQ(c.hall_of_fame_path, "/bbs/bull/TAVFAME.TXT");
  EXPECT_EQ(c.hall_of_fame_min_level, 5);
  EXPECT_EQ(c.purge_days, -1);
  EXPECT_EQ(c.gem_value, 10000);
  EXPECT_EQ(c.data_directory, "/games/tav/data");
  EXPECT_EQ(c.bbs_type, "PCBOARD14");
  EXPECT_EQ(c.drop_file_directory, "/bbs/node1");
  // rbbs_file_names is one raw array, so indices 0, 13 and 26 are the first letters of its three
  // 13-byte names.
  EXPECT_EQ(c.rbbs_file_names[0], 'M');
  EXPECT_EQ(c.rbbs_file_names[13], 'U');
  EXPECT_EQ(c.rbbs_file_names[26], 'R');
  EXPECT_EQ(encode_config(c), bytes);
}

TEST(ConfigCodec, SeededValuesSurviveARoundTrip) {
  Rng rng;
  rng.seed(77);
  auto text = [&](std::size_t max) {
    // Uses printable characters from space to '~' (32 plus 0 to 94), and each string is at most
    // one under its field's width.
    std::string s(static_cast<std::size_t>(rng.draw_mod(static_cast<int>(max) + 1)), ' ');
    for (char& ch : s) ch = static_cast<char>(' ' + rng.draw_mod(95));
    return s;
  };
  for (int round = 0; round < 20; ++round) {
    ConfigRecord c;
    c.wizard_name = text(42);
    c.bulletin_enabled = rng.draw_mod(2) == 1;
    c.bulletin_path = text(42);
    c.show_logins = rng.draw_mod(2) == 1;
    c.hall_of_fame_enabled = rng.draw_mod(2) == 1;
    c.hall_of_fame_path = text(42);
    c.hall_of_fame_min_level = static_cast<std::int16_t>(rng.draw() - 16384);
    c.purge_days = static_cast<std::int16_t>(rng.draw() - 16384);
    c.gem_value = static_cast<std::int32_t>(static_cast<std::uint32_t>(rng.draw()) << 17 ^ rng.draw());
    c.data_directory = text(42);
    c.bbs_type = text(10);
    c.drop_file_directory = text(42);
    // The RBBS names are kept as their 39 raw bytes, whatever they hold.
    for (auto& b : c.rbbs_file_names) b = static_cast<std::uint8_t>(rng.draw_mod(256));

    ConfigRecord back = decode_config(encode_config(c));
    // config_fields gives the displayed text, so the raw array is also compared on its own below.
    EXPECT_EQ(config_fields(back), config_fields(c)) << "round " << round;
    EXPECT_EQ(back.rbbs_file_names, c.rbbs_file_names) << "round " << round;
  }
}

TEST(ConfigCodec, TextWithoutItsNulStopsAtItsWidth) {
  Bytes b = kGandorConfig;
  // bbs_type starts at byte 183: 43 + 1 + 43 + 1 + 1 + 43 text and flag bytes, plus 2 + 2 + 4
  // bytes of numbers, then the 43-byte data_directory.
  for (int i = 183; i < 194; ++i) b[i] = 'W';  // bbs_type filling all 11 bytes
  ConfigRecord c = decode_config(test::record_bytes<ConfigRecord::kSize>(b));
  EXPECT_EQ(c.bbs_type, std::string(11, 'W'));
  // The read stops at the 11-byte width, so the next field is still found whole.
  EXPECT_EQ(c.drop_file_directory, "/bbs/node1");
}

TEST(ConfigFields, ListsEveryFieldInRecordOrder) {
  ConfigRecord c = decode_config(test::record_bytes<ConfigRecord::kSize>(kGandorConfig));
  // Flags show as yes or no, numbers in decimal, and the three RBBS names joined by commas.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"wizard_name", "Gandor the Wizard"},
      {"bulletin_enabled", "yes"},
      {"bulletin_path", "/bbs/bull/TAVSCORE.TXT"},
      {"show_logins", "no"},
      {"hall_of_fame_enabled", "yes"},
      {"hall_of_fame_path", "/bbs/bull/TAVFAME.TXT"},
      {"hall_of_fame_min_level", "5"},
      {"purge_days", "-1"},
      {"gem_value", "10000"},
      {"data_directory", "/games/tav/data"},
      {"bbs_type", "PCBOARD14"},
      {"drop_file_directory", "/bbs/node1"},
      {"rbbs_file_names", "MESSAGES,USERS,RBBSTIME.DEF"},
  };
  EXPECT_EQ(config_fields(c), expected);
}

TEST(SetConfigField, AcceptsGoodValuesAndShowsThemBack) {
  struct Case {
    const char* name;
    std::string value;
    std::string shown;
  };
  // Flags accept 0/1, yes/no, on/off and true/false in any letter case and show as yes or no.
  // bbs_type matches its kinds in any case but keeps the case typed, and empty RBBS names between
  // commas are allowed.
  const Case cases[] = {
      {"wizard_name", "Merlin", "Merlin"},
      {"wizard_name", std::string(42, 'w'), std::string(42, 'w')},
      {"bulletin_enabled", "yes", "yes"},
      {"bulletin_enabled", "OFF", "no"},
      {"show_logins", "1", "yes"},
      {"hall_of_fame_enabled", "false", "no"},
      {"hall_of_fame_enabled", "On", "yes"},
      {"purge_days", "0", "0"},
      {"purge_days", "32767", "32767"},
      {"hall_of_fame_min_level", "0", "0"},
      {"gem_value", "2147483647", "2147483647"},
      {"gem_value", "1", "1"},
      {"bbs_type", "DOOR32", "DOOR32"},
      {"bbs_type", "pcBoard14", "pcBoard14"},
      {"bbs_type", "gap", "gap"},
      {"data_directory", "/srv/bbs/doors/tavrenoth/data", "/srv/bbs/doors/tavrenoth/data"},
      {"rbbs_file_names", "MSGS,USERS.DAT,TIMES.DEF", "MSGS,USERS.DAT,TIMES.DEF"},
      {"rbbs_file_names", "MESSAGES,,SECTIME", "MESSAGES,,SECTIME"},
      {"rbbs_file_names", "MESSAGES", "MESSAGES"},
      {"rbbs_file_names", "", ""},
  };
  for (const auto& c : cases) {
    ConfigRecord config = decode_config(test::record_bytes<ConfigRecord::kSize>(kGandorConfig));
    // nullopt means the value was accepted; the field's shown text from config_fields must then
    // equal the expected display.
    EXPECT_EQ(set_config_field(config, c.name, c.value), std::nullopt) << c.name << "=" << c.value;
    for (const auto& [name, shown] : config_fields(config)) {
      if (name == c.name) {
        EXPECT_EQ(shown, c.shown) << c.name << "=" << c.value;
      }
    }
  }
}

TEST(SetConfigField, RefusesBadValuesWithAMessageAndChangesNothing) {
  struct Case {
    const char* name;
    std::string value;
    std::string error;
  };
  // Numbers must be plain decimal digits with an optional minus sign: hex, spaces, a plus sign,
  // trailing letters and the empty string are all refused.
  const std::string short_range = "not a number from -32768 to 32767";
  const std::string kKinds =
      "GTPOWER, WWIV, GAP, QBBS, WILDCAT, PCBOARD14, PCBOARD, RBBS15, RBBS16, MONITOR, DOOR32 (in any letter case)";
  // Beyond parsing, purge_days must be 0 or more and gem_value 1 or more, and text is limited to
  // one under its field's width. Field names match only in their exact case, and a trailing comma
  // makes a fourth, empty RBBS name.
  const Case cases[] = {
      {"purge_days", "0x10", "purge_days: " + short_range},
      {"purge_days", "32768", "purge_days: " + short_range},
      {"purge_days", "-32769", "purge_days: " + short_range},
      {"purge_days", " 5", "purge_days: " + short_range},
      {"purge_days", "5days", "purge_days: " + short_range},
      {"purge_days", "+5", "purge_days: " + short_range},
      {"purge_days", "", "purge_days: " + short_range},
      {"purge_days", "-1", "purge_days: must be 0 or more (366 or more never purges)"},
      {"purge_days", "-32768", "purge_days: must be 0 or more (366 or more never purges)"},
      {"hall_of_fame_min_level", "-", "hall_of_fame_min_level: " + short_range},
      {"gem_value", "2147483648", "gem_value: not a number from -2147483648 to 2147483647"},
      {"gem_value", "0", "gem_value: must be 1 or more (the gold one gem is worth)"},
      {"gem_value", "-2147483648", "gem_value: must be 1 or more (the gold one gem is worth)"},
      {"bulletin_enabled", "maybe", "bulletin_enabled: not a flag (use 0/1, yes/no, on/off or true/false)"},
      {"show_logins", "", "show_logins: not a flag (use 0/1, yes/no, on/off or true/false)"},
      {"wizard_name", std::string(43, 'w'), "wizard_name: at most 42 characters"},
      {"bbs_type", "ABCDEFGHIJK", "bbs_type: at most 10 characters"},
      {"bbs_type", "SYNCHRONET", "bbs_type: 'SYNCHRONET' is none of the kinds " + kKinds},
      {"bbs_type", "", "bbs_type: '' is none of the kinds " + kKinds},
      {"bbs_type", "DOOR32 ", "bbs_type: 'DOOR32 ' is none of the kinds " + kKinds},
      {"data_directory", "", "data_directory: must name the directory of the data files"},
      {"drop_file_directory", "/bbs\n/node", "drop_file_directory: control characters are not allowed"},
      {"wizard_name", "Tab\tName", "wizard_name: control characters are not allowed"},
      {"rbbs_file_names", "A,B,C,D", "rbbs_file_names: at most three names"},
      {"rbbs_file_names", "A,B,C,",  "rbbs_file_names: at most three names"},
      {"rbbs_file_names", "LONGERNAME.DEF",
       "rbbs_file_names: 'LONGERNAME.DEF' is not an 8.3 file name of at most 12 characters"},
      {"rbbs_file_names", "MESSAGES,NINECHARS",
       "rbbs_file_names: 'NINECHARS' is not an 8.3 file name of at most 12 characters"},
      {"rbbs_file_names", "USERS.DATA", "rbbs_file_names: 'USERS.DATA' is not an 8.3 file name of at most 12 characters"},
      {"rbbs_file_names", "MY FILE", "rbbs_file_names: 'MY FILE' is not an 8.3 file name of at most 12 characters"},
      {"rbbs_file_names", "../USERS", "rbbs_file_names: '../USERS' is not an 8.3 file name of at most 12 characters"},
      {"nosuch", "1", "unknown field 'nosuch'"},
      {"Wizard_Name", "x", "unknown field 'Wizard_Name'"},
  };
  // Each case starts from a fresh copy of this record.
  const ConfigRecord original = decode_config(test::record_bytes<ConfigRecord::kSize>(kGandorConfig));
  for (const auto& c : cases) {
    ConfigRecord config = original;
    EXPECT_EQ(set_config_field(config, c.name, c.value), c.error) << c.name << "=" << c.value;
    // Comparing the encodings shows that a refused value leaves every byte of the record as it
    // was.
    EXPECT_EQ(encode_config(config), encode_config(original)) << c.name << "=" << c.value;
  }
}

// The settings' rules over a whole record: what is fatal, what only warns,
// and the file rules kept apart from the value rules.
TEST(CheckConfig, FindsEveryBrokenRuleOnceAndFilesOnlyWhenAsked) {
  // The temporary directory holds the data directory and is the base against which relative paths
  // are resolved.
  test::TempDir dir;
  std::filesystem::create_directory(dir / "data");
  // Besides the four fields set here, sound keeps ConfigRecord's defaults, and the "sound" case
  // below expects no finding from them.
  ConfigRecord sound;
  sound.purge_days = 30;
  sound.gem_value = 500;
  sound.data_directory = dir / "data";
  sound.bbs_type = "Door32";
  using F = ConfigFinding;
  const std::string kinds =
      "GTPOWER, WWIV, GAP, QBBS, WILDCAT, PCBOARD14, PCBOARD, RBBS15, RBBS16, MONITOR, DOOR32 (in any letter case)";
  // A path under the temporary directory that is never created.
  const std::string missing = dir / "nowhere";
  struct Case {
    const char* what;
    std::function<void(ConfigRecord&)> change;
    std::vector<F> values;           // the value rules alone
    std::vector<F> with_files;       // and the file rules
  };
  // The value rules need no files. A missing or relative data directory is found only by the file
  // rules, which resolve relative paths against the directory passed to check_config.
  const Case cases[] = {
      {"sound", [](ConfigRecord&) {}, {}, {}},
      {"negative purge days", [](ConfigRecord& c) { c.purge_days = -5; },
       {{"purge_days", true, "purge_days: must be 0 or more (366 or more never purges)"}}, {}},
      {"no purge days", [](ConfigRecord& c) { c.purge_days = 0; },
       {{"purge_days", false, "purge_days: 0 purges every character not played today"}}, {}},
      {"no gem value", [](ConfigRecord& c) { c.gem_value = 0; },
       {{"gem_value", true, "gem_value: must be 1 or more (the gold one gem is worth)"}}, {}},
      {"unknown kind", [](ConfigRecord& c) { c.bbs_type = "SYNCHRO"; },
       {{"bbs_type", true, "bbs_type: 'SYNCHRO' is none of the kinds " + kinds}}, {}},
      {"no data directory", [](ConfigRecord& c) { c.data_directory = ""; },
       {{"data_directory", true, "data_directory: must name the directory of the data files"}}, {}},
      {"missing data directory", [&](ConfigRecord& c) { c.data_directory = missing; }, {},
       {{"data_directory", true,
         "data_directory: " + missing + " is not a directory; make it with 'mkdir -m 700 " + missing +
             "', then run 'tavrenoth-setup " + dir.path() + "' to fill it"}}},
      {"relative data directory", [](ConfigRecord& c) { c.data_directory = "data"; }, {},
       {{"data_directory", false, "data_directory: 'data' is relative: the game must be started in " + dir.path()}}},
      {"relative and missing", [](ConfigRecord& c) { c.data_directory = "dat"; }, {},
       {{"data_directory", true,
         "data_directory: 'dat' (" + dir / "dat" + ") is not a directory; make it with 'mkdir -m 700 " + dir / "dat" +
             "', then run 'tavrenoth-setup " + dir.path() + "' to fill it"},
        {"data_directory", false, "data_directory: 'dat' is relative: the game must be started in " + dir.path()}}},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE labels each failure with the case name.
    SCOPED_TRACE(c.what);
    ConfigRecord config = sound;
    c.change(config);
    // Values mode must give only the value findings.
    EXPECT_EQ(check_config(config, ConfigChecks::Values, dir.path()), c.values);
    std::vector<F> all = c.values;
    all.insert(all.end(), c.with_files.begin(), c.with_files.end());
    // With files, the value findings come first and the file findings follow, each once; "dat"
    // gives the fatal missing-directory finding before the relative-path warning.
    EXPECT_EQ(check_config(config, ConfigChecks::ValuesAndFiles, dir.path()), all);
  }
}

TEST(BuildDataPaths, JoinsDirectoryAndNameWithASeparatorAlways) {
  DataFileTable plain;
  // Each table entry is the directory, then "/", then the data file's name.
  build_data_paths(plain, "/games/tav");
  EXPECT_EQ(plain[kMonsters], "/games/tav/MONSTERS");
  EXPECT_EQ(plain[kPlayers], "/games/tav/PLAYERS");

  // A directory that already ends in "/" gives "//", as the game always did.
  DataFileTable slashed;
  build_data_paths(slashed, "/games/tav/");
  EXPECT_EQ(slashed[kMonsters], "/games/tav//MONSTERS");
  EXPECT_EQ(slashed[kConfig], "/games/tav//TAVRECFG");
}

}  // namespace
}  // namespace tav
