#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "player/engine/payload_reader.h"
#include "tests/builder/build_test_util.h"

namespace slide::cli {
namespace {

using namespace slide::builder::testing_util;

// Runs the real slidesmith program; returns its exit status.
int RunProgram(const std::string& arguments, const fs::path& log) {
    const std::string command = std::string("'") + SLIDESMITH_PROGRAM + "' " + arguments + " >'" + log.string() +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

TEST(SlidesmithProgram, BuildsAScreenSaverAndExitsNonZeroOnBadInput) {
    TempFolder root;
    const std::string photo = WritePhoto(root.Sub("pics") + "one.jpg", 64, 48, 1);
    const std::string player = (root.Path() / "player.exe").string();
    WriteBytes(player, FakePlayer(2048));
    const std::string out = (root.Path() / "out").string();
    const fs::path log = root.Path() / "log.txt";

    ASSERT_EQ(RunProgram("build --name 'My Show' --size 120x90 --seconds 2 --out " + Quote(out) + " --player " +
                             Quote(player) + " " + Quote(photo),
                         log),
              0)
        << std::string(ReadBytes(log).begin(), ReadBytes(log).end());
    const std::vector<uint8_t> file = ReadBytes(out + "/My Show.scr");
    MemoryFile reader(file);
    PlayerState state;
    ASSERT_TRUE(ReadHeaderFields(reader, state).usable);
    EXPECT_EQ(state.frameWidth, 120);
    EXPECT_EQ(state.frameHeight, 90);
    EXPECT_EQ(state.playTime, 2.0);
    EXPECT_EQ(state.imageCount, 1);

    const std::pair<std::string, int> failures[] = {
        {"build --name S --out " + Quote(out) + " --player " + Quote(player), 1},  // no photos
        {"build --name S --seconds 0 " + Quote(photo), 2},
        {"frobnicate", 2},
    };
    for (const auto& [arguments, status] : failures) {
        EXPECT_EQ(RunProgram(arguments, log), status) << arguments;
        EXPECT_FALSE(ReadBytes(log).empty()) << arguments;  // it says why
    }
}

}  // namespace
}  // namespace slide::cli
