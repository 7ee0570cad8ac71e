// The records of the VOID file, and the slot a king's new void would take.
#include <vector>

#include "character/void_record.h"
#include "fuzz_support.h"

using namespace tav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<VoidRecord> voids;
  for (std::size_t at = 0; at + VoidRecord::kSize <= input.size(); at += VoidRecord::kSize) {
    const VoidRecord v = fuzz::round_trip(input.substr(at), decode_void, encode_void);
    FUZZ_CHECK(decode_void(encode_void(v)) == v);
    voids.push_back(v);
  }
  // Never the Grail's record; a used-up slot, or the end of the file.
  const int slot = free_void_slot(voids);
  FUZZ_CHECK(slot >= 1 && slot <= static_cast<int>(std::max<std::size_t>(voids.size(), 1)));
  if (slot < static_cast<int>(voids.size())) FUZZ_CHECK(voids[static_cast<std::size_t>(slot)].active == 0);
  return 0;
}
