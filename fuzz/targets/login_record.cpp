// The login record of a BBS caller, and the day its date names.
#include "fuzz_support.h"
#include "state/login_record.h"

using namespace tav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const LoginRecord r = fuzz::round_trip(input, decode_login, encode_login);
  FUZZ_CHECK(r.login_name.size() <= 32 && r.last_date.size() <= 12);
  day_number(r.last_date);
  // Any text after the record is a date as a caller's record might hold it.
  if (input.size() > LoginRecord::kSize) day_number(input.substr(LoginRecord::kSize));
  return 0;
}
