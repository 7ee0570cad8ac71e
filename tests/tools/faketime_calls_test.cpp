// Real door processes whose machine clock is set during the call, through
// libfaketime (its clock file is rewritten while the game runs; the
// monotonic clock stays real, as on a machine whose clock is set). Only in
// the normal build: libfaketime is never preloaded into a sanitizer build.
#include <glob.h>

#include <gtest/gtest.h>

#include <string>

#include "admin/login_records.h"
#include "state/character_record.h"
#include "state/login_record.h"
#include "support/game_fixture.h"
#include "support/nodes.h"
#include "support/printers.h"

namespace tav {
namespace {

using test::Node;
using test::read_bytes;
using test::write_bytes;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

std::string libfaketime() {
  glob_t found{};
  std::string path;
  if (glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
    path = found.gl_pathv[0];
  globfree(&found);
  return path;
}

constexpr std::int32_t hms(int h, int m, int s) { return h * 3600 + m * 60 + s; }

class FaketimeCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kSanitizerBuild) GTEST_SKIP() << "libfaketime is not preloaded into a sanitizer build";
    library = libfaketime();
    if (library.empty()) GTEST_SKIP() << "libfaketime is not installed";
    test::make_node_game(game, 3);
    // An hour a day for everyone; ANN SMITH has 49.5 minutes of it used.
    TimeDefinitions t;
    t.periods[0].call_minutes.fill(600);
    t.daily_minutes.fill(60);
    TimeDefinitionBytes tb = encode_time_definitions(t);
    write_bytes(game + "/data/TAVRTIME", std::string(tb.begin(), tb.end()));
    LoginRecord ann = new_login_record("ANN SMITH");
    ann.last_date = "Mar  5 2026";
    ann.last_time = hms(20, 0, 0);
    ann.time_today = 2970;
    ann.games_today = 2;
    LoginBytes lb = encode_login(ann);
    write_bytes(game + "/data/PLAYERS", std::string(lb.begin(), lb.end()));
    CharacterRecord thorin = test::make_character("THORIN", 3);
    thorin.password = "PW";
    thorin.energy = thorin.max_energy = 100;
    thorin.last_used = 63;  // 5 March
    CharacterBytes cb = encode_character(thorin);
    write_bytes(game + "/data/CHARACS", std::string(cb.begin(), cb.end()));
  }

  void set_clock(const std::string& when) { write_bytes(clock_file, "@" + when + "\n"); }

  // A node whose machine clock is the clock file's.
  std::unique_ptr<Node> node(int number) {
    return std::make_unique<Node>(
        game, number, "./tavrenoth",
        std::vector<std::string>{"LD_PRELOAD=" + library, "FAKETIME_TIMESTAMP_FILE=" + clock_file,
                                 "FAKETIME_NO_CACHE=1", "DONT_FAKE_MONOTONIC=1", "TZ=UTC", "TAVRENOTH_SEED=1",
                                 "TAVRENOTH_TIME_SCALE=100"});
  }

  // Enters THORIN; the minutes the first prompt grants.
  std::string enter(Node& n) {
    EXPECT_TRUE(n.expect("Do you want color?")) << n.seen();
    n.type("n");
    n.enter("thorin", "pw");
    EXPECT_TRUE(n.reach_prompt()) << n.seen();
    auto s = n.screen();
    for (int row = 0; row < 24; ++row)
      if (std::size_t at = s->row(row).find("]=>"); at != std::string::npos)
        return s->row(row).substr(0, at + 3);
    return "no prompt";
  }

  LoginRecord login() const {
    const std::string bytes = read_bytes(game + "/data/PLAYERS");
    EXPECT_EQ(bytes.size(), LoginRecord::kSize);
    LoginBytes b{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), b.size()), b.begin());
    return decode_login(b);
  }

  test::TempDir tmp;
  std::string game = tmp / "game";
  std::string clock_file = tmp / "clock";
  std::string library;
};

TEST_F(FaketimeCalls, MidnightAndClockStepsDuringCalls) {
  // 23:59 with 10½ minutes of the day left; the clock is set forward over
  // midnight to 00:20 during the call. The caller plays on (his time is the
  // call's own) and the game counts as the new day's first.
  set_clock("2026-03-05 23:59:00");
  {
    auto n = node(1);
    EXPECT_EQ(enter(*n), "[10]=>");
    set_clock("2026-03-06 00:20:00");
    n->type("8");
    ASSERT_TRUE(n->reach_prompt()) << n->seen();
    EXPECT_EQ(n->quit(), 0) << n->seen();
  }
  LoginRecord after = login();
  EXPECT_EQ(after.last_date, "Mar  6 2026");
  EXPECT_EQ(after.games_today, 1);
  EXPECT_LT(after.time_today, 60) << "seconds really played";
  EXPECT_GE(after.last_time, hms(0, 20, 0));
  EXPECT_LT(after.last_time, hms(0, 21, 0));
  const std::int32_t first = after.time_today;

  // 00:25, the clock set back ten minutes during the call: the day's count
  // gets the seconds played, not a day.
  set_clock("2026-03-06 00:25:00");
  {
    auto n = node(2);
    EXPECT_NE(enter(*n), "no prompt");
    set_clock("2026-03-06 00:15:00");
    n->type("8");
    ASSERT_TRUE(n->reach_prompt()) << n->seen();
    EXPECT_EQ(n->quit(), 0) << n->seen();
  }
  after = login();
  EXPECT_EQ(after.last_date, "Mar  6 2026");
  EXPECT_EQ(after.games_today, 2);
  EXPECT_LT(after.time_today - first, 60) << after.time_today;
  EXPECT_GE(after.last_time, hms(0, 15, 0));
  EXPECT_LT(after.last_time, hms(0, 16, 0));

  // So the next call is admitted with nearly the whole hour.
  set_clock("2026-03-06 00:40:00");
  {
    auto n = node(3);
    const std::string prompt = enter(*n);
    EXPECT_TRUE(prompt == "[45]=>" || prompt == "[44]=>") << prompt;
    EXPECT_EQ(n->quit(), 0) << n->seen();
  }
  EXPECT_EQ(read_bytes(game + "/data/TAVREERR").find("I/O ERROR"), std::string::npos)
      << read_bytes(game + "/data/TAVREERR");
}

}  // namespace
}  // namespace tav
