/*
 * Builder calls queue Items in a deque, and the Terminal methods consume them from the front. A
 * key can be read only when it was typed ahead, or after wait_input has set waited_; reading it
 * clears waited_ again. Pauses advance the FakeClock through wait_input or sleep_ms, and a Hangup
 * or an empty script drops the carrier.
 */
#include "door/terminal.h"

#include <algorithm>

namespace tav {

ScriptedTerminal& ScriptedTerminal::keys(std::string_view bytes) {
  for (char c : bytes) {
    // On the Local side each byte becomes a Local item, otherwise a remote Byte, and its scan code
    // is 0.
    Item item{side_ == Side::Local ? Item::Local : Item::Byte};
    item.key = LocalKey{static_cast<std::uint8_t>(c), 0};
    script_.push_back(item);
  }
  return *this;
}

ScriptedTerminal& ScriptedTerminal::typeahead(std::string_view bytes) {
  std::size_t first = script_.size();
  keys(bytes);
  // Only the items keys just added, from index first onward, are marked.
  for (std::size_t i = first; i < script_.size(); ++i) script_[i].typed_ahead = true;
  return *this;
}

ScriptedTerminal& ScriptedTerminal::local_key(LocalKey k) {
  Item item{Item::Local};
  item.key = k;
  script_.push_back(item);
  return *this;
}

ScriptedTerminal& ScriptedTerminal::pause_s(std::int64_t seconds) {
  Item item{Item::Pause};
  item.ms = seconds * 1000;
  script_.push_back(item);
  return *this;
}

ScriptedTerminal& ScriptedTerminal::hangup() {
  script_.push_back(Item{Item::Hangup});
  return *this;
}

ScriptedTerminal& ScriptedTerminal::attach_console() {
  script_.push_back(Item{Item::Attach});
  return *this;
}

bool ScriptedTerminal::console_attached() {
  // An Attach at the head is taken only once it is due, as a key would be, so it needs a wait
  // first.
  if (!key_due() || script_.front().kind != Item::Attach) return false;
  script_.pop_front();
  return true;
}

void ScriptedTerminal::remote_write(std::string_view bytes) {
  // After a hang-up the output is dropped, so remote_out holds only what the caller could have
  // seen.
  if (carrier_) remote_out.append(bytes);
}

void ScriptedTerminal::local_write(std::string_view bytes) { local_out.append(bytes); }

ScriptedTerminal& ScriptedTerminal::then(std::function<void()> action) {
  Item item{Item::Action};
  item.action = std::move(action);
  script_.push_back(std::move(item));
  return *this;
}

void ScriptedTerminal::settle() {
  while (!script_.empty()) {
    Item& head = script_.front();
    // Only pauses that have run out are removed here; a Hangup stays for wait_input or sleep_ms.
    if (head.kind == Item::Pause && head.ms <= 0)
      script_.pop_front();
    else
      break;
  }
}

bool ScriptedTerminal::key_due() {
  settle();
  return !script_.empty() && (waited_ || script_.front().typed_ahead);
}

bool ScriptedTerminal::local_key_waiting() { return key_due() && script_.front().kind == Item::Local; }

LocalKey ScriptedTerminal::read_local_key() {
  settle();
  LocalKey k = script_.front().key;
  script_.pop_front();
  // Clearing waited_ makes the next scripted key wait for another wait_input.
  waited_ = false;
  return k;
}

bool ScriptedTerminal::remote_byte_waiting() { return carrier_ && key_due() && script_.front().kind == Item::Byte; }

int ScriptedTerminal::read_remote_byte() {
  settle();
  int b = script_.front().key.ch;
  script_.pop_front();
  waited_ = false;
  return b;
}

bool ScriptedTerminal::carrier() {
  settle();
  return carrier_;
}

void ScriptedTerminal::wait_input(std::int64_t timeout_ms) {
  ++waits;
  settle();
  if (!carrier_) return;
  if (!script_.empty() && script_.front().kind == Item::Hangup) {
    // The caller hangs up while the program waits for him.
    carrier_ = false;
    script_.pop_front();
    return;
  }
  if (script_.empty()) {
    // The script is over: the caller has gone. This ends every test run
    // that does not quit by itself.
    carrier_ = false;
    return;
  }
  Item& head = script_.front();
  if (head.kind == Item::Action) {
    std::function<void()> action = std::move(head.action);
    script_.pop_front();
    action();
    return;
  }
  if (head.kind != Item::Pause) {
    waited_ = true;  // the person at the keyboard types the next key now
    return;
  }
  // A negative timeout waits out the whole pause. Otherwise, a 3000 ms pause with a timeout of
  // 1000 advances the clock 1000 and leaves 2000.
  std::int64_t step = timeout_ms < 0 ? head.ms : std::min(head.ms, timeout_ms);
  clock_.advance_ms(step);
  head.ms -= step;
  settle();
}

void ScriptedTerminal::sleep_ms(std::int64_t ms) {
  // Scheduled pauses elapse while the program sleeps.
  while (ms > 0 && !script_.empty() && script_.front().kind == Item::Pause) {
    std::int64_t step = std::min(ms, script_.front().ms);
    clock_.advance_ms(step);
    script_.front().ms -= step;
    ms -= step;
    settle();
  }
  // The hang-up is seen only when sleep time is left after the pauses ahead of it.
  if (ms > 0 && !script_.empty() && script_.front().kind == Item::Hangup) {
    // A hang-up cuts the sleep short, as SIGHUP does on the real line.
    carrier_ = false;
    script_.pop_front();
    return;
  }
  clock_.advance_ms(ms);
}

std::size_t ScriptedTerminal::keys_left() const {
  // Pauses, hang-ups, actions and attaches are not counted.
  return static_cast<std::size_t>(std::count_if(script_.begin(), script_.end(), [](const Item& i) {
    return i.kind == Item::Byte || i.kind == Item::Local;
  }));
}

}  // namespace tav
