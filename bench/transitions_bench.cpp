// One transition step of every effect number 1..37, rendered through the dispatcher at progress
// values spread over the whole transition (both ends and the steps just inside them included),
// against a baseline in the same run: copying the three frames a step touches (old, new and
// out, one full-frame copy each, on one core). At the end a table gives each effect's mean
// step, its worst step and the progress where the worst one lies, each time also as a ratio to
// that baseline.
//
// Options (before the Google Benchmark ones):
//   --size WxH   frame size, 1920x1080 by default (3840x2160 for a 4K show)
//   --threads N  render each step over N threads of a step pool (1 to 8; 1 by default: one
//                core); the baseline stays single-threaded
// Pin the process to one core (taskset -c 3 ...) for single-core figures on a shared machine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "player/engine/player_random.h"
#include "player/engine/step_pool.h"
#include "player/engine/transition_effect.h"

namespace {

int32_t gWidth = 1920;
int32_t gHeight = 1080;
int gThreads = 1;
constexpr double kDuration = 1.5;
// Both ends, the steps just inside them (where the rotations and zooms are at their extremes)
// and every 0.05 in between.
const double kProgress[] = {0.0,  0.02, 0.05, 0.1,  0.15, 0.2,  0.25, 0.3,  0.35, 0.4,  0.45, 0.5,
                            0.55, 0.6,  0.65, 0.7,  0.75, 0.8,  0.85, 0.9,  0.95, 0.98, 1.0};
// The baseline runs before and after the effects; the table uses the faster of the two, so a
// busy moment of the machine at the start does not flatter the ratios.
const char* const kBaselineName = "baseline: copy old, new and out";
const char* const kBaselineAgainName = "baseline again: copy old, new and out";

// Photo-like content: smooth gradients with some noise, different in the two frames.
std::vector<uint8_t> TestFrame(uint32_t seed) {
    std::vector<uint8_t> frame(static_cast<size_t>(gWidth) * gHeight * 3);
    uint32_t s = seed;
    for (int32_t y = 0; y < gHeight; ++y) {
        for (int32_t x = 0; x < gWidth; ++x) {
            s = s * 1664525u + 1013904223u;
            uint8_t* px = frame.data() + (static_cast<size_t>(y) * gWidth + x) * 3;
            px[0] = static_cast<uint8_t>((x * 255 / gWidth + (s >> 28)) ^ seed);
            px[1] = static_cast<uint8_t>(y * 255 / gHeight + (s >> 29));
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

// The step pool of a --threads run, made once as a show makes it.
slide::StepPool& SharedPool() {
    static slide::StepPool pool(gThreads);
    return pool;
}

void Step(benchmark::State& state, int32_t number, double progress) {
    Frames& f = SharedFrames();
    slide::StepPool* pool = gThreads > 1 ? &SharedPool() : nullptr;
    slide::SharedRandom().Seed(1);
    slide::TransitionEffect fx;
    fx.Reset();
    fx.SetFrame(gWidth, gHeight, 3, kDuration);
    fx.SetElapsed(progress * kDuration);
    fx.SetEffectNumber(number);
    for (auto _ : state) {
        if (pool != nullptr) {
            pool->RenderStep(fx, f.oldFrame.data(), f.newFrame.data(), f.outFrame.data());
        } else {
            fx.RenderStep(f.oldFrame.data(), f.newFrame.data(), f.outFrame.data());
        }
        benchmark::DoNotOptimize(f.outFrame.data());
        benchmark::ClobberMemory();
    }
}

std::string StepName(int32_t number, double progress) {
    char name[96];
    std::snprintf(name, sizeof name, "effect %02d %s/p=%.2f", number,
                  slide::EffectName(number), progress);
    return name;
}

// The console output as usual, and the times kept for the closing table.
class TableReporter : public slide::bench::KeepingReporter {
public:
    void Keep(const std::string& name, double milliseconds) override { times_[name] = milliseconds; }

    void PrintTable() const {
        double base = 0;
        for (const char* name : {kBaselineName, kBaselineAgainName}) {
            const auto it = times_.find(name);
            if (it != times_.end() && (base == 0 || it->second < base)) base = it->second;
        }
        if (base == 0) return;
        std::printf("\n%d x %d step, %d thread%s: mean and worst over p = 0 .. 1 (%zu values)\n",
                    gWidth, gHeight, gThreads, gThreads == 1 ? "" : "s", std::size(kProgress));
        std::printf("baseline (copying three frames on one core, faster of two runs): %.3f ms\n\n",
                    base);
        std::printf("%-6s %-18s %9s %6s %9s %6s %7s\n", "effect", "name", "mean ms", "ratio",
                    "worst ms", "ratio", "at p");
        double worstRatio = 0;
        for (int32_t number = slide::kFirstEffect; number <= slide::kLastEffect; ++number) {
            double sum = 0, worst = 0, worstAt = 0;
            int count = 0;
            for (double p : kProgress) {
                const auto it = times_.find(StepName(number, p));
                if (it == times_.end()) continue;
                sum += it->second;
                if (it->second > worst) {
                    worst = it->second;
                    worstAt = p;
                }
                ++count;
            }
            if (count == 0) continue;
            worstRatio = std::max(worstRatio, worst / base);
            std::printf("%-6d %-18s %9.3f %6.2f %9.3f %6.2f %7.2f\n", number,
                        slide::EffectName(number), sum / count, sum / count / base, worst,
                        worst / base, worstAt);
        }
        std::printf("\nlargest worst / baseline: %.2f\n", worstRatio);
    }

private:
    std::map<std::string, double> times_;
};

// Takes "--size WxH" and "--threads N" (also written "--size=WxH") out of argv. False on a
// malformed value.
bool TakeOwnOptions(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        std::string name;
        for (const char* option : {"--size", "--threads"}) {
            const std::string o = option;
            if (arg == o && i + 1 < argc) {
                name = o;
                value = argv[++i];
            } else if (arg.rfind(o + "=", 0) == 0) {
                name = o;
                value = arg.substr(o.size() + 1);
            }
        }
        if (name.empty()) {
            argv[kept++] = argv[i];
            continue;
        }
        if (name == "--size") {
            int w = 0, h = 0;
            char tail = 0;
            if (std::sscanf(value.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 ||
                w > 16384 || h > 16384) {
                std::fprintf(stderr, "bad --size %s (want WxH)\n", value.c_str());
                return false;
            }
            gWidth = w;
            gHeight = h;
        } else {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != 0 || n < 1 || n > slide::StepPool::kMaxThreads) {
                std::fprintf(stderr, "bad --threads %s\n", value.c_str());
                return false;
            }
            gThreads = static_cast<int>(n);
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!TakeOwnOptions(argc, argv)) return 1;
    // 851 steps: a tenth of a second each unless --benchmark_min_time says otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string minTime = "--benchmark_min_time=0.1";
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::strncmp(a, "--benchmark_min_time", 20) == 0;
        })) {
        args.insert(args.begin() + 1, minTime.data());
    }
    args.push_back(nullptr);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::RegisterBenchmark(kBaselineName, Baseline)->Unit(benchmark::kMillisecond);
    for (int32_t number = slide::kFirstEffect; number <= slide::kLastEffect; ++number) {
        for (double p : kProgress) {
            benchmark::RegisterBenchmark(StepName(number, p).c_str(), Step, number, p)
                ->Unit(benchmark::kMillisecond);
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
