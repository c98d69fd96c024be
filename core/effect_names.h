#pragma once
// The transition effects by number, as the payload's effect list names them: 1 to 37, any
// other number the plain cut. The builder writes these numbers, the player plays them, and the
// command-line tools print their names.

#include <cstdint>

namespace slide {

inline constexpr int32_t kFirstEffect = 1;
inline constexpr int32_t kLastEffect = 37;

// The effect's name ("CrossFade", "SoftWipe up", ...); "plain cut" outside 1..37.
const char* EffectName(int32_t effectNumber);

}  // namespace slide
