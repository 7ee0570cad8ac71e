// A whole game in a temporary directory, driven by a script of keys with a
// fixed seed and a fixed clock.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "character/death.h"
#include "state/character_record.h"
#include "door/door.h"
#include "state/config.h"
#include "state/game.h"
#include "support/vterm_screen.h"

namespace tav::test {

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Makes `dir` the program's current directory for the life of the object
// (where the log goes before the data paths are known, where the MONITOR
// kind's files are read).
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::string old_;
};

void write_bytes(const std::string& path, std::string_view bytes);
std::string read_bytes(const std::string& path);

// A file's bytes from its records, each encoded to its fixed-size bytes.
template <typename Record, typename Bytes>
std::string file_bytes(const std::vector<Record>& records, Bytes (*encode)(const Record&)) {
  std::string bytes;
  for (const Record& r : records) {
    const Bytes b = encode(r);
    bytes.append(b.begin(), b.end());
  }
  return bytes;
}

// The whole records of a file in order, each decoded from its fixed-size
// bytes (a torn tail is left out; a missing file has none).
template <typename Record, typename Bytes>
std::vector<Record> read_records(const std::string& path, Record (*decode)(const Bytes&)) {
  std::string bytes = read_bytes(path);
  std::vector<Record> out;
  for (std::size_t at = 0; at + std::tuple_size_v<Bytes> <= bytes.size(); at += std::tuple_size_v<Bytes>) {
    Bytes b{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), b.size(), b.begin());
    out.push_back(decode(b));
  }
  return out;
}

// The harness's clock starts on Thursday 5 March 2026, 14:03:07 (UTC),
// day 63 of the year.
inline constexpr int kFixtureDay = 63;

// A character of the given name, level and type with everything else at zero.
CharacterRecord make_character(std::string name, int level = 1, int type = 2, std::string password = "SECRET");

// "" when the records are equal, else the byte offsets where they differ
// (the layout table of the character record names the fields).
std::string differences(const CharacterRecord& got, const CharacterRecord& want);

class GameHarness {
 public:
  explicit GameHarness(ScriptedTerminal::Side keys_from = ScriptedTerminal::Side::Local);

  TempDir dir;
  FakeClock clock;
  ScriptedTerminal term;
  Rng rng;
  Door door;
  Game game;
  ConfigRecord config;

  std::string data(std::string_view name) const { return dir / "data" + "/" + std::string(name); }
  void write_config();
  // A caller with an ANSI terminal who said yes to colour.
  void use_colour() {
    door.session.terminal_mode = 2;
    door.colour_enabled = true;
  }
  void put_characters(const std::vector<CharacterRecord>& records);
  std::vector<CharacterRecord> characters() const;
  // Writes the scoreboard file with these records.
  void put_scores(const std::vector<ScoreRecord>& records);
  // Runs the program with these arguments after the program path.
  int run(const std::vector<std::string>& args = {});
  // Opens the character file as start-up does (data paths built,
  // configuration copied in), for tests that call the game's parts directly.
  void open_character_file();
  // Other copies of the game play the characters in these slots: their
  // presence locks are held (by an open of the file of its own) until the
  // harness ends or `others_leave`.
  void others_play(const std::vector<int>& slots);
  // Every slot whose record on file has a status other than Off is played.
  void others_play_all_in_game();
  void others_leave();
  SharedFile others;
  // What the local console shows now.
  std::unique_ptr<VtermScreen> local_screen() const;
  // The local console as it stood just after `text` was shown for the nth
  // time (nullptr when it never was): for messages a later prompt wipes.
  std::unique_ptr<VtermScreen> local_screen_after(std::string_view text, int nth = 1) const;
  std::unique_ptr<VtermScreen> remote_screen() const;
  // The error log's text ("" when there is none).
  std::string error_log() const;
};

}  // namespace tav::test
