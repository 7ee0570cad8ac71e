// Upkeep without a caller. It runs the game's own rules (the purge with its
// locks, the bulletin writer) on a game state of its own, as a call started
// in the game directory would: the configuration is read from there and
// relative paths are taken from there. It is safe while nodes play: a
// character in play is never purged, and every file is replaced whole under
// its lock.
#include "maintain.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "admin/bulletins.h"
#include "character/character_file.h"
#include "door/account.h"
#include "door/clock.h"
#include "door/door.h"
#include "door/shared_file.h"
#include "door/terminal.h"
#include "state/config.h"
#include "state/game.h"

namespace fs = std::filesystem;

namespace tav::setup {

namespace {

constexpr int kFailure = 1;

int fail(const std::string& message) {
  std::cerr << "tavrenoth-setup: " << message << "\n";
  return kFailure;
}

// No caller and no console: what the rules would show goes nowhere, and a
// pause of the error path is only a short sleep.
class NoTerminal : public Terminal {
 public:
  void remote_write(std::string_view) override {}
  void local_write(std::string_view) override {}
  void flush() override {}
  bool local_key_waiting() override { return false; }
  LocalKey read_local_key() override { return {}; }
  bool remote_byte_waiting() override { return false; }
  int read_remote_byte() override { return 0; }
  bool carrier() override { return true; }
  void wait_input(std::int64_t timeout_ms) override { sleep_ms(timeout_ms); }
  void sleep_ms(std::int64_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<std::int64_t>(ms, 0, 10)));
  }
  bool has_status_row() override { return false; }
};

std::uintmax_t size_of(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// What the error log gained since it held `before` bytes: the reasons of
// whatever failed.
std::string log_since(const std::string& path, std::uintmax_t before) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  in.seekg(static_cast<std::streamoff>(before));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

}  // namespace

std::optional<ConfigRecord> read_game_configuration(const fs::path& dir, std::string& error) {
  const std::string path = (dir / "TAVRECFG").string();
  SharedFile f(path);
  if (shared_open(f, 0, true, false) != 0) {
    error = "cannot open " + path + "; is this a game directory?";
    return std::nullopt;
  }
  ConfigBytes bytes{};
  const std::size_t got = shared_read(f, bytes.data(), bytes.size());
  const std::int64_t size = shared_size(f);
  shared_close(f);
  if (got != bytes.size() || size != static_cast<std::int64_t>(bytes.size())) {
    error = path + " is not a whole configuration (" + std::to_string(ConfigRecord::kSize) + " bytes)";
    return std::nullopt;
  }
  ConfigRecord config = decode_config(bytes);
  if (config.data_directory.empty()) {
    error = path + " names no data directory";
    return std::nullopt;
  }
  return config;
}

fs::path data_directory_of(const fs::path& dir, const ConfigRecord& config) {
  fs::path data = config.data_directory;
  return data.is_relative() ? dir / data : data;
}

int maintain(const fs::path& dir) {
  // A job of another account (root's cron) would leave files the game's
  // account cannot replace.
  const std::optional<unsigned> owner = owner_of(dir.string());
  if (!owner) return fail("cannot find the game directory " + dir.string());
  if (*owner != this_account())
    return fail(dir.string() + " belongs to the account " + account_name(*owner) + ", but this runs as " +
                running_account() + ": run --maintain as " + account_name(*owner) +
                ", so that the files it writes stay the game's own");

  // A call is started in the game directory: relative paths are taken from it.
  std::error_code ec;
  fs::current_path(dir, ec);
  if (ec) return fail("cannot work in " + dir.string() + ": " + ec.message());
  std::string error;
  const std::optional<ConfigRecord> config = read_game_configuration(dir, error);
  if (!config) return fail(error);

  NoTerminal terminal;
  SystemClock clock;
  Door door(terminal, clock);
  door.time_scale = 1000;  // the error path's pauses: nobody is there to read them
  Rng rng;
  Game g(door, rng);
  g.call.config = *config;
  g.call.config_directory = dir.string() + "/";
  g.call.user_name = "tavrenoth-setup --maintain";
  build_data_paths(g.call.paths, config->data_directory);
  const std::string log_path = g.call.paths[kErrorLog];
  const std::uintmax_t log_before = size_of(log_path);
  auto failed = [&](const std::string& what) {
    std::string reason = log_since(log_path, log_before);
    return fail(what + (reason.empty() ? "" : "; the error log says:\n" + reason));
  };

  SharedFile& characters = g.files.character_file;
  characters.path = g.call.paths[kCharacters];
  if (shared_open(characters, kModeSharedWrite, true, false) != 0)
    return fail("cannot open the character file " + characters.path + "; run 'tavrenoth-setup " + dir.string() +
                "' first");

  std::vector<std::string> written;
  try {
    const std::vector<std::string> purged = purge_idle_characters(g);
    for (const std::string& name : purged)
      std::cout << "purged " << printable(name) << " (not played for more than " << config->purge_days
                << " days)\n";
    if (purged.empty()) std::cout << "purged nobody\n";
    written = write_score_files(g);
  } catch (const EndSession&) {
    return failed("the maintenance was stopped by an error");
  } catch (const ProgramExit&) {
    return failed("the maintenance was stopped by an error");
  }
  shared_close(characters);
  for (const std::string& path : written) std::cout << "wrote " << path << "\n";

  const std::size_t wanted = 1 + (config->bulletin_enabled ? 1 : 0) + (config->hall_of_fame_enabled ? 1 : 0);
  if (written.size() != wanted) return failed("not every file could be written");
  return 0;
}

}  // namespace tav::setup
