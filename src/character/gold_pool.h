// The gold pool: one shared 32-bit count in the file "GOLD".
#pragma once

#include <cstdint>

#include "state/game.h"

namespace tav {

// Adds an amount to the pool (a missing or short file, and a negative count,
// hold 0; the sum stays within 0 and the top of 32 bits). A missing file is
// created; any other failure, a failed read too, is unrecoverable.
void add_to_gold_pool(Game& g, std::int32_t amount);
// Takes the whole pool and returns it once the 0 left behind is written; a
// missing file gives 0 and is created holding 0.
std::int32_t collect_gold_pool(Game& g);

}  // namespace tav
