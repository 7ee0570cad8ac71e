/*
 * Turns a fault description into a FileFault and, in a build with TAV_TEST_FAULTS, keeps one
 * process-wide fault state that file_fault_at consults before each file call. The environment
 * variable is read lazily at the first seam call, unless set_file_fault already armed a fault.
 * Without the macro each seam function lets every call through.
 */
#include "door/file_faults.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>

#include "door/values.h"

namespace tav {

namespace {

struct ErrorName {
  std::string_view name;
  int error;
};
// Names must match exactly, in upper case; a name not listed makes parse_file_fault reject the
// text.
constexpr ErrorName kErrors[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
                                 {"ENOLCK", ENOLCK}, {"EROFS", EROFS},   {"EDQUOT", EDQUOT}};

// Takes the text before the first colon and consumes it with the colon; with no colon the whole
// rest is taken. E.g. "write:7:ENOSPC" gives "write" and leaves "7:ENOSPC".
std::string_view next_field(std::string_view& text) {
  const std::size_t colon = text.find(':');
  std::string_view field = text.substr(0, colon);
  text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  return field;
}

#ifdef TAV_TEST_FAULTS
bool same_letters(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

struct FaultState {
  bool environment_read = false;
  std::optional<FileFault> fault;
  int count = 0;
  bool disk_full = false;  // a short write happened: the next write finds no room
};

FaultState& state() {
  static FaultState s;
  return s;
}

std::string_view file_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}
#endif

}  // namespace

std::optional<FileFault> parse_file_fault(std::string_view text) {
  FileFault f;
  const std::string_view call = next_field(text);
  if (call == "open") f.call = FileCall::Open;
  else if (call == "lock") f.call = FileCall::Lock;
  else if (call == "read") f.call = FileCall::Read;
  else if (call == "write") f.call = FileCall::Write;
  else return std::nullopt;

  std::string_view nth = next_field(text);
  if (!nth.empty() && nth.back() == '+') {
    f.onwards = true;
    nth.remove_suffix(1);
  }
  // Six digits at most, so nth never exceeds 999999 and cannot overflow an int.
  if (nth.empty() || nth.size() > 6) return std::nullopt;
  f.nth = 0;
  for (char c : nth) {
    if (c < '0' || c > '9') return std::nullopt;
    f.nth = f.nth * 10 + (c - '0');
  }
  if (f.nth < 1) return std::nullopt;

  const std::string_view what = next_field(text);
  // "short" for any other call falls to the errno loop, matches no name and is rejected.
  if (what == "short" && f.call == FileCall::Write) {
    f.kind = FileFault::Kind::ShortWrite;
  } else if (what == "stop") {
    f.kind = FileFault::Kind::Stop;
  } else if (what == "kill") {
    f.kind = FileFault::Kind::Kill;
  } else {
    for (const ErrorName& e : kErrors)
      if (what == e.name) f.error = e.error;
    // error is still 0 only when no listed name matched.
    if (f.error == 0) return std::nullopt;
  }
  f.file = std::string(next_field(text));
  // Anything after the file name field, such as a fifth field, rejects the whole text.
  if (!text.empty()) return std::nullopt;
  return f;
}

#ifdef TAV_TEST_FAULTS

bool file_faults_available() { return true; }

void set_file_fault(std::optional<FileFault> fault) {
  FaultState& s = state();
  // Starting afresh clears the count and a pending disk-full; marking the environment read keeps
  // TAVRENOTH_FAULT from replacing this fault later.
  s = FaultState{};
  s.environment_read = true;
  s.fault = std::move(fault);
}

int file_fault_calls() { return state().count; }

FaultAction file_fault_at(FileCall call, const std::string& path) {
  FaultState& s = state();
  if (!s.environment_read) {
    s.environment_read = true;
    if (const char* text = std::getenv("TAVRENOTH_FAULT")) s.fault = parse_file_fault(text);
  }
  if (!s.fault || s.fault->call != call) return {};
  const FileFault& f = *s.fault;
  if (!f.file.empty() && !same_letters(file_name(path), f.file)) return {};
  // Checked before counting: the matching call after a short write fails with ENOSPC and is not
  // counted.
  if (s.disk_full) {
    s.disk_full = false;
    return {ENOSPC, false};
  }
  ++s.count;
  // With nth 7, calls 1 to 6 go ahead; call 8 onwards fails only with "+".
  if (s.count < f.nth || (s.count > f.nth && !f.onwards)) return {};
  switch (f.kind) {
    case FileFault::Kind::Error: return {f.error, false};
    case FileFault::Kind::ShortWrite: s.disk_full = true; return {0, true};
    // After SIGSTOP is continued, raise returns and the call goes ahead.
    case FileFault::Kind::Stop: raise(SIGSTOP); return {};
    case FileFault::Kind::Kill: raise(SIGKILL); return {};
  }
  return {};
}

#else

bool file_faults_available() { return false; }
void set_file_fault(std::optional<FileFault>) {}
int file_fault_calls() { return 0; }
FaultAction file_fault_at(FileCall, const std::string&) { return {}; }

#endif

}  // namespace tav
