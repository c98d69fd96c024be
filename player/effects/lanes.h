#pragma once
// The effects' wider paths: loops that take four doubles (AVX) or thirty-two bytes (AVX2) at a
// time where the processor has them, chosen at run time. They do the same operations in wider
// registers (nothing is fused), so they give the same bytes as the two-lane SSE2 paths.

#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define SLIDE_EFFECTS_WIDE_LANES 1
#endif

namespace slide::effects {

// The processor has AVX and the tests have not held the effects to two lanes.
bool UseFourLanes();
// The processor has AVX2 and the tests have not held the effects to two lanes.
bool UseWideIntegers();

}  // namespace slide::effects
