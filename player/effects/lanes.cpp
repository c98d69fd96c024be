#include "player/effects/lanes.h"

#include <atomic>

#include "player/effects/effects.h"

namespace slide::effects {

namespace {

std::atomic<bool>& WideLanesAllowed() {
    static std::atomic<bool> allowed{true};
    return allowed;
}

#if defined(SLIDE_EFFECTS_WIDE_LANES)
bool HaveAvx() { return __builtin_cpu_supports("avx"); }
bool HaveAvx2() { return __builtin_cpu_supports("avx2"); }
#else
bool HaveAvx() { return false; }
bool HaveAvx2() { return false; }
#endif

}  // namespace

bool UseFourLanes() {
    static const bool have = HaveAvx();
    return have && WideLanesAllowed().load(std::memory_order_relaxed);
}

bool UseWideIntegers() {
    static const bool have = HaveAvx2();
    return have && WideLanesAllowed().load(std::memory_order_relaxed);
}

void AllowWideLanes(bool allowed) { WideLanesAllowed().store(allowed); }

}  // namespace slide::effects
