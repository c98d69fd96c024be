#pragma once
// The slideshow schedule and the render loop of the player's worker thread. The loop talks to
// the platform through the small ports below, so tests drive it with a virtual clock.

#include <cstdint>

#include "core/file_access.h"
#include "core/frame_buffer.h"
#include "core/payload_reader.h"
#include "player/engine/transition_effect.h"

namespace slide {

// Millisecond tick counter (wraps around at 2^32) and sleeping.
class TickClock {
public:
    virtual ~TickClock() = default;
    virtual uint32_t TickCount() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
};

// Calendar time in whole seconds; seeds the generator for the random effect order.
class CalendarClock {
public:
    virtual ~CalendarClock() = default;
    virtual int64_t Seconds() = 0;
};

// The stop request of the window thread, polled without waiting.
class StopSignal {
public:
    virtual ~StopSignal() = default;
    virtual bool IsSignalled() = 0;
};

// The lock around every use of the shared drawing surface.
class FrameLock {
public:
    virtual ~FrameLock() = default;
    virtual bool Lock() = 0;  // waits without time limit; false when it cannot be taken
    virtual void Unlock() = 0;
};

// Shows one screen-size frame in the window (full size or as preview). An empty buffer
// draws nothing.
class FramePresenter {
public:
    virtual ~FramePresenter() = default;
    virtual void PresentFrame(const FrameBuffer& buffer) = 0;
};

// Reads photo `index` into `target` (cleared by the caller): ReadPhoto over the player's file.
class PhotoSource {
public:
    virtual ~PhotoSource() = default;
    virtual bool ReadPhoto(int32_t index, FrameBuffer& target) = 0;
};

// ReadPhoto over the player's own file: the photo source of the real player.
class PayloadPhotoSource : public PhotoSource {
public:
    PayloadPhotoSource(const PlayerState& state, FileOpener& opener, PhotoDecoder& decoder)
        : state_(state), opener_(opener), decoder_(decoder) {}
    bool ReadPhoto(int32_t index, FrameBuffer& target) override {
        return slide::ReadPhoto(state_, opener_, decoder_, index, target);
    }

private:
    const PlayerState& state_;
    FileOpener& opener_;
    PhotoDecoder& decoder_;
};

// Renders one prepared transition step. The loop's default (no renderer given) is
// TransitionEffect::RenderStep; tests plug in a renderer that also records each step.
class StepRenderer {
public:
    virtual ~StepRenderer() = default;
    virtual void RenderStep(const TransitionEffect& step, const uint8_t* oldFrame,
                            const uint8_t* newFrame, uint8_t* outFrame) = 0;
};

// The schedule variables.
struct Schedule {
    double scheduleClock = 0.0;
    int32_t currentIndex = 0;
    int32_t nextIndex = 0;
    int32_t effectPosition = 0;
};

// Everything the worker thread works with.
struct RenderContext {
    PlayerState& state;
    Schedule& schedule;
    PhotoSource& photos;
    TickClock& ticks;
    CalendarClock& calendar;
    StopSignal& stop;
    FrameLock& lock;
    FramePresenter& presenter;
    StepRenderer* renderer = nullptr;  // nullptr: TransitionEffect::RenderStep
};

// The sleep of every hold iteration and transition step, and the one before the first cycle.
inline constexpr uint32_t kStepSleepMs = 10;
inline constexpr uint32_t kStartSleepMs = 50;

// True when the three buffers exist and all have the screen size: only then are photos read
// into them and transition steps rendered.
bool FramesReady(const PlayerState& state);

void ResetSchedule(Schedule& schedule);
// Picks the next photo pair, loads both photos and picks the next effect. False when a photo
// record could not be read (or there are no buffers or no photos to read into them); the
// effect is then left as it was.
bool AdvanceSchedule(RenderContext& context);
// The worker thread's body; returns 0 when it ends on the stop request. Every cycle sleeps and
// polls the stop request at least once, whatever the settings hold.
int RenderLoop(RenderContext& context);

}  // namespace slide
