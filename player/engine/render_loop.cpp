#include "player/engine/render_loop.h"

#include "player/engine/player_random.h"

namespace slide {

namespace {

// Milliseconds between two tick counts as seconds. The difference is taken modulo 2^32, so a
// wrap of the tick counter between the two readings does not disturb it.
double TickSeconds(uint32_t t0, uint32_t t1) {
    return static_cast<double>(static_cast<uint32_t>(t1 - t0)) * 0.001;
}

bool SameSize(const FrameBuffer& frame, const PlayerState& state) {
    return !frame.Empty() && frame.Width() == state.screenWidth &&
           frame.Height() == state.screenHeight;
}

// Shows one buffer under the lock. A missing buffer draws nothing; a lock that cannot be
// taken draws nothing either.
void PresentLocked(RenderContext& context, const FrameBuffer& buffer) {
    if (!context.lock.Lock()) return;
    if (!buffer.Empty()) context.presenter.PresentFrame(buffer);
    context.lock.Unlock();
}

// Picks currentEffect for the coming transition by orderMode. An empty list has no entry to
// take, so the effect stays as it is; so does any orderMode other than 0 and 1.
void ChooseEffect(RenderContext& context) {
    PlayerState& state = context.state;
    Schedule& schedule = context.schedule;
    const size_t entries = state.effectList.size();
    if (entries == 0) return;
    if (state.orderMode == 0) {
        if (schedule.effectPosition < 0 || size_t(schedule.effectPosition) >= entries) {
            schedule.effectPosition = 0;
        }
        state.currentEffect = static_cast<int32_t>(state.effectList[size_t(schedule.effectPosition)]);
        schedule.effectPosition = schedule.effectPosition + 1;
        if (size_t(schedule.effectPosition) > entries - 1) schedule.effectPosition = 0;
    } else if (state.orderMode == 1) {
        // Re-seeded from the calendar second for every transition: transitions within the
        // same second take the same entry.
        PlayerRandom& random = SharedRandom();
        random.Seed(static_cast<uint32_t>(context.calendar.Seconds()));
        const int32_t r = random.Next();
        state.currentEffect = static_cast<int32_t>(state.effectList[size_t(r) % entries]);
    }
}

}  // namespace

bool FramesReady(const PlayerState& state) {
    return state.screenWidth > 0 && state.screenHeight > 0 && SameSize(state.currentFrame, state) &&
           SameSize(state.nextFrame, state) && SameSize(state.outputFrame, state);
}

void ResetSchedule(Schedule& schedule) { schedule.scheduleClock = 0.0; }

bool AdvanceSchedule(RenderContext& context) {
    PlayerState& state = context.state;
    Schedule& schedule = context.schedule;

    schedule.scheduleClock = schedule.scheduleClock + state.playTime;
    const double q = schedule.scheduleClock / state.playTime;
    // For a whole-second playTime q is an exact integer. A playTime of 0, NaN or infinity
    // makes q NaN; that, like any q outside the photo range, is treated as the wrap-around,
    // which also brings the clock back to 0.
    if (q >= 0.0 && q < static_cast<double>(state.imageCount)) {
        schedule.nextIndex = static_cast<int32_t>(q);
        schedule.currentIndex = static_cast<int32_t>(q - 1.0);
    } else {
        ResetSchedule(schedule);
        schedule.nextIndex = 0;
        schedule.currentIndex = state.imageCount - 1;
    }

    state.currentFrame.Clear();
    state.nextFrame.Clear();
    // Without buffers, or without photos, there is no record to read.
    if (!FramesReady(state) || state.imageCount < 1) return false;
    if (!context.photos.ReadPhoto(schedule.currentIndex, state.currentFrame)) return false;
    if (!context.photos.ReadPhoto(schedule.nextIndex, state.nextFrame)) return false;

    ChooseEffect(context);
    return true;
}

int RenderLoop(RenderContext& context) {
    PlayerState& state = context.state;
    TickClock& ticks = context.ticks;

    ticks.Sleep(kStartSleepMs);
    for (;;) {
        // Set once this cycle has slept and polled the stop request.
        bool polled = false;

        AdvanceSchedule(context);
        PresentLocked(context, state.currentFrame);

        // Hold phase: the outgoing photo stays for playTime - transitionTime seconds.
        double held = 0.0;
        if (state.playTime - state.transitionTime > 0) {
            do {
                const uint32_t t0 = ticks.TickCount();
                ticks.Sleep(kStepSleepMs);
                const uint32_t t1 = ticks.TickCount();
                held = held + TickSeconds(t0, t1);
                if (context.stop.IsSignalled()) return 0;
                polled = true;
            } while (state.playTime - state.transitionTime > held);
        }

        // Transition phase: each step is rendered with the time accumulated before it, so the
        // first step shows progress 0. The final picture is drawn after the phase.
        double elapsed = 0.0;
        if (state.transitionTime >= 0) {
            while (FramesReady(state) && elapsed <= state.transitionTime) {
                const uint32_t t0 = ticks.TickCount();
                ticks.Sleep(kStepSleepMs);
                const bool locked = context.lock.Lock();
                if (locked) {
                    state.outputFrame.Clear();
                    TransitionEffect step;
                    step.Reset();
                    step.SetFrame(state.screenWidth, state.screenHeight, state.bytesPerPixel,
                                  state.transitionTime);
                    step.SetElapsed(elapsed);
                    step.SetEffectNumber(state.currentEffect);
                    if (context.renderer != nullptr) {
                        context.renderer->RenderStep(step, state.currentFrame.Data(),
                                                     state.nextFrame.Data(), state.outputFrame.Data());
                    } else {
                        step.RenderStep(state.currentFrame.Data(), state.nextFrame.Data(),
                                        state.outputFrame.Data());
                    }
                    context.presenter.PresentFrame(state.outputFrame);
                }
                if (context.stop.IsSignalled()) {
                    if (locked) context.lock.Unlock();
                    return 0;
                }
                polled = true;
                if (locked) context.lock.Unlock();
                const uint32_t t1 = ticks.TickCount();
                elapsed = elapsed + TickSeconds(t0, t1);
            }
        }

        PresentLocked(context, state.nextFrame);

        // Settings that give neither a hold nor a transition step (no buffers with a playTime
        // of at most 1.5 s, a negative playTime, ...) would otherwise cycle without ever
        // sleeping or looking at the stop request.
        if (!polled) {
            ticks.Sleep(kStepSleepMs);
            if (context.stop.IsSignalled()) return 0;
        }
    }
}

}  // namespace slide
