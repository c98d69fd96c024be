// The render's PNG writer: frames compressed on several threads land in their own numbered
// files with their own pixels, are reported in order, and a failed write ends the writing.

#include "player/native/png_frame_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "core/frame_buffer.h"
#include "imaging/png_codec.h"
#include "imaging/rgb_image.h"

namespace slide::native {
namespace {

namespace fs = std::filesystem;

// Frame i: large and noisy for even i, small and flat for odd i, so the threads finish them in
// another order than they were handed over.
FrameBuffer NumberedFrame(uint32_t i) {
    const bool large = i % 2 == 0;
    FrameBuffer frame(large ? 640 : 16, large ? 480 : 9);
    uint32_t s = i + 1;
    for (size_t b = 0; b < frame.ByteSize(); ++b) {
        s = s * 1103515245u + 12345u;
        frame.Data()[b] = large ? static_cast<uint8_t>(s >> 23) : static_cast<uint8_t>(i);
    }
    return frame;
}

bool FileHoldsFrame(const std::string& path, const FrameBuffer& expected) {
    RgbImage image;
    FrameBuffer frame;
    if (!ReadPngFile(path, image, nullptr) || !ImageToFrame(image, frame)) return false;
    return frame.Width() == expected.Width() && frame.Height() == expected.Height() &&
           std::equal(frame.Data(), frame.Data() + frame.ByteSize(), expected.Data());
}

class PngFrameWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(TEST_WORK_DIR) / "png_frame_writer" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    fs::path dir_;
};

TEST_F(PngFrameWriterTest, FramesKeepTheirNumbersPixelsAndOrderOnEveryThreadCount) {
    for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::vector<uint32_t> reported;
        std::mutex mutex;
        PngFrameWriter writer(dir_, threads, [&](uint32_t index, const std::string& path, uint32_t stamp) {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_TRUE(fs::exists(path)) << path;
            EXPECT_EQ(stamp, 1000 + index);
            reported.push_back(index);
        });
        for (uint32_t i = 0; i < 24; ++i) {
            FrameBuffer frame = NumberedFrame(i);
            writer.Write(frame, 1000 + i);
            frame.Clear();  // the writer holds its own copy
        }
        ASSERT_TRUE(writer.Finish()) << writer.Error();
        EXPECT_EQ(writer.Written(), 24u);
        ASSERT_EQ(reported.size(), 24u);
        for (uint32_t i = 0; i < 24; ++i) {
            EXPECT_EQ(reported[i], i);
            EXPECT_TRUE(FileHoldsFrame(writer.PathOf(i), NumberedFrame(i))) << writer.PathOf(i);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 24);
    }
}

TEST_F(PngFrameWriterTest, AFailedWriteEndsTheWritingAtThatFrame) {
    fs::create_directories(dir_ / "frame_00005.png");  // a folder where frame 5 goes
    std::vector<uint32_t> reported;
    PngFrameWriter writer(dir_, 8, [&](uint32_t index, const std::string&, uint32_t) { reported.push_back(index); });
    for (uint32_t i = 0; i < 30; ++i) writer.Write(NumberedFrame(i));
    EXPECT_FALSE(writer.Finish());
    EXPECT_TRUE(writer.Failed());
    EXPECT_NE(writer.Error().find("frame_00005.png"), std::string::npos) << writer.Error();
    EXPECT_EQ(writer.Written(), 5u);
    EXPECT_EQ(reported, (std::vector<uint32_t>{0, 1, 2, 3, 4}));  // only frames on the disk are reported
    for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(FileHoldsFrame(writer.PathOf(i), NumberedFrame(i))) << i;
    for (uint32_t i = 6; i < 30; ++i) EXPECT_FALSE(fs::exists(writer.PathOf(i))) << i;
}

TEST(PngFrameWriter, FramesInFlightAreBoundedByThreadsAndMemory) {
    constexpr size_t kFullHd = 1920 * 1080 * 3;
    EXPECT_EQ(PngFrameWriter::FramesInFlight(8, kFullHd), 16u);
    EXPECT_EQ(PngFrameWriter::FramesInFlight(1, kFullHd), 2u);
    EXPECT_EQ(PngFrameWriter::FramesInFlight(64, kFullHd), (size_t{512} << 20) / kFullHd);  // 86
    EXPECT_EQ(PngFrameWriter::FramesInFlight(8, size_t{16384} * 8192 * 3), 1u);
}

}  // namespace
}  // namespace slide::native
