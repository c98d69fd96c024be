#include "player/effects/lanes.h"

#include <atomic>

#include "player/effects/effects.h"

#if defined(SLIDE_EFFECTS_WIDE_LANES)
#include <cpuid.h>
#endif

namespace slide::effects {

namespace {

std::atomic<bool> gWideLanesAllowed{true};

#if defined(SLIDE_EFFECTS_WIDE_LANES)
// Read from the processor itself (the compiler's own check brings a table of every processor
// model into the player): AVX needs the processor's flag and an operating system that saves
// the wide registers (XCR0 bits 1 and 2).
bool HaveAvx() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6u) == 6u;
}
bool HaveAvx2() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!HaveAvx() || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return (b & bit_AVX2) != 0;
}
#else
bool HaveAvx() { return false; }
bool HaveAvx2() { return false; }
#endif

// Asked once, as the program starts (before any thread of the step pool runs).
const bool kHaveAvx = HaveAvx();
const bool kHaveAvx2 = HaveAvx2();

}  // namespace

bool UseFourLanes() { return kHaveAvx && gWideLanesAllowed.load(std::memory_order_relaxed); }

bool UseWideIntegers() { return kHaveAvx2 && gWideLanesAllowed.load(std::memory_order_relaxed); }

void AllowWideLanes(bool allowed) { gWideLanesAllowed.store(allowed); }

}  // namespace slide::effects
