// `slideplayer render --video`: the video decoded back through libavformat and libavcodec has
// one frame for every 1/fps s of the show time, stamped at exactly i/fps s, of the show's size
// (rounded up to even sides), and each frame is the PNG frame the show had on the screen at that
// moment, within the codec's error. The codec choice by container and installed encoders, and
// a missing encoder, are checked on their own.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "core/frame_buffer.h"
#include "imaging/png_codec.h"
#include "imaging/rgb_image.h"
#include "player/native/video_writer.h"
#include "tests/native/run_program.h"
#include "tests/native/show_fixture.h"

namespace slide {
namespace {

namespace fs = std::filesystem;

// What DecodeVideo hands to the test: pts[i] and frames[i] are pushed together and belong to the
// same picture. The codec is the decoder's name, so a file made by libx264 shows up here as
// "h264".
struct DecodedVideo {
    std::string codec;
    int32_t width = 0, height = 0;
    AVRational timeBase{0, 1};
    // Counted in units of timeBase seconds: with a time base of 1/1000, frame 1 of a 25 fps video
    // has 40 here.
    std::vector<int64_t> pts;
    std::vector<FrameBuffer> frames;  // bottom-up BGR, the video's size
};

// Every frame of the video's first video stream, as the player's frames.
bool DecodeVideo(const std::string& path, DecodedVideo& video, std::string& problem) {
    // Must start as null so that avformat_open_input allocates it. On failure that call frees the
    // context itself, which is why the early return has nothing to release.
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        problem = "cannot open " + path;
        return false;
    }
    bool ok = avformat_find_stream_info(format, nullptr) >= 0;
    const AVCodec* decoder = nullptr;
    // From here a failed step is carried on as stream -1 or a null context instead of returning,
    // so that every path reaches the releases at the end.
    const int stream = ok ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0) : -1;
    AVCodecContext* context = stream >= 0 ? avcodec_alloc_context3(decoder) : nullptr;
    ok = context && avcodec_parameters_to_context(context, format->streams[stream]->codecpar) >= 0 &&
         avcodec_open2(context, decoder, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    if (ok) {
        video.codec = decoder->name;
        video.width = context->width;
        video.height = context->height;
        video.timeBase = format->streams[stream]->time_base;
    }
    // Takes out every picture the decoder has ready; a negative result ends the loop, also when it
    // merely wants more input. One packet may give no picture or several, because coded order can
    // differ from shown order.
    auto receive = [&] {
        while (avcodec_receive_frame(context, frame) >= 0) {
            FrameBuffer out(frame->width, frame->height);
            // Keeps the same scaler while size and pixel format stay the same and builds a new one
            // when they change. Source and target sizes are equal, so this only converts the pixel
            // format to BGR.
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                          frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
            // The rows of a FrameBuffer run from the bottom up, while libswscale writes from the
            // top down. It therefore starts at the last row and moves back one row at a time with
            // a negative stride: for 64 rows it fills Row(63) first and Row(0) last.
            uint8_t* top = out.Row(out.Height() - 1);
            const int stride = -static_cast<int>(out.RowBytes());
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, &top, &stride);
            video.pts.push_back(frame->best_effort_timestamp);
            video.frames.push_back(std::move(out));
        }
    };
    while (ok && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) {
            // Draining after every send leaves room in the decoder, so the next packet is not
            // turned away for want of it.
            ok = avcodec_send_packet(context, packet) >= 0;
            receive();
        }
        // The packet is reused by the next read, so its data is released here for packets of other
        // streams too.
        av_packet_unref(packet);
    }
    if (ok) {
        // A null packet tells the decoder that the input has ended, and it gives out the pictures
        // it still holds back. Without this the last frames could be missing and the frame count
        // would come out short.
        avcodec_send_packet(context, nullptr);
        receive();
    }
    if (!ok) problem = "cannot decode " + path;
    // These calls accept null pointers, so the same releases serve a full decode and one that
    // stopped at any earlier step.
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return ok;
}

// The mean difference per channel between the frame and the video frame's top-left part.
double MeanDifference(const FrameBuffer& frame, const FrameBuffer& video) {
    // Row 0 is the bottom row, so the padding row is the video's Row 0. For a 63-row frame in a
    // 64-row video this is 1, and frame row 0 is compared with video row 1.
    const int32_t top = video.Height() - frame.Height();  // the padding row lies at the bottom
    double sum = 0;
    for (int32_t y = 0; y < frame.Height(); ++y) {
        const uint8_t* a = frame.Row(y);
        const uint8_t* b = video.Row(y + top);
        for (size_t i = 0; i < frame.RowBytes(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    }
    return sum / double(frame.ByteSize());
}

// A smooth photo: a gradient whose direction and colours depend on `kind`.
FrameBuffer GradientPhoto(int32_t w, int32_t h, int kind) {
    FrameBuffer frame(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = frame.Pixel(x, y);
            // Runs from 0 to exactly 255 across the picture: for a width of 96, x = 95 gives 95 *
            // 255 / 95 = 255.
            const int u = x * 255 / (w - 1), v = y * 255 / (h - 1);
            p[0] = uint8_t(kind == 0 ? u : 255 - v);
            p[1] = uint8_t(kind == 0 ? v : 255 - u);
            p[2] = uint8_t(kind == 0 ? 40 : 220);
        }
    }
    return frame;
}

// Gives each test a folder of its own, named after the test, and runs the built player inside it.
class VideoCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(TEST_WORK_DIR) / "video" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files left by an earlier run have to go: the program does not replace an existing video,
        // so a second run would fail on them.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // The arguments go into the command line as they are, so callers quote each path themselves.
    ProgramResult Render(const std::string& arguments) const {
        return RunProgram(Quote(SLIDEPLAYER_PATH) + " render " + arguments, dir_);
    }
    fs::path dir_;
};

// Renders the same show twice, as PNG frames with their times and as a video, and uses the first
// as the reference for the second. The odd-sized case exercises the padding to even sides.
TEST_F(VideoCommand, TheVideoHasAFrameEveryStepShowingTheScreenAtItsTime) {
    struct Case {
        const char* file;
        int32_t width, height;  // the show's
        int fps;
        const char* codec;      // the decoder of what the writer chose
    };
    for (const Case& c : {Case{"show.mp4", 96, 64, 25, "h264"}, Case{"show.webm", 96, 64, 25, "vp9"},
                          Case{"odd.mkv", 95, 63, 20, "h264"}}) {
        SCOPED_TRACE(c.file);
        std::vector<std::vector<uint8_t>> records;
        for (int kind : {0, 1}) {
            std::vector<uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(EncodePng(FrameToImage(GradientPhoto(c.width, c.height, kind)), bytes, &error)) << error;
            records.push_back(bytes);
        }
        const std::string show = Path(std::string(c.file) + ".scr");
        WriteShowFile(show, "video", ShowSettings{c.width, c.height, 2.0, {1, 5}}, records);
        const std::string fps = std::to_string(c.fps);
        // The length and the fps must equal those of the video render below, or the two would not
        // show the same moments. The --verbose lines are what FrameLines reads the paths and times
        // from.
        const ProgramResult png = Render(Quote(show) + " --verbose --seconds 4.5 --fps " + fps + " --out " + Quote(Path("frames")));
        ASSERT_EQ(png.exitCode, 0) << png.err;
        const std::vector<FrameLine> lines = FrameLines(png.out);
        const ProgramResult r = Render(Quote(show) + " --seconds 4.5 --fps " + fps + " --video " + Quote(Path(c.file)));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");

        DecodedVideo video;
        std::string problem;
        ASSERT_TRUE(DecodeVideo(Path(c.file), video, problem)) << problem;
        EXPECT_EQ(video.codec, c.codec);
        // Rounds up to even: 95 becomes 96 / 2 * 2 = 96, and 96 stays 97 / 2 * 2 = 96.
        EXPECT_EQ(video.width, (c.width + 1) / 2 * 2);
        EXPECT_EQ(video.height, (c.height + 1) / 2 * 2);
        // The frame times i / fps before 4.5 s.
        const size_t expectedFrames = size_t(std::ceil(4.5 * c.fps - 1e-9));
        ASSERT_EQ(video.frames.size(), expectedFrames);
        EXPECT_NE(r.out.find("wrote " + Path(c.file) + ": " + std::to_string(expectedFrames) + " frames of " +
                             std::to_string(video.width) + " x " + std::to_string(video.height)),
                  std::string::npos) << r.out;

        // The PNG frames the show had on the screen, by the millisecond they appeared.
        std::vector<FrameBuffer> shown;
        std::vector<int64_t> shownAt;
        for (const FrameLine& line : lines) {
            shown.push_back(ReadFrame(line.path));
            shownAt.push_back(std::llround(line.seconds * 1000));
        }
        // Stands for the screen before the first PNG frame appeared.
        FrameBuffer black(c.width, c.height);
        black.Clear();
        for (size_t i = 0; i < video.frames.size(); ++i) {
            SCOPED_TRACE(i);
            // Exactly i / fps seconds.
            EXPECT_EQ(video.pts[i] * video.timeBase.num * c.fps, int64_t(i) * video.timeBase.den);
            // The frame on the screen at i / fps s: the last one that appeared by then.
            const int64_t atMs = int64_t(i) * 1000 / c.fps;
            // shown.size() means that nothing has appeared yet. The loop relies on the frames
            // being listed in order of time, and a frame that appears exactly at i / fps counts as
            // shown.
            size_t on = shown.size();
            for (size_t k = 0; k < shown.size() && shownAt[k] * c.fps <= int64_t(i) * 1000; ++k) on = k;
            const FrameBuffer& expected = on == shown.size() ? black : shown[on];
            const double difference = MeanDifference(expected, video.frames[i]);
            EXPECT_LT(difference, 5.0) << "at " << atMs << " ms";  // 4:2:0 colour and the codec
            // Nearer to it than to any other picture the show had on the screen around then.
            for (size_t k = (on == shown.size() ? 0 : on) >= 4 ? on - 4 : 0; k < std::min(shown.size(), on + 5); ++k) {
                // A frame that looks the same as the expected one is as near to the video as that
                // one, so the strict comparison below could not hold for it.
                if (k == on || MeanDifference(shown[k], expected) < 1e-9) continue;
                EXPECT_LT(difference, MeanDifference(shown[k], video.frames[i])) << "frame " << k << " at " << atMs << " ms";
            }
        }
    }
}

// Bad arguments end with exit code 2, and a file that cannot be written with 1. In each case the
// message goes to the error output and standard output stays empty.
TEST_F(VideoCommand, AnExistingFileIsNotReplacedAndBadNamesAreRefused) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodePng(FrameToImage(GradientPhoto(16, 16, 0)), bytes, &error)) << error;
    const std::string show = Path("s.scr");
    WriteShowFile(show, "s", ShowSettings{16, 16, 2.0, {5}}, {bytes, bytes});
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the program runs.
    std::ofstream(Path("taken.mp4")) << "someone's video";
    struct Case {
        std::string arguments;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {Quote(show) + " --video " + Quote(Path("taken.mp4")), 1, Path("taken.mp4") + ": exists already; it is not replaced"},
        {Quote(show) + " --video " + Quote(Path("show.avi")), 2, "the video's name must end in .mp4, .mkv or .webm"},
        {Quote(show) + " --video " + Quote(Path("a.mp4")) + " --out " + Quote(Path("frames")), 2, "--out and --video cannot be given together"},
        {Quote(show) + " --video " + Quote(Path("a.mp4")) + " --verbose", 2, "--verbose lists the frames of --out only"},
        {Quote(show), 2, "missing --out DIR or --video FILE"},
        {Quote(show) + " --video " + Quote(Path("no/such/folder/a.mp4")), 1, "a.mp4: cannot be created: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramResult r = Render(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // A refusal must leave the files alone as well: the old content is still there and no video
    // was started under the refused names.
    EXPECT_EQ(ReadText(Path("taken.mp4")), "someone's video");
    EXPECT_FALSE(fs::exists(Path("show.avi")));
    EXPECT_FALSE(fs::exists(Path("a.mp4")));
}

// script(1) runs the player on a pseudo-terminal, as the bar is expected there, while the test
// still reads the output through a pipe.
TEST_F(VideoCommand, OnATerminalABarShowsTheShowTimeFilmed) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodePng(FrameToImage(GradientPhoto(16, 16, 1)), bytes, &error)) << error;
    const std::string show = Path("bar.scr");
    WriteShowFile(show, "bar", ShowSettings{16, 16, 2.0, {5}}, {bytes, bytes});
    const std::string command = Quote(SLIDEPLAYER_PATH) + " render " + Quote(show) + " --video " + Quote(Path("bar.mp4"));
    // Quoted a second time because script takes the whole command as one argument and passes it to
    // a shell, which then resolves the inner quotes. The -e option hands on the player's exit
    // code.
    const ProgramResult r = RunProgram("script -qec " + Quote(command) + " /dev/null", dir_);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // Half of the 40 cells are filled at 50%. The leading carriage return redraws the bar on the
    // same line.
    EXPECT_NE(r.out.find("\r[####################                    ]  50%"), std::string::npos) << r.out;
    // The terminal turns the newline into "\r\n", hence both characters here.
    EXPECT_NE(r.out.find("\r[########################################] 100%  4.00 / 4.00 s\r\n"), std::string::npos) << r.out;
    // No --fps is given, so 100 frames for 4.00 s also pins the default of 25 per second.
    EXPECT_NE(r.out.find("wrote " + Path("bar.mp4") + ": 100 frames of 16 x 16"), std::string::npos) << r.out;
}

// The set of installed encoders is passed in as a function, so the result does not depend on the
// machine. The extension is matched regardless of case, and an encoder outside the container's
// list is passed over: webm with libx264 and libvpx takes libvpx.
TEST(VideoCodecChoice, TheContainerAndTheFirstInstalledEncoderOfItsList) {
    struct Case {
        const char* path;
        std::set<std::string> installed;
        const char* muxer;    // "" for a name that is refused
        const char* encoder;  // nullptr when none is installed
        const char* problem;  // part of the problem
    };
    const std::set<std::string> all = {"libx264", "libvpx-vp9", "libvpx", "libaom-av1", "mpeg4"};
    const Case cases[] = {
        {"show.mp4", all, "mp4", "libx264", ""},
        {"Show.MKV", all, "matroska", "libx264", ""},
        {"show.webm", all, "webm", "libvpx-vp9", ""},
        {"show.mp4", {"libvpx-vp9", "mpeg4"}, "mp4", "libvpx-vp9", ""},
        {"show.mkv", {"libaom-av1", "mpeg4"}, "matroska", "libaom-av1", ""},
        {"show.mp4", {"mpeg4"}, "mp4", "mpeg4", ""},
        {"show.webm", {"libx264", "libvpx"}, "webm", "libvpx", ""},
        {"show.webm", {"libx264", "mpeg4"}, "webm", nullptr,
         "the installed libavcodec has no encoder for a webm video; tried VP9 (libvpx-vp9), VP8 (libvpx), AV1 (libaom-av1)"},
        {"show.mp4", {}, "mp4", nullptr,
         "no encoder for a mp4 video; tried H.264 (libx264), VP9 (libvpx-vp9), AV1 (libaom-av1), MPEG-4 Part 2 (mpeg4)"},
        {"show.mp4.txt", all, "", nullptr, "must end in .mp4, .mkv or .webm: show.mp4.txt"},
        {".mp4", all, "", nullptr, "must end in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const native::VideoCodecChoice choice =
            native::ChooseVideoCodec(c.path, [&](const char* encoder) { return c.installed.count(encoder) > 0; });
        EXPECT_EQ(choice.muxer, c.muxer);
        // A known container without a usable encoder still reports its muxer, so found is checked
        // apart from it. The encoder name is compared only when one is expected.
        EXPECT_EQ(choice.found, c.encoder != nullptr);
        if (c.encoder != nullptr) EXPECT_STREQ(choice.codec.encoder, c.encoder);
        EXPECT_NE(choice.problem.find(c.problem), std::string::npos) << choice.problem;
    }
}

}  // namespace
}  // namespace slide
