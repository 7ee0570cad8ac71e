/*
 * Helpers for the game tests. TempDir and InDirectory tie a scratch directory and the working
 * directory to object lifetimes. GameHarness builds a game over a fake clock, a scripted terminal
 * and its own Rng, and writes a configuration, an empty character file and a monster file into a
 * fresh directory. Tests then place records, run the program or open the character file directly,
 * and read back the files and the local or remote screen. others_play takes presence locks through
 * a second handle on the character file, so the game sees those slots as played by another copy.
 */
#include "support/game_fixture.h"

#include "character/presence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "session/startup.h"

namespace tav::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so the template must be a writable string; it returns null
  // on failure.
  std::string tmpl = (fs::temp_directory_path() / "tavrenoth-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

// The old directory is saved before the change, so the destructor can restore it.
InDirectory::InDirectory(const std::string& dir) : old_(fs::current_path().string()) { fs::current_path(dir); }
InDirectory::~InDirectory() { fs::current_path(old_); }

void write_bytes(const std::string& path, std::string_view bytes) {
  // trunc makes an existing file hold only these bytes; binary keeps line ends as they are.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  // A missing file gives an empty string, because nothing can be read from it.
  ss << in.rdbuf();
  return ss.str();
}

CharacterRecord make_character(std::string name, int level, int type, std::string password) {
  CharacterRecord r;
  r.name = std::move(name);
  r.password = std::move(password);
  r.login = "SOMEONE";
  r.level = static_cast<std::uint16_t>(level);
  r.type = static_cast<std::int16_t>(type);
  // Experience grows with level, for example level 3 gives 3000.0.
  r.experience = level * 1000.0;
  r.degenerations = 1;
  r.last_used = kFixtureDay;  // played today, so the start-up purge keeps it
  return r;
}

std::string differences(const CharacterRecord& got, const CharacterRecord& want) {
  // Both records are encoded to the same fixed size, so the offsets line up one to one. If offsets
  // 0 and 5 differ, the result is "record differs at bytes 0 5".
  CharacterBytes a = encode_character(got), b = encode_character(want);
  std::string out;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) out += " " + std::to_string(i);
  return out.empty() ? "" : "record differs at bytes" + out;
}

// The members are built in the order they are declared, so clock and term exist before door uses
// them, and door and rng exist before game.
GameHarness::GameHarness(ScriptedTerminal::Side keys_from)
    : term(clock, keys_from), door(term, clock), game(door, rng) {
  // Matches kFixtureDay, day 63, so records made by make_character count as played today.
  clock.set(2026, 3, 5, 14, 3, 7);
  fs::create_directories(dir / "data");
  config.wizard_name = "MERLIN";
  config.data_directory = dir / "data";
  config.drop_file_directory = dir.path();
  config.purge_days = 30;
  config.gem_value = 500;
  // The file holds the configuration as it stands now; a test that changes config afterwards must
  // call write_config again.
  write_config();
  write_bytes(data("CHARACS"), "");
  // Five thousand zero bytes, written as a std::string because a plain char pointer would stop at
  // the first NUL.
  write_bytes(data("MONSTERS"), std::string(5000, '\0'));
  // The Holy Grail far out, where no test walks unless it means to.
  write_bytes(data("VOID"), std::string("\x01\xC0\xBD\xF0\xFF\xC0\xBD\xF0\xFF", 9));  // (-1000000, -1000000)
}

void GameHarness::write_config() {
  ConfigBytes b = encode_config(config);
  write_bytes(dir / "TAVRECFG", std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

void GameHarness::put_characters(const std::vector<CharacterRecord>& records) {
  // The records are written back to back, each at its encoded size.
  write_bytes(data("CHARACS"), file_bytes(records, encode_character));
}

void GameHarness::put_scores(const std::vector<ScoreRecord>& records) {
  std::string bytes;
  for (const auto& r : records) {
    ScoreBytes b = encode_score(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  write_bytes(data("SCOREBD"), bytes);
}

std::vector<CharacterRecord> GameHarness::characters() const { return read_records(data("CHARACS"), decode_character); }

int GameHarness::run(const std::vector<std::string>& args) {
  // The first argument is a program path inside the temporary directory, followed by the test's
  // arguments.
  std::vector<std::string> argv = {dir / "tavrenoth"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_game(game, argv);
}

std::unique_ptr<VtermScreen> GameHarness::local_screen() const {
  auto s = std::make_unique<VtermScreen>(25, 80);
  s->feed(term.local_out);
  return s;
}

void GameHarness::open_character_file() {
  // The configuration is copied and the paths built before the character path is read from them,
  // so the order of these steps matters.
  game.call.config = config;
  build_data_paths(game.call.paths, config.data_directory);
  game.files.character_file.path = game.call.paths[kCharacters];
  if (shared_open(game.files.character_file, kModeSharedWrite, true, false) != 0)
    throw std::runtime_error("cannot open " + game.files.character_file.path);
}

void GameHarness::others_play(const std::vector<int>& slots) {
  // The second handle is opened once and reused, so locks taken by later calls add to those
  // already held.
  if (!others.is_open()) {
    others.path = dir / "data" + "/CHARACS";
    if (shared_open(others, kModeSharedWrite, true, false) != 0) throw std::runtime_error("cannot open " + others.path);
  }
  for (int slot : slots)
    if (!try_lock_byte(others, presence_offset(slot))) throw std::runtime_error("slot already played");
}

void GameHarness::others_play_all_in_game() {
  std::vector<int> slots;
  const std::vector<CharacterRecord> all = characters();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].status != kStatusOff) slots.push_back(static_cast<int>(i));
  others_play(slots);
}

void GameHarness::others_leave() { shared_close(others); }

std::unique_ptr<VtermScreen> GameHarness::local_screen_after(std::string_view text, int nth) const {
  std::size_t at = std::string::npos, from = 0;
  // Each search starts one byte past the previous match. For nth = 2 with the first match at 10,
  // the second search starts at 11; if any search fails the result is nullptr.
  for (int i = 0; i < nth; ++i, from = at + 1)
    if ((at = term.local_out.find(text, from)) == std::string::npos) return nullptr;
  auto s = std::make_unique<VtermScreen>(25, 80);
  // Only the output up to the end of that occurrence is fed, so later prompts cannot wipe it.
  s->feed(std::string_view(term.local_out).substr(0, at + text.size()));
  return s;
}

std::unique_ptr<VtermScreen> GameHarness::remote_screen() const {
  // The remote screen has 24 rows; the local console has 25.
  auto s = std::make_unique<VtermScreen>(24, 80);
  s->feed(term.remote_out);
  return s;
}

// The log is read from the data directory, where it goes once the data paths are built.
std::string GameHarness::error_log() const { return read_bytes(data("TAVREERR")); }

}  // namespace tav::test
