// What the benchmarks that drive the real program on a pseudo-terminal share.
#pragma once

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "state/character_record.h"

namespace bench {

// Reads from the pty until `text` has appeared or `limit_ms` passes.
inline bool wait_for(int fd, std::string& seen, const std::string& text, int limit_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (seen.find(text) == std::string::npos) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[8192];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// CPU time of a process in seconds: from schedstat (nanoseconds) where the
// kernel keeps it, else from stat (clock ticks).
inline double cpu_seconds(pid_t pid) {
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

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// A game directory for door runs of the real program: tavrenoth-setup, the
// GAP kind, one NODES.BBS line and one DOOR.SYS (in nodeN/) per node, and the
// given characters in the character file.
inline std::filesystem::path make_game_dir(const std::string& tag, int nodes,
                                           const std::vector<tav::CharacterRecord>& characters) {
  namespace fs = std::filesystem;
  const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
  const fs::path dir = fs::temp_directory_path() / ("tavrenoth-" + tag + "-" + std::to_string(getpid()));
  const std::string setup = (build / "tools" / "tavrenoth-setup").string();
  const std::string cmd =
      setup + " " + dir.string() + " >/dev/null && " + setup + " " + dir.string() + " --set bbs_type=GAP >/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "setup failed: %s\n", cmd.c_str());
    std::exit(1);
  }
  std::string nodes_bbs, door, records;
  for (const char* l : {"COM1:", "57600", "8", "1", "57600", "Y", "Y", "Y", "Y", "BENCH CALLER", "X", "X", "X", "X",
                        "100", "12", "03/04/26", "7200", "120", "GR", "23", "Y", "1", "7", "12/31/99", "42", "Y", "0",
                        "0", "0", "8192"})
    door += std::string(l) + "\r\n";
  for (int i = 1; i <= nodes; ++i) {
    nodes_bbs += "COM1\r\n";
    fs::create_directory(dir / ("node" + std::to_string(i)));
    write_file(dir / ("node" + std::to_string(i)) / "DOOR.SYS", door);
  }
  for (const tav::CharacterRecord& c : characters) {
    const tav::CharacterBytes b = tav::encode_character(c);
    records.append(b.begin(), b.end());
  }
  write_file(dir / "NODES.BBS", nodes_bbs);
  write_file(dir / "data" / "CHARACS", records);
  return dir;
}

// A character for a benchmark caller: password "PW", dated today, so that
// nothing of a new day happens on entering.
inline tav::CharacterRecord bench_character(const std::string& name, int type) {
  tav::CharacterRecord c;
  c.name = name;
  c.password = "PW";
  c.level = 3;  // under 6: the key wait keeps its long time-out
  c.type = static_cast<std::int16_t>(type);
  c.energy = c.max_energy = 100;
  c.degenerations = 1;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  c.last_used = static_cast<std::int16_t>(local.tm_yday);
  return c;
}

// Starts the game in `dir` on a pseudo-terminal of 25 rows: node `node` of a
// door run (its drop files in nodeN/), or a local game for node 0.
// `before_exec` runs in the child (a tracer's request, say). The line is
// returned in `line`.
template <class BeforeExec>
pid_t start_node(const std::filesystem::path& dir, int node, int& line, BeforeExec before_exec) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  const pid_t pid = forkpty(&line, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    before_exec();
    const std::string number = std::to_string(node);
    const std::string node_dir = (dir / ("node" + number)).string();
    if (node == 0)
      execl("./tavrenoth", "./tavrenoth", static_cast<char*>(nullptr));
    else
      execl("./tavrenoth", "./tavrenoth", number.c_str(), node_dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}
inline pid_t start_node(const std::filesystem::path& dir, int node, int& line) {
  return start_node(dir, node, line, [] {});
}

// The command line of a benchmark: a number (seconds, turns) and --csv.
struct Args {
  int number;
  bool csv = false;
};
inline Args parse_args(int argc, char** argv, int default_number) {
  Args a{default_number};
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--csv")
      a.csv = true;
    else
      a.number = std::atoi(argv[i]);
  }
  return a;
}

// Reads on to the main prompt, leaving the gold found on the way.
inline bool reach_prompt(int line, std::string& seen) {
  std::string more;
  for (int reads = 0; reads < 1000; ++reads) {
    pollfd p{line, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    char buf[4096];
    const ssize_t got = read(line, buf, sizeof buf);
    if (got <= 0) return false;
    more.append(buf, static_cast<std::size_t>(got));
    if (more.find("]=>") != std::string::npos) {
      seen += more;
      return true;
    }
    if (const std::size_t q = more.find("want them?"); q != std::string::npos) {
      seen += more.substr(0, q + 10);
      more.erase(0, q + 10);
      if (write(line, "n", 1) != 1) return false;
    }
  }
  return false;
}

// Answers the questions of a door call up to the main prompt: no colour, an
// existing character, its name and the password "PW". Everything the caller
// was sent is appended to `seen`.
inline bool log_in(int line, const std::string& name, std::string& seen) {
  const std::string typed = name + "\r";
  return wait_for(line, seen, "Do you want color?", 10000) && write(line, "n", 1) == 1 &&
         wait_for(line, seen, "Do you have a character", 10000) && write(line, "y", 1) == 1 &&
         wait_for(line, seen, "Enter your character's name", 10000) &&
         write(line, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size()) &&
         wait_for(line, seen, "Password: ", 10000) && write(line, "pw\r", 3) == 3 && reach_prompt(line, seen);
}

// The p-th percentile (0..100) of sorted values.
inline double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const std::size_t i = static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

}  // namespace bench
