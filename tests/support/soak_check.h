// What a soak of many nodes must leave behind, read from the game's files
// and from the ledger the test build's door programs keep
// (door/test_ledger.h): gold conserved where it crosses between nodes,
// every effect sent either delivered or still pending, the error log made
// of whole entries.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "state/character_record.h"

namespace tav::test {

// One effect as the ledger names it: code, both arguments exact, target.
using EffectKey = std::string;
EffectKey effect_key(int code, double argument1, double argument2, const std::string& name);

// How often one effect was sent and received. A step is certain when its
// "ok" (a send) or a later save of the receiver's record (a delivery) was
// noted; an uncertain one was cut off by the end of its process, between
// its intent and that note, and may have happened or not.
struct EffectCounts {
  int sent = 0, sent_uncertain = 0;
  int got = 0, got_uncertain = 0;
};

struct Ledger {
  int processes = 0;
  std::int64_t pool_added = 0, pool_collected = 0;
  // Additions (+) and collections (−) whose write may or may not have
  // happened.
  std::vector<std::int64_t> pool_uncertain;
  std::map<EffectKey, EffectCounts> effects;
  std::set<std::string> died;  // characters that met their final death
};

// Reads every process's ledger in `dir`.
Ledger read_ledger(const std::string& dir);

// The gold pool: what was added and not collected is what the pool holds
// (`pool_before` at the start, `pool_after` at the end), allowing each
// uncertain step either way. "" when it holds, else what is wrong.
std::string pool_problem(const Ledger& l, std::int64_t pool_before, std::int64_t pool_after);

// Every effect sent is delivered or still pending in its target's record on
// file, each exactly once. Effects to a character who died may be lost with
// him: `lost_with_deaths` counts them. One line per effect that breaks it.
std::vector<std::string> effect_problems(const Ledger& l, const std::vector<CharacterRecord>& on_file,
                                         int* lost_with_deaths = nullptr);

// Sums of the king's bestowed gold: paid (sent), delivered (received and
// saved), pending on file, lost with a target's final death; and the
// uncertain steps' gold, which may count or not.
struct Bestowals {
  double paid = 0, delivered = 0, pending = 0, lost = 0;
  double paid_uncertain = 0, delivered_uncertain = 0;
  // paid = delivered + pending + lost, allowing each uncertain step.
  bool balanced() const;
};
Bestowals bestowals(const Ledger& l, const std::vector<CharacterRecord>& on_file);

// The error log's entries counted by their message (the second of each
// entry's three lines; the data-file checker judges their form).
struct ErrorLog {
  std::map<std::string, int> messages;
  int entries = 0;
  int lock_waits = 0, lock_failures = 0;  // waits over 100 ms; waits in vain
};
ErrorLog tally_error_log(const std::string& text);

}  // namespace tav::test
