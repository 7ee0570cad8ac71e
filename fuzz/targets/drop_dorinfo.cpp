// DORINFOx.DEF alone, and with the RBBS messages file's node record.
#include "drop_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tav::fuzz::run_drop_readers(data, size, {"QBBS", "RBBS16"}, {"DORINFO?.DEF", "MESSAGES"});
}
