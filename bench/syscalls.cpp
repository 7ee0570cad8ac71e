// System calls per quiet turn: one node plays on a pseudo-terminal, and
// every system call it makes is counted by this program as its tracer
// (ptrace), from one wait for a key to the next; with 1, 2 and 32 characters
// in play (the others far away, each held in play by this program as a
// running copy holds it: its presence lock).
//
//   syscalls [TURNS]      (default 200 keypad steps at each count)
//
// The caller wears the ring that keeps monsters away, so a step is a whole
// turn with nothing happening. Each turn is checked on the caller's screen
// (the location moved on, the message rows empty, the prompt back); a turn
// with a chance meeting is left out of the figures, and the run fails when
// fewer than half the turns were quiet. Writes CSV lines "syscalls,..." with
// --csv.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "character/presence.h"
#include "door/shared_file.h"
#include "pty_support.h"
#include "support/vterm_screen.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* syscall_name(long nr) {
  switch (nr) {
#define NAME(n) \
  case SYS_##n: \
    return #n;
    NAME(read) NAME(write) NAME(close) NAME(fstat) NAME(lseek) NAME(mmap) NAME(munmap) NAME(brk)
    NAME(rt_sigaction) NAME(rt_sigprocmask) NAME(ioctl) NAME(pread64) NAME(pwrite64) NAME(fcntl) NAME(openat)
    NAME(newfstatat) NAME(statx) NAME(ppoll) NAME(getpid) NAME(rename) NAME(setitimer) NAME(clock_gettime)
    NAME(fsync) NAME(fdatasync) NAME(ftruncate) NAME(unlink) NAME(getdents64) NAME(sendto) NAME(recvfrom)
#ifdef SYS_poll
    NAME(poll) NAME(open) NAME(stat) NAME(select)
#endif
#undef NAME
    default:
      return "other";
  }
}

bool is_wait(long nr) {
#ifdef SYS_poll
  if (nr == SYS_poll) return true;
#endif
  return nr == SYS_ppoll;
}

// What the tracer has seen, read by the driving thread.
struct Trace {
  std::mutex m;
  long total = 0;
  std::map<long, long> by_call;
  bool in_wait = false;  // inside a poll entered last, not yet returned
  Clock::time_point wait_since;
};

// Runs on its own thread: that thread starts the game, so it is the tracer.
void trace(const fs::path& dir, std::promise<std::pair<pid_t, int>> started, Trace& t) {
  int line = -1;
  const pid_t pid = bench::start_node(dir, 1, line, [] {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
  });
  int status = 0;
  waitpid(pid, &status, 0);  // the SIGSTOP
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  started.set_value({pid, line});
  int deliver = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, deliver) != 0) return;
    deliver = 0;
    if (waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) return;
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if (WSTOPSIG(status) != SIGTRAP) deliver = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) continue;
    std::lock_guard lock(t.m);
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      const long nr = static_cast<long>(info.entry.nr);
      ++t.total;
      ++t.by_call[nr];
      if (std::getenv("BENCH_DEBUG"))
        std::fprintf(stderr, "  %s(%llx, %llx, %llx)\n", syscall_name(nr), static_cast<unsigned long long>(info.entry.args[0]),
                     static_cast<unsigned long long>(info.entry.args[1]), static_cast<unsigned long long>(info.entry.args[2]));
      t.in_wait = is_wait(nr);
      if (t.in_wait) t.wait_since = Clock::now();
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      t.in_wait = false;
    }
  }
}

// Waits until the game has sat in a poll for 20 ms (it waits for the caller);
// then the counts of the trace.
std::pair<long, std::map<long, long>> settled(Trace& t) {
  for (int i = 0; i < 5000; ++i) {
    {
      std::lock_guard lock(t.m);
      if (t.in_wait && Clock::now() - t.wait_since > std::chrono::milliseconds(20)) return {t.total, t.by_call};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::fprintf(stderr, "the game never came to wait for a key\n");
  std::exit(1);
}

// The quiet turns with `in_play` characters in play, the bench's caller one
// of them; 0, or 1 when it did not measure quiet turns.
int measure(int in_play, int turns, bool csv) {
  tav::CharacterRecord c = bench::bench_character("BENCHER", 2);
  c.x = 40;
  c.y = 70;
  c.ring_type = 5;  // no monster comes near
  c.ring_duration = 30000;
  std::vector<tav::CharacterRecord> all = {c};
  for (int i = 1; i < in_play; ++i) {
    tav::CharacterRecord other = bench::bench_character("OTHER" + std::to_string(i), 3);
    other.x = 500000 + 1000 * i;  // never met
    other.y = -500000;
    other.status = tav::kStatusInGame;
    all.push_back(other);
  }
  const fs::path dir = bench::make_game_dir("syscalls", 1, all);
  // The others are in play: their presence locks are held here, on an open
  // of the file of this program's own, until the run is over.
  const int held = open((dir / "data" / "CHARACS").c_str(), O_RDWR | O_CLOEXEC);
  for (int i = 1; i < in_play; ++i)
    if (held < 0 || tav::request_ofd_lock(held, tav::LockKind::Write, tav::presence_offset(i), 1) != 0) {
      std::fprintf(stderr, "the presence of character %d could not be held\n", i);
      return 1;
    }

  Trace t;
  std::promise<std::pair<pid_t, int>> started;
  auto got = started.get_future();
  std::thread tracer(trace, dir, std::move(started), std::ref(t));
  const auto [pid, line] = got.get();

  tav::test::VtermScreen screen(25, 80);
  std::string seen;
  if (!bench::log_in(line, "bencher", seen)) {
    std::fprintf(stderr, "the call did not reach the prompt\n%s\n", seen.c_str());
    kill(pid, SIGKILL);
    tracer.join();
    return 1;
  }
  std::vector<double> counts;
  std::map<long, long> quiet_calls;
  int meetings = 0;
  for (int i = 0; i < turns; ++i) {
    const auto [before, calls_before] = settled(t);
    std::string left;  // what came after the last prompt
    bench::wait_for(line, left, "\x01never\x01", 0);
    screen.feed(left);
    const std::string place = screen.row(0);
    const char key = "8642"[(i / 5) % 4];  // five steps each way, round and round
    std::string out;
    bool ok = write(line, &key, 1) == 1 && bench::wait_for(line, out, "]=>", 5000);
    if (!ok && out.find("want them?") != std::string::npos)  // gold on the way: left there
      ok = write(line, "n", 1) == 1 && bench::wait_for(line, out, "]=>", 5000);
    if (!ok) {
      screen.feed(out);
      std::fprintf(stderr, "turn %d: no prompt came back\n%s\n", i, screen.dump().c_str());
      break;
    }
    const auto [after, calls_after] = settled(t);
    std::string rest;
    bench::wait_for(line, rest, "\x01never\x01", 0);
    out += rest;
    screen.feed(out);
    const bool quiet = screen.row(4).empty() && screen.row(5).empty() && screen.find(7, "]=>") >= 0 &&
                       screen.row(0) != place;
    if (!quiet) {
      ++meetings;
      if (std::getenv("BENCH_DEBUG")) std::fprintf(stderr, "not quiet:\n%s\n", screen.dump().c_str());
      if (screen.find(7, "]=>") < 0) {
        std::fprintf(stderr, "turn %d did not end at the main prompt:\n%s\n", i, screen.dump().c_str());
        break;
      }
      continue;
    }
    counts.push_back(static_cast<double>(after - before));
    for (const auto& [nr, n] : calls_after) quiet_calls[nr] += n - (calls_before.count(nr) ? calls_before.at(nr) : 0);
  }
  kill(pid, SIGHUP);
  tracer.join();
  close(line);
  if (held >= 0) close(held);
  fs::remove_all(dir);

  if (counts.size() < static_cast<std::size_t>(turns) / 2) {
    std::fprintf(stderr, "only %zu of %d turns were quiet steps: this is not a count of quiet turns\n",
                 counts.size(), turns);
    return 1;
  }
  // The others counted as in play: then the record is written every turn
  // (one pwrite), and only one turn in ten when the caller plays alone.
  const double writes = static_cast<double>(quiet_calls[SYS_pwrite64]) / static_cast<double>(counts.size());
  if ((in_play > 1) != (writes > 0.5)) {
    std::fprintf(stderr, "%.2f record writes a turn with %d in play: the others were not counted as in play\n",
                 writes, in_play);
    return 1;
  }
  std::sort(counts.begin(), counts.end());
  std::printf("system calls per quiet turn, %d in play (%zu quiet steps, %d with a meeting left out): "
              "median %.0f, min %.0f, max %.0f\n",
              in_play, counts.size(), meetings, bench::percentile(counts, 50), counts.front(), counts.back());
  std::printf("  per turn:");
  for (const auto& [nr, n] : quiet_calls)
    if (n != 0)
    std::printf(" %s %.2f", syscall_name(nr), static_cast<double>(n) / static_cast<double>(counts.size()));
  std::printf("\n");
  if (csv) {
    std::printf("csv,syscalls_per_quiet_turn_%d_in_play,median,%.0f\n", in_play, bench::percentile(counts, 50));
    std::printf("csv,syscalls_per_quiet_turn_%d_in_play,max,%.0f\n", in_play, counts.back());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args = bench::parse_args(argc, argv, 200);
  for (int in_play : {1, 2, 32})
    if (measure(in_play, args.number, args.csv) != 0) return 1;
  return 0;
}
