/*
 * Draws the picture of one moment in a transition between two photos and writes it as a PNG.
 * RunStep checks the arguments, decodes both photos, fits them into frames of one screen size and
 * seeds the shared random generator. RenderShowStep then replays the show's steps up to the
 * requested moment, leaving the last one in the output frame. Seeding has to come before the
 * replay, because earlier steps may draw numbers that the final picture depends on. Bad arguments
 * return 2 before a photo is read; later failures return 1.
 */
#include "player/native/step_command.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "core/decode_budget.h"
#include "core/frame_buffer.h"
#include "core/payload_reader.h"
#include "imaging/linux_imaging_backend.h"
#include "imaging/png_codec.h"
#include "imaging/rgb_image.h"
#include "player/engine/player_random.h"
#include "player/engine/step_pool.h"
#include "player/engine/transition_effect.h"
#include "player/native/command_line.h"
#include "player/native/virtual_clock.h"

namespace slide::native {

const char kStepUsage[] =
    "usage: slideplayer step --effect N --progress P --old A --new B --out OUT.png\n"
    "                        [--seed S] [--size WxH] [--fps N]\n"
    "\n"
    "Renders the picture a show puts on the screen at progress P of a transition from the\n"
    "outgoing photo A to the incoming photo B: a transition of 1.5 s seen at elapsed time\n"
    "P x 1.5 s. As in the show, every step before it is drawn first, at the show's step times\n"
    "(0, 1/N s, 2/N s, ...), each over a black frame, so an effect that carries anything from\n"
    "one step to the next (the random dissolve's draws) shows what the show shows. A P whose\n"
    "time falls on one of those steps gives exactly that step of the show.\n"
    "\n"
    "  --effect N     effect number 1 to 37 (list below); any other integer gives the plain\n"
    "                 cut, photo B whole\n"
    "  --progress P   how far the transition has run, from 0 to 1\n"
    "  --old A        the outgoing photo (JPEG, PNG or BMP)\n"
    "  --new B        the incoming photo (JPEG, PNG or BMP)\n"
    "  --out OUT.png  the picture of the step (PNG, replaced if it exists)\n"
    "  --seed S       state of the player's random generator when the transition starts, 0 to\n"
    "                 4294967295 (default 1, as at the start of a show); only the random\n"
    "                 dissolve (19) draws from it\n"
    "  --size WxH     the screen size (default: the size of photo A); each photo is fitted to\n"
    "                 it as a build fits it: scaled inside with its proportions kept, centred\n"
    "                 on black\n"
    "  --fps N        transition steps per second of show time, 1 to 100 (default 25), as\n"
    "                 `slideplayer render --fps`\n"
    "\n"
    "Exit status: 0 written, 1 a photo could not be read or the result not written,\n"
    "2 bad arguments.\n";

namespace {

// Length of the transition in seconds: progress 0.5 means an elapsed time of 0.75 s.
constexpr double kDuration = 1.5;
// A progress whose time lies this close to one of the show's step times is that step: the
// show's times are sums of whole milliseconds, which P x 1.5 s meets only up to rounding.
constexpr double kSameStepSeconds = 1e-9;

// Requires a digit first because strtoull would skip blanks and take a sign, turning "-1" into a
// huge number. errno is cleared beforehand since strtoull sets it on overflow but does not reset
// it on success. "12x" fails the end test and 4294967296 the range test.
std::optional<uint32_t> ParseUint32(const std::string& text) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;  // no sign
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// Reports a failure on `err` itself, so a caller that gets null has only to return its exit code.
std::unique_ptr<builder::DecodedPhoto> DecodePhoto(const std::string& path, std::ostream& err) {
    LinuxImagingBackend imaging;
    std::string error;
    std::unique_ptr<builder::DecodedPhoto> photo = imaging.DecodeFile(path, &error);
    if (!photo) err << "slideplayer step: " << path << ": " << error << "\n";
    return photo;
}

// Fits the photo into a black frame of the screen size, as a build does.
bool FitPhoto(builder::DecodedPhoto& photo, const std::string& path, Size screen, FrameBuffer& frame,
              std::ostream& err) {
    builder::ArgbPixels pixels;
    if (!frame.Allocate(screen.width, screen.height)) {
        err << "slideplayer step: a frame of " << screen.width << " x " << screen.height
            << " pixels cannot be held in memory\n";
        return false;
    }
    // Lays down the black that remains around a photo whose proportions differ from the screen's.
    frame.Clear();
    if (!photo.LockArgb(pixels)) {
        err << "slideplayer step: " << path << ": the pixels cannot be read\n";
        return false;
    }
    builder::FitPhotoToFrame(pixels, frame);
    // Balances the successful LockArgb; the failing path above returns without it, as it holds no
    // lock.
    photo.Unlock();
    return true;
}

void PrintEffects(std::ostream& out) {
    out << "\neffects:\n";
    // The extra blank before one-digit numbers keeps the names in one column.
    for (int32_t number = kFirstEffect; number <= kLastEffect; ++number) {
        out << "  " << (number < 10 ? " " : "") << number << "  " << EffectName(number) << "\n";
    }
}

}  // namespace

// The three frames must already be allocated at the same size, as the step is given only the old
// frame's. Earlier steps are drawn for the random numbers they use up, not for their pixels, which
// the next step clears. The caller seeds the generator.
void RenderShowStep(const ShowStepRequest& request, const FrameBuffer& oldFrame,
                    const FrameBuffer& newFrame, FrameBuffer& outFrame) {
    StepPool pool;
    // Each step gets a cleared frame and a newly built effect, so neither old pixels nor effect
    // settings pass from one step to the next. The pool is shared by all of them.
    auto renderAt = [&](double elapsed) {
        outFrame.Clear();
        TransitionEffect step;
        step.Reset();
        step.SetFrame(oldFrame.Width(), oldFrame.Height(), kBytesPerPixel, kDuration);
        step.SetElapsed(elapsed);
        step.SetEffectNumber(request.effect);
        pool.RenderStep(step, oldFrame.Data(), newFrame.Data(), outFrame.Data());
    };
    // The render loop's times: each step adds its whole milliseconds to the elapsed time.
    const double target = request.progress * kDuration;
    const double stepSeconds = static_cast<double>(StepMilliseconds(request.fps)) * 0.001;
    double elapsed = 0.0;
    // Adds step by step instead of multiplying an index, so rounding builds up as it does in the
    // show. With 40 ms steps and progress 0.5 the target is 0.75 s: the loop draws 0 to 0.72 s, 19
    // steps, and leaves with 0.76. The tolerance stops a sum that falls just short of the target
    // from being drawn here and then once more below, which would use up extra random numbers. At
    // progress 0 the loop draws nothing.
    while (elapsed < target - kSameStepSeconds) {
        renderAt(elapsed);
        elapsed = elapsed + stepSeconds;
    }
    // With 40 ms steps, progress 0.4 gives 0.6 s, which the 15th addition meets, so the show's own
    // sum is used. For 0.75 s the sum has moved on to 0.76, so the picture is drawn at the target
    // itself, between two steps.
    renderAt(std::fabs(elapsed - target) <= kSameStepSeconds ? elapsed : target);
}

int RunStep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    auto usageError = [&](const std::string& message) {
        err << "slideplayer step: " << message << "\n"
            << "usage: slideplayer step --effect N --progress P --old A --new B"
               " --out OUT.png [--seed S] [--size WxH] [--fps N]\n";
        return 2;
    };

    // Every option takes a value; a word that is no option is refused.
    ParsedArgs parsed;
    std::string parseError;
    if (!ParseArgs(args, {{"--effect", true}, {"--progress", true}, {"--old", true}, {"--new", true},
                          {"--out", true}, {"--seed", true}, {"--size", true}, {"--fps", true}},
                   parsed, parseError)) {
        return usageError(parseError);
    }
    if (parsed.help) {
        out << kStepUsage;
        PrintEffects(out);
        return 0;
    }
    if (!parsed.positional.empty()) return usageError("unknown argument '" + parsed.positional[0] + "'");
    std::map<std::string, std::string>& values = parsed.options;
    // Names the first missing option in this order. Past the loop, indexing `values` with these
    // five finds real entries; for an absent key, operator[] would insert an empty string.
    for (const char* option : {"--effect", "--progress", "--old", "--new", "--out"}) {
        if (!values.count(option)) return usageError(std::string("missing ") + option);
    }

    ShowStepRequest request;
    // Has no range check, since a number outside the effect list is a valid request for the plain
    // cut.
    const auto effect = ParseInt32(values["--effect"]);
    if (!effect) return usageError("--effect must be an integer, not '" + values["--effect"] + "'");
    request.effect = *effect;
    const auto progress = ParseNumber(values["--progress"]);
    if (!progress) return usageError("--progress must be a number from 0 to 1, not '" + values["--progress"] + "'");
    if (*progress < 0.0 || *progress > 1.0) {
        return usageError("--progress must be from 0 to 1, not " + values["--progress"]);
    }
    request.progress = *progress;
    // Holds a value wherever it is read later: it starts at 1, and a failed parse returns at once.
    std::optional<uint32_t> seed = 1u;
    if (values.count("--seed")) {
        seed = ParseUint32(values["--seed"]);
        if (!seed) return usageError("--seed must be an integer from 0 to 4294967295, not '" + values["--seed"] + "'");
    }
    std::optional<Size> screen;
    if (values.count("--size")) {
        screen = ParseSize(values["--size"], kMaxFrameSide);
        // The sides are widened to 64 bits before multiplying, so the product cannot wrap and slip
        // under the pixel limit.
        if (!screen || uint64_t(screen->width) * uint64_t(screen->height) > kMaxFramePixels) {
            return usageError("--size must be WIDTHxHEIGHT with sides from 1 to " + std::to_string(kMaxFrameSide) +
                              " and at most " + std::to_string(kMaxFramePixels) + " pixels, not '" +
                              values["--size"] + "'");
        }
    }
    // Without the option the request keeps the rate it was constructed with.
    if (values.count("--fps")) {
        const auto fps = ParseInt32(values["--fps"]);
        if (!fps || *fps < 1 || *fps > kMaxFps) {
            return usageError("--fps must be an integer from 1 to 100, not '" + values["--fps"] + "'");
        }
        request.fps = *fps;
    }

    const std::unique_ptr<builder::DecodedPhoto> oldPhoto = DecodePhoto(values["--old"], err);
    if (!oldPhoto) return 1;
    const std::unique_ptr<builder::DecodedPhoto> newPhoto = DecodePhoto(values["--new"], err);
    if (!newPhoto) return 1;
    // Photo B has no say in the size. With A at 800 x 600, a B of 1600 x 800 is scaled to 800 x
    // 400 and gets 100 black rows above and below.
    if (!screen) screen = Size{static_cast<int32_t>(oldPhoto->Width()), static_cast<int32_t>(oldPhoto->Height())};
    FrameBuffer oldFrame, newFrame, outFrame;
    if (!FitPhoto(*oldPhoto, values["--old"], *screen, oldFrame, err) ||
        !FitPhoto(*newPhoto, values["--new"], *screen, newFrame, err) ||
        !outFrame.Allocate(screen->width, screen->height)) {
        return 1;
    }

    // The generator is shared state and not part of the request, so the replay starts from
    // whatever was last set here.
    SharedRandom().Seed(*seed);
    RenderShowStep(request, oldFrame, newFrame, outFrame);

    std::string error;
    if (!WritePngFile(values["--out"], FrameToImage(outFrame), &error)) {
        err << "slideplayer step: " << error << "\n";
        return 1;
    }
    out << values["--out"] << ": effect " << request.effect << " (" << EffectName(request.effect) << ") at progress "
        << request.progress << ", " << outFrame.Width() << " x " << outFrame.Height() << "\n";
    return 0;
}

}  // namespace slide::native
