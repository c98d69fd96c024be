#pragma once
// Test pictures for the effects: deterministic noise and solid colours, 3 bytes per pixel.

#include <cstdint>
#include <vector>

namespace slide::test {

using Frame = std::vector<uint8_t>;

// Deterministic noise, independent of the player's generator.
inline Frame RandomFrame(int32_t w, int32_t h, uint32_t seed) {
    Frame f(static_cast<size_t>(w) * h * 3);
    uint32_t s = seed * 2654435761u + 1;
    for (auto& b : f) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        b = static_cast<uint8_t>(s >> 11);
    }
    return f;
}

inline Frame SolidFrame(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
    Frame f(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < f.size(); i += 3) {
        f[i] = b;
        f[i + 1] = g;
        f[i + 2] = r;
    }
    return f;
}

}  // namespace slide::test
