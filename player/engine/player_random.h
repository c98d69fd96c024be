#pragma once
// The player's own pseudo-random generator, so results are the same on every platform:
// state s = s * 214013 + 2531011 (mod 2^32), each draw (s >> 16) & 0x7FFF.

#include <cstdint>

namespace slide {

class PlayerRandom {
public:
    constexpr explicit PlayerRandom(uint32_t seed = 1) : state_(seed) {}
    void Seed(uint32_t seed) { state_ = seed; }
    uint32_t State() const { return state_; }
    // A value from 0 to 32767.
    int32_t Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int32_t>((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_;
};

// The one generator of the player, shared by the schedule (random effect order) and the
// random dissolve. Only the render thread draws from it.
PlayerRandom& SharedRandom();

}  // namespace slide
