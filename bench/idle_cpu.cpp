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

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Reads from the pty until `text` has appeared or `limit` passes.
bool wait_for(int fd, std::string& seen, const std::string& text, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (seen.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// CPU time of a process in seconds: from schedstat (nanoseconds) where the
// kernel keeps it, else from stat (clock ticks).
double cpu_seconds(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  if (sched >> ns) return static_cast<double>(ns) / 1e9;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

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
  bool ok = wait_for(master, seen, "Enter your user name: ", std::chrono::seconds(10));
  auto name_prompt = Clock::now();
  if (ok) ok = write(master, "BENCH\r", 6) == 6;
  if (ok) ok = wait_for(master, seen, "Do you want color?", std::chrono::seconds(10));
  if (ok) ok = write(master, "y", 1) == 1;
  auto asked = Clock::now();
  if (ok) ok = wait_for(master, seen, "Do you have a character to run", std::chrono::seconds(10));
  auto title = Clock::now();
  if (!ok) {
    std::fprintf(stderr, "the game did not reach the title screen\n");
    kill(pid, SIGKILL);
    return 1;
  }

  double before = cpu_seconds(pid);
  auto idle_from = Clock::now();
  std::string more;
  wait_for(master, more, "\x01never\x01", std::chrono::seconds(seconds));  // drain, stay idle
  double idle_wall = std::chrono::duration<double>(Clock::now() - idle_from).count();
  double used = cpu_seconds(pid) - before;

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
