// Several nodes at once, as real processes on one game directory: the gold
// pool, the voids and the sending of effects each change under one lock, so
// no gold appears or vanishes, no void is hit twice and no gift is paid for
// nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "character/character_file.h"
#include "character/gold_pool.h"
#include "powers/effects.h"
#include "powers/powers.h"
#include "powers_fixture.h"

namespace tav::test {
namespace {

// Runs `work` in `nodes` processes that start together (when the gate
// closes); each one's open of the character file is its own, as a node's is.
// Returns what each wrote to its report, in order of the nodes.
std::vector<std::string> run_nodes(Scene& s, int nodes, const std::function<std::string(int node)>& work) {
  int gate[2];
  if (pipe(gate) != 0) throw std::runtime_error("pipe");
  std::vector<std::pair<pid_t, int>> started;
  for (int node = 0; node < nodes; ++node) {
    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      close(report[0]);
      char c;
      const bool released = read(gate[0], &c, 1) == 0;
      std::string out = "failed";
      try {
        SharedFile& own = s.g.files.character_file;
        shared_close(own);
        if (shared_open(own, kModeSharedWrite, true, false) != 0) throw std::runtime_error("cannot open " + own.path);
        if (released) out = work(node);
      } catch (const std::exception& e) {
        out = std::string("failed: ") + e.what();
      } catch (const EndSession&) {
        out = "failed: the game ended: " + s.h.error_log();
      } catch (...) {
      }
      const ssize_t written = write(report[1], out.data(), out.size());
      _exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    close(report[1]);
    started.emplace_back(pid, report[0]);
  }
  close(gate[0]);
  close(gate[1]);
  std::vector<std::string> reports;
  for (auto [pid, fd] : started) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fd);
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    reports.push_back(out);
  }
  return reports;
}

TEST(Concurrency, ThePoolConservesGoldAndEveryVoidIsHitOnce) {
  constexpr int kNodes = 4, kRounds = 300, kVoids = 20;
  CharacterRecord me = make_character("WALKER", 20, 2);
  Scene s(me);
  std::vector<VoidRecord> voids = {kFarGrail};
  for (int v = 1; v <= kVoids; ++v) voids.push_back({1, 100 * v, -100 * v});
  s.put_voids(voids);
  write_bytes(s.h.data("GOLD"), std::string(4, '\0'));

  // Each node adds 1 to 7 gold a round, collects the pool now and then, and
  // steps on every void in turn; it reports what it added, what it collected
  // and which voids it hit.
  const auto reports = run_nodes(s, kNodes, [&](int node) {
    std::int64_t added = 0, collected = 0;
    std::string hits;
    for (int round = 0; round < kRounds; ++round) {
      const int amount = 1 + (round + node) % 7;
      add_to_gold_pool(s.g, amount);
      added += amount;
      if ((round + node) % 25 == 0) collected += collect_gold_pool(s.g);
      if (round % (kRounds / kVoids) == 0) {
        const int v = 1 + round / (kRounds / kVoids);
        CharacterRecord& r = s.me();
        r.x = 100 * v;
        r.y = -100 * v;
        r.mana = 3;
        receive_effects(s.g, r);
        if (r.mana == 1) hits += " " + std::to_string(v);
      }
    }
    return std::to_string(added) + " " + std::to_string(collected) + " :" + hits;
  });

  std::int64_t added = 0, collected = 0;
  std::vector<int> hit(kVoids + 1, 0);
  for (const std::string& report : reports) {
    std::istringstream in(report);
    std::int64_t a = 0, c = 0;
    std::string colon;
    ASSERT_TRUE(in >> a >> c >> colon) << report;
    added += a;
    collected += c;
    for (int v; in >> v;) ++hit.at(static_cast<std::size_t>(v));
  }
  const std::string pool = read_bytes(s.h.data("GOLD"));
  ASSERT_EQ(pool.size(), 4u);
  std::int64_t left = 0;
  for (int i = 3; i >= 0; --i) left = left * 256 + static_cast<unsigned char>(pool[static_cast<std::size_t>(i)]);
  EXPECT_EQ(added, left + collected) << "added = pool + collected";
  for (int v = 1; v <= kVoids; ++v) EXPECT_EQ(hit[static_cast<std::size_t>(v)], 1) << "void " << v;
  for (int v = 1; v <= kVoids; ++v) EXPECT_EQ(s.voids()[static_cast<std::size_t>(v)].active, 0) << "void " << v;
}

TEST(Concurrency, OfTwoKingsSendingToOnePlayerAtOnceExactlyOnePays) {
  constexpr int kRounds = 15;
  CharacterRecord first = make_character("FIRST", 30, 14);
  CharacterRecord second = make_character("SECOND", 30, 15);
  first.gold = second.gold = 500;
  for (int round = 0; round < kRounds; ++round) {
    Scene s(first, {second, make_character("TARGET", 5, 3)});
    const auto reports = run_nodes(s, 2, [&](int node) {
      s.g.play.character_index = static_cast<std::int16_t>(node);
      s.g.play.record = node == 0 ? first : second;
      s.g.play.at_origin = true;
      s.h.term.keys("b100\rtarget\r");
      use_powers(s.g, s.me(), 'D');
      return std::to_string(s.me().gold);
    });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE((reports[0] == "400") != (reports[1] == "400")) << reports[0] << " " << reports[1];
    EXPECT_TRUE(reports[0] == "500" || reports[1] == "500") << "the other keeps his gold";
    const CharacterRecord t = s.on_file(2);
    EXPECT_EQ(t.tampered, kEffectBestowal);
    EXPECT_EQ(t.scratch1, 100);
  }
}

}  // namespace
}  // namespace tav::test
