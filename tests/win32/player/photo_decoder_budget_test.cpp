// The player's GDI+ decoder draws a record only when it is within four times the frame's
// pixels: a record declaring more (by its header, or by the size the library reports for
// formats whose header is not read) is not drawn and the target stays black.

#include <gtest/gtest.h>

#include "core/payload_reader.h"
#include "player/shell/gdi_presenter.h"
#include "player/shell/gdiplus_api.h"
#include "player/shell/gdiplus_photo_decoder.h"
#include "player/shell/platform_ports.h"
#include "tests/hostile/declared_size_patch.h"
#include "tests/win32/player/win_test_util.h"

namespace slide::wintest {
namespace {

bool AllZero(const FrameBuffer& f) {
    for (size_t i = 0; i < f.ByteSize(); ++i) {
        if (f.Data()[i] != 0) return false;
    }
    return true;
}

TEST(PhotoDecoderBudget, RecordsBeyondFourTimesTheFrameStayBlack) {
    static shell::GdiplusSession gdiplus;
    ASSERT_TRUE(gdiplus.Ok());
    HostWindow window(0, 0, 64, 64);
    PlayerState state;
    state.frameWidth = state.screenWidth = 64;
    state.frameHeight = state.screenHeight = 48;
    shell::MemorySurface surface;
    shell::MutexFrameLock lock;
    ASSERT_TRUE(shell::CreateMemorySurface(surface, window.Handle(), 64, 48));
    shell::GdiplusPhotoDecoder decoder(state, surface, lock);
    ASSERT_TRUE(decoder.CreateFrameSurface(64, 48));

    const FrameBuffer small = PatternFrame(16, 16, 3);
    const std::vector<uint8_t> png = EncodeWithGdiplus(small, L"image/png");
    const std::vector<uint8_t> jpeg = EncodeWithGdiplus(small, L"image/jpeg");
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(jpeg.empty());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool drawn;
    } cases[] = {
        {"PNG declaring 32768 x 32768", hostile::WithPngSize(png, 32768, 32768), false},
        {"JPEG declaring 16384 x 16384", hostile::WithJpegSize(jpeg, 16384, 16384), false},
        {"BMP of four times the frame", EncodeBmp(PatternFrame(128, 96, 4)), true},
        {"BMP one column wider", EncodeBmp(PatternFrame(129, 96, 4)), false},
        // TIFF: the size only the library knows.
        {"TIFF of four times the frame", EncodeWithGdiplus(PatternFrame(128, 96, 5), L"image/tiff"), true},
        {"TIFF one row taller", EncodeWithGdiplus(PatternFrame(128, 97, 5), L"image/tiff"), false},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        FrameBuffer target(64, 48);
        target.Clear();
        EXPECT_EQ(decoder.DecodePhoto(c.bytes.data(), c.bytes.size(), target), c.drawn) << c.what;
        EXPECT_EQ(AllZero(target), !c.drawn) << c.what;
    }
    // A frame no screen has gets no surface.
    EXPECT_FALSE(decoder.CreateFrameSurface(16384, 8193));
    EXPECT_TRUE(decoder.CreateFrameSurface(64, 48));
    shell::ReleaseMemorySurface(surface);
}

}  // namespace
}  // namespace slide::wintest
