// The keys of the local keyboard and of a client console: any bytes, with the
// escape timeout striking where the first byte's bits say.
#include <deque>

#include "door/key_decoder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t timeouts = data[0];  // bit i: the timeout strikes after byte i (mod 8)
  tav::KeyDecoder decoder;
  std::deque<tav::LocalKey> keys;
  for (std::size_t i = 1; i < size; ++i) {
    decoder.feed(data[i], keys);
    if (timeouts & (1u << (i % 8))) decoder.expire(keys);
    // A key never comes from nothing: at most one per byte so far.
    FUZZ_CHECK(keys.size() <= i);
  }
  decoder.expire(keys);
  FUZZ_CHECK(!decoder.pending());
  FUZZ_CHECK(keys.size() <= size - 1);
  return 0;
}
