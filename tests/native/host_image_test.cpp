// How `slideplayer play` puts a frame on the screen: the bottom-up BGR frame converted, upright,
// into every true-colour pixel format an X server may give (checked against a plain per-pixel
// reference), the SDL window's presenter, and the host window's image on an Xvfb of the test's
// own, through shared memory and through the connection.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/shm.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/frame_buffer.h"
#include "player/native/host_image.h"
#include "player/native/sdl_screen.h"
#include "player/native/upright_pixels.h"
#include "tests/native/own_x_server.h"

namespace slide::native {
namespace {

FrameBuffer Noise(int32_t width, int32_t height, uint32_t seed) {
    FrameBuffer frame(width, height);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < frame.ByteSize(); ++i) frame.Data()[i] = static_cast<uint8_t>(rng());
    return frame;
}

// The pixel value of blue, green, red in a true-colour format: each channel's top bits (or the
// byte shifted up, for channels wider than 8 bits) at the place of its mask.
unsigned long ReferencePixel(const uint8_t* bgr, unsigned long blueMask, unsigned long greenMask,
                             unsigned long redMask) {
    unsigned long pixel = 0;
    const unsigned long masks[3] = {blueMask, greenMask, redMask};
    for (int c = 0; c < 3; ++c) {
        const int bits = __builtin_popcountl(masks[c]), shift = __builtin_ctzl(masks[c]);
        const unsigned long value = bits >= 8 ? (unsigned long)bgr[c] << (bits - 8) : bgr[c] >> (8 - bits);
        pixel |= value << shift;
    }
    return pixel;
}

struct Format {
    const char* name;
    int bitsPerPixel, depth, byteOrder;
    unsigned long red, green, blue;
};
const Format kFormats[] = {
    {"32-bit blue green red x, LSB first (the usual)", 32, 24, LSBFirst, 0xFF0000, 0xFF00, 0xFF},
    {"32-bit, MSB first", 32, 24, MSBFirst, 0xFF0000, 0xFF00, 0xFF},
    {"32-bit red green blue x", 32, 24, LSBFirst, 0xFF, 0xFF00, 0xFF0000},
    {"24-bit packed", 24, 24, LSBFirst, 0xFF0000, 0xFF00, 0xFF},
    {"16-bit 5-6-5", 16, 16, LSBFirst, 0xF800, 0x7E0, 0x1F},
    {"15-bit 5-5-5, MSB first", 16, 15, MSBFirst, 0x7C00, 0x3E0, 0x1F},
    {"30-bit, 10 bits a channel", 32, 30, LSBFirst, 0x3FF00000, 0xFFC00, 0x3FF},
};

// An XImage of `format` over `bytes` (no display needed), with 8 spare bytes at the end of each
// row, all bytes 0xA5 to start with, so a write beyond the pixels shows.
XImage MakeImage(const Format& format, int32_t width, int32_t height, std::vector<char>& bytes) {
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.byte_order = format.byteOrder;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = format.byteOrder;
    image.bitmap_pad = 32;
    image.depth = format.depth;
    image.bits_per_pixel = format.bitsPerPixel;
    image.bytes_per_line = (width * format.bitsPerPixel + 31) / 32 * 4 + 8;
    image.red_mask = format.red;
    image.green_mask = format.green;
    image.blue_mask = format.blue;
    bytes.assign(size_t(image.bytes_per_line) * size_t(height), char(0xA5));
    image.data = bytes.data();
    EXPECT_NE(XInitImage(&image), 0) << format.name;
    return image;
}

TEST(ConvertFrame, EveryPixelFormatMatchesThePlainPerPixelConversion) {
    struct Size {
        int32_t frameWidth, frameHeight, imageWidth, imageHeight;
    };
    // Odd widths around the 4- and 16-pixel steps; then frames larger and smaller than the
    // image (just after the window changed size): only the shared part is written.
    const Size sizes[] = {{1, 3, 1, 3}, {3, 3, 3, 3}, {5, 3, 5, 3}, {1921, 3, 1921, 3}, {7, 5, 5, 3}, {3, 2, 5, 4}};
    uint32_t seed = 1;
    for (const Format& format : kFormats) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::string(format.name) + ", frame " + std::to_string(size.frameWidth) + " x " +
                         std::to_string(size.frameHeight) + " into " + std::to_string(size.imageWidth) + " x " +
                         std::to_string(size.imageHeight));
            const FrameBuffer frame = Noise(size.frameWidth, size.frameHeight, seed++);
            std::vector<char> bytes, expectedBytes;
            XImage image = MakeImage(format, size.imageWidth, size.imageHeight, bytes);
            XImage expected = MakeImage(format, size.imageWidth, size.imageHeight, expectedBytes);
            const int32_t w = std::min(size.frameWidth, size.imageWidth), h = std::min(size.frameHeight, size.imageHeight);
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t* bgr = frame.Pixel(x, frame.Height() - 1 - y);  // bottom-up
                    XPutPixel(&expected, x, y, ReferencePixel(bgr, format.blue, format.green, format.red));
                }
            }
            ConvertFrame(frame, image);
            EXPECT_TRUE(bytes == expectedBytes);
        }
    }
}

// BGR row to blue, green, red, 0: each loop the player may take, on widths around their steps
// of 4 and 16 pixels, with guard bytes after the row.
TEST(BgrRowToBgrx, EveryLoopMatchesThePlainCopyAndStopsAtTheRowsEnd) {
    struct Loop {
        const char* name;
        void (*row)(const uint8_t*, uint8_t*, int32_t);
        bool available;
    };
    const Loop loops[] = {{"portable", BgrRowToBgrx, true}, {"SSSE3", BgrRowToBgrxSsse3, HaveSsse3()}};
    std::vector<int32_t> widths;
    for (int32_t w = 0; w <= 40; ++w) widths.push_back(w);
    widths.push_back(1921);
    std::mt19937 rng(5);
    for (const Loop& loop : loops) {
        if (!loop.available) {
            std::printf("the %s loop is not available on this processor\n", loop.name);
            continue;
        }
        for (int32_t width : widths) {
            SCOPED_TRACE(std::string(loop.name) + ", width " + std::to_string(width));
            std::vector<uint8_t> src(size_t(width) * 3);
            for (uint8_t& b : src) b = uint8_t(rng());
            std::vector<uint8_t> dst(size_t(width) * 4 + 16, 0xA5), want(dst.size(), 0xA5);
            for (int32_t x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) want[size_t(x) * 4 + c] = src[size_t(x) * 3 + c];
                want[size_t(x) * 4 + 3] = 0;
            }
            loop.row(src.data(), dst.data(), width);
            EXPECT_TRUE(dst == want);
        }
    }
}

TEST(SharedFramePresenter, KeepsTheFrameUprightInFourBytesAPixelAndHandsItOutOnce) {
    SharedFramePresenter presenter;
    EXPECT_FALSE(presenter.TakeFresh());
    const int32_t widths[] = {1, 3, 5, 1921};
    uint32_t seed = 40;
    for (int32_t width : widths) {
        SCOPED_TRACE("width " + std::to_string(width));
        const FrameBuffer frame = Noise(width, 3, seed++);
        presenter.PresentFrame(frame);
        ASSERT_EQ(presenter.Width(), width);
        ASSERT_EQ(presenter.Height(), 3);
        ASSERT_EQ(presenter.Pitch(), width * 4);
        size_t differing = 0;
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* got = presenter.Pixels() + size_t(y) * size_t(presenter.Pitch()) + size_t(x) * 4;
                const uint8_t* want = frame.Pixel(x, 2 - y);
                if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || got[3] != 0) ++differing;
            }
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_TRUE(presenter.TakeFresh());
        EXPECT_FALSE(presenter.TakeFresh());
    }
}

TEST(SharedMemoryWanted, OnUnlessTheVariableTurnsItOff) {
    struct Case {
        const char* value;  // nullptr: unset
        bool wanted;
    };
    const Case cases[] = {{nullptr, true}, {"", true}, {"0", true}, {"1", false}, {"yes", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value) setenv("SLIDEPLAYER_NO_XSHM", c.value, 1);
        else unsetenv("SLIDEPLAYER_NO_XSHM");
        EXPECT_EQ(SharedMemoryWanted(), c.wanted);
    }
    unsetenv("SLIDEPLAYER_NO_XSHM");
}

// System V segments this process made: (permissions with the removal mark, attachments).
struct Segment {
    unsigned mode;
    int attached;
};
std::vector<Segment> OurSegments() {
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    std::getline(in, line);  // the heading
    std::vector<Segment> found;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long key, id, size, creator, last;
        unsigned mode;
        int attached;
        if (fields >> key >> id >> std::oct >> mode >> std::dec >> size >> creator >> last >> attached &&
            creator == getpid()) {
            found.push_back({mode, attached});
        }
    }
    return found;
}

class HostImageOnXvfb : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 37, kHeight = 23;

    static void SetUpTestSuite() { server_ = new OwnXServer(160, 120); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (server_->Name().empty()) GTEST_SKIP() << "Xvfb could not be started";
        player_ = XOpenDisplay(server_->Name().c_str());
        viewer_ = XOpenDisplay(server_->Name().c_str());
        ASSERT_NE(player_, nullptr);
        ASSERT_NE(viewer_, nullptr);
        window_ = XCreateSimpleWindow(player_, DefaultRootWindow(player_), 0, 0, kWidth, kHeight, 0, 0, 0x808080);
        XMapWindow(player_, window_);
        gc_ = XCreateGC(player_, window_, 0, nullptr);
        XSync(player_, False);
    }
    void TearDown() override {
        if (player_ != nullptr) {
            XFreeGC(player_, gc_);
            XCloseDisplay(player_);
        }
        if (viewer_ != nullptr) XCloseDisplay(viewer_);
    }

    // Whether the window shows `frame` exactly, as another client of the server sees it.
    bool Shows(const FrameBuffer& frame) {
        XImage* image = XGetImage(viewer_, window_, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (image == nullptr) return false;
        bool same = true;
        for (int32_t y = 0; y < kHeight && same; ++y) {
            for (int32_t x = 0; x < kWidth && same; ++x) {
                const uint8_t* bgr = frame.Pixel(x, kHeight - 1 - y);
                same = XGetPixel(image, x, y) == (unsigned long)(bgr[2] << 16 | bgr[1] << 8 | bgr[0]);
            }
        }
        XDestroyImage(image);
        return same;
    }
    // Waits (at most 5 s) until the window shows `frame`.
    bool Arrives(const FrameBuffer& frame) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!Shows(frame)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    Visual* WindowVisual() { return DefaultVisual(player_, DefaultScreen(player_)); }

    static OwnXServer* server_;
    Display* player_ = nullptr;
    Display* viewer_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
};
OwnXServer* HostImageOnXvfb::server_ = nullptr;

// A put is whole when Put returns, through either way: another client sees the picture, and
// the next frame written into the image (as the render loop does right after) does not reach
// the window before its own Put.
TEST_F(HostImageOnXvfb, EachPutReachesTheServerWholeThroughSharedMemoryAndWithout) {
    const bool serverHasShm = XShmQueryExtension(player_);
    for (bool allowShared : {true, false}) {
        SCOPED_TRACE(allowShared ? "shared memory allowed" : "shared memory off");
        HostImage image(player_, WindowVisual(), DefaultDepth(player_, DefaultScreen(player_)), kWidth, kHeight,
                        allowShared);
        ASSERT_TRUE(image.Ok());
        EXPECT_EQ(image.Shared(), allowShared && serverHasShm);
        const FrameBuffer first = Noise(kWidth, kHeight, allowShared ? 11 : 12);
        const FrameBuffer second = Noise(kWidth, kHeight, allowShared ? 13 : 14);
        image.Convert(first);
        image.Put(window_, gc_, kWidth, kHeight);
        image.Convert(second);
        EXPECT_TRUE(Arrives(first));
        EXPECT_FALSE(Shows(second));
        image.Put(window_, gc_, kWidth, kHeight);
        EXPECT_TRUE(Arrives(second));
    }
}

// The segment is marked for removal as soon as both sides hold it (nothing is left behind if
// the player is killed), and is gone once the image is.
TEST_F(HostImageOnXvfb, TheSharedSegmentIsRemovedAtOnceAndGoneWithTheImage) {
    if (!XShmQueryExtension(player_)) GTEST_SKIP() << "the X server has no MIT-SHM";
    ASSERT_TRUE(OurSegments().empty());
    {
        HostImage image(player_, WindowVisual(), DefaultDepth(player_, DefaultScreen(player_)), kWidth, kHeight, true);
        ASSERT_TRUE(image.Shared());
        const std::vector<Segment> segments = OurSegments();
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_NE(segments[0].mode & SHM_DEST, 0u);
        EXPECT_EQ(segments[0].attached, 2);  // this program and the X server
    }
    XSync(player_, False);
    EXPECT_TRUE(OurSegments().empty());
}

}  // namespace
}  // namespace slide::native
