// The status channel of a running copy: every copy of the game (a door call
// or a local game) listens on a Unix-domain socket of its own in the data
// directory, "<data directory>/STATUS<process id>.SCK" (mode 0600), apart
// from the node's sysop console. A tool that connects gets one line telling
// what the call is doing, and the connection closes; nothing else happens to
// the call. The copy answers where it waits anyway (the socket is one more
// descriptor in the poll of its key waits and pauses), from what it keeps in
// memory, so a quiet turn makes no system call more for it.
//
// The copy's side is in PosixTerminal (open_status_channel); this file holds
// the path and the asking side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

// This copy's status channel: data directory, "/", "STATUS<pid>.SCK".
std::string status_channel_path(std::string_view data_directory);

// What one running copy said.
struct CopyReply {
  int pid = 0;
  bool answered = false;  // false: it did not answer in time (stopped, or busy)
  std::string text;       // its answer (answered only)
};

// Asks every copy that listens in the data directory, all at once, and waits
// at most `timeout_ms` for their answers. A copy that has ended or was
// killed is not listed (a socket file a killed copy left is removed). In
// order of process id.
std::vector<CopyReply> ask_running_copies(const std::string& data_directory, int timeout_ms);

}  // namespace tav
