/*
 * Gathers the answers of running game copies and shows them. who_plays asks every copy of a data
 * directory, allowing kWhoTimeoutMs for answers, and copy_statuses turns each reply into a
 * CopyStatus by splitting it on tabs. who_text renders that list as a fixed-width table, and
 * who_json renders it as a JSON array. who_refusal gives the reason this account may not ask,
 * judged by who owns the data directory.
 */
#include "admin/who.h"

#include <cstdio>

#include "admin/scores_json.h"
#include "door/account.h"

namespace tav {

namespace {

// Strips trailing newlines and carriage returns, then splits on every tab and keeps empty fields.
// For example, "a\t\tb\n" gives "a", "", "b".
std::vector<std::string> split_tabs(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// A number field as JSON: the digits as they are, or null.
std::string json_integer(const std::string& text) {
  // Accepts up to 12 characters: an optional leading minus, then digits only. "", "-" and "12.5"
  // all become null.
  if (text.empty() || text.size() > 12) return "null";
  const std::size_t digits = text.front() == '-' ? 1 : 0;
  if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos) return "null";
  return text;
}

}  // namespace

std::vector<CopyStatus> copy_statuses(const std::vector<CopyReply>& replies) {
  std::vector<CopyStatus> out;
  for (const CopyReply& reply : replies) {
    CopyStatus s;
    s.pid = reply.pid;
    const std::vector<std::string> f = split_tabs(reply.text);
    // A reply counts as answering only if it arrived and has at least nine fields. Any fields
    // beyond nine are ignored, and a short reply leaves only the pid set.
    s.answering = reply.answered && f.size() >= 9;
    if (s.answering) {
      s.node = f[0];
      s.user = f[1];
      s.character = f[2];
      s.level = f[3];
      s.place = f[4];
      s.x = f[5];
      s.y = f[6];
      // strtol reads a leading number, and text with no number gives 0.
      s.idle_seconds = std::strtol(f[7].c_str(), nullptr, 10);
      s.doing = f[8];
    }
    out.push_back(s);
  }
  return out;
}

std::optional<std::string> who_refusal(const std::string& data_directory) {
  const std::optional<unsigned> owner = owner_of(data_directory);
  // A refusal needs a known owner that differs from this account, and this account must not be 0.
  // When the owner is unknown, asking is allowed.
  if (owner && *owner != this_account() && this_account() != 0)
    return "only the game's account (" + account_name(*owner) + ") may ask who plays";
  return std::nullopt;
}

std::vector<CopyStatus> who_plays(const std::string& data_directory) {
  return copy_statuses(ask_running_copies(data_directory, kWhoTimeoutMs));
}

std::string who_text(const std::vector<CopyStatus>& copies) {
  if (copies.empty()) return "Nobody is playing.\n";
  std::string out = "Node   BBS user             Character            Level  Where                              "
                    "Idle     Doing\n";
  char line[512];
  for (const CopyStatus& c : copies) {
    if (!c.answering) {
      std::snprintf(line, sizeof line, "?      (process %d) not answering\n", c.pid);
      out += line;
      continue;
    }
    // Empty before a character is chosen; otherwise "place (x,y)".
    const std::string where =
        c.character.empty() ? std::string() : c.place + " (" + c.x + "," + c.y + ")";
    // The user and character columns are cut to 20 characters and the location to 34. Idle time
    // shows as minutes:seconds, so 125 seconds prints as " 2:05".
    std::snprintf(line, sizeof line, "%-6s %-20.20s %-20.20s %5s  %-34.34s %2ld:%02ld  %s\n", c.node.c_str(),
                  c.user.c_str(), c.character.empty() ? "-" : c.character.c_str(), c.level.c_str(), where.c_str(),
                  c.idle_seconds / 60, c.idle_seconds % 60, c.doing.c_str());
    out += line;
  }
  return out;
}

std::string who_json(const std::vector<CopyStatus>& copies) {
  std::string out = "[";
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const CopyStatus& c = copies[i];
    out += i ? ",\n  " : "\n  ";
    out += "{\"pid\": " + std::to_string(c.pid);
    if (!c.answering) {
      out += ", \"answering\": false}";
      continue;
    }
    const bool playing = !c.character.empty();
    // A node of "local" is written as a string, and any other node as an integer or null.
    // Character and place are null before a character is chosen, while level, x and y always go
    // through json_integer.
    out += ", \"answering\": true, \"node\": " + (c.node == "local" ? json_string(c.node) : json_integer(c.node)) +
           ", \"user\": " + json_string(c.user) +
           ", \"character\": " + (playing ? json_string(c.character) : "null") +
           ", \"level\": " + json_integer(c.level) + ", \"place\": " + (playing ? json_string(c.place) : "null") +
           ", \"x\": " + json_integer(c.x) + ", \"y\": " + json_integer(c.y) +
           ", \"idle_seconds\": " + std::to_string(c.idle_seconds) + ", \"doing\": " + json_string(c.doing) + "}";
  }
  // An empty list gives "[]\n". Otherwise each object sits on its own line, indented two spaces.
  return out + (copies.empty() ? "]\n" : "\n]\n");
}

}  // namespace tav
