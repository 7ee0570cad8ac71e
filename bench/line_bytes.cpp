// Bytes sent to a remote caller per command: a quiet keypad step, a rest and
// a full redraw (Ctrl-L). A whole door call runs in-process on a scripted
// line with a fixed seed and clock; each key's cost runs from the program's
// wait for that key to its wait for the next one.
//
//   line_bytes [--csv]
//
// Every key is checked on the caller's screen (libvterm) before it counts:
// a quiet step ends at the main prompt with the location moved on and the
// message rows empty; a rest the same without the move; a full redraw clears
// the screen and paints the main screen again. The caller cloaks first, so
// that no monster finds him (the cloak costs mana each turn, so the panel's
// mana changes with every key, as a rest's does); a key that met something is
// left out. The run fails when a kind has no clean key.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/drop_file.h"
#include "support/game_fixture.h"

using namespace tav;
using namespace tav::test;

namespace {

struct Mark {
  std::size_t bytes;     // sent so far when the program waited for the next key
  std::string location;  // row 0 then
  bool at_prompt;        // the cursor at the main prompt, rows 4 and 5 empty
  bool painted;          // the screen was cleared since the mark before
  std::string dump;
};

double median(std::vector<std::size_t> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : static_cast<double>(v[v.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  const bool csv = argc > 1 && std::strcmp(argv[1], "--csv") == 0;
  GameHarness h(ScriptedTerminal::Side::Remote);
  h.config.bbs_type = "GAP";
  h.write_config();
  write_bytes(h.dir / "NODES.BBS", "COM1\r\n");
  write_bytes(h.dir / "DOOR.SYS", door_sys(7200));
  CharacterRecord c = make_character("WALKER", 10);
  c.password = "PW";
  c.x = 500;
  c.y = 260;
  c.energy = c.max_energy = 200;
  c.gold = 50;
  c.magic_level = 20;  // may cloak: no monster finds a cloaked character
  c.mana = 20000;
  c.last_used = kFixtureDay;
  h.put_characters({c});

  VtermScreen screen(25, 80);
  std::size_t fed = 0;
  std::vector<Mark> marks;
  auto mark = [&] {
    const std::string_view out = h.term.remote_out;
    const std::string_view fresh = out.substr(fed);
    screen.feed(fresh);
    fed = out.size();
    marks.push_back({out.size(), screen.row(0),
                     screen.cursor_row() == 7 && screen.find(7, "]=>") > 0 && screen.row(4).empty() &&
                         screen.row(5).empty(),
                     fresh.find("\x1b[2J") != std::string_view::npos, screen.dump()});
  };
  h.term.keys("y").keys("y").keys("walker\r").keys("pw\r").keys("C").then(mark);
  // Rounds of five steps each way, two rests and a redraw.
  std::string play;
  for (int round = 0; round < 8; ++round) play += std::string(5, "8642"[round % 4]) + "  \x0c";
  for (char k : play) h.term.keys(std::string(1, k)).then(mark);
  h.run({"1"});

  if (marks.size() != play.size() + 1) {
    std::fprintf(stderr, "the call took %zu of the %zu keys at a prompt\n", marks.size() - 1, play.size());
    return 1;
  }
  std::map<std::string, std::vector<std::size_t>> kinds;
  int left_out = 0;
  for (std::size_t i = 0; i < play.size(); ++i) {
    const Mark& before = marks[i];
    const Mark& after = marks[i + 1];
    const std::size_t cost = after.bytes - before.bytes;
    const bool moved = after.location != before.location;
    const char k = play[i];
    if (k == '\x0c' && after.at_prompt && after.painted)
      kinds["full redraw"].push_back(cost);
    else if (k == ' ' && after.at_prompt && !after.painted && !moved)
      kinds["rest"].push_back(cost);
    else if (k != ' ' && k != '\x0c' && after.at_prompt && !after.painted && moved)
      kinds["quiet step"].push_back(cost);
    else
      ++left_out;
    if (std::getenv("BENCH_DEBUG"))
      std::fprintf(stderr, "key %zu '%c': %zu bytes, at prompt %d, painted %d, moved %d\n%s\n", i, k < 32 ? '^' : k,
                   cost, after.at_prompt, after.painted, moved, after.dump.c_str());
  }
  int failed = 0;
  for (const char* kind : {"quiet step", "rest", "full redraw"}) {
    const auto& v = kinds[kind];
    if (v.empty()) {
      std::fprintf(stderr, "no key was a clean %s\n", kind);
      ++failed;
      continue;
    }
    std::printf("%-12s %5.0f bytes (median of %zu keys, %zu to %zu)\n", kind, median(v), v.size(),
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    if (csv) {
      std::string name = kind;
      std::replace(name.begin(), name.end(), ' ', '_');
      std::printf("csv,line_bytes,%s,%.0f\n", name.c_str(), median(v));
    }
  }
  std::printf("keys left out (something happened): %d of %zu\n", left_out, play.size());
  if (failed) std::fprintf(stderr, "last screen:\n%s\n", marks.back().dump.c_str());
  return failed ? 1 : 0;
}
