// Where the random generator's seed comes from: a fast-changing value of the
// clock, so that no two runs play the same game, or the environment variable
// TAVRENOTH_SEED, which fixes the seed of a run to replay it (a test, a bug
// report).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "door/clock.h"

namespace tav {

// A value that changes from one millisecond and one run to the next: the
// monotonic and the wall clock mixed so that every bit depends on both.
std::uint32_t clock_seed(Clock& clock);

// A seed written as a decimal number from 0 to 4294967295, blanks around it
// allowed; anything else is no seed.
std::optional<std::uint32_t> parse_seed(std::string_view text);

// The seed TAVRENOTH_SEED fixes, when it is set to one.
std::optional<std::uint32_t> seed_from_environment();

}  // namespace tav
