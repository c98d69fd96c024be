// `slidesmith build --effects LIST --order ORDER --quiet` and the effect names of
// `slidesmith inspect`: what the options write into the payload, what they refuse, and that a
// build without them writes the window's effect list.

#include <gtest/gtest.h>

#include <sstream>

#include "builder/cli/build_command.h"
#include "builder/cli/inspect_command.h"
#include "imaging/linux_imaging_backend.h"
#include "core/payload_reader.h"
#include "core/record_cursor.h"
#include "core/effect_names.h"
#include "tests/builder/build_test_util.h"

namespace slide::cli {
namespace {

using namespace slide::builder::testing_util;

// Both ends count: Span(20, 26) gives the seven numbers 20 to 26, and equal ends give one. A first
// above last gives an empty list.
std::vector<uint32_t> Span(uint32_t first, uint32_t last) {
    std::vector<uint32_t> v;
    for (uint32_t e = first; e <= last; ++e) v.push_back(e);
    return v;
}

// Each test gets a fresh fixture with its own temporary root, so builds of one test can't leave
// files that another would find. Within a test the folder is shared by all its Run calls, and a
// repeated --name replaces the earlier result.
class BuildEffectsTest : public ::testing::Test {
protected:
    BuildEffectsTest() {
        env.home = (root.Path() / "home").string();
        env.tempFolder = root.Sub("tmp");
        // Reports that no display size is known; the builds don't depend on one, because Run
        // passes --size.
        env.displaySize = [](int32_t&, int32_t&) { return false; };
        env.player = FakePlayer(2000);
        photo1 = WritePhoto(root.Sub("pics") + "one.jpg", 40, 30, 1);
        photo2 = WritePhoto(root.Sub("pics") + "two.png", 30, 40, 2);
        photo3 = WritePhoto(root.Sub("pics") + "three.bmp", 20, 20, 3);
        // Only the path is put together here. The refusal test relies on this: a folder that
        // exists afterwards can only come from a build that began to write.
        folder = (root.Path() / "out").string();
    }
    // Runs the build command in-process and returns its exit code: in these tests 0 for a built
    // file, even with photos skipped, 1 when no photo could be stored and 2 for refused options.
    // Both streams are emptied first, so a test sees the text of its latest call alone.
    int Run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        // The fixed options go in front, which keeps the end of the list in the caller's hands; a
        // case that needs an option without its value depends on that.
        args.insert(args.begin(), {"--size", "48x36", "--out", folder});
        return RunBuildCommand(args, env, out, err);
    }

    TempFolder root;
    BuildEnvironment env;
    std::string photo1, photo2, photo3, folder;
    std::ostringstream out, err;
};

TEST_F(BuildEffectsTest, ThePayloadHoldsExactlyTheListGivenInTheOrderGiven) {
    struct Case {
        std::vector<std::string> options;
        std::vector<uint32_t> effects;
        int32_t orderMode;
    };
    // Without --effects the list grows with the photos, here three entries. A given list keeps its
    // own length, so "5" stays one entry for three photos and "all" stays 37. Order mode 0 is
    // sequential, 1 random, whichever side of --effects the option stands on.
    const Case cases[] = {
        {{}, {5, 5, 5}, 0},  // the window's list: one cross-fade per photo, in order
        {{"--effects", "5"}, {5}, 0},
        {{"--effects", "12"}, {12}, 0},
        {{"--effects", "1,2,37"}, {1, 2, 37}, 0},
        {{"--effects", "37,1,19"}, {37, 1, 19}, 0},  // not sorted
        {{"--effects", "20-26"}, Span(20, 26), 0},
        {{"--effects", "3,20-22,3,9-9"}, {3, 20, 21, 22, 3, 9}, 0},  // repeats stay
        {{"--effects", "all"}, Span(1, 37), 0},
        {{"--effects", "1-37", "--order", "random"}, Span(1, 37), 1},
        {{"--order", "random"}, {5, 5, 5}, 1},
        {{"--order", "sequential", "--effects", "8"}, {8}, 0},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& o : c.options) label += o + " ";
        SCOPED_TRACE(label);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--name", "E", photo1, photo2, photo3});
        // Every case builds the same E.scr, so a failed build must end the test here; otherwise
        // the checks below would read the file of the case before.
        ASSERT_EQ(Run(args), 0) << err.str();
        const PlayerState state = ReadBuiltHeader(folder + "/E.scr");
        EXPECT_EQ(state.effectList, c.effects);
        EXPECT_EQ(state.orderMode, c.orderMode);
        EXPECT_EQ(state.imageCount, 3);
        // No option sets the play time, so this is the command's default.
        EXPECT_EQ(state.playTime, 5.0);
        // The photos follow the longer or shorter list where the player looks for them.
        MemoryFile file(ReadBytes(folder + "/E.scr"));
        for (int32_t k = 0; k < 3; ++k) {
            // The list's size is part of the address: each entry takes 4 bytes ahead of the
            // records, so 37 effects push the first photo 144 bytes further back than a single one
            // does.
            const RecordLocation at = LocateRecord(file, state.effectList.size(), k);
            // Has to hold before byteLength is used to size the buffer.
            ASSERT_TRUE(at.complete) << k;
            std::vector<uint8_t> image(at.byteLength);
            ASSERT_TRUE(file.ReadAt(at.dataOffset, image.data(), image.size()));
            EXPECT_NE(DetectImageFormat(image.data(), image.size()), ImageFormat::Unknown) << k;
        }
    }
}

TEST_F(BuildEffectsTest, ASkippedPhotoLeavesTheListAndCountsTheRecordsStored) {
    // The photo count is corrected after the photos: it sits behind the effect list, wherever
    // that list ends.
    const std::string gone = (root.Path() / "gone.jpg").string();
    // Seven entries and one entry put the photo count 24 bytes apart, so a correction written to a
    // fixed offset would fail in one of the two rounds.
    for (const std::string& list : {std::string("1,2,3,4,5,6,7"), std::string("9")}) {
        SCOPED_TRACE(list);
        // The missing photo stands between two good ones, so the second good one must be stored
        // directly after the first, with no gap for the skipped one.
        ASSERT_EQ(Run({"--effects", list, "--name", "S", photo1, gone, photo2}), 0) << err.str();
        const PlayerState state = ReadBuiltHeader(folder + "/S.scr");
        std::vector<int32_t> given;
        std::string problem;
        ASSERT_TRUE(ParseEffectList(list, given, problem));
        // The parser yields signed numbers and the player's state holds unsigned ones, hence the
        // copy into a new vector.
        EXPECT_EQ(state.effectList, std::vector<uint32_t>(given.begin(), given.end()));
        EXPECT_EQ(state.imageCount, 2);
        MemoryFile file(ReadBytes(folder + "/S.scr"));
        // The count in the header is just a number the build wrote; this one is taken from the
        // records themselves, so the two together show that the header agrees with what is stored.
        EXPECT_EQ(CountExistingRecords(file, state.effectList.size(), 100), 2);
    }
}

TEST_F(BuildEffectsTest, RefusesBadListsAndOrdersAndWritesNothing) {
    // Each text is a fragment looked up in the error output, not the whole message. One bad entry
    // refuses the whole list, as in "5,99", and "30-40" is reported by its end, 40, not by 38, the
    // first number out of range.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--effects", ""}, "--effects needs at least one effect number (1 to 37) or 'all'"},
        {{"--effects", "0"}, "there is no effect 0; the effects are 1 to 37"},
        {{"--effects", "38"}, "there is no effect 38"},
        {{"--effects", "5,99"}, "there is no effect 99"},
        {{"--effects", "30-40"}, "there is no effect 40"},
        {{"--effects", "0-3"}, "there is no effect 0"},
        {{"--effects", "26-20"}, "the range '26-20' runs backwards"},
        {{"--effects", "5,21-20"}, "the range '21-20' runs backwards"},
        {{"--effects", "1,,2"}, "empty entry"},
        {{"--effects", "1,2,"}, "empty entry"},
        {{"--effects", ",1"}, "empty entry"},
        {{"--effects", "-5"}, "'-5' is neither an effect number"},
        {{"--effects", "5-"}, "'5-' is neither"},
        {{"--effects", "+5"}, "'+5' is neither"},
        {{"--effects", "1.5"}, "'1.5' is neither"},
        {{"--effects", "fade"}, "'fade' is neither"},
        {{"--effects", "ALL"}, "'ALL' is neither"},
        {{"--effects", "all,3"}, "'all' is neither"},
        {{"--effects", "4294967301"}, "is neither"},  // 2^32 + 5 must not wrap to 5
        {{"--effects", "1-2-3"}, "'1-2-3' is neither"},
        {{"--effects"}, "--effects needs a list"},
        {{"--order", "backwards"}, "--order needs 'sequential' or 'random', not 'backwards'"},
        {{"--order", "Random"}, "not 'Random'"},
        {{"--order", ""}, "not ''"},
    };
    for (const auto& [options, expected] : cases) {
        SCOPED_TRACE(expected);
        std::vector<std::string> args = {"--name", "R", photo1};
        // The options come last so that the lone "--effects" really has nothing after it; placed
        // earlier, the next argument could be taken as its list.
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(Run(args), 2);
        EXPECT_NE(err.str().find(expected), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("usage: slidesmith build"), std::string::npos);
        EXPECT_TRUE(out.str().empty());
        // Holds for every round only because no case here builds successfully; an accepted case
        // added to the table would create the folder and fail the rounds after it.
        EXPECT_FALSE(fs::exists(folder)) << "something was written";
    }
}

TEST_F(BuildEffectsTest, ThePipelineItselfRefusesEffectsAndOrdersThePlayerDoesNotKnow) {
    // The window and other callers reach the pipeline without the command line's checks.
    struct Case {
        std::vector<int32_t> effects;
        int32_t orderMode;
        std::string message;
    };
    // Each case has one thing wrong, so the message shows which check fired. {5, 0} starts with a
    // valid effect, so looking at the first entry alone would not be enough.
    const Case cases[] = {
        {{5, 0}, 0, "the effect number 0 is not one of 1 to 37"},
        {{38}, 0, "the effect number 38"},
        {{-5}, 1, "the effect number -5"},
        {{5}, 2, "the order mode 2 is neither"},
        {{5}, -1, "the order mode -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        builder::BuildRequest request;
        request.nameText = "P";
        request.photos = {Entry(photo1)};
        request.effectNumbers = c.effects;
        request.orderMode = c.orderMode;
        request.frameWidth = 16;
        request.frameHeight = 12;
        request.outputFolder = root.Sub("pipeline");
        request.tempFolder = env.tempFolder;
        // No waiting per photo or per chunk, since the sleeper below is the real one.
        request.pauses = {0, 0};
        LinuxImagingBackend imaging;
        builder::StdFileSystem files;
        builder::BytesPlayerTemplate player(FakePlayer(100));
        builder::ThreadSleeper sleeper;
        // The ports for progress, stop requests and installation are left out; a build has to work
        // without them.
        builder::BuildPorts ports{imaging, files, player, sleeper};
        builder::BusyFlag busy;
        const builder::BuildResult result = builder::RunBuild(request, ports, busy);
        EXPECT_EQ(result.outcome, builder::BuildOutcome::Failed);
        EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
        // is_empty throws for a missing path, so the output folder itself must still be there
        // after the refusal.
        EXPECT_TRUE(fs::is_empty(request.outputFolder));
        // A refused build must give the flag back, or the next build with it would be turned away
        // as already busy.
        EXPECT_FALSE(busy.IsSet());
    }
}

TEST_F(BuildEffectsTest, InspectNamesTheEffectsBesideTheirNumbers) {
    // Only neighbours are grouped: the two 5s in the middle become "x 2", while the last 5, cut
    // off by 37 and 19, is listed again by itself. The leading 6 counts entries, not groups.
    ASSERT_EQ(Run({"--effects", "1,5,5,37,19,5", "--order", "random", "--name", "I", photo1}), 0) << err.str();
    std::ostringstream shown, problems;
    ASSERT_EQ(RunInspect(folder + "/I.scr", shown, problems), 0) << problems.str();
    const std::string expected = "effects:       6 [1 " + std::string(EffectName(1)) + ", 5 " +
                                 EffectName(5) + " x 2, 37 " + EffectName(37) + ", 19 " +
                                 EffectName(19) + ", 5 " + EffectName(5) +
                                 "]\norder mode:    1 (random)\n";
    EXPECT_NE(shown.str().find(expected), std::string::npos) << shown.str();
    // The expected line above takes its names from EffectName too, so a wrong table would go
    // unnoticed there; this pins one name as literal text.
    EXPECT_EQ(std::string(EffectName(37)), "SwingIn");

    // The default list of a large build stays one line.
    std::vector<std::string> many = {"--name", "M"};
    for (int i = 0; i < 30; ++i) many.push_back(photo3);
    ASSERT_EQ(Run(many), 0) << err.str();
    // Emptied so that the search below sees the report on M.scr alone.
    shown.str("");
    ASSERT_EQ(RunInspect(folder + "/M.scr", shown, problems), 0);
    EXPECT_NE(shown.str().find("effects:       30 [5 CrossFade x 30]\norder mode:    0 (sequential)\n"),
              std::string::npos)
        << shown.str();
}

TEST_F(BuildEffectsTest, QuietPrintsOnlyTheResultPath) {
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "on a terminal" : "not on a terminal");
        // Chooses the form of the progress report: a bar redrawn in place on a terminal, plain
        // "progress:" lines elsewhere. --quiet has to silence both.
        env.progressBar = terminal;
        ASSERT_EQ(Run({"--quiet", "--name", "Q", photo1, photo2}), 0) << err.str();
        EXPECT_EQ(out.str(), folder + "/Q.scr\n");
        EXPECT_EQ(err.str(), "");
        // Without --quiet the same build reports its progress and result.
        ASSERT_EQ(Run({"--name", "Q", photo1, photo2}), 0) << err.str();
        // The path goes to standard output with or without --quiet, and progress and summary go to
        // the error stream, so a script can capture the path in either mode.
        EXPECT_EQ(out.str(), folder + "/Q.scr\n");
        EXPECT_NE(err.str().find(terminal ? "\r[" : "progress: 100%\n"), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("built " + folder + "/Q.scr: 2 of 2 photos"), std::string::npos) << err.str();
    }
    // What went wrong is still said.
    const std::string gone = (root.Path() / "gone.png").string();
    // progressBar is still true from the last round, so the exact match on the error text also
    // shows that no trace of the bar gets in.
    ASSERT_EQ(Run({"--quiet", "--name", "Q", photo1, gone}), 0);
    EXPECT_EQ(out.str(), folder + "/Q.scr\n");
    EXPECT_EQ(err.str(), "skipped " + gone + ": the file does not exist (any more)\n");
    EXPECT_EQ(Run({"--quiet", "--name", "Q", gone}), 1);
    // No path is printed for the failed build, although earlier builds in this test already wrote
    // a Q.scr.
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("none of the photos could be stored"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace slide::cli
