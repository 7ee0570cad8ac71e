// Faults at the file seam, for tests: a build with the tests can be told to
// fail the nth open, lock, read or write of the data files, so that a test
// sees what a failing disk does to the game. Every system call of the shared
// files (shared_file.cpp) that opens, locks, reads or writes asks here first.
// A build without the tests has no faults: the calls go straight through.
//
// A real game process takes its fault from the environment variable
// TAVRENOTH_FAULT, read at the first call of the seam:
//   TAVRENOTH_FAULT=<call>:<n>[+]:<what>[:<file name>]
//     call   open, lock, read or write
//     n      the nth such call (counted from 1); with "+" that one and every
//            later one (a disk that stays full)
//     what   an errno name (EIO, ENOSPC, EACCES, ENOLCK, EROFS, EDQUOT), or
//            short (the write puts half its bytes, the next write finds the
//            disk full), stop (the process stops itself with SIGSTOP just
//            before the call) or kill (it dies by SIGKILL just there)
//     file   only calls on files of this name count (letter case ignored)
// e.g. TAVRENOTH_FAULT=write:7:ENOSPC or TAVRENOTH_FAULT=write:2:kill:CHARACS.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tav {

enum class FileCall { Open, Lock, Read, Write };

struct FileFault {
  enum class Kind { Error, ShortWrite, Stop, Kill };
  FileCall call = FileCall::Write;
  int nth = 1;
  bool onwards = false;
  Kind kind = Kind::Error;
  int error = 0;      // the errno of Kind::Error
  std::string file;   // "" every file
};

// "write:7:ENOSPC" and the like (see above); nothing for anything else.
std::optional<FileFault> parse_file_fault(std::string_view text);

// Whether this build has the seam (a build with the tests).
bool file_faults_available();

// Arms a fault for this process (or none), counting calls afresh; it replaces
// what TAVRENOTH_FAULT said. Does nothing in a build without the seam.
void set_file_fault(std::optional<FileFault> fault);

// How many calls the armed fault has counted so far (of its kind, on its
// file): a fault with a large n counts the calls of a run without failing one.
int file_fault_calls();

// What the seam makes of a call: 0 and no short write means "go ahead".
struct FaultAction {
  int error = 0;             // fail the call with this errno
  bool short_write = false;  // write only half the bytes
};

// Asked by the shared files before each call of the kind on `path`. A stop
// or kill fault acts here, before the call, and then lets it go ahead.
FaultAction file_fault_at(FileCall call, const std::string& path);

}  // namespace tav
