// PCBOARD.SYS of both PCBoard kinds, PCBOARD.DAT and the users file it names.
#include "drop_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tav::fuzz::run_drop_readers(data, size, {"PCBOARD14", "PCBOARD"}, {"PCBOARD.SYS", "PCBOARD.DAT", "USERS"});
}
