#pragma once
// The files of a build: free names for the working, staging and temporary files, the
// leftovers of our own earlier builds recognised, waits for files just written, and the
// chunked copy of the payload.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/build_file_system.h"

namespace slide::builder {

inline constexpr size_t kChunkBytes = 65536;

// A build's own folder in the temporary folder, its workers' folders inside it, and the marker
// file a running build keeps open (and so locked) in its own folder.
inline constexpr char kPrivateFolderPrefix[] = "slidesmith-";
inline constexpr char kWorkerFolderPrefix[] = "worker-";
inline constexpr char kBuildMarkerName[] = "slidesmith-build.lock";
inline constexpr char kBuildMarkerText[] = "slidesmith build\n";

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void SleepMs(int32_t ms) = 0;
};

class ThreadSleeper final : public Sleeper {
public:
    void SleepMs(int32_t ms) override;
};

// `folder` + `name` + `extension`, or, when that name is taken, the first of
// `name`~1 ... `name`~999 with the same extension that is not. Empty when none is free.
std::string ChooseFreeFileName(BuildFileSystem& files, const std::string& folder,
                               const std::string& name, const std::string& extension);

// Whether the file at `path` begins with the payload header that a build of `name` writes
// first into its working file (any counts, the name in the 260-byte field).
bool BeginsWithWorkingHeader(ReadableFile& file, const std::string& name);

// Whether the file is a staging copy of `player` that a build left behind: non-empty, and its
// first bytes are the player program (or the part of it written before the build ended).
bool BeginsWithPlayer(ReadableFile& file, std::span<const uint8_t> player);

struct ChunkCopy {
    bool ok = false;
    uint64_t fullChunks = 0;
    uint64_t remainder = 0;
};

// Copies the first `length` bytes of `from` to the end of `to`: length / 65536 chunks, each
// followed by a pause, then the remaining bytes.
ChunkCopy CopyInChunks(ReadableFile& from, uint64_t length, OutputFile& to, Sleeper& sleeper,
                       int32_t pauseMs);

// Creates the first of `name` + `extension`, `name`~1 + `extension` ... that is free, or that
// holds a leftover of an earlier build that no longer runs (`isOurs`), which is removed first.
// Files of anyone else's, and the files of builds still running, stay untouched; a name that
// another build takes at the same moment is passed over. `path` receives the name used;
// nullptr when no name can be used (`path` empty) or the file cannot be created.
std::unique_ptr<OutputFile> CreateOwnFile(BuildFileSystem& files, const std::string& folder, const std::string& name,
                                          const std::string& extension,
                                          const std::function<bool(ReadableFile&)>& isOurs, std::string& path);

// Creates the marker in a build's own `folder` (which ends with a separator); the build keeps
// it open while it runs. nullptr when it cannot be written.
std::unique_ptr<OutputFile> CreateBuildMarker(BuildFileSystem& files, const std::string& folder);

// Removes what builds that were killed left in `tempFolder` (which ends with a separator):
// folders named slidesmith-* that belong to this user and hold a marker that no running build
// holds, with the worker-* folders and the temporary photos inside them. Nothing else is
// touched: a folder of another user's, one without our marker, one whose build still runs and
// anything inside that a build does not make (a link, a folder of another name) stays, and so
// does the folder around it. Returns how many folders went.
size_t RemoveStaleBuildFolders(BuildFileSystem& files, const std::string& tempFolder);

// Waits up to `timeoutMs` for `path` to exist, looking every 10 ms.
bool WaitForFile(BuildFileSystem& files, Sleeper& sleeper, const std::string& path,
                 int32_t timeoutMs);

// Appends `value` as four little-endian bytes.
bool WriteU32(OutputFile& file, uint32_t value);

// Reads a whole (small) file written by the exporter.
bool ReadExported(BuildFileSystem& files, const std::string& path, std::vector<uint8_t>& bytes,
                  std::string& error);

// Removes the temporary photo file it names when it goes out of scope.
struct TemporaryPhotoFile {
    explicit TemporaryPhotoFile(BuildFileSystem& fileSystem) : files(fileSystem) {}
    ~TemporaryPhotoFile() {
        if (!path.empty() && files.FileExists(path)) files.RemoveFile(path);
    }
    BuildFileSystem& files;
    std::string path;
};

}  // namespace slide::builder
