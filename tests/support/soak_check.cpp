/*
 * Checks what a soak of many nodes leaves behind against the ledgers the door processes write, one
 * file per process. read_ledger folds every file into one Ledger of pool additions and
 * collections, effects sent and received, and final deaths, keeping steps cut off at the end of a
 * file apart as uncertain. pool_problem, effect_problems and bestowals compare those totals with
 * the game's files after the soak, letting each uncertain step count or not. tally_error_log
 * counts the error log's entries by message.
 */
#include "support/soak_check.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "door/test_ledger.h"

namespace tav::test {

namespace fs = std::filesystem;

EffectKey effect_key(int code, double argument1, double argument2, const std::string& name) {
  // Built with the same function that writes the ledger lines, with an empty kind and its first
  // character dropped, so the key has the form read_one keeps as the rest of a line.
  return ledger_effect("", code, argument1, argument2, name).substr(1);
}

namespace {

// One process's ledger: intents close with "ok"; deliveries with the next
// "saved"; what is open at the end is uncertain.
void read_one(std::istream& in, Ledger& l) {
  // At most one intent is open at a time; a new pool or sent line replaces one that never got its
  // "ok".
  enum class Open { None, Pool, Sent } open = Open::None;
  std::int64_t pool_step = 0;
  EffectKey sent;
  std::vector<EffectKey> got;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t blank = line.find(' ');
    const std::string kind = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (kind == "ok") {
      // The sign picks the total and the size is added: "pool- 30" followed by "ok" adds 30 to
      // pool_collected.
      if (open == Open::Pool) (pool_step >= 0 ? l.pool_added : l.pool_collected) += pool_step >= 0 ? pool_step : -pool_step;
      if (open == Open::Sent) ++l.effects[sent].sent;
      open = Open::None;
    } else if (kind == "pool+" || kind == "pool-") {
      open = Open::Pool;
      pool_step = std::stoll(rest) * (kind == "pool+" ? 1 : -1);
    } else if (kind == "sent") {
      open = Open::Sent;
      sent = rest;
    } else if (kind == "got") {
      got.push_back(rest);
    } else if (kind == "saved") {
      // A save confirms every delivery noted since the previous save.
      for (const EffectKey& k : got) ++l.effects[k].got;
      got.clear();
    } else if (kind == "dies") {
      l.died.insert(rest);
    }
  }
  // What is still open at the end of the file may or may not have happened, so it counts as
  // uncertain.
  if (open == Open::Pool) l.pool_uncertain.push_back(pool_step);
  if (open == Open::Sent) ++l.effects[sent].sent_uncertain;
  for (const EffectKey& k : got) ++l.effects[k].got_uncertain;
}

// The target's name at the end of a key.
std::string target_of(const EffectKey& k) {
  std::size_t at = 0;
  // Skips the code and both arguments; the rest, spaces included, is the name: "5 1 2 SIR BOB"
  // gives "SIR BOB", and a key with fewer than three spaces gives "".
  for (int fields = 0; fields < 3 && at != std::string::npos; ++fields) at = k.find(' ', at + 1);
  return at == std::string::npos ? "" : k.substr(at + 1);
}

std::map<EffectKey, int> pending_on_file(const std::vector<CharacterRecord>& on_file) {
  std::map<EffectKey, int> pending;
  for (const CharacterRecord& r : on_file)
    if (r.name != kFreeSlot && r.battle_state == 0 && is_sent_effect(r.tampered))
      ++pending[effect_key(r.tampered, r.scratch1, r.scratch2, r.name)];
  return pending;
}

}  // namespace

Ledger read_ledger(const std::string& dir) {
  Ledger l;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path());
    read_one(in, l);
    ++l.processes;
  }
  return l;
}

std::string pool_problem(const Ledger& l, std::int64_t pool_before, std::int64_t pool_after) {
  const std::int64_t certain = pool_before + l.pool_added - l.pool_collected;
  const std::size_t n = l.pool_uncertain.size();
  // Every subset is tried, 2^n sums, so n is kept small: at 20, about a million sums.
  if (n > 20) return "too many uncertain steps of the pool to decide (" + std::to_string(n) + ")";
  // With certain 100 and uncertain steps +50 and -20, the sums tried are 100, 150, 80 and 130, so
  // a pool of 130 passes.
  for (std::uint32_t subset = 0; subset < (1u << n); ++subset) {
    std::int64_t sum = certain;
    for (std::size_t i = 0; i < n; ++i)
      if (subset & (1u << i)) sum += l.pool_uncertain[i];
    if (sum == pool_after) return "";
  }
  return "the pool holds " + std::to_string(pool_after) + " but " + std::to_string(pool_before) + " + " +
         std::to_string(l.pool_added) + " added - " + std::to_string(l.pool_collected) + " collected makes " +
         std::to_string(certain) + " (" + std::to_string(n) + " uncertain steps)";
}

std::vector<std::string> effect_problems(const Ledger& l, const std::vector<CharacterRecord>& on_file,
                                         int* lost_with_deaths) {
  std::map<EffectKey, EffectCounts> all = l.effects;
  const std::map<EffectKey, int> pending = pending_on_file(on_file);
  // Keys found only on file are added with zero counts, so an effect waiting that nobody sent is
  // checked too.
  for (const auto& [k, n] : pending) all[k];
  std::vector<std::string> problems;
  int lost = 0;
  for (const auto& [k, c] : all) {
    const auto p = pending.find(k);
    const int waiting = p == pending.end() ? 0 : p->second;
    // Received and still waiting minus sent, with each uncertain step
    // either way: sent_uncertain may add to the sent, got_uncertain to the
    // received.
    const int d = c.got + waiting - c.sent;
    // Sent 2 with 1 uncertain, got 2 and 1 waiting gives d = 1, inside 0..1, so it passes.
    if (d >= -c.got_uncertain && d <= c.sent_uncertain) continue;
    // A shortfall toward a character who met a final death counts as lost, not as a problem.
    if (d < 0 && l.died.count(target_of(k))) {
      lost += -d;
      continue;
    }
    problems.push_back("effect " + k + ": sent " + std::to_string(c.sent) + " (+" + std::to_string(c.sent_uncertain) +
                       " uncertain), delivered " + std::to_string(c.got) + " (+" + std::to_string(c.got_uncertain) +
                       " uncertain), pending " + std::to_string(waiting));
  }
  if (lost_with_deaths) *lost_with_deaths = lost;
  return problems;
}

bool Bestowals::balanced() const {
  const double d = delivered + pending + lost - paid;
  return d >= -delivered_uncertain && d <= paid_uncertain;
}

Bestowals bestowals(const Ledger& l, const std::vector<CharacterRecord>& on_file) {
  Bestowals b;
  // The amount is the key's second field, the first argument; a bestowal's key starts with
  // kEffectBestowal and a space.
  auto amount = [](const EffectKey& k) { return std::stod(k.substr(k.find(' ') + 1)); };
  auto bestowal = [](const EffectKey& k) { return k.rfind(std::to_string(kEffectBestowal) + " ", 0) == 0; };
  const std::map<EffectKey, int> pending = pending_on_file(on_file);
  for (const auto& [k, c] : l.effects) {
    if (!bestowal(k)) continue;
    b.paid += c.sent * amount(k);
    b.delivered += c.got * amount(k);
    b.paid_uncertain += c.sent_uncertain * amount(k);
    b.delivered_uncertain += c.got_uncertain * amount(k);
    const auto p = pending.find(k);
    // Only certain sends count toward the gold lost with a death.
    const int missing = c.sent - c.got - (p == pending.end() ? 0 : p->second);
    if (missing > 0 && l.died.count(target_of(k))) b.lost += missing * amount(k);
  }
  for (const auto& [k, n] : pending)
    if (bestowal(k)) b.pending += n * amount(k);
  return b;
}

ErrorLog tally_error_log(const std::string& text) {
  ErrorLog log;
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (std::size_t i = 1; i < lines.size(); i += 3) {
    std::string message = lines[i];
    // A wait names how long it took; waits count as one kind.
    if (message.rfind("Waited ", 0) == 0) {
      const bool in_vain = message.find(", in vain") != std::string::npos;
      (in_vain ? log.lock_failures : log.lock_waits) += 1;
      message = in_vain ? "Waited ... ms for a lock, in vain" : "Waited ... ms for a lock";
    }
    ++log.messages[message];
    ++log.entries;
  }
  return log;
}

}  // namespace tav::test
