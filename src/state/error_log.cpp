// The error log. It is only ever appended to (O_APPEND, one write per entry),
// never reopened with truncation when an ordinary open fails, so a refused
// open can never empty it and entries of several nodes never interleave.
#include "state/error_log.h"

#include "door/door.h"
#include "door/shared_file.h"
#include "door/system_info.h"
#include "state/game.h"

namespace tav {

namespace {
// The text with only printable ASCII between its line ends: a message
// carries names, paths and lines read from files, and the wizard reads the
// log on a terminal.
std::string printable_lines(std::string_view text) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find_first_of("\r\n", at);
    out += printable(text.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return out;
    out += text[end];
    at = end + 1;
  }
}
}  // namespace

std::string error_log_entry(std::string_view user_name, const LocalTime& when, std::string_view message) {
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  std::string entry;
  entry.reserve(user_name.size() + message.size() + 32);
  entry.append(printable(user_name)).append(" / ").append(clock_text(when)).append("\n");
  entry.append(printable_lines(message)).append("\n\n");
  return entry;
}

void append_error_log(const std::string& path, std::string_view user_name, const LocalTime& when,
                      std::string_view message) {
  append_file(path, error_log_entry(user_name, when, message));
}

void log_error(Game& g, std::string_view message) {
  if (g.call.start_log.empty()) {
    append_error_log(g.call.paths[kErrorLog], g.call.user_name, g.clock.local_now(), message);
    return;
  }
  // A failure of the start-up must reach the sysop somewhere: when the
  // program's own directory takes no log either, the system log has it.
  append_or_system_log(g.call.start_log, error_log_entry(g.call.user_name, g.clock.local_now(), message), message);
}

}  // namespace tav
