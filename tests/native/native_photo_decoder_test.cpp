// The Linux player's decoder on a stored picture whose pixel size differs from the frame: the
// same hand-made picture and the same expected pixels as the Windows player's test.

#include "player/native/native_photo_decoder.h"

#include <gtest/gtest.h>

#include "tests/core/odd_size_picture.h"

namespace slide::native {
namespace {

uint32_t Rgb(const FrameBuffer& frame, int32_t x, int32_t yFromTop) {
    const uint8_t* p = frame.Pixel(x, frame.Height() - 1 - yFromTop);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST(NativePhotoDecoder, PictureOfAnotherSizeIsStretchedByNearestNeighbour) {
    const std::vector<uint8_t> bmp = test::OddPictureBmp();
    for (const test::OddFrame& f : test::OddFrames()) {
        SCOPED_TRACE(::testing::Message() << f.width << " x " << f.height);
        NativePhotoDecoder decoder;
        ASSERT_TRUE(decoder.CreateFrameSurface(f.width, f.height));
        FrameBuffer target(f.width, f.height);  // the screen has the frame's size
        ASSERT_TRUE(decoder.DecodePhoto(bmp.data(), bmp.size(), target));
        for (int32_t y = 0; y < f.height; ++y) {
            for (int32_t x = 0; x < f.width; ++x) {
                EXPECT_EQ(Rgb(target, x, y), test::OddPictureRgb(f.columns[size_t(x)], f.rows[size_t(y)]))
                    << "at " << x << ", " << y;
            }
        }
    }
}

}  // namespace
}  // namespace slide::native
