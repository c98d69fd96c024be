// Photos as the Linux build takes them: turned upright by their Exif orientation, composed
// over black where they have alpha, and refused when damaged; every other photo as before.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "core/photo_fitting.h"
#include "imaging/jpeg_codec.h"
#include "imaging/linux_imaging_backend.h"
#include "tests/core/exif_fixtures.h"
#include "tests/core/upright_fixtures.h"
#include "tests/imaging/png_fixtures.h"

namespace slide {
namespace {

namespace fs = std::filesystem;
using exif_fixtures::Bytes;
using upright_fixtures::AlphaBands;
using upright_fixtures::Blocks;
using upright_fixtures::Picture;
using upright_fixtures::ToFrame;
using upright_fixtures::RgbaPng;

// Owns one uniquely named directory under the system's temporary path, so tests running side by
// side do not mix their files. The directory goes with the object, so a path returned by Write is
// good only while its Folder is in scope.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "slidesmith-upright-XXXXXX").string();
        // mkdtemp needs a writable buffer ending in six X's and overwrites them in place, so
        // pattern holds the real directory name only after this call.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~Folder() {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing, which
        // would end the program when it left a destructor.
        fs::remove_all(path_, ec);
    }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string p = (path_ / name).string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the caller gets its path. Opening truncates, so a name can be written
        // again, as cut.jpg is.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }

private:
    fs::path path_;
};

Bytes Jpeg(const Picture& p, JpegLayout layout = {}) {
    Bytes out;
    // ASSERT_TRUE works only in functions returning void, so a failed encode is recorded here and
    // the test goes on with whatever out holds.
    EXPECT_TRUE(EncodeJpeg(ToFrame(p), 95, layout, out, nullptr));
    return out;
}

Picture Decoded(const Bytes& bytes) {
    BgraImage image;
    EXPECT_TRUE(DecodeImageBytes(bytes.data(), bytes.size(), image, nullptr));
    return Picture{image.width, image.height, image.pixels};
}

// Builds the expected frame by handing the pixels straight to the fitting code, as tightly packed
// rows of four bytes a pixel. A comparison with it therefore tests decoding and turning, not the
// fitting itself.
FrameBuffer Fitted(const Picture& p, int32_t w, int32_t h) {
    FrameBuffer f(w, h);
    f.Clear();
    builder::FitPhotoToFrame({p.bgra.data(), ptrdiff_t(p.width) * 4, p.width, p.height}, f);
    return f;
}

// Callers pass two frames made with the same width and height, so equal bytes mean equal pictures.
// The size check comes first and keeps std::equal from reading past the end of b.
bool Same(const FrameBuffer& a, const FrameBuffer& b) {
    return a.ByteSize() == b.ByteSize() && std::equal(a.Data(), a.Data() + a.ByteSize(), b.Data());
}

TEST(UprightPhotos, EveryOrientationIsTurnedUprightBeforeItIsFitted) {
    Folder folder;
    const Picture picture = Blocks(32, 24);
    const Bytes jpeg = Jpeg(picture);
    // What the stored pixels are, decoded: the reference is turned by hand from these.
    const Picture stored = Decoded(jpeg);
    LinuxImagingBackend backend;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::string path = folder.Write("o" + std::to_string(orientation) + ".jpg",
                                              exif_fixtures::WithOrientation(jpeg, orientation, orientation % 2 == 0));
        const Picture upright = upright_fixtures::TurnedByHand(stored, orientation);
        // The stored top-left block lands in the corner the orientation names.
        const uint32_t cornerX[9] = {0, 0, 1, 1, 0, 0, 1, 1, 0}, cornerY[9] = {0, 0, 0, 1, 1, 0, 0, 1, 1};
        // Checks the hand-turned reference before it is used to judge the backend. Orientation 6,
        // for example, has corner (1, 0): the 32 x 24 picture becomes 24 wide, so the stored first
        // pixel must be at (23, 0), the top right. Entry 0 is filler, since orientations start at
        // 1.
        EXPECT_TRUE(std::equal(stored.At(0, 0), stored.At(0, 0) + 4,
                               upright.At(cornerX[orientation] * (upright.width - 1), cornerY[orientation] * (upright.height - 1))));

        std::string error;
        auto decoded = backend.DecodeFile(path, &error);
        ASSERT_TRUE(decoded) << error;
        ASSERT_EQ(decoded->Width(), upright.width);
        ASSERT_EQ(decoded->Height(), upright.height);
        builder::ArgbPixels pixels;
        ASSERT_TRUE(decoded->LockArgb(pixels));
        for (uint32_t y = 0; y < upright.height; ++y) {
            // Rows are compared one at a time over width * 4 bytes, because the locked stride may
            // differ from that of the tightly packed reference.
            ASSERT_TRUE(std::equal(upright.At(0, y), upright.At(0, y) + upright.width * 4, pixels.scan0 + y * pixels.stride)) << y;
        }
        // Fitted at the upright size (pixel for pixel) and scaled into another frame.
        for (const auto& [w, h] : {std::pair{int32_t(upright.width), int32_t(upright.height)}, std::pair{50, 41}}) {
            FrameBuffer frame(w, h);
            frame.Clear();
            ASSERT_TRUE(backend.FitPhotoFile(path, frame, &error)) << error;
            EXPECT_TRUE(Same(frame, Fitted(upright, w, h))) << w << " x " << h;
        }
    }
}

TEST(UprightPhotos, TransparentPhotosAreComposedOverBlack) {
    Folder folder;
    const Picture bands = AlphaBands(12, 5);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"rgba.png", RgbaPng(bands, false)},
        {"palette-trns.png", RgbaPng(bands, true)},
        {"alpha-mask.bmp", upright_fixtures::BmpWithAlpha(bands)},
    };
    LinuxImagingBackend backend;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        const std::string path = folder.Write(c.name, c.file);
        std::string error;
        // The frame has the picture's own size, so pixels map one to one and no scaling blends
        // neighbours with different alpha.
        FrameBuffer frame(12, 5);
        frame.Clear();
        ASSERT_TRUE(backend.FitPhotoFile(path, frame, &error)) << error;
        auto decoded = backend.DecodeFile(path, &error);
        ASSERT_TRUE(decoded) << error;
        builder::ArgbPixels pixels;
        ASSERT_TRUE(decoded->LockArgb(pixels));
        for (uint32_t y = 0; y < 5; ++y) {
            for (uint32_t x = 0; x < 12; ++x) {
                const uint8_t* s = bands.At(x, y);
                // Frames are bottom-up while the picture and the locked pixels run top-down, so
                // picture row 0 is frame row 4.
                const uint8_t* fitted = frame.Pixel(int32_t(x), int32_t(4 - y));
                const uint8_t* whole = pixels.scan0 + y * pixels.stride + x * 4;
                for (int k = 0; k < 3; ++k) {
                    ASSERT_EQ(fitted[k], upright_fixtures::OverBlackByHand(s[k], s[3])) << x << "," << y << " " << k;
                    ASSERT_EQ(whole[k], fitted[k]);
                }
                ASSERT_EQ(whole[3], 255);
            }
        }
    }
    // A bitmap whose alpha mask covers nothing but zeros is shown with its stored colours.
    Picture unfilled = bands;
    // Starts at the alpha byte of the first BGRA pixel and steps from pixel to pixel, leaving the
    // colours alone. Composed over black with these zeros, the whole picture would come out black.
    for (size_t i = 3; i < unfilled.bgra.size(); i += 4) unfilled.bgra[i] = 0;
    FrameBuffer frame(12, 5);
    std::string error;
    ASSERT_TRUE(backend.FitPhotoFile(folder.Write("unfilled.bmp", upright_fixtures::BmpWithAlpha(unfilled)), frame, &error));
    // Compares the top-left and then the bottom-right pixel, three bytes each, since alpha is not
    // part of the frame.
    EXPECT_TRUE(std::equal(frame.Pixel(0, 4), frame.Pixel(0, 4) + 3, bands.At(0, 0)));
    EXPECT_TRUE(std::equal(frame.Pixel(11, 0), frame.Pixel(11, 0) + 3, bands.At(11, 4)));
}

TEST(UprightPhotos, AJpegCutShortOrCorruptIsRefusedAsDamaged) {
    Folder folder;
    JpegLayout progressive;
    progressive.progressive = true;
    LinuxImagingBackend backend;
    // Each scan of a progressive file refines the whole picture, so a cut one can still give a
    // full-size, coarser image. The refusal has to come from noticing the early end, not from
    // missing rows.
    for (const bool isProgressive : {false, true}) {
        const Bytes jpeg = Jpeg(Blocks(96, 64), isProgressive ? progressive : JpegLayout{});
        // Inside the scan at a third, half way, near the end, and just before end of image.
        for (const size_t keep : {jpeg.size() / 3, jpeg.size() / 2, jpeg.size() - 40, jpeg.size() - 2}) {
            SCOPED_TRACE(std::to_string(keep) + " of " + std::to_string(jpeg.size()) + (isProgressive ? " progressive" : ""));
            const std::string path = folder.Write("cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + ptrdiff_t(keep)));
            std::string error;
            FrameBuffer frame(40, 30);
            EXPECT_FALSE(backend.FitPhotoFile(path, frame, &error));
            EXPECT_EQ(error, "it is damaged: the data ends early");
            EXPECT_EQ(backend.DecodeFile(path, &error), nullptr);
            EXPECT_EQ(error, "it is damaged: the data ends early");
        }
        // Bytes after the end of image are no damage.
        Bytes trailing = jpeg;
        trailing.insert(trailing.end(), 100, 0);
        std::string error;
        FrameBuffer frame(40, 30);
        EXPECT_TRUE(backend.FitPhotoFile(folder.Write("trailing.jpg", trailing), frame, &error)) << error;
    }
    // A restart marker in the middle of a scan that has none: libjpeg has to resynchronise.
    const Bytes jpeg = Jpeg(Blocks(96, 64));
    Bytes corrupt = jpeg;
    // Inside scan data, 0xFF followed by a nonzero byte is a marker, and 0xD3 is one of the
    // restart markers 0xD0 to 0xD7. Two bytes are overwritten and none removed, so the expected
    // error is corrupt data, not an early end.
    corrupt[jpeg.size() / 2] = 0xFF;
    corrupt[jpeg.size() / 2 + 1] = 0xD3;
    std::string error;
    FrameBuffer frame(40, 30);
    EXPECT_FALSE(backend.FitPhotoFile(folder.Write("corrupt.jpg", corrupt), frame, &error));
    EXPECT_EQ(error, "it is damaged: the picture data is corrupt");
    // The player's decoder still shows what it can of a damaged record.
    BgraImage image;
    EXPECT_TRUE(DecodeImageBytes(corrupt.data(), corrupt.size(), image, &error)) << error;
}

TEST(UprightPhotos, ADamagedProgressiveJpegIsFittedOrRefusedWithoutHanging) {
    // Found by the fuzzer: skipping rows of this damaged progressive picture never returned.
    const Bytes damaged = {
        0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x0D, 0x09, 0x0A,
        0x0A, 0x0B, 0x08, 0x0D, 0x0B, 0x0A, 0x0B, 0x0E, 0x0E, 0x0D, 0x0F, 0x13, 0x13, 0x12, 0x12, 0x13,
        0x26, 0x3A, 0x27, 0x1C, 0x2E, 0x29, 0x11, 0x13, 0x26, 0x15, 0x15, 0x26, 0x29, 0x01, 0x00, 0x60,
        0x60, 0x00, 0x01, 0xB6, 0xE0, 0x4F, 0x4F, 0x4F, 0x4F, 0x4F, 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A,
        0x1A, 0x0A, 0x4F, 0x4F, 0x4F, 0x4F, 0x4F, 0xA4, 0x4F, 0x4F, 0x4F, 0x4F, 0x4F, 0x4F, 0x4F, 0x4F,
        0xFF, 0xC2, 0x00, 0x11, 0x08, 0x00, 0xD5, 0x00, 0x11, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01,
        0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x14, 0x00, 0x01, 0x4D, 0x99, 0xF6, 0xB7, 0x9A, 0x03, 0x14,
        0x72, 0x7F, 0xFF, 0xC4, 0x00, 0x18, 0x10, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x10, 0x4B, 0x82, 0x51, 0xE0, 0xC4, 0x7F,
        0xFF, 0xD9,
    };
    // On a thread of its own, waited for with a bound: a hang fails the test instead of
    // stopping the run (the thread is left behind then).
    auto done = std::make_shared<std::promise<std::string>>();
    // Unlike a future from std::async, one taken from a promise does not block in its destructor,
    // so the test can leave while the thread still runs.
    std::future<std::string> result = done->get_future();
    // Both captures are copies: the thread owns its bytes and shares the promise, so it touches
    // nothing of the test's stack if it outlives the test.
    std::thread([damaged, done] {
        FrameBuffer frame(48, 32);
        std::string tolerant, refused;
        // Nothing checks this call's result or error; it only has to return.
        FitJpegToFrame(damaged.data(), damaged.size(), frame, &tolerant);
        FitJpegToFrame(damaged.data(), damaged.size(), frame, &refused, kPhotoBudget, true);
        // Runs only after both fits have returned, so the single wait below covers the two
        // together.
        done->set_value(refused);
    }).detach();
    // Has to be an ASSERT: get() on a future that is not ready would block without a bound.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(result.get(), "it is damaged: the picture data is corrupt");
}

TEST(UprightPhotos, PngAndBmpCutShortAreRefusedAsDamaged) {
    Folder folder;
    const Bytes png = RgbaPng(AlphaBands(40, 30), false);
    const Bytes bmp = upright_fixtures::BmpWithAlpha(AlphaBands(40, 30));
    LinuxImagingBackend backend;
    for (const auto& [name, file] : {std::pair{"cut.png", png}, std::pair{"cut.bmp", bmp}}) {
        // One missing byte has to be enough. In the PNG it is the last byte of the end chunk,
        // which comes after all the pixel data.
        for (const size_t keep : {file.size() / 2, file.size() - 1}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(keep));
            const std::string path = folder.Write(name, Bytes(file.begin(), file.begin() + ptrdiff_t(keep)));
            std::string error;
            FrameBuffer frame(40, 30);
            EXPECT_FALSE(backend.FitPhotoFile(path, frame, &error));
            EXPECT_EQ(error, "it is damaged: the data ends early");
        }
    }
}

}  // namespace
}  // namespace slide
