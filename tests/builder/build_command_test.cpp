#include <gtest/gtest.h>

#include <sstream>

#include "builder/cli/build_command.h"
#include "player/engine/payload_reader.h"
#include "tests/builder/build_test_util.h"

namespace slide::cli {
namespace {

using namespace slide::builder::testing_util;

class BuildCommandTest : public ::testing::Test {
protected:
    BuildCommandTest() {
        env.home = (root.Path() / "home").string();
        fs::create_directories(env.home);
        env.tempFolder = root.Sub("tmp");
        env.displaySize = [this](int32_t& w, int32_t& h) {
            if (!displayAvailable) return false;
            w = 800;
            h = 600;
            return true;
        };
        env.player = FakePlayer(3000);
        photo1 = WritePhoto(root.Sub("pics") + "one.jpg", 64, 48, 1);
        photo2 = WritePhoto(root.Sub("pics") + "two.png", 30, 60, 2);
    }
    int Run(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        return RunBuildCommand(args, env, out, err);
    }
    PlayerState Header(const std::string& path) {
        MemoryFile file(ReadBytes(path));
        PlayerState state;
        EXPECT_TRUE(ReadHeaderFields(file, state).usable) << path;
        return state;
    }

    TempFolder root;
    BuildEnvironment env;
    bool displayAvailable = true;
    std::string photo1, photo2;
    std::ostringstream out, err;
};

TEST_F(BuildCommandTest, BuildsIntoTheDocumentsFolderWithTheDefaults) {
    ASSERT_EQ(Run({"--name", "My Show", photo1, photo2}), 0) << err.str();
    const std::string expected = env.home + "/Documents/Velkar ScreenSaver Builder/Screen Saver/My Show.scr";
    EXPECT_EQ(out.str(), expected + "\n");
    const PlayerState state = Header(expected);
    EXPECT_EQ(state.imageCount, 2);
    EXPECT_EQ(state.playTime, 5.0);
    EXPECT_EQ(state.frameWidth, 800);  // the display's size
    EXPECT_EQ(state.frameHeight, 600);
    EXPECT_EQ(ReadBytes(expected).size() > 3000u, true);
    // Plain progress lines when not on a terminal.
    EXPECT_NE(err.str().find("progress: 50%\nprogress: 100%\n"), std::string::npos) << err.str();
}

TEST_F(BuildCommandTest, TakesSecondsSizeAndFolderFromTheOptions) {
    const std::string folder = (root.Path() / "a" / "b").string();
    displayAvailable = false;
    ASSERT_EQ(Run({"--seconds", "10", "--out", folder, "--size", "97x61", "--name", "S", photo1}), 0) << err.str();
    PlayerState state = Header(folder + "/S.scr");
    EXPECT_EQ(state.playTime, 10.0);
    EXPECT_EQ(state.frameWidth, 97);
    EXPECT_EQ(state.frameHeight, 61);
    // Without a display and without --size: 1920 x 1080.
    ASSERT_EQ(Run({"--out", folder, "--name", "T", photo1}), 0) << err.str();
    state = Header(folder + "/T.scr");
    EXPECT_EQ(state.frameWidth, 1920);
    EXPECT_EQ(state.frameHeight, 1080);
}

TEST_F(BuildCommandTest, FindsTheDocumentsFolderInTheUserDirectories) {
    const std::string config = env.home + "/.config";
    fs::create_directories(config);
    const std::pair<std::string, std::string> cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", env.home + "/Papers"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"/data/docs/\"\n", "/data/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", env.home + "/Documents"},  // the home folder: none set
        {"", env.home + "/Documents"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        WriteBytes(config + "/user-dirs.dirs", std::vector<uint8_t>(text.begin(), text.end()));
        EXPECT_EQ(DocumentsFolder(env), expected);
    }
    const std::string other = (root.Path() / "xdg").string();
    fs::create_directories(other);
    const std::string text = "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n";
    WriteBytes(other + "/user-dirs.dirs", std::vector<uint8_t>(text.begin(), text.end()));
    env.xdgConfigHome = other;
    EXPECT_EQ(DocumentsFolder(env), env.home + "/Elsewhere");
}

TEST_F(BuildCommandTest, RejectsBadOptionsWithUsage) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--name", "S", "--seconds", "0", "x.jpg"}, "--seconds"},
        {{"--name", "S", "--seconds", "11", "x.jpg"}, "--seconds"},
        {{"--name", "S", "--seconds", "five", "x.jpg"}, "--seconds"},
        {{"--name", "S", "--size", "1920", "x.jpg"}, "--size"},
        {{"--name", "S", "--size", "0x5", "x.jpg"}, "--size"},
        {{"--name", "S", "--size", "100x-5", "x.jpg"}, "--size"},
        {{"--name", "S", "--bogus", "x.jpg"}, "unknown option --bogus"},
        {{"x.jpg", "--name"}, "--name needs a value"},
    };
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(Run(args), 2);
        EXPECT_NE(err.str().find(expected), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("usage: slidesmith build"), std::string::npos);
    }
}

TEST_F(BuildCommandTest, RefusesAndFailsWithClearMessagesAndNonZeroExit) {
    const std::string folder = (root.Path() / "out").string();
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--out", folder}, "Nothing on the workspace."},
        {{"--out", folder, photo1}, "Please enter screen saver's name."},
        {{"--out", folder, "--name", "a/b", photo1}, "path separator"},
        {{"--out", folder, "--name", "S", (root.Path() / "gone.jpg").string()}, "none of the photos"},
        {{"--out", folder, "--name", "S", "--player", (root.Path() / "none").string(), photo1}, "cannot read the player"},
    };
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(Run(args), 1);
        EXPECT_NE(err.str().find(expected), std::string::npos) << err.str();
        EXPECT_TRUE(out.str().empty());
    }
    EXPECT_FALSE(fs::exists(folder + "/S.scr"));

    env.player.clear();
    EXPECT_EQ(Run({"--out", folder, "--name", "S", photo1}), 1);
    EXPECT_NE(err.str().find("built without the Windows player"), std::string::npos) << err.str();
    // Any program file can stand in for the player.
    const std::string other = (root.Path() / "player.exe").string();
    WriteBytes(other, FakePlayer(1234));
    EXPECT_EQ(Run({"--out", folder, "--name", "S", "--player", other, photo1}), 0) << err.str();
    const auto bytes = ReadBytes(folder + "/S.scr");
    const auto expected = FakePlayer(1234);
    ASSERT_GT(bytes.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
}

TEST_F(BuildCommandTest, ReportsSkippedPhotosAndDrawsABarOnATerminal) {
    env.progressBar = true;
    const std::string text = (root.Path() / "notes.jpg").string();
    WriteBytes(text, {'n', 'o'});
    ASSERT_EQ(Run({"--out", (root.Path() / "o").string(), "--name", "S", photo1, text}), 0) << err.str();
    EXPECT_NE(err.str().find("\r[####################                    ] 50%"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("skipped " + text + ": it cannot be decoded"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("1 of 2 photos"), std::string::npos);
}

}  // namespace
}  // namespace slide::cli
