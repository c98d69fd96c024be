// `slidesmith extract FILE --out DIR` through the real program: every stored photo comes back
// byte for byte under the name of its record and format, damaged records are reported and
// skipped, and no file that is already in DIR is ever replaced or written through.

#include <gtest/gtest.h>

#include <unistd.h>

#include "core/payload_format.h"
#include "core/payload_reader.h"
#include "tests/builder/build_test_util.h"
#include "tests/native/run_program.h"

namespace slide {
namespace {

using namespace slide::builder::testing_util;

// Turns text into the byte vectors that ReadBytes and WriteBytes deal in, so file contents can be
// compared with ==.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The image bytes of every complete record of a built file, in record order.
std::vector<std::vector<uint8_t>> Records(const std::vector<uint8_t>& bytes) {
    // Finds the records with the project's own payload reader instead of with fixed offsets. The
    // checks are EXPECT and not ASSERT because a gtest ASSERT can only be used in a function
    // returning void, so a failed check is recorded and the loop goes on.
    MemoryFile file(bytes);
    PlayerState state;
    EXPECT_TRUE(ReadHeaderFields(file, state).usable);
    std::vector<std::vector<uint8_t>> records;
    for (int32_t k = 0; k < state.imageCount; ++k) {
        const RecordLocation at = LocateRecord(file, state.effectList.size(), k);
        EXPECT_TRUE(at.complete) << k;
        // Copies only the image bytes: dataOffset is where they start and byteLength how many
        // there are, so the result can be compared directly with an extracted file.
        records.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at.dataOffset),
                             bytes.begin() + static_cast<ptrdiff_t>(at.dataOffset + at.byteLength));
    }
    return records;
}

// A screen saver whose header counts `imageCount` photos and whose photo area holds exactly
// `area` (records made by hand, damaged ones included).
std::vector<uint8_t> HandMadeSaver(int32_t imageCount, const std::vector<uint8_t>& area) {
    // The count goes into the header as given and is never compared with the area. That lets a
    // case promise 7 photos and supply 5, or count 0 photos. The four bytes starting with MZ stand
    // where a real player program would be.
    PayloadHeader header;
    header.effectNumbers = {5, 7};
    header.imageCount = imageCount;
    header.frameWidth = 8;
    header.frameHeight = 6;
    header.playTime = 3.0;
    header.SetSaverName("Hand");
    std::vector<uint8_t> payload = EncodePayloadHeader(header);
    payload.insert(payload.end(), area.begin(), area.end());
    VectorSink file;
    EXPECT_TRUE(WriteScreenSaverFile(file, {'M', 'Z', 9, 9}, payload));
    return file.Bytes();
}

// Writes the length field and then the image. The declared length is separate from image.size() so
// that a test can make it lie; an intact record must be given its own size.
void AppendRecord(std::vector<uint8_t>& area, const std::vector<uint8_t>& image, uint32_t declared) {
    AppendU32(area, declared);
    area.insert(area.end(), image.begin(), image.end());
}

// gtest builds a new fixture object for each test, so each one starts with its own root folder and
// can reuse names such as "out" and "s.scr".
class ExtractCommand : public ::testing::Test {
protected:
    // Each argument is quoted on its own, so paths survive the shell and an empty string still
    // reaches the program as an empty argument. The logs go to a folder of their own, which keeps
    // them out of the entry counts taken in DIR.
    ProgramResult Extract(const std::vector<std::string>& args) {
        std::string command = Quote(SLIDESMITH_PROGRAM) + " extract";
        for (const std::string& a : args) command.append(" ").append(Quote(a));
        return RunProgram(command, root.Sub("logs"));
    }
    TempFolder root;
};

TEST_F(ExtractCommand, ABuiltSaverGivesBackEveryRecordByteForByte) {
    const std::string pics = root.Sub("pics");
    // The sources differ in format and in the spelling of the extension. d.JPEG has to come back
    // as photo_003.jpg, so neither the source's name nor its extension is carried over.
    const std::vector<std::string> photos = {WritePhoto(pics + "a.jpg", 50, 40, 1), WritePhoto(pics + "b.png", 30, 45, 2),
                                             WritePhoto(pics + "c.bmp", 21, 13, 3), WritePhoto(pics + "d.JPEG", 40, 40, 4)};
    WriteBytes(root.Path() / "player.exe", FakePlayer(777));
    std::string build = Quote(SLIDESMITH_PROGRAM) + " build --quiet --name Round --size 33x25 --out " +
                        Quote(root.Sub("saver")) + " --player " + Quote((root.Path() / "player.exe").string());
    for (const std::string& p : photos) build += " " + Quote(p);
    ASSERT_EQ(RunProgram(build, root.Sub("logs")).exitCode, 0);
    const std::vector<uint8_t> saver = ReadBytes(root.Sub("saver") + "Round.scr");
    // The expected bytes come from the saver and not from the source photos, because extract
    // promises what is stored and the build was asked for its own size, 33x25.
    const auto records = Records(saver);
    // This has to stop the test on failure, since the loop below indexes records 0 to 3.
    ASSERT_EQ(records.size(), 4u);

    const std::string out = (root.Path() / "back" / "deeper").string();  // made when missing
    const ProgramResult r = Extract({root.Sub("saver") + "Round.scr", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string names[] = {"photo_000.jpg", "photo_001.png", "photo_002.bmp", "photo_003.jpg"};
    // Standard output must be exactly the written paths, one per line in record order. The summary
    // goes to standard error, so the list can be fed to another program.
    std::string listed;
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(names[k]);
        EXPECT_EQ(ReadBytes(out + "/" + names[k]), records[k]);
        listed += out + "/" + names[k] + "\n";
    }
    EXPECT_EQ(r.out, listed);
    // Counting the entries catches any extra file left in the folder, which comparing the four
    // expected ones would miss.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 4);
    EXPECT_EQ(r.err, "extracted 4 of 4 photos to " + out + "\n");
}

TEST_F(ExtractCommand, DamagedRecordsAreReportedAndSkipped) {
    const std::string pics = root.Sub("pics");
    const std::vector<uint8_t> png = ReadBytes(WritePhoto(pics + "p.png", 8, 6, 5));
    const std::vector<uint8_t> jpeg = ReadBytes(WritePhoto(pics + "j.jpg", 8, 6, 6));
    const std::vector<uint8_t> bmp = ReadBytes(WritePhoto(pics + "b.bmp", 8, 6, 7));

    // One damaged saver and what extract must make of it. The files are the whole content of DIR,
    // while the reports are pieces to be found somewhere in standard error. The exit code is 0
    // when at least one photo came out and 1 when none did.
    struct Case {
        std::string label;
        std::vector<uint8_t> saver;
        int exitCode;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // what DIR then holds
        std::vector<std::string> reports;
    };
    std::vector<Case> cases;
    {
        // Records 1 (not a picture) and 2 (empty) are skipped; the header promises two more
        // records than the file holds.
        std::vector<uint8_t> area;
        AppendRecord(area, png, uint32_t(png.size()));
        AppendRecord(area, Bytes("hello, world"), 12);
        AppendRecord(area, {}, 0);
        AppendRecord(area, jpeg, uint32_t(jpeg.size()));
        AppendRecord(area, bmp, uint32_t(bmp.size()));
        // The area holds records 0 to 4 and the header counts 7, so records 5 and 6 are missing:
        // the message names 5 and "the 1 after it". Skipped records keep their numbers, which is
        // why the files are 000, 003 and 004 and not 000, 001 and 002.
        cases.push_back({"skipped records and missing ones", HandMadeSaver(7, area), 0,
                         {{"photo_000.png", png}, {"photo_003.jpg", jpeg}, {"photo_004.bmp", bmp}},
                         {"record 1: 12 bytes that are not a JPEG, PNG or BMP picture; skipped\n",
                          "record 2: 0 bytes that are not a JPEG, PNG or BMP picture; skipped\n",
                          "record 5: missing (and the 1 after it): the file ends before it\n",
                          "extracted 3 of 7 photos to "}});
    }
    {
        // The second record's length runs past the payload's end.
        std::vector<uint8_t> area;
        AppendRecord(area, bmp, uint32_t(bmp.size()));
        // The JPEG bytes are all there, but the length claims 1000 more. The record must be
        // skipped as a whole, not saved up to where the payload ends.
        AppendRecord(area, jpeg, uint32_t(jpeg.size()) + 1000);
        cases.push_back({"a record that runs past the end", HandMadeSaver(2, area), 0,
                         {{"photo_000.bmp", bmp}},
                         {"record 1: " + std::to_string(jpeg.size() + 1000) +
                              " bytes that run past the end of the payload; skipped\n",
                          "extracted 1 of 2 photos to "}});
    }
    {
        std::vector<uint8_t> area;
        // A GIF signature shows that being some kind of picture is not enough: only JPEG, PNG and
        // BMP are accepted. As this is the only record, nothing is extracted and the exit code is
        // 1.
        AppendRecord(area, Bytes("GIF89a...."), 10);
        cases.push_back({"no photo at all", HandMadeSaver(1, area), 1, {},
                         {"record 0: 10 bytes that are not", "extracted 0 of 1 photos to "}});
    }
    cases.push_back({"no payload", Bytes("MZ a player without anything appended\0\0\0\0"), 1, {},
                     {": not a screen saver made by slidesmith\n"}});
    {
        // The header cut inside the name field, with a trailing length that still points into
        // the file but is not repeated in front of what it measures.
        const std::vector<uint8_t> saver = HandMadeSaver(1, {});
        // The 48 bytes kept and the 4-byte length after them make a file of 52 bytes, so a length
        // of 40 still fits inside it and cannot be turned down for its size alone.
        std::vector<uint8_t> cut(saver.begin(), saver.begin() + 48);
        AppendU32(cut, 40);
        cases.push_back({"a header cut short", cut, 1, {}, {": not a screen saver made by slidesmith\n"}});
    }
    // A whole payload whose header is wrong: what is wrong is said.
    cases.push_back({"a damaged header", HandMadeSaver(0, {}), 1, {},
                     {": damaged payload: imageCount 0 is below 1\n"}});

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        // The case number is part of both the file and the folder name, so no case sees what
        // another one left behind.
        const std::string file = (root.Path() / ("case" + std::to_string(i) + ".scr")).string();
        WriteBytes(file, c.saver);
        const std::string out = (root.Path() / ("out" + std::to_string(i))).string();
        const ProgramResult r = Extract({file, "--out", out});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        for (const std::string& report : c.reports) EXPECT_NE(r.err.find(report), std::string::npos) << r.err;
        // Every complaint names the program and the file.
        if (c.exitCode != 0) EXPECT_EQ(r.err.rfind("slidesmith extract: " + file + ": ", 0), 0u) << r.err;
        // A directory_iterator on a missing folder throws, so a folder that was never made is
        // counted as holding 0 files.
        size_t held = 0;
        if (fs::exists(out)) held = size_t(std::distance(fs::directory_iterator(out), fs::directory_iterator()));
        EXPECT_EQ(held, c.files.size());
        // Together with the count above this proves that DIR holds exactly the expected files and
        // nothing else.
        for (const auto& [name, bytes] : c.files) EXPECT_EQ(ReadBytes(out + "/" + name), bytes) << name;
        // Without a payload nothing is made, not even the folder.
        if (c.label == "no payload" || c.label == "a header cut short" || c.label == "a damaged header") {
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

TEST_F(ExtractCommand, TriesNamesUpToTilde999ThenSaysEveryNameIsTaken) {
    const std::vector<uint8_t> png = ReadBytes(WritePhoto(root.Sub("pics") + "p.png", 8, 6, 8));
    std::vector<uint8_t> area;
    AppendRecord(area, png, uint32_t(png.size()));
    const std::string file = (root.Path() / "s.scr").string();
    WriteBytes(file, HandMadeSaver(1, area));
    const std::string out = root.Sub("out");
    WriteBytes(out + "photo_000.png", {});
    // With photo_000.png and ~1 to ~998 present, 999 names are taken and ~999 is the only one
    // left. The first run must use it, and the second, started on the same folder, then finds all
    // 1000 names taken.
    for (int k = 1; k <= 998; ++k) WriteBytes(out + "photo_000~" + std::to_string(k) + ".png", {});

    const ProgramResult last = Extract({file, "--out", out});
    ASSERT_EQ(last.exitCode, 0) << last.err;
    EXPECT_EQ(ReadBytes(out + "photo_000~999.png"), png);
    EXPECT_EQ(last.out, out + "photo_000~999.png\n");

    const ProgramResult none = Extract({file, "--out", out});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.out.empty()) << none.out;
    EXPECT_NE(none.err.find("record 0: no file can be made for it in " + out +
                            ": every name from photo_000.png to photo_000~999.png is taken; skipped"),
              std::string::npos)
        << none.err;
    // The file made by the first run must survive the second, which had no name left to use.
    EXPECT_EQ(ReadBytes(out + "photo_000~999.png"), png);
}

// A photo that cannot be written whole (here: larger than the file size the program may write)
// is removed again, and the next one is still extracted.
TEST_F(ExtractCommand, APhotoThatCannotBeWrittenWholeLeavesNoFileBehind) {
    // Only the signature at the start is that of a PNG; the rest is filler. That is enough here
    // because extract accepts a record by its leading bytes, as the photo_001.png expected below
    // shows.
    std::vector<uint8_t> large = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    large.resize(20000, 7);
    // The first 100 bytes include the signature, so this record counts as a PNG too, but it is
    // small enough to stay under the limit.
    std::vector<uint8_t> small(large.begin(), large.begin() + 100);
    std::vector<uint8_t> area;
    AppendRecord(area, large, uint32_t(large.size()));
    AppendRecord(area, small, uint32_t(small.size()));
    const std::string file = (root.Path() / "s.scr").string();
    WriteBytes(file, HandMadeSaver(2, area));
    const std::string out = root.Sub("out");

    // Beyond the limit a write fails with EFBIG instead of ending the program.
    const std::string command = "(trap '' XFSZ; ulimit -f 8; exec " + Quote(SLIDESMITH_PROGRAM) + " extract " +
                                Quote(file) + " --out " + Quote(out) + ")";
    const ProgramResult r = RunProgram(command, root.Sub("logs"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(out + "photo_000.png"));
    EXPECT_NE(r.err.find("record 0: " + out + "photo_000.png could not be written: "), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(out + "photo_001.png"), small);
    // The photo that failed must not be listed, and the second one keeps its record number, 001,
    // although it is the only file made.
    EXPECT_EQ(r.out, out + "photo_001.png\n");
    EXPECT_NE(r.err.find("extracted 1 of 2 photos"), std::string::npos) << r.err;
}

TEST_F(ExtractCommand, NeverReplacesOrWritesThroughWhatIsAlreadyThere) {
    const std::string pics = root.Sub("pics");
    const std::vector<uint8_t> png = ReadBytes(WritePhoto(pics + "p.png", 8, 6, 8));
    const std::vector<uint8_t> jpeg = ReadBytes(WritePhoto(pics + "j.jpg", 8, 6, 9));
    std::vector<uint8_t> area;
    AppendRecord(area, png, uint32_t(png.size()));
    AppendRecord(area, jpeg, uint32_t(jpeg.size()));
    AppendRecord(area, png, uint32_t(png.size()));
    const std::string file = (root.Path() / "s.scr").string();
    WriteBytes(file, HandMadeSaver(3, area));

    const std::string out = root.Sub("out");
    // The same known bytes go into each file that must survive, so any replacement or write into
    // one shows up as a difference.
    const std::vector<uint8_t> mine = Bytes("the user's own picture");
    WriteBytes(out + "photo_000.png", mine);
    WriteBytes(out + "photo_000~1.png", mine);
    const std::string elsewhere = (root.Path() / "elsewhere.txt").string();
    WriteBytes(elsewhere, mine);
    // Opening this name for writing in the ordinary way would follow the link and overwrite
    // elsewhere.txt. The link itself has to count as a taken name.
    ASSERT_EQ(symlink(elsewhere.c_str(), (out + "photo_001.jpg").c_str()), 0);
    // A dangling link is the harder case: fs::exists follows links and would call this name free,
    // and an ordinary open would then create the target. The check for "dangling" below fails if
    // that happens.
    ASSERT_EQ(symlink((root.Path() / "dangling").c_str(), (out + "photo_002.png").c_str()), 0);

    const ProgramResult r = Extract({file, "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(out + "photo_000.png"), mine);
    EXPECT_EQ(ReadBytes(out + "photo_000~1.png"), mine);
    EXPECT_EQ(ReadBytes(elsewhere), mine);
    EXPECT_FALSE(fs::exists(root.Path() / "dangling"));
    // Record 0 finds photo_000.png and ~1 taken and moves on to ~2. Records 1 and 2 each find only
    // their plain name taken, by a link, and so get ~1: the search starts afresh for each record.
    EXPECT_EQ(ReadBytes(out + "photo_000~2.png"), png);
    EXPECT_EQ(ReadBytes(out + "photo_001~1.jpg"), jpeg);
    EXPECT_EQ(ReadBytes(out + "photo_002~1.png"), png);
    EXPECT_NE(r.err.find("record 0: photo_000.png exists already and was left alone; written as photo_000~2.png"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("written as photo_001~1.jpg"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, out + "photo_000~2.png\n" + out + "photo_001~1.jpg\n" + out + "photo_002~1.png\n");

    // DIR that is a file is refused, and the file stays.
    const ProgramResult onFile = Extract({file, "--out", elsewhere});
    EXPECT_EQ(onFile.exitCode, 1);
    EXPECT_NE(onFile.err.find("cannot make the folder"), std::string::npos) << onFile.err;
    EXPECT_EQ(ReadBytes(elsewhere), mine);
}

TEST_F(ExtractCommand, BadArgumentsGiveTheUsage) {
    // Exit code 2 is for a wrong command line and 1 for a run that failed. a.scr is never created
    // here, so these complaints must come before the file is looked for.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "missing FILE"},
        {{"a.scr"}, "missing --out DIR"},
        {{"a.scr", "--out"}, "--out needs a folder"},
        {{"a.scr", "--out", ""}, "--out needs a folder"},
        {{"a.scr", "--out", "x", "--out", "y"}, "--out is given twice"},
        {{"a.scr", "b.scr", "--out", "x"}, "unexpected argument b.scr"},
        {{"a.scr", "--out", "x", "--all"}, "unknown option --all"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const ProgramResult r = Extract(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: slidesmith extract FILE --out DIR"), std::string::npos);
    }
    // The folder "x" is a relative path, so it is looked for in the working directory of the test
    // and not under root.
    EXPECT_FALSE(fs::exists("x"));
    // These arguments are well formed, so the missing file is an ordinary failure with exit code 1
    // and not a usage error.
    const ProgramResult missing = Extract({(root.Path() / "none.scr").string(), "--out", root.Sub("o")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.scr does not exist"), std::string::npos) << missing.err;
}

// A file where the folder should be, or above it: the message names that file.
TEST_F(ExtractCommand, AnOutputFolderThatAFileStandsInTheWayOfNamesTheFile) {
    const std::string saver = (root.Path() / "saver.scr").string();
    WriteBytes(saver, HandMadeSaver(1, {}));
    const std::string file = (root.Path() / "taken").string();
    WriteBytes(file, Bytes("a file"));
    // The file is DIR itself, then its parent, then its parent with a slash at the end of DIR. The
    // message must repeat DIR as it was given but name the same blocking file each time.
    for (const std::string& out : {file, file + "/below", file + "/below/"}) {
        SCOPED_TRACE(out);
        const ProgramResult r = Extract({saver, "--out", out});
        EXPECT_EQ(r.exitCode, 1);
        // The whole of standard error is compared. The saver counts a photo it does not hold, so a
        // report about record 0 would show up here: the folder has to fail before any record is
        // handled.
        EXPECT_EQ(r.err, "slidesmith extract: " + out + ": cannot make the folder: \"" + file + "\" is a file, not a folder\n");
    }
    EXPECT_EQ(ReadBytes(file), Bytes("a file"));
}

}  // namespace
}  // namespace slide
