#include "player/native/step_command.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>

#include "imaging/png_codec.h"
#include "imaging/rgb_image.h"
#include "core/frame_buffer.h"
#include "player/engine/player_random.h"
#include "player/engine/transition_effect.h"
#include "player/native/command_line.h"

namespace slide::native {

const char kStepUsage[] =
    "usage: slideplayer step --effect N --progress P --old A.png --new B.png --out OUT.png\n"
    "                        [--seed S]\n"
    "\n"
    "Renders one step of a transition from the outgoing photo A to the incoming photo B, as\n"
    "the player draws it: a transition of 1.5 s seen at elapsed time P x 1.5 s, drawn over a\n"
    "black frame. A and B must have the same size; OUT gets that size.\n"
    "\n"
    "  --effect N     effect number 1 to 37 (list below); any other integer gives the plain\n"
    "                 cut, photo B whole\n"
    "  --progress P   how far the transition has run, from 0 to 1\n"
    "  --old A.png    the outgoing photo (PNG)\n"
    "  --new B.png    the incoming photo (PNG)\n"
    "  --out OUT.png  the picture of the step (PNG, replaced if it exists)\n"
    "  --seed S       state of the player's random generator before the step, 0 to\n"
    "                 4294967295 (default 1); only the random dissolve (19) draws from it\n"
    "\n"
    "Exit status: 0 written, 1 a photo could not be read or the result not written,\n"
    "2 bad arguments.\n";

namespace {

constexpr double kDuration = 1.5;

std::optional<uint32_t> ParseUint32(const std::string& text) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;  // no sign
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(value);
}

bool ReadPhoto(const std::string& path, FrameBuffer& frame, std::ostream& err) {
    RgbImage image;
    std::string error;
    if (!ReadPngFile(path, image, &error)) {
        err << "slideplayer step: " << path << ": " << error << "\n";
        return false;
    }
    if (!ImageToFrame(image, frame)) {
        err << "slideplayer step: " << path << ": picture of " << image.width << " x "
            << image.height << " pixels cannot be held in memory\n";
        return false;
    }
    return true;
}

void PrintEffects(std::ostream& out) {
    out << "\neffects:\n";
    for (int32_t number = kFirstEffect; number <= kLastEffect; ++number) {
        out << "  " << (number < 10 ? " " : "") << number << "  " << EffectName(number) << "\n";
    }
}

}  // namespace

int RunStep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    auto usageError = [&](const std::string& message) {
        err << "slideplayer step: " << message << "\n"
            << "usage: slideplayer step --effect N --progress P --old A.png --new B.png"
               " --out OUT.png [--seed S]\n";
        return 2;
    };

    // Every option takes a value; a word that is no option is refused.
    ParsedArgs parsed;
    std::string parseError;
    if (!ParseArgs(args, {{"--effect", true}, {"--progress", true}, {"--old", true}, {"--new", true},
                          {"--out", true}, {"--seed", true}},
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
    for (const char* option : {"--effect", "--progress", "--old", "--new", "--out"}) {
        if (!values.count(option)) return usageError(std::string("missing ") + option);
    }

    const auto effect = ParseInt32(values["--effect"]);
    if (!effect) return usageError("--effect must be an integer, not '" + values["--effect"] + "'");
    const auto progress = ParseNumber(values["--progress"]);
    if (!progress) return usageError("--progress must be a number from 0 to 1, not '" + values["--progress"] + "'");
    if (*progress < 0.0 || *progress > 1.0) {
        return usageError("--progress must be from 0 to 1, not " + values["--progress"]);
    }
    std::optional<uint32_t> seed = 1u;
    if (values.count("--seed")) {
        seed = ParseUint32(values["--seed"]);
        if (!seed) return usageError("--seed must be an integer from 0 to 4294967295, not '" + values["--seed"] + "'");
    }

    FrameBuffer oldFrame, newFrame;
    if (!ReadPhoto(values["--old"], oldFrame, err) || !ReadPhoto(values["--new"], newFrame, err)) return 1;
    if (oldFrame.Width() != newFrame.Width() || oldFrame.Height() != newFrame.Height()) {
        err << "slideplayer step: the photos differ in size: " << values["--old"] << " is "
            << oldFrame.Width() << " x " << oldFrame.Height() << ", " << values["--new"] << " is "
            << newFrame.Width() << " x " << newFrame.Height() << "; both must have the same size\n";
        return 2;
    }

    FrameBuffer outFrame(oldFrame.Width(), oldFrame.Height());
    outFrame.Clear();
    SharedRandom().Seed(*seed);
    TransitionEffect fx;
    fx.Reset();
    fx.SetFrame(oldFrame.Width(), oldFrame.Height(), kBytesPerPixel, kDuration);
    fx.SetElapsed(*progress * kDuration);
    fx.SetEffectNumber(*effect);
    fx.RenderStep(oldFrame.Data(), newFrame.Data(), outFrame.Data());

    std::string error;
    if (!WritePngFile(values["--out"], FrameToImage(outFrame), &error)) {
        err << "slideplayer step: " << error << "\n";
        return 1;
    }
    out << values["--out"] << ": effect " << *effect << " (" << EffectName(*effect) << ") at progress " << *progress << ", "
        << outFrame.Width() << " x " << outFrame.Height() << "\n";
    return 0;
}

}  // namespace slide::native
