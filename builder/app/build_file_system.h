#pragma once
// The file operations of a build, so that the pipeline runs on the real file system of each
// platform and on fault-injecting wrappers in tests.

#include <cstdint>
#include <memory>
#include <string>

#include "player/engine/file_access.h"

namespace slide::builder {

// A file being written.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual bool Write(const void* data, size_t count) = 0;           // at the end
    virtual bool WriteAt(uint64_t offset, const void* data, size_t count) = 0;
    // Flushes and closes; false when this or any earlier write failed.
    virtual bool Close() = 0;
};

class BuildFileSystem {
public:
    virtual ~BuildFileSystem() = default;
    virtual bool FileExists(const std::string& path) = 0;    // a file, not a folder
    virtual bool FolderExists(const std::string& path) = 0;
    virtual bool CreateFolder(const std::string& path) = 0;  // one level
    virtual bool FileSize(const std::string& path, uint64_t& size) = 0;
    // Creates or truncates `path` for writing.
    virtual std::unique_ptr<OutputFile> CreateOrTruncate(const std::string& path) = 0;
    // Opens an existing file for writing at its end.
    virtual std::unique_ptr<OutputFile> OpenForAppend(const std::string& path) = 0;
    virtual std::unique_ptr<ReadableFile> OpenForRead(const std::string& path) = 0;
    virtual bool RemoveFile(const std::string& path) = 0;
    // Moves `from` over `to`, replacing `to` if it exists.
    virtual bool MoveReplacing(const std::string& from, const std::string& to) = 0;
    // Why the most recent failed call failed, one line.
    virtual std::string LastError() const = 0;
};

// The real file system through the C++ standard library (the Linux tools and native tests).
class StdFileSystem final : public BuildFileSystem {
public:
    bool FileExists(const std::string& path) override;
    bool FolderExists(const std::string& path) override;
    bool CreateFolder(const std::string& path) override;
    bool FileSize(const std::string& path, uint64_t& size) override;
    std::unique_ptr<OutputFile> CreateOrTruncate(const std::string& path) override;
    std::unique_ptr<OutputFile> OpenForAppend(const std::string& path) override;
    std::unique_ptr<ReadableFile> OpenForRead(const std::string& path) override;
    bool RemoveFile(const std::string& path) override;
    bool MoveReplacing(const std::string& from, const std::string& to) override;
    std::string LastError() const override { return lastError_; }

private:
    std::string lastError_;
};

}  // namespace slide::builder
