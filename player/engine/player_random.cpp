/*
 * Keeps one generator alive between calls.
 */
#include "player/engine/player_random.h"

namespace slide {

// Its state starts at seed 1 until reseeded.
PlayerRandom& SharedRandom() {
    static PlayerRandom generator;
    return generator;
}

}  // namespace slide
