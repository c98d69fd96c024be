#include "builder/app/build_pipeline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "player/engine/decode_budget.h"
#include "player/engine/payload_format.h"
#include "player/engine/transition_effect.h"

namespace slide::builder {

void ThreadSleeper::SleepMs(int32_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::span<const uint8_t> BytesPlayerTemplate::Bytes(std::string* error) {
    if (bytes_.empty() && error) *error = "the player program is missing";
    return bytes_;
}

namespace {

bool IsReservedDeviceName(const std::string& name) {
    // Windows reserves these names with any extension, whatever their case.
    std::string base = ToLowerAscii(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
    if (base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0)) {
        return base[3] >= '1' && base[3] <= '9';
    }
    return false;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

bool HasBidiControl(const std::string& name, const std::u16string& nameUtf16) {
    auto isBidi = [](uint32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); };
    if (!nameUtf16.empty()) {
        for (char16_t c : nameUtf16) {
            if (isBidi(c)) return true;
        }
        return false;
    }
    // UTF-8: U+202A..U+202E are E2 80 AA..AE, U+2066..U+2069 are E2 81 A6..A9.
    for (size_t i = 0; i + 2 < name.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(name[i]);
        const auto b1 = static_cast<unsigned char>(name[i + 1]);
        const auto b2 = static_cast<unsigned char>(name[i + 2]);
        if (b0 != 0xE2) continue;
        if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) return true;
    }
    return false;
}

std::string CheckSaverName(const std::string& name, const std::string& outputFolder,
                           size_t maxPathLength, size_t maxNameBytes,
                           const std::u16string& nameUtf16) {
    const std::string refused = "The name " + Quoted(name) + " cannot be used as a file name: ";
    if (name.empty()) return kEnterSaverName;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return refused + "it contains a control character.";
        switch (c) {
            case '\\':
            case '/':
                return refused + "it contains a path separator.";
            case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                return refused + "it contains the character '" + std::string(1, static_cast<char>(c)) + "'.";
            default:
                break;
        }
    }
    if (HasBidiControl(name, nameUtf16)) {
        // Not quoted: the character would turn the message around as it turns the name.
        return "The name cannot be used as a file name: it contains a character that changes the "
               "direction of the text (U+202A to U+202E or U+2066 to U+2069), so the file's name "
               "would display differently from what it is.";
    }
    if (name == "." || name == "..") return refused + "it names a folder.";
    if (name.back() == '.' || name.back() == ' ') {
        return refused + "it ends with a dot or a space.";
    }
    if (IsReservedDeviceName(name)) return refused + "it is a reserved device name.";
    if (name.size() >= kSaverNameBytes) {
        return "The name is " + std::to_string(name.size()) + " characters long; at most " +
               std::to_string(kSaverNameBytes - 1) + " fit.";
    }
    // ".scr", ".tmp" and the staging file's ".new" are all four bytes long.
    if (name.size() + 4 > maxNameBytes) {
        return "The name is too long for a file name: with its extension \".scr\" it takes " +
               std::to_string(name.size() + 4) + " bytes, at most " + std::to_string(maxNameBytes) +
               " are possible.";
    }
    const size_t resultLength = outputFolder.size() + name.size() + 4;  // ".scr"
    if (resultLength > maxPathLength) {
        return "The name is too long: the screen saver's path would be " +
               std::to_string(resultLength) + " characters long, at most " +
               std::to_string(maxPathLength) + " are possible.";
    }
    return {};
}

std::string ChooseFreeFileName(BuildFileSystem& files, const std::string& folder,
                               const std::string& name, const std::string& extension) {
    std::string candidate = folder + name + extension;
    for (int k = 1; files.Kind(candidate) != PathKind::Missing; ++k) {
        if (k > 999) return {};
        candidate = folder + name + "~" + std::to_string(k) + extension;
    }
    return candidate;
}

bool BeginsWithWorkingHeader(ReadableFile& file, const std::string& name) {
    uint8_t b[4];
    if (!file.ReadAt(0, b, 4)) return false;
    const int32_t effectCount = LoadI32(b);
    if (effectCount < 0) return false;
    // effectCount, the entries, imageCount, the frame size, orderMode, playTime: then the name.
    const uint64_t nameOffset = 4 + 4 * uint64_t(effectCount) + 24;
    std::vector<uint8_t> field(kSaverNameBytes);
    if (!file.ReadAt(nameOffset, field.data(), field.size())) return false;
    PayloadHeader ours;
    ours.SetSaverName(name);
    return std::memcmp(field.data(), ours.saverName.data(), kSaverNameBytes) == 0;
}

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

namespace {

// Lets the payload writer append to an output file.
class OutputFileSink final : public ByteSink {
public:
    explicit OutputFileSink(OutputFile& file) : file_(file) {}
    bool Write(const void* data, size_t count) override { return file_.Write(data, count); }

private:
    OutputFile& file_;
};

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

// Reads a whole (small) file written by the exporter.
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
    if (!in->ReadAt(0, bytes.data(), bytes.size())) {
        error = "the file could not be read completely";
        return false;
    }
    return true;
}

// The first of `name` + `extension`, `name`~1 + `extension` ... that is free, or that holds a
// leftover of an earlier build (`isOurs`), which is removed. Files of anyone else's stay
// untouched. Empty when none of the names can be used.
template <typename IsOurs>
std::string ChooseOwnFileName(BuildFileSystem& files, const std::string& folder,
                              const std::string& name, const std::string& extension, IsOurs isOurs) {
    for (int k = 0; k <= 999; ++k) {
        std::string candidate = folder + name;
        if (k > 0) candidate.append("~").append(std::to_string(k));
        candidate.append(extension);
        const PathKind kind = files.Kind(candidate);
        if (kind == PathKind::Missing) return candidate;
        if (kind != PathKind::File) continue;
        std::unique_ptr<ReadableFile> existing = files.OpenForRead(candidate);
        const bool ours = existing && isOurs(*existing);
        existing.reset();
        if (ours && files.RemoveFile(candidate)) return candidate;
    }
    return {};
}

// What a build makes of one photo before it is stored.
struct PreparedPhoto {
    enum class Kind { Record, Skip, Fail };
    Kind kind = Kind::Fail;
    std::vector<uint8_t> bytes;  // the encoded photo, for a record
    std::string reason;          // why it is skipped, or why the build fails
};

// Removes the temporary photo file it names when it goes out of scope.
struct TemporaryPhotoFile {
    explicit TemporaryPhotoFile(BuildFileSystem& fileSystem) : files(fileSystem) {}
    ~TemporaryPhotoFile() {
        if (!path.empty() && files.FileExists(path)) files.RemoveFile(path);
    }
    BuildFileSystem& files;
    std::string path;
};

// Prepares the photos ahead of the build on worker threads, each worker in a temporary folder
// of its own, and hands them over in the photos' order. A worker starts the next photo only
// while fewer than `window` photos, counted from the one the build waits for, are prepared or
// under way: memory is bounded by the workers, however many photos there are.
class PhotoWorkers {
public:
    using Prepare = std::function<PreparedPhoto(size_t index, const std::string& folder)>;

    PhotoWorkers(size_t photoCount, size_t window, Prepare prepare)
        : slots_(photoCount), window_(window), prepare_(std::move(prepare)) {}
    ~PhotoWorkers() { Stop(); }

    // One worker per folder as far as threads can be started; returns how many run.
    size_t Start(const std::vector<std::string>& folders) {
        for (const std::string& folder : folders) {
            try {
                threads_.emplace_back([this, folder] { Work(folder); });
            } catch (const std::system_error&) {
                break;  // fewer workers
            }
        }
        return threads_.size();
    }

    // Waits for photo `index`; the photos are taken in order.
    PreparedPhoto Take(size_t index) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return slots_[index].has_value(); });
        PreparedPhoto photo = std::move(*slots_[index]);
        slots_[index].reset();
        taken_ = index + 1;
        lock.unlock();
        wake_.notify_all();
        return photo;
    }

    // Lets each worker finish the photo at hand, then waits for them.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

private:
    void Work(const std::string& folder) {
        for (;;) {
            size_t index = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] {
                    return stopping_ || next_ >= slots_.size() || next_ < taken_ + window_;
                });
                if (stopping_ || next_ >= slots_.size()) return;
                index = next_++;
            }
            PreparedPhoto photo;
            try {
                photo = prepare_(index, folder);
            } catch (const std::bad_alloc&) {
                photo = PreparedPhoto{PreparedPhoto::Kind::Fail, {}, "not enough memory"};
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slots_[index] = std::move(photo);
            }
            ready_.notify_all();
        }
    }

    std::vector<std::optional<PreparedPhoto>> slots_;
    const size_t window_;
    Prepare prepare_;
    std::mutex mutex_;
    std::condition_variable wake_;   // for the workers: a photo was taken, or stop
    std::condition_variable ready_;  // for the build: a photo is prepared
    size_t next_ = 0;                // the next photo a worker takes
    size_t taken_ = 0;               // the photos the build has taken
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

class Build {
public:
    Build(const BuildRequest& request, BuildPorts& ports) : req_(request), p_(ports) {}

    BuildResult Run(BusyFlag& busy) {
        if (req_.photos.empty()) return Refuse(BuildOutcome::NothingOnWorkspace, kNothingOnWorkspace);
        if (req_.nameText.empty()) return Refuse(BuildOutcome::NoName, kEnterSaverName);
        const std::string bad = CheckSaverName(req_.nameText, req_.outputFolder, req_.maxPathLength,
                                               req_.maxNameBytes, req_.nameUtf16);
        if (!bad.empty()) return Refuse(BuildOutcome::BadName, bad);
        if (!busy.TryAcquire()) {
            result_.outcome = BuildOutcome::AlreadyBusy;
            return result_;
        }
        Steps();
        RemovePrivateFolder();  // whatever the outcome, nothing of ours stays in the temporary folder
        if (result_.outcome != BuildOutcome::Stopped) {
            if (result_.outcome == BuildOutcome::Failed) SetProgress(0);
            busy.Release();
        }
        return result_;
    }

private:
    BuildResult Refuse(BuildOutcome outcome, const std::string& message) {
        result_.outcome = outcome;
        result_.message = message;
        return result_;
    }

    // Sets result_ to Built, Failed or Stopped.
    bool Steps() {
        const size_t n = req_.photos.size();
        const size_t entries = req_.effectNumbers.empty() ? n : req_.effectNumbers.size();
        if (req_.frameWidth < 1 || req_.frameHeight < 1 || req_.playSeconds < 1 ||
            n > INT32_MAX || entries > (INT32_MAX - kHeaderFixedBytes) / 4) {
            return Fail("the frame size, play time or photo count is out of range");
        }
        for (int32_t effect : req_.effectNumbers) {
            if (effect < kFirstEffect || effect > kLastEffect) {
                return Fail("the effect number " + std::to_string(effect) + " is not one of " +
                            std::to_string(kFirstEffect) + " to " + std::to_string(kLastEffect));
            }
        }
        if (req_.orderMode != 0 && req_.orderMode != 1) {
            return Fail("the order mode " + std::to_string(req_.orderMode) + " is neither 0 (in order) nor 1 (at random)");
        }
        // The player takes no frame larger than any screen: such a build would cost gigabytes
        // for its frame and make a screen saver that shows nothing.
        if (uint64_t(req_.frameWidth) * uint64_t(req_.frameHeight) > kMaxFramePixels) {
            return Fail("the frame size " + std::to_string(req_.frameWidth) + " x " +
                        std::to_string(req_.frameHeight) + " has more pixels than any screen");
        }
        for (const std::string& folder : req_.foldersToCreate) {
            if (!p_.files.FolderExists(folder)) p_.files.CreateFolder(folder);
        }
        if (!p_.files.FolderExists(req_.outputFolder)) {
            return Fail("the output folder " + Quoted(req_.outputFolder) +
                        " does not exist and cannot be created: " + p_.files.LastError());
        }
        const std::string& name = req_.nameText;
        result_.resultPath = req_.outputFolder + name + ".scr";
        // A <name>.tmp of the user's own stays; one left by an earlier build of this name is
        // replaced.
        result_.workingPath = ChooseOwnFileName(p_.files, req_.outputFolder, name, ".tmp",
                                                [&](ReadableFile& f) { return BeginsWithWorkingHeader(f, name); });
        if (result_.workingPath.empty()) {
            return Fail("no free name for the working file beside " + Quoted(result_.resultPath));
        }

        PayloadHeader header;
        if (req_.effectNumbers.empty()) {
            header.effectNumbers.assign(n, kCrossFadeEffect);
        } else {
            header.effectNumbers.assign(req_.effectNumbers.begin(), req_.effectNumbers.end());
        }
        header.imageCount = static_cast<int32_t>(n);
        header.frameWidth = req_.frameWidth;
        header.frameHeight = req_.frameHeight;
        header.orderMode = req_.orderMode;
        header.playTime = static_cast<double>(req_.playSeconds);
        header.SetSaverName(name);

        working_ = p_.files.CreateExclusive(result_.workingPath);
        if (!working_) return Fail(CannotWrite(result_.workingPath));
        workingCreated_ = true;
        OutputFileSink sink(*working_);
        PayloadWriter writer(sink);
        if (!writer.WriteHeader(header)) return Fail(CannotWrite(result_.workingPath));
        if (!WaitForFile(p_.files, p_.sleeper, result_.workingPath, req_.waitTimeoutMs)) {
            return Fail("the working file " + Quoted(result_.workingPath) + " did not appear");
        }
        if (!p_.files.CreatePrivateFolder(req_.tempFolder, "slidesmith-", privateFolder_)) {
            privateFolder_.clear();
            return Fail("no folder of its own can be made in the temporary folder " +
                        Quoted(req_.tempFolder) + ": " + p_.files.LastError());
        }

        // With more than one worker the photos are prepared ahead on the workers; the build
        // takes them in order, exactly as it prepares them itself with one.
        std::unique_ptr<PhotoWorkers> workers;
        const size_t workerCount = BuildWorkerCount(req_.jobs, n, req_.frameWidth, req_.frameHeight);
        result_.workers = workerCount;
        if (workerCount > 1) {
            for (size_t w = 0; w < workerCount; ++w) {
                std::string folder;
                if (!p_.files.CreatePrivateFolder(privateFolder_, "worker-", folder)) {
                    return Fail("no folder of its own can be made for a worker in " +
                                Quoted(privateFolder_) + ": " + p_.files.LastError());
                }
                workerFolders_.push_back(folder);
            }
            workers = std::make_unique<PhotoWorkers>(
                n, 2 * workerCount, [this](size_t i, const std::string& folder) { return Prepare(i, folder); });
            result_.workers = workers->Start(workerFolders_);
            if (result_.workers == 0) return Fail("no worker thread can be started");
        }

        for (size_t i = 0; i < n; ++i) {
            p_.sleeper.SleepMs(req_.pauses.perPhotoMs);
            if (p_.stop && p_.stop->TestAndReset()) {
                working_->Close();  // the working file stays; no result is written
                working_.reset();
                result_.outcome = BuildOutcome::Stopped;
                result_.message = "The build was stopped; " + Quoted(result_.resultPath) +
                                  " was not written.";
                return false;
            }
            SetProgress(static_cast<int32_t>(100 * static_cast<int64_t>(i + 1) / static_cast<int64_t>(n)));
            PreparedPhoto photo = workers ? workers->Take(i) : Prepare(i, privateFolder_);
            if (!Store(i, photo, writer)) return false;  // failed; result_ says why
        }
        workers.reset();

        if (result_.recordsWritten == 0) {
            std::string why;
            for (const SkippedPhoto& s : result_.skipped) why += "\n  " + s.path + ": " + s.reason;
            return Fail("none of the photos could be stored:" + why);
        }
        if (static_cast<size_t>(result_.recordsWritten) != n) {
            // The header was written before the photos; it must count the records stored.
            std::vector<uint8_t> count;
            AppendU32(count, static_cast<uint32_t>(result_.recordsWritten));
            // imageCount follows the effect list.
            if (!working_->WriteAt(4 + 4 * static_cast<uint64_t>(entries), count.data(), count.size())) {
                return Fail(CannotWrite(result_.workingPath));
            }
        }
        const bool closed = working_->Close();
        working_.reset();
        if (!closed) return Fail(CannotWrite(result_.workingPath));
        return WriteResult();
    }

    // One photo fitted into a frame, exported into `folder` and read back. Used by several
    // workers at once: it changes nothing of the build's own.
    PreparedPhoto Prepare(size_t i, const std::string& folder) {
        const auto skipped = [](std::string reason) {
            return PreparedPhoto{PreparedPhoto::Kind::Skip, {}, std::move(reason)};
        };
        const auto failed = [](std::string reason) {
            return PreparedPhoto{PreparedPhoto::Kind::Fail, {}, std::move(reason)};
        };
        const PhotoEntry& photo = req_.photos[i];
        const std::string& path = photo.path;
        switch (p_.files.Kind(path)) {
            case PathKind::File:
                break;
            case PathKind::Missing:
                return skipped("the file does not exist (any more)");
            case PathKind::Folder:
                return skipped("it is a folder, not a photo file");
            case PathKind::Other:
                return skipped("it is not a regular file");
        }

        FrameBuffer frame;
        if (!frame.Allocate(req_.frameWidth, req_.frameHeight)) {
            return failed("not enough memory for a " + std::to_string(req_.frameWidth) + " x " +
                          std::to_string(req_.frameHeight) + " frame");
        }
        std::string error;
        if (!RenderPhotoToFrame(p_.imaging, path, frame, &error)) {
            return skipped("it cannot be decoded as a picture (" + error + ")");
        }
        const std::string tempPath = ChooseFreeFileName(p_.files, folder, photo.name, photo.extension);
        if (tempPath.empty()) return skipped("no free temporary file name in " + folder);
        // The name is taken exclusively first; the exporter then writes the file of that name
        // inside the folder no one else can enter.
        std::unique_ptr<OutputFile> claim = p_.files.CreateExclusive(tempPath);
        if (!claim) return failed(CannotWrite(tempPath));
        TemporaryPhotoFile temp(p_.files);  // removed whatever happens from here on
        temp.path = tempPath;
        if (!claim->Close()) return failed(CannotWrite(tempPath));
        claim.reset();
        const ExportResult exported = p_.imaging.ExportFrame(frame, tempPath, kBuildQuality);
        frame.Release();
        switch (exported.status) {
            case ExportResult::Status::Saved:
                break;
            case ExportResult::Status::NoEncoder:
            case ExportResult::Status::Unsupported:
                return skipped(exported.message);
            case ExportResult::Status::Failed:
                return failed("the photo " + Quoted(path) + " could not be written to " +
                              Quoted(tempPath) + ": " + exported.message);
        }
        if (!WaitForFile(p_.files, p_.sleeper, tempPath, req_.waitTimeoutMs)) {
            return failed("the temporary photo file " + Quoted(tempPath) + " did not appear");
        }
        PreparedPhoto record{PreparedPhoto::Kind::Record, {}, {}};
        if (!ReadExported(p_.files, tempPath, record.bytes, error)) {
            return failed("the temporary photo file " + Quoted(tempPath) + " cannot be read: " + error);
        }
        return record;
    }

    // Appends a prepared photo as the next record, or notes why it is skipped. False when the
    // build must end.
    bool Store(size_t i, const PreparedPhoto& photo, PayloadWriter& writer) {
        switch (photo.kind) {
            case PreparedPhoto::Kind::Skip:
                return Skip(i, photo.reason);
            case PreparedPhoto::Kind::Fail:
                return Fail(photo.reason);
            case PreparedPhoto::Kind::Record:
                break;
        }
        if (!writer.WriteRecord(photo.bytes)) return Fail(CannotWrite(result_.workingPath));
        ++result_.recordsWritten;
        return true;
    }

    // Player program, L, payload, L into a new file beside the result, flushed to the disk,
    // then moved over the result.
    bool WriteResult() {
        const std::string& name = req_.nameText;
        std::string error;
        const std::span<const uint8_t> program = p_.player.Bytes(&error);
        if (program.empty()) return Fail("the player program could not be written: " + error);
        // A staging file left by a build that was killed is ours to replace; anything else of
        // that name stays.
        staging_ = ChooseOwnFileName(p_.files, req_.outputFolder, name, ".new",
                                     [&](ReadableFile& f) { return BeginsWithPlayer(f, program); });
        if (staging_.empty()) return Fail("no free file name beside " + Quoted(result_.resultPath));
        auto out = p_.files.CreateExclusive(staging_);
        if (!out) return Fail(CannotWrite(staging_));
        stagingCreated_ = true;
        if (!out->Write(program.data(), program.size())) return Fail(CannotWrite(staging_));
        uint64_t length = 0;
        if (!p_.files.FileSize(result_.workingPath, length)) {
            return Fail("the working file " + Quoted(result_.workingPath) + " cannot be read: " +
                        p_.files.LastError());
        }
        if (length > UINT32_MAX) return Fail("the payload is larger than 4 GB");
        auto in = p_.files.OpenForRead(result_.workingPath);
        if (!in) {
            return Fail("the working file " + Quoted(result_.workingPath) + " cannot be read: " +
                        p_.files.LastError());
        }
        const auto l = static_cast<uint32_t>(length);
        if (!WriteU32(*out, l)) return Fail(CannotWrite(staging_));
        if (!CopyInChunks(*in, length, *out, p_.sleeper, req_.pauses.perChunkMs).ok) {
            return Fail(CannotWrite(staging_));
        }
        // On the disk before it takes the result's name: a power cut never leaves a
        // half-written screen saver in place of the old one.
        if (!WriteU32(*out, l) || !out->Flush() || !out->Close()) return Fail(CannotWrite(staging_));
        out.reset();
        in.reset();
        if (!p_.files.MoveReplacing(staging_, result_.resultPath)) {
            return Fail("the finished screen saver could not be moved to " +
                        Quoted(result_.resultPath) + ": " + p_.files.LastError());
        }
        stagingCreated_ = false;
        RemoveIfExists(result_.workingPath);
        workingCreated_ = false;
        SetProgress(0);
        if (p_.installer) p_.installer->Install(result_.resultPath);
        result_.outcome = BuildOutcome::Built;
        return true;
    }

    std::string CannotWrite(const std::string& path) {
        return "cannot write " + Quoted(path) + ": " + p_.files.LastError();
    }

    bool Skip(size_t i, const std::string& reason) {
        result_.skipped.push_back({i, req_.photos[i].path, reason});
        return true;
    }

    // Ends the build: nothing half-written stays behind, an existing screen saver is untouched.
    bool Fail(const std::string& why) {
        if (working_) working_->Close();
        working_.reset();
        if (workingCreated_) RemoveIfExists(result_.workingPath);
        if (stagingCreated_) RemoveIfExists(staging_);
        result_.outcome = BuildOutcome::Failed;
        result_.message = "The screen saver could not be built: " + why;
        return false;
    }

    // The temporary photos are gone by now: each is removed as soon as it is read back.
    void RemovePrivateFolder() {
        for (const std::string& folder : workerFolders_) p_.files.RemoveFolder(folder);
        workerFolders_.clear();
        if (!privateFolder_.empty()) p_.files.RemoveFolder(privateFolder_);
        privateFolder_.clear();
    }

    void RemoveIfExists(const std::string& path) {
        if (p_.files.FileExists(path)) p_.files.RemoveFile(path);
    }

    void SetProgress(int32_t percent) {
        if (p_.progress) p_.progress->SetProgress(percent);
    }

    const BuildRequest& req_;
    BuildPorts& p_;
    BuildResult result_;
    std::unique_ptr<OutputFile> working_;
    bool workingCreated_ = false;
    std::string privateFolder_;  // made for this build inside the temporary folder
    std::vector<std::string> workerFolders_;  // inside it, one per worker when there are several
    std::string staging_;
    bool stagingCreated_ = false;
};

}  // namespace

std::string InstallScreenSaverCommand(const std::string& resultPath, const std::string& systemFolder) {
    std::string program = "rundll32.exe";
    if (!systemFolder.empty()) {
        const bool separated = systemFolder.back() == '\\' || systemFolder.back() == '/';
        program = "\"" + systemFolder + (separated ? "" : "\\") + program + "\"";
    }
    return program + " desk.cpl,InstallScreenSaver " + resultPath;
}

size_t BuildWorkerCount(int32_t jobs, size_t photoCount, int32_t frameWidth, int32_t frameHeight) {
    uint64_t count = jobs < 1 ? 1 : uint64_t(jobs);
    count = std::min<uint64_t>(count, std::max<size_t>(photoCount, 1));
    if (frameWidth > 0 && frameHeight > 0) {
        const uint64_t frameBytes = uint64_t(frameWidth) * uint64_t(frameHeight) * kBytesPerPixel;
        count = std::min<uint64_t>(count, std::max<uint64_t>(1, kWorkerFrameBudgetBytes / frameBytes));
    }
    return static_cast<size_t>(count);
}

BuildResult RunBuild(const BuildRequest& request, BuildPorts& ports, BusyFlag& busy) {
    return Build(request, ports).Run(busy);
}

bool RenderPhotoToFrame(ImagingBackend& imaging, const std::string& path, FrameBuffer& frame,
                        std::string* error) {
    return imaging.FitPhotoFile(path, frame, error);
}

bool ImagingBackend::FitPhotoFile(const std::string& path, FrameBuffer& frame, std::string* error) {
    std::unique_ptr<DecodedPhoto> photo = DecodeFile(path, error);
    if (!photo) return false;
    if (photo->Width() == 0 || photo->Height() == 0) {
        if (error) *error = "the picture has no pixels";
        return false;
    }
    ArgbPixels pixels;
    if (!photo->LockArgb(pixels)) {
        if (error) *error = "its pixels cannot be read";
        return false;
    }
    FitPhotoToFrame(pixels, frame);
    photo->Unlock();
    return true;
}

}  // namespace slide::builder
