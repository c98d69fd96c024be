/*
 * File work around a build: picking output names, telling earlier output of the same kind from
 * other files, copying in chunks, and moving encoded photos and numbers in and out of files. It
 * goes through the BuildFileSystem and Sleeper passed in, so it holds no state of its own. The
 * recognizers are handed to CreateOwnFile or RemoveLeftover as the test a file must pass before it
 * is removed. A build claims its folder with CreateBuildMarker, and RemoveStaleBuildFolders
 * empties just those folders whose marker it could take away. Folder arguments end in their
 * separator, because names are appended directly.
 */
#include "builder/app/build_files.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "core/payload_format.h"

namespace slide::builder {

// Zero or a negative time returns at once, so a caller can switch its pauses off with 0.
void ThreadSleeper::SleepMs(int32_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Tries name, name~1 and so on up to name~999, and returns an empty string when all 1000 are
// taken. Nothing is created, so the name is free only at the moment of the check.
std::string ChooseFreeFileName(BuildFileSystem& files, const std::string& folder,
                               const std::string& name, const std::string& extension) {
    std::string candidate = folder + name + extension;
    for (int k = 1; files.Kind(candidate) != PathKind::Missing; ++k) {
        if (k > 999) return {};
        candidate = folder + name + "~" + std::to_string(k) + extension;
    }
    return candidate;
}

// On failure `path` tells the two cases apart: it names the file that could not be created, or is
// empty when all 1000 names were taken.
std::unique_ptr<OutputFile> CreateOwnFile(BuildFileSystem& files, const std::string& folder, const std::string& name,
                                          const std::string& extension,
                                          const std::function<bool(ReadableFile&)>& isOurs, std::string& path) {
    path.clear();
    for (int k = 0; k <= 999; ++k) {
        std::string candidate = folder + name;
        if (k > 0) candidate.append("~").append(std::to_string(k));
        candidate.append(extension);
        const PathKind kind = files.Kind(candidate);
        // A folder, or a file that isOurs does not accept, keeps its name and the next number is
        // tried.
        if (kind != PathKind::Missing && !(kind == PathKind::File && files.RemoveLeftover(candidate, isOurs))) {
            continue;
        }
        // Another process can take the name after the check above. Exclusive creation then fails
        // instead of truncating that file, and the loop moves on.
        std::unique_ptr<OutputFile> file = files.CreateExclusive(candidate);
        if (file) {
            path = candidate;
            return file;
        }
        if (files.Kind(candidate) == PathKind::Missing) {  // not taken: it cannot be created here
            path = candidate;
            return nullptr;
        }
    }
    return nullptr;
}

bool BeginsWithWorkingHeader(ReadableFile& file, const std::string& name) {
    uint8_t b[4];
    if (!file.ReadAt(0, b, 4)) return false;
    const int32_t effectCount = LoadI32(b);
    // A negative count would turn into a huge unsigned offset below.
    if (effectCount < 0) return false;
    // effectCount, the entries, imageCount, the frame size, orderMode, playTime: then the name.
    const uint64_t nameOffset = 4 + 4 * uint64_t(effectCount) + 24;
    // With 3 effects the name starts at 4 + 12 + 24 = 40. The whole fixed-size field is compared,
    // so the bytes after the name must also be as SetSaverName leaves them.
    std::vector<uint8_t> field(kSaverNameBytes);
    if (!file.ReadAt(nameOffset, field.data(), field.size())) return false;
    PayloadHeader ours;
    ours.SetSaverName(name);
    return std::memcmp(field.data(), ours.saverName.data(), kSaverNameBytes) == 0;
}

// Compares only the shorter of the two lengths, so a file cut off while the player was being
// written still matches. Empty input is refused first, since comparing zero bytes would match
// anything.
bool BeginsWithPlayer(ReadableFile& file, std::span<const uint8_t> player) {
    const uint64_t size = file.Size();
    if (size == 0 || player.empty()) return false;
    const size_t compare = static_cast<size_t>(std::min<uint64_t>(size, player.size()));
    std::vector<uint8_t> chunk(kChunkBytes);
    for (size_t at = 0; at < compare; at += kChunkBytes) {
        const size_t n = std::min(kChunkBytes, compare - at);
        if (!file.ReadAt(at, chunk.data(), n) || !std::equal(chunk.begin(), chunk.begin() + n, player.begin() + at)) {
            return false;
        }
    }
    return true;
}

// For a length of 2.5 chunks, fullChunks ends at 2 and remainder at half a chunk. After a failure,
// fullChunks still tells how many whole chunks were written. The pause follows each whole chunk,
// not the remainder.
ChunkCopy CopyInChunks(ReadableFile& from, uint64_t length, OutputFile& to, Sleeper& sleeper,
                       int32_t pauseMs) {
    ChunkCopy copy;
    std::vector<uint8_t> buffer(kChunkBytes);
    uint64_t offset = 0;
    const uint64_t chunks = length / kChunkBytes;
    for (uint64_t c = 0; c < chunks; ++c) {
        if (!from.ReadAt(offset, buffer.data(), kChunkBytes) || !to.Write(buffer.data(), kChunkBytes)) {
            return copy;
        }
        offset += kChunkBytes;
        ++copy.fullChunks;
        sleeper.SleepMs(pauseMs);
    }
    const auto rest = static_cast<size_t>(length % kChunkBytes);
    if (rest > 0 && (!from.ReadAt(offset, buffer.data(), rest) || !to.Write(buffer.data(), rest))) {
        return copy;
    }
    copy.remainder = rest;
    copy.ok = true;
    return copy;
}

// The caller has to keep the returned file open while it uses the folder: the open marker is what
// stops RemoveStaleBuildFolders from emptying it.
std::unique_ptr<OutputFile> CreateBuildMarker(BuildFileSystem& files, const std::string& folder) {
    std::unique_ptr<OutputFile> marker = files.CreateExclusive(folder + kBuildMarkerName);
    // The - 1 leaves out the terminating zero, and IsBuildMarker expects exactly this length.
    if (!marker || !marker->Write(kBuildMarkerText, sizeof kBuildMarkerText - 1)) return nullptr;
    return marker;
}

namespace {

bool IsBuildMarker(ReadableFile& file) {
    constexpr size_t n = sizeof kBuildMarkerText - 1;
    char text[n];
    return file.Size() == n && file.ReadAt(0, text, n) && std::memcmp(text, kBuildMarkerText, n) == 0;
}

bool BeginsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Removes the regular files of this user's in `folder`, and with `workers` the worker folders
// (and their files) too; anything else stays.
void RemoveBuildFiles(BuildFileSystem& files, const std::string& folder, bool workers) {
    std::vector<FolderEntry> entries;
    if (!files.ListFolder(folder, "", entries)) return;
    const char separator = folder.back();
    for (const FolderEntry& e : entries) {
        if (!e.mine) continue;
        if (e.kind == PathKind::File) {
            files.RemoveFile(folder + e.name);
        } else if (workers && e.kind == PathKind::Folder && BeginsWith(e.name, kWorkerFolderPrefix)) {
            const std::string worker = folder + e.name + separator;
            // Passing false ends the recursion here: folders inside a worker folder stay.
            RemoveBuildFiles(files, worker, false);
            files.RemoveFolder(worker);
        }
    }
}

}  // namespace

size_t RemoveStaleBuildFolders(BuildFileSystem& files, const std::string& tempFolder) {
    std::vector<FolderEntry> entries;
    // The empty check has to come first, because back() on an empty string is undefined.
    if (tempFolder.empty() || !files.ListFolder(tempFolder, kPrivateFolderPrefix, entries)) return 0;
    const char separator = tempFolder.back();
    size_t removed = 0;
    for (const FolderEntry& e : entries) {
        if (e.kind != PathKind::Folder || !e.mine) continue;
        const std::string folder = tempFolder + e.name + separator;
        // Taking the marker away under its lock makes the folder ours to empty: a running build
        // holds its marker, and a second cleaner finds none.
        if (!files.RemoveLeftover(folder + kBuildMarkerName, IsBuildMarker)) continue;
        RemoveBuildFiles(files, folder, true);
        if (files.RemoveFolder(folder)) ++removed;
    }
    return removed;
}

// Time is counted in requested pauses, not by a clock. A timeout of 25 checks at 0, 10, 20 and 30
// ms; 0 checks once. Checking before giving up catches a file that appears during the last pause.
// Only existence is tested, not whether the file is complete.
bool WaitForFile(BuildFileSystem& files, Sleeper& sleeper, const std::string& path,
                 int32_t timeoutMs) {
    constexpr int32_t kPollMs = 10;
    for (int32_t waited = 0;; waited += kPollMs) {
        if (files.FileExists(path)) return true;
        if (waited >= timeoutMs) return false;
        sleeper.SleepMs(kPollMs);
    }
}

bool WriteU32(OutputFile& file, uint32_t value) {
    std::vector<uint8_t> bytes;
    AppendU32(bytes, value);
    return file.Write(bytes.data(), bytes.size());
}

// `bytes` is meaningful only when this returns true; a failed read can leave it resized. LastError
// is fetched right after the failing call, before another failure can replace it.
bool ReadExported(BuildFileSystem& files, const std::string& path, std::vector<uint8_t>& bytes,
                  std::string& error) {
    uint64_t size = 0;
    if (!files.FileSize(path, size)) {
        error = files.LastError();
        return false;
    }
    if (size > UINT32_MAX) {
        error = "the encoded photo is larger than 4 GB";
        return false;
    }
    auto in = files.OpenForRead(path);
    if (!in) {
        error = files.LastError();
        return false;
    }
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        error = "not enough memory";
        return false;
    }
    // Also fails when the file has shrunk since its size was taken.
    if (!in->ReadAt(0, bytes.data(), bytes.size())) {
        error = "the file could not be read completely";
        return false;
    }
    return true;
}

}  // namespace slide::builder
