// The gold pool: one shared 32-bit count in the file "GOLD".
#pragma once

#include <cstdint>

#include "state/game.h"

namespace tav {

// Adds an amount to the pool (a missing or short file counts as 0; the sum
// stops at the ends of 32 bits). Any failure but a missing file is unrecoverable.
void add_to_gold_pool(Game& g, std::int32_t amount);
// Takes the whole pool, leaving 0; a missing file gives 0 and stays missing.
std::int32_t collect_gold_pool(Game& g);

}  // namespace tav
