// CALLINFO.BBS.
#include "drop_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input goes to run_drop_readers with the kind WILDCAT and the file CALLINFO.BBS.
  return tav::fuzz::run_drop_readers(data, size, {"WILDCAT"}, {"CALLINFO.BBS"});
}
