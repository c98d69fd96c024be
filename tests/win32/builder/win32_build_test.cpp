/*
 * Runs complete screen saver builds against real folders, GDI+ and the player resource, then reads
 * the results back with the payload reader and an image decode. The fixture writes photos into a
 * temporary root, turns their paths into a BuildRequest and hands it with a set of ports to
 * RunBuild; small doubles for progress, pauses and stopping make a run quick, observable and
 * stoppable at a chosen photo. Further tests exercise the pieces a build relies on by themselves:
 * Win32FileSystem with its locking, error texts and leftover removal, and EventStopRequest.
 */
#include <gtest/gtest.h>

#include <thread>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>

#include "builder/app/build_pipeline.h"
#include "builder/win32/gdiplus_imaging.h"
#include "builder/win32/player_resource.h"
#include "builder/win32/win32_file_system.h"
#include "builder/win32/windows_build_setup.h"
#include "core/payload_reader.h"
#include "tests/win32/builder/save_recorder.h"
#include "tests/win32/builder/win32_test_util.h"

#include <objidl.h>
#include <gdiplus.h>

namespace slide::builder {
namespace {

using namespace win32_test;

// Keeps the reported percentages in order, so a test can compare the whole sequence. The list is
// not cleared between runs; the tests that compare it therefore run one build only.
class RecordingProgress final : public BuildProgress {
public:
    void SetProgress(int32_t percent) override { values.push_back(percent); }
    std::vector<int32_t> values;
};

// Drops the pauses a build asks for, so tests do not wait. The test that builds into the documents
// folder uses ThreadSleeper instead.
class NoSleep final : public Sleeper {
public:
    void SleepMs(int32_t) override {}
};

// Answers true exactly once, on the call numbered at_ counted from 0. With 2 the answers are
// false, false, true, and false from then on.
class StopAtPhoto final : public StopRequest {
public:
    explicit StopAtPhoto(int at) : at_(at) {}
    bool TestAndReset() override { return tests_++ == at_; }

private:
    int at_;
    int tests_ = 0;
};

constexpr int32_t kWidth = 101;  // 303-byte rows: the platform bitmaps pad them
constexpr int32_t kHeight = 67;

class Win32BuildTest : public ::testing::Test {
protected:
    // GDI+ has to be running before Photo encodes its first picture, so this comes ahead of the
    // test body.
    void SetUp() override { EnsureGdiplus(); }

    // Writes a generated picture into the photos folder and returns its full path. EXPECT is used
    // because gtest's ASSERT macros need a function returning void; after a failed export the path
    // is still returned and the test goes on.
    std::string Photo(const std::string& name, int32_t w, int32_t h, uint32_t seed) {
        const std::string path = photos + name;
        EXPECT_EQ(ExportFrame(PictureFrame(w, h, seed), path, 95), 0) << path;
        return path;
    }
    // Fills a request whose folders all lie under the test's temporary root, so a build cannot
    // touch the user's own files. Only the narrow name is set here; the code page test adds
    // nameUtf16 itself.
    BuildRequest Request(const std::string& name, const std::vector<std::string>& paths) {
        BuildRequest r;
        r.nameText = name;
        for (const auto& p : paths) {
            PhotoEntry entry;
            EXPECT_TRUE(MakePhotoEntry(p, entry));
            r.photos.push_back(entry);
        }
        r.playSeconds = 7;
        r.frameWidth = kWidth;
        r.frameHeight = kHeight;
        // Parent before child: output lies inside product.
        r.foldersToCreate = {product, output};
        r.outputFolder = output;
        r.tempFolder = tempPhotos;
        r.waitTimeoutMs = 50;
        return r;
    }
    // Runs one build with the fixture's ports. A null player selects the program's own player
    // resource, and a null stop means the build cannot be halted. The last port, the installer, is
    // null, so nothing is installed; tests that need one, or a different progress port, call
    // RunBuild directly.
    BuildResult Run(const BuildRequest& request, PlayerTemplate* player = nullptr, StopRequest* stop = nullptr) {
        ResourcePlayerTemplate resource;
        BuildPorts ports{imaging, files, player ? *player : resource, sleeper, &progress, stop, nullptr};
        return RunBuild(request, ports, busy);
    }
    // The expected record: the photo file fitted as the build fits it.
    FrameBuffer Fitted(const std::string& photo) {
        FrameBuffer frame(kWidth, kHeight);
        std::string error;
        // Uses the same backend and frame size as the build, so a record stored without loss has
        // to match this frame pixel for pixel.
        EXPECT_TRUE(RenderPhotoToFrame(imaging, photo, frame, &error)) << error;
        return frame;
    }

    // Declaration order matters: the paths below are computed from root and from each other while
    // the fixture is constructed. As the first member, root is also destroyed last, after the
    // objects that work in its folders.
    TempFolder root;
    std::string photos = root.Sub("photos");
    std::string tempPhotos = root.Sub("temp");
    // Only path text: neither this folder nor output is created by the fixture. A build or the
    // test creates them, which lets the name tests prove that a refused build made no folder.
    std::string product = root.Path() + "Velkar ScreenSaver Builder\\";
    std::string output = product + "Screen Saver\\";
    Win32FileSystem files;
    GdiplusImagingBackend imaging;
    NoSleep sleeper;
    RecordingProgress progress;
    // Shared by the builds that go through Run. Tests check that it is clear again after a
    // finished as well as a failed build.
    BusyFlag busy;
};

// Builds one photo of each format, with sizes that are wide, tall and exactly the frame's, then
// takes the finished file apart from front to back.
TEST_F(Win32BuildTest, RoundTripGivesThePayloadLayoutWithEveryPhotoFitted) {
    const std::vector<std::string> paths = {Photo("Beach.JPG", 300, 100, 1), Photo("scan.png", 40, 90, 2),
                                            Photo("photo.bmp", kWidth, kHeight, 3)};
    const BuildResult result = Run(Request("My Show", paths));
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_EQ(result.resultPath, output + "My Show.scr");
    EXPECT_EQ(result.workingPath, output + "My Show.tmp");
    EXPECT_FALSE(Exists(result.workingPath));
    // One value per photo, rounded down: 100 * 1 / 3 = 33, 100 * 2 / 3 = 66, then 100. The closing
    // 0 comes only from a build that runs to its end; the stopped build further down reports none.
    EXPECT_EQ(progress.values, (std::vector<int32_t>{33, 66, 100, 0}));
    EXPECT_FALSE(busy.IsSet());

    const std::vector<uint8_t> player = PlayerResourceBytes();
    const std::vector<uint8_t> file = ReadBytes(result.resultPath);
    ASSERT_GT(file.size(), player.size() + 8);
    // The player must stand unchanged at the front, since the offsets below are counted from its
    // size.
    EXPECT_TRUE(std::equal(player.begin(), player.end(), file.begin()));
    MemoryFile reader(file);
    PlayerState state;
    const HeaderReadResult header = ReadHeaderFields(reader, state);
    ASSERT_TRUE(header.usable) << header.problem;
    EXPECT_EQ(LoadU32(file.data() + player.size()), header.payloadLength);
    // The 8 is two four-byte fields around the payload: the length directly behind the player,
    // read in the line above, and four bytes at the very end of the file.
    EXPECT_EQ(file.size(), player.size() + header.payloadLength + 8);
    EXPECT_EQ(state.effectList, (EffectList{5, 5, 5}));
    EXPECT_EQ(state.imageCount, 3);
    EXPECT_EQ(state.frameWidth, kWidth);
    EXPECT_EQ(state.frameHeight, kHeight);
    EXPECT_EQ(state.orderMode, 0);
    EXPECT_EQ(state.playTime, 7.0);
    EXPECT_EQ(header.saverName, "My Show");

    const ImageFormat formats[] = {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Bmp};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(paths[k]);
        const RecordLocation at = LocateRecord(reader, 3, k);
        ASSERT_TRUE(at.complete);
        const std::vector<uint8_t> record(file.begin() + ptrdiff_t(at.dataOffset),
                                          file.begin() + ptrdiff_t(at.dataOffset + at.byteLength));
        // A record keeps the format of its source photo; the build does not convert them all to
        // one.
        EXPECT_EQ(DetectImageFormat(record.data(), record.size()), formats[k]);
        // The last record has to reach right up to the four closing bytes, with no gap and nothing
        // extra after it.
        if (k == 2) {
            EXPECT_EQ(at.dataOffset + at.byteLength, file.size() - 4);
        }
        const std::string stored = root.Path() + "record" + std::to_string(k) + (k == 0 ? ".jpg" : ".img");
        // The record is written out as a file of its own because the decoder takes a path. It also
        // proves that offset and length cut out a complete image.
        WriteBytes(stored, record);
        Decoded back;
        ASSERT_TRUE(DecodeWithLibrary(stored, back));
        ASSERT_EQ(back.width, uint32_t(kWidth));
        ASSERT_EQ(back.height, uint32_t(kHeight));
        const auto [mean, largest] = Difference(back, Fitted(paths[k]));
        // JPEG loses detail when the fitted frame is encoded again, so a small mean difference is
        // allowed. PNG and BMP are lossless, and there a single differing channel value fails the
        // test.
        if (k == 0) {
            EXPECT_LT(mean, 4.0);
        } else {
            EXPECT_EQ(largest, 0);
        }
    }
    // The temporary photo files are gone again.
    EXPECT_TRUE(std::filesystem::is_empty(tempPhotos));
}

// Watches the build's saves through SaveRecorder and checks the encoder and parameters of each
// photo, in request order.
TEST_F(Win32BuildTest, JpegPhotosReachTheLibraryAtQuality70) {
    const std::vector<std::string> paths = {Photo("Beach.JPG", 60, 40, 1), Photo("scan.png", 40, 90, 2),
                                            Photo("night.jpeg", 30, 30, 3)};
    SaveRecorder recorder;  // after the photos: only the build's own saves
    const BuildResult result = Run(Request("Quality", paths));
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    // Exactly one save per photo: a second pass through the encoder would show up here as a fourth
    // entry.
    ASSERT_EQ(recorder.Saves().size(), 3u);
    // The extensions .JPG and .jpeg both lead to the JPEG encoder, whatever their case or
    // spelling.
    const char* types[] = {"image/jpeg", "image/png", "image/jpeg"};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(paths[k]);
        const RecordedSave& save = recorder.Saves()[k];
        EXPECT_EQ(ToLowerAscii(save.mimeType), types[k]);
        // Quality is a JPEG setting, so the PNG save must come with a null parameter list, not
        // merely an empty one.
        if (k == 1) {
            EXPECT_FALSE(save.withList);
            continue;
        }
        ASSERT_EQ(save.parameters.size(), 1u);
        EXPECT_TRUE(IsEqualGUID(save.parameters[0].guid, Gdiplus::EncoderQuality));
        EXPECT_EQ(save.parameters[0].numberOfValues, 1u);
        EXPECT_EQ(save.parameters[0].type, 4u);
        // The source photos were exported with 95, so a 70 seen here is the build's own choice and
        // not carried over from the input.
        EXPECT_EQ(save.parameters[0].firstValue, 70);
    }
}

// Mixes one good photo with two that fail in different ways and expects a build that succeeds with
// the remaining one.
TEST_F(Win32BuildTest, SkipsVanishedAndUndecodablePhotosAndPatchesTheCount) {
    const std::string kept = Photo("kept.png", 30, 30, 1);
    const std::string gone = Photo("gone.jpg", 30, 30, 2);
    const std::string letter = photos + "letter.bmp";
    // Begins with the bitmap signature BM but has no header behind it, so a look at the first two
    // bytes would accept it while decoding fails.
    WriteBytes(letter, {'B', 'M', 'n', 'o'});
    BuildRequest request = Request("Skips", {gone, kept, letter});
    // Deleted after the request was put together, so the photo vanishes between being chosen and
    // being built.
    DeleteFileA(gone.c_str());
    const BuildResult result = Run(request);
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    // Skipped photos are reported in request order: gone was first and letter third, with kept
    // between them.
    ASSERT_EQ(result.skipped.size(), 2u);
    EXPECT_EQ(result.skipped[0].path, gone);
    EXPECT_EQ(result.skipped[1].path, letter);
    MemoryFile reader(ReadBytes(result.resultPath));
    PlayerState state;
    ASSERT_TRUE(ReadHeaderFields(reader, state).usable);
    // Three requested less two skipped leaves 1. The player relies on this number, so it has to
    // match the records really stored.
    EXPECT_EQ(state.imageCount, 1);
    // The record is still located with 3, the number of photos requested, although the stored
    // count is now 1.
    EXPECT_TRUE(LocateRecord(reader, 3, 0).complete);
}

// Fails two builds for different reasons, then lets a third succeed under the same name, which
// also shows that the failures left nothing behind that blocks it.
TEST_F(Win32BuildTest, AMissingPlayerOrFolderEndsTheBuildAndKeepsTheOldScreenSaver) {
    const std::string photo = Photo("a.png", 20, 20, 1);
    // The folders are made by hand because the old screen saver has to be in place before the
    // first build runs.
    CreateDirectoryA(product.c_str(), nullptr);
    CreateDirectoryA(output.c_str(), nullptr);
    WriteBytes(output + "Keep.scr", {'o', 'l', 'd'});
    // Asks for a resource under which this program has no player, which the build must report as
    // missing.
    ResourcePlayerTemplate missing(155);
    const BuildResult result = Run(Request("Keep", {photo}), &missing);
    EXPECT_EQ(result.outcome, BuildOutcome::Failed);
    EXPECT_NE(result.message.find("missing"), std::string::npos) << result.message;
    // The old file must survive byte for byte, and neither the working file nor the staging file
    // may remain beside it.
    EXPECT_EQ(ReadBytes(output + "Keep.scr"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(Exists(output + "Keep.tmp"));
    EXPECT_FALSE(Exists(output + "Keep.new"));
    EXPECT_FALSE(busy.IsSet());

    // An output folder below a file cannot be created.
    WriteBytes(root.Path() + "blocker", {'x'});
    BuildRequest blocked = Request("Keep", {photo});
    // Both paths lead through the plain file just written. Windows cannot create a folder below a
    // file, so the build ends before it has anywhere to write.
    blocked.foldersToCreate = {root.Path() + "blocker\\"};
    blocked.outputFolder = root.Path() + "blocker\\Screen Saver\\";
    const BuildResult noFolder = Run(blocked);
    EXPECT_EQ(noFolder.outcome, BuildOutcome::Failed);
    EXPECT_NE(noFolder.message.find("output folder"), std::string::npos) << noFolder.message;
    // The message has to name the actual obstacle, so a user can tell a blocking file from, say,
    // missing rights.
    EXPECT_NE(noFolder.message.find("blocker\" is a file, not a folder"), std::string::npos) << noFolder.message;
    EXPECT_FALSE(busy.IsSet());

    // With the player, the old file is replaced by the complete new one.
    const BuildResult built = Run(Request("Keep", {photo}));
    ASSERT_EQ(built.outcome, BuildOutcome::Built) << built.message;
    // The old content was three bytes, so a size above the player's shows that player and payload
    // both arrived.
    EXPECT_GT(ReadBytes(output + "Keep.scr").size(), PlayerResourceBytes().size());
}

TEST_F(Win32BuildTest, StopDuringThePhotoLoopLeavesTheWorkingFileAndNoScreenSaver) {
    const std::string photo = Photo("a.jpg", 20, 20, 1);
    // Counted from 0, so the third photo's check answers true. Two photos are finished by then,
    // which gives the progress 33 and 66 without 100 or the closing 0.
    StopAtPhoto stop(2);
    // The same photo three times is a valid request: entries are not merged by path.
    const BuildResult result = Run(Request("Stop", {photo, photo, photo}), nullptr, &stop);
    EXPECT_EQ(result.outcome, BuildOutcome::Stopped);
    EXPECT_TRUE(Exists(output + "Stop.tmp"));
    EXPECT_FALSE(Exists(output + "Stop.scr"));
    EXPECT_EQ(progress.values, (std::vector<int32_t>{33, 66}));
}

TEST_F(Win32BuildTest, APhotoInTheTemporaryFolderIsNeverOverwritten) {
    // The source lies in the very folder the build uses for temporary photos, under the name its
    // own copy would naturally take.
    const std::string inTemp = tempPhotos + "beach.jpg";
    ASSERT_EQ(ExportFrame(PictureFrame(40, 30, 5), inTemp, 95), 0);
    const auto before = ReadBytes(inTemp);
    const BuildResult result = Run(Request("Temp", {inTemp}));
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    // Compared by content, because a file that was overwritten by a fitted copy would still exist.
    EXPECT_EQ(ReadBytes(inTemp), before);
    EXPECT_FALSE(Exists(tempPhotos + "beach~1.jpg"));  // used and deleted again
}

TEST_F(Win32BuildTest, RefusesNamesThatAreNotPlainFileNames) {
    const std::string photo = Photo("a.png", 20, 20, 1);
    // In order: a step up to the parent folder, a colon that would name a stream of file a, a
    // device name, a trailing dot that Windows strips, and a forward slash that Windows reads as a
    // separator.
    for (const char* name : {"..\\evil", "a:b", "CON", "trailing.", "a/b"}) {
        const BuildResult result = Run(Request(name, {photo}));
        EXPECT_EQ(result.outcome, BuildOutcome::BadName) << name;
    }
    // Not even the product folder exists, so the name is checked before the build creates
    // anything.
    EXPECT_FALSE(Exists(product));
    EXPECT_FALSE(Exists(root.Path() + "evil.scr"));
}

// The names Windows reads as devices or as other text, typed in the window's code page: each is
// refused before anything is written, read through the code page as the window's build reads it.
TEST_F(Win32BuildTest, RefusesDeviceNamesAndInvisibleOrControlCharactersOfTheCodePage) {
    const std::string photo = Photo("a.png", 20, 20, 1);
    struct Case {
        const wchar_t* name;
        const char* reason;
    };
    // Device names are refused in upper and lower case, with an extension, and with a space before
    // the extension, since Windows can still read those as the device. The reason is checked as
    // well, so a case cannot pass by being refused on other grounds.
    const Case cases[] = {
        {L"COM0", "reserved device name"},      {L"LPT0.txt", "reserved device name"},
        {L"COM\u00B9", "reserved device name"}, {L"com\u00B2", "reserved device name"},
        {L"COM\u00B3", "reserved device name"}, {L"LPT\u00B9", "reserved device name"},
        {L"LPT\u00B2", "reserved device name"}, {L"lpt\u00B3 .x", "reserved device name"},
        {L"CONIN$", "reserved device name"},    {L"conout$", "reserved device name"},
        {L"a\u0085b", "control character"},     {L"a\u009Fb", "control character"},
        {L"a\u200Eb", "direction of the text"}, {L"a\u200Fb", "direction of the text"},
        {L"a\u061Cb", "direction of the text"},
    };
    // Counts the names that were really tried, since the code page decides how many can be
    // expressed.
    int tried = 0;
    for (const Case& c : cases) {
        // The name as the window's narrow text; a character the code page cannot hold cannot
        // be typed into the window's build either.
        char ansi[64] = {};
        BOOL lossy = FALSE;
        // Without the no-best-fit flag a superscript digit could silently become a similar plain
        // character and another name would be tested. Length -1 includes the terminating zero, so
        // ansi is a complete string.
        const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, c.name, -1, ansi, sizeof ansi, nullptr, &lossy);
        if (n <= 0 || lossy) continue;
        ++tried;
        BuildRequest request = Request(ansi, {photo});
        // The build gets both forms, and the wide one is made from the narrow text instead of
        // taken from c.name, so it holds what the code page really yields.
        request.nameUtf16 = AnsiToUtf16(ansi);
        const BuildResult result = Run(request);
        EXPECT_EQ(result.outcome, BuildOutcome::BadName) << ansi;
        EXPECT_NE(result.message.find(c.reason), std::string::npos) << result.message;
    }
    // Four names are pure ASCII (COM0, LPT0.txt, CONIN$ and conout$) and six carry a superscript
    // digit, which makes 10. The control and direction characters are counted on top where the
    // code page has them.
    EXPECT_GE(tried, 10);  // ASCII names and the superscripts of every Western code page at least
    EXPECT_FALSE(Exists(product));
}

// Uses the request the application itself would make, so this build writes to the real documents
// folder of the current user and at full screen size.
TEST_F(Win32BuildTest, BuildsIntoTheDocumentsFolderWithTheSystemsFoldersAndScreenSize) {
    const std::string photo = Photo("a.png", 40, 30, 1);
    PhotoEntry entry;
    ASSERT_TRUE(MakePhotoEntry(photo, entry));
    // The process id keeps the name apart from the user's own screen savers and from another test
    // run at the same time.
    const std::string name = "slidesmith test " + std::to_string(GetCurrentProcessId());
    BuildRequest request;
    std::string error;
    ASSERT_TRUE(MakeWindowsBuildRequest(name, {entry}, 3, request, &error)) << error;

    char documents[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, documents, CSIDL_PERSONAL, FALSE));
    const std::string product = std::string(documents) + "\\Velkar ScreenSaver Builder\\";
    EXPECT_EQ(request.outputFolder, product + "Screen Saver\\");
    EXPECT_EQ(request.foldersToCreate, (std::vector<std::string>{product, product + "Screen Saver\\"}));
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    EXPECT_EQ(request.tempFolder, temp);
    // The frame takes the size of the primary screen, which is what these two metrics report.
    EXPECT_EQ(request.frameWidth, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(request.frameHeight, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(request.pauses.perPhotoMs, 50);
    EXPECT_EQ(request.pauses.perChunkMs, 10);

    // The sleeper that really waits, so the pauses checked above are taken during this build.
    ThreadSleeper realPauses;
    ResourcePlayerTemplate player;
    BuildPorts ports{imaging, files, player, realPauses, &progress, nullptr, nullptr};
    const BuildResult result = RunBuild(request, ports, busy);
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_EQ(result.resultPath, request.outputFolder + name + ".scr");
    MemoryFile reader(ReadBytes(result.resultPath));
    PlayerState state;
    ASSERT_TRUE(ReadHeaderFields(reader, state).usable);
    EXPECT_EQ(state.frameWidth, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(state.playTime, 3.0);
    // The result lies outside the temporary root, whose clean-up would not reach it.
    DeleteFileA(result.resultPath.c_str());
}

// Checks that creation never takes over an existing name, and that private folders get a fresh
// name each time.
TEST(Win32FileSystem, CreatesOnlyNewFilesAndPrivateFoldersOfNewNames) {
    TempFolder root;
    Win32FileSystem files;
    const std::string dir = root.Sub("d");
    WriteBytes(dir + "existing", {'o', 'l', 'd'});
    CreateDirectoryA((dir + "folder").c_str(), nullptr);
    // A folder of the wanted name blocks a new file just as an existing file does, and both
    // refusals must leave a reason in LastError.
    for (const char* name : {"existing", "folder"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(files.CreateExclusive(dir + name), nullptr);
        EXPECT_FALSE(files.LastError().empty());
    }
    EXPECT_EQ(ReadBytes(dir + "existing"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    auto created = files.CreateExclusive(dir + "new");
    ASSERT_NE(created, nullptr);
    // WriteAt replaces bytes in place: "ab" with X at offset 0 becomes "Xb", still two bytes long.
    ASSERT_TRUE(created->Write("ab", 2) && created->WriteAt(0, "X", 1) && created->Flush() && created->Close());
    EXPECT_EQ(ReadBytes(dir + "new"), (std::vector<uint8_t>{'X', 'b'}));

    std::vector<std::string> made;
    for (int i = 0; i < 4; ++i) {
        std::string folder;
        ASSERT_TRUE(files.CreatePrivateFolder(dir, "slidesmith-", folder)) << files.LastError();
        // The prefix "slidesmith-" is 11 characters long, so the comparison covers the parent
        // folder and the prefix but not the part that makes the name unique.
        EXPECT_EQ(folder.compare(0, dir.size() + 11, dir + "slidesmith-"), 0) << folder;
        // The path ends in a backslash, so callers can append a file name directly.
        EXPECT_EQ(folder.back(), '\\');
        EXPECT_EQ(files.Kind(folder), PathKind::Folder);
        // Compared with the names made so far; since those folders still exist, a repeated name
        // would mean two builds sharing one.
        EXPECT_EQ(std::count(made.begin(), made.end(), folder), 0);
        made.push_back(folder);
    }
    for (const std::string& folder : made) {
        EXPECT_TRUE(files.RemoveFolder(folder));
        EXPECT_EQ(files.Kind(folder), PathKind::Missing);
    }
}

TEST(Win32FileSystem, EachThreadReadsItsOwnLastError) {
    // A build's workers share one file system: one worker's failure is not another's reason.
    TempFolder root;
    Win32FileSystem files;
    const std::string dir = root.Sub("d");
    WriteBytes(dir + "existing", {'o'});
    ASSERT_EQ(files.CreateExclusive(dir + "existing"), nullptr);
    const std::string mine = files.LastError();
    EXPECT_FALSE(mine.empty());
    std::string other = "unset";
    std::thread worker([&] {
        // Read before this thread has failed at anything, so it must be empty although the main
        // thread already holds an error.
        other = files.LastError();
        // Fails for a different reason than the main thread's call: the parent folder is missing.
        // An error slot shared by both threads would therefore show a changed text below.
        EXPECT_EQ(files.CreateExclusive(dir + "missing\\below\\x"), nullptr);
    });
    // The join comes before the checks because the worker writes to other; reading it earlier
    // would be a data race.
    worker.join();
    EXPECT_EQ(other, "") << "another thread's error leaked into this one";
    EXPECT_EQ(files.LastError(), mine) << "the worker's failure replaced this thread's reason";
}

TEST(Win32FileSystem, WritesAppendAtTheEndAndAFailedWriteFailsEverythingAfterIt) {
    TempFolder root;
    Win32FileSystem files;
    const std::string dir = root.Sub("w");
    {
        // A patch at the start (the header's photo count) does not move where appends go.
        auto file = files.CreateExclusive(dir + "appended");
        ASSERT_NE(file, nullptr);
        // Traced: "ab", then "Xb" after the patch, then "cd" goes to offset 2 and gives "Xbcd". If
        // the patch moved the position, "cd" would land at offset 1 and overwrite the b.
        ASSERT_TRUE(file->Write("ab", 2) && file->WriteAt(0, "X", 1) && file->Write("cd", 2));
        ASSERT_TRUE(file->Close());
        EXPECT_EQ(ReadBytes(dir + "appended"), (std::vector<uint8_t>{'X', 'b', 'c', 'd'}));
    }
    {
        auto file = files.CreateExclusive(dir + "failed");
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->Write("ab", 2));
        // An offset no file position can take.
        EXPECT_FALSE(file->WriteAt(0x8000000000000000ull, "X", 1));
        EXPECT_FALSE(files.LastError().empty());
        // The failure sticks: later calls fail even though they would work by themselves. A caller
        // that looks only at Close therefore still learns that the file is incomplete.
        EXPECT_FALSE(file->Write("cd", 2));
        EXPECT_FALSE(file->Flush());
        EXPECT_FALSE(file->Close());
        // What was written before the failure stays in the file, and the refused "cd" does not
        // reach it.
        EXPECT_EQ(ReadBytes(dir + "failed"), (std::vector<uint8_t>{'a', 'b'}));
    }
}

TEST(Win32FileSystem, TellsFilesFoldersDevicesAndMissingNamesApartAndReadsOnlyFiles) {
    TempFolder root;
    Win32FileSystem files;
    const std::string dir = root.Sub("k");
    WriteBytes(dir + "photo.jpg", {'a', 'b', 'c'});
    const struct {
        std::string path;
        PathKind kind;
        bool readable;
    } cases[] = {
        {dir + "photo.jpg", PathKind::File, true},
        {dir, PathKind::Folder, false},
        {dir + "gone.jpg", PathKind::Missing, false},
        {dir + "gone\\photo.jpg", PathKind::Missing, false},
    };
    // A path below a missing folder counts as missing, like a missing file in an existing one.
    // Opening succeeds for the plain file alone, and each refusal has to leave a reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(files.Kind(c.path), c.kind);
        auto file = files.OpenForRead(c.path);
        EXPECT_EQ(file != nullptr, c.readable);
        if (file) {
            EXPECT_EQ(file->Size(), 3u);
            uint8_t bytes[3] = {};
            EXPECT_TRUE(file->ReadAt(0, bytes, 3));
            EXPECT_EQ(bytes[2], 'c');
            // Three bytes from offset 1 would need a file of four, and this one has three. A read
            // is all or nothing, so a partial result counts as failure.
            EXPECT_FALSE(file->ReadAt(1, bytes, 3));  // beyond the end
        } else {
            EXPECT_FALSE(files.LastError().empty());
        }
    }
    // A device opens like a file but is not one.
    EXPECT_EQ(files.OpenForRead("NUL"), nullptr);
    // Windows opens NUL without complaint, so this text shows that the refusal comes from a check
    // of what was opened.
    EXPECT_EQ(files.LastError(), "not a regular file");
}

// A file a build is writing is read back through its own handle, is known to be in place or
// not, and is never removed as a leftover while it is open; once closed it is.
TEST(Win32FileSystem, AFileBeingWrittenIsLockedReadBackAndRemovedAsALeftoverOnlyOnceClosed) {
    TempFolder root;
    Win32FileSystem files;
    const std::string path = root.Path() + "Show.tmp";
    // Accepts any content, so the refusal below can only come from the file still being open.
    const auto yes = [](ReadableFile&) { return true; };
    std::unique_ptr<OutputFile> live = files.CreateExclusive(path);
    ASSERT_TRUE(live);
    ASSERT_TRUE(live->Write("abcdef", 6));
    // Patches the middle: "abcdef" becomes "aXYdef" and the size stays 6.
    ASSERT_TRUE(live->WriteAt(1, "XY", 2));
    EXPECT_EQ(live->Size(), 6u);
    char back[6];
    ASSERT_TRUE(live->ReadAt(0, back, 6));
    EXPECT_EQ(std::string(back, 6), "aXYdef");
    // Offset 4 plus 3 bytes ends at 7, one past the size of 6.
    EXPECT_FALSE(live->ReadAt(4, back, 3));
    EXPECT_TRUE(live->IsAt(path));
    EXPECT_FALSE(files.RemoveLeftover(path, yes));
    EXPECT_TRUE(Exists(path));
    // Moved while open (as the build moves its finished file), and another file put at the
    // old name: the handle knows where it is.
    const std::string moved = root.Path() + "Show.scr";
    // Windows renames an open file only if its handle shares delete access, so this also pins down
    // how CreateExclusive opens its files.
    ASSERT_TRUE(files.MoveReplacing(path, moved));
    EXPECT_TRUE(live->IsAt(moved));
    // With a new file at the old name, a check that merely asks whether the path exists would
    // wrongly answer yes for live.
    std::unique_ptr<OutputFile> other = files.CreateExclusive(path);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->Close());
    EXPECT_FALSE(live->IsAt(path));
    ASSERT_TRUE(live->Close());
    // Closed: the lock is free, and only what isOurs accepts goes.
    EXPECT_FALSE(files.RemoveLeftover(moved, [](ReadableFile&) { return false; }));
    EXPECT_TRUE(Exists(moved));
    EXPECT_TRUE(files.RemoveLeftover(moved, [](ReadableFile& f) {
        char first[3];
        // The content is recognised under its new name, so the move kept the bytes written before
        // it.
        return f.Size() == 6 && f.ReadAt(0, first, 3) && std::string(first, 3) == "aXY";
    }));
    EXPECT_FALSE(Exists(moved));
}

// Build B of the same name starts while build A is in its photo loop: B works beside A's
// working file and leaves it alone, and A's later move wins.
TEST_F(Win32BuildTest, ABuildThatStartsWhileAnotherHoldsItsWorkingFileLeavesItAlone) {
    const std::string mine = Photo("a.png", 40, 30, 1);
    const std::string theirs = Photo("b.png", 30, 40, 2);
    // Turns a progress report into a hook, which gives the test a point in the middle of build A
    // where it can run build B to completion on the same thread.
    struct OtherBuild final : BuildProgress {
        std::function<void(int32_t)> onProgress;
        void SetProgress(int32_t percent) override {
            if (onProgress) onProgress(percent);
        }
    } hook;
    BuildResult other;
    std::vector<uint8_t> heldBefore, heldAfter;
    hook.onProgress = [&](int32_t percent) {
        // A has two photos, so 50 is reported once, after the first (100 * 1 / 2). At that moment
        // A's working file is open and partly written.
        if (percent != 50) return;
        heldBefore = ReadBytes(output + "Same.tmp");
        // B gets a flag of its own because the fixture's is taken by A, as it would be in a second
        // process.
        BusyFlag otherBusy;
        ResourcePlayerTemplate resource;
        // No progress port for B, so its reports cannot enter this hook again.
        BuildPorts ports{imaging, files, resource, sleeper, nullptr, nullptr, nullptr};
        other = RunBuild(Request("Same", {theirs}), ports, otherBusy);
        heldAfter = ReadBytes(output + "Same.tmp");
    };
    ResourcePlayerTemplate resource;
    BuildPorts ports{imaging, files, resource, sleeper, &hook, nullptr, nullptr};
    const BuildResult result = RunBuild(Request("Same", {mine, mine}), ports, busy);
    ASSERT_EQ(other.outcome, BuildOutcome::Built) << other.message;
    // Same.tmp is held by A, so B moves on to the next free name instead of waiting or failing.
    EXPECT_EQ(other.workingPath, output + "Same~1.tmp");
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_FALSE(heldBefore.empty());
    EXPECT_EQ(heldAfter, heldBefore);
    MemoryFile reader(ReadBytes(result.resultPath));
    PlayerState state;
    ASSERT_TRUE(ReadHeaderFields(reader, state).usable);
    // B stored one photo and A two, so a count of 2 proves that the final file is A's, moved into
    // place after B's.
    EXPECT_EQ(state.imageCount, 2);  // A's photos
    EXPECT_FALSE(Exists(output + "Same.tmp"));
    EXPECT_FALSE(Exists(output + "Same~1.tmp"));
    EXPECT_FALSE(Exists(output + "Same.new"));
}

// A killed build's folder in the temporary folder goes with the next build; a folder without
// our marker, or whose build still runs, stays.
TEST_F(Win32BuildTest, ALaterBuildRemovesTheFoldersOfKilledBuildsAndNothingElse) {
    const std::string photo = Photo("a.png", 20, 20, 1);
    // The array's size includes the terminating zero, which the marker file does not hold, hence
    // the minus 1.
    const std::vector<uint8_t> marker(kBuildMarkerText, kBuildMarkerText + sizeof kBuildMarkerText - 1);
    // Makes the folder with its parents and accepts one that already exists, so it can be called
    // again for the same name. The returned path ends in a backslash.
    const auto folder = [&](const std::string& relative) {
        const std::string path = tempPhotos + relative + "\\";
        std::filesystem::create_directories(path);
        return path;
    };
    WriteBytes(folder("slidesmith-dead") + kBuildMarkerName, marker);
    WriteBytes(folder("slidesmith-dead\\worker-a") + "a.jpg", {0xFF, 0xD8});
    WriteBytes(folder("slidesmith-dead") + "b.png", {0x89});
    WriteBytes(folder("slidesmith-nomarker\\worker-b") + "a.jpg", {1});
    const std::string running = folder("slidesmith-running");
    // Stands for a build that is still running: as long as held is open, its marker is locked and
    // the folder must be left alone.
    std::unique_ptr<OutputFile> held = CreateBuildMarker(files, running);
    ASSERT_TRUE(held);
    // Carries a valid marker but the wrong prefix, so the marker alone must not be enough for
    // removal.
    WriteBytes(folder("other-dead") + kBuildMarkerName, marker);

    std::vector<FolderEntry> entries;
    ASSERT_TRUE(files.ListFolder(tempPhotos, "slidesmith-", entries));
    size_t mine = 0;
    for (const FolderEntry& e : entries) mine += e.mine && e.kind == PathKind::Folder;
    // The three are dead, nomarker and running. The worker folders inside them are not listed, so
    // the listing does not descend.
    EXPECT_EQ(entries.size(), 3u);  // not other-dead
    EXPECT_EQ(mine, 3u);            // the folders just made are this user's

    const BuildResult result = Run(Request("Clean", {photo}));
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_FALSE(Exists(tempPhotos + "slidesmith-dead"));
    EXPECT_TRUE(Exists(tempPhotos + "slidesmith-nomarker\\worker-b\\a.jpg"));
    EXPECT_TRUE(Exists(running + kBuildMarkerName));
    EXPECT_TRUE(Exists(tempPhotos + "other-dead\\" + kBuildMarkerName));
    // Closing the marker is what the end of a process would do. The next build then finds the
    // folder unlocked and removes it.
    held.reset();
    ASSERT_EQ(Run(Request("Clean", {photo})).outcome, BuildOutcome::Built);
    EXPECT_FALSE(Exists(running));
}

TEST_F(Win32BuildTest, TheTemporaryFolderAndAUsersTmpFileStayAsTheyWere) {
    const std::string photo = Photo("a.jpg", 20, 20, 1);
    CreateDirectoryA(product.c_str(), nullptr);
    CreateDirectoryA(output.c_str(), nullptr);
    // Both files take names the build would like to use: the photo's own name in the temporary
    // folder and the working file's name in the output folder.
    WriteBytes(tempPhotos + "a.jpg", {'m', 'i', 'n', 'e'});
    WriteBytes(output + "Mine.tmp", {'n', 'o', 't', 'e', 's'});
    const BuildResult result = Run(Request("Mine", {photo}));
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    // Mine.tmp is not locked, but its content is not a build's, so the build goes around it
    // instead of deleting it.
    EXPECT_EQ(result.workingPath, output + "Mine~1.tmp");
    EXPECT_EQ(ReadBytes(output + "Mine.tmp"), (std::vector<uint8_t>{'n', 'o', 't', 'e', 's'}));
    EXPECT_FALSE(Exists(output + "Mine~1.tmp"));
    EXPECT_FALSE(Exists(output + "Mine.new"));
    EXPECT_EQ(ReadBytes(tempPhotos + "a.jpg"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    // Nothing else is left in the temporary folder: the build's own folder is gone.
    int entries = 0;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((tempPhotos + "*").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
        // The search also returns the folder itself and its parent as "." and "..", which are not
        // counted.
        if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0) ++entries;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    // The one entry left is the user's a.jpg.
    EXPECT_EQ(entries, 1);
}

TEST_F(Win32BuildTest, TheInstallerStartsTheSystemsRundll32OnceTheFinishedScreenSaverIsInPlace) {
    const std::string photo = Photo("a.png", 30, 20, 1);
    CreateDirectoryA(product.c_str(), nullptr);
    CreateDirectoryA(output.c_str(), nullptr);
    const std::string resultPath = output + "My Show.scr";
    WriteBytes(resultPath, {'o', 'l', 'd'});  // an earlier screen saver of that name
    // What the real adapter hands to the command runner, and the output folder at that moment.
    struct Call {
        std::string commandLine;
        int showWindow = 0;
        bool resultIsFile = false;
        uint64_t resultSize = 0;
        bool workingLeft = false;
        bool stagingLeft = false;
    };
    std::vector<Call> calls;
    // The lambda takes the place of the command runner, so nothing is started. It records the
    // state of the output folder during the call, since looking after the build could not show
    // that the file was finished before the installer ran.
    WinExecInstaller installer([&](const std::string& commandLine, int showWindow) {
        Call call{commandLine, showWindow};
        WIN32_FILE_ATTRIBUTE_DATA data{};
        call.resultIsFile = GetFileAttributesExA(resultPath.c_str(), GetFileExInfoStandard, &data) &&
                            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        // Windows returns the size in two 32-bit halves. If the query fails, data stays zero and
        // so does the size, which the comparison with finalSize then catches.
        call.resultSize = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        call.workingLeft = Exists(output + "My Show.tmp");
        call.stagingLeft = Exists(output + "My Show.new");
        calls.push_back(call);
    });
    ResourcePlayerTemplate resource;
    BuildPorts ports{imaging, files, resource, sleeper, &progress, nullptr, &installer};
    const BuildResult result = RunBuild(Request("My Show", {photo}), ports, busy);
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    ASSERT_EQ(result.resultPath, resultPath);
    const uint64_t finalSize = ReadBytes(resultPath).size();
    ASSERT_GT(finalSize, PlayerResourceBytes().size());

    char system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    ASSERT_GT(length, 0u);
    // The returned length excludes the terminating zero, so it can be used directly to build the
    // string.
    const std::string program = std::string(system, length) + "\\rundll32.exe";
    EXPECT_NE(GetFileAttributesA(program.c_str()), INVALID_FILE_ATTRIBUTES) << program;
    // One start per build; a second would ask Windows to install the screen saver twice.
    ASSERT_EQ(calls.size(), 1u);
    // The program by its full path; the result's path follows unquoted, spaces and all.
    EXPECT_EQ(calls[0].commandLine, "\"" + program + "\" desk.cpl,InstallScreenSaver " + resultPath);
    EXPECT_EQ(calls[0].showWindow, SW_RESTORE);
    EXPECT_TRUE(calls[0].resultIsFile);
    // The size at the moment of the call equals the final size, so the installer saw the complete
    // new file and not the three old bytes.
    EXPECT_EQ(calls[0].resultSize, finalSize);
    EXPECT_FALSE(calls[0].workingLeft);
    EXPECT_FALSE(calls[0].stagingLeft);
}

TEST(EventStopRequest, IsSeenOnceAndResetWithoutWaiting) {
    EventStopRequest stop;
    EXPECT_FALSE(stop.TestAndReset());
    stop.Request();
    // A wait with timeout 0 only looks. An auto-reset event would be cleared by it, and the
    // TestAndReset that follows would then miss the request.
    EXPECT_EQ(WaitForSingleObject(stop.Handle(), 0), WAIT_OBJECT_0);  // manual reset: stays set
    EXPECT_TRUE(stop.TestAndReset());
    EXPECT_FALSE(stop.TestAndReset());
}

}  // namespace
}  // namespace slide::builder
