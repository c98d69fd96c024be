// The build's GDI+ imaging refuses photos outside the decode budget before their pixels can be
// locked: by the size the file declares (the library never reads it), and by the size the
// library reports for formats whose header we do not read.

#include <gtest/gtest.h>

#include "builder/win32/gdiplus_imaging.h"
#include "tests/hostile/declared_size_patch.h"
#include "tests/win32/builder/win32_test_util.h"

namespace slide::builder {
namespace {

using namespace win32_test;

class GdiplusBudgetTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureGdiplus(); }
    // A small real picture written by the library's own encoder.
    std::vector<uint8_t> Encoded(const char* ext, int32_t w, int32_t h) {
        const std::string path = temp.Path() + "small" + ext;
        EXPECT_EQ(builder::ExportFrame(PictureFrame(w, h, 3), path, 70), 0) << ext;
        return ReadBytes(path);
    }
    TempFolder temp;
};

TEST_F(GdiplusBudgetTest, PhotosDeclaringHugeSizesAreRefusedBeforeTheLibraryReadsThem) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* refusal;
    } cases[] = {
        {"huge.jpg", hostile::WithJpegSize(Encoded(".jpg", 16, 16), 60000, 60000), "too large to decode: 60000 x 60000"},
        {"huge.png", hostile::WithPngSize(Encoded(".png", 16, 16), 32768, 32768), "too large to decode: 32768 x 32768"},
        {"wide.png", hostile::WithPngSize(Encoded(".png", 16, 16), 40000, 10), "too large to decode: 40000 x 10"},
    };
    GdiplusImagingBackend imaging;
    for (const Case& c : cases) {
        const std::string path = temp.Path() + c.name;
        WriteBytes(path, c.bytes);
        ASSERT_LT(c.bytes.size(), 2000u) << c.name;
        std::string error;
        EXPECT_EQ(imaging.DecodeFile(path, &error), nullptr) << c.name;
        EXPECT_EQ(error, c.refusal) << c.name;
        // The build's fitting goes through the same decode and reports the same reason.
        FrameBuffer frame(64, 48);
        error.clear();
        EXPECT_FALSE(RenderPhotoToFrame(imaging, path, frame, &error)) << c.name;
        EXPECT_EQ(error, c.refusal) << c.name;
        const auto image = GdiplusImage::FromFile(path);
        EXPECT_FALSE(image->Ok()) << c.name;
        EXPECT_EQ(image->Refusal(), c.refusal) << c.name;
    }
}

TEST_F(GdiplusBudgetTest, SizesOnlyTheLibraryKnowsAreCheckedBeforeLocking) {
    // A TIFF's size is not read ahead; the library's reported size is checked instead. With a
    // budget of 50 x 50 pixels a 100 x 60 TIFF is refused, a 50 x 50 one decodes and locks.
    DecodeBudget budget;
    budget.maxPixels = 2500;
    GdiplusImagingBackend small(budget);
    const struct {
        int32_t w, h;
        bool decoded;
    } cases[] = {{100, 60, false}, {50, 50, true}, {25, 100, true}, {51, 50, false}};
    for (const auto& c : cases) {
        const std::string path = temp.Path() + "pic" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".tif";
        ASSERT_EQ(builder::ExportFrame(PictureFrame(c.w, c.h, 5), path, 70), 0);
        std::string error;
        std::unique_ptr<DecodedPhoto> photo = small.DecodeFile(path, &error);
        EXPECT_EQ(photo != nullptr, c.decoded) << c.w << " x " << c.h << ": " << error;
        if (photo) {
            ArgbPixels pixels;
            EXPECT_TRUE(photo->LockArgb(pixels));
            photo->Unlock();
        } else {
            EXPECT_EQ(error, "too large to decode: " + std::to_string(c.w) + " x " + std::to_string(c.h));
        }
    }
}

}  // namespace
}  // namespace slide::builder
