// A real local game in a pseudo-terminal: the time from start to its first
// prompt, the processor time it uses while it waits at a prompt, and its peak
// memory.
//
//   idle_cpu [SECONDS] [--csv]      (default 10 seconds idle)
//
// It makes a game directory with tavrenoth-setup in a temporary directory,
// starts tavrenoth there ten times to time the first prompt ("Enter your
// user name: "), then once more: answers the name and colour questions and
// leaves the game at the title prompt. Beside it, in the same run and for
// the same time, the anchor idles at the same prompt: a program that waits
// for the key by polling without a pause, as a door without a blocking wait
// does. Both processes' times come from the kernel's scheduler statistics.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_support.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The anchor: the prompt, then a loop that asks for a key without waiting.
int busy_poll_main() {
  if (write(1, "Enter your user name: ", 22) != 22) return 1;
  for (;;) {
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) return 0;
  }
}

// A process's peak resident memory in KiB (VmHWM), −1 when unknown.
long peak_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

pid_t start_game(const fs::path& dir, int& master) { return bench::start_node(dir, 0, master); }

void end(pid_t pid, int master) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(master);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--busy-poll") == 0) return busy_poll_main();
  const bench::Args args = bench::parse_args(argc, argv, 10);
  const int seconds = args.number;
  const bool csv = args.csv;
  const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
  const fs::path dir = fs::temp_directory_path() / ("tavrenoth-bench-" + std::to_string(getpid()));
  const std::string cmd = (build / "tools" / "tavrenoth-setup").string() + " " + dir.string() + " >/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "setup failed: %s\n", cmd.c_str());
    return 1;
  }
  auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };

  // Start-up to the first prompt.
  std::vector<double> starts;
  for (int i = 0; i < 10; ++i) {
    int master = -1;
    const auto started = Clock::now();
    const pid_t pid = start_game(dir, master);
    std::string seen;
    const bool ok = bench::wait_for(master, seen, "Enter your user name: ", 10000);
    const double took = ms(Clock::now() - started);
    end(pid, master);
    if (!ok) {
      std::fprintf(stderr, "the game did not ask for the user name:\n%s\n", seen.c_str());
      return 1;
    }
    starts.push_back(took);
  }
  std::sort(starts.begin(), starts.end());

  // The game and the anchor idle side by side.
  int master = -1;
  const pid_t pid = start_game(dir, master);
  std::string seen;
  bool ok = bench::wait_for(master, seen, "Enter your user name: ", 10000) && write(master, "BENCH\r", 6) == 6 &&
            bench::wait_for(master, seen, "Do you want color?", 10000) && write(master, "y", 1) == 1 &&
            bench::wait_for(master, seen, "Do you have a character to run", 10000);
  if (!ok) {
    std::fprintf(stderr, "the game did not reach the title screen\n%s\n", seen.c_str());
    kill(pid, SIGKILL);
    return 1;
  }
  int anchor_line = -1;
  const pid_t anchor = forkpty(&anchor_line, nullptr, nullptr, nullptr);
  if (anchor == 0) {
    execl("/proc/self/exe", "idle_cpu", "--busy-poll", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string anchor_seen;
  if (!bench::wait_for(anchor_line, anchor_seen, "Enter your user name: ", 10000)) {
    std::fprintf(stderr, "the anchor did not prompt\n");
    kill(anchor, SIGKILL);
    end(pid, master);
    return 1;
  }
  const double game_before = bench::cpu_seconds(pid), anchor_before = bench::cpu_seconds(anchor);
  const auto idle_from = Clock::now();
  std::string more;
  bench::wait_for(master, more, "\x01never\x01", seconds * 1000);  // drain, stay idle
  const double idle_wall = std::chrono::duration<double>(Clock::now() - idle_from).count();
  const double game_used = bench::cpu_seconds(pid) - game_before;
  const double anchor_used = bench::cpu_seconds(anchor) - anchor_before;
  const long peak = peak_kib(pid);
  const bool still_there = kill(pid, 0) == 0 && more.find("Do you have a character") == std::string::npos;
  kill(anchor, SIGKILL);
  waitpid(anchor, nullptr, 0);
  close(anchor_line);
  (void)!write(master, "q", 1);
  waitpid(pid, nullptr, 0);
  close(master);
  fs::remove_all(dir);

  // The game waited at the title prompt all along: still there, and the
  // prompt not asked again.
  const bool measured = still_there;
  const double game_pct = 100.0 * game_used / idle_wall, anchor_pct = 100.0 * anchor_used / idle_wall;
  std::printf("start to the first prompt:   median %.1f ms, max %.1f ms (10 starts)\n", starts[starts.size() / 2],
              starts.back());
  std::printf("idle at the title prompt:    %.6f s of processor over %.1f s = %.4f%% of a core\n", game_used,
              idle_wall, game_pct);
  std::printf("  anchor beside it, polling: %.6f s of processor over %.1f s = %.1f%% of a core\n", anchor_used,
              idle_wall, anchor_pct);
  std::printf("peak memory of the game:     %ld KiB\n", peak);
  if (csv) {
    std::printf("csv,startup_to_first_prompt_ms,median,%.1f\n", starts[starts.size() / 2]);
    std::printf("csv,idle_cpu_percent,game,%.4f\ncsv,idle_cpu_percent,busy_poll_anchor,%.1f\n", game_pct, anchor_pct);
    std::printf("csv,peak_memory_kib,title,%ld\n", peak);
  }
  if (!measured) {
    std::fprintf(stderr, "the game did not wait at the title prompt all along\n");
    return 1;
  }
  return 0;
}
