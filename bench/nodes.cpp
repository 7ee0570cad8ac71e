// Many nodes on one game directory, as a busy board runs them: each node is
// the real door program on a pseudo-terminal, playing its own character, and
// every turn writes that character's record into the one shared file.
//
//   nodes [SECONDS] [--csv]     (default 10 seconds a run)
//
// (a) key to prompt, median and 99th percentile: first with one node in the
//     game pressing a key every 50 ms, then with 32 nodes each pressing a key
//     every 50 ms (every node's keys measured). Beside each, the anchor: a
//     program that only echoes the prompt for each key, on its own
//     pseudo-terminal in the same run, pressed at the same pace: what the
//     machine and the pseudo-terminals cost without the game. Where the
//     slowest keys' time went is shown from the kernel's scheduler
//     statistics: the node's own processor time, its wait for a processor,
//     this driver's wait for a processor, and the rest (the node blocked: a
//     lock, the pseudo-terminal's hand-over);
// (b) 1, 2, 4, 8, 16 and 32 nodes pressing keys as fast as their prompts
//     come: turns a second and the share of the processors left idle;
// (c) nodes that ended during the runs (none may), and the error log.
//
// The characters rest in the Lord's Chamber with a crown (no monster comes
// there) and are all the Valar (who never meets another player), so every
// key is one whole turn with one write of the record, and the prompt that
// follows is the main prompt: each node's screen is checked to be that at
// the end. With --csv, the figures and every key's time are written as CSV
// lines ("csv,..." and "sample,...").
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty_support.h"
#include "state/character_record.h"
#include "support/vterm_screen.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kNodes = 32;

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

// A task's time on a processor and waiting for one, in microseconds, from
// its schedstat file held open.
struct Sched {
  double on_cpu = 0, waiting = 0;
};
Sched sched_of(int fd) {
  char buf[128];
  const ssize_t got = pread(fd, buf, sizeof buf - 1, 0);
  if (got <= 0) return {};
  buf[got] = '\0';
  unsigned long long run = 0, wait = 0;
  if (std::sscanf(buf, "%llu %llu", &run, &wait) != 2) return {};
  return {static_cast<double>(run) / 1000.0, static_cast<double>(wait) / 1000.0};
}
int driver_schedstat = -1;

// The anchor: echoes the prompt for every key, in raw mode, until the line ends.
int echo_main() {
  termios t{};
  if (tcgetattr(0, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(0, TCSANOW, &t);
  }
  char c;
  while (read(0, &c, 1) == 1)
    if (write(1, "\r[120]=>", 8) != 8) break;
  return 0;
}

struct Node {
  pid_t pid = -1;
  int line = -1;
  int schedstat = -1;     // /proc/<pid>/schedstat, open
  std::string pending;    // bytes read since the last key
  std::string screen;     // everything the node was sent
  bool waiting = false;   // a key was sent and its prompt has not come yet
  Clock::time_point sent;
  Sched sched_sent, driver_sent;
  bool ended = false;
};

// Where one key's time went, in microseconds.
struct Sample {
  double total, node_cpu, node_waiting, driver_waiting;
  std::size_t order = 0;  // the key's place in its series
};

// Reads what is there; true when the prompt after the last key has come.
bool drain(Node& n) {
  if (n.line < 0) return false;  // not started yet
  char buf[8192];
  for (;;) {
    ssize_t got = read(n.line, buf, sizeof buf);
    if (got > 0) {
      n.pending.append(buf, static_cast<std::size_t>(got));
      n.screen.append(buf, static_cast<std::size_t>(got));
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

void press(Node& n, bool measure) {
  n.pending.clear();
  if (measure) {
    n.sched_sent = sched_of(n.schedstat);
    n.driver_sent = sched_of(driver_schedstat);
  }
  n.sent = Clock::now();
  n.waiting = true;
  if (write(n.line, " ", 1) != 1) n.ended = true;
}

Sample measured(const Node& n) {
  const double total = std::chrono::duration<double, std::micro>(Clock::now() - n.sent).count();
  const Sched node = sched_of(n.schedstat), driver = sched_of(driver_schedstat);
  return {total, node.on_cpu - n.sched_sent.on_cpu, node.waiting - n.sched_sent.waiting,
          driver.waiting - n.driver_sent.waiting};
}

// The nodes of `active` (indexes) each press a key every 50 ms for
// `seconds`; every key's time is measured, each node's into its own series
// by `series_of`.
std::vector<std::vector<Sample>> paced(std::vector<Node>& nodes, const std::vector<int>& active, int seconds,
                                       std::vector<int> series_of) {
  std::vector<std::vector<Sample>> samples(
      static_cast<std::size_t>(*std::max_element(series_of.begin(), series_of.end()) + 1));
  std::vector<pollfd> fds;
  for (int i : active) fds.push_back({nodes[static_cast<std::size_t>(i)].line, POLLIN, 0});
  const std::size_t k = active.size();
  std::vector<Clock::time_point> next(k, Clock::now());
  for (std::size_t j = 0; j < k; ++j) next[j] += std::chrono::microseconds(50000 * static_cast<long>(j) / static_cast<long>(k));
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    auto soonest = *std::min_element(next.begin(), next.end());
    int wait_ms = static_cast<int>(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(soonest - Clock::now()).count()));
    poll(fds.data(), static_cast<nfds_t>(k), wait_ms);
    for (std::size_t j = 0; j < k; ++j) {
      Node& n = nodes[static_cast<std::size_t>(active[j])];
      if (fds[j].revents != 0 && drain(n)) {
        auto& series = samples[static_cast<std::size_t>(series_of[j])];
        series.push_back(measured(n));
        series.back().order = series.size();
      }
      if (!n.waiting && !n.ended && Clock::now() >= next[j]) {
        press(n, true);
        next[j] += std::chrono::milliseconds(50);
      }
    }
  }
  std::vector<pollfd> all;
  for (Node& n : nodes)
    if (n.line >= 0) all.push_back({n.line, POLLIN, 0});
  settle(nodes, all);
  return samples;
}

void report_latency(const char* label, const char* series, std::vector<Sample> samples, bool csv) {
  if (samples.empty()) {
    std::fprintf(stderr, "%s: no key came back to its prompt\n", label);
    std::exit(1);
  }
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.total < b.total; });
  std::vector<double> us;
  for (const Sample& s : samples) us.push_back(s.total);
  const double median = bench::percentile(us, 50), p99 = bench::percentile(us, 99);
  std::printf("(a) %s: %zu keys, key to prompt median %.0f us, 99th percentile %.0f us, max %.0f us\n", label,
              us.size(), median, p99, us.back());
  // The slowest hundredth: where its time went. The parts may overlap (the
  // node and the driver can wait for a processor at the same time).
  const std::size_t from = std::min(us.size() - 1, us.size() * 99 / 100);
  Sample sum{0, 0, 0, 0};
  for (std::size_t i = from; i < samples.size(); ++i) {
    sum.total += samples[i].total;
    sum.node_cpu += samples[i].node_cpu;
    sum.node_waiting += samples[i].node_waiting;
    sum.driver_waiting += samples[i].driver_waiting;
  }
  const double k = static_cast<double>(samples.size() - from);
  std::vector<double> cpu;
  for (const Sample& s : samples) cpu.push_back(s.node_cpu);
  std::sort(cpu.begin(), cpu.end());
  std::printf("    the slowest 1%% (%.0f keys), on average %.0f us: the node on a processor %.0f, the node waiting "
              "for one %.0f, this driver waiting for one %.0f\n",
              k, sum.total / k, sum.node_cpu / k, sum.node_waiting / k, sum.driver_waiting / k);
  std::printf("    the slowest keys were number");
  for (std::size_t i = from; i < samples.size() && i < from + 8; ++i) std::printf(" %zu", samples[i].order);
  std::printf(" of %zu\n", samples.size());
  std::printf("    processor time of the node per key: median %.0f us, 99th percentile %.0f us\n",
              bench::percentile(cpu, 50), bench::percentile(cpu, 99));
  if (csv) {
    std::printf("csv,key_to_prompt_%s_us,median,%.0f\ncsv,key_to_prompt_%s_us,p99,%.0f\n", series, median, series,
                p99);
    for (double v : us) std::printf("sample,%s,%.1f\n", series, v);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--echo") == 0) return echo_main();
  const bench::Args args = bench::parse_args(argc, argv, 10);
  const int seconds = args.number;
  const bool csv = args.csv;
  // The driver stands for the callers' side: ahead of the nodes for a
  // processor where it may be, so that its own turn does not count as theirs.
  const bool raised = setpriority(PRIO_PROCESS, 0, -10) == 0;
  driver_schedstat = open("/proc/self/schedstat", O_RDONLY | O_CLOEXEC);
  std::vector<tav::CharacterRecord> characters;
  for (int i = 0; i < kNodes; ++i) {
    tav::CharacterRecord c = bench::bench_character("BENCHER" + std::to_string(i + 1), tav::kValarType);
    c.crowns = 1;
    characters.push_back(c);
  }
  const fs::path dir = bench::make_game_dir("nodes", kNodes, characters);

  // Nodes 0..31 are the game; node 32 is the anchor.
  std::vector<Node> nodes(kNodes + 1);
  std::vector<pollfd> fds(kNodes);
  auto watch = [&](Node& n) {
    n.schedstat = open(("/proc/" + std::to_string(n.pid) + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);
    fcntl(n.line, F_SETFL, fcntl(n.line, F_GETFL) | O_NONBLOCK);
  };
  auto enter = [&](int i) {
    Node& n = nodes[static_cast<std::size_t>(i)];
    n.pid = bench::start_node(dir, i + 1, n.line);
    if (!bench::log_in(n.line, "bencher" + std::to_string(i + 1), n.screen)) {
      std::fprintf(stderr, "node %d did not reach the prompt\n%s\n", i + 1, n.screen.c_str());
      for (Node& m : nodes)
        if (m.pid > 0) kill(m.pid, SIGKILL);
      std::exit(1);
    }
    watch(n);
    fds[static_cast<std::size_t>(i)] = {n.line, POLLIN, 0};
  };
  {
    Node& echo = nodes[kNodes];
    echo.pid = forkpty(&echo.line, nullptr, nullptr, nullptr);
    if (echo.pid == 0) {
      execl("/proc/self/exe", "nodes", "--echo", static_cast<char*>(nullptr));
      _exit(127);
    }
    watch(echo);
  }

  // (a) one node alone in the game, then all of them; the anchor beside each.
  enter(0);
  const auto alone = paced(nodes, {0, kNodes}, seconds, {0, 1});
  for (int i = 1; i < kNodes; ++i) enter(i);
  std::vector<int> everyone, series(kNodes + 1, 0);
  for (int i = 0; i <= kNodes; ++i) everyone.push_back(i);
  series[kNodes] = 1;
  const auto busy = paced(nodes, everyone, seconds, series);
  kill(nodes[kNodes].pid, SIGKILL);
  waitpid(nodes[kNodes].pid, nullptr, 0);
  close(nodes[kNodes].line);
  nodes.pop_back();

  // (b) flat out.
  struct Run {
    int nodes;
    long turns;
    double seconds, idle;
  };
  std::vector<Run> runs;
  for (int active : {1, 2, 4, 8, 16, 32}) {
    for (Node& n : nodes) n.waiting = false;
    long turns = 0;
    const auto [idle0, total0] = cpu_jiffies();
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    for (int i = 0; i < active; ++i) press(nodes[static_cast<std::size_t>(i)], false);
    while (Clock::now() < end) {
      poll(fds.data(), static_cast<nfds_t>(active), 100);
      for (int i = 0; i < active; ++i) {
        Node& n = nodes[static_cast<std::size_t>(i)];
        if (fds[static_cast<std::size_t>(i)].revents == 0) continue;
        if (drain(n)) {
          ++turns;
          if (!n.ended) press(n, false);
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

  // Every node ends at the main prompt under its status panel: the keys were
  // the turns this names.
  int ended = 0, off_screen = 0;
  for (int i = 0; i < kNodes; ++i) {
    Node& n = nodes[static_cast<std::size_t>(i)];
    ended += n.ended ? 1 : 0;
    if (n.ended && std::getenv("BENCH_DEBUG"))
      std::fprintf(stderr, "node %d ended:\n%s\n", i + 1, n.screen.substr(n.screen.size() > 600 ? n.screen.size() - 600 : 0).c_str());
    tav::test::VtermScreen screen(25, 80);
    for (std::size_t at = 0; at < n.screen.size(); at += 4096)
      screen.feed(std::string_view(n.screen).substr(at, 4096));
    if (screen.find(7, "]=>") < 0 || screen.row(0).find(" is in ") == std::string::npos) {
      ++off_screen;
      std::fprintf(stderr, "node %d is not at a quiet main prompt:\n%s\n", i + 1, screen.dump().c_str());
    }
  }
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

  std::printf("driver's priority raised: %s\n", raised ? "yes (nice -10)" : "no (not allowed)");
  report_latency("1 node in the game, a key every 50 ms", "1node", alone[0], csv);
  report_latency("  anchor beside it: an echo of the prompt", "echo_1node", alone[1], csv);
  report_latency("32 nodes, a key every 50 ms each", "32nodes", busy[0], csv);
  report_latency("  anchor beside them: an echo of the prompt", "echo_32nodes", busy[1], csv);
  for (const Run& r : runs) {
    const double rate = static_cast<double>(r.turns) / r.seconds;
    std::printf("(b) %2d nodes flat out: %7.0f turns/s, processors idle %4.1f%%\n", r.nodes, rate, r.idle);
    if (csv) std::printf("csv,turns_per_second,%d,%.0f\ncsv,idle_percent_flat_out,%d,%.1f\n", r.nodes, rate, r.nodes, r.idle);
  }
  std::printf("(c) nodes that ended during the runs: %d\n", ended);
  const std::size_t lines = static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
  std::printf("    error log: %zu lines%s\n", lines, lines ? " (lock waits longer than 100 ms, or failures)" : "");
  if (lines) std::printf("%s", log.c_str());
  if (csv) std::printf("csv,nodes_ended,all,%d\ncsv,error_log_lines,all,%zu\n", ended, lines);
  return ended == 0 && off_screen == 0 ? 0 : 1;
}
