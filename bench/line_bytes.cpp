// Bytes sent to the caller per command on a slow line: a quiet keypad step,
// a rest, and a full redraw (Ctrl-L). Runs a whole game in-process on a
// scripted terminal with a fixed seed and clock and counts what each key
// costs, from the key to the next prompt.
//
//   line_bytes
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "state/character_record.h"
#include "door/door.h"
#include "door/terminal.h"
#include "state/config.h"
#include "state/game.h"
#include "session/startup.h"

namespace fs = std::filesystem;
using namespace tav;

namespace {

// Remembers how much had been sent each time a key was taken.
class CountingTerminal : public ScriptedTerminal {
 public:
  using ScriptedTerminal::ScriptedTerminal;
  LocalKey read_local_key() override {
    marks.push_back(local_out.size());
    return ScriptedTerminal::read_local_key();
  }
  std::vector<std::size_t> marks;
};

void write(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

}  // namespace

int main() {
  fs::path dir = fs::temp_directory_path() / "tavrenoth-line-bytes";
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  ConfigRecord config;
  config.data_directory = (dir / "data").string();
  config.purge_days = 30;
  ConfigBytes cb = encode_config(config);
  write(dir / "TAVRECFG", std::string(cb.begin(), cb.end()));
  write(dir / "data" / "MONSTERS", std::string(5000, '\0'));
  CharacterRecord c;
  c.name = "WALKER";
  c.password = "PW";
  c.level = 10;
  c.type = 2;
  c.x = 500;
  c.y = 260;
  c.energy = c.max_energy = 200;
  c.mana = 100;
  c.gold = 50;
  c.degenerations = 1;
  c.last_used = 63;
  CharacterBytes b = encode_character(c);
  write(dir / "data" / "CHARACS", std::string(b.begin(), b.end()));

  FakeClock clock;
  clock.set(2026, 3, 5, 14, 3, 7);
  CountingTerminal term(clock);
  Rng rng;
  Door door(term, clock);
  Game game(door, rng);
  std::string login = "john\ryywalker\rpw\r";
  // Steps north (the panel's location changes), rests, a redraw.
  std::string play = "88888     \x0c" "5";
  term.keys(login).keys(play);
  run_game(game, {(dir / "tavrenoth").string()});
  fs::remove_all(dir);

  // marks[i] is the output size when key i was taken; key i's cost runs to
  // the mark of key i + 1.
  std::size_t first = login.size();
  auto cost = [&](std::size_t i) { return term.marks[first + i + 1] - term.marks[first + i]; };
  std::printf("quiet keypad step:  %zu bytes (median of 4)\n", cost(2));
  std::printf("rest:               %zu bytes\n", cost(6));
  std::printf("full redraw ^L:     %zu bytes\n", cost(10));
  for (std::size_t i = 0; i + 1 < play.size(); ++i) std::printf("  key %zu '%c': %zu\n", i, play[i] < 32 ? '^' : play[i], cost(i));
  return 0;
}
