// The build pipeline on 20 photos of 4000 x 3000 (JPEG) at 1920 x 1080, pauses off, against
// ImageMagick doing the same fit and encode per photo, and a whole decode of one photo (what
// the fitting would cost at least if it read every decoded pixel) as the baseline. Peak memory of whole builds of
// 2 and 20 photos shows that it does not grow with the number of photos, with one worker and
// with a worker per core. The parallel build is timed against the single-worker build of the
// same photos in the same run, and its file compared byte for byte.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "builder/app/build_pipeline.h"
#include "imaging/jpeg_codec.h"
#include "imaging/linux_imaging_backend.h"

namespace {

namespace fs = std::filesystem;
using namespace slide;
using namespace slide::builder;

constexpr int kPhotos = 20;
constexpr int32_t kPhotoWidth = 4000, kPhotoHeight = 3000;
constexpr int32_t kScreenWidth = 1920, kScreenHeight = 1080;

// A camera-like picture: smooth light, shapes with edges, and fine grain.
FrameBuffer CameraPicture(uint32_t seed) {
    FrameBuffer frame(kPhotoWidth, kPhotoHeight);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < kPhotoHeight; ++y) {
        uint8_t* p = frame.Row(y);
        for (int32_t x = 0; x < kPhotoWidth; ++x, p += 3) {
            const double u = double(x) / kPhotoWidth, v = double(y) / kPhotoHeight;
            const double shade = 0.5 + 0.5 * std::sin(u * 9 + seed) * std::cos(v * 7);
            const bool stripe = (x / 97 + y / 131) % 5 == 0;
            const int grain = int(rng() % 24) - 12;
            p[0] = uint8_t(std::clamp(int(60 + 120 * v + 40 * shade) + grain, 0, 255));
            p[1] = uint8_t(std::clamp(int(80 + 100 * shade + (stripe ? 50 : 0)) + grain, 0, 255));
            p[2] = uint8_t(std::clamp(int(200 - 120 * u + 30 * shade) + grain, 0, 255));
        }
    }
    return frame;
}

struct Fixture {
    fs::path folder;
    std::vector<std::string> photos;
    std::vector<uint8_t> player = std::vector<uint8_t>(200000, 0x5A);

    Fixture() {
        folder = fs::temp_directory_path() / ("slidesmith-bench-" + std::to_string(getpid()));
        fs::create_directories(folder / "temp");
        std::vector<uint8_t> bytes;
        EncodeJpeg(CameraPicture(1), 92, bytes, nullptr);
        for (int i = 0; i < kPhotos; ++i) {
            const fs::path p = folder / ("photo" + std::to_string(i) + ".jpg");
            std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            photos.push_back(p.string());
        }
        std::printf("photos: %d x %s (%zu bytes each, %d x %d)\n", kPhotos, "JPEG", bytes.size(), kPhotoWidth, kPhotoHeight);
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    BuildResult Build(int count, int32_t jobs = 1) {
        BuildRequest r;
        r.nameText = "Bench";
        for (int i = 0; i < count; ++i) {
            PhotoEntry e;
            MakePhotoEntry(photos[size_t(i)], e);
            r.photos.push_back(e);
        }
        r.frameWidth = kScreenWidth;
        r.frameHeight = kScreenHeight;
        r.outputFolder = (folder / "out").string() + "/";
        r.foldersToCreate = {r.outputFolder};
        r.tempFolder = (folder / "temp").string() + "/";
        r.maxPathLength = 4095;
        r.pauses = {0, 0};
        r.jobs = jobs;
        LinuxImagingBackend imaging;
        StdFileSystem files;
        BytesPlayerTemplate templ(player);
        ThreadSleeper sleeper;
        BuildPorts ports{imaging, files, templ, sleeper, nullptr, nullptr, nullptr};
        BusyFlag busy;
        return RunBuild(r, ports, busy);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void PerPhoto(benchmark::State& state, double seconds, int photos) {
    state.counters["ms_per_photo"] = benchmark::Counter(seconds * 1000.0 / photos / double(state.iterations()));
}

// Baseline: reading and decoding one whole photo file to 32-bit pixels.
void BM_Baseline_DecodeOnePhoto(benchmark::State& state) {
    Fixture& f = Shared();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        BgraImage image;
        DecodeImageFile(f.photos[0], image, nullptr);
        benchmark::DoNotOptimize(image.pixels.data());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    PerPhoto(state, total, 1);
}

void BM_Pipeline_Build20Photos(benchmark::State& state) {
    Fixture& f = Shared();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const BuildResult result = f.Build(kPhotos);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (result.outcome != BuildOutcome::Built) state.SkipWithError(result.message.c_str());
    }
    PerPhoto(state, total, kPhotos);
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int32_t Cores() { return std::max(1, int(std::thread::hardware_concurrency())); }

// One worker, then 2, 4, 5, 8, 10 workers and one per core (as far as there are cores), in each
// iteration. The photos are whole units of work: with w workers the build cannot take less than
// ceil(20 / w) photo times, so on more than 10 cores the 20 photos still need two rounds.
void BM_Pipeline_ParallelAgainstOneWorker(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<int32_t> counts;
    for (int32_t jobs : {2, 4, 5, 8, 10}) {
        if (jobs < std::min(Cores(), kPhotos)) counts.push_back(jobs);
    }
    counts.push_back(std::min(Cores(), kPhotos));
    const fs::path result = f.folder / "out" / "Bench.scr";
    double one = 0;
    std::vector<double> many(counts.size(), 0.0);
    bool identical = true;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        BuildResult built = f.Build(kPhotos, 1);
        one += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (built.outcome != BuildOutcome::Built) state.SkipWithError(built.message.c_str());
        const std::vector<uint8_t> single = ReadFile(result);
        for (size_t k = 0; k < counts.size(); ++k) {
            t0 = std::chrono::steady_clock::now();
            built = f.Build(kPhotos, counts[k]);
            many[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (built.outcome != BuildOutcome::Built) state.SkipWithError(built.message.c_str());
            identical = identical && !single.empty() && ReadFile(result) == single;
        }
    }
    const double n = double(state.iterations());
    std::printf("parallel builds of %d photos against one worker (%.0f ms), files %s:\n", kPhotos,
                one * 1000.0 / n, identical ? "identical" : "DIFFER");
    std::printf("  workers      ms   ratio   target  (1 / (0.6 x workers))  best possible (rounds / photos)\n");
    for (size_t k = 0; k < counts.size(); ++k) {
        const double ratio = many[k] / one;
        const double target = 1.0 / (0.6 * counts[k]);
        const double rounds = double((kPhotos + counts[k] - 1) / counts[k]);
        std::printf("  %7d %7.0f %7.3f %8.3f  %-22s %8.3f\n", counts[k], many[k] * 1000.0 / n, ratio, target,
                    ratio <= target ? "met" : "missed", rounds / kPhotos);
        state.counters["ratio_" + std::to_string(counts[k]) + "_workers"] = ratio;
    }
    state.counters["one_worker_ms"] = one * 1000.0 / n;
    state.counters["identical"] = identical ? 1 : 0;
}

void RunImageMagick(benchmark::State& state, const char* environment) {
    Fixture& f = Shared();
    const std::string out = (f.folder / "im.jpg").string();
    const std::string command = std::string(environment) + " convert '" + f.photos[0] +
                                "' -filter point -resize 1920x1080 -background black -gravity center"
                                " -extent 1920x1080 -quality 70 '" + out + "'";
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed (is ImageMagick installed?)");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    PerPhoto(state, total, 1);
}

void BM_ImageMagick_OnePhoto(benchmark::State& state) { RunImageMagick(state, ""); }
void BM_ImageMagick_OnePhotoOneThread(benchmark::State& state) { RunImageMagick(state, "MAGICK_THREAD_LIMIT=1"); }

double StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field));
    }
    return -1;
}

// How far the resident memory of a forked process rises above what it starts with (the
// benchmark's own memory, inherited) while it builds `count` photos.
double PeakMegabytes(int count, int32_t jobs) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const double start = StatusKilobytes("VmRSS:");
        Shared().Build(count, jobs);
        const double kb = StatusKilobytes("VmHWM:") - start;
        if (write(pipeFds[1], &kb, sizeof kb) != sizeof kb) _exit(1);
        _exit(0);
    }
    close(pipeFds[1]);
    double kb = -1;
    if (read(pipeFds[0], &kb, sizeof kb) != sizeof kb) kb = -1;
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    return kb / 1024.0;
}

void BM_Pipeline_PeakMemory(benchmark::State& state) {
    Shared();  // the photos exist before the children start
    const int32_t jobs = std::min(Cores(), kPhotos);
    double two = 0, twenty = 0, twoParallel = 0, twentyParallel = 0;
    for (auto _ : state) {
        two = PeakMegabytes(2, 1);
        twenty = PeakMegabytes(kPhotos, 1);
        twoParallel = PeakMegabytes(2, jobs);
        twentyParallel = PeakMegabytes(kPhotos, jobs);
    }
    state.counters["peak_MB_2_photos"] = two;
    state.counters["peak_MB_20_photos"] = twenty;
    state.counters["peak_MB_2_photos_parallel"] = twoParallel;
    state.counters["peak_MB_20_photos_parallel"] = twentyParallel;
    state.counters["jobs"] = jobs;
}

BENCHMARK(BM_Baseline_DecodeOnePhoto)->Unit(benchmark::kMillisecond)->Iterations(10);
// Before the builds in this process: their freed memory, kept by the allocator, would be reused
// by the children and hide what a build takes.
BENCHMARK(BM_Pipeline_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pipeline_Build20Photos)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pipeline_ParallelAgainstOneWorker)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImageMagick_OnePhoto)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ImageMagick_OnePhotoOneThread)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
