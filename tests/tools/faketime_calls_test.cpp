// Real door processes whose machine clock is set during the call, through
// libfaketime (its clock file is rewritten while the game runs; the
// monotonic clock stays real, as on a machine whose clock is set). Only in
// the normal build: libfaketime is never preloaded into a sanitizer build.
#include <glob.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// Three calls one after the other; ANN SMITH has 60 minutes a day.
TEST_F(FaketimeCalls, MidnightAndClockStepsDuringCalls) {
  struct Call {
    const char* what;
    const char* start;   // the machine's clock at the call's start
    const char* set_to;  // and after the first prompt ("" left alone)
    std::vector<std::string> prompts;  // what the first prompt may show
    const char* date;    // the login record after the call
    int games;
    std::int32_t ended;  // its last time, within a minute after this
  } calls[] = {
      // 10½ minutes of the day left; the caller plays on after the step
      // (his time is the call's own), and the game is the new day's first.
      {"set forward over midnight", "2026-03-05 23:59:00", "2026-03-06 00:20:00", {"[10]=>"}, "Mar  6 2026", 1,
       hms(0, 20, 0)},
      // The day's count gets the seconds played, not a day.
      {"set back ten minutes", "2026-03-06 00:25:00", "2026-03-06 00:15:00", {"[45]=>", "[44]=>"}, "Mar  6 2026",
       2, hms(0, 15, 0)},
      // So the next call has nearly the whole hour.
      {"the next call", "2026-03-06 00:40:00", "", {"[45]=>", "[44]=>"}, "Mar  6 2026", 3, hms(0, 40, 0)},
  };
  std::int32_t counted = 0;
  int number = 0;
  for (const Call& c : calls) {
    SCOPED_TRACE(c.what);
    set_clock(c.start);
    {
      auto n = node(++number);
      const std::string prompt = enter(*n);
      EXPECT_NE(std::find(c.prompts.begin(), c.prompts.end(), prompt), c.prompts.end()) << prompt;
      if (*c.set_to) set_clock(c.set_to);
      n->type("8");
      ASSERT_TRUE(n->reach_prompt()) << n->seen();
      EXPECT_EQ(n->quit(), 0) << n->seen();
    }
    const LoginRecord after = login();
    EXPECT_EQ(after.last_date, c.date);
    EXPECT_EQ(after.games_today, c.games);
    EXPECT_GE(after.time_today, counted);
    EXPECT_LT(after.time_today - counted, 60) << "seconds really played";
    EXPECT_GE(after.last_time, c.ended);
    EXPECT_LT(after.last_time, c.ended + 60);
    counted = after.time_today;
  }
  EXPECT_EQ(read_bytes(game + "/data/TAVREERR").find("I/O ERROR"), std::string::npos)
      << read_bytes(game + "/data/TAVREERR");
}

}  // namespace
}  // namespace tav
