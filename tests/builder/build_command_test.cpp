/*
 * Runs the build command in process against a temporary folder and a made-up environment, then
 * checks the exit status, both output streams and the files it wrote. BuildCommandTest supplies
 * the environment and Run, which its tests call with command-line arguments. PhotoOrderBuildTest
 * adds a folder of photos and Built, which returns the bytes of the resulting file so that two
 * builds can be compared whole. Two libjpeg helpers at the top give the quantisation tables a
 * quality stands for and those a stored photo really carries.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <sstream>

#include <jpeglib.h>

#include "builder/cli/build_command.h"
#include "builder/cli/photo_order.h"
#include "core/payload_reader.h"
#include "tests/builder/build_test_util.h"
#include "tests/core/exif_fixtures.h"

namespace slide::cli {
namespace {

using namespace slide::builder::testing_util;

using QuantTables = std::array<std::array<uint16_t, DCTSIZE2>, 2>;  // luminance, chrominance

// The tables libjpeg itself makes for a colour JPEG at `quality` (baseline values).
QuantTables TablesForQuality(int quality) {
    // No image is compressed here: setting up the parameters is enough to fill the tables, so no
    // destination is needed. The order matters, as jpeg_set_defaults reads the input colour space
    // and also installs tables of its own, which jpeg_set_quality then replaces. For RGB input
    // libjpeg's default is to store YCbCr, with table 0 for luminance and table 1 for chrominance.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    info.in_color_space = JCS_RGB;
    info.input_components = 3;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    QuantTables tables{};
    for (size_t t = 0; t < 2; ++t) {
        for (size_t i = 0; i < DCTSIZE2; ++i) tables[t][i] = info.quant_tbl_ptrs[t]->quantval[i];
    }
    jpeg_destroy_compress(&info);
    return tables;
}

// The manager must stay the first member: libjpeg holds only a pointer to it, and the error
// handler casts that pointer back to the whole struct to reach the jump buffer.
struct JumpOnError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The quantisation tables stored in a JPEG file; false when its header cannot be read or it
// does not carry two tables.
bool StoredTables(const std::vector<uint8_t>& bytes, QuantTables& tables) {
    jpeg_decompress_struct info{};
    JumpOnError errors{};
    info.err = jpeg_std_error(&errors.manager);
    // libjpeg requires that error_exit does not return, and its default one ends the process.
    // Jumping back to StoredTables turns a broken file into a plain false, so one bad record fails
    // a test instead of ending the test program.
    errors.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JumpOnError*>(common->err)->jump, 1);
    };
    errors.manager.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&info);
    // An error during the header read arrives here with the value 1. The decompressor is released
    // on this path too, as the normal release at the end is skipped.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    // A slot without a table is null. A JPEG that defines only table 0, as a greyscale one may,
    // therefore stops at t = 1 and gives false. Both loops test `ok`, so a null slot is never
    // followed.
    for (size_t t = 0; ok && t < 2; ++t) {
        ok = info.quant_tbl_ptrs[t] != nullptr;
        for (size_t i = 0; ok && i < DCTSIZE2; ++i) tables[t][i] = info.quant_tbl_ptrs[t]->quantval[i];
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

// Holds a complete environment for the command: a home folder and a temporary folder under `root`,
// a display of 800 x 600, a 3000-byte player and two photos, one JPEG and one PNG. A test changes
// the fields it cares about before calling Run.
class BuildCommandTest : public ::testing::Test {
protected:
    BuildCommandTest() {
        env.home = (root.Path() / "home").string();
        fs::create_directories(env.home);
        env.tempFolder = root.Sub("tmp");
        // The lambda reads the fixture's fields when it is called, so a test can change the
        // display between two runs without replacing the function.
        env.displaySize = [this](int32_t& w, int32_t& h) {
            if (!displayAvailable) return false;
            w = displayWidth;
            h = displayHeight;
            return true;
        };
        env.player = FakePlayer(3000);
        photo1 = WritePhoto(root.Sub("pics") + "one.jpg", 64, 48, 1);
        photo2 = WritePhoto(root.Sub("pics") + "two.png", 30, 60, 2);
    }
    // Both streams are emptied first, so `out` and `err` hold the text of the latest run only. A
    // test that needs an earlier message must copy it before running again.
    int Run(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        return RunBuildCommand(args, env, out, err);
    }

    TempFolder root;
    BuildEnvironment env;
    bool displayAvailable = true;
    int32_t displayWidth = 800, displayHeight = 600;
    std::string photo1, photo2;
    std::ostringstream out, err;
};

// Standard output is compared whole: it carries the path of the built file and nothing else, while
// progress goes to standard error. With two photos, each one accounts for half of the progress,
// hence 50% and then 100%.
TEST_F(BuildCommandTest, BuildsIntoTheDocumentsFolderWithTheDefaults) {
    ASSERT_EQ(Run({"--name", "My Show", photo1, photo2}), 0) << err.str();
    const std::string expected = env.home + "/Documents/Velkar ScreenSaver Builder/Screen Saver/My Show.scr";
    EXPECT_EQ(out.str(), expected + "\n");
    const PlayerState state = ReadBuiltHeader(expected);
    EXPECT_EQ(state.imageCount, 2);
    EXPECT_EQ(state.playTime, 5.0);
    EXPECT_EQ(state.frameWidth, 800);  // the display's size
    EXPECT_EQ(state.frameHeight, 600);
    EXPECT_EQ(ReadBytes(expected).size() > 3000u, true);
    // Plain progress lines when not on a terminal.
    EXPECT_NE(err.str().find("progress: 50%\nprogress: 100%\n"), std::string::npos) << err.str();
}

// The third photo has an upper-case extension, so the JPEG path is covered for `.JPEG` as well as
// `.jpg`.
TEST_F(BuildCommandTest, StoresJpegPhotosAtQuality70) {
    // The stored records' quantisation tables are those of quality 70; a PNG photo stays PNG.
    const std::string upper = WritePhoto(root.Sub("pics") + "Shot.JPEG", 50, 70, 3);
    const std::string folder = (root.Path() / "q").string();
    ASSERT_EQ(Run({"--out", folder, "--size", "97x61", "--name", "Q", photo1, photo2, upper}), 0)
        << err.str();
    const std::vector<uint8_t> file = ReadBytes(folder + "/Q.scr");
    MemoryFile reader(file);
    PlayerState state;
    ASSERT_TRUE(ReadHeaderFields(reader, state).usable);
    ASSERT_EQ(state.imageCount, 3);
    const QuantTables quality70 = TablesForQuality(70);
    const bool isJpeg[3] = {true, false, true};
    for (int32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // The offset found here counts from the start of the whole file, so the record can be cut
        // straight out of the bytes read above.
        const RecordLocation at = LocateRecord(reader, state.effectList.size(), k);
        ASSERT_TRUE(at.complete);
        const std::vector<uint8_t> record(file.begin() + static_cast<ptrdiff_t>(at.dataOffset),
                                          file.begin() + static_cast<ptrdiff_t>(at.dataOffset + at.byteLength));
        // The format is judged from the stored bytes, not from the photo's name, and it must match
        // before the tables are looked at. An assertion is used because the steps after it rely on
        // the format.
        ASSERT_EQ(DetectImageFormat(record.data(), record.size()) == ImageFormat::Jpeg, isJpeg[k]);
        if (!isJpeg[k]) continue;
        QuantTables stored{};
        ASSERT_TRUE(StoredTables(record, stored));
        EXPECT_EQ(stored[0], quality70[0]) << "luminance table";
        EXPECT_EQ(stored[1], quality70[1]) << "chrominance table";
    }
}

TEST_F(BuildCommandTest, TakesSecondsSizeAndFolderFromTheOptions) {
    const std::string folder = (root.Path() / "a" / "b").string();
    // With no display to ask, the 97 x 61 below can only come from --size, and the second run has
    // neither source left.
    displayAvailable = false;
    ASSERT_EQ(Run({"--seconds", "10", "--out", folder, "--size", "97x61", "--name", "S", photo1}), 0) << err.str();
    PlayerState state = ReadBuiltHeader(folder + "/S.scr");
    EXPECT_EQ(state.playTime, 10.0);
    EXPECT_EQ(state.frameWidth, 97);
    EXPECT_EQ(state.frameHeight, 61);
    // Without a display and without --size: 1920 x 1080.
    ASSERT_EQ(Run({"--out", folder, "--name", "T", photo1}), 0) << err.str();
    state = ReadBuiltHeader(folder + "/T.scr");
    EXPECT_EQ(state.frameWidth, 1920);
    EXPECT_EQ(state.frameHeight, 1080);
    // A display that answers with no size counts as none.
    displayAvailable = true;
    // One case each for a zero width, a zero height and negative values, as either side alone must
    // be enough to discard the answer.
    const std::pair<int32_t, int32_t> noSizes[] = {{0, 600}, {800, 0}, {-1, -1}};
    for (const auto& [w, h] : noSizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        displayWidth = w;
        displayHeight = h;
        // Every round builds to the same name. Without the removal, a round that wrote nothing
        // could pass on the file of the round before; in the first round there is nothing to
        // remove, which is no error.
        fs::remove(folder + "/U.scr");
        ASSERT_EQ(Run({"--out", folder, "--name", "U", photo1}), 0) << err.str();
        state = ReadBuiltHeader(folder + "/U.scr");
        EXPECT_EQ(state.frameWidth, 1920);
        EXPECT_EQ(state.frameHeight, 1080);
    }
}

TEST_F(BuildCommandTest, FindsTheDocumentsFolderInTheUserDirectories) {
    const std::string config = env.home + "/.config";
    fs::create_directories(config);
    // Each pair is the text of user-dirs.dirs and the folder expected from it. They cover $HOME
    // being replaced, an absolute path losing its final slash, and the two cases that fall back to
    // Documents in the home folder: an entry naming the home folder itself and a file without the
    // entry.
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
    // The file under .config still holds the empty text of the last case, which would give
    // Documents. Getting Elsewhere shows that the folder in xdgConfigHome is the one consulted.
    const std::string other = (root.Path() / "xdg").string();
    fs::create_directories(other);
    const std::string text = "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n";
    WriteBytes(other + "/user-dirs.dirs", std::vector<uint8_t>(text.begin(), text.end()));
    env.xdgConfigHome = other;
    EXPECT_EQ(DocumentsFolder(env), env.home + "/Elsewhere");
}

// Every usage error: exit status 2, the problem on one line and the one-line hint under it,
// nothing on standard output and nothing written.
TEST_F(BuildCommandTest, RejectsBadOptionsWithOneLineAndAHint) {
    const std::string seconds = "--seconds needs a whole number from 1 to 10";
    const std::string size = "--size needs WIDTHxHEIGHT, each from 1 to " + std::to_string(kMaxFrameSide);
    // The photo x.jpg is only a name. Status 2 with exactly the expected text shows that the
    // options are judged before a photo is missed. The seed 4294967296 is 2^32, one above the
    // largest value accepted, and -1 is one below the smallest.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--name", "S", "--seconds", "0", "x.jpg"}, seconds},
        {{"--name", "S", "--seconds", "11", "x.jpg"}, seconds},
        {{"--name", "S", "--seconds", "five", "x.jpg"}, seconds},
        {{"--name", "S", "--size", "1920", "x.jpg"}, size},
        {{"--name", "S", "--size", "0x5", "x.jpg"}, size},
        {{"--name", "S", "--size", "100x-5", "x.jpg"}, size},
        {{"--name", "S", "--bogus", "x.jpg"}, "unknown option --bogus"},
        {{"x.jpg", "--name"}, "--name needs a value"},
        {{"--name", "", "x.jpg"}, "--name needs a value"},
        {{"x.jpg"}, "--name NAME is missing: the screen saver needs a name"},
        {{}, "--name NAME is missing: the screen saver needs a name"},
        {{"--name", "S"}, "no PHOTO given"},
        {{"--name", "S", "--"}, "no PHOTO given"},
        {{"--name", "S", "--sort", "size", "x.jpg"}, "--sort needs 'name', 'date' or 'given', not 'size'"},
        {{"--name", "S", "--sort"}, "--sort needs 'name', 'date' or 'given', not ''"},
        {{"--name", "S", "--shuffle", "--sort", "name", "x.jpg"}, "--sort and --shuffle exclude each other"},
        {{"--name", "S", "--seed", "5", "x.jpg"}, "--seed goes with --shuffle"},
        {{"--name", "S", "--shuffle", "--seed", "4294967296", "x.jpg"}, "--seed needs a whole number from 0 to 4294967295"},
        {{"--name", "S", "--shuffle", "--seed", "-1", "x.jpg"}, "--seed needs a whole number from 0 to 4294967295"},
    };
    const std::string folder = (root.Path() / "out").string();
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(expected);
        // --out goes in front so that an option at the end of a case, such as a lone --name,
        // really is the last argument. Appended behind it, --out would stand where the missing
        // value is expected.
        std::vector<std::string> withOut = {"--out", folder};
        withOut.insert(withOut.end(), args.begin(), args.end());
        EXPECT_EQ(Run(withOut), 2);
        EXPECT_EQ(err.str(), "slidesmith build: " + expected + "\n" + kBuildHint);
        EXPECT_EQ(out.str(), "");
    }
    // All the cases share this folder, so a single check at the end covers every one of them.
    EXPECT_FALSE(fs::exists(folder));
}

// After the double dash, --quiet is a file name. No such file exists, so it is reported as skipped
// and still counted: three photos asked for, two built. The dash itself is not counted.
TEST_F(BuildCommandTest, TakesEverythingAfterADoubleDashAsAPhoto) {
    const std::string folder = (root.Path() / "dash").string();
    ASSERT_EQ(Run({"--out", folder, "--name", "D", "--", photo1, "--quiet", photo2}), 0) << err.str();
    EXPECT_EQ(ReadBuiltHeader(folder + "/D.scr").imageCount, 2);
    EXPECT_NE(err.str().find("skipped --quiet: "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("2 of 3 photos"), std::string::npos) << err.str();
}

TEST_F(BuildCommandTest, RefusesAndFailsWithClearMessagesAndNonZeroExit) {
    const std::string folder = (root.Path() / "out").string();
    // These requests are well formed but cannot be carried out, so the status is 1 where a usage
    // error gives 2. Only part of each message is compared. The first two entries are used again
    // by index further down and must stay in front.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--out", folder, "--name", "a/b", photo1}, "path separator"},
        {{"--out", folder, "--name", "CON", photo1}, "CON"},
        // An output folder that a file stands in the way of says which file.
        {{"--out", photo1, "--name", "S", photo1}, "cannot be created: \"" + photo1 + "\" is a file, not a folder"},
        {{"--out", photo1 + "/sub", "--name", "S", photo1},
         "cannot be created: \"" + photo1 + "\" is a file, not a folder"},
        {{"--out", folder, "--name", "S", (root.Path() / "gone.jpg").string()}, "none of the photos"},
        {{"--out", folder, "--name", "S", "--player", (root.Path() / "none").string(), photo1}, "the player program " + (root.Path() / "none").string() + " does not exist"},
        {{"--out", folder, "--name", "S", "--player", root.Path().string(), photo1}, "the player program " + root.Path().string() + " is a folder, not a file"},
    };
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(Run(args), 1);
        EXPECT_NE(err.str().find(expected), std::string::npos) << err.str();
        EXPECT_TRUE(out.str().empty());
    }
    EXPECT_FALSE(fs::exists(folder + "/S.scr"));

    // The player stays empty for the rest of the test, so the last build can succeed only through
    // its --player option.
    env.player.clear();
    EXPECT_EQ(Run({"--out", folder, "--name", "S", photo1}), 1);
    EXPECT_NE(err.str().find("built without the Windows player"), std::string::npos) << err.str();
    // What is wrong with the request itself is said first, player or not.
    for (size_t k = 0; k < 2; ++k) {  // the two refusals of the name above
        const auto& [args, expected] = cases[k];
        SCOPED_TRACE(expected);
        EXPECT_EQ(Run(args), 1);
        EXPECT_NE(err.str().find(expected), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("built without the Windows player"), std::string::npos) << err.str();
    }
    // Any program file can stand in for the player.
    const std::string other = (root.Path() / "player.exe").string();
    // The length differs from the fixture's 3000 bytes. The built file must start with exactly
    // these 1234 bytes and go on after them, which shows whose program was used.
    WriteBytes(other, FakePlayer(1234));
    EXPECT_EQ(Run({"--out", folder, "--name", "S", "--player", other, photo1}), 0) << err.str();
    const auto bytes = ReadBytes(folder + "/S.scr");
    const auto expected = FakePlayer(1234);
    ASSERT_GT(bytes.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
}

TEST_F(BuildCommandTest, ReportsSkippedPhotosAndDrawsABarOnATerminal) {
    env.progressBar = true;
    // The name promises a JPEG but the content is two letters, so the photo is found and then
    // fails to decode.
    const std::string text = (root.Path() / "notes.jpg").string();
    WriteBytes(text, {'n', 'o'});
    ASSERT_EQ(Run({"--out", (root.Path() / "o").string(), "--name", "S", photo1, text}), 0) << err.str();
    // The bar is 40 characters wide, so one photo of two fills 20 of them. The carriage return in
    // front draws it over the previous state. The skipped photo counts as progress too, which is
    // why the bar still reaches 100%.
    EXPECT_NE(err.str().find("\r[####################                    ] 50%"), std::string::npos) << err.str();
    // It stays at 100% when done, and the bar's line ends before anything else is said.
    EXPECT_NE(err.str().find("] 100%\nskipped "), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("] 0%"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("skipped " + text + ": it cannot be decoded"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("1 of 2 photos"), std::string::npos);
}

// Folders and the order of the photos, end to end: a build from a folder, sorted or shuffled,
// is byte for byte the build of the same photos given one by one in the order expected.
class PhotoOrderBuildTest : public BuildCommandTest {
protected:
    PhotoOrderBuildTest() {
        // The numbers in the names tell natural order from plain text order, which would put m10,
        // m15 and m20 before m5. The text file must be passed over when the folder is read, and
        // the photo in m12 may appear only in a recursive build.
        folder = root.Sub("show");
        // Photos of different sizes, so that any two orders give different files.
        for (int k = 0; k < 5; ++k) {
            names.push_back(folder + "m" + std::to_string(k * 5) + ".jpg");  // m0, m5, m10, m15, m20
            WritePhoto(names.back(), 20 + 4 * k, 16 + 2 * k, uint32_t(k + 10));
        }
        WriteBytes(folder + "readme.txt", {'h', 'i'});
        WritePhoto(root.Sub("show/m12") + "deep.png", 24, 24, 40);  // a folder between m10 and m15
    }
    // The built file for these arguments, or empty when the build failed.
    std::vector<uint8_t> Built(std::vector<std::string> args) {
        // Each call writes to its own folder, out1, out2 and so on, under the same name and frame
        // size, so differences between two results come from the photos and their order. The local
        // `out` hides the fixture's stream of that name.
        const std::string out = (root.Path() / ("out" + std::to_string(++builds))).string();
        args.insert(args.begin(), {"--out", out, "--name", "Order", "--size", "40x30"});
        if (Run(args) != 0) return {};
        return ReadBytes(out + "/Order.scr");
    }
    std::string folder;
    std::vector<std::string> names;  // in natural order
    int builds = 0;
};

TEST_F(PhotoOrderBuildTest, AFolderGivesItsPhotosInNaturalOrderAndRecursiveTakesSubFolders) {
    const std::vector<uint8_t> given = Built(names);
    // A failed build gives an empty vector, and two of those would compare equal. This check must
    // therefore come before the comparisons with `given`.
    ASSERT_FALSE(given.empty()) << err.str();
    EXPECT_EQ(Built({folder}), given) << err.str();
    // out2 belongs to the second Built call of this test, the one for the folder. Another call
    // placed before it would shift the number.
    EXPECT_EQ(ReadBuiltHeader((root.Path() / "out2/Order.scr").string()).imageCount, 5);
    std::vector<std::string> withDeep = names;
    // Index 3 lies behind m0, m5 and m10, so the photo from folder m12 comes before m15.
    withDeep.insert(withDeep.begin() + 3, folder + "m12/deep.png");
    // The option is tried in its short form before the folder and in its long form after it, and
    // both must give the same file.
    EXPECT_EQ(Built({"-r", folder}), Built(withDeep)) << err.str();
    EXPECT_EQ(Built({folder, "--recursive"}), Built(withDeep)) << err.str();
}

TEST_F(PhotoOrderBuildTest, SortsByNameOrDateAndShufflesFromASeed) {
    // Modification times that run backwards from the names (November 2023), and Exif dates
    // that put the first photo long before them and the last long after.
    using namespace slide::exif_fixtures;
    for (size_t k = 0; k < names.size(); ++k) {
        if (k == 0 || k == 4) {
            ExifFields fields;
            fields.date = k == 0 ? "2001:01:01 10:00:00" : "2030:06:01 10:00:00";
            WriteBytes(names[k], WithSegment(ReadBytes(names[k]), App1(ExifBlock(fields))));
        }
        // UTIME_OMIT leaves the access time alone; the second entry is the modification time. It
        // is set after the Exif data is written, because writing the file would replace it with
        // the current time.
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(1700000000 - 100 * k), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, names[k].c_str(), times, 0), 0);
    }
    // The modification times of photos 1, 2 and 3 end in 9900, 9800 and 9700, so the oldest is 3,
    // then 2, then 1. Photo 0 goes first with its Exif date of 2001 and photo 4 last with 2030. By
    // modification time alone, 4 would be first and 0 last.
    EXPECT_EQ(Built({"--sort", "date", folder}), Built({names[0], names[3], names[2], names[1], names[4]})) << err.str();
    EXPECT_EQ(Built({"--sort", "name", names[3], names[0], names[4]}), Built({names[0], names[3], names[4]}));
    EXPECT_EQ(Built({"--sort", "given", names[3], names[0]}), Built({names[3], names[0]}));

    std::vector<std::string> shuffled = names;
    // Shuffle starts from the natural order, the same list the folder gives, as the result depends
    // on the starting order as well as on the seed.
    Shuffle(shuffled, 12345);
    // If this seed happened to leave the order unchanged, the comparison below would also pass
    // without any shuffling.
    ASSERT_NE(shuffled, names);
    EXPECT_EQ(Built({"--shuffle", "--seed", "12345", folder}), Built(shuffled)) << err.str();
    // Without a seed one is drawn and said, and gives that order again.
    ASSERT_FALSE(Built({"--shuffle", folder}).empty());
    // Copied because the next run empties the stream.
    const std::string said = err.str();
    const size_t at = said.find("the photos are shuffled with --seed ");
    ASSERT_NE(at, std::string::npos) << said;
    // 36 is the length of the text searched for above, including its final space, so the seed is
    // what lies between it and the end of the line.
    const std::string seed = said.substr(at + 36, said.find('\n', at) - at - 36);
    // Read before the next Built call, which raises `builds` and would make this path point to
    // another folder.
    const std::vector<uint8_t> drawn = ReadBytes((root.Path() / ("out" + std::to_string(builds)) / "Order.scr"));
    EXPECT_EQ(Built({"--shuffle", "--seed", seed, folder}), drawn) << seed;
}

TEST_F(PhotoOrderBuildTest, SaysWhatAPatternOrAFolderDidNotGive) {
    // No shell is involved here, so the pattern reaches the command as written and the command
    // itself has to look for matches. A pattern without a match is reported in its own words and
    // is left out of the photo count, hence 1 of 1.
    const std::string pattern = folder + "*.heic";
    ASSERT_FALSE(Built({pattern, names[0]}).empty()) << err.str();
    EXPECT_NE(err.str().find("slidesmith build: no file matches " + pattern + "\n"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("does not exist"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("1 of 1 photos"), std::string::npos) << err.str();

    const std::string empty = root.Sub("nothing");
    EXPECT_TRUE(Built({pattern, empty}).empty());
    // The whole text is compared: one line for each argument that gave nothing, in the order
    // given, then the reason for stopping, with no progress line among them.
    EXPECT_EQ(err.str(), "slidesmith build: no file matches " + pattern + "\nslidesmith build: " + empty +
                             " holds no JPEG, PNG or BMP photo\nslidesmith build: no photo to build from\n");
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace slide::cli
