/*
 * Checks turning a stored photo upright and composing it over black against slow, hand-written
 * references. Random pictures go through the code under test and through either the fixtures'
 * quarter turns and mirrors or a two-step route that makes the upright copy first, and the bytes
 * must match. Fixed seeds make a failure repeat with the same pictures.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/upright_photo.h"
#include "tests/core/upright_fixtures.h"

namespace slide::builder {
namespace {

using upright_fixtures::Picture;

Picture RandomPicture(std::mt19937& rng, uint32_t w, uint32_t h) {
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (uint8_t& b : p.bgra) b = uint8_t(rng());
    return p;
}

// Passes a pointer into p's own bytes, so p has to outlive its use; rows are width x 4 bytes with
// no padding.
ArgbPixels Pixels(const Picture& p) { return {p.bgra.data(), ptrdiff_t(p.width) * 4, p.width, p.height}; }

TEST(UprightPhoto, TurnsAndComposesAsByHand) {
    std::mt19937 rng(18);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const Picture stored = RandomPicture(rng, 7, 4);
        const UprightPhoto upright = MakeUprightPhoto(Pixels(stored), orientation);
        Picture expected = upright_fixtures::TurnedByHand(stored, orientation);
        // Alpha has turned along with its pixel; it scales the three colours before 255 replaces
        // it. For example, 200 at alpha 128 gives 100.39, so 100.
        for (size_t i = 0; i < expected.bgra.size(); i += 4) {
            for (int k = 0; k < 3; ++k) expected.bgra[i + k] = upright_fixtures::OverBlackByHand(expected.bgra[i + k], expected.bgra[i + 3]);
            expected.bgra[i + 3] = 255;
        }
        EXPECT_EQ(upright.width, expected.width) << orientation;
        EXPECT_EQ(upright.pixels, expected.bgra) << orientation;
        // Pixels of our own give the same, composed in place when nothing turns.
        UprightPhoto own{stored.width, stored.height, stored.bgra};
        EXPECT_EQ(MakeUprightPhoto(std::move(own), orientation).pixels, expected.bgra) << orientation;
    }
    // Every channel value against every alpha.
    for (int c = 0; c < 256; ++c) {
        for (int a = 0; a < 256; ++a) ASSERT_EQ(OverBlack(uint8_t(c), uint8_t(a)), upright_fixtures::OverBlackByHand(c, a)) << c << " " << a;
    }
}

TEST(UprightPhoto, FittingThroughTheTurnGivesTheBytesOfFittingTheUprightCopy) {
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        const Picture stored = RandomPicture(rng, 1 + rng() % 40, 1 + rng() % 40);
        const int orientation = int(rng() % 10);  // 0 and 9 are taken as 1
        // Sides of 1 to 70 against photos of 1 to 40 cover both shrinking and enlarging.
        FrameBuffer fast(int32_t(1 + rng() % 70), int32_t(1 + rng() % 70)), plain(fast.Width(), fast.Height());
        // Both frames start out alike, so bytes that neither fit writes cannot differ.
        fast.Clear();
        plain.Clear();
        ASSERT_TRUE(FitUprightToFrame(Pixels(stored), orientation, fast));
        // The temporary upright photo lives until the full expression ends, so its pixels stay
        // valid throughout the fit.
        ASSERT_TRUE(FitPhotoToFrame(MakeUprightPhoto(Pixels(stored), orientation).Pixels(), plain));
        ASSERT_TRUE(std::equal(fast.Data(), fast.Data() + fast.ByteSize(), plain.Data()))
            << stored.width << " x " << stored.height << " orientation " << orientation << " on " << fast.Width()
            << " x " << fast.Height();
    }
}

}  // namespace
}  // namespace slide::builder
