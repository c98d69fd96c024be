#pragma once
// The slideshow schedule and the render loop of the player's worker thread. The loop talks to
// the platform through the small ports below, so tests drive it with a virtual clock.

#include <cstdint>

#include "player/engine/frame_buffer.h"
#include "player/engine/payload_reader.h"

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
};

void ResetSchedule(Schedule& schedule);
// Picks the next photo pair, loads both photos and picks the next effect. False when a photo
// record could not be read.
bool AdvanceSchedule(RenderContext& context);
// The worker thread's body; returns 0 when it ends on the stop request.
int RenderLoop(RenderContext& context);

}  // namespace slide
