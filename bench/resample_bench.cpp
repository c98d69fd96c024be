// Resampling a stored frame into a screen-size buffer, against a baseline that copies the
// target's bytes once (the least any transfer of the picture can cost).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/frame_buffer.h"
#include "player/engine/resample.h"

namespace {

std::vector<uint8_t> Surface(int32_t w, int32_t h) {
    std::vector<uint8_t> s(slide::PaddedRowBytes(w) * size_t(h));
    for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(i * 131 + 7);
    return s;
}

void BM_BaselineCopy1920x1080(benchmark::State& state) {
    const std::vector<uint8_t> source = Surface(1920, 1080);
    slide::FrameBuffer target(1920, 1080);
    for (auto _ : state) {
        std::memcpy(target.Data(), source.data(), target.ByteSize());
        benchmark::DoNotOptimize(target.Data());
    }
}
BENCHMARK(BM_BaselineCopy1920x1080)->Unit(benchmark::kMillisecond);

void BM_Resample(benchmark::State& state) {
    const int32_t sw = int32_t(state.range(0)), sh = int32_t(state.range(1));
    const std::vector<uint8_t> source = Surface(sw, sh);
    slide::FrameBuffer target(1920, 1080);
    for (auto _ : state) {
        target.Clear();  // the decoder's caller hands over a black buffer
        slide::Resample(target, source.data(), sw, sh);
        benchmark::DoNotOptimize(target.Data());
    }
}
// Stored frames of other screens played on a 1920 x 1080 screen.
BENCHMARK(BM_Resample)->Args({1280, 720})->Args({1366, 768})->Args({2560, 1440})->Unit(benchmark::kMillisecond);

void BM_SameSizeCopy1366x768(benchmark::State& state) {
    const std::vector<uint8_t> source = Surface(1366, 768);
    slide::FrameBuffer target(1366, 768);
    for (auto _ : state) {
        slide::CopyPaddedRows(target.Data(), source.data(), 1366, 768);
        benchmark::DoNotOptimize(target.Data());
    }
}
BENCHMARK(BM_SameSizeCopy1366x768)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
