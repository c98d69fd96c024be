#pragma once
// The virtual clock of the renderer: millisecond ticks that move only when the player sleeps or
// when a step's cost is charged, and the step time that --fps gives.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "player/engine/render_loop.h"

namespace slide::native {

class VirtualClock final : public TickClock {
public:
    uint32_t TickCount() override { return now_; }
    void Sleep(uint32_t milliseconds) override { now_ += milliseconds; }
    void Advance(uint32_t milliseconds) { now_ += milliseconds; }
    uint32_t Now() const { return now_; }

private:
    uint32_t now_ = 0;
};

// The calendar second at which the render started, moved on with the virtual clock.
class VirtualCalendar final : public CalendarClock {
public:
    explicit VirtualCalendar(const VirtualClock& clock)
        : clock_(clock), start_(static_cast<int64_t>(std::time(nullptr))) {}
    int64_t Seconds() override { return start_ + clock_.Now() / 1000; }

private:
    const VirtualClock& clock_;
    int64_t start_;
};

inline constexpr int32_t kDefaultFps = 25;
inline constexpr int32_t kMaxFps = 100;

// The show time one transition step takes at `fps` steps per second, the loop's own sleep
// included: 1000 / fps ms rounded, never less than the sleep.
inline uint32_t StepMilliseconds(int32_t fps) {
    return std::max(static_cast<uint32_t>(std::lround(1000.0 / fps)), kStepSleepMs);
}

}  // namespace slide::native
