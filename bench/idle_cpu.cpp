// Measures a real local game in a pseudo-terminal: the time from start to the
// title screen, and the CPU the game uses while it waits at a prompt.
//
//   idle_cpu [SECONDS]      (default 10)
//
// It makes a game directory with tavrenoth-setup in a temporary directory,
// starts tavrenoth there, answers the name and colour questions, waits for the
// title screen, then leaves the game idle and reads its CPU time from /proc.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pty_support.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;


int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
  fs::path setup = build / "tools" / "tavrenoth-setup";
  fs::path dir = fs::temp_directory_path() / ("tavrenoth-bench-" + std::to_string(getpid()));
  std::string cmd = setup.string() + " " + dir.string() + " >/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "setup failed: %s\n", cmd.c_str());
    return 1;
  }

  int master = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  auto started = Clock::now();
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl("./tavrenoth", "./tavrenoth", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  bool ok = bench::wait_for(master, seen, "Enter your user name: ", 10000);
  auto name_prompt = Clock::now();
  if (ok) ok = write(master, "BENCH\r", 6) == 6;
  if (ok) ok = bench::wait_for(master, seen, "Do you want color?", 10000);
  if (ok) ok = write(master, "y", 1) == 1;
  auto asked = Clock::now();
  if (ok) ok = bench::wait_for(master, seen, "Do you have a character to run", 10000);
  auto title = Clock::now();
  if (!ok) {
    std::fprintf(stderr, "the game did not reach the title screen\n");
    kill(pid, SIGKILL);
    return 1;
  }

  double before = bench::cpu_seconds(pid);
  auto idle_from = Clock::now();
  std::string more;
  bench::wait_for(master, more, "\x01never\x01", seconds * 1000);  // drain, stay idle
  double idle_wall = std::chrono::duration<double>(Clock::now() - idle_from).count();
  double used = bench::cpu_seconds(pid) - before;

  (void)!write(master, "q", 1);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  fs::remove_all(dir);

  auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("start to name prompt:        %8.1f ms\n", ms(name_prompt - started));
  std::printf("colour answer to title:      %8.3f ms\n", ms(title - asked));
  std::printf("start to title (with typing): %8.1f ms\n", ms(title - started));
  std::printf("idle at the title prompt:    %8.6f s CPU over %.1f s = %.5f%% of a core\n", used, idle_wall,
              100.0 * used / idle_wall);
  std::printf("exit status: %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
