#pragma once
// What several benchmarks share: a photo-like frame, the time of a run in milliseconds and a
// reporter that keeps the times for a closing table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/frame_buffer.h"

namespace slide::bench {

// Photo-like content: gradients with noise in the low bits.
inline FrameBuffer PhotoLikeFrame(int32_t width, int32_t height) {
    FrameBuffer frame(width, height);
    std::mt19937 rng(7);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = frame.Row(y);
        for (int32_t x = 0; x < width; ++x, p += 3) {
            const uint32_t noise = rng() & 15;
            p[0] = uint8_t(x * 255 / width + noise);
            p[1] = uint8_t(y * 255 / height + noise);
            p[2] = uint8_t((x + y) / 12 + noise);
        }
    }
    return frame;
}

// The real time of one iteration of `run`, in milliseconds.
inline double RealMilliseconds(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
           benchmark::GetTimeUnitMultiplier(run.time_unit);
}

// The console output as usual; each finished run's time is handed to Keep as well, for a
// closing table.
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) Keep(run.run_name.function_name, RealMilliseconds(run));
        }
    }

protected:
    virtual void Keep(const std::string& name, double milliseconds) = 0;
};

// Keeps the fastest repetition of each benchmark, in the order they first ran.
class FastestRunReporter : public KeepingReporter {
protected:
    void Keep(const std::string& name, double milliseconds) override {
        const auto it = times_.find(name);
        if (it == times_.end()) {
            order_.push_back(name);
            times_[name] = milliseconds;
        } else {
            it->second = std::min(it->second, milliseconds);
        }
    }
    std::vector<std::string> order_;
    std::map<std::string, double> times_;
};

}  // namespace slide::bench
