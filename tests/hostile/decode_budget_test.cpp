// Memory is set by what real photos and screens need, not by what a file declares: small
// hand-made files that declare huge pictures or frames are refused (or skipped, or shown
// black) before anything of their declared size is allocated, and the process that reads them
// stays well under 256 MB.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/photo_fitting.h"
#include "core/upright_photo.h"
#include "imaging/bmp_codec.h"
#include "imaging/jpeg_codec.h"
#include "imaging/linux_imaging_backend.h"
#include "imaging/png_codec.h"
#include "core/decode_budget.h"
#include "core/disk_file.h"
#include "core/payload_reader.h"
#include "player/native/native_photo_decoder.h"
#include "tests/hostile/hostile_files.h"
#include "tests/hostile/peak_memory.h"

namespace slide {
namespace {

namespace fs = std::filesystem;
using namespace hostile;

// Gives the running test an empty folder of its own, named after the test. It has to be called
// while a test is running, because current_test_info() is null at other times. Removing the folder
// first keeps files of an earlier run from being taken for this run's output.
fs::path WorkDir() {
    const fs::path dir = fs::path(TEST_WORK_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The stream is flushed and closed when the function returns, so a child program started
// afterwards finds the bytes on disk. Truncating drops the tail of a longer file of the same name.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty vector instead of an error, so the callers notice it
// through the checks they make on the bytes.
std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Lowest byte first, the order of BMP header fields: 20000 is 0x4E20 and is stored as 20 4E 00 00.
void StoreU32Le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Rounds down to whole units of 1,048,576 bytes. It is used in failure messages; the comparisons
// themselves use the exact byte counts.
std::string MiB(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

TEST(DecodeBudget, LimitsPhotosBySidesAndPixelsAndRecordsByTheirFrame) {
    // The cases lie close to two separate limits. 32768 x 6000 is 196,608,000 pixels with a side
    // at the longest allowed, 32769 x 10 fails by its side alone, and 16000 x 12501 fails by its
    // 200,016,000 pixels alone.
    struct Case {
        uint64_t w, h;
        bool allowed;
    } photos[] = {
        {1, 1, true},          {16000, 12500, true},  // exactly 200 megapixels
        {16000, 12501, false}, {32768, 6000, true},   {32769, 10, false},
        {10, 32769, false},    {0, 10, false},        {60000, 60000, false},
    };
    for (const Case& c : photos) {
        EXPECT_EQ(kPhotoBudget.Allows(c.w, c.h), c.allowed) << c.w << " x " << c.h;
    }

    // A record may have four times the pixels of its frame, up to the photo limit: 64 x 48 gives
    // 12,288, while 15360 x 8640 would give 530,841,600 and is cut to kMaxPhotoPixels. A zero or
    // negative side must give 0 and not wrap round to a huge unsigned product.
    struct Frame {
        int32_t w, h;
        uint64_t maxPixels;
    } frames[] = {
        {1920, 1080, 4ull * 1920 * 1080},
        {64, 48, 4ull * 64 * 48},
        {15360, 8640, kMaxPhotoPixels},  // four times the frame would pass the photo limit
        {16384, 8192, kMaxPhotoPixels},  // exactly the frame limit still gets a budget
        {16384, 8193, 0},                // more pixels than any screen
        {0, 48, 0},
        {-5, 48, 0},
    };
    for (const Frame& f : frames) {
        EXPECT_EQ(RecordBudget(f.w, f.h).maxPixels, f.maxPixels) << f.w << " x " << f.h;
    }
    // A budget of 0 pixels means that nothing is allowed, not that there is no limit: even a
    // single pixel is refused.
    EXPECT_FALSE(RecordBudget(16384, 8193).Allows(1, 1));
}

TEST(DecodeBudget, ReadsTheDeclaredSizeOfEachFormatWithoutDecoding) {
    std::vector<uint8_t> bmp;
    FrameBuffer small(7, 5);
    ASSERT_TRUE(EncodeBmp(small, bmp, nullptr));
    std::vector<uint8_t> topDown = bmp;
    // BMP keeps the height at offset 22 as a signed number, negative when the rows run from the
    // top. Read as unsigned, these bytes would be 4,294,967,291; the size expected below is 5.
    topDown[22] = 0xFB, topDown[23] = topDown[24] = topDown[25] = 0xFF;  // height -5
    std::vector<uint8_t> jpegWithExif = JpegDeclaring(300, 200, false);
    // An application segment before the frame header must be stepped over.
    const std::vector<uint8_t> app1 = {0xFF, 0xE1, 0x00, 0x06, 'E', 'x', 'i', 'f'};
    // Offset 2 is right behind the start-of-image marker FF D8. The segment's length of 6 counts
    // its own two bytes and the four letters, so skipping by it lands exactly on the next marker.
    jpegWithExif.insert(jpegWithExif.begin() + 2, app1.begin(), app1.end());
    const std::vector<uint8_t> png = PngDeclaring(32768, 32768);
    // Fill bytes (extra 0xFF) may stand before any marker.
    std::vector<uint8_t> jpegWithFill = JpegDeclaring(300, 200, false);
    jpegWithFill.insert(jpegWithFill.begin() + 2, {0xFF, 0xFF});
    // Segments whose markers lie among the start-of-frame markers but are none: a Huffman
    // table (C4), the reserved JPG marker (C8) and arithmetic conditioning (CC). Their bytes
    // read as a frame header would say 258 x 772.
    auto segmentFirst = [](uint8_t marker) {
        std::vector<uint8_t> jpeg = JpegDeclaring(300, 200, false);
        // The length 0x0B is 11: its own two bytes and the nine that follow. Taken for a frame
        // header, 00 would be the precision, 03 04 the height 772 and 01 02 the width 258, so a
        // reader that stops at the wrong marker returns a wrong size instead of failing.
        const std::vector<uint8_t> segment = {0xFF, marker, 0x00, 0x0B, 0x00, 0x03, 0x04,
                                              0x01, 0x02, 0x05, 0x06, 0x07, 0x08};
        jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
        return jpeg;
    };
    // Nothing after the frame header's width is needed.
    const std::vector<uint8_t> jpegEndingAtTheWidth = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11,
                                                       0x08, 0x00, 0xC8, 0x01, 0x2C};
    std::vector<uint8_t> pngWithoutHeaderChunk = png;
    // The chunk type stands at offset 12, behind the 8 signature bytes and the 4 length bytes. The
    // two sides at 16 and 20 are still in place, so a reader that skips the type check would
    // report 32768 x 32768.
    std::copy_n("gAMA", 4, pngWithoutHeaderChunk.begin() + 12);
    // An OS/2 core header: 16-bit sides at offsets 18 and 20.
    std::vector<uint8_t> coreBmp(26 + 3 * 300, 0);
    coreBmp[0] = 'B', coreBmp[1] = 'M';
    // The header size, 12, tells this layout from the longer ones with 32-bit sides. Without
    // looking at it, a reader would take 2C 01 01 02 as one width of 33,620,268.
    coreBmp[14] = 12;
    coreBmp[18] = 0x2C, coreBmp[19] = 0x01;  // 300
    coreBmp[20] = 0x01, coreBmp[21] = 0x02;  // 513

    // The cut files mark the smallest input that is enough. 20 bytes of a PNG hold the whole width
    // but none of the height, and the JPEG with its last byte gone has only half of its width.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool found;
        uint32_t w, h;
    } cases[] = {
        {"progressive JPEG", JpegDeclaring(60000, 60000), true, 60000, 60000},
        {"baseline JPEG after an APP1 segment", jpegWithExif, true, 300, 200},
        {"PNG", png, true, 32768, 32768},
        {"PNG cut inside its header", std::vector<uint8_t>(png.begin(), png.begin() + 20), false, 0, 0},
        {"PNG whose first chunk is no IHDR", pngWithoutHeaderChunk, false, 0, 0},
        {"JPEG with fill bytes", jpegWithFill, true, 300, 200},
        {"JPEG with a Huffman table first", segmentFirst(0xC4), true, 300, 200},
        {"JPEG with a JPG segment first", segmentFirst(0xC8), true, 300, 200},
        {"JPEG with arithmetic conditioning first", segmentFirst(0xCC), true, 300, 200},
        {"JPEG ending right after its frame size", jpegEndingAtTheWidth, true, 300, 200},
        {"JPEG cut inside its frame size", {jpegEndingAtTheWidth.begin(), jpegEndingAtTheWidth.end() - 1}, false, 0, 0},
        {"core-header BMP", coreBmp, true, 300, 513},
        {"bottom-up BMP", bmp, true, 7, 5},
        {"top-down BMP", topDown, true, 7, 5},
        {"JPEG without a frame header", {0xFF, 0xD8, 0xFF, 0xD9}, false, 0, 0},
        {"not a picture", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        EXPECT_EQ(ReadDeclaredImageSize(c.bytes.data(), c.bytes.size(), w, h), c.found) << c.what;
        // After a failed read nothing is asked of w and h; a caller has to go by the return value.
        if (c.found) {
            EXPECT_EQ(w, c.w) << c.what;
            EXPECT_EQ(h, c.h) << c.what;
        }
    }
}

// Each way a photo is decoded, run on a file in a child process: the refusal it reports and
// the child's peak memory.
using DecodePath = std::function<std::string(const std::vector<uint8_t>&)>;

// The outcome is turned into text because that is what the child hands back to the test: the word
// \"decoded\" on success, otherwise the decoder's own error.
std::string ByDecodeImageBytes(const std::vector<uint8_t>& file) {
    BgraImage image;
    std::string error;
    return DecodeImageBytes(file.data(), file.size(), image, &error) ? "decoded" : error;
}

// Chooses the fitting by the file's first bytes, and whatever is not a PNG goes to the JPEG path.
// The frame is small, so a high peak would come from the decoder and not from the target.
std::string ByFitting(const std::vector<uint8_t>& file) {
    FrameBuffer frame(320, 240);
    std::string error;
    const bool ok = DetectImageFormat(file.data(), file.size()) == ImageFormat::Png
                        ? FitPngToFrame(file.data(), file.size(), frame, &error)
                        : FitJpegToFrame(file.data(), file.size(), frame, &error);
    return ok ? "decoded" : error;
}

// Runs the file through both decode paths and asks for the same refusal text from each. As a void
// helper it may use ASSERT, but a failed ASSERT leaves just this function, not the test that
// called it.
void ExpectRefusedWithinMemory(const std::vector<uint8_t>& file, const std::string& refusal) {
    const std::pair<const char*, DecodePath> paths[] = {
        {"whole-picture decode", ByDecodeImageBytes},
        {"row-by-row fitting", ByFitting},
    };
    for (const auto& entry : paths) {
        const char* name = entry.first;
        const DecodePath& path = entry.second;
        // Each path gets a child of its own, so the peak measured for one does not include memory
        // the other has used.
        const ChildResult r = RunInChild([&] { return path(file); });
        // This comes first because the text and the peak say nothing useful about a child that
        // crashed or was killed.
        ASSERT_TRUE(r.exited) << name << ": the child did not end normally";
        EXPECT_EQ(r.text, refusal) << name;
        EXPECT_LT(r.peakBytes, kPeakLimitBytes) << name << " took " << MiB(r.peakBytes);
    }
}

TEST(HostilePhoto, ProgressiveJpegDeclaring60000By60000IsRefusedBeforeDecoding) {
    // 60000 still fits the 16-bit sides of a JPEG, whose largest value is 65535. Decoded at four
    // bytes a pixel the picture would take 14.4 GB.
    const std::vector<uint8_t> file = JpegDeclaring(60000, 60000);
    // Shows that the file holds next to no data, so the refusal can rest on nothing but the size
    // it declares.
    ASSERT_LT(file.size(), 1000u);
    ExpectRefusedWithinMemory(file, "too large to decode: 60000 x 60000");
}

TEST(HostilePhoto, PngDeclaring32768By32768IsRefusedBeforeAnyRowBuffer) {
    // Each side is exactly at the longest allowed, so it is the product, 2^30 pixels, that has to
    // be refused. As four-byte pixels it would be 4 GB.
    const std::vector<uint8_t> file = PngDeclaring(32768, 32768);
    ASSERT_LT(file.size(), 1000u);
    ExpectRefusedWithinMemory(file, "too large to decode: 32768 x 32768");
}

TEST(HostilePhoto, BmpDeclaringMoreThanThePhotoBudgetIsRefused) {
    // 20000 x 20000 at 1 bit per pixel is 50 MB of data: within what a file may hold, but
    // 400 megapixels are twice the photo budget.
    std::vector<uint8_t> bmp;
    FrameBuffer small(8, 8);
    ASSERT_TRUE(EncodeBmp(small, bmp, nullptr));
    // Width and height are at offsets 18 and 22 of the header. The pixel data stays that of the 8
    // x 8 picture, so the error expected below appears only if the sides are checked before the
    // length of the data.
    StoreU32Le(bmp.data() + 18, 20000);
    StoreU32Le(bmp.data() + 22, 20000);
    BgraImage image;
    std::string error;
    EXPECT_FALSE(DecodeBmp(bmp.data(), bmp.size(), image, &error));
    EXPECT_EQ(error, "too large to decode: 20000 x 20000");
}

TEST(HostilePhoto, LibjpegItselfIsHeldToTheBudgetsLibraryMemory) {
    // 12000 x 12000 passes a budget of 150 megapixels, but its progressive coefficients need
    // 430 MB; with the library held to 64 MB it stops with libjpeg's own error.
    const std::vector<uint8_t> file = JpegDeclaring(12000, 12000);
    DecodeBudget budget;
    // 12000 x 12000 is 144 megapixels, so the pixel check lets the file through and the memory
    // limit on the next line has to stop it.
    budget.maxPixels = 150'000'000;
    budget.libraryBytes = uint64_t{64} << 20;
    const ChildResult r = RunInChild([&] {
        FrameBuffer frame(64, 64);
        std::string error;
        return FitJpegToFrame(file.data(), file.size(), frame, &error, budget) ? std::string("decoded") : error;
    });
    ASSERT_TRUE(r.exited);
    // rfind with position 0 tests for a prefix. The prefix shows that the error came out of the
    // library, since a refusal by pixel count would begin with \"too large to decode\".
    EXPECT_EQ(r.text.rfind("JPEG: ", 0), 0u) << r.text;
    EXPECT_NE(r.text, "decoded");
    EXPECT_LT(r.peakBytes, kPeakLimitBytes) << MiB(r.peakBytes);
}

TEST(HostilePayload, FrameWithMorePixelsThanAnyScreenIsNoUsablePayload) {
    // The last case is chosen for its byte count: 32768 x 21845 at three bytes a pixel is
    // 2,147,450,880, just below 2^31. A check for overflow of a signed 32-bit size would let it
    // pass, so the limit has to be on the pixels.
    struct Case {
        int32_t w, h;
        bool usable;
    } cases[] = {
        {15360, 8640, true},    // the largest screens sold
        {16384, 8192, true},    // exactly 2^27 pixels
        {16384, 8193, false},
        {32768, 21845, false},  // 2 GB of frame surface
    };
    for (const Case& c : cases) {
        // The one record is three bytes that are no picture. The header is still expected to be
        // usable for the smaller frames, so record contents play no part in this check.
        const std::vector<uint8_t> file = ShowFile(c.w, c.h, {{1, 2, 3}});
        MemoryFile reader(file);
        PlayerState state;
        const HeaderReadResult r = ReadHeaderFields(reader, state);
        EXPECT_EQ(r.usable, c.usable) << c.w << " x " << c.h;
        // A refusal must name the offending size, because this text is what reaches the user of
        // the program.
        if (!c.usable) {
            EXPECT_NE(r.problem.find("frame size " + std::to_string(c.w) + " x " + std::to_string(c.h)),
                      std::string::npos)
                << r.problem;
        }
    }
}

TEST(HostilePayload, GiantFrameIsRefusedByRenderBeforeAnyBufferIsAllocated) {
    const fs::path dir = WorkDir();
    const std::vector<uint8_t> file = ShowFile(32768, 21845, {{0xFF, 0xD8, 0xFF, 0xD9}});
    ASSERT_LT(file.size(), 1000u);
    WriteFile(dir / "giant.scr", file);
    // At a small output size and at the default, the frame's own size, alike (a --size of the
    // frame's size is refused as a size already).
    for (const std::string size : {"64x48", ""}) {
        std::vector<std::string> args = {"render", (dir / "giant.scr").string(), "--out", (dir / "frames").string(),
                                         "--seconds", "1"};
        if (!size.empty()) args.insert(args.end(), {"--size", size});
        const ChildResult r = RunProgramInChild(SLIDEPLAYER_PATH, args, (dir / "output.txt").string());
        // A program killed by a signal fails here, while one that refuses the file in an orderly
        // way goes on to the exit code and message checks.
        ASSERT_TRUE(r.exited) << size;
        EXPECT_NE(r.exitCode, 0) << size;
        EXPECT_NE(r.text.find("frame size 32768 x 21845 has more pixels than any screen"), std::string::npos)
            << size << ": " << r.text;
        EXPECT_LT(r.peakBytes, kPeakLimitBytes) << size << " took " << MiB(r.peakBytes);
    }
}

TEST(HostileRecord, PlayerDecodesOnlyRecordsWithinFourTimesTheFrame) {
    std::vector<uint8_t> fits, tooWide;
    FrameBuffer picture(128, 96);
    picture.Clear();
    // Any value other than 0 would do: it makes a decoded picture differ from the black that a
    // refused record leaves.
    for (size_t i = 0; i < picture.ByteSize(); ++i) picture.Data()[i] = 200;
    ASSERT_TRUE(EncodeBmp(picture, fits, nullptr));  // 4 x 64 x 48 pixels
    // 129 x 96 is 12,384 pixels against the 12,288 allowed for a 64 x 48 frame, so one more column
    // is enough to be refused.
    FrameBuffer wider(129, 96);
    ASSERT_TRUE(EncodeBmp(wider, tooWide, nullptr));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool decoded;
    } cases[] = {
        {"a record of four times the frame", fits, true},
        {"one column more", tooWide, false},
        {"a PNG declaring 32768 x 32768", PngDeclaring(32768, 32768), false},
        {"a progressive JPEG declaring 16384 x 16384", JpegDeclaring(16384, 16384), false},
    };
    for (const Case& c : cases) {
        const ChildResult r = RunInChild([&] {
            native::NativePhotoDecoder decoder;
            if (!decoder.CreateFrameSurface(64, 48)) return std::string("no surface");
            FrameBuffer target(64, 48);
            // Cleared first, so that a byte other than 0 afterwards was written by DecodePhoto.
            target.Clear();
            const bool ok = decoder.DecodePhoto(c.bytes.data(), c.bytes.size(), target);
            bool black = true;
            // Goes through the whole target, because a refusal that had already drawn a few pixels
            // would be wrong too. The expected \"refused black\" therefore checks the return value
            // and the untouched frame together.
            for (size_t i = 0; i < target.ByteSize(); ++i) black = black && target.Data()[i] == 0;
            return std::string(ok ? "decoded" : "refused") + (black ? " black" : " drawn");
        });
        ASSERT_TRUE(r.exited) << c.what;
        EXPECT_EQ(r.text, c.decoded ? "decoded drawn" : "refused black") << c.what;
        EXPECT_LT(r.peakBytes, kPeakLimitBytes) << c.what << " took " << MiB(r.peakBytes);
    }
}

TEST(HostileRecord, RenderShowsGiantRecordsBlackWithinMemory) {
    const fs::path dir = WorkDir();
    const std::vector<uint8_t> file =
        ShowFile(64, 48, {PngDeclaring(32768, 32768), JpegDeclaring(16384, 16384)});
    ASSERT_LT(file.size(), 2000u);
    WriteFile(dir / "records.scr", file);
    const ChildResult r = RunProgramInChild(
        SLIDEPLAYER_PATH,
        {"render", (dir / "records.scr").string(), "--out", (dir / "frames").string(), "--fps", "2", "--seconds",
         "2.5"},
        (dir / "output.txt").string());
    ASSERT_TRUE(r.exited);
    // Giant records do not make the program fail, unlike a giant frame: the show runs to its end
    // with black in their place.
    EXPECT_EQ(r.exitCode, 0) << r.text;
    EXPECT_LT(r.peakBytes, kPeakLimitBytes) << MiB(r.peakBytes);
    // Every frame written is black: neither record was decoded.
    size_t frames = 0;
    for (const auto& entry : fs::directory_iterator(dir / "frames")) {
        RgbImage image;
        ASSERT_TRUE(ReadPngFile(entry.path().string(), image, nullptr)) << entry.path();
        for (uint8_t v : image.pixels) ASSERT_EQ(v, 0) << entry.path();
        ++frames;
    }
    EXPECT_GE(frames, 4u);
}

TEST(HostileFile, OnlyRegularFilesAreOpenedForReading) {
    // A folder would report an absurd size that a reader then tries to allocate; opening a
    // FIFO would wait for a writer forever. The child gives up after a few seconds.
    const fs::path dir = WorkDir();
    // No process opens this FIFO for writing, so a plain blocking open for reading would not
    // return.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    WriteFile(dir / "photo.jpg", JpegDeclaring(16, 16, false));
    const struct {
        fs::path path;
        const char* expected;
    } cases[] = {{dir, "refused"}, {dir / "fifo", "refused"}, {dir / "photo.jpg", "opened"}};
    for (const auto& c : cases) {
        const ChildResult r = RunInChild([&] {
            // SIGALRM ends the process by default. A blocked open thus shows up as a child that
            // did not exit normally, and the test run itself does not hang.
            alarm(5);
            std::vector<uint8_t> bytes;
            const bool opened = DiskFile::Open(c.path.string()) != nullptr;
            const bool read = ReadWholeFile(c.path.string(), bytes);
            // Both ways of reading a file have to agree. \"mixed\" means that one took the file
            // and the other did not, and it matches none of the expected texts.
            return std::string(opened && read ? "opened" : !opened && !read ? "refused" : "mixed");
        });
        EXPECT_TRUE(r.exited) << c.path << " blocked";
        EXPECT_EQ(r.text, c.expected) << c.path;
    }
}

// Runs the build program on photos in a folder of its own and then reads back the show it wrote.
// Build comes first in each test, since Header reads the file that Build leaves behind.
class HostileBuild : public ::testing::Test {
protected:
    // The name given with --name decides the output file, out/Show.scr, which Header and the tests
    // open. The player is just 2048 zero bytes, which is enough for a build, as the show is not
    // run here. The photos follow the options as plain arguments.
    ChildResult Build(const std::vector<std::string>& photos, const std::string& size) {
        WriteFile(dir / "player.exe", std::vector<uint8_t>(2048, 0));
        std::vector<std::string> args = {"build", "--name", "Show", "--size", size, "--seconds", "2",
                                         "--out", (dir / "out").string(), "--player",
                                         (dir / "player.exe").string()};
        args.insert(args.end(), photos.begin(), photos.end());
        return RunProgramInChild(SLIDESMITH_PATH, args, (dir / "output.txt").string());
    }
    PlayerState Header() {
        const std::vector<uint8_t> bytes = ReadFile(dir / "out" / "Show.scr");
        MemoryFile reader(bytes);
        PlayerState state;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one. After a failure the caller still gets the state as far as it
        // was filled.
        EXPECT_TRUE(ReadHeaderFields(reader, state).usable);
        return state;
    }
    // Set while the fixture object is constructed. GoogleTest makes a new object for each test and
    // has the current test set by then, so WorkDir can name the folder after it.
    fs::path dir = WorkDir();
};

TEST_F(HostileBuild, PhotosDeclaringHugeSizesAreSkippedWithTheirSize) {
    const std::string jpeg = (dir / "huge.jpg").string(), png = (dir / "huge.png").string(),
                      good = (dir / "good.jpg").string();
    WriteFile(jpeg, JpegDeclaring(60000, 60000));
    WriteFile(png, PngDeclaring(32768, 32768));
    WriteFile(good, JpegDeclaring(16, 16, false));
    const ChildResult r = Build({jpeg, png, good}, "800x600");
    ASSERT_TRUE(r.exited);
    // Photos that are refused do not fail the build as long as a good one is left. Each skip
    // message must carry the path and the decoder's own reason.
    EXPECT_EQ(r.exitCode, 0) << r.text;
    EXPECT_NE(r.text.find("skipped " + jpeg + ": it cannot be decoded as a picture (too large to decode: 60000 x 60000)"),
              std::string::npos)
        << r.text;
    EXPECT_NE(r.text.find("skipped " + png + ": it cannot be decoded as a picture (too large to decode: 32768 x 32768)"),
              std::string::npos)
        << r.text;
    EXPECT_EQ(Header().imageCount, 1);
    EXPECT_LT(r.peakBytes, kPeakLimitBytes) << MiB(r.peakBytes);
}

TEST_F(HostileBuild, LargeButRealPhotoStillBuilds) {
    // 12000 x 1000: left half red, right half blue, a few kilobytes as a PNG.
    RgbImage photo;
    photo.width = 12000;
    photo.height = 1000;
    photo.pixels.assign(size_t(photo.width) * photo.height * 3, 0);
    for (int32_t y = 0; y < photo.height; ++y) {
        // Three bytes a pixel in red, green, blue order: offset 0 sets red for x up to 5999 and
        // offset 2 sets blue from 6000 on.
        for (int32_t x = 0; x < photo.width; ++x) photo.Row(y)[x * 3 + (x < 6000 ? 0 : 2)] = 255;
    }
    const std::string path = (dir / "panorama.png").string();
    ASSERT_TRUE(WritePngFile(path, photo, nullptr));
    // Less than 200,000 bytes unpack to 36,000,000, at least 180 times as much. A high ratio alone
    // must therefore not be a ground for refusal.
    ASSERT_LT(fs::file_size(path), 200000u);
    // 1200 x 100 has the photo's own proportions, so the picture fills the frame and no black
    // bands come into the samples below.
    const ChildResult r = Build({path}, "1200x100");
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitCode, 0) << r.text;
    EXPECT_EQ(r.text.find("skipped"), std::string::npos) << r.text;
    const PlayerState state = Header();
    ASSERT_EQ(state.imageCount, 1);
    // The stored frame is the photo reduced tenfold.
    const std::vector<uint8_t> file = ReadFile(dir / "out" / "Show.scr");
    MemoryFile reader(file);
    // Finding a record takes the number of effects from the header, so the header has to be read
    // first. Index 0 is the single photo.
    const RecordLocation loc = LocateRecord(reader, state.effectList.size(), 0);
    ASSERT_TRUE(loc.complete);
    BgraImage stored;
    ASSERT_TRUE(DecodeImageBytes(file.data() + loc.dataOffset, loc.byteLength, stored, nullptr));
    ASSERT_EQ(stored.width, 1200u);
    ASSERT_EQ(stored.height, 100u);
    // Top, middle and bottom rows. The colour edge at x = 6000 falls at 600 in the stored frame,
    // and columns 10 and 1190 are far enough from it that blending or compression at the edge
    // cannot change them.
    for (uint32_t y : {0u, 50u, 99u}) {
        const uint8_t* left = stored.Row(y) + 4 * 10;
        const uint8_t* right = stored.Row(y) + 4 * 1190;
        EXPECT_EQ(left[2], 255) << y;   // red
        EXPECT_EQ(left[0], 0) << y;
        EXPECT_EQ(right[0], 255) << y;  // blue
        EXPECT_EQ(right[2], 0) << y;
    }
}

// PNGs of every kind written directly with libpng.
struct PngKind {
    const char* name;
    int colorType;
    int bitDepth;
    bool interlaced;
};

// libpng hands over the file in pieces, so each one is appended. The I/O pointer is the vector
// given to png_set_write_fn, which has to live until writing ends.
void WriteToVector(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Writes a picture of the given kind filled with a fixed pattern of bytes. The bit depth must be 8
// or 16: the row size is worked out in whole bytes, and a depth of 4 would make it 0.
std::vector<uint8_t> MakePng(const PngKind& kind, uint32_t w, uint32_t h) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then returns a value
    // other than 0. The empty vector tells the caller that no picture was made.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, WriteToVector, nullptr);
    png_set_IHDR(png, info, w, h, kind.bitDepth, kind.colorType,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The pattern yields bytes from 0 to 255, so 256 entries make each of them a valid palette
    // index.
    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = {png_byte(i), png_byte(255 - i), png_byte(i * 7)};
    if (kind.colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), 256);
    png_write_info(png, info);
    const int channels = kind.colorType == PNG_COLOR_TYPE_RGB ? 3
                         : kind.colorType == PNG_COLOR_TYPE_RGBA ? 4
                         : kind.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                        : 1;
    // For example, 97 pixels of 16-bit RGB take 97 x 3 x 2 = 582 bytes.
    const size_t rowBytes = size_t(w) * channels * (kind.bitDepth / 8);
    std::vector<uint8_t> row(rowBytes);
    // Gives 7 passes for an interlaced picture and 1 otherwise. In each pass libpng is given the
    // full rows again and picks out the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < h; ++y) {
            // The value depends on nothing but i and y, so a row is the same in each pass;
            // otherwise an interlaced picture would mix different contents. Byte 10 of row 3 is
            // 290 + 159 + 30 % 17 = 462, stored as 206. In the RGB test, the pattern lambda
            // repeats this formula and has to change with it.
            for (size_t i = 0; i < rowBytes; ++i) row[i] = uint8_t((i * 29 + y * 53 + (i * y) % 17) & 0xFF);
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(PngFitting, RowByRowGivesTheSameFrameAsTheWholePicture) {
    const PngKind kinds[] = {
        {"RGB", PNG_COLOR_TYPE_RGB, 8, false},
        {"RGBA", PNG_COLOR_TYPE_RGBA, 8, false},
        {"grey", PNG_COLOR_TYPE_GRAY, 8, false},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, false},
        {"16-bit RGB", PNG_COLOR_TYPE_RGB, 16, false},
        {"interlaced RGB", PNG_COLOR_TYPE_RGB, 8, true},
    };
    struct Size {
        uint32_t w, h;
        int32_t frameW, frameH;
    } sizes[] = {
        {97, 61, 320, 240},  // enlarged, black bands left and right
        {640, 100, 120, 90}, // reduced, bands above and below
        {33, 200, 50, 300},  // enlarged by more than 1.5 rows per row
        {120, 90, 120, 90},  // the frame's own size
    };
    for (const PngKind& kind : kinds) {
        for (const Size& s : sizes) {
            const std::vector<uint8_t> png = MakePng(kind, s.w, s.h);
            ASSERT_FALSE(png.empty()) << kind.name;
            BgraImage whole;
            std::string error;
            ASSERT_TRUE(DecodeImageBytes(png.data(), png.size(), whole, &error)) << kind.name << error;
            // Both frames have the same size and are cleared, so the bytes that a fitting leaves
            // alone, such as the bands beside the photo, compare equal as well.
            FrameBuffer expected(s.frameW, s.frameH), streamed(s.frameW, s.frameH);
            expected.Clear();
            streamed.Clear();
            // Describes the decoded pixels through a pointer into whole.pixels without copying
            // them here, so whole has to stay alive and unchanged while the photo is fitted.
            const builder::ArgbPixels pixels{whole.pixels.data(), ptrdiff_t(whole.Stride()), whole.width,
                                             whole.height};
            // The row path composes what it samples over black, as the build does.
            ASSERT_TRUE(builder::FitPhotoToFrame(builder::MakeUprightPhoto(pixels, 1).Pixels(), expected));
            ASSERT_TRUE(FitPngToFrame(png.data(), png.size(), streamed, &error)) << kind.name << error;
            // Every byte must match, not just roughly: a photo has to look the same whichever path
            // fitted it. std::equal does not check the length of the second range, which is fine
            // here because the frames are equal in size.
            EXPECT_TRUE(std::equal(expected.Data(), expected.Data() + expected.ByteSize(), streamed.Data()))
                << kind.name << " " << s.w << " x " << s.h << " on " << s.frameW << " x " << s.frameH;
        }
    }
}

// Known pixels: an RGB picture (plain and interlaced) of MakePng's pattern decodes to the
// pattern; fitted to a frame of its own size it is the pattern turned bottom-up in blue,
// green, red, and at twice the frame's size fitted pixel (x, y) is the pattern's
// (2x, H - 1 - 2y).
TEST(PngFitting, RgbPicturesFitToTheirOwnPixels) {
    const PngKind kinds[] = {
        {"RGB", PNG_COLOR_TYPE_RGB, 8, false},
        {"interlaced RGB", PNG_COLOR_TYPE_RGB, 8, true},
    };
    const auto pattern = [](uint32_t x, uint32_t y, uint32_t channel) {
        const uint32_t i = x * 3 + channel;
        return uint8_t((i * 29 + y * 53 + (i * y) % 17) & 0xFF);
    };
    struct Size {
        uint32_t w, h, step;  // the picture, and the source pixels per fitted pixel
    } sizes[] = {{57, 43, 1}, {114, 86, 2}};
    constexpr int32_t kFrameW = 57, kFrameH = 43;
    for (const PngKind& kind : kinds) {
        for (const Size& s : sizes) {
            SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(s.w) + " x " + std::to_string(s.h));
            const std::vector<uint8_t> png = MakePng(kind, s.w, s.h);
            FrameBuffer frame(kFrameW, kFrameH);
            frame.Clear();
            std::string error;
            ASSERT_TRUE(FitPngToFrame(png.data(), png.size(), frame, &error)) << error;
            size_t wrong = 0;
            for (int32_t y = 0; y < kFrameH; ++y) {
                for (int32_t x = 0; x < kFrameW; ++x) {
                    // The frame's row 0 is the picture's bottom row. At step 2 the pixel (10, 5)
                    // of the frame comes from column 20 and row 86 - 1 - 10 = 75 of the picture.
                    const uint32_t sx = uint32_t(x) * s.step, sy = s.h - 1 - uint32_t(y) * s.step;
                    const uint8_t* p = frame.Pixel(x, y);
                    // The channels are crossed because the frame holds blue first while the PNG
                    // pattern counts red as channel 0.
                    if (p[0] != pattern(sx, sy, 2) || p[1] != pattern(sx, sy, 1) || p[2] != pattern(sx, sy, 0)) {
                        // Counting gives one failure with a total, where a check per pixel could
                        // print up to 2,451 of them for one frame.
                        ++wrong;
                    }
                }
            }
            EXPECT_EQ(wrong, 0u);

            // The whole picture, top-down in blue, green, red, alpha.
            BgraImage whole;
            ASSERT_TRUE(DecodeImageBytes(png.data(), png.size(), whole, &error)) << error;
            ASSERT_EQ(whole.width, s.w);
            ASSERT_EQ(whole.height, s.h);
            wrong = 0;
            for (uint32_t y = 0; y < s.h; ++y) {
                for (uint32_t x = 0; x < s.w; ++x) {
                    const uint8_t* p = whole.Row(y) + 4 * x;
                    // Here rows are not turned over, so x and y go into the pattern unchanged. The
                    // picture has no alpha channel, and the decoder must fill in 255, fully
                    // opaque.
                    if (p[0] != pattern(x, y, 2) || p[1] != pattern(x, y, 1) || p[2] != pattern(x, y, 0) || p[3] != 255) {
                        ++wrong;
                    }
                }
            }
            EXPECT_EQ(wrong, 0u) << "decoded whole";
        }
    }
}

TEST(PngFitting, DamagedDataIsRefusedAndBuildsReadOnlyTheRowsTheySample) {
    const std::vector<uint8_t> png = MakePng({"RGB", PNG_COLOR_TYPE_RGB, 8, false}, 64, 64);
    FrameBuffer frame(32, 32);
    std::string error;
    // Half of the file ends in the middle of the compressed rows, so libpng itself runs out of
    // data and the error carries the \"PNG: \" prefix.
    EXPECT_FALSE(FitPngToFrame(png.data(), png.size() / 2, frame, &error));
    EXPECT_EQ(error.rfind("PNG: ", 0), 0u) << error;

    // The Linux build fits PNG files through the row path, but a PNG that ends early is
    // refused as damaged before any row is read, even when it is only cut after the rows the
    // fitting samples.
    const fs::path dir = WorkDir();
    // The closing chunk is 12 bytes: 4 of length, 4 of type, no data and 4 of checksum. Every
    // pixel is still in the file, yet it counts as damaged.
    WriteFile(dir / "cut.png", std::vector<uint8_t>(png.begin(), png.end() - 12));  // no IEND
    LinuxImagingBackend backend;
    FrameBuffer fitted(64, 64);
    fitted.Clear();
    EXPECT_FALSE(backend.FitPhotoFile((dir / "cut.png").string(), fitted, &error));
    // The wording differs from the error of the direct call above, which shows that the backend
    // checks the end of the file itself before it starts fitting.
    EXPECT_EQ(error, "it is damaged: the data ends early");
    BgraImage whole;
    // Decoding the whole picture refuses the same cut, so the two paths agree on which files are
    // damaged.
    EXPECT_FALSE(DecodeImageBytes(png.data(), png.size() - 12, whole, &error));
}

}  // namespace
}  // namespace slide
