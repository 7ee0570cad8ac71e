// The door program on a faster clock, built only with the tests: every
// second of the game (a pause, a poll of a fight, a key's time-out, the
// caller's time) passes in a fraction of a real one, so that tests of several
// real nodes never wait out the game's seconds. TAVRENOTH_TIME_SCALE sets how
// many times faster (20 unless set).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/posix_terminal.h"
#include "session/startup.h"
#include "state/game.h"

namespace {

// The machine's clock, run `scale` times faster from the moment it is made.
class ScaledClock : public tav::Clock {
 public:
  explicit ScaledClock(std::int64_t scale)
      : scale_(scale), wall_start_(real_.now_ms()), mono_start_(real_.monotonic_ms()) {}
  std::int64_t now_ms() override { return wall_start_ + elapsed(); }
  std::int64_t monotonic_ms() override { return mono_start_ + elapsed(); }
  tav::LocalTime local(std::int64_t epoch_seconds) override { return real_.local(epoch_seconds); }

 private:
  std::int64_t elapsed() { return (real_.monotonic_ms() - mono_start_) * scale_; }
  tav::SystemClock real_;
  std::int64_t scale_;
  std::int64_t wall_start_, mono_start_;
};

// A terminal whose waits last `scale` times less than asked.
class ScaledTerminal : public tav::Terminal {
 public:
  ScaledTerminal(tav::Terminal& inner, std::int64_t scale) : inner_(inner), scale_(scale) {}
  void remote_write(std::string_view bytes) override { inner_.remote_write(bytes); }
  void local_write(std::string_view bytes) override { inner_.local_write(bytes); }
  void flush() override { inner_.flush(); }
  bool local_key_waiting() override { return inner_.local_key_waiting(); }
  tav::LocalKey read_local_key() override { return inner_.read_local_key(); }
  bool remote_byte_waiting() override { return inner_.remote_byte_waiting(); }
  int read_remote_byte() override { return inner_.read_remote_byte(); }
  bool carrier() override { return inner_.carrier(); }
  void wait_input(std::int64_t timeout_ms) override { inner_.wait_input(shorter(timeout_ms)); }
  void sleep_ms(std::int64_t ms) override { inner_.sleep_ms(shorter(ms)); }
  bool has_status_row() override { return inner_.has_status_row(); }
  bool attach_line(int fd) override { return inner_.attach_line(fd); }
  bool open_console(const std::string& path) override { return inner_.open_console(path); }
  std::string console_problem() override { return inner_.console_problem(); }
  bool console_attached() override { return inner_.console_attached(); }
  bool open_status_channel(const std::string& path,
                           std::function<std::string(std::int64_t idle_ms)> answer) override {
    return inner_.open_status_channel(path, std::move(answer));
  }

 private:
  std::int64_t shorter(std::int64_t ms) const { return ms < 0 ? ms : (ms + scale_ - 1) / scale_; }
  tav::Terminal& inner_;
  std::int64_t scale_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const char* set = std::getenv("TAVRENOTH_TIME_SCALE");
  const std::int64_t scale = std::max(1L, set ? std::strtol(set, nullptr, 10) : 20L);
  ScaledClock clock(scale);
  // The terminal times its own waits in real milliseconds.
  tav::SystemClock real_clock;
  tav::PosixTerminal terminal(
      args.size() < 2 ? tav::PosixTerminal::Fds::local_console() : tav::PosixTerminal::Fds::stdio_line(),
      real_clock);
  ScaledTerminal scaled(terminal, scale);
  tav::Rng rng;
  tav::Door door(scaled, clock);
  tav::Game game(door, rng);
  int code = tav::run_game(game, args);
  terminal.restore_console();
  return code;
}
