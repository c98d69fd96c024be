// Photos as the Windows builder takes them through GDI+: turned upright by their Exif
// orientation, composed over black, damaged ones refused; in the fitting, in the build and in
// the strip's thumbnails.
#include <gtest/gtest.h>

#include "builder/app/build_pipeline.h"
#include "builder/win32/gdiplus_imaging.h"
#include "builder/win32/thumbnail_import.h"
#include "builder/win32/win32_file_system.h"
#include "tests/core/exif_fixtures.h"
#include "tests/core/upright_fixtures.h"
#include "tests/win32/builder/win32_test_util.h"

#include <objidl.h>
#include <gdiplus.h>

namespace slide::builder {
namespace {

using namespace win32_test;
using exif_fixtures::Bytes;
using upright_fixtures::AlphaBands;
using upright_fixtures::Picture;
namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;

// Shared by the tests of upright turning, transparency and damaged files. The backend is a member
// and so is constructed before SetUp runs; its constructor cannot count on EnsureGdiplus having
// been called for this test.
class GdiplusUpright : public ::testing::Test {
protected:
    void SetUp() override { EnsureGdiplus(); }
    std::string Write(const std::string& name, const Bytes& bytes) {
        WriteBytes(temp.Path() + name, bytes);
        return temp.Path() + name;
    }
    TempFolder temp;
    GdiplusImagingBackend backend;
};

Picture ToPicture(const Decoded& d) { return Picture{d.width, d.height, d.pixels}; }

// Four quadrants of clearly different colours with a gradient inside each.
FrameBuffer Quadrants(int32_t w, int32_t h) {
    FrameBuffer f(w, h);
    const uint8_t colours[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {220, 220, 40}};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Frame rows run bottom-up, so y >= h / 2 is the upper half and takes colours 0 and 1.
            // In a 64 x 40 frame, x = 40 and y = 30 give index 0 + 1, the green quadrant at the
            // top right. The bytes are in blue, green, red order.
            const uint8_t* c = colours[(y >= h / 2 ? 0 : 2) + (x >= w / 2 ? 1 : 0)];
            uint8_t* p = f.Pixel(x, y);
            // The gradient adds at most 7, so 220 reaches 227 without overflow and the quadrants
            // stay far apart.
            for (int k = 0; k < 3; ++k) p[k] = uint8_t(c[k] + (x + y) % 8);
        }
    }
    return f;
}

// Copies the photo into tightly packed top-down rows, so that two pictures can be compared with a
// single ==.
Picture Locked(DecodedPhoto& photo) {
    ArgbPixels pixels;
    // An EXPECT rather than an ASSERT, because ASSERT macros return without a value and cannot be
    // used in a function that returns a Picture.
    EXPECT_TRUE(photo.LockArgb(pixels));
    Picture p{pixels.width, pixels.height, std::vector<uint8_t>(size_t(pixels.width) * pixels.height * 4)};
    for (uint32_t y = 0; y < p.height; ++y) {
        // Rows are copied one at a time because the stride may be larger than width x 4, or
        // negative. The signed cast keeps the offset right in that case.
        std::memcpy(p.At(0, y), pixels.scan0 + ptrdiff_t(y) * pixels.stride, size_t(p.width) * 4);
    }
    photo.Unlock();
    return p;
}

// Gives the expected frame by fitting already upright pixels directly. A comparison with
// RenderPhotoToFrame therefore tests the decoding and turning, not the fitting itself, which both
// sides share. Both frames start cleared so that parts the fitting leaves alone also match.
FrameBuffer Fitted(const Picture& p, int32_t w, int32_t h) {
    FrameBuffer f(w, h);
    f.Clear();
    FitPhotoToFrame({p.bgra.data(), ptrdiff_t(p.width) * 4, p.width, p.height}, f);
    return f;
}

// The thumbnail's pixel at (x, y), top-down: blue, green, red, alpha.
std::vector<int> ThumbnailPixel(const ThumbnailPixels& thumbnail, uint32_t x, uint32_t y) {
    const uint32_t argb = thumbnail.argb[size_t(y) * thumbnail.width + x];
    // Alpha sits in the top byte: 0xFF102030 becomes {48, 32, 16, 255}.
    return {int(argb & 0xFF), int(argb >> 8 & 0xFF), int(argb >> 16 & 0xFF), int(argb >> 24)};
}

// Compares the three colour channels one by one and ignores alpha; a difference equal to the
// tolerance still passes.
bool Near(const std::vector<int>& bgra, const uint8_t* expected, int tolerance) {
    for (int k = 0; k < 3; ++k) {
        if (std::abs(bgra[k] - int(expected[k])) > tolerance) return false;
    }
    return true;
}

TEST_F(GdiplusUpright, EveryOrientationIsTurnedUprightInTheFittingAndInTheThumbnail) {
    const std::string plain = temp.Path() + "plain.jpg";
    ASSERT_EQ(ExportFrame(Quadrants(64, 40), plain, 95), 0);
    const Bytes jpeg = ReadBytes(plain);
    Decoded decoded;
    ASSERT_TRUE(DecodeWithLibrary(plain, decoded));
    // The reference is the decoded JPEG, not the Quadrants frame, because the compression has
    // already changed the pixels. This is what allows the exact comparisons below.
    const Picture stored = ToPicture(decoded);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::string path = Write("o" + std::to_string(orientation) + ".jpg",
                                       exif_fixtures::WithOrientation(jpeg, orientation, orientation > 4));
        // Orientations 5 to 8 swap the sides, so the 64 x 40 picture becomes 40 x 64 and a missed
        // turn already shows in the size.
        const Picture upright = upright_fixtures::TurnedByHand(stored, orientation);
        std::string error;
        auto photo = backend.DecodeFile(path, &error);
        ASSERT_TRUE(photo) << error;
        ASSERT_EQ(photo->Width(), upright.width);
        ASSERT_EQ(photo->Height(), upright.height);
        EXPECT_TRUE(Locked(*photo).bgra == upright.bgra);
        // The first frame has the photo's own size and needs no scaling; 50 x 41 matches neither
        // shape and forces it.
        for (const auto& [w, h] : {std::pair{int32_t(upright.width), int32_t(upright.height)}, std::pair{50, 41}}) {
            FrameBuffer frame(w, h);
            frame.Clear();
            ASSERT_TRUE(RenderPhotoToFrame(backend, path, frame, &error)) << error;
            const FrameBuffer expected = Fitted(upright, w, h);
            EXPECT_TRUE(std::equal(frame.Data(), frame.Data() + frame.ByteSize(), expected.Data())) << w << " x " << h;
        }
        // The strip's record and thumbnail: the upright size, each corner the upright colour.
        const ImportedThumbnail imported = MakeImportedThumbnail(path);
        ASSERT_TRUE(imported.Imported()) << imported.failure;
        EXPECT_EQ(imported.entry.width, upright.width);
        EXPECT_EQ(imported.entry.height, upright.height);
        const uint32_t tw = imported.thumbnail.width, th = imported.thumbnail.height;
        // The thumbnail may be scaled, so only its shape is compared: landscape must stay
        // landscape and portrait portrait.
        ASSERT_EQ(tw > th, upright.width > upright.height);
        for (const auto& [cx, cy] : {std::pair{0u, 0u}, std::pair{1u, 0u}, std::pair{0u, 1u}, std::pair{1u, 1u}}) {
            const uint8_t* expected = upright.At(cx * (upright.width - 1), cy * (upright.height - 1));
            // Samples lie two pixels in from the edges: cx = 0 gives column 2 and cx = 1 gives tw
            // - 3, where the last column is tw - 1.
            const auto got = ThumbnailPixel(imported.thumbnail, 2 + cx * (tw - 5), 2 + cy * (th - 5));
            // A tolerance of 24 absorbs the gradient and the scaling, yet cannot confuse two
            // quadrants, whose base colours differ by at least 160 in some channel.
            EXPECT_TRUE(Near(got, expected, 24)) << cx << "," << cy << ": " << got[0] << " " << got[1] << " " << got[2];
        }
    }
}

// A PNG with the picture's alpha, written by the library from a 32-bit ARGB bitmap.
std::string SavePngWithAlpha(const Picture& p, const std::string& path) {
    gp::GpBitmap* bitmap = nullptr;
    // GDI+ does not copy the memory a bitmap is created from. This buffer must outlive the image,
    // and it does because it is declared first and so destroyed last.
    std::vector<uint8_t> pixels = p.bgra;
    if (flat::GdipCreateBitmapFromScan0(INT(p.width), INT(p.height), INT(p.width * 4), PixelFormat32bppARGB,
                                        pixels.data(), &bitmap) != gp::Ok) {
        return {};
    }
    GdiplusImage image(bitmap);
    ImageFileSaver saver(path);
    // An empty string reports failure, which the caller checks before using the path.
    return saver.Save(image, path) == 0 ? path : std::string();
}

TEST_F(GdiplusUpright, TransparentPhotosAreComposedOverBlackInTheFittingAndInTheThumbnail) {
    const Picture bands = AlphaBands(12, 5);
    const std::string png = SavePngWithAlpha(bands, temp.Path() + "bands.png");
    ASSERT_FALSE(png.empty());
    const std::string bmp = Write("bands.bmp", upright_fixtures::BmpWithAlpha(bands));
    for (const std::string& path : {png, bmp}) {
        SCOPED_TRACE(path);
        std::string error;
        FrameBuffer frame(12, 5);
        frame.Clear();
        ASSERT_TRUE(RenderPhotoToFrame(backend, path, frame, &error)) << error;
        for (uint32_t y = 0; y < 5; ++y) {
            for (uint32_t x = 0; x < 12; ++x) {
                const uint8_t* s = bands.At(x, y);
                // The picture is top-down and the frame bottom-up, so picture row 0 is frame row
                // 4. With equal sizes each pixel maps to exactly one other.
                const uint8_t* fitted = frame.Pixel(int32_t(x), int32_t(4 - y));
                for (int k = 0; k < 3; ++k) {
                    // Over black only the colour's share by alpha remains: 200 at alpha 128 comes
                    // out near 100.
                    ASSERT_EQ(fitted[k], upright_fixtures::OverBlackByHand(s[k], s[3])) << x << "," << y << " " << k;
                }
            }
        }
        // The thumbnail is opaque: black where the photo is transparent, not see-through.
        const ImportedThumbnail imported = MakeImportedThumbnail(path);
        ASSERT_TRUE(imported.Imported()) << imported.failure;
        const auto corner = ThumbnailPixel(imported.thumbnail, 0, 0);
        EXPECT_EQ(corner, (std::vector<int>{0, 0, 0, 255}));
    }
    // A bitmap whose alpha mask covers nothing but zeros keeps its stored colours.
    Picture unfilled = bands;
    // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4.
    for (size_t i = 3; i < unfilled.bgra.size(); i += 4) unfilled.bgra[i] = 0;
    const std::string empty = Write("unfilled.bmp", upright_fixtures::BmpWithAlpha(unfilled));
    FrameBuffer frame(12, 5);
    std::string error;
    ASSERT_TRUE(RenderPhotoToFrame(backend, empty, frame, &error)) << error;
    // Frame row 4 is the top row. Its first pixel must equal the colour stored in the picture, not
    // the black that composing with alpha 0 would give.
    EXPECT_TRUE(std::equal(frame.Pixel(0, 4), frame.Pixel(0, 4) + 3, bands.At(0, 0)));
}

TEST_F(GdiplusUpright, AJpegCutShortIsRefusedAsDamagedInTheBuildAndAtImport) {
    const std::string whole = temp.Path() + "whole.jpg";
    ASSERT_EQ(ExportFrame(PictureFrame(96, 64, 3), whole, 90), 0);
    const Bytes jpeg = ReadBytes(whole);
    std::vector<std::string> paths = {whole};
    // The last cut drops just two bytes, the end marker that closes a JPEG. Even a file with
    // nearly all its data must be refused.
    for (const size_t keep : {jpeg.size() / 3, jpeg.size() / 2, jpeg.size() - 2}) {
        SCOPED_TRACE(keep);
        const std::string path = Write("cut" + std::to_string(keep) + ".jpg", Bytes(jpeg.begin(), jpeg.begin() + ptrdiff_t(keep)));
        paths.push_back(path);
        std::string error;
        EXPECT_EQ(backend.DecodeFile(path, &error), nullptr);
        EXPECT_EQ(error, "it is damaged: the data ends early");
        const ImportedThumbnail imported = MakeImportedThumbnail(path);
        EXPECT_FALSE(imported.Imported());
        EXPECT_EQ(imported.failure, "it is damaged: the data ends early");
        // A refused photo leaves no size behind in its entry.
        EXPECT_EQ(imported.entry.width, 0u);
        EXPECT_EQ(GdiplusImage::FromFile(path)->FailureReason(), "it is damaged: the data ends early");
    }
    // The build leaves them out with that reason and stores the whole one.
    BuildRequest request;
    request.nameText = "Cut";
    for (const std::string& p : paths) {
        PhotoEntry entry;
        // Making an entry must succeed for the cut files too, so that they reach the build and it
        // has to find the damage itself.
        ASSERT_TRUE(MakePhotoEntry(p, entry));
        request.photos.push_back(entry);
    }
    request.frameWidth = 40;
    request.frameHeight = 30;
    const std::string product = temp.Path() + "Velkar ScreenSaver Builder\\";
    request.foldersToCreate = {product, product + "Screen Saver\\"};
    request.outputFolder = product + "Screen Saver\\";
    request.tempFolder = temp.Sub("tmp");
    Win32FileSystem files;
    // The build only needs some bytes as its player here, so a block of 600 equal ones will do.
    BytesPlayerTemplate player(std::vector<uint8_t>(600, 'P'));
    class NoSleep final : public Sleeper {
    public:
        // Waits requested by the build return at once, which keeps the test fast.
        void SleepMs(int32_t) override {}
    } sleeper;
    BuildPorts ports{backend, files, player, sleeper, nullptr, nullptr, nullptr};
    BusyFlag busy;
    const BuildResult result = RunBuild(request, ports, busy);
    // Damaged photos do not fail the build. Four go in: the whole one becomes the single record
    // and the three cut ones are listed as skipped.
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_EQ(result.recordsWritten, 1);
    ASSERT_EQ(result.skipped.size(), 3u);
    for (const SkippedPhoto& s : result.skipped) EXPECT_EQ(s.reason, "it is damaged: the data ends early") << s.path;
}

}  // namespace
}  // namespace slide::builder
