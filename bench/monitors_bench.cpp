// One presented frame of the full-screen saver on one and on two monitors. The show is rendered
// once, at the primary monitor's size (a cross-fade step over the cores, as the player renders
// it); each monitor then costs the transfer of its picture to the platform (stood in for here
// by one copy of its bytes, which is what a device-independent bitmap transfer must at least
// do), and a monitor of another size first the fitting of the frame to it. A closing table
// gives each against the one-monitor frame and against the baseline of copying the three frames
// a step touches.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/payload_format.h"
#include "player/engine/resample.h"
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

// The monitor's picture handed over: one copy of its bytes.
void Transfer(const FrameBuffer& picture, std::vector<uint8_t>& device) {
    std::memcpy(device.data(), picture.Data(), picture.ByteSize());
    benchmark::DoNotOptimize(device.data());
}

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

// Monitors besides the primary one, by size; none for the one-monitor frame.
void BM_Frame(benchmark::State& state, std::vector<slide::ScreenSize> others) {
    Show& show = TheShow();
    std::vector<uint8_t> primary(show.outFrame.ByteSize());
    std::vector<FrameBuffer> fitted;
    std::vector<std::vector<uint8_t>> devices;
    for (const slide::ScreenSize& m : others) {
        fitted.emplace_back();
        if (m.width != kWidth || m.height != kHeight) fitted.back().Allocate(m.width, m.height);
        devices.emplace_back(size_t(m.width) * size_t(m.height) * 3);
    }
    for (auto _ : state) {
        show.Render();
        Transfer(show.outFrame, primary);
        for (size_t i = 0; i < others.size(); ++i) {
            if (fitted[i].Empty()) {
                Transfer(show.outFrame, devices[i]);  // the same frame, drawn at the monitor's place
                continue;
            }
            slide::FitFrameToScreen(fitted[i], show.outFrame.Data(), show.outFrame.RowBytes(), kWidth, kHeight);
            Transfer(fitted[i], devices[i]);
        }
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
    benchmark::RegisterBenchmark(kOneMonitorName, BM_Frame, std::vector<slide::ScreenSize>{})->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("two 1920 x 1080 monitors", BM_Frame,
                                 std::vector<slide::ScreenSize>{{kWidth, kHeight}})
        ->Unit(unit)
        ->UseRealTime();
    benchmark::RegisterBenchmark("1920 x 1080 and a 1280 x 1024 monitor (fitted)", BM_Frame,
                                 std::vector<slide::ScreenSize>{{1280, 1024}})
        ->Unit(unit)
        ->UseRealTime();
    benchmark::RegisterBenchmark("1920 x 1080 and a 2560 x 1440 monitor (fitted)", BM_Frame,
                                 std::vector<slide::ScreenSize>{{2560, 1440}})
        ->Unit(unit)
        ->UseRealTime();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
