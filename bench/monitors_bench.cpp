// One presented frame of the full-screen saver on one and on two monitors. The show is rendered
// once, at the primary monitor's size (a cross-fade step over the cores, as the player renders
// it); then the saver's MonitorFrames draws every monitor at once over the same threads, each
// monitor costing the transfer of its picture to the platform (stood in for here by one copy of
// its bytes, which is what a device-independent bitmap transfer must at least do), and a
// monitor of another size first the fitting of the frame to it. A closing table gives each
// against the one-monitor frame and against the baseline of copying the three frames a step
// touches.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "core/payload_format.h"
#include "player/engine/monitor_frames.h"
#include "player/engine/step_pool.h"
#include "player/engine/transition_effect.h"

namespace {

using slide::FrameBuffer;

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr const char* kBaselineName = "baseline: copy the three frames of a step";
constexpr const char* kOneMonitorName = "one 1920 x 1080 monitor";

struct Show {
    FrameBuffer oldFrame = slide::bench::PhotoLikeFrame(kWidth, kHeight);
    FrameBuffer newFrame = slide::bench::PhotoLikeFrame(kWidth, kHeight);
    FrameBuffer outFrame{kWidth, kHeight};
    slide::StepPool pool;
    slide::TransitionEffect step;
    Show() {
        step.SetFrame(kWidth, kHeight, 3, 1.5);
        step.SetEffectNumber(slide::kCrossFadeEffect);
        step.SetElapsed(0.75);
    }
    void Render() { pool.RenderStep(step, oldFrame.Data(), newFrame.Data(), outFrame.Data()); }
};

Show& TheShow() {
    static Show show;
    return show;
}

// Each monitor's picture handed over: one copy of its bytes into the monitor's own memory.
class CopyingDrawer final : public slide::MonitorDrawer {
public:
    explicit CopyingDrawer(size_t monitors) : devices_(monitors) {}
    void Prepare(int32_t monitor, int32_t width, int32_t height) {
        devices_[static_cast<size_t>(monitor)].resize(size_t(width) * size_t(height) * 3);
    }
    void DrawRows(int32_t monitor, const FrameBuffer& picture, int32_t, int32_t, int32_t firstRow,
                  int32_t endRow) override {
        std::vector<uint8_t>& device = devices_[static_cast<size_t>(monitor)];
        const size_t at = static_cast<size_t>(firstRow) * picture.RowBytes();
        std::memcpy(device.data() + at, picture.Data() + at, static_cast<size_t>(endRow - firstRow) * picture.RowBytes());
        benchmark::DoNotOptimize(device.data());
    }

private:
    std::vector<std::vector<uint8_t>> devices_;
};

void BM_Baseline(benchmark::State& state) {
    Show& show = TheShow();
    FrameBuffer a(kWidth, kHeight), b(kWidth, kHeight), c(kWidth, kHeight);
    for (auto _ : state) {
        std::memcpy(a.Data(), show.oldFrame.Data(), a.ByteSize());
        std::memcpy(b.Data(), show.newFrame.Data(), b.ByteSize());
        std::memcpy(c.Data(), show.outFrame.Data(), c.ByteSize());
        benchmark::DoNotOptimize(c.Data());
    }
}

// Monitors besides the primary one, by size, side by side to its right; none for the
// one-monitor frame. `inTurn` draws the monitors one after the other on the calling thread.
void BM_Frame(benchmark::State& state, std::vector<slide::ScreenSize> others, bool inTurn) {
    Show& show = TheShow();
    std::vector<slide::MonitorPlace> places;
    int32_t x = kWidth;
    for (const slide::ScreenSize& m : others) {
        places.push_back({x, 0, m.width, m.height});
        x += m.width;
    }
    slide::MonitorFrames monitors;
    monitors.SetMonitors(0, 0, places, kWidth, kHeight);
    CopyingDrawer drawer(static_cast<size_t>(monitors.Count()));
    drawer.Prepare(0, kWidth, kHeight);
    for (size_t i = 0; i < others.size(); ++i) drawer.Prepare(int32_t(i + 1), others[i].width, others[i].height);
    for (auto _ : state) {
        show.Render();
        monitors.Present(show.outFrame, drawer, inTurn ? nullptr : &show.pool);
    }
}

class TableReporter : public slide::bench::FastestRunReporter {
public:
    void PrintTable() const {
        const auto base = times_.find(kBaselineName), one = times_.find(kOneMonitorName);
        if (base == times_.end() || one == times_.end()) return;
        std::printf("\none presented frame: a %d x %d cross-fade step on %d threads, then each monitor's picture\n",
                    kWidth, kHeight, TheShow().pool.ThreadCount());
        std::printf("%-58s %9s %9s %13s\n", "", "ms/frame", "baseline", "one monitor");
        for (const std::string& name : order_) {
            const double ms = times_.at(name);
            std::printf("%-58s %9.3f %9.2f %13.2f\n", name.c_str(), ms, ms / base->second, ms / one->second);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const auto unit = benchmark::kMillisecond;
    benchmark::RegisterBenchmark(kBaselineName, BM_Baseline)->Unit(unit)->UseRealTime();
    const auto frame = [&](const char* name, std::vector<slide::ScreenSize> others, bool inTurn) {
        benchmark::RegisterBenchmark(name, BM_Frame, std::move(others), inTurn)->Unit(unit)->UseRealTime();
    };
    frame(kOneMonitorName, {}, false);
    frame("two 1920 x 1080 monitors", {{kWidth, kHeight}}, false);
    frame("two 1920 x 1080 monitors, drawn in turn", {{kWidth, kHeight}}, true);
    frame("1920 x 1080 and a 1280 x 1024 monitor (fitted)", {{1280, 1024}}, false);
    frame("1920 x 1080 and a 2560 x 1440 monitor (fitted)", {{2560, 1440}}, false);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
