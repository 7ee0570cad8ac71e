/*
 * Holds the shared fuzz helpers. fail prints the broken property and aborts. split_parts cuts one
 * input into file parts. Scratch makes one directory per process, under /dev/shm when that is
 * writable. Targets clear and refill it on each run, and it is removed at exit through a static
 * copy of its path.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace tav::fuzz {

void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
  std::abort();
}

// Splits at most most−1 times: "a\n%%\nb\n%%\nc" with most 2 gives "a" and "b\n%%\nc". With most 0
// or 1, or no break in the input, the whole input is the one part, so the result is never empty.
std::vector<std::string_view> split_parts(std::string_view input, std::size_t most) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < most) {
    const std::size_t at = input.find(kPartBreak);
    if (at == std::string_view::npos) break;
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + kPartBreak.size());
  }
  parts.push_back(input);
  return parts;
}

namespace {
// A namespace-scope copy of the path, because the function given to atexit takes no arguments.
std::string scratch_path;
void remove_scratch() {
  std::error_code ignored;
  if (!scratch_path.empty()) std::filesystem::remove_all(scratch_path, ignored);
}
}  // namespace

Scratch& Scratch::get() {
  static Scratch s;
  return s;
}

Scratch::Scratch() {
  // In memory where the machine has it: rewriting a file on a disk can wait
  // on the disk, and a target rewrites its files on every run.
  std::error_code no_shm;
  const bool shm = std::filesystem::is_directory("/dev/shm", no_shm) && access("/dev/shm", W_OK) == 0;
  std::string base = (shm ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) +
                     "/tavrenoth-fuzz-XXXXXX";
  // mkdtemp replaces the XXXXXX inside base's own buffer, so base afterwards holds the new
  // directory's name.
  if (!mkdtemp(base.data())) fail("a scratch directory", __FILE__, __LINE__);
  path_ = base;
  scratch_path = path_;
  std::atexit(remove_scratch);
}

void Scratch::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("writing a scratch file", __FILE__, __LINE__);
}

void Scratch::clear() const {
  // Removes only the entries; the directory itself stays for the next run.
  for (const auto& entry : std::filesystem::directory_iterator(path_)) std::filesystem::remove_all(entry.path());
}

}  // namespace tav::fuzz
