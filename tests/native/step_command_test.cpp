// `slideplayer step` end to end: the real binary renders PNGs made here, and its output must
// equal the step rendered in-process through the dispatcher; bad arguments and files give
// clear errors and write nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/png_codec.h"
#include "imaging/rgb_image.h"
#include "core/frame_buffer.h"
#include "player/engine/player_random.h"
#include "player/engine/transition_effect.h"
#include "tests/native/run_program.h"

namespace slide {
namespace {

namespace fs = std::filesystem;

class StepCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(TEST_WORK_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    ProgramResult Run(const std::vector<std::string>& args) const {
        std::string command = Quote(SLIDEPLAYER_PATH);
        for (const std::string& a : args) command.append(" ").append(Quote(a));
        return RunProgram(command, dir_);
    }

    // A noisy photo written as PNG; returns it as the player's frame.
    FrameBuffer WritePhoto(const std::string& name, int32_t w, int32_t h, uint32_t seed) const {
        RgbImage image;
        image.width = w;
        image.height = h;
        image.pixels.resize(static_cast<size_t>(w) * h * 3);
        uint32_t s = seed;
        for (auto& b : image.pixels) {
            s = s * 1103515245u + 12345u;
            b = static_cast<uint8_t>(s >> 23);
        }
        std::string error;
        EXPECT_TRUE(WritePngFile(Path(name), image, &error)) << error;
        FrameBuffer frame;
        EXPECT_TRUE(ImageToFrame(image, frame));
        return frame;
    }

    fs::path dir_;
};

TEST_F(StepCommand, RendersTheSameStepAsTheEngine) {
    const int32_t w = 97, h = 61;  // odd width, rows of 291 bytes
    const FrameBuffer oldFrame = WritePhoto("a.png", w, h, 1);
    const FrameBuffer newFrame = WritePhoto("b.png", w, h, 2);
    struct Case {
        int32_t effect;
        double progress;
        uint32_t seed;
    };
    const Case cases[] = {
        {1, 0.3, 1},   {2, 0.0, 1},   {5, 0.25, 1},  {7, 1.0, 1},   {10, 0.5, 1},
        {12, 0.7, 1},  {17, 0.1, 1},  {19, 0.9, 7},  {19, 0.9, 4000000000u}, {19, 0.3, 5},
        {23, 0.6, 1},  {37, 0.5, 1},  {0, 0.5, 1},   {-3, 0.2, 1},  {38, 0.9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "effect " << c.effect << " progress " << c.progress);
        std::ostringstream progress;
        progress.precision(17);
        progress << c.progress;
        const ProgramResult r = Run({"step", "--effect", std::to_string(c.effect), "--progress",
                              progress.str(), "--old", Path("a.png"), "--new", Path("b.png"),
                              "--out", Path("out.png"), "--seed", std::to_string(c.seed)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("out.png"), std::string::npos) << r.out;

        FrameBuffer expected(w, h);
        expected.Clear();
        SharedRandom().Seed(c.seed);
        TransitionEffect fx;
        fx.SetFrame(w, h, 3, 1.5);
        fx.SetElapsed(c.progress * 1.5);
        fx.SetEffectNumber(c.effect);
        fx.RenderStep(oldFrame.Data(), newFrame.Data(), expected.Data());

        RgbImage written;
        std::string error;
        ASSERT_TRUE(ReadPngFile(Path("out.png"), written, &error)) << error;
        FrameBuffer actual;
        ASSERT_TRUE(ImageToFrame(written, actual));
        ASSERT_EQ(actual.Width(), w);
        ASSERT_EQ(actual.Height(), h);
        EXPECT_EQ(0, std::memcmp(actual.Data(), expected.Data(), expected.ByteSize()));
        fs::remove(Path("out.png"));
    }
}

TEST_F(StepCommand, OptionsMayBeJoinedWithEqualsAndTheSeedDefaultsToOne) {
    const FrameBuffer oldFrame = WritePhoto("a.png", 40, 30, 3);
    const FrameBuffer newFrame = WritePhoto("b.png", 40, 30, 4);
    const ProgramResult r = Run({"step", "--effect=19", "--progress=1", "--old=" + Path("a.png"),
                          "--new=" + Path("b.png"), "--out=" + Path("out.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    FrameBuffer expected(40, 30);
    expected.Clear();
    SharedRandom().Seed(1);
    TransitionEffect fx;
    fx.SetFrame(40, 30, 3, 1.5);
    fx.SetElapsed(1.5);
    fx.SetEffectNumber(19);
    fx.RenderStep(oldFrame.Data(), newFrame.Data(), expected.Data());
    RgbImage written;
    ASSERT_TRUE(ReadPngFile(Path("out.png"), written, nullptr));
    FrameBuffer actual;
    ASSERT_TRUE(ImageToFrame(written, actual));
    EXPECT_EQ(0, std::memcmp(actual.Data(), expected.Data(), expected.ByteSize()));
}

TEST_F(StepCommand, BadArgumentsAndFilesGiveClearErrorsAndWriteNothing) {
    WritePhoto("a.png", 40, 30, 5);
    WritePhoto("b.png", 40, 30, 6);
    WritePhoto("wide.png", 41, 30, 7);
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
    const Case cases[] = {
        {with({"--effect", "5", "--progress", "0.5", "--old", Path("missing.png"), "--new", b, "--out", out}), 1, "missing.png"},
        {with({"--effect", "5", "--progress", "0.5", "--old", a, "--new", Path("text.png"), "--out", out}), 1, "not a PNG"},
        {with({"--effect", "5", "--progress", "0.5", "--old", a, "--new", Path("wide.png"), "--out", out}), 2, "same size"},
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
    const std::string readme((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(readme.empty()) << README_PATH;
    const std::string list = r.out.substr(r.out.find("\neffects:\n") + 10);
    std::istringstream lines(list);
    std::string line;
    int32_t expected = 1;
    for (; std::getline(lines, line) && !line.empty(); ++expected) {
        std::istringstream fields(line);
        int32_t number = 0;
        fields >> number;
        std::string name;
        std::getline(fields >> std::ws, name);
        EXPECT_EQ(number, expected) << line;
        EXPECT_NE(readme.find("| " + std::to_string(number) + " | " + name + " |"), std::string::npos)
            << "README lacks effect " << number << " " << name;
    }
    EXPECT_EQ(expected, 38) << list;
}

}  // namespace
}  // namespace slide
