#include "player/native/render_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <system_error>

#include "core/record_cursor.h"
#include "player/engine/render_loop.h"
#include "player/engine/step_pool.h"
#include "player/native/command_line.h"
#include "player/native/png_frame_writer.h"
#include "player/native/show_file.h"
#include "player/native/video_writer.h"
#include "player/native/virtual_clock.h"

namespace slide::native {

const char kRenderUsage[] =
    "usage: slideplayer render FILE (--out DIR | --video VIDEO) [--size WxH] [--seconds S]\n"
    "                          [--fps N] [--verbose]\n"
    "\n"
    "Plays the screen saver FILE (a .scr built by slidesmith) the way the player does, on a\n"
    "virtual clock instead of the real one, and writes every frame it presents to the screen as\n"
    "DIR/frame_00000.png, DIR/frame_00001.png, ... (existing frames of that name are replaced),\n"
    "or films the screen as the video VIDEO. On a terminal a progress bar shows how much of the\n"
    "show time is done.\n"
    "\n"
    "  --out DIR      folder for the frames (created if missing)\n"
    "  --video VIDEO  a new video file (an existing file is not replaced): .mp4 or .mkv\n"
    "                 (H.264, else VP9, AV1 or MPEG-4, whichever libavcodec can encode) or\n"
    "                 .webm (VP9, else VP8 or AV1); N frames a second, frame i showing the\n"
    "                 screen at i/N s of show time, from the black before the first photo on\n"
    "  --size WxH     screen size (default: the size the photos were stored at); photos are\n"
    "                 resampled to it as the player does on a screen of that size\n"
    "  --seconds S    show time to play, above 0 and up to 86400 (default: one full cycle\n"
    "                 through the photos the file holds, their count x play time; a cycle\n"
    "                 of more than 10000 frames needs --seconds)\n"
    "  --fps N        transition steps per second of show time, 1 to 100 (default 25): each\n"
    "                 step costs 1000/N ms, the player's 10 ms sleep included\n"
    "  --verbose      list every frame with the show time at which it appeared\n"
    "\n"
    "Exit status: 0 written, 1 no usable payload, no encoder or a frame not written, 2 bad\n"
    "arguments (or no --seconds for a cycle of more than 10000 frames).\n";

namespace {

constexpr double kMaxSeconds = 86400.0;
// The most frames a render writes when no --seconds asks for a show time.
constexpr uint64_t kMaxFramesWithoutSeconds = 10000;

// The number of steps the render loop draws in a transition of `transitionTime` seconds, each
// `stepMs` long: while the elapsed time, summed as the loop sums it, stays within the time.
uint64_t TransitionSteps(double transitionTime, uint32_t stepMs) {
    uint64_t steps = 0;
    for (double elapsed = 0.0; transitionTime >= 0 && elapsed <= transitionTime; ++steps) {
        elapsed = elapsed + static_cast<double>(stepMs) * 0.001;
    }
    return steps;
}

// Renders the step (over the cores, with the show's one step pool) and charges a fixed cost to
// the clock, as a real machine spends time on it.
class CostedRenderer final : public StepRenderer {
public:
    CostedRenderer(VirtualClock& clock, uint32_t costMs) : clock_(clock), costMs_(costMs) {}
    void RenderStep(const TransitionEffect& step, const uint8_t* oldFrame,
                    const uint8_t* newFrame, uint8_t* outFrame) override {
        pool_.RenderStep(step, oldFrame, newFrame, outFrame);
        clock_.Advance(costMs_);
    }

private:
    VirtualClock& clock_;
    uint32_t costMs_;
    StepPool pool_;
};

// How much of the show time is done, redrawn in place on a terminal when it moves on.
class ProgressBar {
public:
    ProgressBar(std::ostream& err, uint32_t limitMs) : err_(err), limitMs_(std::max<uint32_t>(limitMs, 1)) {}
    void Show(uint32_t nowMs) {
        const uint32_t percent = static_cast<uint32_t>(std::min<uint64_t>(100, uint64_t(nowMs) * 100 / limitMs_));
        if (percent == shown_) return;
        shown_ = percent;
        constexpr uint32_t kWidth = 40;
        const uint32_t filled = percent * kWidth / 100;
        char line[128];
        std::snprintf(line, sizeof line, "] %3u%%  %.2f / %.2f s", percent,
                      std::min(nowMs, limitMs_) / 1000.0, limitMs_ / 1000.0);
        err_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << line << std::flush;
    }
    void Finish() {
        Show(limitMs_);
        err_ << "\n";
    }

private:
    std::ostream& err_;
    uint32_t limitMs_;
    uint32_t shown_ = UINT32_MAX;
};

// Hands each frame presented before the show time is up to the PNG writer, as the next
// numbered frame, stamped with the show time at which it appeared. A frame that appears at or
// after the limit is past the show time asked for.
class PngPresenter final : public FramePresenter {
public:
    PngPresenter(PngFrameWriter& writer, const VirtualClock& clock, uint32_t limitMs, ProgressBar* bar)
        : writer_(writer), clock_(clock), limitMs_(limitMs), bar_(bar) {}
    void PresentFrame(const FrameBuffer& buffer) override {
        if (clock_.Now() >= limitMs_ || writer_.Failed()) return;
        writer_.Write(buffer, clock_.Now());
        if (bar_ != nullptr) bar_->Show(clock_.Now());
    }

private:
    PngFrameWriter& writer_;
    const VirtualClock& clock_;
    uint32_t limitMs_;
    ProgressBar* bar_;
};

// The --verbose line of a frame on the disk: its path and the show time at which it appeared.
void ListFrame(std::ostream& out, const std::string& path, uint32_t ms) {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", ms / 1000.0);
    out << path << "  at " << time << " s\n";
}

// Signalled once the show time is used up, or when a frame could not be written.
class ShowTimeLimit final : public StopSignal {
public:
    ShowTimeLimit(const VirtualClock& clock, uint32_t limitMs, std::function<bool()> failed)
        : clock_(clock), limitMs_(limitMs), failed_(std::move(failed)) {}
    bool IsSignalled() override { return clock_.Now() >= limitMs_ || failed_(); }

private:
    const VirtualClock& clock_;
    uint32_t limitMs_;
    std::function<bool()> failed_;
};

// Films the screen for a video of `fps` frames a second: frame i shows what the show has on the
// screen at i / fps seconds (black before its first frame), for the frame times before the
// limit. Frames that follow each other at once (the last step and the photo after it) leave
// only the later on the screen.
class VideoPresenter final : public FramePresenter {
public:
    VideoPresenter(VideoWriter& video, const VirtualClock& clock, uint32_t limitMs, int32_t fps, ProgressBar* bar)
        : video_(video), clock_(clock), limitMs_(limitMs), fps_(fps), bar_(bar) {}
    void PresentFrame(const FrameBuffer& buffer) override {
        const uint32_t now = clock_.Now();
        if (now >= limitMs_ || failed_) return;
        AppendFramesBefore(now);
        if (!failed_ && !video_.SetPicture(buffer, error_)) failed_ = true;
        if (bar_ != nullptr) bar_->Show(now);
    }
    // The frames of the rest of the show time.
    bool Finish() {
        AppendFramesBefore(limitMs_);
        return !failed_;
    }
    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }

    // The number of frame times i / fps before `ms` milliseconds.
    static uint64_t FramesBefore(uint32_t ms, int32_t fps) { return (uint64_t(ms) * uint64_t(fps) + 999) / 1000; }

private:
    void AppendFramesBefore(uint32_t ms) {
        const uint64_t end = FramesBefore(ms, fps_);
        while (!failed_ && uint64_t(video_.FramesAppended()) < end) {
            if (!video_.AppendFrame(error_)) failed_ = true;
        }
    }

    VideoWriter& video_;
    const VirtualClock& clock_;
    uint32_t limitMs_;
    int32_t fps_;
    ProgressBar* bar_;
    bool failed_ = false;
    std::string error_;
};

// One thread: nothing to exclude.
class NoLock final : public FrameLock {
public:
    bool Lock() override { return true; }
    void Unlock() override {}
};

}  // namespace

int RunRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              bool progressBar) {
    auto usageError = [&](const std::string& message) {
        err << "slideplayer render: " << message << "\n"
            << "usage: slideplayer render FILE (--out DIR | --video VIDEO) [--size WxH]"
               " [--seconds S] [--fps N] [--verbose]\n";
        return 2;
    };
    ParsedArgs parsed;
    std::string error;
    if (!ParseArgs(args, {{"--out", true}, {"--video", true}, {"--size", true}, {"--seconds", true},
                          {"--fps", true}, {"--verbose", false}},
                   parsed, error)) {
        return usageError(error);
    }
    if (parsed.help) {
        out << kRenderUsage;
        return 0;
    }
    if (parsed.positional.empty()) return usageError("missing FILE");
    if (parsed.positional.size() > 1) return usageError("unexpected argument '" + parsed.positional[1] + "'");
    auto& options = parsed.options;
    const bool toVideo = options.count("--video") > 0;
    if (!toVideo && !options.count("--out")) return usageError("missing --out DIR or --video FILE");
    if (toVideo && options.count("--out")) return usageError("--out and --video cannot be given together");
    if (toVideo && options.count("--verbose")) return usageError("--verbose lists the frames of --out only");
    const std::string& file = parsed.positional[0];
    VideoCodecChoice codec;
    if (toVideo) {
        codec = ChooseVideoCodec(options["--video"], HasVideoEncoder);
        if (codec.muxer.empty()) return usageError(codec.problem);
    }

    std::optional<Size> size;
    if (options.count("--size")) {
        size = ParseSize(options["--size"], kMaxFrameSide);
        if (!size) {
            return usageError("--size must be WIDTHxHEIGHT with sides from 1 to " +
                              std::to_string(kMaxFrameSide) + ", not '" + options["--size"] + "'");
        }
        if (!ScreenSizeAllowed(size->width, size->height)) {
            return usageError("--size " + ScreenTooLarge(size->width, size->height));
        }
    }
    std::optional<double> seconds;
    if (options.count("--seconds")) {
        seconds = ParseNumber(options["--seconds"]);
        if (!seconds || !(*seconds > 0.0) || *seconds > kMaxSeconds) {
            return usageError("--seconds must be a number above 0 and up to 86400, not '" +
                              options["--seconds"] + "'");
        }
    }
    int32_t fps = kDefaultFps;
    if (options.count("--fps")) {
        const auto value = ParseInt32(options["--fps"]);
        if (!value || *value < 1 || *value > kMaxFps) {
            return usageError("--fps must be an integer from 1 to 100, not '" + options["--fps"] + "'");
        }
        fps = *value;
    }

    std::unique_ptr<Show> show = OpenShow(file, size, error);
    if (!show) {
        err << "slideplayer render: " << error << "\n";
        return 1;
    }
    PlayerState& state = show->state;
    if (!seconds) {
        // One cycle through the photos that are there: a header may count far more records
        // than the file holds. With none at all the show is one black photo long.
        int32_t existing = 0;
        if (std::unique_ptr<ReadableFile> f = show->opener.Open()) {
            existing = CountExistingRecords(*f, state.effectList.size(), state.imageCount);
        }
        const int32_t photos = std::max(existing, 1);
        seconds = std::min(kMaxSeconds, photos * state.playTime);
        // Each photo of the cycle gives its own frame, the transition's steps and the next photo;
        // a video has its frames a second.
        const uint64_t frames =
            toVideo ? VideoPresenter::FramesBefore(static_cast<uint32_t>(std::llround(*seconds * 1000.0)), fps)
                    : uint64_t(photos) * (TransitionSteps(state.transitionTime, StepMilliseconds(fps)) + 2);
        if (frames > kMaxFramesWithoutSeconds) {
            char length[160];
            std::snprintf(length, sizeof length, "one cycle of this show is %g s (%d photos of %g s) and would write %llu frames",
                          photos * state.playTime, photos, state.playTime, static_cast<unsigned long long>(frames));
            return usageError(file + ": " + length + "; give --seconds S to render its first S seconds");
        }
    }

    const std::filesystem::path dir(toVideo ? "" : options["--out"]);
    if (!toVideo) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (!std::filesystem::is_directory(dir, ec)) {
            err << "slideplayer render: " << dir.string() << ": cannot create the folder\n";
            return 1;
        }
    }

    // A step costs 1000/fps ms in all: the loop's own sleep plus the render cost charged here.
    const uint32_t stepMs = StepMilliseconds(fps);
    const uint32_t costMs = stepMs - kStepSleepMs;

    VirtualClock clock;
    VirtualCalendar calendar(clock);
    CostedRenderer renderer(clock, costMs);
    const auto limitMs = static_cast<uint32_t>(std::llround(*seconds * 1000.0));
    ProgressBar bar(err, limitMs);
    ProgressBar* shownBar = progressBar ? &bar : nullptr;
    NoLock lock;
    Schedule schedule;
    ResetSchedule(schedule);
    PayloadPhotoSource photos(state, show->opener, show->decoder);
    auto play = [&](FramePresenter& presenter, std::function<bool()> failed) {
        ShowTimeLimit stop(clock, limitMs, std::move(failed));
        RenderContext context{state, schedule, photos, clock, calendar, stop, lock, presenter, &renderer};
        RenderLoop(context);
    };

    if (toVideo) {
        const std::string& path = options["--video"];
        VideoWriter video;
        if (!video.Open(path, codec, state.screenWidth, state.screenHeight, fps, error)) {
            err << "slideplayer render: " << error << "\n";
            return 1;
        }
        VideoPresenter presenter(video, clock, limitMs, fps, shownBar);
        play(presenter, [&] { return presenter.Failed(); });
        const bool filmed = presenter.Finish();
        if (!filmed || !video.Finish(error)) {
            if (progressBar) err << "\n";
            err << "slideplayer render: " << (filmed ? error : presenter.Error()) << "\n";
            return 1;
        }
        if (progressBar) bar.Finish();
        char line[96];
        std::snprintf(line, sizeof line, " at %d frames a second, %.3f s of show time (", fps, limitMs / 1000.0);
        out << "wrote " << path << ": " << video.FramesAppended() << " frames of " << video.VideoWidth() << " x "
            << video.VideoHeight() << " as " << codec.codec.name << " (" << codec.codec.encoder << ")" << line
            << state.imageCount << " photos, " << state.playTime << " s each)\n";
        return 0;
    }

    // Frames are listed as their files are written, in order, on a writer thread.
    PngFrameWriter::WrittenCallback list;
    if (options.count("--verbose")) list = [&out](uint32_t, const std::string& path, uint32_t ms) { ListFrame(out, path, ms); };
    PngFrameWriter writer(dir, PngFrameWriter::DefaultThreadCount(), list);
    PngPresenter presenter(writer, clock, limitMs, shownBar);
    play(presenter, [&] { return writer.Failed(); });
    const bool written = writer.Finish();
    if (progressBar) bar.Finish();

    if (!written) {
        err << "slideplayer render: " << writer.Error() << "\n";
        return 1;
    }
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", clock.Now() / 1000.0);
    out << "wrote " << writer.Written() << " frames of " << state.screenWidth << " x "
        << state.screenHeight << " to " << dir.string() << ": " << time << " s of show time ("
        << state.imageCount << " photos, " << state.playTime << " s each), steps of " << stepMs
        << " ms\n";
    return 0;
}

}  // namespace slide::native
