// The GDI+ photo decoder on real GDI objects: every stored format, same-size copies with and
// without row padding, resampling to another screen size, and rejected data.

#include <gtest/gtest.h>

#include <cstring>

#include "core/payload_reader.h"
#include "player/engine/resample.h"
#include "player/shell/gdi_presenter.h"
#include "player/shell/gdiplus_api.h"
#include "player/shell/gdiplus_photo_decoder.h"
#include "player/shell/platform_ports.h"
#include "tests/core/odd_size_picture.h"
#include "tests/win32/player/win_test_util.h"

namespace slide::wintest {
namespace {

using shell::GdiplusPhotoDecoder;

enum class Format { Png, Bmp, Jpeg };

std::vector<uint8_t> Encode(const FrameBuffer& frame, Format format) {
    switch (format) {
        case Format::Png: return EncodeWithGdiplus(frame, L"image/png");
        case Format::Bmp: return EncodeBmp(frame);
        case Format::Jpeg: return EncodeWithGdiplus(frame, L"image/jpeg", 95);
    }
    return {};
}

const char* Name(Format format) {
    return format == Format::Png ? "PNG" : format == Format::Bmp ? "BMP" : "JPEG";
}

// The same frame with rows padded to 4 bytes: the layout of the frame surface.
std::vector<uint8_t> Padded(const FrameBuffer& frame) {
    const size_t stride = PaddedRowBytes(frame.Width());
    std::vector<uint8_t> out(stride * frame.Height());
    for (int r = 0; r < frame.Height(); ++r) {
        std::memcpy(out.data() + r * stride, frame.Row(r), frame.RowBytes());
    }
    return out;
}

class DecoderTest : public ::testing::Test {
protected:
    // GDI+ once for all cases: starting and stopping it costs seconds under Wine.
    static shell::GdiplusSession& Gdiplus() {
        static shell::GdiplusSession session;
        return session;
    }
    void SetUp() override {
        ASSERT_TRUE(Gdiplus().Ok());
        window_ = std::make_unique<HostWindow>(0, 0, 64, 64);
    }
    void TearDown() override { shell::ReleaseMemorySurface(surface_); }

    // Sets the player up as the header read does: screen-size target, frame-size surface.
    void SetUpPlayer(int frameW, int frameH, int screenW, int screenH) {
        state_.frameWidth = frameW;
        state_.frameHeight = frameH;
        state_.screenWidth = screenW;
        state_.screenHeight = screenH;
        ASSERT_TRUE(shell::CreateMemorySurface(surface_, window_->Handle(), screenW, screenH));
        ASSERT_TRUE(decoder_.CreateFrameSurface(frameW, frameH));
    }

    std::unique_ptr<HostWindow> window_;
    PlayerState state_;
    shell::MemorySurface surface_;
    shell::MutexFrameLock lock_;
    GdiplusPhotoDecoder decoder_{state_, surface_, lock_};
};

TEST_F(DecoderTest, StoredFramesOfTheScreenSizeArriveUnchanged) {
    struct Case {
        Format format;
        int width, height;  // frame = screen
    };
    // 333 x 3 and 1366 x 3 are not multiples of 4: the surface rows carry padding.
    const Case cases[] = {{Format::Png, 320, 240}, {Format::Png, 333, 250},
                          {Format::Bmp, 1366, 40}, {Format::Bmp, 335, 97},
                          {Format::Jpeg, 320, 240}, {Format::Jpeg, 333, 250},
                          {Format::Jpeg, 1024, 768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Name(c.format) << " " << c.width << " x " << c.height);
        SetUpPlayer(c.width, c.height, c.width, c.height);
        const FrameBuffer photo = PatternFrame(c.width, c.height, 7, c.format == Format::Jpeg);
        const std::vector<uint8_t> bytes = Encode(photo, c.format);
        ASSERT_FALSE(bytes.empty());
        // Lossy JPEG: the reference is the system's own decode of the same bytes.
        const FrameBuffer expected = c.format == Format::Jpeg ? DecodeWithGdiplus(bytes) : photo;
        ASSERT_FALSE(expected.Empty());
        FrameBuffer target(c.width, c.height);
        EXPECT_TRUE(decoder_.DecodePhoto(bytes.data(), bytes.size(), target));
        EXPECT_EQ(MaxDifference(target, expected), 0);
        shell::ReleaseMemorySurface(surface_);
    }
}

TEST_F(DecoderTest, FramesOfAnotherSizeAreResampledToTheScreen) {
    struct Case {
        int frameW, frameH, screenW, screenH;
    };
    const Case cases[] = {{200, 150, 400, 300}, {400, 300, 250, 190}, {160, 100, 160, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameW << " x " << c.frameH << " on " << c.screenW
                                        << " x " << c.screenH);
        SetUpPlayer(c.frameW, c.frameH, c.screenW, c.screenH);
        const FrameBuffer photo = PatternFrame(c.frameW, c.frameH, 9);
        const std::vector<uint8_t> png = Encode(photo, Format::Png);
        FrameBuffer expected(c.screenW, c.screenH);
        const std::vector<uint8_t> surface = Padded(photo);
        expected.Clear();
        FitFrameToScreen(expected, surface.data(), PaddedRowBytes(c.frameW), c.frameW, c.frameH);
        // The memory surface holds the last presented frame for the preview: decoding draws
        // through it but leaves it its own picture.
        const COLORREF presented = RGB(1, 2, 3);
        HBRUSH brush = CreateSolidBrush(presented);
        const RECT all{0, 0, c.screenW, c.screenH};
        FillRect(surface_.dc, &all, brush);
        DeleteObject(brush);
        FrameBuffer target(c.screenW, c.screenH);
        EXPECT_TRUE(decoder_.DecodePhoto(png.data(), png.size(), target));
        EXPECT_EQ(MaxDifference(target, expected), 0);
        EXPECT_EQ(GetPixel(surface_.dc, 0, 0), presented);
        EXPECT_EQ(GetPixel(surface_.dc, c.screenW - 1, c.screenH - 1), presented);
        shell::ReleaseMemorySurface(surface_);
    }
}

TEST_F(DecoderTest, PictureOfAnotherPixelSizeIsStretchedUprightOverTheWholeFrame) {
    // Smaller both ways, and pictures that match the frame in one direction only: only a
    // picture of the frame's own size is copied row for row.
    struct Size {
        int width, height;
    };
    const Size pictures[] = {{50, 40}, {200, 40}, {50, 160}, {400, 160}};
    SetUpPlayer(200, 160, 200, 160);
    const uint32_t colours[4] = {0xC02020, 0x20A040, 0x2040C0, 0xE0E020};
    for (const Size& picture : pictures) {
        SCOPED_TRACE(testing::Message() << picture.width << " x " << picture.height);
        const FrameBuffer small = QuadrantFrame(picture.width, picture.height, colours);
        const std::vector<uint8_t> png = Encode(small, Format::Png);
        FrameBuffer target(200, 160);
        ASSERT_TRUE(decoder_.DecodePhoto(png.data(), png.size(), target));
        EXPECT_EQ(PixelRgb(target, 50, 40), colours[0]);
        EXPECT_EQ(PixelRgb(target, 150, 40), colours[1]);
        EXPECT_EQ(PixelRgb(target, 50, 120), colours[2]);
        EXPECT_EQ(PixelRgb(target, 150, 120), colours[3]);
        EXPECT_EQ(PixelRgb(target, 199, 159), colours[3]);  // stretched to the last pixel
        EXPECT_EQ(PixelRgb(target, 0, 0), colours[0]);
    }
}

TEST_F(DecoderTest, PictureOfAnotherSizeIsStretchedByNearestNeighbourAsOnLinux) {
    // The hand-made picture and expected pixels the Linux player's decoder test uses too.
    const std::vector<uint8_t> bmp = test::OddPictureBmp();
    for (const test::OddFrame& f : test::OddFrames()) {
        SCOPED_TRACE(testing::Message() << f.width << " x " << f.height);
        SetUpPlayer(f.width, f.height, f.width, f.height);
        FrameBuffer target(f.width, f.height);
        ASSERT_TRUE(decoder_.DecodePhoto(bmp.data(), bmp.size(), target));
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                EXPECT_EQ(PixelRgb(target, x, y), test::OddPictureRgb(f.columns[size_t(x)], f.rows[size_t(y)]))
                    << "at " << x << ", " << y;
            }
        }
        shell::ReleaseMemorySurface(surface_);
    }
}

TEST_F(DecoderTest, RejectedDataLeavesTheTargetUntouched) {
    SetUpPlayer(64, 48, 64, 48);
    const std::vector<uint8_t> png = Encode(PatternFrame(64, 48, 3), Format::Png);
    std::vector<uint8_t> cut(png.begin(), png.begin() + 40);  // signature and part of a header
    std::vector<uint8_t> damaged = png;
    for (size_t i = 33; i < damaged.size(); ++i) damaged[i] = uint8_t(i * 37);
    const std::vector<uint8_t> noise(500, 0x5A);
    const std::vector<uint8_t> one{0x42};
    const struct {
        const char* what;
        const std::vector<uint8_t>& bytes;
    } cases[] = {{"cut off", cut}, {"damaged", damaged}, {"not a picture", noise}, {"one byte", one}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrameBuffer target(64, 48);
        std::memset(target.Data(), 0x77, target.ByteSize());
        const FrameBuffer before = target;
        EXPECT_FALSE(decoder_.DecodePhoto(c.bytes.data(), c.bytes.size(), target));
        EXPECT_TRUE(SameFrame(target, before));
    }
}

TEST_F(DecoderTest, WithoutAFrameSurfaceEveryDecodeFails) {
    state_.screenWidth = 64;
    state_.screenHeight = 48;
    ASSERT_TRUE(shell::CreateMemorySurface(surface_, window_->Handle(), 64, 48));
    EXPECT_FALSE(decoder_.CreateFrameSurface(0, 48));
    EXPECT_FALSE(decoder_.HasFrameSurface());
    const std::vector<uint8_t> bmp = EncodeBmp(PatternFrame(64, 48, 5));
    FrameBuffer target(64, 48);
    EXPECT_FALSE(decoder_.DecodePhoto(bmp.data(), bmp.size(), target));
    EXPECT_TRUE(AllBlack(target));
}

}  // namespace
}  // namespace slide::wintest
