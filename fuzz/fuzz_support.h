// What every fuzz target shares: the check that stops a run, the parts of an
// input that stand for several files, and a scratch directory to write them in.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Each target defines this; libFuzzer calls it, and so does the replay main.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace tav::fuzz {

// Stops the run with the broken property named: libFuzzer keeps the input,
// the replay fails its test.
[[noreturn]] void fail(const char* what, const char* file, int line);
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) ::tav::fuzz::fail(#condition, __FILE__, __LINE__); \
  } while (0)

// The line that separates the files of one input, in the corpora too.
inline constexpr std::string_view kPartBreak = "\n%%\n";

// The input cut at each kPartBreak; at most `most` parts, the last keeping
// whatever follows.
std::vector<std::string_view> split_parts(std::string_view input, std::size_t most);

// The first N bytes of the input, zeros after its end.
template <std::size_t N>
std::array<std::uint8_t, N> fixed_bytes(std::string_view input) {
  std::array<std::uint8_t, N> out{};
  std::memcpy(out.data(), input.data(), std::min(N, input.size()));
  return out;
}

// Decodes a record from the input's first bytes and checks that encoding it
// is stable: what a node writes back reads as what it wrote. Returns the
// record.
template <class Record, std::size_t N>
Record round_trip(std::string_view input, Record (*decode)(const std::array<std::uint8_t, N>&),
                  std::array<std::uint8_t, N> (*encode)(const Record&)) {
  const Record r = decode(fixed_bytes<N>(input));
  const auto once = encode(r);
  FUZZ_CHECK(encode(decode(once)) == once);
  return r;
}

// Whether a text holds printable ASCII (32 to 126) alone.
inline bool printable_text(std::string_view s) {
  for (unsigned char c : s)
    if (c < 32 || c > 126) return false;
  return true;
}

// A directory of this process's own, made once, emptied on request and
// removed when the process ends.
class Scratch {
 public:
  static Scratch& get();
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }
  void write(std::string_view name, std::string_view bytes) const;
  // Removes every file in it.
  void clear() const;

 private:
  Scratch();
  std::string path_;
};

}  // namespace tav::fuzz
