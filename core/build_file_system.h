#pragma once
// The file operations of a build, so that the pipeline runs on the real file system of each
// platform and on fault-injecting wrappers in tests.
//
// Nothing here opens an existing file for writing: every file a build writes is created new
// (never through a symbolic link, never over another file), so no file of the user's or of
// another user's choosing can be changed by a build.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/file_access.h"

namespace slide::builder {

// What a path names. A symbolic link counts as what it points to; one that points nowhere is
// Other (the name is taken, but there is no file).
enum class PathKind { Missing, File, Folder, Other };

// A file being written, and read back through the same handle (never again by its name,
// which another program may have taken meanwhile). While it is open it carries the build
// lock (flock on Linux, LockFileEx on Windows): other builds see that it is in use and leave
// it alone; the system drops the lock when the file is closed or the program dies.
class OutputFile : public ReadableFile {
public:
    virtual bool Write(const void* data, size_t count) = 0;           // at the end
    virtual bool WriteAt(uint64_t offset, const void* data, size_t count) = 0;
    // Size(): the bytes written so far; ReadAt reads them back.
    // Puts everything written so far on the disk itself (not only into the system's cache).
    virtual bool Flush() = 0;
    // Whether `path` names this very file now (and not another file put at that name since).
    virtual bool IsAt(const std::string& path) = 0;
    // Closes; false when this or any earlier write failed.
    virtual bool Close() = 0;
};

// One entry of a folder.
struct FolderEntry {
    std::string name;
    PathKind kind = PathKind::Other;  // of the entry itself: a symbolic link is Other
    bool mine = false;                // owned by the user this program runs as
};

class BuildFileSystem {
public:
    virtual ~BuildFileSystem() = default;
    virtual PathKind Kind(const std::string& path) = 0;
    bool FileExists(const std::string& path) { return Kind(path) == PathKind::File; }
    bool FolderExists(const std::string& path) { return Kind(path) == PathKind::Folder; }
    virtual bool CreateFolder(const std::string& path) = 0;  // one level
    // Creates a new folder inside `parent` (which ends with a separator) whose name begins
    // with `prefix` and did not exist before, that only this user can enter. `folder` receives
    // its path with a trailing separator.
    virtual bool CreatePrivateFolder(const std::string& parent, const std::string& prefix,
                                     std::string& folder) = 0;
    virtual bool RemoveFolder(const std::string& path) = 0;  // an empty one
    // The entries of `folder` (which ends with a separator) whose names begin with `prefix`,
    // without "." and "..".
    virtual bool ListFolder(const std::string& folder, const std::string& prefix,
                            std::vector<FolderEntry>& entries) = 0;
    virtual bool FileSize(const std::string& path, uint64_t& size) = 0;
    // Creates `path` for writing; fails when anything (a file, a folder, a symbolic link)
    // already has that name.
    virtual std::unique_ptr<OutputFile> CreateExclusive(const std::string& path) = 0;
    // Opens a regular file for reading; nullptr for anything else.
    virtual std::unique_ptr<ReadableFile> OpenForRead(const std::string& path) = 0;
    virtual bool RemoveFile(const std::string& path) = 0;
    // Removes a leftover of an earlier build: `path` is removed only when it is a regular file
    // of this user's, no running build holds its lock, and `isOurs` recognises its contents.
    // The lock is held from the look until the removal, and a file put at that name meanwhile
    // is never the one removed. False (with LastError) when the file stays.
    virtual bool RemoveLeftover(const std::string& path, const std::function<bool(ReadableFile&)>& isOurs) = 0;
    // Moves `from` over `to`, replacing `to` if it exists; the move itself is on the disk when
    // this returns.
    virtual bool MoveReplacing(const std::string& from, const std::string& to) = 0;
    // Why the most recent failed call failed, one line.
    virtual std::string LastError() const = 0;
};

// The Linux tools' file system, through the POSIX calls (posix/std_file_system.cpp).
class StdFileSystem final : public BuildFileSystem {
public:
    PathKind Kind(const std::string& path) override;
    bool CreateFolder(const std::string& path) override;
    bool CreatePrivateFolder(const std::string& parent, const std::string& prefix,
                             std::string& folder) override;
    bool RemoveFolder(const std::string& path) override;
    bool ListFolder(const std::string& folder, const std::string& prefix, std::vector<FolderEntry>& entries) override;
    bool FileSize(const std::string& path, uint64_t& size) override;
    std::unique_ptr<OutputFile> CreateExclusive(const std::string& path) override;
    std::unique_ptr<ReadableFile> OpenForRead(const std::string& path) override;
    bool RemoveFile(const std::string& path) override;
    bool RemoveLeftover(const std::string& path, const std::function<bool(ReadableFile&)>& isOurs) override;
    bool MoveReplacing(const std::string& from, const std::string& to) override;
    // The calling thread's latest failure: several threads may build with one file system.
    std::string LastError() const override;
};

}  // namespace slide::builder
