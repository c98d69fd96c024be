// `slideplayer play`: arguments and files it cannot play are refused with one clear line before
// any window opens. (Playing on the display is tested by play_on_display.sh.)

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/png_codec.h"
#include "imaging/rgb_image.h"
#include "core/file_access.h"
#include "core/payload_format.h"
#include "tests/native/run_program.h"

namespace slide {
namespace {

namespace fs = std::filesystem;

TEST(PlayCommand, RefusesBadArgumentsAndFilesWithoutOpeningAWindow) {
    const fs::path dir = fs::path(TEST_WORK_DIR) / "play";
    // Leftovers of an earlier run go first, which also guarantees that missing.scr, named in two
    // cases below, really is absent.
    fs::remove_all(dir);
    fs::create_directories(dir);

    // A playable screen saver: one grey photo after some player bytes.
    RgbImage photo;
    photo.width = 4;
    photo.height = 3;
    // 4 x 3 pixels of three bytes each, 36 in all; equal channels make the grey.
    photo.pixels.assign(4 * 3 * 3, 128);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(EncodePng(photo, png, &error)) << error;
    PayloadHeader header;
    header.effectNumbers = {5};
    // The header has to agree with what follows: one record is written, and its photo is 4 x 3
    // like the frame.
    header.imageCount = 1;
    header.frameWidth = 4;
    header.frameHeight = 3;
    header.playTime = 2.0;
    VectorSink payload;
    PayloadWriter writer(payload);
    ASSERT_TRUE(writer.WriteHeader(header));
    ASSERT_TRUE(writer.WriteRecord(png));
    VectorSink file;
    ASSERT_TRUE(WriteScreenSaverFile(file, {'M', 'Z'}, payload.Bytes()));
    const std::string show = (dir / "show.scr").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any player reads it.
    std::ofstream(show, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.Bytes().data()), std::streamsize(file.Bytes().size()));
    // Starts with the same two letters as the show but carries no payload, so the refusal comes
    // from the content and not from a file that is absent.
    const std::string noPayload = (dir / "plain.exe").string();
    std::ofstream(noPayload) << "MZ nothing appended";

    struct Case {
        std::vector<std::string> args;
        bool withoutDisplay;
        int exitCode;
        // Searched for as a part of stderr, so a case can leave out the directory printed before a
        // file name.
        std::string message;
    };
    // Exit code 2 stands for a command line that is wrong in itself, 1 for a file or display that
    // fails. The argument cases that name a file use the playable show, leaving the arguments as
    // the only reason to refuse.
    const Case cases[] = {
        {{}, false, 2, "missing FILE"},
        {{show, show}, false, 2, "unexpected argument"},
        {{show, "--window"}, false, 2, "--window needs a value"},
        {{show, "--window", "0x100"}, false, 2, "--window must be WIDTHxHEIGHT"},
        {{show, "--window", "wide"}, false, 2, "--window must be WIDTHxHEIGHT"},
        {{show, "--window", "200x100", "--fullscreen"}, false, 2, "exclude each other"},
        {{show, "--fullscreen=yes"}, false, 2, "--fullscreen takes no value"},
        {{show, "--out", "x"}, false, 2, "unknown option '--out'"},
        {{(dir / "missing.scr").string()}, false, 1, "missing.scr: no such file"},
        {{"--file", (dir / "missing.scr").string()}, false, 1, "missing.scr: no such file"},
        {{"--file", show, show}, false, 2, "FILE and --file exclude each other"},
        {{"--file=" + noPayload}, false, 1, "no usable payload"},
        {{noPayload}, false, 1, "no usable payload"},
        {{show, "--window", "200x100"}, true, 1, "cannot open the display"},
    };
    for (const Case& c : cases) {
        // Bounded: a player that opened a window after all would otherwise run until stopped.
        std::string command = c.withoutDisplay ? "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " : "";
        // When the time runs out, timeout itself exits with 124, which matches neither expected
        // code, so a player that keeps running fails its case.
        command.append("timeout 20 ").append(Quote(SLIDEPLAYER_PATH)).append(" play");
        for (const std::string& a : c.args) command.append(" ").append(Quote(a));
        SCOPED_TRACE(command);
        const ProgramResult r = RunProgram(command, dir);
        ASSERT_NE(r.exitCode, -1) << "did not exit normally";
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Counting newlines holds the length of the output fixed: two lines for a wrong command
        // line, one for a file or display error.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.exitCode == 2 ? 2 : 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

}  // namespace
}  // namespace slide
