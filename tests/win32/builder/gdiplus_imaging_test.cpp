/*
 * Exercises the GDI+ imaging on real files in a temporary folder: which encoder a path or type
 * selects, what a save hands the library, what comes back when the file is decoded, and how
 * failures are reported. Most tests write with ExportFrame and then judge the result from outside,
 * by decoding the file or reading its bytes. The encoder choice made by ImageFileSaver decides
 * both whether a save happens at all and which parameter goes with it. The last test covers the
 * player resource, which is written out as a plain file and compared byte for byte.
 */
#include <gtest/gtest.h>

#include "builder/win32/gdiplus_imaging.h"
#include "builder/win32/player_resource.h"
#include "core/payload_format.h"
#include "tests/win32/builder/save_recorder.h"
#include "tests/win32/builder/win32_test_util.h"

#include <objidl.h>
#include <gdiplus.h>

namespace slide::builder {
namespace {

using namespace win32_test;

class GdiplusTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureGdiplus(); }
    // The test framework builds a new fixture for each test, so files left by one test cannot be
    // seen by another.
    TempFolder temp;
};

TEST_F(GdiplusTest, ListsTheStandardEncodersInTheirOrder) {
    const std::vector<EncoderInfo> encoders = InstalledEncoders();
    std::vector<std::string> types;
    for (const auto& e : encoders) types.push_back(ToLowerAscii(e.mimeType));
    // Comparing whole vectors fixes the order and the count too, so an additional encoder fails
    // the test just as a missing one does.
    EXPECT_EQ(types, (std::vector<std::string>{"image/bmp", "image/jpeg", "image/gif", "image/tiff", "image/png"}));
    for (const auto& e : encoders) EXPECT_NE(e.extensions.find("*."), std::string::npos) << e.mimeType;
}

TEST_F(GdiplusTest, ImageFileSaverChoosesByExtensionOrType) {
    // The last path has its only dot in a folder name. Taking everything after the last dot as the
    // extension would yield b\Temp\photo, so the search has to stay within the file name.
    const std::pair<const char*, const char*> cases[] = {
        {R"(c:\temp\Holiday.JPG)", "image/jpeg"},
        {R"(C:\Temp\scan.png)", "image/png"},
        {"photo.bmp", "image/bmp"},
        {"photo.tif", "image/tiff"},
        {"image/jpeg", "image/jpeg"},
        {R"(C:\Users\a.b\Temp\photo)", ""},
    };
    for (const auto& [argument, type] : cases) {
        const ImageFileSaver saver(argument);
        EXPECT_EQ(saver.Choice().found, *type != '\0') << argument;
        EXPECT_EQ(saver.Choice().mimeType, type) << argument;
        // A saver starts at quality 90 whatever encoder it chose, until SetQuality replaces the
        // value.
        EXPECT_EQ(saver.Choice().quality, 90);
    }
    // Without an encoder nothing is written and the status is the generic error.
    const std::string path = temp.Path() + "photo";
    ImageFileSaver none(path);
    auto bitmap = GdiplusImage::Create24(4, 4);
    ASSERT_TRUE(bitmap->Ok());
    EXPECT_EQ(none.Save(*bitmap, path), 1);
    EXPECT_FALSE(Exists(path));
}

TEST_F(GdiplusTest, ExportedFramesDecodeUprightAndUnsheared) {
    // Widths whose rows (width x 3 bytes) are not a multiple of 4 must not shear.
    for (const auto& [w, h] : {std::pair{37, 23}, std::pair{1366, 3}, std::pair{4, 4}}) {
        // Rows are padded to 4 bytes: 37 pixels take 111 bytes and pad to 112, 1366 take 4098 and
        // pad to 4100. Width 4 takes exactly 12 and is the case without padding.
        for (const char* ext : {".bmp", ".png"}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << ext);
            const FrameBuffer frame = PictureFrame(w, h, uint32_t(w));
            const std::string path = temp.Path() + "frame" + ext;
            ASSERT_EQ(ExportFrame(frame, path, 70), 0);
            Decoded back;
            ASSERT_TRUE(DecodeWithLibrary(path, back));
            ASSERT_EQ(back.width, uint32_t(w));
            ASSERT_EQ(back.height, uint32_t(h));
            // BMP and PNG lose nothing, so no difference is tolerated here; the JPEG test has to
            // allow some.
            EXPECT_EQ(Difference(back, frame).second, 0);
            const auto bytes = ReadBytes(path);
            if (std::string(ext) == ".bmp") {
                EXPECT_EQ(DetectImageFormat(bytes.data(), bytes.size()), ImageFormat::Bmp);
                // For 37 x 23 the bound is 2553 bytes; the header and row padding only add to it.
                EXPECT_GE(bytes.size(), size_t(w) * h * 3);  // uncompressed
            } else {
                EXPECT_EQ(DetectImageFormat(bytes.data(), bytes.size()), ImageFormat::Png);
            }
        }
    }
}

TEST_F(GdiplusTest, SavesJpegWithTheQualityParameterAndReplacesAnExistingFile) {
    const FrameBuffer frame = PictureFrame(64, 48, 9);
    const std::string path = temp.Path() + "Holiday.JPG";
    // The old content is no picture, so the format check below fails if the export leaves the
    // existing file in place.
    WriteBytes(path, {'o', 'l', 'd'});
    ASSERT_EQ(ExportFrame(frame, path, 70), 0);
    const auto bytes = ReadBytes(path);
    ASSERT_EQ(DetectImageFormat(bytes.data(), bytes.size()), ImageFormat::Jpeg);
    Decoded back;
    ASSERT_TRUE(DecodeWithLibrary(path, back));
    EXPECT_LT(Difference(back, frame).first, 4.0);

    // The saver passes the quality as the one parameter of a JPEG save (Wine's library
    // accepts it; whether it changes the file is the library's business).
    ImageFileSaver saver(path);
    saver.SetQuality(70);
    EXPECT_EQ(saver.Choice().Parameter(), EncoderParameter::Quality);
    EXPECT_EQ(saver.Choice().quality, 70);
    auto bitmap = GdiplusImage::Create24(16, 16);
    ASSERT_TRUE(bitmap->Ok());
    EXPECT_EQ(saver.Save(*bitmap, path), 0);
    // The same bitmap goes out as TIFF with a different parameter kind, and status 0 shows that
    // the library accepts it.
    EXPECT_EQ(ImageFileSaver(temp.Path() + "a.tif").Choice().Parameter(), EncoderParameter::Compression);
    EXPECT_EQ(ImageFileSaver(temp.Path() + "a.tif").Save(*bitmap, temp.Path() + "a.tif"), 0);
}

TEST_F(GdiplusTest, ExportHandsTheLibraryTheEncoderAndItsOneParameter) {
    // Seen where the call enters the library: Wine's library ignores the JPEG quality, so the
    // written file cannot show it.
    struct Case {
        const char* name;
        int32_t quality;
        const char* mimeType;
        const GUID* parameter;  // nullptr: no parameter list at all
        // The number the parameter must carry. JPEG repeats the quality of the call, while TIFF
        // expects 2 although 70 was passed, so the quality must not end up in the compression
        // parameter.
        LONG value;
    };
    const Case cases[] = {
        {"Holiday.JPG", 70, "image/jpeg", &Gdiplus::EncoderQuality, 70},
        {"photo.jpeg", 33, "image/jpeg", &Gdiplus::EncoderQuality, 33},
        {"a.tif", 70, "image/tiff", &Gdiplus::EncoderCompression, 2},
        {"scan.png", 70, "image/png", nullptr, 0},
        {"photo.bmp", 70, "image/bmp", nullptr, 0},
    };
    const FrameBuffer frame = PictureFrame(12, 9, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp.Path() + c.name;
        // The recorder has to exist before the export it observes. A new one for each case lets
        // the count of exactly one save refer to this export alone.
        SaveRecorder recorder;
        ASSERT_EQ(ExportFrame(frame, path, c.quality), 0);
        ASSERT_EQ(recorder.Saves().size(), 1u);
        const RecordedSave& save = recorder.Saves()[0];
        EXPECT_EQ(save.path, Widen(path));
        EXPECT_EQ(ToLowerAscii(save.mimeType), c.mimeType);
        EXPECT_EQ(save.withList, c.parameter != nullptr);
        // PNG and BMP pass no list, so there is no first parameter to inspect and the case ends
        // here.
        if (!c.parameter) continue;
        ASSERT_EQ(save.parameters.size(), 1u);
        const RecordedParameter& p = save.parameters[0];
        EXPECT_TRUE(IsEqualGUID(p.guid, *c.parameter));
        EXPECT_EQ(p.numberOfValues, 1u);
        EXPECT_EQ(p.type, 4u);  // long
        EXPECT_EQ(p.firstValue, c.value);
        EXPECT_TRUE(Exists(path));
    }
}

TEST_F(GdiplusTest, BackendReportsWhatItCannotDecodeOrWrite) {
    GdiplusImagingBackend backend;
    const std::string letter = temp.Path() + "letter.jpg";
    WriteBytes(letter, {'D', 'e', 'a', 'r'});
    std::string error;
    EXPECT_EQ(backend.DecodeFile(letter, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // Only the null result counts here, since error may still hold the text from the letter.
    EXPECT_EQ(backend.DecodeFile(temp.Path() + "missing.png", &error), nullptr);

    const FrameBuffer frame = PictureFrame(8, 8, 1);
    // The two failures are told apart: no installed encoder handles .webp, whereas the .png below
    // has an encoder but its folder does not exist.
    const ExportResult none = backend.ExportFrame(frame, temp.Path() + "a.webp", 70);
    EXPECT_EQ(none.status, ExportResult::Status::NoEncoder);
    EXPECT_FALSE(Exists(temp.Path() + "a.webp"));
    const ExportResult failed = backend.ExportFrame(frame, temp.Path() + "no folder\\a.png", 70);
    EXPECT_EQ(failed.status, ExportResult::Status::Failed);
    EXPECT_FALSE(failed.message.empty());
}

TEST_F(GdiplusTest, WritePlayerTemplateWritesTheResourceUnchanged) {
    const std::vector<uint8_t> resource = PlayerResourceBytes();
    ASSERT_GT(resource.size(), 1000u);
    ASSERT_EQ(resource[0], 'M');
    ASSERT_EQ(resource[1], 'Z');
    const std::string path = temp.Path() + "player.scr";
    // The old file is twice as long, so writing over it without cutting it off would leave a tail
    // of 0xEE bytes.
    WriteBytes(path, std::vector<uint8_t>(resource.size() * 2, 0xEE));  // replaced, not merged
    // Success is 1 and failure 0 here, the reverse of ExportFrame, where 0 means success.
    EXPECT_EQ(WritePlayerTemplate(kPlayerResourceId, kPlayerResourceType, path), 1);
    EXPECT_EQ(ReadBytes(path), resource);

    EXPECT_EQ(WritePlayerTemplate(155, kPlayerResourceType, temp.Path() + "other.scr"), 0);
    EXPECT_FALSE(Exists(temp.Path() + "other.scr"));
    EXPECT_EQ(WritePlayerTemplate(kPlayerResourceId, kPlayerResourceType, temp.Path() + "no folder\\x.scr"), 0);
}

}  // namespace
}  // namespace slide::builder
