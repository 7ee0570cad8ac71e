// Many nodes on one game directory, as a busy board runs them: each node is
// the real door program on a pseudo-terminal, playing its own character, and
// every turn writes that character's record into the one shared file.
//
//   nodes [SECONDS]     (default 10 seconds a run)
//
// (a) 32 nodes each pressing a key every 50 ms: the time from a measured
//     node's key to its next prompt, median and 99th percentile;
// (b) 1, 8 and 32 nodes pressing keys as fast as their prompts come: turns
//     a second and the share of the processors left idle;
// (c) nodes that ended during the runs (none may).
//
// The characters rest in the Lord's Chamber with a crown (no monster comes
// there) and are all the Valar (who never meets another player), so every
// key is one whole turn with one write of the record, and the prompt that
// follows is the main prompt.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty_support.h"
#include "state/character_record.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kNodes = 32;

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Idle and total jiffies of all processors.
std::pair<unsigned long long, unsigned long long> cpu_jiffies() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  unsigned long long v, idle = 0, total = 0;
  in >> cpu;
  for (int i = 0; i < 10 && in >> v; ++i) {
    total += v;
    if (i == 3 || i == 4) idle += v;  // idle, iowait
  }
  return {idle, total};
}

struct Node {
  pid_t pid = -1;
  int line = -1;
  std::string pending;  // bytes read since the last key
  bool waiting = false; // a key was sent and its prompt has not come yet
  Clock::time_point sent;
  bool ended = false;
};

// Reads what is there; true when the prompt after the last key has come.
bool drain(Node& n) {
  char buf[8192];
  for (;;) {
    ssize_t got = read(n.line, buf, sizeof buf);
    if (got > 0) {
      n.pending.append(buf, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) n.ended = true;
    break;
  }
  // Gold found on the way asks first; a bench caller leaves it.
  if (const std::size_t q = n.pending.find("want them?"); n.waiting && q != std::string::npos) {
    n.pending.erase(0, q + 10);
    if (write(n.line, "n", 1) != 1) n.ended = true;
  }
  if (n.waiting && n.pending.find("]=>") != std::string::npos) {
    n.waiting = false;
    return true;
  }
  return false;
}

// Reads on to the main prompt, leaving the gold found on the way.
bool reach_prompt(int line, std::string& seen) {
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

// Lets the keys under way come home (up to ten seconds).
void settle(std::vector<Node>& nodes, std::vector<pollfd>& fds) {
  for (int round = 0; round < 100; ++round) {
    bool any = false;
    for (Node& n : nodes) any = any || n.waiting;
    if (!any) return;
    poll(fds.data(), fds.size(), 100);
    for (Node& n : nodes) drain(n);
  }
}

void press(Node& n) {
  n.pending.clear();
  n.sent = Clock::now();
  n.waiting = true;
  if (write(n.line, " ", 1) != 1) n.ended = true;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
  const fs::path dir = fs::temp_directory_path() / ("tavrenoth-nodes-" + std::to_string(getpid()));
  const std::string setup = (build / "tools" / "tavrenoth-setup").string();
  const std::string cmd = setup + " " + dir.string() + " >/dev/null && " + setup + " " + dir.string() +
                          " --set bbs_type=GAP >/dev/null";
  if (std::system(cmd.c_str()) != 0) return 1;
  std::string nodes_bbs, characters;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  for (int i = 0; i < kNodes; ++i) {
    nodes_bbs += "COM1\r\n";
    std::string door;
    for (const char* l : {"COM1:", "57600", "8", "1", "57600", "Y", "Y", "Y", "Y", "BENCH CALLER", "X", "X", "X",
                          "X", "100", "12", "03/04/26", "7200", "120", "GR", "23", "Y", "1", "7", "12/31/99", "42",
                          "Y", "0", "0", "0", "8192"})
      door += std::string(l) + "\r\n";
    fs::create_directory(dir / ("node" + std::to_string(i + 1)));
    write_file(dir / ("node" + std::to_string(i + 1)) / "DOOR.SYS", door);
    tav::CharacterRecord c;
    c.name = "BENCHER" + std::to_string(i + 1);
    c.password = "PW";
    c.level = 3;  // under 6: the key wait keeps its long time-out
    c.type = tav::kValarType;
    c.crowns = 1;
    c.energy = c.max_energy = 100;
    c.degenerations = 1;
    c.last_used = static_cast<std::int16_t>(local.tm_yday);
    tav::CharacterBytes b = tav::encode_character(c);
    characters.append(b.begin(), b.end());
  }
  write_file(dir / "NODES.BBS", nodes_bbs);
  write_file(dir / "data" / "CHARACS", characters);

  std::vector<Node> nodes(kNodes);
  for (int i = 0; i < kNodes; ++i) {
    Node& n = nodes[static_cast<std::size_t>(i)];
    n.pid = forkpty(&n.line, nullptr, nullptr, nullptr);
    if (n.pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      const std::string number = std::to_string(i + 1);
      const std::string node_dir = (dir / ("node" + number)).string();
      execl("./tavrenoth", "./tavrenoth", number.c_str(), node_dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::string seen;
    const std::string name = "bencher" + std::to_string(i + 1) + "\r";
    bool ok = bench::wait_for(n.line, seen, "Do you want color?", 10000) && write(n.line, "n", 1) == 1 &&
              bench::wait_for(n.line, seen, "Do you have a character", 10000) && write(n.line, "y", 1) == 1 &&
              bench::wait_for(n.line, seen, "Enter your character's name", 10000) &&
              write(n.line, name.data(), name.size()) == static_cast<ssize_t>(name.size()) &&
              bench::wait_for(n.line, seen, "Password: ", 10000) && write(n.line, "pw\r", 3) == 3 &&
              reach_prompt(n.line, seen);
    if (!ok) {
      std::fprintf(stderr, "node %d did not reach the prompt\n%s\n", i + 1, seen.c_str());
      for (Node& m : nodes)
        if (m.pid > 0) kill(m.pid, SIGKILL);
      return 1;
    }
  }

  for (Node& n : nodes) fcntl(n.line, F_SETFL, fcntl(n.line, F_GETFL) | O_NONBLOCK);
  std::vector<pollfd> fds(kNodes);
  for (int i = 0; i < kNodes; ++i) fds[static_cast<std::size_t>(i)] = {nodes[static_cast<std::size_t>(i)].line, POLLIN, 0};

  // (a) 32 nodes, a key every 50 ms each; node 1 is measured.
  std::vector<double> us;
  {
    std::vector<Clock::time_point> next(kNodes, Clock::now());
    for (int i = 0; i < kNodes; ++i) next[static_cast<std::size_t>(i)] += std::chrono::microseconds(50000 * i / kNodes);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      auto soonest = *std::min_element(next.begin(), next.end());
      int wait_ms = static_cast<int>(std::max<long long>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(soonest - Clock::now()).count()));
      poll(fds.data(), fds.size(), wait_ms);
      for (int i = 0; i < kNodes; ++i) {
        Node& n = nodes[static_cast<std::size_t>(i)];
        if (fds[static_cast<std::size_t>(i)].revents != 0 && drain(n) && i == 0)
          us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - n.sent).count());
        if (!n.waiting && !n.ended && Clock::now() >= next[static_cast<std::size_t>(i)]) {
          press(n);
          next[static_cast<std::size_t>(i)] += std::chrono::milliseconds(50);
        }
      }
    }
    settle(nodes, fds);
  }
  std::sort(us.begin(), us.end());

  // (b) flat out with 1, 8 and 32 nodes.
  struct Run {
    int nodes;
    long turns;
    double seconds, idle;
  };
  std::vector<Run> runs;
  for (int active : {1, 8, 32}) {
    for (Node& n : nodes) n.waiting = false;
    long turns = 0;
    const auto [idle0, total0] = cpu_jiffies();
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    for (int i = 0; i < active; ++i) press(nodes[static_cast<std::size_t>(i)]);
    while (Clock::now() < end) {
      poll(fds.data(), static_cast<nfds_t>(active), 100);
      for (int i = 0; i < active; ++i) {
        Node& n = nodes[static_cast<std::size_t>(i)];
        if (fds[static_cast<std::size_t>(i)].revents == 0) continue;
        if (drain(n)) {
          ++turns;
          if (!n.ended) press(n);
        }
      }
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    const auto [idle1, total1] = cpu_jiffies();
    settle(nodes, fds);
    runs.push_back({active, turns, took,
                    total1 > total0 ? 100.0 * static_cast<double>(idle1 - idle0) / static_cast<double>(total1 - total0)
                                    : 0.0});
  }

  int ended = 0;
  for (Node& n : nodes) ended += n.ended ? 1 : 0;
  const std::string log = [&] {
    std::ifstream in(dir / "data" / "TAVREERR");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  for (Node& n : nodes) {
    kill(n.pid, SIGHUP);
    waitpid(n.pid, nullptr, 0);
    close(n.line);
  }
  fs::remove_all(dir);

  if (us.empty()) {
    std::fprintf(stderr, "no key of the measured node came back to its prompt\n");
    return 1;
  }
  std::printf("(a) 32 nodes, a key every 50 ms each: %zu keys of node 1, key to prompt median %.0f us, "
              "99th percentile %.0f us, max %.0f us\n",
              us.size(), us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)], us.back());
  for (const Run& r : runs)
    std::printf("(b) %2d nodes flat out: %7.0f turns/s, processors idle %4.1f%%\n", r.nodes,
                static_cast<double>(r.turns) / r.seconds, r.idle);
  std::printf("(c) nodes that ended during the runs: %d\n", ended);
  const std::size_t waits = static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
  std::printf("    error log: %zu lines%s\n", waits, waits ? " (lock waits longer than 100 ms, or failures)" : "");
  if (waits) std::printf("%s", log.c_str());
  return ended == 0 ? 0 : 1;
}
