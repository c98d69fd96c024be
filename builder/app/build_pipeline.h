#pragma once
// Building <name>.scr: the payload is assembled photo by photo in the working file
// <name>.tmp (header first, then one record per fitted and exported photo), then the player
// program, the payload length L, the payload and L again are written beside the result and
// moved over <name>.scr only when complete and on the disk. Every file is created new: a file
// of that name that is not a leftover of ours stays untouched and a free name beside it is
// used, and the exported photos go into a folder made for this build that only this user can
// enter, removed again at the end.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/build_file_system.h"
#include "core/imaging_backend.h"
#include "builder/app/build_files.h"
#include "builder/app/photo_entry.h"
#include "builder/app/photo_workers.h"
#include "builder/app/saver_name.h"

namespace slide::builder {

inline constexpr char kNothingOnWorkspace[] = "Nothing on the workspace.";
inline constexpr char kMessageCaption[] = "Velkar ScreenSaver Builder";

// The progress bar: 0 to 100.
class BuildProgress {
public:
    virtual ~BuildProgress() = default;
    virtual void SetProgress(int32_t percent) = 0;
};

// The window's request to stop a build, tested without waiting and reset when seen.
class StopRequest {
public:
    virtual ~StopRequest() = default;
    virtual bool TestAndReset() = 0;
};

class AtomicStopRequest final : public StopRequest {
public:
    void Request() { requested_.store(true); }
    bool TestAndReset() override { return requested_.exchange(false); }

private:
    std::atomic<bool> requested_{false};
};

// The player program that begins every screen saver.
class PlayerTemplate {
public:
    virtual ~PlayerTemplate() = default;
    // The program's bytes, valid while the template lives; empty (with a reason) when missing.
    virtual std::span<const uint8_t> Bytes(std::string* error) = 0;
};

// A player program held in memory.
class BytesPlayerTemplate final : public PlayerTemplate {
public:
    explicit BytesPlayerTemplate(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::span<const uint8_t> Bytes(std::string* error) override;

private:
    std::vector<uint8_t> bytes_;
};

// Hands the finished screen saver to the system's installation dialog.
class SaverInstaller {
public:
    virtual ~SaverInstaller() = default;
    virtual void Install(const std::string& resultPath) = 0;
};

// A build is running. Tested and set in one step, so two quick requests never start two.
class BusyFlag {
public:
    bool TryAcquire() {
        int32_t expected = 0;
        return busy_.compare_exchange_strong(expected, 1);
    }
    void Release() { busy_.store(0); }
    bool IsSet() const { return busy_.load() != 0; }

private:
    std::atomic<int32_t> busy_{0};
};

struct BuildPauses {
    int32_t perPhotoMs = 50;  // before each photo
    int32_t perChunkMs = 10;  // after each full chunk of the final copy
};

struct BuildRequest {
    std::string nameText;
    std::vector<PhotoEntry> photos;  // a copy: the window's list may change meanwhile
    int32_t playSeconds = 5;
    // The transition effects in play order (1 to 37); empty: one cross-fade per photo, as the
    // window builds.
    std::vector<int32_t> effectNumbers;
    int32_t orderMode = 0;  // 0 the effects in order, 1 at random
    int32_t frameWidth = 0;   // the primary display's size, read once
    int32_t frameHeight = 0;
    // Created in this order when missing (the product folder, then the output folder).
    std::vector<std::string> foldersToCreate;
    std::string outputFolder;  // ends with a path separator
    std::string tempFolder;    // ends with a path separator
    size_t maxPathLength = kMaxPathChars;
    size_t maxNameBytes = kMaxNameBytes;  // longest name in a folder, extension included
    // The name as UTF-16 where the platform's narrow names are not UTF-8 (Windows: the ANSI
    // code page); empty when `nameText` is UTF-8.
    std::u16string nameUtf16;
    BuildPauses pauses;
    int32_t waitTimeoutMs = 5000;  // longest wait for a file that was just written
    // Photos fitted and encoded at the same time, each on a worker thread of its own (no more
    // than there are photos, nor than kWorkerFrameBudgetBytes of frames allow). The records are
    // still written in the photos' order, so the file is the same for any number. Above 1 the
    // imaging backend, the file system and the sleeper are used from several threads at once.
    int32_t jobs = 1;
};

struct BuildPorts {
    ImagingBackend& imaging;
    BuildFileSystem& files;
    PlayerTemplate& player;
    Sleeper& sleeper;
    BuildProgress* progress = nullptr;
    StopRequest* stop = nullptr;
    SaverInstaller* installer = nullptr;
};

struct SkippedPhoto {
    size_t index = 0;
    std::string path;
    std::string reason;
};

enum class BuildOutcome {
    Built,
    NothingOnWorkspace,  // refused: no photos
    NoName,              // refused: empty name
    BadName,             // refused: the name cannot be used as a file name here
    AlreadyBusy,         // another build runs; nothing done
    Stopped,             // stop request seen in the photo loop; the working file stays
    Failed,              // a file could not be written or no photo could be stored
    Replaced,            // written and moved into place, but another build's file took its place since
};

struct BuildResult {
    BuildOutcome outcome = BuildOutcome::Failed;
    std::string message;  // for everything but Built and AlreadyBusy
    std::string resultPath;
    std::string workingPath;
    int32_t recordsWritten = 0;
    std::vector<SkippedPhoto> skipped;
    size_t workers = 0;  // photos prepared at the same time (0 when no photo was started)
};

// The command that opens the system's screen-saver installation dialog for `resultPath`:
// "rundll32.exe desk.cpl,InstallScreenSaver " and the path, unquoted. With a system folder
// the program is named by its full path, so no rundll32.exe in the current folder or on
// the search path is started instead.
std::string InstallScreenSaverCommand(const std::string& resultPath, const std::string& systemFolder);

// Why the folder `path` is not there after an attempt to make it: the nearest part of the
// path that exists but is not a folder stands in the way ("\"/a/b\" is a file, not a
// folder"), else the failure of the last call to `files`.
std::string WhyNoFolder(BuildFileSystem& files, std::string path);

// The whole build. Clears `busy` at the end of every build it started, except after a stop
// request (the window is closing then).
BuildResult RunBuild(const BuildRequest& request, BuildPorts& ports, BusyFlag& busy);

}  // namespace slide::builder
