// `slideplayer render` end to end: screen savers built here (payload after arbitrary player
// bytes) are played by the real binary, and the frames it writes must be the stored photos,
// the engine's transition steps at the times the schedule gives, and black for a photo that
// cannot be decoded.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/bmp_codec.h"
#include "imaging/jpeg_codec.h"
#include "imaging/linux_imaging_backend.h"
#include "imaging/png_codec.h"
#include "imaging/rgb_image.h"
#include "core/disk_file.h"
#include "core/frame_buffer.h"
#include "core/payload_format.h"
#include "player/engine/resample.h"
#include "player/engine/transition_effect.h"
#include "tests/native/run_program.h"
#include "tests/native/show_fixture.h"

namespace slide {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kCrossFade = 5;

FrameBuffer NoiseFrame(int32_t w, int32_t h, uint32_t seed) {
    FrameBuffer frame(w, h);
    uint32_t s = seed;
    for (size_t i = 0; i < frame.ByteSize(); ++i) {
        s = s * 1103515245u + 12345u;
        frame.Data()[i] = static_cast<uint8_t>(s >> 23);
    }
    return frame;
}

std::vector<uint8_t> PngBytes(const FrameBuffer& frame) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(EncodePng(FrameToImage(frame), bytes, &error)) << error;
    return bytes;
}

std::vector<uint8_t> BmpBytes(const FrameBuffer& frame) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(EncodeBmp(frame, bytes, &error)) << error;
    return bytes;
}

bool SameFrame(const FrameBuffer& a, const FrameBuffer& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() && a.ByteSize() == b.ByteSize() &&
           std::equal(a.Data(), a.Data() + a.ByteSize(), b.Data());
}

bool AllBlack(const FrameBuffer& frame) {
    return std::all_of(frame.Data(), frame.Data() + frame.ByteSize(), [](uint8_t b) { return b == 0; });
}

class RenderCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(TEST_WORK_DIR) / "render" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // With --verbose, so the output lists the frames.
    ProgramResult Run(const std::vector<std::string>& args) const {
        std::string command = Quote(SLIDEPLAYER_PATH) + " render --verbose";
        for (const std::string& a : args) command.append(" ").append(Quote(a));
        return RunProgram(command, dir_);
    }

    // Writes NAME.scr: some bytes standing for the Windows player, then the payload.
    std::string WriteShow(const std::string& name, int32_t frameWidth, int32_t frameHeight,
                          double playTime, const std::vector<std::vector<uint8_t>>& records) const {
        const std::string path = Path(name + ".scr");
        WriteShowFile(path, name, ShowSettings{frameWidth, frameHeight, playTime, {kCrossFade}}, records);
        return path;
    }

    fs::path dir_;
};

// The cross-fade step the engine draws at `elapsed` seconds of a 1.5 s transition.
FrameBuffer EngineStep(const FrameBuffer& oldFrame, const FrameBuffer& newFrame, double elapsed) {
    FrameBuffer out(oldFrame.Width(), oldFrame.Height());
    out.Clear();
    TransitionEffect fx;
    fx.Reset();
    fx.SetFrame(oldFrame.Width(), oldFrame.Height(), kBytesPerPixel, 1.5);
    fx.SetElapsed(elapsed);
    fx.SetEffectNumber(kCrossFade);
    fx.RenderStep(oldFrame.Data(), newFrame.Data(), out.Data());
    return out;
}

TEST_F(RenderCommand, FramesAreThePhotosAndTheTransitionStepsAtScheduledTimes) {
    // 33 pixels: rows of 99 bytes, padded to 100 on the decoder's drawing surface.
    const FrameBuffer photo0 = NoiseFrame(33, 20, 1), photo1 = NoiseFrame(33, 20, 2);
    const std::string show = WriteShow("pair", 33, 20, 2.0, {PngBytes(photo0), BmpBytes(photo1)});
    // 25 steps a second: 40 ms a step. The first cycle ends near 2.07 s; stopping at 2.3 s
    // falls into the hold of the second cycle.
    const ProgramResult r = Run({show, "--out", Path("frames"), "--fps", "25", "--seconds", "2.3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // Transition steps run while the accumulated step time stays within 1.5 s.
    std::vector<double> stepElapsed;
    for (double elapsed = 0.0; elapsed <= 1.5; elapsed += 40 * 0.001) stepElapsed.push_back(elapsed);
    const size_t steps = stepElapsed.size();

    const std::vector<FrameLine> lines = FrameLines(r.out);
    // Photo 0, the steps, photo 1 at the end of the cycle and again at the next cycle's start.
    ASSERT_EQ(lines.size(), 1 + steps + 2) << r.out;
    for (size_t i = 0; i < lines.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05zu.png", i);
        EXPECT_EQ(fs::path(lines[i].path).filename(), name);
        EXPECT_TRUE(fs::exists(lines[i].path));
    }
    EXPECT_FALSE(fs::exists(Path("frames/frame_" + std::to_string(100000 + lines.size()).substr(1) + ".png")));

    // Timing: the 50 ms start, a hold of playTime - 1.5 s, then one frame every 40 ms.
    EXPECT_NEAR(lines[0].seconds, 0.050, 1e-9);
    for (size_t k = 1; k <= steps; ++k) EXPECT_NEAR(lines[k].seconds, 0.550 + 0.040 * k, 1e-9) << k;
    EXPECT_NEAR(lines[steps + 1].seconds, lines[steps].seconds, 1e-9);
    EXPECT_NEAR(lines[steps + 2].seconds, lines[steps].seconds, 1e-9);

    EXPECT_TRUE(SameFrame(ReadFrame(lines[0].path), photo0));
    for (size_t k = 0; k < steps; ++k) {
        EXPECT_TRUE(SameFrame(ReadFrame(lines[1 + k].path), EngineStep(photo0, photo1, stepElapsed[k])))
            << "step " << k;
    }
    const FrameBuffer middle = ReadFrame(lines[1 + steps / 2].path);
    EXPECT_FALSE(SameFrame(middle, photo0));
    EXPECT_FALSE(SameFrame(middle, photo1));
    EXPECT_TRUE(SameFrame(ReadFrame(lines[steps + 1].path), photo1));
    EXPECT_TRUE(SameFrame(ReadFrame(lines[steps + 2].path), photo1));
    EXPECT_NE(r.out.find("wrote " + std::to_string(lines.size()) + " frames of 33 x 20"), std::string::npos)
        << r.out;
}

TEST_F(RenderCommand, DefaultShowTimeIsOneCycleThroughAllPhotos) {
    const FrameBuffer photo0 = NoiseFrame(8, 6, 3), photo1 = NoiseFrame(8, 6, 4);
    const std::string show = WriteShow("cycle", 8, 6, 2.0, {PngBytes(photo0), PngBytes(photo1)});
    const ProgramResult r = Run({show, "--out", Path("frames"), "--fps", "50"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<FrameLine> lines = FrameLines(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    // Two photos of 2 s: the last frame before 4 s is a step of the transition from photo 1
    // back to photo 0 (steps of 20 ms).
    EXPECT_LT(lines.back().seconds, 4.0);
    EXPECT_GE(lines.back().seconds, 4.0 - 0.020 - 1e-9);
    const FrameBuffer last = ReadFrame(lines.back().path);
    EXPECT_FALSE(SameFrame(last, photo0));
    EXPECT_FALSE(SameFrame(last, photo1));
}

TEST_F(RenderCommand, TheShowTimeEndsBeforeTheFrameThatAppearsAtTheLimit) {
    // Photo 0 appears at 0.05 s, the steps of the first transition at 0.59 s + k x 40 ms. A
    // limit on a frame's time leaves that frame out: the show time asked for is over when it
    // appears.
    const std::string show = WriteShow("limit", 8, 6, 2.0, {PngBytes(NoiseFrame(8, 6, 1)), PngBytes(NoiseFrame(8, 6, 2))});
    struct Case {
        const char* seconds;
        size_t frames;
        double last;  // the time of the last frame
    };
    for (const Case& c : {Case{"0.05", 0, 0.0}, Case{"0.051", 1, 0.05}, Case{"0.59", 1, 0.05}, Case{"0.99", 11, 0.95},
                          Case{"0.991", 12, 0.99}}) {
        SCOPED_TRACE(c.seconds);
        fs::remove_all(Path("frames"));
        const ProgramResult r = Run({show, "--out", Path("frames"), "--seconds", c.seconds});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<FrameLine> lines = FrameLines(r.out);
        ASSERT_EQ(lines.size(), c.frames) << r.out;
        EXPECT_NE(r.out.find("wrote " + std::to_string(c.frames) + " frames"), std::string::npos) << r.out;
        EXPECT_EQ(std::distance(fs::directory_iterator(Path("frames")), fs::directory_iterator()), std::ptrdiff_t(c.frames));
        if (c.frames == 0) continue;
        EXPECT_NEAR(lines.back().seconds, c.last, 1e-9);
        EXPECT_LT(lines.back().seconds, std::stod(c.seconds));
    }
}

TEST_F(RenderCommand, DefaultShowTimeCountsOnlyTheRecordsTheFileHolds) {
    // Two records; the header claims more. One cycle is two photos of 2 s, whatever it says.
    const FrameBuffer photo0 = NoiseFrame(8, 6, 3), photo1 = NoiseFrame(8, 6, 4);
    const std::string show = WriteShow("claims", 8, 6, 2.0, {PngBytes(photo0), PngBytes(photo1)});
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(show, bytes));
    // 8 player bytes, L, effectCount 1, one entry: imageCount follows.
    constexpr size_t kImageCountAt = 8 + 4 + 4 + 4;
    ASSERT_EQ(LoadI32(bytes.data() + kImageCountAt), 2);
    for (const int32_t claimed : {7, 1000, 1000000000}) {
        SCOPED_TRACE(claimed);
        const uint32_t c = static_cast<uint32_t>(claimed);
        for (int i = 0; i < 4; ++i) bytes[kImageCountAt + i] = static_cast<uint8_t>(c >> (8 * i));
        std::ofstream(show, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const ProgramResult r = Run({show, "--out", Path("frames"), "--fps", "50"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<FrameLine> lines = FrameLines(r.out);
        ASSERT_GE(lines.size(), 3u) << r.out;
        // Fatal: a show as long as the header claims would run for hours.
        ASSERT_LT(lines.back().seconds, 4.0);
        ASSERT_GE(lines.back().seconds, 4.0 - 0.020 - 1e-9);
    }
}

TEST_F(RenderCommand, AShowOfMoreThanTenThousandFramesACycleNeedsSeconds) {
    // 40 frames a photo of 2 s (the photo, 38 steps, the next photo): 250 photos give 10000
    // frames a cycle, 251 photos more.
    const std::vector<uint8_t> photo = PngBytes(NoiseFrame(8, 6, 1));
    for (const size_t photos : {size_t{250}, size_t{251}}) {
        SCOPED_TRACE(photos);
        const std::string show = WriteShow("long" + std::to_string(photos), 8, 6, 2.0, std::vector(photos, photo));
        const std::string frames = Path("frames" + std::to_string(photos));
        const ProgramResult r = RunProgram(Quote(SLIDEPLAYER_PATH) + " render " + Quote(show) + " --out " + Quote(frames), dir_);
        if (photos == 250) {
            ASSERT_EQ(r.exitCode, 0) << r.err;
            // A cycle lasts 2.02 s of show time (the steps take 1.52 s): 500 s hold 247 of them.
            EXPECT_TRUE(fs::exists(frames + "/frame_09880.png"));
            continue;
        }
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("slideplayer render: " + show + ": one cycle of this show is 502 s (251 photos of 2 s) and would"
                             " write 10040 frames; give --seconds S to render its first S seconds\nusage: "), std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(frames));
        const ProgramResult part = RunProgram(Quote(SLIDEPLAYER_PATH) + " render " + Quote(show) + " --out " + Quote(frames) +
                                              " --seconds 3", dir_);
        EXPECT_EQ(part.exitCode, 0) << part.err;
        EXPECT_TRUE(fs::exists(frames + "/frame_00040.png"));
    }
    // A video has 25 frames a second: 201 photos of 2 s make 10050 (as PNG frames 8040).
    const std::string show = WriteShow("video201", 8, 6, 2.0, std::vector(size_t{201}, photo));
    const ProgramResult r = RunProgram(Quote(SLIDEPLAYER_PATH) + " render " + Quote(show) + " --video " + Quote(Path("v.mp4")), dir_);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("one cycle of this show is 402 s (201 photos of 2 s) and would write 10050 frames"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(Path("v.mp4")));
}

TEST_F(RenderCommand, AFifoIsRefusedAtOnceByRenderAndPlay) {
    // A FIFO that no one writes to: opening it for reading the usual way waits forever. The
    // shell's timeout is the watchdog; 124 would mean the program hung.
    const std::string fifo = Path("pipe.scr");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string command : {"render " + Quote(fifo) + " --out " + Quote(Path("frames")),
                                      "play " + Quote(fifo)}) {
        SCOPED_TRACE(command);
        const ProgramResult r = RunProgram("timeout 20 " + Quote(SLIDEPLAYER_PATH) + " " + command, dir_);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(fifo + ": is a FIFO (named pipe), not a regular file"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(Path("frames/frame_00000.png")));
}

TEST_F(RenderCommand, ScreenSizeResamplesTheStoredFrame) {
    const FrameBuffer photo = NoiseFrame(15, 10, 5);
    const std::string show = WriteShow("resampled", 15, 10, 3.0, {PngBytes(photo), PngBytes(photo)});
    struct Case {
        const char* size;
        int32_t width, height;
    };
    for (const Case c : {Case{"31x20", 31, 20}, Case{"7X9", 7, 9}, Case{"15x10", 15, 10}}) {
        SCOPED_TRACE(c.size);
        const std::string out = Path(std::string("frames_") + c.size);
        const ProgramResult r = Run({show, "--out", out, "--size", c.size, "--seconds", "0.5"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The decoder's surface: the photo in padded rows.
        std::vector<uint8_t> surface(PaddedRowBytes(15) * 10);
        for (int32_t y = 0; y < 10; ++y) {
            std::copy(photo.Row(y), photo.Row(y) + photo.RowBytes(), surface.data() + y * PaddedRowBytes(15));
        }
        FrameBuffer expected(c.width, c.height);
        expected.Clear();
        FitFrameToScreen(expected, surface.data(), PaddedRowBytes(15), 15, 10);
        const std::vector<FrameLine> lines = FrameLines(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;  // photo 0, then the hold outlasts 0.5 s
        EXPECT_TRUE(SameFrame(ReadFrame(lines[0].path), expected));
    }
}

TEST_F(RenderCommand, PicturesOfAnotherSizeAreStretchedAndUnreadableRecordsShowBlack) {
    const FrameBuffer small = NoiseFrame(10, 5, 6);  // half the frame in each direction
    const FrameBuffer jpegSource = NoiseFrame(20, 10, 7);
    std::vector<uint8_t> jpeg;
    std::string error;
    ASSERT_TRUE(EncodeJpeg(jpegSource, 90, jpeg, &error)) << error;
    const std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3, 4, 5};
    const std::string show = WriteShow("mixed", 20, 10, 2.0, {PngBytes(small), garbage, jpeg});
    // Cycles start at 0.05 s, 2.07 s and 4.09 s (hold 0.5 s, 38 steps of 40 ms): stopping at
    // 4.1 s ends in the third cycle's hold, which starts on photo 2.
    const ProgramResult r = Run({show, "--out", Path("frames"), "--seconds", "4.1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<FrameLine> lines = FrameLines(r.out);
    ASSERT_GE(lines.size(), 4u) << r.out;

    FrameBuffer stretched(20, 10);
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 20; ++x) std::copy_n(small.Pixel(x / 2, y / 2), 3, stretched.Pixel(x, y));
    }
    EXPECT_TRUE(SameFrame(ReadFrame(lines[0].path), stretched));

    // The second cycle opens on the undecodable photo 1.
    size_t secondCycle = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].seconds == lines[i - 1].seconds) secondCycle = i + 1;  // end of cycle 1, twice
        if (secondCycle) break;
    }
    ASSERT_GT(secondCycle, 0u);
    ASSERT_LT(secondCycle, lines.size());
    EXPECT_TRUE(AllBlack(ReadFrame(lines[secondCycle].path)));

    BgraImage decoded;
    ASSERT_TRUE(DecodeImageBytes(jpeg.data(), jpeg.size(), decoded, &error)) << error;
    FrameBuffer expected(20, 10);
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            std::copy_n(decoded.Row(uint32_t(9 - y)) + 4 * x, 3, expected.Pixel(x, y));
        }
    }
    EXPECT_TRUE(SameFrame(ReadFrame(lines.back().path), expected));
    EXPECT_FALSE(AllBlack(expected));
}

TEST_F(RenderCommand, BadInputGivesAClearErrorAndWritesNoFrame) {
    const std::string show = WriteShow("ok", 8, 6, 2.0, {PngBytes(NoiseFrame(8, 6, 8)), PngBytes(NoiseFrame(8, 6, 9))});
    const std::string noPayload = Path("plain.exe");
    std::ofstream(noPayload) << "MZ just a program, no photos";
    const std::string out = Path("frames");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{Path("missing.scr"), "--out", out}, 1, "missing.scr: no such file"},
        {{dir_.string(), "--out", out}, 1, "is a folder, not a file"},
        {{"/dev/null", "--out", out}, 1, "/dev/null: is a device, not a regular file"},
        {{noPayload, "--out", out}, 1, "no usable payload: trailing length"},
        {{show}, 2, "missing --out"},
        {{"--out", out}, 2, "missing FILE"},
        {{show, show, "--out", out}, 2, "unexpected argument"},
        {{show, "--out", out, "--size", "0x6"}, 2, "--size must be WIDTHxHEIGHT"},
        {{show, "--out", out, "--size", "64"}, 2, "--size must be WIDTHxHEIGHT"},
        {{show, "--out", out, "--size", "-8x6"}, 2, "--size must be WIDTHxHEIGHT"},
        {{show, "--out", out, "--size", "40000x6"}, 2, "--size must be WIDTHxHEIGHT"},
        {{show, "--out", out, "--seconds", "0"}, 2, "--seconds must be a number above 0"},
        {{show, "--out", out, "--seconds", "-1"}, 2, "--seconds must be a number above 0"},
        {{show, "--out", out, "--seconds", "nan"}, 2, "--seconds must be a number above 0"},
        {{show, "--out", out, "--seconds", "3s"}, 2, "--seconds must be a number above 0"},
        {{show, "--out", out, "--seconds", "90000"}, 2, "--seconds must be a number above 0"},
        {{show, "--out", out, "--fps", "0"}, 2, "--fps must be an integer from 1 to 100"},
        {{show, "--out", out, "--fps", "101"}, 2, "--fps must be an integer from 1 to 100"},
        {{show, "--out", out, "--fps", "2.5"}, 2, "--fps must be an integer from 1 to 100"},
        {{show, "--out", out, "--fps"}, 2, "--fps needs a value"},
        {{show, "--out", out, "--window", "3x3"}, 2, "unknown option '--window'"},
        {{show, "--out", out, "--out", out}, 2, "--out is given twice"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += " " + a;
        SCOPED_TRACE(shown);
        const ProgramResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.exitCode == 2 ? 2 : 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(fs::exists(out + "/frame_00000.png"));
    }
}

TEST_F(RenderCommand, AFrameThatCannotBeWrittenEndsWithAnError) {
    const std::string show = WriteShow("blocked", 8, 6, 2.0, {PngBytes(NoiseFrame(8, 6, 10)), PngBytes(NoiseFrame(8, 6, 11))});
    const std::string out = Path("frames");
    fs::create_directories(out + "/frame_00000.png");  // a folder where the first frame goes
    const ProgramResult r = Run({show, "--out", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("frame_00000.png"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out + "/frame_00001.png"));
    EXPECT_TRUE(FrameLines(r.out).empty()) << "frames listed that are not on the disk: " << r.out;
}

TEST_F(RenderCommand, FramesAreListedOnlyWhenVerboseAndABarIsDrawnOnATerminal) {
    const std::string show = WriteShow("bar", 8, 6, 2.0, {PngBytes(NoiseFrame(8, 6, 5)), PngBytes(NoiseFrame(8, 6, 6))});
    const std::string plain = Quote(SLIDEPLAYER_PATH) + " render " + Quote(show) + " --out " + Quote(Path("frames"));

    // Not on a terminal and not verbose: the closing line only, no bar, no frame lines.
    const ProgramResult quiet = RunProgram(plain, dir_);
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    const std::regex summary("^wrote ([0-9]+) frames of 8 x 6 to [^\n]*\n$");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(quiet.out, m, summary)) << quiet.out;
    const size_t frames = std::stoul(m[1].str());
    EXPECT_GT(frames, 30u);
    EXPECT_TRUE(fs::exists(Path("frames/frame_" + std::to_string(100000 + frames - 1).substr(1) + ".png")));

    const ProgramResult verbose = Run({show, "--out", Path("frames")});
    ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_EQ(FrameLines(verbose.out).size(), frames);
    EXPECT_EQ(verbose.err, "");

    // On a terminal (a pseudo-terminal made by script(1)): a bar redrawn in place up to 100 %.
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    const ProgramResult terminal = RunProgram("script -qec " + Quote(plain) + " /dev/null", dir_);
    ASSERT_EQ(terminal.exitCode, 0) << terminal.out;
    const std::string& shown = terminal.out;
    EXPECT_NE(shown.find("\r[                                        ]   1%  0.05 / 4.00 s"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r[####################                    ]  50%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r[########################################] 100%  4.00 / 4.00 s\r\n"), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("frame_00000.png"), std::string::npos) << shown;
    EXPECT_NE(shown.find("wrote " + std::to_string(frames) + " frames"), std::string::npos) << shown;
    // Redrawn only when the percentage moves: never the same bar twice in a row (the last
    // step and the photo after it come at the same show time).
    std::vector<std::string> bars;
    for (size_t at = shown.find("\r["); at != std::string::npos; at = shown.find("\r[", at + 1)) {
        bars.push_back(shown.substr(at, shown.find_first_of("\r", at + 1) - at));
    }
    EXPECT_GT(bars.size(), 50u);
    for (size_t i = 1; i < bars.size(); ++i) EXPECT_NE(bars[i], bars[i - 1]) << i;
}

TEST_F(RenderCommand, HelpDescribesTheOptions) {
    const ProgramResult r = Run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option : {"--out DIR", "--size WxH", "--seconds S", "--fps N"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace slide
