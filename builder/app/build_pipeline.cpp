#include "builder/app/build_pipeline.h"

#include <algorithm>
#include <memory>

#include "core/decode_budget.h"
#include "core/effect_names.h"
#include "core/image_damage.h"
#include "core/payload_format.h"

namespace slide::builder {

std::span<const uint8_t> BytesPlayerTemplate::Bytes(std::string* error) {
    if (bytes_.empty() && error) *error = "the player program is missing";
    return bytes_;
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

// The format the file at `path` holds, from its first bytes.
ImageFormat ContentFormat(BuildFileSystem& files, const std::string& path) {
    uint8_t head[8] = {};
    std::unique_ptr<ReadableFile> file = files.OpenForRead(path);
    if (!file) return ImageFormat::Unknown;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(file->Size(), sizeof head));
    if (!file->ReadAt(0, head, count)) return ImageFormat::Unknown;
    return DetectImageFormat(head, count);
}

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
            return Fail("the output folder " + Quoted(req_.outputFolder) + " cannot be created: " +
                        WhyNoFolder(p_.files, req_.outputFolder));
        }
        const std::string& name = req_.nameText;
        result_.resultPath = req_.outputFolder + name + ".scr";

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

        // A <name>.tmp of the user's own stays, and so does one that another build of this name
        // is writing now; one left by an earlier build of this name is replaced.
        working_ = CreateOwnFile(p_.files, req_.outputFolder, name, ".tmp",
                                 [&](ReadableFile& f) { return BeginsWithWorkingHeader(f, name); },
                                 result_.workingPath);
        if (!working_) {
            if (result_.workingPath.empty()) {
                return Fail("no free name for the working file beside " + Quoted(result_.resultPath));
            }
            return Fail(CannotWrite(result_.workingPath));
        }
        OutputFileSink sink(*working_);
        PayloadWriter writer(sink);
        if (!writer.WriteHeader(header)) return Fail(CannotWrite(result_.workingPath));
        if (!WaitForFile(p_.files, p_.sleeper, result_.workingPath, req_.waitTimeoutMs)) {
            return Fail("the working file " + Quoted(result_.workingPath) + " did not appear");
        }
        RemoveStaleBuildFolders(p_.files, req_.tempFolder);
        if (!p_.files.CreatePrivateFolder(req_.tempFolder, kPrivateFolderPrefix, privateFolder_)) {
            privateFolder_.clear();
            return Fail("no folder of its own can be made in the temporary folder " +
                        Quoted(req_.tempFolder) + ": " + p_.files.LastError());
        }
        marker_ = CreateBuildMarker(p_.files, privateFolder_);
        if (!marker_) return Fail(CannotWrite(privateFolder_ + kBuildMarkerName));

        // With more than one worker the photos are prepared ahead on the workers; the build
        // takes them in order, exactly as it prepares them itself with one.
        std::unique_ptr<PhotoWorkers> workers;
        const size_t workerCount = BuildWorkerCount(req_.jobs, n, req_.frameWidth, req_.frameHeight);
        result_.workers = workerCount;
        if (workerCount > 1) {
            for (size_t w = 0; w < workerCount; ++w) {
                std::string folder;
                if (!p_.files.CreatePrivateFolder(privateFolder_, kWorkerFolderPrefix, folder)) {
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
            return skipped(IsDamagedReason(error) ? error : "it cannot be decoded as a picture (" + error + ")");
        }
        // A photo without an extension, or with one of another format, is stored in the format
        // it holds.
        const std::string extension =
            ExportExtension(photo.extension, ContentFormat(p_.files, path), p_.imaging.Encoders());
        const std::string tempPath = ChooseFreeFileName(p_.files, folder, photo.name, extension);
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
    // then moved over the result. Both files stay open (and locked) until the move is done: no
    // other build takes either of them for a leftover meanwhile, and the payload is read from
    // this build's own working file, whatever has its name.
    bool WriteResult() {
        const std::string& name = req_.nameText;
        std::string error;
        const std::span<const uint8_t> program = p_.player.Bytes(&error);
        if (program.empty()) return Fail("the player program could not be written: " + error);
        // A staging file left by a build that was killed is ours to replace; anything else of
        // that name, another running build's among it, stays.
        staging_ = CreateOwnFile(p_.files, req_.outputFolder, name, ".new",
                                 [&](ReadableFile& f) { return BeginsWithPlayer(f, program); }, stagingPath_);
        if (!staging_) {
            if (stagingPath_.empty()) return Fail("no free file name beside " + Quoted(result_.resultPath));
            return Fail(CannotWrite(stagingPath_));
        }
        OutputFile& out = *staging_;
        if (!out.Write(program.data(), program.size())) return Fail(CannotWrite(stagingPath_));
        const uint64_t length = working_->Size();
        if (length > UINT32_MAX) return Fail("the payload is larger than 4 GB");
        const auto l = static_cast<uint32_t>(length);
        if (!WriteU32(out, l)) return Fail(CannotWrite(stagingPath_));
        if (!CopyInChunks(*working_, length, out, p_.sleeper, req_.pauses.perChunkMs).ok) {
            return Fail(CannotWrite(stagingPath_));
        }
        // On the disk before it takes the result's name: a power cut never leaves a
        // half-written screen saver in place of the old one.
        if (!WriteU32(out, l) || !out.Flush()) return Fail(CannotWrite(stagingPath_));
        // The working file's name is still this build's while it is open.
        p_.files.RemoveFile(result_.workingPath);
        const bool closed = working_->Close();
        working_.reset();
        if (!closed) return Fail(CannotWrite(result_.workingPath));
        if (!p_.files.MoveReplacing(stagingPath_, result_.resultPath)) {
            return Fail("the finished screen saver could not be moved to " +
                        Quoted(result_.resultPath) + ": " + p_.files.LastError());
        }
        // When another build of this name moved its file over the result since, the later
        // move wins: this build says so instead of claiming the other's file.
        const bool inPlace = out.IsAt(result_.resultPath);
        out.Close();  // flushed before the move: closing has nothing left to fail on
        staging_.reset();
        SetProgress(0);
        if (!inPlace) {
            result_.outcome = BuildOutcome::Replaced;
            result_.message = "The screen saver " + Quoted(result_.resultPath) +
                              " was built, but another build of " + Quoted(name) + " replaced this one.";
            return false;
        }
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
    // Each file is removed while it is still open, so its name is still this build's.
    bool Fail(const std::string& why) {
        if (working_) RemoveIfExists(result_.workingPath);
        if (working_) working_->Close();
        working_.reset();
        if (staging_) {
            RemoveIfExists(stagingPath_);
            staging_->Close();
            staging_.reset();
        }
        result_.outcome = BuildOutcome::Failed;
        result_.message = "The screen saver could not be built: " + why;
        return false;
    }

    // The temporary photos are gone by now: each is removed as soon as it is read back.
    void RemovePrivateFolder() {
        for (const std::string& folder : workerFolders_) p_.files.RemoveFolder(folder);
        workerFolders_.clear();
        if (marker_) {  // last: until it goes, no other build touches the folder
            p_.files.RemoveFile(privateFolder_ + kBuildMarkerName);
            marker_->Close();
            marker_.reset();
        }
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
    std::unique_ptr<OutputFile> working_;  // open (and locked) from its creation to its removal
    std::string privateFolder_;  // made for this build inside the temporary folder
    std::unique_ptr<OutputFile> marker_;  // held in it while the build runs
    std::vector<std::string> workerFolders_;  // inside it, one per worker when there are several
    std::unique_ptr<OutputFile> staging_;  // the finished file, until it is in place
    std::string stagingPath_;
};

}  // namespace

std::string WhyNoFolder(BuildFileSystem& files, std::string path) {
    auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
    for (;;) {
        while (path.size() > 1 && isSeparator(path.back())) path.pop_back();
        const PathKind kind = files.Kind(path);
        if (kind == PathKind::File) return Quoted(path) + " is a file, not a folder";
        if (kind == PathKind::Other) return Quoted(path) + " is not a folder";
        if (kind == PathKind::Folder) break;
        const size_t cut = path.find_last_of("/\\");
        if (cut == std::string::npos || cut == 0) break;
        path.resize(cut);
    }
    const std::string last = files.LastError();
    return last.empty() ? "it does not exist" : last;
}

std::string InstallScreenSaverCommand(const std::string& resultPath, const std::string& systemFolder) {
    std::string program = "rundll32.exe";
    if (!systemFolder.empty()) {
        const bool separated = systemFolder.back() == '\\' || systemFolder.back() == '/';
        program = "\"" + systemFolder + (separated ? "" : "\\") + program + "\"";
    }
    return program + " desk.cpl,InstallScreenSaver " + resultPath;
}

BuildResult RunBuild(const BuildRequest& request, BuildPorts& ports, BusyFlag& busy) {
    return Build(request, ports).Run(busy);
}

}  // namespace slide::builder
