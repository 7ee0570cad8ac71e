#include "character/void_record.h"

#include <gtest/gtest.h>

#include "door/rng.h"
#include "record_bytes.h"

namespace tav {
namespace {

TEST(VoidRecordCodec, DecodesEveryFieldAndEncodesTheSameBytes) {
  const VoidBytes bytes = {
      0x01,                    // active
      0xC0, 0xBD, 0xF0, 0xFF,  // x = -1,000,000
      0x58, 0x3E, 0x0F, 0x00,  // y = 999,000
  };
  VoidRecord v = decode_void(bytes);
  EXPECT_EQ(v.active, 1);
  EXPECT_EQ(v.x, -1000000);
  EXPECT_EQ(v.y, 999000);
  EXPECT_EQ(encode_void(v), bytes);
}

TEST(VoidRecordCodec, SeededValuesSurviveARoundTrip) {
  Rng rng;
  rng.seed(5);
  for (int round = 0; round < 50; ++round) {
    VoidRecord v;
    v.active = static_cast<std::uint8_t>(rng.draw_mod(256));
    v.x = rng.draw() * 60000 - 1100000000;
    v.y = rng.draw() * 65536 + rng.draw();
    ASSERT_EQ(decode_void(encode_void(v)), v) << "round " << round;
  }
}

}  // namespace
}  // namespace tav
