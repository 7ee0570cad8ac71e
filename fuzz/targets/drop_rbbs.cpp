// The RBBS messages file, users file and security time table.
#include "drop_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tav::fuzz::run_drop_readers(data, size, {"RBBS15"}, {"MESSAGES", "USERS", "PASSWRDS"});
}
