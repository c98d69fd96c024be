// Presenting one 1920 x 1080 frame in `slideplayer play`, against copying the frame's bytes
// (1920 x 1080 x 3) as the baseline:
//   - host mode: the bottom-up BGR frame converted into the window's XImage (HostImage), alone
//     and with the upload into a mapped window of that size, XSync'd so the server has really
//     taken the pixels;
//   - the SDL window: the frame handed to the presenter, copied into the window surface and
//     the surface shown.
// The upload alone is measured too: the X server's own copy of the 32-bit image into the
// window, which no change in the player makes cheaper.
// Host mode uploads through MIT-SHM as the player does; SLIDEPLAYER_NO_XSHM=1 measures the
// plain XPutImage through the connection instead.
// It runs on an Xvfb of its own (1920 x 1080 x 24) when Xvfb is installed, else on $DISPLAY;
// without either the display benchmarks are skipped and say so.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/frame_buffer.h"
#include "player/native/host_image.h"
#include "player/native/sdl_screen.h"
#include "tests/native/own_x_server.h"

namespace {

using namespace slide;
using namespace slide::native;

constexpr int32_t kWidth = 1920, kHeight = 1080;
const char* const kBaselineName = "baseline: memcpy of the frame";

const FrameBuffer& Frame() {
    static const FrameBuffer frame = slide::bench::PhotoLikeFrame(kWidth, kHeight);
    return frame;
}

// An Xvfb of our own for the run (display number chosen by the server), or $DISPLAY.
class BenchDisplay {
public:
    BenchDisplay() {
        own_ = std::make_unique<OwnXServer>(kWidth, kHeight);
        name_ = own_->Name();
        if (name_.empty()) own_.reset();
        if (name_.empty() && std::getenv("DISPLAY") != nullptr) name_ = std::getenv("DISPLAY");
        if (name_.empty()) {
            problem_ = "no X display: Xvfb could not be started and DISPLAY is not set";
            return;
        }
        display_ = XOpenDisplay(name_.c_str());
        if (display_ == nullptr) {
            problem_ = "the X display '" + name_ + "' cannot be opened";
            return;
        }
        setenv("DISPLAY", name_.c_str(), 1);  // for SDL
        const int screen = DefaultScreen(display_);
        std::printf("display %s (%s), screen %d x %d, depth %d\n", name_.c_str(), own_ ? "own Xvfb" : "$DISPLAY",
                    DisplayWidth(display_, screen), DisplayHeight(display_, screen), DefaultDepth(display_, screen));
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, 0, 0, 0);
        XSelectInput(display_, window_, ExposureMask);
        XMapWindow(display_, window_);
        XEvent event;
        XWindowEvent(display_, window_, ExposureMask, &event);  // mapped and viewable
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window_, &attributes);
        visual_ = attributes.visual;
        depth_ = attributes.depth;
    }
    ~BenchDisplay() {
        if (display_ != nullptr) {
            XFreeGC(display_, gc_);
            XDestroyWindow(display_, window_);
            XCloseDisplay(display_);
        }
    }
    bool Ok() const { return display_ != nullptr; }
    const std::string& Problem() const { return problem_; }
    Display* Connection() const { return display_; }
    Window Target() const { return window_; }
    GC Gc() const { return gc_; }
    Visual* TargetVisual() const { return visual_; }
    int Depth() const { return depth_; }

private:
    std::unique_ptr<OwnXServer> own_;  // shut down after the connection is closed
    std::string name_;
    std::string problem_;
    Display* display_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
    Visual* visual_ = nullptr;
    int depth_ = 0;
};

BenchDisplay* gDisplay = nullptr;

void BM_Baseline(benchmark::State& state) {
    const FrameBuffer& frame = Frame();
    std::vector<uint8_t> copy(frame.ByteSize());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.Data(), frame.ByteSize());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

bool NeedDisplay(benchmark::State& state) {
    if (gDisplay->Ok()) return true;
    state.SkipWithError(gDisplay->Problem().c_str());
    return false;
}

void BM_HostConvert(benchmark::State& state) {
    if (!NeedDisplay(state)) return;
    HostImage image(gDisplay->Connection(), gDisplay->TargetVisual(), gDisplay->Depth(), kWidth, kHeight);
    for (auto _ : state) {
        image.Convert(Frame());
        benchmark::ClobberMemory();
    }
}

void BM_HostConvertAndUpload(benchmark::State& state) {
    if (!NeedDisplay(state)) return;
    Display* display = gDisplay->Connection();
    HostImage image(display, gDisplay->TargetVisual(), gDisplay->Depth(), kWidth, kHeight);
    for (auto _ : state) {
        image.Convert(Frame());
        image.Put(gDisplay->Target(), gDisplay->Gc(), kWidth, kHeight);
        XSync(display, False);
    }
}

void BM_HostUpload(benchmark::State& state) {
    if (!NeedDisplay(state)) return;
    Display* display = gDisplay->Connection();
    HostImage image(display, gDisplay->TargetVisual(), gDisplay->Depth(), kWidth, kHeight);
    image.Convert(Frame());
    for (auto _ : state) {
        image.Put(gDisplay->Target(), gDisplay->Gc(), kWidth, kHeight);
        XSync(display, False);
    }
}

void BM_SdlPresent(benchmark::State& state) {
    if (!NeedDisplay(state)) return;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    {
        SdlScreen screen;
        if (!screen.Open("present_bench", kWidth, kHeight, 0)) {
            state.SkipWithError(SDL_GetError());
        } else {
            SharedFramePresenter presenter;
            for (auto _ : state) {
                presenter.PresentFrame(Frame());
                screen.Upload(presenter);
                screen.Present();
            }
        }
    }
    SDL_Quit();
}

// The console output as usual, then each time per frame beside the baseline.
class TableReporter : public slide::bench::FastestRunReporter {
public:
    void PrintTable() const {
        const auto base = times_.find(kBaselineName);
        if (base == times_.end()) return;
        std::printf("\none %d x %d frame (%d bytes bottom-up BGR)\n", kWidth, kHeight, kWidth * kHeight * 3);
        std::printf("fastest repetition of each (--benchmark_repetitions=N for more than one)\n");
        std::printf("%-52s %9s %8s\n", "", "ms/frame", "ratio");
        for (const std::string& name : order_) {
            const double ms = times_.at(name);
            std::printf("%-52s %9.3f %8.2f\n", name.c_str(), ms, ms / base->second);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    BenchDisplay display;
    gDisplay = &display;
    if (!display.Ok()) std::printf("%s: the display benchmarks are skipped\n", display.Problem().c_str());
    const auto unit = benchmark::kMillisecond;
    benchmark::RegisterBenchmark(kBaselineName, BM_Baseline)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("host mode: conversion", BM_HostConvert)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("host mode: conversion + upload + XSync", BM_HostConvertAndUpload)
        ->Unit(unit)
        ->UseRealTime();
    benchmark::RegisterBenchmark("host mode: upload + XSync alone", BM_HostUpload)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("SDL window: presenter + surface copy + update", BM_SdlPresent)
        ->Unit(unit)
        ->UseRealTime();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
    benchmark::Shutdown();
    gDisplay = nullptr;
    return 0;
}
