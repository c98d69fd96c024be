// `slideplayer step` end to end: the real binary renders photos made here, and its output must
// equal the step rendered in-process through the dispatcher and the frame `slideplayer render`
// writes at the same moment of a show; bad arguments and files give clear errors and write
// nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "core/photo_fitting.h"
#include "player/engine/player_random.h"
#include "player/engine/transition_effect.h"
#include "tests/native/run_program.h"
#include "tests/native/show_fixture.h"

namespace slide {
namespace {

namespace fs = std::filesystem;

// Runs the real binary on photos made for the test and compares the picture it writes with one
// obtained another way. That reference is either ShowStep, which replays the transition in-process
// from a seeded generator, or a frame that the render command wrote for a show built from the same
// photos. The fixture supplies noisy photos, a work folder and the command lines, and StepElapsed
// supplies step times that are equal to the show's to the last bit. The remaining tests cover
// command-line errors and check the help text against the README.
class StepCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(TEST_WORK_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Results of an earlier run must go first: a leftover out.png would fail the checks that
        // nothing was written, or stand in for a picture the program did not write.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    ProgramResult Run(const std::vector<std::string>& args) const {
        std::string command = Quote(SLIDEPLAYER_PATH);
        // Each argument is quoted on its own, so a path with spaces or an empty value still
        // reaches the program as one argument.
        for (const std::string& a : args) command.append(" ").append(Quote(a));
        return RunProgram(command, dir_);
    }

    // A noisy photo written as PNG; returns it as the player's frame.
    FrameBuffer WritePhoto(const std::string& name, int32_t w, int32_t h, uint32_t seed) const {
        RgbImage image;
        image.width = w;
        image.height = h;
        // The cast comes before the product, so the size is computed in size_t and not in 32 bits.
        image.pixels.resize(static_cast<size_t>(w) * h * 3);
        uint32_t s = seed;
        for (auto& b : image.pixels) {
            // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same photo on every run.
            // The byte is taken from bits 23 to 30 because the low bits of such a generator repeat
            // after short periods. With noise, a pixel copied from the wrong place is very likely
            // to show.
            s = s * 1103515245u + 12345u;
            b = static_cast<uint8_t>(s >> 23);
        }
        std::string error;
        EXPECT_TRUE(WritePngFile(Path(name), image, &error)) << error;
        FrameBuffer frame;
        EXPECT_TRUE(ImageToFrame(image, frame));
        return frame;
    }

    // `slideplayer step` at the moment `elapsed` seconds into the transition.
    ProgramResult RunStepAt(int32_t effect, double elapsed, const std::string& oldPhoto,
                            const std::string& newPhoto, std::vector<std::string> extra = {}) const {
        char progress[40];
        // 17 significant digits bring a double back exactly, so the text on the command line loses
        // nothing of the quotient. The transition lasts 1.5 s: 0.6 s becomes a progress of about
        // 0.4.
        std::snprintf(progress, sizeof progress, "%.17g", elapsed / 1.5);
        std::vector<std::string> args = {"step", "--effect", std::to_string(effect), "--progress", progress,
                                         "--old", oldPhoto, "--new", newPhoto, "--out", Path("step.png")};
        // Extra options follow the fixed ones. Repeated calls in a test write the same step.png,
        // so the picture has to be read before the next call.
        args.insert(args.end(), extra.begin(), extra.end());
        return Run(args);
    }

    fs::path dir_;
};

bool SameFrame(const FrameBuffer& a, const FrameBuffer& b) {
    // The four-iterator form of std::equal also compares the lengths, so buffers of unequal size
    // give false instead of a read past the end.
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::equal(a.Data(), a.Data() + a.ByteSize(), b.Data(), b.Data() + b.ByteSize());
}

// The elapsed time of transition step k in a show at 25 steps a second: 40 ms a step, summed
// the way the render loop sums it.
double StepElapsed(int k) {
    double elapsed = 0.0;
    // Adding step by step keeps the rounding of the show's own sum. Ten additions give
    // 0.39999999999999997, whereas 10 x 0.04 gives 0.4, and an effect that turns time into whole
    // rows can differ by one row between the two.
    for (int i = 0; i < k; ++i) elapsed = elapsed + 40 * 0.001;
    return elapsed;
}

// What the show has on the screen `elapsed` seconds into a 1.5 s transition at 25 steps a
// second, the generator seeded with `seed` when the transition starts: the steps before it
// (every 40 ms) each draw what they draw, then the step at `elapsed` is the picture.
FrameBuffer ShowStep(int32_t effect, double elapsed, uint32_t seed, const FrameBuffer& oldFrame,
                     const FrameBuffer& newFrame) {
    FrameBuffer out(oldFrame.Width(), oldFrame.Height());
    // Seeded once, before the first step and not in the lambda: earlier steps may draw numbers,
    // and the last step must find the generator where they left it.
    SharedRandom().Seed(seed);
    auto render = [&](double at) {
        // The frame is cleared and the effect object is new for each step, so the shared generator
        // is the only state this function deliberately carries from one step to the next.
        out.Clear();
        TransitionEffect fx;
        fx.SetFrame(out.Width(), out.Height(), 3, 1.5);
        fx.SetElapsed(at);
        fx.SetEffectNumber(effect);
        fx.RenderStep(oldFrame.Data(), newFrame.Data(), out.Data());
    };
    // The comparison is strict, so a moment that is itself a step time is drawn once, by the call
    // after the loop. For 0.375 s the loop draws the ten steps from 0 to 0.36 s, then 0.375 s is
    // drawn; for 0 s the loop does not run.
    for (int k = 0; StepElapsed(k) < elapsed; ++k) render(StepElapsed(k));
    render(elapsed);
    return out;
}

TEST_F(StepCommand, RendersTheStepTheShowHasOnTheScreen) {
    // 291 is not a multiple of four, so taking a padded row length for a tight one would shift the
    // picture from the second row on.
    const int32_t w = 97, h = 61;  // odd width, rows of 291 bytes
    const FrameBuffer oldFrame = WritePhoto("a.png", w, h, 1);
    const FrameBuffer newFrame = WritePhoto("b.png", w, h, 2);
    struct Case {
        int32_t effect;
        double progress;
        uint32_t seed;
    };
    // Beyond ordinary effects this covers both ends of the progress range, a seed above the
    // largest signed 32-bit value, and the effect numbers 0, -3 and 38. Those lie outside 1 to 37,
    // yet the command must succeed and draw what the dispatcher draws for them.
    const Case cases[] = {
        {1, 0.3, 1},   {2, 0.0, 1},   {5, 0.25, 1},  {7, 1.0, 1},   {10, 0.5, 1},
        {12, 0.7, 1},  {17, 0.1, 1},  {19, 0.9, 7},  {19, 0.9, 4000000000u}, {19, 0.3, 5},
        {23, 0.6, 1},  {37, 0.5, 1},  {0, 0.5, 1},   {-3, 0.2, 1},  {38, 0.9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "effect " << c.effect << " progress " << c.progress);
        std::ostringstream progress;
        // The stream's default of six digits would be enough for these short values, but 17
        // restores any double: 0.3 is sent as 0.29999999999999999 and reads back as the same
        // number.
        progress.precision(17);
        progress << c.progress;
        const ProgramResult r = Run({"step", "--effect", std::to_string(c.effect), "--progress",
                              progress.str(), "--old", Path("a.png"), "--new", Path("b.png"),
                              "--out", Path("out.png"), "--seed", std::to_string(c.seed)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("out.png"), std::string::npos) << r.out;

        // The command was given no --fps, so its default has to produce the 40 ms steps that
        // ShowStep replays.
        const FrameBuffer expected = ShowStep(c.effect, c.progress * 1.5, c.seed, oldFrame, newFrame);

        RgbImage written;
        std::string error;
        ASSERT_TRUE(ReadPngFile(Path("out.png"), written, &error)) << error;
        FrameBuffer actual;
        ASSERT_TRUE(ImageToFrame(written, actual));
        // The size checks are fatal because the memcmp below reads expected.ByteSize() bytes from
        // both buffers.
        ASSERT_EQ(actual.Width(), w);
        ASSERT_EQ(actual.Height(), h);
        EXPECT_EQ(0, std::memcmp(actual.Data(), expected.Data(), expected.ByteSize()));
        // Without this, a later case that wrote no file could be compared with the picture of the
        // case before it.
        fs::remove(Path("out.png"));
    }
}

TEST_F(StepCommand, EveryEffectAtAStepOfTheShowIsTheFrameRenderWrites) {
    // The mosaic needs 40 pixels on the shorter side. With 75 rows, step 10 (the show's elapsed
    // time 0.39999999999999997 s, where P x 1.5 gives 0.4) is one row short of the wipe at 0.4 s.
    const int32_t w = 64, h = 75;
    WritePhoto("a.png", w, h, 11);
    WritePhoto("b.png", w, h, 12);
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(ReadWholeFile(Path("a.png"), a));
    ASSERT_TRUE(ReadWholeFile(Path("b.png"), b));
    ShowSettings settings{w, h, 2.0, {}};
    // The settings start with an empty effect list in place of the default cross-fade, so the
    // effect at index c is number c + 1, which the frame arithmetic below relies on.
    for (uint32_t effect = 1; effect <= 37; ++effect) settings.effects.push_back(effect);
    WriteShowFile(Path("all.scr"), "all", settings, {a, b});

    // After the 50 ms start pause, cycle c holds its photo 0.5 s and then draws 38 steps of
    // 40 ms (elapsed 0 to 1.48 s): 2.02 s and 40 frames a cycle, effect c + 1, from photo c mod 2.
    const ProgramResult r = Run({"render", "--verbose", Path("all.scr"), "--out", Path("frames"),
                                 "--seconds", "75"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<FrameLine> lines = FrameLines(r.out);
    // The opening photo, 38 steps, and the new photo at the end of the transition.
    constexpr size_t kCycleFrames = 40;
    // The last of the 37 cycles ends at 0.05 + 37 x 2.02 = 74.79 s, just inside the 75 s asked
    // for, so 37 x 40 = 1480 frames must be there before the loop indexes them.
    ASSERT_GE(lines.size(), 37 * kCycleFrames);
    for (int32_t effect = 1; effect <= 37; ++effect) {
        const size_t cycle = size_t(effect - 1);
        const std::string oldPhoto = Path(cycle % 2 == 0 ? "a.png" : "b.png");
        const std::string newPhoto = Path(cycle % 2 == 0 ? "b.png" : "a.png");
        // The first step, the one where summed time and exact time part, one near the middle, and
        // the last of the 38.
        for (const int k : {0, 10, 20, 37}) {
            SCOPED_TRACE(::testing::Message() << "effect " << effect << " step " << k);
            // The 1 skips the photo that opens the cycle. Effect 3, step 10 is in cycle 2, so its
            // frame is 2 x 40 + 1 + 10 = 91.
            const FrameLine& line = lines[cycle * kCycleFrames + 1 + size_t(k)];
            // Confirms that the index hit the intended step before any pixels are compared. A step
            // appears one interval after the moment it follows, hence k + 1: step 0 of effect 1
            // comes at 0.05 + 0.5 + 0.04 = 0.59 s.
            ASSERT_NEAR(line.seconds, 0.05 + 2.02 * double(cycle) + 0.5 + 0.04 * (k + 1), 1e-6);
            // No --seed is passed, so an effect that draws from the generator matches only if the
            // show's transition started from the state that the command's default seed gives.
            const ProgramResult step = RunStepAt(effect, StepElapsed(k), oldPhoto, newPhoto);
            ASSERT_EQ(step.exitCode, 0) << step.err;
            EXPECT_TRUE(SameFrame(ReadFrame(Path("step.png")), ReadFrame(line.path)));
        }
    }
}

TEST_F(StepCommand, PhotosOfOtherFormatsAndSizesAreFittedAsABuildFitsThem) {
    // A BMP and a PNG of other sizes and proportions than the screen, built into a show that
    // stores them losslessly: step with the show's size gives the show's frames.
    RgbImage wide;
    wide.width = 80;
    wide.height = 50;
    wide.pixels.resize(80 * 50 * 3);
    // 251 is prime and no divisor of the 240-byte row, so the pattern shifts from row to row and a
    // misplaced row does not look like its neighbour.
    for (size_t i = 0; i < wide.pixels.size(); ++i) wide.pixels[i] = static_cast<uint8_t>(i * 7 % 251);
    FrameBuffer wideFrame;
    ASSERT_TRUE(ImageToFrame(wide, wideFrame));
    std::vector<uint8_t> bmp;
    std::string error;
    ASSERT_TRUE(EncodeBmp(wideFrame, bmp, &error)) << error;
    std::ofstream(Path("wide.bmp"), std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    WritePhoto("tall.png", 30, 40, 13);
    const ProgramResult built = RunProgram(Quote(SLIDESMITH_PATH) + " build --quiet --name fitted --size 64x48 --seconds 2"
                                           " --effects 19,22 --out " + Quote(dir_.string()) + " " +
                                           Quote(Path("wide.bmp")) + " " + Quote(Path("tall.png")), dir_);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const ProgramResult r = Run({"render", "--verbose", Path("fitted.scr"), "--out", Path("frames"), "--seconds", "4.1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<FrameLine> lines = FrameLines(r.out);
    // Two cycles end at 0.05 + 2 x 2.02 = 4.09 s, within the 4.1 s rendered, which gives at least
    // 2 x 40 frames.
    ASSERT_GE(lines.size(), 80u) << r.out;
    struct Case {
        int32_t effect;
        int k;
        std::string oldPhoto, newPhoto;
        size_t frame;
    };
    // Cycle 0 plays effect 19 from the first photo to the second; cycle 1 plays effect 22 back
    // again, so its frames start at 40. The 1 in each index skips the cycle's opening photo.
    for (const Case& c : {Case{19, 30, "wide.bmp", "tall.png", 1 + 30}, Case{22, 10, "tall.png", "wide.bmp", 40 + 1 + 10}}) {
        SCOPED_TRACE(c.effect);
        const ProgramResult step = RunStepAt(c.effect, StepElapsed(c.k), Path(c.oldPhoto), Path(c.newPhoto), {"--size", "64x48"});
        ASSERT_EQ(step.exitCode, 0) << step.err;
        const FrameBuffer shown = ReadFrame(lines[c.frame].path);
        EXPECT_TRUE(SameFrame(ReadFrame(Path("step.png")), shown));
        // The OR is zero only if all three channels are zero. The corner is outside both photos:
        // 80 x 50 scales to 64 x 40 and leaves 4 rows above and below, 30 x 40 scales to 36 x 48
        // and leaves 14 columns on either side.
        EXPECT_EQ(shown.Pixel(0, 0)[0] | shown.Pixel(0, 0)[1] | shown.Pixel(0, 0)[2], 0) << "the bar beside the fitted photo is black";
    }

    // A JPEG: without --size the screen is photo A's size, and photo B is fitted to it.
    FrameBuffer jpegSource(50, 50);
    for (int32_t y = 0; y < 50; ++y) {
        for (int32_t x = 0; x < 50; ++x) {
            uint8_t* pixel = jpegSource.Pixel(x, y);
            // The ramps stay within a byte, with no wrap: x and y reach 49, so the first two
            // channels end at 245 and the third goes no lower than 200 - 49 - 49 = 102.
            pixel[0] = static_cast<uint8_t>(x * 5);
            pixel[1] = static_cast<uint8_t>(y * 5);
            pixel[2] = static_cast<uint8_t>(200 - x - y);
        }
    }
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(EncodeJpeg(jpegSource, 90, jpeg, &error)) << error;
    std::ofstream(Path("square.jpg"), std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    LinuxImagingBackend imaging;
    auto fitted = [&](const std::string& name) {
        // Has to be the size of square.jpg, because the command below takes its screen size from
        // the old photo.
        FrameBuffer frame(50, 50);
        frame.Clear();
        EXPECT_TRUE(builder::RenderPhotoToFrame(imaging, Path(name), frame, &error)) << error;
        return frame;
    };
    // At elapsed 0 the cross-fade still shows the old photo alone, while effect 0 already shows
    // the new one. The pair thus checks the fitting of each photo without any blending.
    for (const auto& [effect, expected] : {std::pair{5, fitted("square.jpg")}, std::pair{0, fitted("wide.bmp")}}) {
        SCOPED_TRACE(effect);
        const ProgramResult step = RunStepAt(effect, 0.0, Path("square.jpg"), Path("wide.bmp"));
        ASSERT_EQ(step.exitCode, 0) << step.err;
        EXPECT_NE(step.out.find("50 x 50"), std::string::npos) << step.out;
        EXPECT_TRUE(SameFrame(ReadFrame(Path("step.png")), expected));
    }
}

TEST_F(StepCommand, OptionsMayBeJoinedWithEqualsAndTheSeedDefaultsToOne) {
    const FrameBuffer oldFrame = WritePhoto("a.png", 40, 30, 3);
    const FrameBuffer newFrame = WritePhoto("b.png", 40, 30, 4);
    const ProgramResult r = Run({"step", "--effect=19", "--progress=1", "--old=" + Path("a.png"),
                          "--new=" + Path("b.png"), "--out=" + Path("out.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Progress 1 is the full 1.5 s. ShowStep draws the 38 steps from 0 to 1.48 s first, and its
    // seed of 1 is what the command must use when none is given.
    const FrameBuffer expected = ShowStep(19, 1.5, 1, oldFrame, newFrame);
    RgbImage written;
    ASSERT_TRUE(ReadPngFile(Path("out.png"), written, nullptr));
    FrameBuffer actual;
    ASSERT_TRUE(ImageToFrame(written, actual));
    EXPECT_EQ(0, std::memcmp(actual.Data(), expected.Data(), expected.ByteSize()));
}

TEST_F(StepCommand, BadArgumentsAndFilesGiveClearErrorsAndWriteNothing) {
    WritePhoto("a.png", 40, 30, 5);
    WritePhoto("b.png", 40, 30, 6);
    // The name says PNG but the content is plain text, so the error has to come from looking at
    // the bytes.
    std::ofstream(Path("text.png")) << "this is not a picture\n";
    const std::string a = Path("a.png"), b = Path("b.png"), out = Path("out.png");
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"step"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;  // part of the error line
    };
    // Exit status 1 stands for a file that cannot be read or created, 2 for a faulty command line.
    // Some values sit just past a limit: 4294967296 is 2^32, one more than a 32-bit seed can hold,
    // and 99999999999 does not fit a 32-bit integer.
    const Case cases[] = {
        {with({"--effect", "5", "--progress", "0.5", "--old", Path("missing.png"), "--new", b, "--out", out}), 1, "missing.png"},
        {with({"--effect", "5", "--progress", "0.5", "--old", a, "--new", Path("text.png"), "--out", out}), 1, "text.png: not a JPEG, PNG or BMP picture"},
        {with({"--effect", "5", "--progress", "0.5", "--old", a, "--new", b, "--out", out, "--size", "0x30"}), 2, "--size must be WIDTHxHEIGHT"},
        {with({"--effect", "5", "--progress", "0.5", "--old", a, "--new", b, "--out", out, "--size", "16384x16384"}), 2, "--size must be WIDTHxHEIGHT"},
        {with({"--effect", "5", "--progress", "0.5", "--old", a, "--new", b, "--out", out, "--fps", "0"}), 2, "--fps must be an integer from 1 to 100"},
        {with({"--effect", "5", "--progress", "0.5", "--old", a, "--new", b, "--out", out, "--fps", "101"}), 2, "--fps must be an integer from 1 to 100"},
        {with({"--effect", "5", "--progress", "1.5", "--old", a, "--new", b, "--out", out}), 2, "--progress must be from 0 to 1"},
        {with({"--effect", "5", "--progress", "-0.01", "--old", a, "--new", b, "--out", out}), 2, "--progress must be from 0 to 1"},
        {with({"--effect", "5", "--progress", "half", "--old", a, "--new", b, "--out", out}), 2, "--progress must be a number"},
        {with({"--effect", "5", "--progress", "nan", "--old", a, "--new", b, "--out", out}), 2, "--progress must be a number"},
        {with({"--effect", "five", "--progress", "0.5", "--old", a, "--new", b, "--out", out}), 2, "--effect must be an integer"},
        {with({"--effect", "2.5", "--progress", "0.5", "--old", a, "--new", b, "--out", out}), 2, "--effect must be an integer"},
        {with({"--effect", "99999999999", "--progress", "0.5", "--old", a, "--new", b, "--out", out}), 2, "--effect must be an integer"},
        {with({"--effect", "19", "--progress", "0.5", "--old", a, "--new", b, "--out", out, "--seed", "-1"}), 2, "--seed must be"},
        {with({"--effect", "19", "--progress", "0.5", "--old", a, "--new", b, "--out", out, "--seed", "4294967296"}), 2, "--seed must be"},
        {with({"--effect", "5", "--progress", "0.5", "--old", a, "--new", b}), 2, "missing --out"},
        {with({"--progress", "0.5", "--old", a, "--new", b, "--out", out}), 2, "missing --effect"},
        {with({"--effect", "5", "--progress", "0.5", "--old", a, "--new", b, "--out"}), 2, "--out needs a value"},
        {with({"--effect", "5", "--effect", "6", "--progress", "0.5", "--old", a, "--new", b, "--out", out}), 2, "given twice"},
        {with({"--effect", "5", "--progress", "0.5", "--old", a, "--new", b, "--out", out, "--fast"}), 2, "unknown option '--fast'"},
        {with({"--effect", "5", "--progress", "0.5", "--old", a, "--new", b, "--out", out, "stray"}), 2, "unknown argument 'stray'"},
        {with({"--effect", "5", "--progress", "0.5", "--old", a, "--new", b, "--out", Path("no/such/dir/out.png")}), 1, "cannot create"},
        {{"show"}, 2, "unknown command 'show'"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "stderr: " << r.err;
        // The cases share one output path and nothing deletes it between them, so a file written
        // by one case also fails those after it.
        EXPECT_FALSE(fs::exists(out)) << c.message;
    }
}

TEST_F(StepCommand, HelpListsTheOptionsAndEffects) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"step", "--help"}, {"--help"}}) {
        const ProgramResult r = Run(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("slideplayer step"), std::string::npos) << r.out;
    }
    const ProgramResult r = Run({"step", "--help"});
    EXPECT_NE(r.out.find("--progress P"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("37  SwingIn"), std::string::npos) << r.out;
}

TEST_F(StepCommand, TheReadmeNamesEveryEffectAsTheHelpDoes) {
    const ProgramResult r = Run({"step", "--help"});
    std::ifstream in(README_PATH);
    // Stream-buffer iterators copy the file as it is, spaces and line ends included. The extra
    // parentheses keep the line from being parsed as a function declaration.
    const std::string readme((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(readme.empty()) << README_PATH;
    // 10 is the length of the heading with its two newlines, so the list starts at the first
    // effect.
    const std::string list = r.out.substr(r.out.find("\neffects:\n") + 10);
    std::istringstream lines(list);
    std::string line;
    int32_t expected = 1;
    // Ends at the first blank line or at the end of the text, with expected one past the number of
    // lines read.
    for (; std::getline(lines, line) && !line.empty(); ++expected) {
        std::istringstream fields(line);
        int32_t number = 0;
        fields >> number;
        std::string name;
        // Skips the padding after the number and takes the rest of the line, so a name containing
        // spaces stays whole.
        std::getline(fields >> std::ws, name);
        EXPECT_EQ(number, expected) << line;
        // The bars on both sides demand a complete table cell: a row for effect 11 cannot pass for
        // effect 1.
        EXPECT_NE(readme.find("| " + std::to_string(number) + " | " + name + " |"), std::string::npos)
            << "README lacks effect " << number << " " << name;
    }
    // 37 effects plus one. This also catches a list that was empty or broke off early, which the
    // checks inside the loop would not notice.
    EXPECT_EQ(expected, 38) << list;
}

}  // namespace
}  // namespace slide
