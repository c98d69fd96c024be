#pragma once
// The Windows player program that this slidesmith carries, if it was built with one.

#include <cstdint>
#include <vector>

namespace slide::cli {

std::vector<uint8_t> BuiltInPlayer();  // empty when built without the player

}  // namespace slide::cli
