// Prints a digest of every effect's output over a fixed set of frame sizes and progress
// values, and of stored frames shown on screens of other sizes and shapes. The Linux and the
// 32-bit Windows builds must print the same lines: the effects and the fitting onto the screen
// are defined to the byte on every platform. compare_effect_digests.sh runs both and compares.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "player/engine/player_random.h"
#include "player/engine/resample.h"
#include "player/engine/transition_effect.h"
#include "tests/effects/test_frames.h"

namespace {

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

}  // namespace

int main() {
    struct Size {
        int32_t w, h;
    };
    // Common screens, a width whose rows are not a multiple of 4 bytes, odd sizes, portrait.
    const Size sizes[] = {{1366, 768}, {1024, 768}, {641, 479}, {97, 61}, {60, 45}, {45, 80}};
    // Fixed progress values, and a run of irregular ones as the render loop produces them.
    std::vector<double> elapsed = {0.0, 0.01, 0.25, 0.5, 0.75, 0.749, 0.751, 1.0, 1.2, 1.499, 1.5};
    for (int i = 1; i <= 12; ++i) elapsed.push_back(i * 0.1234567);
    const double duration = 1.5;

    for (const Size& size : sizes) {
        const std::vector<uint8_t> oldF = slide::test::RandomFrame(size.w, size.h, 1);
        const std::vector<uint8_t> newF = slide::test::RandomFrame(size.w, size.h, 2);
        std::vector<uint8_t> out(oldF.size());
        for (int32_t number = 0; number <= slide::kLastEffect + 1; ++number) {
            for (double e : elapsed) {
                if (e > duration) continue;
                std::fill(out.begin(), out.end(), uint8_t{0});
                slide::SharedRandom().Seed(12345);
                slide::TransitionEffect fx;
                fx.SetFrame(size.w, size.h, 3, duration);
                fx.SetElapsed(e);
                fx.SetEffectNumber(number);
                fx.RenderStep(oldF.data(), newF.data(), out.data());
                const uint64_t d = Fnv1a(out);
                std::printf("effect %2d %5dx%-5d elapsed %.7f %016llx\n", number, size.w, size.h,
                            e, static_cast<unsigned long long>(d));
            }
        }
    }

    // Stored frames on screens, windows and previews of the same and of other shapes, from the
    // decoders' padded surface.
    const Size frames[] = {{1920, 1080}, {1366, 768}, {1024, 768}, {641, 479}};
    const Size screens[] = {{1280, 1024}, {1280, 800}, {1366, 768}, {1024, 768}, {768, 1366},
                            {160, 120},   {1920, 1080}, {97, 61},  {1, 1}};
    for (const Size& frame : frames) {
        std::vector<uint8_t> surface = slide::test::RandomFrame(frame.w, frame.h, 3);
        surface.resize(slide::PaddedRowBytes(frame.w) * size_t(frame.h));
        for (const Size& screen : screens) {
            slide::FrameBuffer target(screen.w, screen.h);
            slide::FitFrameToScreen(target, surface.data(), slide::PaddedRowBytes(frame.w), frame.w, frame.h);
            const std::vector<uint8_t> bytes(target.Data(), target.Data() + target.ByteSize());
            const slide::ScreenRect r = slide::FitOnScreen(frame.w, frame.h, screen.w, screen.h);
            std::printf("fit %5dx%-5d on %5dx%-5d at %d,%d %dx%d %016llx\n", frame.w, frame.h, screen.w, screen.h,
                        r.x, r.y, r.width, r.height, static_cast<unsigned long long>(Fnv1a(bytes)));
        }
    }
    return 0;
}
