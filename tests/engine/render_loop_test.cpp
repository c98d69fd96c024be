// The slideshow schedule and the render loop, driven by a virtual clock: only sleeping (and
// the simulated rendering work) advances time, so phase lengths, pairs, effect order and stop
// latency are exact and need no real waiting.

#include "player/engine/render_loop.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "player/engine/player_random.h"
#include "tests/core/payload_fixtures.h"

namespace slide {
namespace {

// Thrown by the fakes when the loop runs far longer than any test needs: a loop that spins
// without stopping fails the test instead of hanging it.
struct Runaway : std::runtime_error {
    Runaway() : std::runtime_error("render loop ran away") {}
};
constexpr size_t kCallLimit = 20'000;

// Colour tag of photo `index` as the fake source paints it; never 0 (black).
uint8_t PhotoTag(int32_t index) { return static_cast<uint8_t>(10 + 20 * index); }

class VirtualClock : public TickClock {
public:
    uint32_t now = 0;
    uint32_t extraPerSleep = 0;  // each sleep lasts this much longer (tick granularity)
    std::vector<uint32_t> sleeps;
    std::function<void()> onSleep;  // checks run at every sleep
    uint32_t TickCount() override { return now; }
    void Sleep(uint32_t ms) override {
        if (onSleep) onSleep();
        sleeps.push_back(ms);
        if (sleeps.size() > kCallLimit) throw Runaway();
        now += ms + extraPerSleep;
    }
};

class FixedCalendar : public CalendarClock {
public:
    int64_t seconds = 1'700'000'000;
    int64_t Seconds() override { return seconds; }
};

class FakeLock : public FrameLock {
public:
    bool available = true;
    int held = 0;
    size_t attempts = 0;
    size_t unlocks = 0;
    // Called right after the lock is taken (true) and right before it is released (false):
    // lets the test see what changed while nobody held it.
    std::function<void(bool taken)> watch;
    bool Lock() override {
        if (++attempts > kCallLimit) throw Runaway();
        if (!available) return false;
        EXPECT_EQ(held, 0) << "lock taken twice";
        ++held;
        if (watch) watch(true);
        return true;
    }
    void Unlock() override {
        ++unlocks;
        EXPECT_EQ(held, 1) << "unlock without the lock";
        if (watch) watch(false);
        --held;
    }
    void ResetCounts() {
        available = true;
        held = 0;
        attempts = unlocks = 0;
    }
};

class FakePhotos : public PhotoSource {
public:
    std::vector<int32_t> unreadable;  // ReadPhoto fails for these
    std::vector<int32_t> requested;
    VirtualClock* clock = nullptr;  // when set, every read takes decodeMs of virtual time
    uint32_t decodeMs = 0;
    bool ReadPhoto(int32_t index, FrameBuffer& target) override {
        requested.push_back(index);
        if (clock) clock->now += decodeMs;
        for (int32_t u : unreadable) {
            if (u == index) return false;
        }
        for (size_t i = 0; i < target.ByteSize(); ++i) target.Data()[i] = PhotoTag(index);
        return true;
    }
};

enum class Shown { Current, Next, Output, Other };

struct Presentation {
    uint32_t time;  // virtual ms since the loop started
    Shown buffer;
    uint8_t tag;  // first byte of what was shown
    bool uniform;  // every byte equals tag
};

// One rendered transition step as the loop set it up.
struct StepRecord {
    uint32_t time;
    double elapsed;
    double duration;
    int32_t effectNumber;
    int32_t width, height, bytesPerPixel;
};

class ScheduleTest : public ::testing::Test, public FramePresenter, public StepRenderer {
protected:
    PlayerState state;
    Schedule schedule;
    FakePhotos photos;
    VirtualClock clock;
    FixedCalendar calendar;
    FakeLock lock;
    std::function<bool()> stopWhen = [] { return false; };
    std::vector<uint32_t> polls;  // virtual times of the stop polls
    std::vector<Presentation> shown;
    std::vector<StepRecord> steps;
    uint32_t start = 0;
    uint32_t renderCost = 0;   // virtual ms each transition step spends rendering
    uint32_t presentCost = 0;  // virtual ms each presentation takes
    // The output frame as it was when the lock was last released, and which buffer that was:
    // nothing may change it while the lock is free.
    std::vector<uint8_t> outputWhenUnlocked;
    const uint8_t* outputWatched = nullptr;

    class Stop : public StopSignal {
    public:
        explicit Stop(ScheduleTest& t) : t_(t) {}
        bool IsSignalled() override {
            t_.polls.push_back(t_.Now());
            return t_.stopWhen();
        }

    private:
        ScheduleTest& t_;
    } stop{*this};

    void SetUp() override {
        clock.onSleep = [this] { EXPECT_EQ(lock.held, 0) << "slept while holding the lock"; };
        lock.watch = [this](bool taken) {
            const uint8_t* data = state.outputFrame.Data();
            std::vector<uint8_t> now(data, data + state.outputFrame.ByteSize());
            if (taken) {
                // Buffers set up since the last release (a header read) are not compared.
                if (data == outputWatched) {
                    EXPECT_EQ(now, outputWhenUnlocked) << "output frame changed outside the lock";
                }
            } else {
                outputWhenUnlocked = std::move(now);
                outputWatched = data;
            }
        };
    }

    uint32_t Now() const { return clock.now - start; }

    // A show of `count` photos on a small screen, with the settings the header reader leaves:
    // transitionTime lowered to playTime when that is smaller.
    void MakeShow(int32_t count, double playTime, int32_t width = 6, int32_t height = 4) {
        state.imageCount = count;
        state.playTime = playTime;
        if (state.transitionTime > state.playTime) state.transitionTime = state.playTime;
        state.screenWidth = width;
        state.screenHeight = height;
        state.bufferBytes = size_t(width) * size_t(height) * 3;
        ASSERT_TRUE(state.currentFrame.Allocate(width, height));
        ASSERT_TRUE(state.nextFrame.Allocate(width, height));
        ASSERT_TRUE(state.outputFrame.Allocate(width, height));
        // Uninitialised in the player: make leftovers visible.
        for (FrameBuffer* f : {&state.currentFrame, &state.nextFrame, &state.outputFrame}) {
            for (size_t i = 0; i < f->ByteSize(); ++i) f->Data()[i] = 0xEE;
        }
        outputWhenUnlocked.assign(state.outputFrame.Data(),
                                  state.outputFrame.Data() + state.outputFrame.ByteSize());
        outputWatched = state.outputFrame.Data();
    }

    RenderContext Context(bool recordSteps = true) {
        return RenderContext{state, schedule, photos, clock, calendar, stop, lock, *this,
                             recordSteps ? static_cast<StepRenderer*>(this) : nullptr};
    }

    void StartAt(uint32_t tick) {
        clock.now = tick;
        start = tick;
    }

    // Runs the loop to its stop; -1 when it ran away.
    int Run(bool recordSteps = true) {
        ResetSchedule(schedule);
        RenderContext context = Context(recordSteps);
        try {
            return RenderLoop(context);
        } catch (const Runaway&) {
            ADD_FAILURE() << "the loop did not stop";
            return -1;
        }
    }

    void PresentFrame(const FrameBuffer& buffer) override {
        EXPECT_EQ(lock.held, 1) << "presented without the lock";
        EXPECT_FALSE(buffer.Empty());
        Shown which = &buffer == &state.currentFrame ? Shown::Current
                      : &buffer == &state.nextFrame  ? Shown::Next
                      : &buffer == &state.outputFrame ? Shown::Output
                                                      : Shown::Other;
        bool uniform = true;
        for (size_t i = 0; i < buffer.ByteSize(); ++i) uniform = uniform && buffer.Data()[i] == buffer.Data()[0];
        shown.push_back({Now(), which, buffer.Data()[0], uniform});
        clock.now += presentCost;
    }

    // The plain cut, done here so the tests do not depend on which effects exist.
    void RenderStep(const TransitionEffect& step, const uint8_t* oldFrame, const uint8_t* newFrame,
                    uint8_t* outFrame) override {
        EXPECT_EQ(lock.held, 1) << "rendered without the lock";
        EXPECT_EQ(oldFrame, state.currentFrame.Data());
        EXPECT_EQ(newFrame, state.nextFrame.Data());
        EXPECT_EQ(outFrame, state.outputFrame.Data());
        for (size_t i = 0; i < state.outputFrame.ByteSize(); ++i) {
            EXPECT_EQ(outFrame[i], 0) << "output not cleared before the step";
            outFrame[i] = newFrame[i];
        }
        clock.now += renderCost;
        steps.push_back({Now(), step.elapsed, step.duration, step.effectNumber, step.width,
                         step.height, step.bytesPerPixel});
    }

    size_t Count(Shown which) const {
        size_t n = 0;
        for (const Presentation& p : shown) n += p.buffer == which;
        return n;
    }
};

// One cycle of the log: the outgoing photo, the transition steps and the incoming photo.
struct Cycle {
    Presentation current;
    std::vector<Presentation> outputs;
    Presentation next;
};

std::vector<Cycle> CompleteCycles(const std::vector<Presentation>& log) {
    std::vector<Cycle> cycles;
    Cycle c{};
    bool open = false;
    for (const Presentation& p : log) {
        if (p.buffer == Shown::Current) {
            c = Cycle{p, {}, {}};
            open = true;
        } else if (p.buffer == Shown::Output && open) {
            c.outputs.push_back(p);
        } else if (p.buffer == Shown::Next && open) {
            c.next = p;
            cycles.push_back(c);
            open = false;
        }
    }
    return cycles;
}

// ---------------------------------------------------------------------------------------------
// AdvanceSchedule

TEST_F(ScheduleTest, PairsRunInOrderAndWrapAround) {
    struct Case {
        int32_t photos;
        double playTime;
        std::vector<std::array<int32_t, 2>> pairs;
        std::vector<double> clocks;  // scheduleClock after each call
    };
    const Case cases[] = {
        {4, 3.0, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 1}, {1, 2}}, {3, 6, 9, 0, 3, 6}},
        {4, 1.0, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 1}}, {1, 2, 3, 0, 1}},
        {2, 5.0, {{0, 1}, {1, 0}, {0, 1}, {1, 0}}, {5, 0, 5, 0}},
        {1, 2.0, {{0, 0}, {0, 0}, {0, 0}}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.photos << " photos, playTime " << c.playTime);
        state = PlayerState{};
        schedule = Schedule{};
        MakeShow(c.photos, c.playTime);
        ResetSchedule(schedule);
        RenderContext context = Context();
        for (size_t k = 0; k < c.pairs.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(AdvanceSchedule(context));
            EXPECT_EQ(schedule.currentIndex, c.pairs[k][0]);
            EXPECT_EQ(schedule.nextIndex, c.pairs[k][1]);
            EXPECT_EQ(schedule.scheduleClock, c.clocks[k]);
            EXPECT_EQ(state.currentFrame.Data()[0], PhotoTag(c.pairs[k][0]));
            EXPECT_EQ(state.nextFrame.Data()[0], PhotoTag(c.pairs[k][1]));
        }
    }
}

TEST_F(ScheduleTest, SequentialEffectsFollowTheListNotThePhotos) {
    MakeShow(4, 2.0);
    state.orderMode = 0;
    state.effectList = {7, 21, 33};
    ResetSchedule(schedule);
    RenderContext context = Context();
    const int32_t expected[] = {7, 21, 33, 7, 21, 33, 7, 21, 33, 7};
    for (int32_t effect : expected) {
        ASSERT_TRUE(AdvanceSchedule(context));
        EXPECT_EQ(state.currentEffect, effect);
    }
    EXPECT_EQ(schedule.effectPosition, 1);  // never reset by the photo wrap-around
}

TEST_F(ScheduleTest, RandomOrderDrawsOnceFromTheGeneratorSeededWithTheCalendarSecond) {
    MakeShow(3, 2.0);
    state.orderMode = 1;
    RenderContext context = Context();

    state.effectList = {19};
    for (int64_t seconds : {int64_t(0), int64_t(1), int64_t(1'700'000'123), int64_t(99'999'999'999)}) {
        calendar.seconds = seconds;
        ASSERT_TRUE(AdvanceSchedule(context));
        EXPECT_EQ(state.currentEffect, 19) << seconds;
    }

    state.effectList = {3, 8, 14, 22, 30};
    for (int64_t seconds : {int64_t(0), int64_t(7), int64_t(1'700'000'123), int64_t(1'700'000'124),
                            int64_t(99'999'999'999)}) {
        calendar.seconds = seconds;
        PlayerRandom reference(static_cast<uint32_t>(seconds));
        const int32_t r = reference.Next();
        for (int repeat = 0; repeat < 2; ++repeat) {  // the same second gives the same entry
            SharedRandom().Seed(12345);                // whatever was drawn before
            ASSERT_TRUE(AdvanceSchedule(context));
            EXPECT_EQ(state.currentEffect, int32_t(state.effectList[size_t(r) % 5])) << seconds;
            EXPECT_EQ(SharedRandom().State(), reference.State()) << "exactly one draw";
        }
    }
}

TEST_F(ScheduleTest, EffectKeptForEmptyListsAndOtherOrderModes) {
    struct Case {
        int32_t orderMode;
        std::vector<uint32_t> list;
    };
    const Case cases[] = {{0, {}}, {1, {}}, {2, {4, 5}}, {-1, {4, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orderMode);
        state = PlayerState{};
        schedule = Schedule{};
        MakeShow(2, 3.0);
        state.orderMode = c.orderMode;
        state.effectList = c.list;
        SharedRandom().Seed(777);
        RenderContext context = Context();
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(AdvanceSchedule(context));
            EXPECT_EQ(state.currentEffect, 12);
            EXPECT_EQ(schedule.effectPosition, 0);
        }
        EXPECT_EQ(SharedRandom().State(), 777u) << "nothing drawn";
        EXPECT_EQ(state.nextFrame.Data()[0], PhotoTag(1));
    }
}

TEST_F(ScheduleTest, UnreadablePhotosLeaveBlackAndKeepTheEffect) {
    struct Case {
        const char* what;
        std::vector<int32_t> unreadable;
        uint8_t currentTag, nextTag;
        std::vector<int32_t> requested;
    };
    // First call: pair (0, 1).
    const Case cases[] = {
        {"outgoing photo unreadable", {0}, 0, 0, {0}},
        {"incoming photo unreadable", {1}, PhotoTag(0), 0, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state = PlayerState{};
        schedule = Schedule{};
        photos = FakePhotos{};
        MakeShow(3, 3.0);
        state.orderMode = 0;
        state.effectList = {9, 10};
        photos.unreadable = c.unreadable;
        RenderContext context = Context();
        EXPECT_FALSE(AdvanceSchedule(context));
        EXPECT_EQ(photos.requested, c.requested);
        EXPECT_EQ(state.currentEffect, 12);
        EXPECT_EQ(schedule.effectPosition, 0);
        for (size_t i = 0; i < state.bufferBytes; ++i) {
            ASSERT_EQ(state.currentFrame.Data()[i], c.currentTag) << i;
            ASSERT_EQ(state.nextFrame.Data()[i], c.nextTag) << i;
        }
        // The next pair reads normally and takes the first entry.
        photos.unreadable.clear();
        EXPECT_TRUE(AdvanceSchedule(context));
        EXPECT_EQ(state.currentEffect, 9);
    }
}

TEST_F(ScheduleTest, NothingIsReadWithoutBuffersOrPhotos) {
    // A rejected header: defaults, no buffers.
    RenderContext context = Context();
    EXPECT_FALSE(AdvanceSchedule(context));
    EXPECT_TRUE(photos.requested.empty());
    EXPECT_EQ(state.currentEffect, 12);

    // Buffers but no photos.
    MakeShow(0, 3.0);
    EXPECT_FALSE(AdvanceSchedule(context));
    EXPECT_TRUE(photos.requested.empty());
    EXPECT_EQ(state.currentFrame.Data()[0], 0);
    EXPECT_EQ(state.nextFrame.Data()[0], 0);

    // Any one of the three buffers missing or of another size than the screen: a step would
    // run off its end, so nothing is read and no step is rendered.
    struct Damage {
        const char* what;
        FrameBuffer PlayerState::*buffer;
        int32_t width, height;  // 0 x 0: released
    } damages[] = {
        {"current frame narrower", &PlayerState::currentFrame, 5, 4},
        {"next frame lower", &PlayerState::nextFrame, 6, 3},
        {"output frame wider", &PlayerState::outputFrame, 7, 4},
        {"output frame taller", &PlayerState::outputFrame, 6, 5},
        {"output frame released", &PlayerState::outputFrame, 0, 0},
    };
    for (const Damage& d : damages) {
        state = PlayerState{};
        schedule = Schedule{};
        MakeShow(3, 3.0);
        FrameBuffer& buffer = state.*d.buffer;
        if (d.width == 0) {
            buffer.Release();
        } else {
            ASSERT_TRUE(buffer.Allocate(d.width, d.height));
        }
        EXPECT_FALSE(FramesReady(state)) << d.what;
        EXPECT_FALSE(AdvanceSchedule(context)) << d.what;
        EXPECT_TRUE(photos.requested.empty()) << d.what;
    }
}

TEST_F(ScheduleTest, PlayTimesThatAreNoCountStillGiveValidPhotoIndices) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double playTime : {0.0, -0.0, nan, inf, -inf, -2.0, 1e-300, 1e300}) {
        SCOPED_TRACE(playTime);
        state = PlayerState{};
        schedule = Schedule{};
        photos = FakePhotos{};
        MakeShow(4, playTime);
        RenderContext context = Context();
        for (int k = 0; k < 6; ++k) {
            EXPECT_TRUE(AdvanceSchedule(context));
            EXPECT_GE(schedule.currentIndex, 0);
            EXPECT_LT(schedule.currentIndex, 4);
            EXPECT_GE(schedule.nextIndex, 0);
            EXPECT_LT(schedule.nextIndex, 4);
        }
        for (int32_t index : photos.requested) {
            EXPECT_GE(index, 0);
            EXPECT_LT(index, 4);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// RenderLoop

TEST_F(ScheduleTest, HoldAndTransitionLengthsFollowThePlayTime) {
    // A hold iteration lasts 16 ms (10 ms sleep on a 16 ms tick); a transition step 21 ms
    // (the same sleep plus 5 ms of rendering). Neither divides the phase lengths, so each phase
    // ends on the first iteration that takes it past its target.
    constexpr uint32_t kHoldIteration = 16, kStep = 21;
    struct Case {
        double playTime;
        double transitionTime;
        uint32_t holdMs;
    };
    const Case cases[] = {{1.0, 1.0, 0}, {1.5, 1.5, 0}, {2.0, 1.5, 500}, {5.0, 1.5, 3500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playTime);
        state = PlayerState{};
        schedule = Schedule{};
        shown.clear();
        steps.clear();
        MakeShow(4, c.playTime);
        ASSERT_EQ(state.transitionTime, c.transitionTime);
        clock.extraPerSleep = 6;
        renderCost = 5;
        StartAt(1000);
        stopWhen = [this] { return Count(Shown::Next) >= 3; };
        EXPECT_EQ(Run(), 0);

        const std::vector<Cycle> cycles = CompleteCycles(shown);
        ASSERT_EQ(cycles.size(), 3u);
        const uint32_t transitionMs = static_cast<uint32_t>(c.transitionTime * 1000);
        size_t stepIndex = 0;
        for (size_t k = 0; k < cycles.size(); ++k) {
            SCOPED_TRACE(k);
            const Cycle& cycle = cycles[k];
            ASSERT_FALSE(cycle.outputs.empty());
            const uint32_t transitionStart = cycle.outputs.front().time - kStep;
            const uint32_t held = transitionStart - cycle.current.time;
            if (c.holdMs == 0) {
                EXPECT_EQ(held, 0u);
            } else {
                EXPECT_GT(held, c.holdMs);
                EXPECT_LE(held - kHoldIteration, c.holdMs);
            }
            const uint32_t transition = cycle.next.time - transitionStart;
            EXPECT_GT(transition, transitionMs);
            EXPECT_LE(transition - kStep, transitionMs);
            for (size_t s = 0; s < cycle.outputs.size(); ++s) {
                EXPECT_EQ(cycle.outputs[s].time, transitionStart + (s + 1) * kStep);
                // Each step shows the time accumulated before it: the first exactly 0.
                const StepRecord& step = steps[stepIndex++];
                EXPECT_EQ(step.time, cycle.outputs[s].time);
                EXPECT_NEAR(step.elapsed, s * kStep * 0.001, 1e-9);
                EXPECT_LE(step.elapsed, c.transitionTime);
                EXPECT_EQ(step.duration, c.transitionTime);
                EXPECT_EQ(step.width, 6);
                EXPECT_EQ(step.height, 4);
                EXPECT_EQ(step.bytesPerPixel, 3);
            }
            EXPECT_EQ(steps[stepIndex - cycle.outputs.size()].elapsed, 0.0);
            if (k > 0) {
                // The decoding of the next pair takes no virtual time here, so with no hold
                // the transitions follow each other without a gap.
                EXPECT_EQ(cycle.current.time, cycles[k - 1].next.time);
            }
        }
    }
}

TEST_F(ScheduleTest, StepThatReachesTheTransitionTimeExactlyIsStillRendered) {
    // 250 ms steps (10 ms sleep + 240 ms rendering) accumulate to exactly 1.0 s: the fifth step
    // has elapsed == transitionTime and is rendered; the next would exceed it.
    MakeShow(2, 1.0);
    renderCost = 240;
    stopWhen = [this] { return Count(Shown::Next) >= 1; };
    EXPECT_EQ(Run(), 0);
    ASSERT_GE(steps.size(), 5u);
    const double expected[5] = {0.0, 0.25, 0.5, 0.75, 1.0};
    for (size_t s = 0; s < 5; ++s) EXPECT_EQ(steps[s].elapsed, expected[s]) << s;
    const std::vector<Cycle> cycles = CompleteCycles(shown);
    ASSERT_FALSE(cycles.empty());
    EXPECT_EQ(cycles[0].outputs.size(), 5u);
}

TEST_F(ScheduleTest, DecodingAndTheFirstPresentationAreNotHoldTime) {
    // Reading a photo and presenting a frame take virtual time here. The hold starts once the
    // outgoing photo is on screen, so its length does not depend on either cost: a hold
    // iteration lasts 16 ms, and the hold ends on the first iteration past its target.
    constexpr uint32_t kHoldIteration = 16, kRender = 5;
    struct Case {
        double playTime;
        uint32_t decodeMs, presentMs;
        uint32_t holdMs;  // whole hold iterations: 219 x 16 = 3504 > 3500, 32 x 16 = 512 > 500
    };
    const Case cases[] = {{5.0, 120, 20, 3504}, {5.0, 0, 13, 3504}, {2.0, 37, 9, 512},
                          {2.0, 300, 0, 512},   {2.0, 0, 0, 512},   {1.0, 120, 20, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "playTime " << c.playTime << ", decode " << c.decodeMs
                                          << " ms, present " << c.presentMs << " ms");
        state = PlayerState{};
        schedule = Schedule{};
        photos = FakePhotos{};
        shown.clear();
        steps.clear();
        MakeShow(3, c.playTime);
        photos.clock = &clock;
        photos.decodeMs = c.decodeMs;
        presentCost = c.presentMs;
        clock.extraPerSleep = kHoldIteration - kStepSleepMs;
        renderCost = kRender;
        StartAt(0);
        stopWhen = [this] { return Count(Shown::Next) >= 2; };
        EXPECT_EQ(Run(), 0);

        const std::vector<Cycle> cycles = CompleteCycles(shown);
        ASSERT_EQ(cycles.size(), 2u);
        const uint32_t step = kHoldIteration + kRender + c.presentMs;  // sleep, render, present
        size_t stepIndex = 0;
        for (size_t k = 0; k < cycles.size(); ++k) {
            SCOPED_TRACE(k);
            const Cycle& cycle = cycles[k];
            // Both photos are read before the outgoing one goes up.
            const uint32_t readStart =
                k == 0 ? kStartSleepMs + clock.extraPerSleep : cycles[k - 1].next.time + c.presentMs;
            EXPECT_EQ(cycle.current.time, readStart + 2 * c.decodeMs);
            // The hold runs from the end of that presentation to the first transition step.
            const uint32_t holdStart = cycle.current.time + c.presentMs;
            ASSERT_GE(cycle.outputs.size(), 2u);
            EXPECT_EQ(cycle.outputs[0].time, holdStart + c.holdMs + kHoldIteration + kRender)
                << "first transition step";
            EXPECT_EQ(cycle.outputs[1].time, cycle.outputs[0].time + step);
            EXPECT_EQ(steps[stepIndex].elapsed, 0.0);
            EXPECT_EQ(steps[stepIndex + 1].elapsed, step * 0.001);
            stepIndex += cycle.outputs.size();
        }
    }
}

TEST_F(ScheduleTest, HoldEndsWhenTheHeldTimeReachesItsTargetExactly) {
    // Hold iterations whose seconds add up exactly in binary (0.125, 0.25, 0.5) land right on
    // playTime - transitionTime: the hold ends there and not one iteration later.
    struct Case {
        double playTime;
        uint32_t iterationMs;
        uint32_t holdMs;
    };
    const Case cases[] = {{5.0, 250, 3500}, {2.0, 125, 500}, {3.0, 500, 1500}, {2.0, 500, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "playTime " << c.playTime << ", " << c.iterationMs
                                          << " ms per iteration");
        state = PlayerState{};
        schedule = Schedule{};
        shown.clear();
        steps.clear();
        MakeShow(2, c.playTime);
        ASSERT_EQ(state.transitionTime, 1.5);
        clock.extraPerSleep = c.iterationMs - kStepSleepMs;
        renderCost = 0;
        StartAt(0);
        stopWhen = [this] { return Count(Shown::Output) >= 1; };
        EXPECT_EQ(Run(), 0);
        ASSERT_EQ(shown.size(), 2u);
        ASSERT_EQ(shown[0].buffer, Shown::Current);
        ASSERT_EQ(shown[1].buffer, Shown::Output);
        const uint32_t held = shown[1].time - c.iterationMs - shown[0].time;
        EXPECT_EQ(held, c.holdMs);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].elapsed, 0.0);
    }
}

TEST_F(ScheduleTest, OutputIsClearedRenderedAndPresentedUnderTheLock) {
    // The lock fake compares the output frame at every take with what it held at the last
    // release; the renderer and the presenter check that the lock is held and that the step
    // starts from black.
    MakeShow(3, 2.0);
    renderCost = 3;
    size_t takes = 0;
    const auto watch = lock.watch;
    lock.watch = [&](bool taken) {
        takes += taken;
        watch(taken);
    };
    stopWhen = [this] { return Count(Shown::Next) >= 2; };
    EXPECT_EQ(Run(), 0);
    const size_t outputs = Count(Shown::Output);
    EXPECT_GE(outputs, 10u);
    EXPECT_EQ(steps.size(), outputs);
    // One take per step and per whole photo shown.
    EXPECT_EQ(takes, outputs + Count(Shown::Current) + Count(Shown::Next));
    // Every step changed the output while the lock was held: from what the last step left
    // through black to the incoming photo.
    for (const Cycle& cycle : CompleteCycles(shown)) {
        for (const Presentation& out : cycle.outputs) EXPECT_EQ(out.tag, cycle.next.tag) << out.time;
    }
}

TEST_F(ScheduleTest, LoopShowsEachPairAndTakesEffectsInListOrder) {
    MakeShow(4, 2.0);
    state.orderMode = 0;
    state.effectList = {5, 17, 26};
    stopWhen = [this] { return Count(Shown::Next) >= 6; };
    EXPECT_EQ(Run(), 0);

    const std::vector<Cycle> cycles = CompleteCycles(shown);
    ASSERT_EQ(cycles.size(), 6u);
    const int32_t pairs[6][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 1}, {1, 2}};
    const int32_t effects[6] = {5, 17, 26, 5, 17, 26};
    size_t stepIndex = 0;
    for (size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cycles[k].current.tag, PhotoTag(pairs[k][0]));
        EXPECT_EQ(cycles[k].next.tag, PhotoTag(pairs[k][1]));
        EXPECT_TRUE(cycles[k].current.uniform && cycles[k].next.uniform);
        for (const Presentation& out : cycles[k].outputs) {
            EXPECT_EQ(out.tag, PhotoTag(pairs[k][1]));
            EXPECT_EQ(steps[stepIndex++].effectNumber, effects[k]);
        }
    }
    EXPECT_EQ(stepIndex, steps.size());
}

TEST_F(ScheduleTest, OnePhotoTransitionsFromItselfToItself) {
    MakeShow(1, 3.0);
    stopWhen = [this] { return Count(Shown::Next) >= 3; };
    EXPECT_EQ(Run(), 0);
    const std::vector<Cycle> cycles = CompleteCycles(shown);
    ASSERT_EQ(cycles.size(), 3u);
    for (const Cycle& c : cycles) {
        EXPECT_EQ(c.current.tag, PhotoTag(0));
        EXPECT_EQ(c.next.tag, PhotoTag(0));
    }
}

TEST_F(ScheduleTest, StartsWithTheShortSleepBeforeReadingAnything) {
    MakeShow(2, 1.0);
    stopWhen = [] { return true; };
    EXPECT_EQ(Run(), 0);
    ASSERT_FALSE(clock.sleeps.empty());
    EXPECT_EQ(clock.sleeps[0], kStartSleepMs);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].time, kStartSleepMs);
}

TEST_F(ScheduleTest, StopDuringHoldEndsAtTheNextPoll) {
    for (uint32_t stopAt : {60u, 61u, 1234u, 3549u}) {  // all inside the first 3.5 s hold
        SCOPED_TRACE(stopAt);
        shown.clear();
        polls.clear();
        clock.sleeps.clear();
        state = PlayerState{};
        MakeShow(3, 5.0);
        StartAt(0);
        stopWhen = [this, stopAt] { return Now() >= stopAt; };
        EXPECT_EQ(Run(), 0);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].buffer, Shown::Current);
        ASSERT_FALSE(polls.empty());
        EXPECT_GE(polls.back(), stopAt);
        EXPECT_LT(polls.back() - stopAt, kStepSleepMs) << "within one hold iteration";
        EXPECT_EQ(lock.held, 0);
        EXPECT_TRUE(steps.empty());
    }
}

TEST_F(ScheduleTest, StopDuringTransitionPresentsTheStepInProgressFirst) {
    for (size_t stepsBeforeStop : {size_t(1), size_t(2), size_t(40)}) {
        SCOPED_TRACE(stepsBeforeStop);
        state = PlayerState{};
        shown.clear();
        steps.clear();
        lock.ResetCounts();
        MakeShow(3, 2.0);
        stopWhen = [this, stepsBeforeStop] { return Count(Shown::Output) >= stepsBeforeStop; };
        EXPECT_EQ(Run(), 0);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().buffer, Shown::Output);
        EXPECT_EQ(Count(Shown::Output), stepsBeforeStop);
        EXPECT_EQ(steps.size(), stepsBeforeStop);
        EXPECT_EQ(Count(Shown::Next), 0u);
        EXPECT_EQ(lock.held, 0) << "lock released on the way out";
        EXPECT_EQ(lock.attempts, lock.unlocks);
    }
}

TEST_F(ScheduleTest, WithoutHoldTheStopIsNoticedAfterTheFirstStep) {
    MakeShow(2, 1.0);
    stopWhen = [] { return true; };
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].buffer, Shown::Current);
    EXPECT_EQ(shown[1].buffer, Shown::Output);
    EXPECT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].elapsed, 0.0);
}

TEST_F(ScheduleTest, TickCounterWrapAroundDoesNotDisturbThePhases) {
    // The same show started at different tick counts: near the top of the counter the wrap
    // falls inside the hold or inside the transition. Times relative to the start must match.
    struct Run_ {
        std::vector<Presentation> shown;
        std::vector<StepRecord> steps;
    };
    auto runFrom = [this](uint32_t tick) {
        state = PlayerState{};
        schedule = Schedule{};
        shown.clear();
        steps.clear();
        MakeShow(3, 2.0);
        clock.extraPerSleep = 3;
        renderCost = 2;
        StartAt(tick);
        stopWhen = [this] { return Count(Shown::Next) >= 4; };
        EXPECT_EQ(Run(), 0);
        return Run_{shown, steps};
    };
    const Run_ reference = runFrom(1000);
    ASSERT_EQ(CompleteCycles(reference.shown).size(), 4u);
    for (uint32_t tick : {0xFFFFFFFFu - 300u, 0xFFFFFFFFu - 700u, 0xFFFFFFFFu - 2600u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(tick);
        const Run_ wrapped = runFrom(tick);
        ASSERT_EQ(wrapped.shown.size(), reference.shown.size());
        for (size_t i = 0; i < reference.shown.size(); ++i) {
            EXPECT_EQ(wrapped.shown[i].time, reference.shown[i].time) << i;
            EXPECT_EQ(wrapped.shown[i].buffer, reference.shown[i].buffer) << i;
        }
        ASSERT_EQ(wrapped.steps.size(), reference.steps.size());
        for (size_t i = 0; i < reference.steps.size(); ++i) {
            EXPECT_EQ(wrapped.steps[i].elapsed, reference.steps[i].elapsed) << i;
        }
    }
}

TEST_F(ScheduleTest, DefaultRendererDrawsThroughTheTransitionEffect) {
    MakeShow(2, 1.0);
    state.orderMode = 0;
    state.effectList = {0};  // outside 1..37: the plain cut, whatever effects exist
    stopWhen = [this] { return Count(Shown::Output) >= 3; };
    EXPECT_EQ(Run(/*recordSteps=*/false), 0);
    ASSERT_EQ(Count(Shown::Output), 3u);
    for (const Presentation& p : shown) {
        if (p.buffer != Shown::Output) continue;
        EXPECT_EQ(p.tag, PhotoTag(1));
        EXPECT_TRUE(p.uniform);
    }
}

TEST_F(ScheduleTest, UnreadablePhotosShowBlackAndTheShowGoesOn) {
    MakeShow(4, 2.0);
    photos.unreadable = {1};
    stopWhen = [this] { return Count(Shown::Next) >= 4; };
    EXPECT_EQ(Run(), 0);
    const std::vector<Cycle> cycles = CompleteCycles(shown);
    ASSERT_EQ(cycles.size(), 4u);
    const uint8_t expected[4][2] = {
        {PhotoTag(0), 0}, {0, 0}, {PhotoTag(2), PhotoTag(3)}, {PhotoTag(3), PhotoTag(0)}};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cycles[k].current.tag, expected[k][0]);
        EXPECT_TRUE(cycles[k].current.uniform);
        EXPECT_EQ(cycles[k].next.tag, expected[k][1]);
        EXPECT_TRUE(cycles[k].next.uniform);
    }
}

TEST_F(ScheduleTest, LockThatCannotBeTakenDrawsNothingButTheLoopGoesOn) {
    MakeShow(2, 2.0);
    lock.available = false;
    stopWhen = [this] { return Now() >= 10'000; };
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(lock.unlocks, 0u);
    EXPECT_GE(photos.requested.size(), 8u) << "about five cycles of 2 s";
}

TEST_F(ScheduleTest, RejectedPayloadRunsBlackAndStopsOnRequest) {
    // The settings a failed header read can leave: the defaults, or partly read values.
    struct Case {
        const char* what;
        double playTime;
    };
    const Case cases[] = {{"defaults", 3.0}, {"playTime 1", 1.0}, {"playTime 1.5", 1.5},
                          {"playTime 0", 0.0}, {"NaN", std::numeric_limits<double>::quiet_NaN()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state = PlayerState{};
        state.playTime = c.playTime;
        if (state.transitionTime > state.playTime) state.transitionTime = state.playTime;
        polls.clear();
        clock.sleeps.clear();
        StartAt(0);
        stopWhen = [this] { return Now() >= 5000; };
        EXPECT_EQ(Run(), 0);
        EXPECT_TRUE(shown.empty());
        EXPECT_TRUE(steps.empty());
        EXPECT_TRUE(photos.requested.empty());
        ASSERT_FALSE(polls.empty());
        EXPECT_LT(polls.back() - 5000, kStepSleepMs);
        EXPECT_LE(polls.size(), clock.sleeps.size()) << "a sleep before every poll";
    }
}

TEST_F(ScheduleTest, NoSettingsMakeTheLoopSpinWithoutPolling) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double playTime : {0.0, -1.0, nan, inf, -inf, 1e-9}) {
        SCOPED_TRACE(playTime);
        state = PlayerState{};
        schedule = Schedule{};
        shown.clear();
        polls.clear();
        clock.sleeps.clear();
        MakeShow(3, playTime);
        StartAt(0);
        stopWhen = [this] { return Now() >= 4000; };
        EXPECT_EQ(Run(), 0);
        ASSERT_FALSE(polls.empty());
        EXPECT_LT(polls.back() - 4000, kStepSleepMs);
        for (size_t i = 1; i < polls.size(); ++i) {
            ASSERT_GE(polls[i] - polls[i - 1], kStepSleepMs) << "polls without sleeping, at " << i;
        }
    }
}

TEST_F(ScheduleTest, PlaysARealPayloadThroughTheHeaderReader) {
    using namespace slide::test;
    PayloadHeader header = MakeHeader(3, 40, 30, 2.0);
    const std::vector<uint8_t> file =
        MakeScreenSaver(MakePayload(header, {FakeImage(50, 71), FakeImage(20, 72), FakeImage(9, 73)}));
    MemoryFileOpener opener(file);
    RecordingDecoder decoder;
    ASSERT_TRUE(ReadPayloadHeader(state, opener, ScreenSize{8, 5}, decoder));
    EXPECT_EQ(state.transitionTime, 1.5);
    PayloadPhotoSource source(state, opener, decoder);

    RenderContext context{state, schedule, source, clock, calendar, stop, lock, *this};
    stopWhen = [this] { return Count(Shown::Next) >= 3; };
    ResetSchedule(schedule);
    EXPECT_EQ(RenderLoop(context), 0);
    const std::vector<Cycle> cycles = CompleteCycles(shown);
    ASSERT_EQ(cycles.size(), 3u);
    const uint8_t expected[3][2] = {{71, 72}, {72, 73}, {73, 71}};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(cycles[k].current.tag, expected[k][0]) << k;
        EXPECT_EQ(cycles[k].next.tag, expected[k][1]) << k;
    }
    EXPECT_EQ(state.currentEffect, kCrossFadeEffect);
}

}  // namespace
}  // namespace slide
