#include "door/test_ledger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tav {

#ifdef TAV_TEST_LEDGER
namespace {

// The process's ledger, opened at the first note; −1 when there is none.
// Without the variable a note costs no system call.
int ledger_fd() {
  static const int fd = [] {
    const char* dir = std::getenv("TAVRENOTH_LEDGER");
    if (!dir || !*dir) return -1;
    const std::string path = std::string(dir) + "/" + std::to_string(getpid());
    return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }();
  return fd;
}

}  // namespace

void ledger_note(std::string_view line) {
  const int fd = ledger_fd();
  if (fd < 0) return;
  std::string out(line);
  out += '\n';
  [[maybe_unused]] const ssize_t written = write(fd, out.data(), out.size());
}
#else
void ledger_note(std::string_view) {}
#endif

std::string ledger_effect(std::string_view kind, int code, double argument1, double argument2,
                          std::string_view name) {
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, " %d %.17g %.17g ", code, argument1, argument2);
  return std::string(kind) + numbers + std::string(name);
}

}  // namespace tav
