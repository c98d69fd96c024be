// Builds with several workers: the file is the one a single worker writes, whatever order the
// workers finish in; a photo that fails ends the build without a trace; the workers never run
// further ahead than their window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "builder/app/build_pipeline.h"
#include "builder/cli/build_command.h"
#include "imaging/linux_imaging_backend.h"
#include "tests/builder/build_test_util.h"

namespace slide::builder {
namespace {

using namespace testing_util;
using namespace std::chrono_literals;

constexpr int32_t kWidth = 97;  // 291-byte rows: not a multiple of 4
constexpr int32_t kHeight = 61;

// The real imaging, used from several threads at once, watched: it counts the photos under way
// (from the start of the fit to the end of the export), can hold one photo's fit until a number
// of other photos are exported, and can fail one photo's export as a full disk would.
class WatchedImaging final : public ImagingBackend {
public:
    std::unique_ptr<DecodedPhoto> DecodeFile(const std::string& path, std::string* error) override {
        return inner_.DecodeFile(path, error);
    }
    std::vector<EncoderInfo> Encoders() override { return inner_.Encoders(); }
    bool FitPhotoFile(const std::string& path, FrameBuffer& frame, std::string* error) override {
        const std::string name = fs::path(path).filename().string();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++started_;
            maxUnderWay_ = std::max(maxUnderWay_, ++underWay_);
            changed_.notify_all();
            if (name == holdPhoto) {
                held_ = changed_.wait_for(lock, 20s, [&] { return exported_.size() >= holdUntilExported; });
            }
        }
        const bool fitted = inner_.FitPhotoFile(path, frame, error);
        if (!fitted) {
            std::lock_guard<std::mutex> lock(mutex_);
            --underWay_;
        }
        return fitted;
    }
    ExportResult ExportFrame(const FrameBuffer& frame, const std::string& path, int32_t quality) override {
        const std::string name = fs::path(path).filename().string();
        ExportResult result;
        if (name == failPhoto) {
            result = {ExportResult::Status::Failed, "no space left on the disk"};
        } else {
            result = inner_.ExportFrame(frame, path, quality);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        --underWay_;
        exported_.push_back(name);
        changed_.notify_all();
        return result;
    }

    // Waits until `count` fits have started, at most `timeout`.
    bool WaitForStarted(size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return started_ >= count; });
    }
    size_t Started() {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }
    size_t MaxUnderWay() {
        std::lock_guard<std::mutex> lock(mutex_);
        return maxUnderWay_;
    }
    std::vector<std::string> Exported() {
        std::lock_guard<std::mutex> lock(mutex_);
        return exported_;
    }
    bool Held() {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }

    std::string holdPhoto;  // file name
    size_t holdUntilExported = 0;
    std::string failPhoto;  // file name

private:
    LinuxImagingBackend inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t started_ = 0;
    size_t underWay_ = 0;
    size_t maxUnderWay_ = 0;
    std::vector<std::string> exported_;
    bool held_ = false;
};

// Sleeps for real: the workers poll for their files through it at the same time.
class ParallelBuildTest : public ::testing::Test {
protected:
    BuildRequest Request(const std::string& outFolder, const std::vector<std::string>& paths, int32_t jobs) {
        BuildRequest r;
        r.nameText = "Holiday";
        for (const auto& p : paths) r.photos.push_back(Entry(p));
        r.playSeconds = 3;
        r.effectNumbers = {5, 12, 30};
        r.frameWidth = kWidth;
        r.frameHeight = kHeight;
        r.outputFolder = outFolder;
        r.tempFolder = temp;
        r.pauses = {0, 0};
        r.waitTimeoutMs = 1000;
        r.jobs = jobs;
        return r;
    }
    BuildResult Run(const BuildRequest& request, StopRequest* stop = nullptr) {
        BuildPorts ports{imaging, files, player, sleeper, nullptr, stop, nullptr};
        BusyFlag busy;
        return RunBuild(request, ports, busy);
    }
    // The temporary folder holds nothing at all: no photo, no worker's folder.
    void ExpectTemporaryFolderEmpty() {
        EXPECT_TRUE(fs::is_empty(temp)) << (fs::directory_iterator(temp) != fs::directory_iterator()
                                                ? fs::directory_iterator(temp)->path().string()
                                                : std::string());
    }

    TempFolder root;
    std::string photos = root.Sub("photos");
    std::string temp = root.Sub("temp");
    StdFileSystem files;
    WatchedImaging imaging;
    std::vector<uint8_t> playerBytes = FakePlayer();
    BytesPlayerTemplate player{playerBytes};
    ThreadSleeper sleeper;
};

TEST_F(ParallelBuildTest, EightWorkersWriteTheFileOneWorkerWritesWhateverOrderTheyFinishIn) {
    // Every format, sizes wider and taller than the frame, two photos of one name from two
    // folders, and in the middle a photo that vanished and one that is no picture.
    fs::create_directories(photos + "x");
    fs::create_directories(photos + "y");
    WriteBytes(photos + "notes.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
    const std::vector<std::string> paths = {
        WritePhoto(photos + "first.jpg", 400, 300, 1),
        WritePhoto(photos + "wide.png", 300, 40, 2),
        WritePhoto(photos + "x/same.bmp", 50, 90, 3),
        photos + "vanished.jpg",
        WritePhoto(photos + "y/same.bmp", 90, 50, 4),
        photos + "notes.jpg",
        WritePhoto(photos + "tall.jpg", 30, 200, 5),
        WritePhoto(photos + "small.png", 20, 20, 6),
        WritePhoto(photos + "square.jpg", 150, 150, 7),
        WritePhoto(photos + "last.bmp", 120, 61, 8),
    };
    const std::string one = root.Sub("one"), eight = root.Sub("eight");
    const BuildResult single = Run(Request(one, paths, 1));
    ASSERT_EQ(single.outcome, BuildOutcome::Built) << single.message;

    // The first photo is held until four later ones are exported: its record is ready last.
    imaging.holdPhoto = "first.jpg";
    imaging.holdUntilExported = imaging.Exported().size() + 4;
    const BuildResult parallel = Run(Request(eight, paths, 8));
    ASSERT_EQ(parallel.outcome, BuildOutcome::Built) << parallel.message;
    EXPECT_TRUE(imaging.Held()) << "the other workers did not go on while the first photo was held";
    const std::vector<std::string> exported = imaging.Exported();
    ASSERT_GT(exported.size(), single.recordsWritten);
    EXPECT_NE(exported[single.recordsWritten], "first.jpg");  // this run's first export

    EXPECT_EQ(parallel.recordsWritten, 8);
    EXPECT_EQ(parallel.recordsWritten, single.recordsWritten);
    const std::vector<uint8_t> singleBytes = ReadBytes(single.resultPath);
    EXPECT_FALSE(singleBytes.empty());
    EXPECT_TRUE(ReadBytes(parallel.resultPath) == singleBytes) << "the files differ";
    ASSERT_EQ(parallel.skipped.size(), 2u);
    ASSERT_EQ(single.skipped.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(parallel.skipped[k].index, single.skipped[k].index);
        EXPECT_EQ(parallel.skipped[k].path, single.skipped[k].path);
        EXPECT_EQ(parallel.skipped[k].reason, single.skipped[k].reason);
    }
    EXPECT_EQ(parallel.skipped[0].index, 3u);
    EXPECT_EQ(parallel.skipped[1].index, 5u);
    EXPECT_EQ(ListFiles(eight), std::vector<std::string>{"Holiday.scr"});
    ExpectTemporaryFolderEmpty();
}

TEST_F(ParallelBuildTest, APhotoThatCannotBeWrittenEndsTheBuildWithoutATrace) {
    std::vector<std::string> paths;
    for (int k = 0; k < 8; ++k) {
        paths.push_back(WritePhoto(photos + "p" + std::to_string(k) + ".jpg", 60 + 10 * k, 40, uint32_t(k)));
    }
    const std::string out = root.Sub("out");
    const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    WriteBytes(out + "Holiday.scr", earlier);
    imaging.failPhoto = "p3.jpg";
    for (int32_t jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        const BuildResult result = Run(Request(out, paths, jobs));
        EXPECT_EQ(result.outcome, BuildOutcome::Failed);
        EXPECT_NE(result.message.find(paths[3]), std::string::npos) << result.message;
        EXPECT_NE(result.message.find("no space left on the disk"), std::string::npos) << result.message;
        // The earlier screen saver stays as it was; no working or staging file is left.
        EXPECT_EQ(ListFiles(out), std::vector<std::string>{"Holiday.scr"});
        EXPECT_EQ(ReadBytes(out + "Holiday.scr"), earlier);
        ExpectTemporaryFolderEmpty();
    }
}

// Holds the build before its first photo until the workers have had their chance to run ahead.
class HoldBeforeFirstPhoto final : public StopRequest {
public:
    HoldBeforeFirstPhoto(WatchedImaging& imaging, size_t window) : imaging_(imaging), window_(window) {}
    bool TestAndReset() override {
        if (tests_++ == 0) {
            // Enough time for every photo if nothing held the workers back.
            imaging_.WaitForStarted(window_ + 1, 500ms);
            startedWhileHeld = imaging_.Started();
        }
        return false;
    }
    size_t startedWhileHeld = 0;

private:
    WatchedImaging& imaging_;
    size_t window_;
    int tests_ = 0;
};

TEST_F(ParallelBuildTest, WorkersRunAtMostTwoPhotosEachAheadOfTheBuild) {
    std::vector<std::string> paths;
    for (int k = 0; k < 40; ++k) {
        paths.push_back(WritePhoto(photos + "p" + std::to_string(k) + ".png", 30, 20, uint32_t(k)));
    }
    constexpr int32_t kJobs = 3;
    HoldBeforeFirstPhoto hold(imaging, 2 * kJobs);
    const BuildResult result = Run(Request(root.Sub("out"), paths, kJobs), &hold);
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_EQ(result.recordsWritten, 40);
    EXPECT_LE(hold.startedWhileHeld, size_t(2 * kJobs));
    EXPECT_GE(hold.startedWhileHeld, size_t(kJobs));  // each worker had begun
    EXPECT_LE(imaging.MaxUnderWay(), size_t(kJobs));
    ExpectTemporaryFolderEmpty();
}

// The window counts from the photo the build waits for: once photo 0 is taken and photo 1 is
// held, two workers go on with photos 2, 3 and 4 (four photos from photo 1 on), and no further.
TEST_F(ParallelBuildTest, WhileTheBuildWaitsForAPhotoTheWorkersFillTheirWholeWindow) {
    std::vector<std::string> paths;
    for (int k = 0; k < 8; ++k) {
        paths.push_back(WritePhoto(photos + "p" + std::to_string(k) + ".png", 30, 20, uint32_t(k)));
    }
    imaging.holdPhoto = "p1.png";
    imaging.holdUntilExported = 4;
    const BuildResult result = Run(Request(root.Sub("out"), paths, 2));
    ASSERT_EQ(result.outcome, BuildOutcome::Built) << result.message;
    EXPECT_EQ(result.workers, 2u);
    EXPECT_TRUE(imaging.Held()) << "the workers stopped short of their window while photo 1 was held";
    std::vector<std::string> whileHeld = imaging.Exported();
    ASSERT_GE(whileHeld.size(), 4u);
    whileHeld.resize(4);
    std::sort(whileHeld.begin(), whileHeld.end());
    EXPECT_EQ(whileHeld, (std::vector<std::string>{"p0.png", "p2.png", "p3.png", "p4.png"}));
    ExpectTemporaryFolderEmpty();
}

TEST(BuildWorkerCount, NeverMoreThanThePhotosOrTheFramesMemoryAllows) {
    struct Case {
        int32_t jobs;
        size_t photos;
        int32_t width, height;
        size_t expected;
    };
    const Case cases[] = {
        {0, 10, 1920, 1080, 1},     {-3, 10, 1920, 1080, 1},  {1, 10, 1920, 1080, 1},
        {8, 3, 1920, 1080, 3},      {16, 20, 1920, 1080, 16}, {8, 0, 1920, 1080, 1},
        // 16384 x 8192 frames take 384 MiB each: two fit into 1 GiB.
        {64, 20, 16384, 8192, 2},   {64, 20, 32768, 4096, 2},
        // A frame larger than the whole budget still gets its one worker.
        {4, 20, 32768, 16384, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.jobs) + " jobs, " + std::to_string(c.photos) + " photos, " +
                     std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(BuildWorkerCount(c.jobs, c.photos, c.width, c.height), c.expected);
    }
}

// The command line: --jobs reaches the build, and the file is the same for any number.
TEST(BuildCommandJobs, TheFileIsTheSameForOneAndManyJobsAndBadCountsAreRefused) {
    TempFolder root;
    cli::BuildEnvironment env;
    env.home = root.Sub("home");
    env.tempFolder = root.Sub("tmp");
    env.player = FakePlayer();
    env.cores = 4;
    std::vector<std::string> photos;
    for (int k = 0; k < 6; ++k) {
        photos.push_back(WritePhoto(root.Sub("photos") + std::to_string(k) + ".jpg", 90 + 7 * k, 70, uint32_t(k)));
    }
    std::vector<std::vector<uint8_t>> built;
    const std::pair<const char*, std::string> runs[] = {
        {"1", "1 photo at a time"}, {"9", "6 photos at a time"}, {nullptr, "4 photos at a time"}};  // nullptr: the default, the 4 cores
    for (const auto& [jobs, atATime] : runs) {
        const std::string out = root.Sub(jobs ? std::string("out") + jobs : "outDefault");
        std::vector<std::string> args = {"--name", "Jobs", "--size", "120x90", "--out", out};
        if (jobs) args.insert(args.end(), {"--jobs", jobs});
        args.insert(args.end(), photos.begin(), photos.end());
        std::ostringstream o, e;
        ASSERT_EQ(cli::RunBuildCommand(args, env, o, e), 0) << e.str();
        EXPECT_NE(e.str().find(", 5 s each, " + atATime + "\n"), std::string::npos) << e.str();
        built.push_back(ReadBytes(out + "Jobs.scr"));
    }
    EXPECT_FALSE(built[0].empty());
    EXPECT_TRUE(built[1] == built[0]);
    EXPECT_TRUE(built[2] == built[0]);

    for (const char* bad : {"0", "257", "-2", "many", ""}) {
        SCOPED_TRACE(bad);
        std::ostringstream o, e;
        const std::string out = root.Sub("refused");
        EXPECT_EQ(cli::RunBuildCommand({"--name", "Jobs", "--out", out, "--jobs", bad, photos[0]}, env, o, e), 2);
        EXPECT_NE(e.str().find("--jobs needs a whole number from 1 to 256"), std::string::npos) << e.str();
        EXPECT_TRUE(fs::is_empty(out));
    }
}

}  // namespace
}  // namespace slide::builder
