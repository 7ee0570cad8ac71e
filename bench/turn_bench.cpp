// The cost of one quiet turn's rules and file work, in-process, with 10 and
// with 180 characters on file (the file's limit), all of them in play on
// other nodes: the scan after the key, the turn start (effects sent, voids,
// the scan) and the write of the record.
//
//   turn_bench [--benchmark_format=csv]
#include <benchmark/benchmark.h>

#include "character/character_file.h"
#include "session/main_loop.h"
#include "support/game_fixture.h"

namespace {

using namespace tav;
using namespace tav::test;

void quiet_turn(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  GameHarness h;
  std::vector<CharacterRecord> all;
  for (int i = 0; i < count; ++i) {
    CharacterRecord c = make_character("PLAYER" + std::to_string(i), 5);
    c.x = 100 + i;  // nobody stands on another's place
    c.y = 40;
    c.energy = c.max_energy = 100;
    c.status = kStatusInGame;
    c.last_used = kFixtureDay;
    all.push_back(c);
  }
  h.put_characters(all);
  h.open_character_file();
  std::vector<int> others;
  for (int i = 1; i < count; ++i) others.push_back(i);
  h.others_play(others);
  Game& g = h.game;
  g.play.character_index = 0;
  g.play.record = all[0];
  CharacterRecord& r = g.play.record;

  std::int64_t written = 0;
  for (auto _ : state) {
    scan_other_players(g, r, true);
    g.screen.message_shown = true;  // no chance meeting: the quiet turn
    g.play.record_changed = true;   // a step changes the record
    const std::uint64_t writes = g.files.character_file.writes;
    turn_start(g, r);
    written += static_cast<std::int64_t>(g.files.character_file.writes - writes);
    h.term.local_out.clear();
    h.term.remote_out.clear();
  }
  // It measured what it names: every turn saw the others in play and wrote
  // the record once.
  if (g.play.active_players != count || written != static_cast<std::int64_t>(state.iterations()))
    state.SkipWithError("the turns were not the quiet turns of a full board");
  state.counters["characters"] = count;
}
BENCHMARK(quiet_turn)->Arg(10)->Arg(180)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
