// A remote call on a pseudo-terminal line, as a BBS runs a stdio door: the
// CPU the game uses while the caller idles at the prompt, and the time from
// a key to the next prompt on the caller's screen.
//
//   remote_call [IDLE_SECONDS] [KEYS]      (default 10 s, 500 keys)
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "state/character_record.h"
#include "pty_support.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  int idle_seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  int keys = argc > 2 ? std::atoi(argv[2]) : 500;
  fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
  fs::path dir = fs::temp_directory_path() / ("tavrenoth-remote-" + std::to_string(getpid()));
  std::string setup = (build / "tools" / "tavrenoth-setup").string();
  std::string cmd = setup + " " + dir.string() + " >/dev/null && " + setup + " " + dir.string() +
                    " --set bbs_type=GAP >/dev/null";
  if (std::system(cmd.c_str()) != 0) return 1;
  write_file(dir / "NODES.BBS", "COM1\r\n");
  std::string door;
  for (const char* l : {"COM1:", "57600", "8", "1", "57600", "Y", "Y", "Y", "Y", "BENCH CALLER", "X", "X", "X", "X",
                        "100", "12", "03/04/26", "7200", "120", "GR", "23", "Y", "1", "7", "12/31/99", "42", "Y", "0",
                        "0", "0", "8192"})
    door += std::string(l) + "\r\n";
  write_file(dir / "DOOR.SYS", door);
  tav::CharacterRecord c;
  c.name = "BENCHER";
  c.password = "PW";
  c.level = 3;  // under 6: the key wait keeps its long time-out
  c.type = 2;
  c.x = 40;
  c.y = 70;
  c.energy = c.max_energy = 100;
  c.degenerations = 1;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  c.last_used = static_cast<std::int16_t>(local.tm_yday);
  tav::CharacterBytes b = tav::encode_character(c);
  write_file(dir / "data" / "CHARACS", std::string(b.begin(), b.end()));

  int line = -1;
  pid_t pid = forkpty(&line, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl("./tavrenoth", "./tavrenoth", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  bool ok = bench::wait_for(line, seen, "Do you want color?", 10000) && write(line, "y", 1) == 1 &&
            bench::wait_for(line, seen, "Do you have a character", 10000) && write(line, "y", 1) == 1 &&
            bench::wait_for(line, seen, "Enter your character's name", 10000) && write(line, "bencher\r", 8) == 8 &&
            bench::wait_for(line, seen, "Password: ", 10000) && write(line, "pw\r", 3) == 3 &&
            bench::wait_for(line, seen, "]=>", 10000);
  if (!ok) {
    std::fprintf(stderr, "the call did not reach the prompt\n%s\n", seen.c_str());
    kill(pid, SIGKILL);
    return 1;
  }

  double before = bench::cpu_seconds(pid);
  auto idle_from = Clock::now();
  std::string ignored;
  bench::wait_for(line, ignored, "\x01never\x01", idle_seconds * 1000);
  double idle_wall = std::chrono::duration<double>(Clock::now() - idle_from).count();
  double idle_cpu = bench::cpu_seconds(pid) - before;

  // Key to screen: a Ctrl-L redraws the whole screen and ends in the prompt,
  // and lets the world stand still (no turn, no encounter).
  // Each one is checked to be the redraw it names: the screen cleared, and
  // the main prompt at its end.
  std::vector<double> us;
  int not_redrawn = 0;
  for (int i = 0; i < keys; ++i) {
    std::string out;
    auto sent = Clock::now();
    if (write(line, "\x0c", 1) != 1 || !bench::wait_for(line, out, "]=>", 5000)) break;
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    if (out.find("\x1b[2J") == std::string::npos) ++not_redrawn;
  }
  std::sort(us.begin(), us.end());
  kill(pid, SIGHUP);
  int status = 0;
  waitpid(pid, &status, 0);
  close(line);
  fs::remove_all(dir);

  std::printf("idle at the prompt:   %.6f s CPU over %.1f s = %.5f%% of a core\n", idle_cpu, idle_wall,
              100.0 * idle_cpu / idle_wall);
  if (!us.empty())
    std::printf("key to screen (^L, full redraw), %zu keys: median %.0f us, 99th percentile %.0f us\n", us.size(),
                us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]);
  if (not_redrawn != 0 || us.size() != static_cast<std::size_t>(keys)) {
    std::fprintf(stderr, "%d of %zu keys were no full redraw, %zu of %d came back\n", not_redrawn, us.size(),
                 us.size(), keys);
    return 1;
  }
  return 0;
}
