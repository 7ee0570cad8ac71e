// tavrenoth-setup: makes a directory ready for the game, and reads or changes
// its configuration record.
//
//   tavrenoth-setup DIR                          create what is missing
//   tavrenoth-setup DIR --set FIELD=VALUE ...    change configuration fields
//   tavrenoth-setup DIR --show                   list configuration fields
//   tavrenoth-setup DIR --check                  prove DIR fit for the game
//   tavrenoth-setup DIR --owner ACCOUNT          set DIR up for the BBS's account
//   tavrenoth-setup DIR --time-limits [FILE]     show or write the time limits
//   tavrenoth-setup DIR --maintain               purge idle characters, write the bulletins
//   tavrenoth-setup DIR --who [--json]           who plays where
//
// Setting up never overwrites a file: each is created only when missing, so
// running it again over a game in play is harmless. The data directory and
// the game's files in it are the game's account's alone (0700 and 0600: they
// hold the wizard's and every player's password); running setup again
// tightens looser modes and says so. Checking changes no file of the game:
// it makes and removes a probe file of its own in the data directory.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "admin/bulletins.h"
#include "admin/data_check.h"
#include "admin/scores_json.h"
#include "character/character_file.h"
#include "character/presence.h"
#include "combat/monster_table.h"
#include "door/door.h"
#include "door/lock_probe.h"
#include "door/rng.h"
#include "door/shared_file.h"
#include "maintain.h"
#include "monster_table_text.h"
#include "character/void_record.h"
#include "ownership.h"
#include "time_limits_option.h"
#include "state/config.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;
constexpr std::size_t kPathLimit = 42;  // the configuration's path fields hold 42 characters

const char* const kUsageText =
    "usage: tavrenoth-setup DIR                      make DIR a game directory\n"
    "       tavrenoth-setup DIR --set FIELD=VALUE... change configuration fields\n"
    "       tavrenoth-setup DIR --show               list configuration fields\n"
    "       tavrenoth-setup DIR --check              prove DIR fit for the game, changing nothing\n"
    "       tavrenoth-setup DIR --owner ACCOUNT      make DIR a game directory of ACCOUNT's (run as root)\n"
    "       tavrenoth-setup DIR --time-limits [FILE] show the time limits per security class, or write them\n"
    "       tavrenoth-setup DIR --maintain           purge idle characters, write the bulletins and scores\n"
    "       tavrenoth-setup DIR --who [--json]       list who plays where, one line per running copy\n";

int fail(const std::string& message) {
  std::cerr << "tavrenoth-setup: " << message << "\n";
  return kFailure;
}

// DIR as an absolute path without a trailing separator.
fs::path absolute_directory(const std::string& dir) {
  fs::path p = fs::absolute(dir).lexically_normal();
  if (p.has_parent_path() && p.filename().empty()) p = p.parent_path();
  return p;
}

std::string config_path(const fs::path& dir) { return (dir / "TAVRECFG").string(); }

// Reads the configuration as the game does: a short file leaves the rest zero.
std::optional<tav::ConfigRecord> read_config(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + " not found; run 'tavrenoth-setup DIR' first";
    return std::nullopt;
  }
  tav::ConfigBytes bytes{};
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  return tav::decode_config(bytes);
}

std::string as_text(const tav::ConfigBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The configuration of a new game directory. Paths must fit their fields.
std::optional<tav::ConfigRecord> default_config(const fs::path& dir) {
  std::string data = (dir / "data").string();
  if (data.size() > kPathLimit) {
    // A path the field cannot hold: the data directory is named relative to
    // the game directory, which the game must then be started in.
    data = "data";
    std::cout << "note: " << (dir / "data").string() << " does not fit the configuration's 42 characters;\n"
              << "      data_directory is 'data', so start the game from " << dir.string() << "\n";
  }
  tav::ConfigRecord c;
  // Read in "Contact the wizard <name> for further information." and "Check
  // with the wizard <name>" until the sysop sets a name.
  c.wizard_name = "of this BBS";
  c.bulletin_enabled = false;
  c.show_logins = false;
  c.hall_of_fame_enabled = false;
  // The bulletin files are off; their paths are filled in when they fit so
  // that switching them on is one --set.
  if (std::string p = (dir / "BULLETIN.TXT").string(); p.size() <= kPathLimit) c.bulletin_path = p;
  if (std::string p = (dir / "HALLFAME.TXT").string(); p.size() <= kPathLimit) c.hall_of_fame_path = p;
  c.hall_of_fame_min_level = 1;
  c.purge_days = 30;
  c.gem_value = 500;
  c.data_directory = data;
  c.bbs_type = "DOOR32";  // what today's BBS software writes
  c.drop_file_directory = dir.string();
  return c;
}

// A password of 12 characters from capitals and digits that cannot be
// mistaken for each other (no 0/O, 1/I/L), drawn from the system's entropy
// source without bias.
std::optional<std::string> random_password() {
  constexpr std::string_view kAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
  constexpr unsigned kLimit = 256 - 256 % kAlphabet.size();  // reject bytes that would favour some letters
  std::ifstream random("/dev/urandom", std::ios::binary);
  std::string password;
  while (random && password.size() < 12) {
    char byte = 0;
    random.read(&byte, 1);
    unsigned value = static_cast<unsigned char>(byte);
    if (random && value < kLimit) password += kAlphabet[value % kAlphabet.size()];
  }
  if (password.size() < 12) return std::nullopt;
  return password;
}

// Record 0 of the VOID file: the Holy Grail's first place, a random multiple
// of 1000 from −1,000,000 to 999,000 on each axis (x drawn first).
std::string grail_void_bytes() {
  auto now = std::chrono::steady_clock::now().time_since_epoch().count() ^
             std::chrono::system_clock::now().time_since_epoch().count();
  tav::Rng rng;
  rng.seed(static_cast<std::uint32_t>(now) ^ static_cast<std::uint32_t>(static_cast<std::uint64_t>(now) >> 32));
  tav::VoidRecord grail;
  grail.active = 1;
  grail.x = rng.draw_mod(2000) * 1000 - 1000000;
  grail.y = rng.draw_mod(2000) * 1000 - 1000000;
  auto bytes = tav::encode_void(grail);
  return std::string(bytes.begin(), bytes.end());
}

// A first test call: drop files of both of today's kinds for a sample caller,
// in a directory of their own, so that a real call never reads them.
constexpr std::string_view kSampleDirectory = "sample";

std::string crlf_lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view l : lines) text.append(l).append("\r\n");
  return text;
}

// DOOR32.SYS: telnet, no socket (standard I/O), 45 minutes, ANSI, node 1.
std::string sample_door32() {
  return crlf_lines({"2", "-1", "38400", "Sample BBS", "1", "Sample Caller", "Sample Caller", "100", "45", "1", "1"});
}

// DOOR.SYS in its 31-line form: 2700 seconds (45 minutes), colour.
std::string sample_door_sys() {
  return crlf_lines({"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "SAMPLE CALLER", "NOWHERE",
                     "000-000-0000", "000-000-0000", "", "100", "1", "01/01/26", "2700", "45", "GR", "23", "Y", "",
                     "1", "12/31/99", "1", "Y", "0", "0", "0", "8192"});
}

// The game's own files in the data directory: the data-file names and the
// lock files beside those that are replaced whole.
std::vector<std::string> game_file_names() {
  std::vector<std::string> names;
  for (const std::string& name : tav::DataFileTable{}.path) {
    names.push_back(name);
    names.push_back(name + ".LCK");
  }
  return names;
}

// The game program: beside this program (an installed pair), else where the
// build tree made it.
std::optional<fs::path> find_game_program() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = self.parent_path() / "tavrenoth";
    if (fs::is_regular_file(beside, ec)) return beside;
  }
#ifdef TAV_BUILT_GAME_PATH
  fs::path built = TAV_BUILT_GAME_PATH;
  if (fs::is_regular_file(built, ec)) return built;
#endif
  return std::nullopt;
}

// Creates the file with the given contents unless something is already there;
// reports which. `contents` is only asked for when the file is made.
// What it makes takes the game directory's owner (see take_owner_of).
class Creator {
 public:
  explicit Creator(fs::path dir) : dir_(std::move(dir)) {}

  // False when the file neither existed nor could be made.
  bool file(const fs::path& path, const std::function<std::optional<std::string>()>& contents) {
    const std::string p = path.string();
    if (tav::path_exists(p)) return kept(p);
    std::optional<std::string> bytes = contents();
    if (!bytes) return false;
    if (tav::create_file_if_missing(p, *bytes)) return created(path, p);
    if (tav::path_exists(p)) return kept(p);  // someone else made it just now
    error_ = "cannot create " + p;
    return false;
  }

  // A program under DIR: a symbolic link to `game`, or a copy.
  bool game_link(const fs::path& dir, const fs::path& game) {
    const fs::path link = dir / game.filename();
    std::error_code ec;
    if (fs::exists(fs::symlink_status(link, ec))) return kept(link.string());
    fs::create_symlink(game, link, ec);
    if (!ec) return created(link, link.string() + " -> " + game.string());
    // A file system without symbolic links gets a copy.
    fs::copy_file(game, link, ec);
    if (ec) {
      error_ = "cannot link or copy " + game.string() + " to " + link.string() + ": " + ec.message();
      return false;
    }
    return created(link, link.string() + " (a copy of " + game.string() + ")");
  }

  void set_error(std::string e) { error_ = std::move(e); }
  const std::string& error() const { return error_; }
  bool was_created(const fs::path& path) const {
    return std::find(created_.begin(), created_.end(), path.string()) != created_.end();
  }

 private:
  bool created(const fs::path& path, const std::string& what) {
    std::cout << "created " << what << "\n";
    setup::take_owner_of(dir_, path);
    created_.push_back(what);
    return true;
  }
  bool kept(const std::string& what) {
    std::cout << "kept    " << what << " (already there)\n";
    return true;
  }
  fs::path dir_;                      // the game directory
  std::vector<std::string> created_;  // paths made by this run, as reported
  std::string error_;                 // why the last step failed
};

int set_up(const fs::path& dir) {
  // The built-in monster table and the game program are checked before
  // anything is made. The configuration (written first, when missing: it
  // names the data directory) is then made before the data directory is
  // made or checked.
  tav::MonsterTable monsters;
  if (auto table_error = tav::parse_monster_table(kMonsterTableText, monsters)) {
    return fail("the built-in monster table is broken: " + *table_error);
  }
  std::optional<fs::path> game = find_game_program();
  if (!game) return fail("cannot find the tavrenoth program beside this one");

  // The configuration first: it names the data directory.
  const std::string cfg = config_path(dir);
  Creator creator(dir);
  tav::ConfigRecord config;
  std::string error;
  if (tav::path_exists(cfg)) {
    auto existing = read_config(cfg, error);
    if (!existing) return fail(error);
    config = *existing;
    if (config.data_directory.empty()) {
      return fail(cfg + " names no data_directory; set one with: tavrenoth-setup " + dir.string() +
                  " --set data_directory=PATH");
    }
  } else {
    auto fresh = default_config(dir);
    if (!fresh) return fail(error);
    config = *fresh;
  }

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) return fail("cannot make the directory " + dir.string());
  // Another account that could write in the game directory could replace
  // the door program's link or the configuration.
  if (!creator.file(cfg, [&] { return as_text(tav::encode_config(config)); })) return fail(creator.error());
  if (!setup::tighten(dir, setup::Access::Public) || !setup::tighten(cfg, setup::Access::Public))
    return fail("the game directory " + dir.string() + " must be writable by its owner alone");

  // A relative data directory is relative to the game directory, where the
  // game is started.
  const fs::path data = tav::setup::data_directory_of(dir, config);
  if (!fs::exists(data, ec)) {
    if (data.has_parent_path()) fs::create_directories(data.parent_path(), ec);
    fs::create_directory(data, ec);
    if (!ec) fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (!ec) setup::take_owner_of(dir, data);
  }
  if (ec || !fs::is_directory(data)) return fail("cannot make the data directory " + data.string());
  // Modes left looser by an earlier setup or by hand; the bulletin and the
  // Hall of Fame stay readable, for the BBS shows them to callers.
  bool tight = setup::tighten(data, setup::Access::Private);
  for (const std::string& name : game_file_names()) {
    const fs::path file = data / name;
    if (file == fs::path(config.bulletin_path) || file == fs::path(config.hall_of_fame_path)) continue;
    tight = setup::tighten(file, setup::Access::Private) && tight;
  }
  if (!tight) return fail("the data directory " + data.string() + " must be readable by the game's account alone");

  std::optional<std::string> new_password;
  auto fixed = [](std::string text) { return [text] { return std::optional<std::string>(text); }; };
  const std::uint8_t empty_pool[4] = {0, 0, 0, 0};
  auto monster_bytes = tav::encode_monster_file(monsters);
  bool ok = creator.file(data / "CHARACS", fixed("")) &&
            creator.file(data / "MONSTERS", fixed(std::string(monster_bytes.begin(), monster_bytes.end()))) &&
            creator.file(data / "VOID", [] { return std::optional<std::string>(grail_void_bytes()); }) &&
            creator.file(data / "GOLD", fixed(std::string(std::begin(empty_pool), std::end(empty_pool)))) &&
            creator.file(data / "MESS", fixed("")) &&
            creator.file(data / "MOTD", fixed("Welcome to the realm of Tavrenoth!\n")) &&
            creator.file(data / "WIZPASS", [&]() -> std::optional<std::string> {
              new_password = random_password();
              if (!new_password) creator.set_error("cannot read random bytes from /dev/urandom");
              return new_password ? std::optional<std::string>(*new_password + "\n") : std::nullopt;
            });
  // Shown even when a later step fails: the file keeps it, and setup shows it only now.
  if (new_password && creator.was_created(data / "WIZPASS")) {
    std::cout << "Wizard password: " << *new_password << " (stored in " << (data / "WIZPASS").string()
              << "; setup shows it only this once)\n";
  }
  if (!ok || !creator.game_link(dir, *game)) return fail(creator.error());
  // The sysop's console client, built beside this program.
  std::error_code self_ec;
  fs::path sysop = fs::read_symlink("/proc/self/exe", self_ec).parent_path() / "tavrenoth-sysop";
  if (!self_ec && fs::is_regular_file(sysop, self_ec) && !creator.game_link(dir, sysop)) return fail(creator.error());
  // This program too, so that the directory holds everything its sysop runs.
  fs::path self = fs::read_symlink("/proc/self/exe", self_ec);
  if (!self_ec && fs::is_regular_file(self, self_ec) && !creator.game_link(dir, self)) return fail(creator.error());
  // Drop files for a first test call (see the README).
  const fs::path sample = dir / kSampleDirectory;
  if (fs::create_directory(sample, ec)) setup::take_owner_of(dir, sample);
  if (!fs::is_directory(sample, ec) || !creator.file(sample / "DOOR32.SYS", fixed(sample_door32())) ||
      !creator.file(sample / "DOOR.SYS", fixed(sample_door_sys())))
    return fail(creator.error().empty() ? "cannot make " + sample.string() : creator.error());
  // Copies of the programs (where links could not be made) and the sample.
  bool public_tight = true;
  for (const fs::path& p : {sample, sample / "DOOR32.SYS", sample / "DOOR.SYS", dir / "tavrenoth",
                            dir / "tavrenoth-sysop", dir / "tavrenoth-setup"})
    public_tight = setup::tighten(p, setup::Access::Public) && public_tight;
  if (!public_tight) return fail("the game directory " + dir.string() + " must be writable by its owner alone");
  std::cout << dir.string() << " is ready.\n";
  return 0;
}

int set_fields(const fs::path& dir, const std::vector<std::string>& assignments) {
  if (assignments.empty()) return fail("--set needs at least one FIELD=VALUE");
  const std::string cfg = config_path(dir);
  std::string error;
  auto config = read_config(cfg, error);
  if (!config) return fail(error);

  // Every assignment is checked before anything is written.
  std::vector<std::string> names;
  std::vector<std::string> errors;
  for (const auto& assignment : assignments) {
    std::size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) {
      errors.push_back("expected FIELD=VALUE, got '" + assignment + "'");
      continue;
    }
    names.push_back(assignment.substr(0, eq));
    if (auto e = tav::set_config_field(*config, names.back(), std::string_view(assignment).substr(eq + 1))) {
      errors.push_back(*e);
    }
  }
  // The settings' rules that need the file system, and their warnings, for
  // the fields given (the values alone were checked as they were set).
  std::vector<std::string> warnings;
  if (errors.empty()) {
    for (const tav::ConfigFinding& f : tav::check_config(*config, tav::ConfigChecks::ValuesAndFiles, dir.string())) {
      if (std::find(names.begin(), names.end(), f.field) == names.end()) continue;
      (f.fatal ? errors : warnings).push_back(f.message);
    }
  }
  if (!errors.empty()) {
    for (const auto& e : errors) std::cerr << "tavrenoth-setup: " << e << "\n";
    std::cerr << "tavrenoth-setup: nothing changed in " << cfg << "\n";
    return kFailure;
  }
  if (!tav::replace_file(cfg, as_text(tav::encode_config(*config)), cfg + ".LCK")) {
    return fail("cannot write " + cfg);
  }
  setup::take_owner_of(dir, cfg);
  setup::take_owner_of(dir, cfg + ".LCK");
  for (const auto& w : warnings) std::cerr << "tavrenoth-setup: warning: " << w << "\n";
  for (const auto& [name, value] : tav::config_fields(*config)) {
    if (std::find(names.begin(), names.end(), name) != names.end()) std::cout << name << "=" << value << "\n";
  }
  std::cout << "updated " << cfg << "\n";
  return 0;
}

int show_fields(const fs::path& dir) {
  std::string error;
  auto config = read_config(config_path(dir), error);
  if (!config) return fail(error);
  // A hand-edited configuration may hold any byte: the terminal gets text.
  for (const auto& [name, value] : tav::config_fields(*config))
    std::cout << name << "=" << tav::printable(value) << "\n";
  return 0;
}

// Proves a game directory fit before the game uses it: its file system
// honours the game's locks between two processes (and, by its mount options,
// between machines), and its configuration and data files hold nothing the
// game could not have written. Changes no file of the game.
int check(const fs::path& dir) {
  std::vector<std::string> unfit;  // why not, one reason a line
  const std::string cfg = config_path(dir);
  std::cout << "Checking " << dir.string() << "\n";
  std::string error;
  auto config = read_config(cfg, error);
  if (!config) return fail(error);
  for (const tav::DataFinding& f : tav::check_config_file(cfg)) unfit.push_back(tav::finding_text(f));
  // The settings' warnings (their fatal rules are findings above).
  for (const tav::ConfigFinding& f : tav::check_config(*config, tav::ConfigChecks::ValuesAndFiles, dir.string()))
    if (!f.fatal) std::cout << "warning: " << tav::printable(f.message) << "\n";

  const fs::path data = tav::setup::data_directory_of(dir, *config);
  std::error_code ec;
  if (config->data_directory.empty() || !fs::is_directory(data, ec)) {
    // Nothing more can be proved without the data directory.
    std::cerr << "tavrenoth-setup: " << dir.string() << " is not fit for the game:\n";
    for (const auto& reason : unfit) std::cerr << "  " << reason << "\n";
    return kFailure;
  }
  std::cout << "Data directory " << tav::printable(data.string()) << "\n";

  if (auto mount = tav::mount_of(data.string())) {
    std::cout << "File system: " << mount->type << " on " << mount->mount_point << " (" << mount->source << ")"
              << (tav::is_network_mount(*mount) ? ", shared over the network: run this check on every machine that "
                                                  "shares it"
                                                : ", local to this machine")
              << "\n";
    if (std::string problem = tav::mount_lock_problem(*mount); !problem.empty()) unfit.push_back(problem);
  }

  const tav::LockPlaces places{static_cast<std::int64_t>(tav::CharacterRecord::kSize), tav::kCharacterDataBytes,
                               tav::kDenyWriteMarker, tav::presence_offset(0)};
  const tav::LockProbe probe = tav::probe_locks(data.string(), places, tav::probe_fault_for_tests());
  std::cout << "Locks between two processes:\n";
  for (const auto& line : probe.passed) std::cout << "  ok: " << line << "\n";
  if (!probe.fit) {
    std::cout << "  FAILED: " << probe.problem << "\n";
    unfit.push_back(probe.problem);
  }

  const std::vector<tav::DataFinding> findings = tav::check_data_files(data.string());
  std::cout << "Data files: " << (findings.empty() ? "sound" : std::to_string(findings.size()) + " findings") << "\n";
  for (const tav::DataFinding& f : findings) {
    std::cout << "  " << tav::finding_text(f) << "\n";
    unfit.push_back(tav::finding_text(f));
  }

  // Root checks for the account the game runs as, the owner of the game
  // directory (tavrenoth-setup DIR --owner ACCOUNT).
  if (setup::running_as_root()) {
    if (std::optional<setup::Account> owner = setup::owner_of(dir)) {
      std::cout << "Owner of " << dir.string() << ": " << owner->name << "\n";
      if (owner->uid == 0) {
        std::cout << "warning: a BBS running as another account cannot use a game directory of root's; give it "
                     "with 'tavrenoth-setup "
                  << dir.string() << " --owner ACCOUNT'\n";
      } else {
        std::vector<fs::path> writable = {data};
        auto bulletin_directory = [&](const std::string& path) {
          fs::path p = path;
          if (p.is_relative()) p = dir / p;  // the game takes them from beside TAVRECFG
          writable.push_back(p.parent_path());
        };
        if (config->bulletin_enabled) bulletin_directory(config->bulletin_path);
        if (config->hall_of_fame_enabled) bulletin_directory(config->hall_of_fame_path);
        // The game's files in the data directory that are there (a file the
        // game makes later is made by the account itself); it only reads the
        // sysop's own.
        std::vector<fs::path> readable = {fs::path(cfg)};
        std::vector<fs::path> updated;
        const tav::DataFileTable names;
        for (const std::string& name : game_file_names()) {
          if (!fs::is_regular_file(fs::symlink_status(data / name, ec))) continue;
          const bool read_only = name == names[tav::kMotd] || name == names[tav::kWizPass] ||
                                 name == names[tav::kEnemy] || name == names[tav::kTimeDefinitions];
          (read_only ? readable : updated).push_back(data / name);
        }
        for (const std::string& problem : setup::access_problems(*owner, readable, updated, writable)) {
          std::cout << "  FAILED: " << problem << "\n";
          unfit.push_back(problem);
        }
      }
    }
  }

  if (unfit.empty()) {
    std::cout << dir.string() << " is fit for the game.\n";
    return 0;
  }
  std::cerr << "tavrenoth-setup: " << dir.string() << " is not fit for the game:\n";
  for (const auto& reason : unfit) std::cerr << "  " << reason << "\n";
  return kFailure;
}

// The time limits live in the data directory.
int time_limits(const fs::path& dir, const std::string& file) {
  std::string error;
  auto config = read_config(config_path(dir), error);
  if (!config) return fail(error);
  const fs::path data = tav::setup::data_directory_of(dir, *config);
  std::error_code ec;
  if (config->data_directory.empty() || !fs::is_directory(data, ec))
    return fail("the data directory " + data.string() + " is missing; run 'tavrenoth-setup " + dir.string() +
                "' first");
  return setup::time_limits(dir, data, file);
}

// What setup and the game keep in the data directory: the data files, their
// locks, the locks of the bulletins and scores.json, and the nodes' console
// sockets and their locks. Nothing else there is the game's to give away.
std::vector<fs::path> game_paths_in_data(const fs::path& data) {
  std::vector<fs::path> paths{data};
  for (const std::string& name : game_file_names()) paths.push_back(data / name);
  for (std::string_view lock : {tav::kScoresLock, tav::kBulletinLock, tav::kHallOfFameLock})
    paths.push_back(data / lock);
  std::error_code ec;
  for (fs::directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with("SYSOP") || name.size() <= 9) continue;
    const std::string_view number = std::string_view(name).substr(5, name.size() - 9);
    const std::string_view kind = std::string_view(name).substr(name.size() - 4);
    if ((kind == ".SCK" || kind == ".LCK") && number.find_first_not_of("0123456789") == std::string_view::npos)
      paths.push_back(it->path());
  }
  return paths;
}

// Sets the directory up, then gives what setup and the game keep there (and
// in the data directory, wherever it lies) to the account the BBS runs the
// game as. Nothing else in either directory changes hands: DIR may be a home
// directory, the data directory a shared one.
int give_to(const fs::path& dir, const std::string& name) {
  const std::optional<setup::Account> account = setup::find_account(name);
  if (!account) return fail("there is no account '" + name + "' on this machine");
  if (const int made = set_up(dir); made != 0) return made;
  std::string error;
  auto config = read_config(config_path(dir), error);
  if (!config) return fail(error);
  const fs::path sample = dir / kSampleDirectory;
  std::vector<fs::path> paths{dir,
                              config_path(dir),
                              config_path(dir) + ".LCK",
                              dir / "TAVREERR",
                              dir / "tavrenoth",
                              dir / "tavrenoth-sysop",
                              dir / "tavrenoth-setup",
                              sample,
                              sample / "DOOR32.SYS",
                              sample / "DOOR.SYS"};
  const fs::path data = tav::setup::data_directory_of(dir, *config);
  for (const fs::path& p : game_paths_in_data(data)) paths.push_back(p);
  if (!setup::give_paths(paths, *account, error)) return fail(error);
  std::cout << "gave " << dir.string() << " and the game's files in it to " << account->name << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setup::narrow_umask();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0].empty() || args[0].starts_with("-")) {
    std::cerr << kUsageText;
    return kUsage;
  }
  const fs::path dir = absolute_directory(args[0]);
  if (args.size() == 1) return set_up(dir);
  if (args[1] == "--show" && args.size() == 2) return show_fields(dir);
  if (args[1] == "--check" && args.size() == 2) return check(dir);
  if (args[1] == "--owner" && args.size() == 3) return give_to(dir, args[2]);
  if (args[1] == "--time-limits" && args.size() <= 3) return time_limits(dir, args.size() == 3 ? args[2] : "");
  if (args[1] == "--maintain" && args.size() == 2) return tav::setup::maintain(dir);
  if (args[1] == "--who" && (args.size() == 2 || (args.size() == 3 && args[2] == "--json")))
    return tav::setup::who(dir, args.size() == 3);
  if (args[1] == "--set") return set_fields(dir, std::vector<std::string>(args.begin() + 2, args.end()));
  std::cerr << kUsageText;
  return kUsage;
}
