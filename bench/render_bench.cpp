// Writing the frames of `slideplayer render`: 1920 x 1080 frames as PNG, against a memcpy of
// the frame as the baseline:
//   - one frame encoded on one core, with the PNG writer's small settings (zlib's default
//     level, libpng's filter choice per row) and with the fast ones the render uses;
//   - frames written to files by the render's frame writer on one thread and on 8 threads
//     (frames per second over a run of 48 frames; the machine's own core count is reported).
// The frame is photo-like: gradients with noise in the low bits. Figures read as ratios to the
// baseline of the same run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "core/frame_buffer.h"
#include "imaging/png_codec.h"
#include "player/native/png_frame_writer.h"

namespace {

using namespace slide;

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr int kFramesPerRun = 48;
const char* const kBaselineName = "baseline: memcpy of the frame";
const char* const kSmallName = "encode one frame, small settings, 1 core";
const char* const kFastName = "encode one frame, fast settings, 1 core";

const FrameBuffer& Frame() {
    static const FrameBuffer frame = bench::PhotoLikeFrame(kWidth, kHeight);
    return frame;
}

std::string WriterName(int threads) {
    return "write " + std::to_string(kFramesPerRun) + " frames, " + std::to_string(threads) + " thread" +
           (threads == 1 ? "" : "s");
}

void Baseline(benchmark::State& state) {
    std::vector<uint8_t> copy(Frame().ByteSize());
    for (auto _ : state) {
        std::memcpy(copy.data(), Frame().Data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

void Encode(benchmark::State& state, PngSpeed speed) {
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        if (!EncodeFramePng(Frame(), speed, bytes, nullptr)) state.SkipWithError("encoding failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void WriteFrames(benchmark::State& state, int threads) {
    char pattern[] = "/tmp/render_bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path dir = pattern;
    for (auto _ : state) {
        native::PngFrameWriter writer(dir, threads);
        for (int i = 0; i < kFramesPerRun; ++i) writer.Write(Frame());
        if (!writer.Finish()) state.SkipWithError(writer.Error().c_str());
    }
    std::filesystem::remove_all(dir);
}

// The console output, then the closing table.
class TableReporter : public bench::KeepingReporter {
public:
    void Keep(const std::string& name, double ms) override { times_[name] = ms; }

    void PrintTable() const {
        const auto base = times_.find(kBaselineName);
        if (base == times_.end()) return;
        std::printf("\n%d x %d frames on a machine of %u cores; baseline (memcpy of the frame): %.3f ms\n\n", kWidth,
                    kHeight, std::thread::hardware_concurrency(), base->second);
        std::printf("%-44s %10s %9s %8s\n", "", "ms/frame", "ratio", "frames/s");
        auto row = [&](const std::string& name, double perFrame) {
            std::printf("%-44s %10.2f %9.1f %8.1f\n", name.c_str(), perFrame, perFrame / base->second, 1000.0 / perFrame);
        };
        for (const char* name : {kSmallName, kFastName}) {
            if (const auto it = times_.find(name); it != times_.end()) row(name, it->second);
        }
        for (const int threads : {1, 8}) {
            if (const auto it = times_.find(WriterName(threads)); it != times_.end()) {
                row(WriterName(threads) + " (per frame)", it->second / kFramesPerRun);
            }
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark(kBaselineName, Baseline)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kSmallName, Encode, PngSpeed::Small)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kFastName, Encode, PngSpeed::Fast)->Unit(benchmark::kMillisecond);
    for (const int threads : {1, 8}) {
        benchmark::RegisterBenchmark(WriterName(threads).c_str(), WriteFrames, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(2);
    }
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
