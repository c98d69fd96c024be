#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/photo_fitting.h"

namespace slide::builder {
namespace {

// A decoded photo in memory: top-down BGRA rows with some slack after each row.
struct TestPhoto {
    uint32_t width = 0;
    uint32_t height = 0;
    size_t stride = 0;
    std::vector<uint8_t> bytes;

    TestPhoto(uint32_t w, uint32_t h, uint32_t seed) : width(w), height(h), stride(w * 4 + 8) {
        bytes.resize(stride * h);
        std::mt19937 rng(seed);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng() % 255 + 1);  // never black
    }
    ArgbPixels Pixels() const {
        return {bytes.data(), static_cast<ptrdiff_t>(stride), width, height};
    }
    const uint8_t* At(uint32_t x, uint32_t y) const { return bytes.data() + y * stride + x * 4; }
};

// The fitting exactly as described, one pixel at a time: the reference for the fast path.
FrameBuffer ReferenceFit(const TestPhoto& photo, int32_t width, int32_t height) {
    FrameBuffer frame(width, height);
    const uint32_t W = photo.width, H = photo.height;
    int32_t w, h;
    if (static_cast<double>(W) / H > static_cast<double>(width) / height) {
        w = width;
        h = static_cast<int32_t>(int64_t(width) * H / W);
    } else {
        h = height;
        w = static_cast<int32_t>(int64_t(W) * height / H);
    }
    const float sx = static_cast<float>(w) / static_cast<float>(W);
    const float sy = static_cast<float>(h) / static_cast<float>(H);
    const int32_t ox = (width - w) / 2, oy = (height - h) / 2;
    for (int32_t y = 0; y < h; ++y) {
        const auto ry = static_cast<uint32_t>(y / static_cast<double>(sy) + 0.5);
        for (int32_t x = 0; x < w; ++x) {
            const auto rx = static_cast<uint32_t>(x / static_cast<double>(sx) + 0.5);
            if (rx < W && ry < H) {
                const uint8_t* s = photo.At(rx, H - 1 - ry);
                uint8_t* d = frame.Data() + ((oy + y) * static_cast<size_t>(width) + ox + x) * 3;
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
    }
    return frame;
}

bool IsBlack(const FrameBuffer& f, int32_t x, int32_t y) {
    const uint8_t* p = f.Pixel(x, y);
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

struct FitCase {
    uint32_t W, H;
    int32_t width, height;
    int32_t w, h, ox, oy;
};

TEST(ComputeFit, ScalesIntoTheScreenKeepingProportionsAndCentres) {
    const FitCase cases[] = {
        {640, 480, 1024, 768, 1024, 768, 0, 0},        // equal proportions: second branch
        {2000, 500, 1024, 768, 1024, 256, 0, 256},     // wide: black bands above and below
        {600, 1200, 1280, 1024, 512, 1024, 384, 0},    // tall: bands left and right
        {4000, 3000, 1920, 1080, 1440, 1080, 240, 0},
        {4, 1, 10, 5, 10, 2, 0, 1},                    // odd leftover: the extra row above
        {1, 4, 5, 10, 2, 10, 1, 0},                    // odd leftover: the extra column right
        {100, 100, 1024, 768, 768, 768, 128, 0},       // small photos are enlarged
        {10000, 1, 1024, 768, 1024, 0, 0, 384},        // too thin for one fitted row
        // 1080 x 2,000,000 does not fit 32 bits; the quotient does.
        {3000000, 2000000, 1920, 1080, 1620, 1080, 150, 0},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " on " << c.width << "x" << c.height);
        const PhotoFit fit = ComputeFit(c.W, c.H, c.width, c.height);
        EXPECT_EQ(fit.width, c.w);
        EXPECT_EQ(fit.height, c.h);
        EXPECT_EQ(fit.offsetX, c.ox);
        EXPECT_EQ(fit.offsetY, c.oy);
        EXPECT_EQ(fit.scaleX, static_cast<float>(c.w) / static_cast<float>(c.W));
        EXPECT_EQ(fit.scaleY, static_cast<float>(c.h) / static_cast<float>(c.H));
    }
}

TEST(FitPhotoToFrame, DrawsTheWorkedExamplesWithBlackBands) {
    {   // 2000 x 500 on 1024 x 768: 256 black rows below and above.
        const TestPhoto photo(2000, 500, 1);
        FrameBuffer frame(1024, 768);
        ASSERT_TRUE(FitPhotoToFrame(photo.Pixels(), frame));
        for (int32_t y : {0, 255, 512, 767}) EXPECT_TRUE(IsBlack(frame, 500, y)) << y;
        for (int32_t y : {256, 400, 511}) EXPECT_FALSE(IsBlack(frame, 500, y)) << y;
    }
    {   // 600 x 1200 on 1280 x 1024: 384 black columns left, the picture 512 wide.
        const TestPhoto photo(600, 1200, 2);
        FrameBuffer frame(1280, 1024);
        ASSERT_TRUE(FitPhotoToFrame(photo.Pixels(), frame));
        for (int32_t x : {0, 383, 896, 1279}) EXPECT_TRUE(IsBlack(frame, x, 500)) << x;
        for (int32_t x : {384, 600, 895}) EXPECT_FALSE(IsBlack(frame, x, 500)) << x;
    }
}

TEST(FitPhotoToFrame, LeavesTheTopRowsAndRightColumnsOfAnEnlargedPhotoBlack) {
    // 100 rows enlarged to 768 (sy = 7.68): rows 765 to 767 round to source row 100.
    const TestPhoto photo(100, 100, 3);
    FrameBuffer frame(1024, 768);
    ASSERT_TRUE(FitPhotoToFrame(photo.Pixels(), frame));
    const int32_t ox = 128;  // 768 wide, centred
    for (int32_t y = 0; y <= 764; ++y) ASSERT_FALSE(IsBlack(frame, ox + 10, y)) << y;
    for (int32_t y = 765; y <= 767; ++y) EXPECT_TRUE(IsBlack(frame, ox + 10, y)) << y;
    // Columns 765 to 767 of the picture likewise.
    EXPECT_FALSE(IsBlack(frame, ox + 764, 10));
    for (int32_t x = 765; x <= 767; ++x) EXPECT_TRUE(IsBlack(frame, ox + x, 10)) << x;
    // The bottom-left fitted pixel comes from the photo's bottom-left pixel.
    const uint8_t* s = photo.At(0, 99);
    const uint8_t* d = frame.Pixel(ox, 0);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 3), std::vector<uint8_t>(s, s + 3));
}

TEST(FitPhotoToFrame, CopiesAScreenSizePhotoPixelForPixelTurnedBottomUpAndDropsAlpha) {
    TestPhoto photo(37, 23, 4);  // 111-byte rows: not a multiple of 4
    // Fully transparent pixels keep their stored colour.
    for (uint32_t y = 0; y < photo.height; ++y) {
        for (uint32_t x = 0; x < photo.width; ++x) photo.bytes[y * photo.stride + x * 4 + 3] = 0;
    }
    FrameBuffer frame(37, 23);
    ASSERT_TRUE(FitPhotoToFrame(photo.Pixels(), frame));
    for (uint32_t y = 0; y < 23; ++y) {
        for (uint32_t x = 0; x < 37; ++x) {
            const uint8_t* s = photo.At(x, 22 - y);
            const uint8_t* d = frame.Pixel(static_cast<int32_t>(x), static_cast<int32_t>(y));
            ASSERT_EQ(std::vector<uint8_t>(d, d + 3), std::vector<uint8_t>(s, s + 3)) << x << "," << y;
        }
    }
}

TEST(FitPhotoToFrame, MatchesThePlainFormulaOnRandomSizes) {
    std::mt19937 rng(20261218);
    for (int round = 0; round < 60; ++round) {
        const uint32_t W = rng() % 300 + 1, H = rng() % 300 + 1;
        const int32_t width = static_cast<int32_t>(rng() % 250 + 1);
        const int32_t height = static_cast<int32_t>(rng() % 250 + 1);
        SCOPED_TRACE(testing::Message() << W << "x" << H << " on " << width << "x" << height);
        const TestPhoto photo(W, H, round);
        FrameBuffer frame(width, height);
        ASSERT_TRUE(FitPhotoToFrame(photo.Pixels(), frame));
        const FrameBuffer expected = ReferenceFit(photo, width, height);
        ASSERT_TRUE(std::equal(frame.Data(), frame.Data() + frame.ByteSize(), expected.Data()));
    }
}

TEST(FitPhotoToFrame, RefusesEmptyInput) {
    const TestPhoto photo(4, 4, 5);
    FrameBuffer empty;
    EXPECT_FALSE(FitPhotoToFrame(photo.Pixels(), empty));
    FrameBuffer frame(4, 4);
    ArgbPixels none;
    EXPECT_FALSE(FitPhotoToFrame(none, frame));
    EXPECT_TRUE(IsBlack(frame, 0, 0));
}

}  // namespace
}  // namespace slide::builder
