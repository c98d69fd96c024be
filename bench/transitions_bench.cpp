// One 1920 x 1080 transition step of every effect number 1..37, rendered through the
// dispatcher at several progress values, against a baseline in the same run: copying the three
// frames a step touches (old, new and out, one full-frame copy each). At the end a table gives
// each effect's mean and worst time over the progress values as ratios to that baseline.
//
// Effects not built yet take the plain cut (one frame copy) and show up as such.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "player/engine/player_random.h"
#include "player/engine/transition_effect.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr double kDuration = 1.5;
const double kProgress[] = {0.1, 0.3, 0.5, 0.7, 0.9};
// The baseline runs before and after the effects; the table uses the faster of the two, so a
// busy moment of the machine at the start does not flatter the ratios.
const char* const kBaselineName = "baseline: copy old, new and out";
const char* const kBaselineAgainName = "baseline again: copy old, new and out";

// Photo-like content: smooth gradients with some noise, different in the two frames.
std::vector<uint8_t> TestFrame(uint32_t seed) {
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 3);
    uint32_t s = seed;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            s = s * 1664525u + 1013904223u;
            uint8_t* px = frame.data() + (static_cast<size_t>(y) * kWidth + x) * 3;
            px[0] = static_cast<uint8_t>((x * 255 / kWidth + (s >> 28)) ^ seed);
            px[1] = static_cast<uint8_t>(y * 255 / kHeight + (s >> 29));
            px[2] = static_cast<uint8_t>((x + y) / 12 + seed * 40);
        }
    }
    return frame;
}

struct Frames {
    std::vector<uint8_t> oldFrame = TestFrame(1);
    std::vector<uint8_t> newFrame = TestFrame(2);
    std::vector<uint8_t> outFrame = std::vector<uint8_t>(oldFrame.size(), 0);
};
Frames& SharedFrames() {
    static Frames frames;
    return frames;
}

void Baseline(benchmark::State& state) {
    Frames& f = SharedFrames();
    std::vector<uint8_t> a(f.oldFrame.size()), b(a.size()), c(a.size());
    for (auto _ : state) {
        std::memcpy(a.data(), f.oldFrame.data(), a.size());
        std::memcpy(b.data(), f.newFrame.data(), b.size());
        std::memcpy(c.data(), f.outFrame.data(), c.size());
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
}

void Step(benchmark::State& state, int32_t number, double progress) {
    Frames& f = SharedFrames();
    slide::SharedRandom().Seed(1);
    slide::TransitionEffect fx;
    fx.Reset();
    fx.SetFrame(kWidth, kHeight, 3, kDuration);
    fx.SetElapsed(progress * kDuration);
    fx.SetEffectNumber(number);
    for (auto _ : state) {
        fx.RenderStep(f.oldFrame.data(), f.newFrame.data(), f.outFrame.data());
        benchmark::DoNotOptimize(f.outFrame.data());
        benchmark::ClobberMemory();
    }
}

std::string StepName(int32_t number, double progress) {
    char name[96];
    std::snprintf(name, sizeof name, "effect %02d %s/p=%.1f", number,
                  slide::FindEffect(number)->name, progress);
    return name;
}

// The console output as usual, and the times kept for the closing table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // real time per iteration in milliseconds
            const double ms = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                              benchmark::GetTimeUnitMultiplier(run.time_unit);
            times_[run.run_name.function_name] = ms;
        }
    }

    void PrintTable() const {
        double base = 0;
        for (const char* name : {kBaselineName, kBaselineAgainName}) {
            const auto it = times_.find(name);
            if (it != times_.end() && (base == 0 || it->second < base)) base = it->second;
        }
        if (base == 0) return;
        std::printf("\n1920 x 1080 step, one core: mean and worst over p = 0.1 .. 0.9\n");
        std::printf("baseline (copying three frames, faster of two runs): %.3f ms\n\n", base);
        std::printf("%-6s %-20s %9s %7s %9s %7s\n", "effect", "name", "mean ms", "ratio", "worst ms", "ratio");
        for (int32_t number = slide::kFirstEffect; number <= slide::kLastEffect; ++number) {
            double sum = 0, worst = 0;
            int count = 0;
            for (double p : kProgress) {
                const auto it = times_.find(StepName(number, p));
                if (it == times_.end()) continue;
                sum += it->second;
                worst = std::max(worst, it->second);
                ++count;
            }
            if (count == 0) continue;
            const bool planned = slide::FindEffect(number)->function != nullptr;
            std::printf("%-6d %-20s %9.3f %7.2f %9.3f %7.2f%s\n", number,
                        slide::FindEffect(number)->name, sum / count, sum / count / base, worst,
                        worst / base, planned ? "" : "   (not built yet: plain cut)");
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark(kBaselineName, Baseline)->Unit(benchmark::kMillisecond);
    for (int32_t number = slide::kFirstEffect; number <= slide::kLastEffect; ++number) {
        for (double p : kProgress) {
            benchmark::RegisterBenchmark(StepName(number, p).c_str(), Step, number, p)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.2);
        }
    }
    benchmark::RegisterBenchmark(kBaselineAgainName, Baseline)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
