// The soak's checks of what crossed between nodes, on small ledgers: each
// process's file as its door program wrote it.
#include <gtest/gtest.h>

#include "support/game_fixture.h"
#include "support/soak_check.h"

namespace tav::test {
namespace {

// Writes one ledger per process and reads them back.
Ledger ledger_of(const std::vector<std::string>& processes) {
  TempDir dir;
  // Each process's text goes to its own file, named 100, 101, … in order, so two processes give
  // files "100" and "101".
  for (std::size_t i = 0; i < processes.size(); ++i) write_bytes(dir / std::to_string(100 + i), processes[i]);
  return read_ledger(dir.path());
}

TEST(SoakCheck, ThePoolHoldsWhatWasAddedAndNotCollected) {
  struct Case {
    const char* what;
    std::vector<std::string> processes;
    // The pool's closing value that pool_problem is asked to accept; the run starts from 0.
    std::int64_t after;
    bool holds;
  } cases[] = {
      {"added and collected", {"pool+ 5\nok\n", "pool+ 3\nok\npool- 8\nok\npool+ 2\nok\n"}, 2, true},
      {"one of two additions lost", {"pool+ 5\nok\n", "pool+ 5\nok\n"}, 5, false},
      {"killed before its write", {"pool+ 7\n"}, 0, true},
      {"killed after its write", {"pool+ 7\n"}, 7, true},
      {"neither", {"pool+ 7\n"}, 3, false},
      {"a collection cut off", {"pool+ 9\nok\n", "pool- 9\n"}, 0, true},
  };
  // An empty result means the closing value is accepted. For "added and collected", 5 + 3 − 8 + 2
  // = 2. A write without its "ok" may or may not have landed, so "pool+ 7" alone accepts 0 or 7
  // but not 3.
  for (const Case& c : cases) EXPECT_EQ(pool_problem(ledger_of(c.processes), 0, c.after).empty(), c.holds) << c.what;
}

TEST(SoakCheck, EveryEffectIsDeliveredOnceOrStillPending) {
  CharacterRecord target = make_character("HERO", 3);
  CharacterRecord waiting = target;
  // The same record with a bestowal still pending: the effect kind and 57, the figure carried on
  // the sent and got lines.
  waiting.tampered = kEffectBestowal;
  waiting.scratch1 = 57;
  // The sender's line is confirmed by "ok". The receiver's line is not, so cases append "saved"
  // when the receiver stored the result.
  const std::string sent = "sent 4 57 0 HERO\nok\n", got = "got 4 57 0 HERO\n";
  struct Case {
    const char* what;
    std::vector<std::string> processes;
    CharacterRecord on_file;
    int problems;
    int lost;
  } cases[] = {
      {"delivered and saved", {sent, got + "saved\n"}, target, 0, 0},
      {"still pending", {sent}, waiting, 0, 0},
      {"delivered, killed before the save: pending again", {sent, got}, waiting, 0, 0},
      {"delivered, killed after the save", {sent, got}, target, 0, 0},
      {"delivered twice", {sent, got + "saved\n" + got + "saved\n"}, target, 1, 0},
      {"lost", {sent}, target, 1, 0},
      {"lost with its target's death", {sent, "dies HERO\nsaved\n"}, target, 0, 1},
      {"the send cut off, nothing written", {"sent 4 57 0 HERO\n"}, target, 0, 0},
  };
  for (const Case& c : cases) {
    const Ledger l = ledger_of(c.processes);
    int lost = 0;
    // Losses excused by the target's death are counted separately in `lost` and are not problems.
    EXPECT_EQ(effect_problems(l, {c.on_file}, &lost).size(), static_cast<std::size_t>(c.problems)) << c.what;
    EXPECT_EQ(lost, c.lost) << c.what;
    // The bestowal count balances exactly when no problem is expected.
    EXPECT_EQ(bestowals(l, {c.on_file}).balanced(), c.problems == 0) << c.what;
  }
}

TEST(SoakCheck, TheErrorLogIsTalliedByMessage) {
  const ErrorLog log = tally_error_log(
      "ANN / Sun Dec 13 08:37:17 2026\nWaited 102 ms for a lock on /g/data/MESS.LCK\n\n"
      "ANN / Sun Dec 13 08:37:18 2026\nI/O ERROR - Loss of carrier\n\n"
      "BOB / Sun Dec 13 08:37:19 2026\nWaited 3000 ms for a lock on /g/data/GOLD, in vain\n\n"
      "BOB / Sun Dec 13 08:37:20 2026\nI/O ERROR - Loss of carrier\n\n");
  EXPECT_EQ(log.entries, 4);
  // The "in vain" wait counts only as a failure, not as a wait.
  EXPECT_EQ(log.lock_waits, 1);
  EXPECT_EQ(log.lock_failures, 1);
  // Entries are tallied by their message text, so the two carrier losses from different users
  // share one count.
  EXPECT_EQ(log.messages.at("I/O ERROR - Loss of carrier"), 2);
}

}  // namespace
}  // namespace tav::test
