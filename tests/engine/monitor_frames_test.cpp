// The monitors of a full-screen show: every row of every monitor drawn once per frame at the
// monitor's place, the primary and same-size monitors with the frame itself, others with the
// frame fitted to their size on black, unusable monitors left out; over a pool, bands are drawn
// at once on different threads and every part of the pool's work runs exactly once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "player/engine/monitor_frames.h"
#include "player/engine/resample.h"
#include "player/engine/step_pool.h"

namespace slide {
namespace {

FrameBuffer Pattern(int32_t width, int32_t height) {
    FrameBuffer frame(width, height);
    for (size_t i = 0; i < frame.ByteSize(); ++i) frame.Data()[i] = static_cast<uint8_t>(i * 7 + i / 97);
    return frame;
}

bool SameBytes(const FrameBuffer& a, const FrameBuffer& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() && std::memcmp(a.Data(), b.Data(), a.ByteSize()) == 0;
}

struct Drawn {
    FrameBuffer picture;     // the rows drawn, in their places
    std::vector<int> times;  // how often each row was drawn
    std::set<std::pair<int32_t, int32_t>> corners;
};

// Keeps a copy of every row drawn, by monitor.
class RecordingDrawer : public MonitorDrawer {
public:
    void DrawRows(int32_t monitor, const FrameBuffer& picture, int32_t x, int32_t y, int32_t firstRow,
                  int32_t endRow) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Drawn& d = drawn[monitor];
        if (d.picture.Empty()) {
            d.picture.Allocate(picture.Width(), picture.Height());
            d.times.assign(size_t(picture.Height()), 0);
        }
        ASSERT_EQ(d.picture.Width(), picture.Width());
        ASSERT_EQ(d.picture.Height(), picture.Height());
        ASSERT_TRUE(0 <= firstRow && firstRow < endRow && endRow <= picture.Height());
        const size_t at = size_t(firstRow) * picture.RowBytes();
        std::memcpy(d.picture.Data() + at, picture.Data() + at, size_t(endRow - firstRow) * picture.RowBytes());
        for (int32_t r = firstRow; r < endRow; ++r) ++d.times[size_t(r)];
        d.corners.insert({x, y});
    }
    // True when every row of every monitor was drawn exactly once, each monitor at one place.
    bool EachRowOnce() const {
        for (const auto& [monitor, d] : drawn) {
            if (d.corners.size() != 1) return false;
            for (int t : d.times) {
                if (t != 1) return false;
            }
        }
        return true;
    }
    std::map<int32_t, Drawn> drawn;

private:
    std::mutex mutex_;
};

TEST(MonitorFramesTest, EveryMonitorShowsTheFrameAtItsPlaceFittedToItsSize) {
    const int32_t sw = 64, sh = 36;
    const FrameBuffer frame = Pattern(sw, sh);
    FrameBuffer tall(30, 40);  // what a 30 x 40 monitor shows: the frame fitted, black bars
    FitFrameToScreen(tall, frame.Data(), frame.RowBytes(), sw, sh);
    const ScreenRect rect = FitOnScreen(sw, sh, 30, 40);
    ASSERT_EQ(rect.width, 30);
    ASSERT_LT(rect.height, 40);
    StepPool pool(3);
    for (StepPool* threads : {static_cast<StepPool*>(nullptr), &pool}) {
        SCOPED_TRACE(threads ? "over a pool" : "in turn");
        MonitorFrames monitors;
        monitors.SetMonitors(5, 7,
                             {{-30, 0, 30, 40},      // another shape, left of the primary
                              {0, 0, 0, 40},          // no width: left out
                              {69, 7, sw, sh},        // the screen's size
                              {0, 0, 16385, 8192}},   // more pixels than a frame may have
                             sw, sh);
        ASSERT_EQ(monitors.Count(), 3);
        for (int round = 1; round <= 2; ++round) {
            RecordingDrawer drawer;
            monitors.Present(frame, drawer, threads);
            ASSERT_EQ(drawer.drawn.size(), 3u);
            EXPECT_TRUE(drawer.EachRowOnce());
            EXPECT_TRUE(SameBytes(drawer.drawn[0].picture, frame));
            EXPECT_EQ(*drawer.drawn[0].corners.begin(), std::make_pair(5, 7));
            EXPECT_TRUE(SameBytes(drawer.drawn[1].picture, tall));
            EXPECT_EQ(*drawer.drawn[1].corners.begin(), std::make_pair(-30, 0));
            EXPECT_TRUE(SameBytes(drawer.drawn[2].picture, frame));
            EXPECT_EQ(*drawer.drawn[2].corners.begin(), std::make_pair(69, 7));
        }
    }
}

TEST(MonitorFramesTest, AFrameOfAnotherSizeDrawsNothing) {
    MonitorFrames monitors;
    monitors.SetMonitors(0, 0, {{64, 0, 30, 40}}, 64, 36);
    RecordingDrawer drawer;
    monitors.Present(Pattern(63, 36), drawer, nullptr);
    monitors.Present(FrameBuffer{}, drawer, nullptr);
    EXPECT_TRUE(drawer.drawn.empty());
    MonitorFrames unset;  // nothing set: no screen size, nothing drawn
    unset.Present(Pattern(64, 36), drawer, nullptr);
    EXPECT_TRUE(drawer.drawn.empty());
}

// Waits in DrawPicture until `expected` monitors are being drawn at the same time (or a few
// seconds have passed), and records the most that were.
class MeetingDrawer : public MonitorDrawer {
public:
    explicit MeetingDrawer(int expected) : expected_(expected) {}
    void DrawRows(int32_t, const FrameBuffer&, int32_t, int32_t, int32_t, int32_t) override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++inside_;
        most = std::max(most, inside_);
        met_.notify_all();
        met_.wait_for(lock, std::chrono::seconds(5), [&] { return most >= expected_; });
        --inside_;
    }
    int most = 0;

private:
    const int expected_;
    int inside_ = 0;
    std::mutex mutex_;
    std::condition_variable met_;
};

TEST(MonitorFramesTest, OverAPoolTheBandsAreDrawnAtOnce) {
    MonitorFrames monitors;
    monitors.SetMonitors(0, 0, {{16, 0, 16, 9}}, 16, 9);
    StepPool pool(3);
    MeetingDrawer drawer(3);
    monitors.Present(Pattern(16, 9), drawer, &pool);
    EXPECT_EQ(drawer.most, 3);
}

// Records which parts ran, how often and on which thread.
class CountingTasks : public PoolTasks {
public:
    explicit CountingTasks(int32_t count) : runs(static_cast<size_t>(count)) {}
    void RunTask(int32_t index) override {
        runs[static_cast<size_t>(index)].fetch_add(1);
        std::lock_guard<std::mutex> lock(mutex_);
        threads.insert(std::this_thread::get_id());
    }
    std::vector<std::atomic<int>> runs;
    std::set<std::thread::id> threads;

private:
    std::mutex mutex_;
};

TEST(StepPoolTasksTest, EveryPartRunsOnceWhateverTheCount) {
    StepPool pool(4);
    StepPool alone(1);
    for (int32_t count : {0, 1, 3, 4, 5, 37}) {
        for (StepPool* p : {&pool, &alone}) {
            SCOPED_TRACE(testing::Message() << count << " parts on " << p->ThreadCount() << " threads");
            CountingTasks tasks(count);
            p->RunTasks(count, tasks);
            for (int32_t i = 0; i < count; ++i) EXPECT_EQ(tasks.runs[static_cast<size_t>(i)].load(), 1) << "part " << i;
            if (p == &alone || count < 2) {  // that the parts run at once, the meeting tests show
                EXPECT_LE(tasks.threads.size(), 1u);
            }
        }
    }
}

}  // namespace
}  // namespace slide
