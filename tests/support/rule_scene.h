// A rule of the game played directly in a fresh game: the generator arranged
// for the draws a case lists, the caller's keys typed, and a check that the
// rule took exactly those draws and read every key.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/draws.h"
#include "support/game_fixture.h"

namespace tav::test {

struct RuleScene {
  GameHarness h;

  // Data paths built, the configuration copied in, colour on, and the play
  // clock at the fixed clock so that no age is counted.
  RuleScene() {
    build_data_paths(h.game.call.paths, h.config.data_directory);
    h.game.call.config = h.config;
    h.use_colour();
    h.game.play.play_clock = h.clock.epoch_seconds();
  }

  template <typename Rule>
  void play(const std::vector<Draw>& draws, std::string_view keys, Rule&& rule) {
    Arranged a = arrange(draws);
    h.rng.seed(a.seed);
    h.term.keys(keys);
    std::forward<Rule>(rule)();
    EXPECT_EQ(h.rng.state(), a.after) << "the draws taken differ from the draws listed";
    EXPECT_EQ(h.term.keys_left(), 0u) << "keys left unread";
  }
};

}  // namespace tav::test
