/*
 * Checks that pixels survive PNG encoding and decoding unchanged, that converting between image
 * and frame flips the rows and swaps red and blue in both directions, and that shortened data or
 * an unreadable path fails with an error text.
 */
#include <gtest/gtest.h>

#include "imaging/png_codec.h"

namespace slide {
namespace {

TEST(PngCodec, RoundTripsThroughBytesAndFrames) {
    RgbImage img;
    img.width = 7;  // 21-byte rows: not a multiple of 4
    img.height = 3;
    // The cast keeps the low byte, so the values wrap: i = 24 gives 264, stored as 8.
    for (int i = 0; i < 7 * 3 * 3; ++i) img.pixels.push_back(static_cast<uint8_t>(i * 11));
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodePng(img, bytes, &error)) << error;
    RgbImage back;
    ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), back, &error)) << error;
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.pixels, img.pixels);

    // Top-down RGB to bottom-up BGR: the top-left pixel is the first pixel of the last row.
    FrameBuffer frame;
    ASSERT_TRUE(ImageToFrame(img, frame));
    const uint8_t* topLeft = frame.Pixel(0, 2);
    EXPECT_EQ(topLeft[0], img.pixels[2]);
    EXPECT_EQ(topLeft[2], img.pixels[0]);
    EXPECT_EQ(FrameToImage(frame).pixels, img.pixels);
}

TEST(PngCodec, RejectsDamagedData) {
    RgbImage img;
    img.width = 4;
    img.height = 4;
    img.pixels.assign(48, 200);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodePng(img, bytes, nullptr));
    std::string error;
    RgbImage out;
    // Empty input, one byte short of the 8-byte signature, inside the header chunk, and one byte
    // before the 12-byte end chunk.
    for (size_t cut : {size_t{0}, size_t{7}, size_t{30}, bytes.size() - 13}) {
        EXPECT_FALSE(DecodePng(bytes.data(), cut, out, &error)) << cut;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(ReadPngFile("/nonexistent/dir/x.png", out, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace slide
