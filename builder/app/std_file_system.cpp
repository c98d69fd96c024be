/*
 * Carries out the build's file operations with the C library's streams and std::filesystem.
 * Failures come back as false or null instead of exceptions, and those that record a reason leave
 * it in the file system's `lastError_`. Output files write into that same string through a
 * pointer, so the StdFileSystem must outlive the files it hands out.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "builder/app/build_file_system.h"

namespace slide::builder {

namespace fs = std::filesystem;

namespace {

class StdOutputFile final : public OutputFile {
public:
    StdOutputFile(std::FILE* file, std::string* lastError) : file_(file), lastError_(lastError) {}
    ~StdOutputFile() override {
        // Reached with an open stream if Close was not called; the result of this fclose is lost,
        // so a caller who needs to know that the data was written must call Close.
        if (file_) std::fclose(file_);
    }
    bool Write(const void* data, size_t count) override {
        if (!file_ || failed_) return false;
        // A file opened with "r+b" starts at offset 0 and WriteAt leaves the stream elsewhere, so
        // the first append after either must seek. Later appends follow on without seeking.
        if (!atEnd_) {
            if (std::fseek(file_, 0, SEEK_END) != 0) return Fail();
            atEnd_ = true;
        }
        if (std::fwrite(data, 1, count, file_) != count) return Fail();
        return true;
    }
    bool WriteAt(uint64_t offset, const void* data, size_t count) override {
        if (!file_ || failed_) return false;
        // Cleared before the seek, since the stream's place can no longer be relied on from here.
        atEnd_ = false;
        if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
            std::fwrite(data, 1, count, file_) != count) {
            return Fail();
        }
        return true;
    }
    bool Close() override {
        if (!file_) return false;
        // Buffered data may fail to reach the disk only now. Flushing separately records that
        // reason before fclose can change errno, and the stream is closed either way. A failure
        // from an earlier write also makes Close return false.
        const bool flushed = std::fflush(file_) == 0;
        if (!flushed) Fail();
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!closed && !failed_) Fail();
        return !failed_;
    }

private:
    bool Fail() {
        // Only the first failure's text is kept. From then on Write and WriteAt refuse at once, so
        // nothing is written after a gap.
        if (!failed_ && lastError_) *lastError_ = std::strerror(errno);
        failed_ = true;
        return false;
    }
    std::FILE* file_;
    std::string* lastError_;
    bool failed_ = false;
    bool atEnd_ = false;
};

}  // namespace

bool StdFileSystem::FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

bool StdFileSystem::FolderExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(fs::path(path), ec);
}

bool StdFileSystem::CreateFolder(const std::string& path) {
    std::error_code ec;
    // A folder that already exists sets no error and counts as success. Parents are not created,
    // so a missing one is a failure.
    fs::create_directory(fs::path(path), ec);
    if (ec) lastError_ = ec.message();
    return !ec;
}

bool StdFileSystem::FileSize(const std::string& path, uint64_t& size) {
    std::error_code ec;
    const auto n = fs::file_size(fs::path(path), ec);
    if (ec) {
        lastError_ = ec.message();
        return false;
    }
    // `size` is left untouched on failure.
    size = n;
    return true;
}

std::unique_ptr<OutputFile> StdFileSystem::CreateOrTruncate(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        lastError_ = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<StdOutputFile>(f, &lastError_);
}

std::unique_ptr<OutputFile> StdFileSystem::OpenForAppend(const std::string& path) {
    // "r+b" needs an existing file and keeps its content. Mode "ab" would force writes to the end
    // of the file, and WriteAt could not overwrite earlier bytes.
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) {
        lastError_ = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<StdOutputFile>(f, &lastError_);
}

std::unique_ptr<ReadableFile> StdFileSystem::OpenForRead(const std::string& path) {
    auto file = DiskFile::Open(path);
    if (!file) lastError_ = std::strerror(errno);
    return file;
}

bool StdFileSystem::RemoveFile(const std::string& path) {
    if (std::remove(path.c_str()) != 0) {
        lastError_ = std::strerror(errno);
        return false;
    }
    return true;
}

bool StdFileSystem::MoveReplacing(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(fs::path(from), fs::path(to), ec);  // replaces `to` in one step
    if (ec) lastError_ = ec.message();
    return !ec;
}

}  // namespace slide::builder
