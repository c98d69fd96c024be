// A build takes photos by what they hold: damaged ones are left out with their reason, a file
// without an extension or with the wrong one is stored in the format it holds, and a turned
// photo is stored upright.
#include <gtest/gtest.h>

#include "builder/app/build_pipeline.h"
#include "imaging/linux_imaging_backend.h"
#include "tests/builder/build_test_util.h"
#include "tests/core/exif_fixtures.h"

namespace slide::builder {
namespace {

using namespace testing_util;

// Runs whole builds on real files with the real imaging and then looks inside the screen saver
// they write. Build makes a request for a 64 x 48 frame and runs it; Records reads the result back
// through the player's own header and record lookup and returns each stored image still encoded.
// The tests check those bytes by format, by pixels or against a fresh encoding, and check the
// skipped list for photos that were left out.
class PhotoContentBuild : public ::testing::Test {
protected:
    BuildResult Build(const std::vector<std::string>& paths) {
        BuildRequest r;
        r.nameText = "Show";
        for (const std::string& p : paths) r.photos.push_back(Entry(p));
        r.frameWidth = 64;
        r.frameHeight = 48;
        // The outer folder comes before the one inside it; the fixture only forms these two paths
        // and does not create them.
        r.foldersToCreate = {product, output};
        r.outputFolder = output;
        r.tempFolder = temp;
        r.waitTimeoutMs = 200;
        RecordingSleeper sleeper;
        BuildPorts ports{imaging, files, player, sleeper, nullptr, nullptr, nullptr};
        BusyFlag busy;
        return RunBuild(r, ports, busy);
    }
    std::vector<std::vector<uint8_t>> Records(const std::string& path) {
        const std::vector<uint8_t> bytes = ReadBytes(path);
        MemoryFile file(bytes);
        PlayerState state;
        // EXPECT, because ASSERT works only in functions that return void. After an unusable
        // header the loop still runs with whatever imageCount the state holds.
        EXPECT_TRUE(ReadHeaderFields(file, state).usable);
        std::vector<std::vector<uint8_t>> records;
        for (int32_t k = 0; k < state.imageCount; ++k) {
            const RecordLocation at = LocateRecord(file, state.effectList.size(), k);
            records.emplace_back(bytes.begin() + ptrdiff_t(at.dataOffset),
                                 bytes.begin() + ptrdiff_t(at.dataOffset + at.byteLength));
        }
        return records;
    }

    TempFolder root;
    std::string photos = root.Sub("photos");
    std::string temp = root.Sub("temp");
    // Members are initialized in the order they are declared, so root must stay above product, and
    // product above output.
    std::string product = (root.Path() / "Velkar ScreenSaver Builder").string() + "/";
    std::string output = product + "Screen Saver/";
    StdFileSystem files;
    LinuxImagingBackend imaging;
    BytesPlayerTemplate player{FakePlayer()};
};

TEST_F(PhotoContentBuild, DamagedPhotosAreLeftOutWithTheirReasonAndTheRestAreStored) {
    const std::string good = WritePhoto(photos + "good.jpg", 80, 50, 1);
    const std::vector<uint8_t> jpeg = ReadBytes(good);
    std::vector<std::string> paths = {good};
    // Cuts at a quarter, at half, and 3 bytes before the end. The last one loses little more than
    // the two-byte end marker of a JPEG, so even a nearly whole file must count as damaged.
    for (const size_t keep : {jpeg.size() / 4, jpeg.size() / 2, jpeg.size() - 3}) {
        const std::string cut = photos + "cut" + std::to_string(keep) + ".jpg";
        WriteBytes(cut, std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + ptrdiff_t(keep)));
        paths.push_back(cut);
    }
    const BuildResult result = Build(paths);
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_EQ(result.recordsWritten, 1);
    ASSERT_EQ(result.skipped.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The index is the photo's place in the request, not among the skipped ones: the good
        // photo is 0, so the cuts are 1, 2 and 3.
        EXPECT_EQ(result.skipped[i].index, i + 1);
        EXPECT_EQ(result.skipped[i].path, paths[i + 1]);
        EXPECT_EQ(result.skipped[i].reason, "it is damaged: the data ends early");
    }
    EXPECT_EQ(Records(result.resultPath).size(), 1u);
}

TEST_F(PhotoContentBuild, AFileWithoutExtensionOrWithTheWrongOneIsStoredInTheFormatItHolds) {
    const std::string jpegNoExtension = photos + "holiday";
    WriteBytes(jpegNoExtension, ReadBytes(WritePhoto(photos + "a.jpg", 80, 50, 2)));
    const std::string pngAsJpg = photos + "scan.jpg";
    WriteBytes(pngAsJpg, ReadBytes(WritePhoto(photos + "b.png", 40, 60, 3)));
    const std::string bmpAsTxt = photos + "paint.txt";
    WriteBytes(bmpAsTxt, ReadBytes(WritePhoto(photos + "c.bmp", 30, 30, 4)));
    const std::string jpegAsJfif = photos + "camera.JFIF";
    WriteBytes(jpegAsJfif, ReadBytes(photos + "a.jpg"));
    const BuildResult result = Build({jpegNoExtension, pngAsJpg, bmpAsTxt, jpegAsJfif});
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    // The streamed text is evaluated only when the check fails, so skipped[0] is not read while
    // the list is empty.
    EXPECT_TRUE(result.skipped.empty()) << result.skipped[0].reason;
    const auto records = Records(result.resultPath);
    ASSERT_EQ(records.size(), 4u);
    const ImageFormat expected[] = {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Bmp, ImageFormat::Jpeg};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(DetectImageFormat(records[i].data(), records[i].size()), expected[i]) << i;
    }

    // A file that holds no picture is skipped for that, and its reason names no file of ours.
    const std::string text = photos + "notes";
    WriteBytes(text, {'h', 'e', 'l', 'l', 'o'});
    // The good photo goes along so that this build still has something to store.
    const BuildResult mixed = Build({text, jpegNoExtension});
    ASSERT_EQ(mixed.skipped.size(), 1u);
    EXPECT_EQ(mixed.skipped[0].reason.find(temp), std::string::npos) << mixed.skipped[0].reason;
    EXPECT_EQ(mixed.skipped[0].reason.find("slidesmith-"), std::string::npos) << mixed.skipped[0].reason;
}

TEST_F(PhotoContentBuild, ATurnedPhotoIsStoredUprightAndPhotosWithoutATagExactlyAsBefore) {
    // A 48 x 64 portrait stored as 64 x 48 landscape pixels and "turn me 90 degrees clockwise".
    const std::string plain = WritePhoto(photos + "plain.png", 64, 48, 5);
    const std::string landscape = WritePhoto(photos + "landscape.jpg", 64, 48, 6);
    const std::string turned = photos + "portrait.jpg";
    // Same pixel data as landscape.jpg; only the orientation tag differs, so a different picture
    // in the third record comes from the tag.
    WriteBytes(turned, exif_fixtures::WithOrientation(ReadBytes(landscape), 6));
    const BuildResult result = Build({plain, landscape, turned});
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    const auto records = Records(result.resultPath);
    ASSERT_EQ(records.size(), 3u);
    // The untagged photos give the frames the plain fitting gives.
    for (size_t i = 0; i < 2; ++i) {
        BgraImage image;
        ASSERT_TRUE(DecodeImageFile(i == 0 ? plain : landscape, image, nullptr));
        FrameBuffer expected(64, 48);
        expected.Clear();
        FitPhotoToFrame({image.pixels.data(), ptrdiff_t(image.Stride()), image.width, image.height}, expected);
        if (i == 0) {
            BgraImage stored;
            ASSERT_TRUE(DecodeImageBytes(records[0].data(), records[0].size(), stored, nullptr));
            for (int32_t y = 0; y < 48; ++y) {
                for (int32_t x = 0; x < 64; ++x) {
                    // PNG is lossless, so the pixels must match exactly. The frame counts its rows
                    // from the opposite end to the decoded image: y = 0 is compared with row 47.
                    // Three of the four bytes of a pixel are compared, leaving out the last.
                    // ASSERT stops at the first wrong pixel instead of reporting up to 3072.
                    ASSERT_TRUE(std::equal(expected.Pixel(x, y), expected.Pixel(x, y) + 3, stored.Row(uint32_t(47 - y)) + 4 * x));
                }
            }
        } else {
            std::vector<uint8_t> again;
            // JPEG loses detail, so decoded pixels would not equal the frame. Encoding the
            // expected frame at the build's quality and comparing bytes avoids a tolerance, but
            // needs the same encoder and quality on both sides.
            ASSERT_TRUE(EncodeJpeg(expected, kBuildQuality, again, nullptr));
            EXPECT_EQ(records[1], again);
        }
    }
    // The turned one fills the middle 36 columns of the 64 x 48 frame (48 x 64 upright fitted
    // to a height of 48): black bands left and right.
    BgraImage upright;
    ASSERT_TRUE(DecodeImageBytes(records[2].data(), records[2].size(), upright, nullptr));
    ASSERT_EQ(upright.width, 64u);
    auto brightness = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = upright.Row(y) + 4 * x;
        return p[0] + p[1] + p[2];
    };
    // The bands are (64 - 36) / 2 = 14 columns wide, 0 to 13 and 50 to 63, so columns 5 and 58 lie
    // well inside them and 32 in the photo. Brightness sums three channels, up to 765; the limit
    // of 30 leaves room for JPEG noise in the black. Left unturned, the photo would fill the frame
    // and have no bands.
    EXPECT_LT(brightness(5, 24), 30);
    EXPECT_LT(brightness(58, 24), 30);
    EXPECT_GT(brightness(32, 24), 100);
}

}  // namespace
}  // namespace slide::builder
