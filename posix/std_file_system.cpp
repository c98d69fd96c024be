// The build's file operations on Linux.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/build_file_system.h"
#include "posix/regular_file.h"

namespace slide::builder {

namespace {

// Why the latest failed call of this thread failed: a build's workers share one file system.
thread_local std::string tLastError;

std::string Folder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The build lock on an open file; waits while another build looks at the file.
bool LockExclusive(int fd, bool wait) {
    for (;;) {
        if (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return true;
        if (errno != EINTR) return false;
    }
}

class DescriptorOutputFile final : public OutputFile {
public:
    explicit DescriptorOutputFile(int fd) : fd_(fd) {}
    ~DescriptorOutputFile() override {
        if (fd_ >= 0) close(fd_);
    }
    uint64_t Size() const override { return end_; }
    bool ReadAt(uint64_t offset, void* destination, size_t count) override {
        if (fd_ < 0 || offset > end_ || count > end_ - offset) return false;
        auto* p = static_cast<uint8_t*>(destination);
        while (count > 0) {
            const ssize_t n = pread(fd_, p, count, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            offset += static_cast<uint64_t>(n);
            count -= static_cast<size_t>(n);
        }
        return true;
    }
    bool IsAt(const std::string& path) override {
        struct stat mine {}, named {};
        return fd_ >= 0 && fstat(fd_, &mine) == 0 && lstat(path.c_str(), &named) == 0 && SameFile(mine, named);
    }
    bool Write(const void* data, size_t count) override {
        if (!WriteAll(end_, data, count)) return false;
        end_ += count;
        return true;
    }
    bool WriteAt(uint64_t offset, const void* data, size_t count) override {
        if (!WriteAll(offset, data, count)) return false;
        if (offset + count > end_) end_ = offset + count;
        return true;
    }
    bool Flush() override {
        if (fd_ < 0 || failed_) return false;
        return fsync(fd_) == 0 || Fail();
    }
    bool Close() override {
        if (fd_ < 0) return false;
        const bool closed = close(fd_) == 0;
        fd_ = -1;
        if (!closed) Fail();
        return !failed_;
    }

private:
    bool WriteAll(uint64_t offset, const void* data, size_t count) {
        if (fd_ < 0 || failed_) return false;
        const auto* p = static_cast<const uint8_t*>(data);
        while (count > 0) {
            const ssize_t n = pwrite(fd_, p, count, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Fail();
            p += n;
            offset += static_cast<uint64_t>(n);
            count -= static_cast<size_t>(n);
        }
        return true;
    }
    bool Fail() {
        if (!failed_) tLastError = std::strerror(errno);
        failed_ = true;
        return false;
    }
    int fd_;
    uint64_t end_ = 0;
    bool failed_ = false;
};

}  // namespace

std::string StdFileSystem::LastError() const { return tLastError; }

PathKind StdFileSystem::Kind(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // A symbolic link that points nowhere still takes the name.
        return lstat(path.c_str(), &st) == 0 ? PathKind::Other : PathKind::Missing;
    }
    if (S_ISREG(st.st_mode)) return PathKind::File;
    if (S_ISDIR(st.st_mode)) return PathKind::Folder;
    return PathKind::Other;
}

bool StdFileSystem::CreateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    tLastError = std::strerror(errno);
    return false;
}

bool StdFileSystem::CreatePrivateFolder(const std::string& parent, const std::string& prefix,
                                        std::string& folder) {
    std::string pattern = parent + prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp picks an unguessable name, creates it with mode 0700 and never reuses a name
    // that exists (a planted folder or link is not entered).
    if (!mkdtemp(name.data())) {
        tLastError = std::strerror(errno);
        return false;
    }
    folder = std::string(name.data()) + "/";
    return true;
}

bool StdFileSystem::RemoveFolder(const std::string& path) {
    if (rmdir(path.c_str()) == 0) return true;
    tLastError = std::strerror(errno);
    return false;
}

bool StdFileSystem::ListFolder(const std::string& folder, const std::string& prefix,
                               std::vector<FolderEntry>& entries) {
    entries.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        tLastError = std::strerror(errno);
        return false;
    }
    const uid_t me = geteuid();
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name.rfind(prefix, 0) != 0) continue;
        FolderEntry entry;
        entry.name = name;
        struct stat st {};
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.kind = S_ISREG(st.st_mode) ? PathKind::File : S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
            entry.mine = st.st_uid == me;
        }
        entries.push_back(entry);
    }
    closedir(dir);
    return true;
}

bool StdFileSystem::FileSize(const std::string& path, uint64_t& size) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        tLastError = std::strerror(errno);
        return false;
    }
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

std::unique_ptr<OutputFile> StdFileSystem::CreateExclusive(const std::string& path) {
    // O_EXCL: never an existing file, and with O_CREAT never through a symbolic link either;
    // O_NOFOLLOW says the latter once more for systems that read O_EXCL loosely.
    // Opened for reading too: the build reads its files back through this descriptor.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        tLastError = std::strerror(errno);
        return nullptr;
    }
    // Locked before anything is written: a build that looks at the file meanwhile finds it
    // empty (so not a leftover) and holds the lock only for that look.
    if (!LockExclusive(fd, true)) {
        tLastError = std::strerror(errno);
        close(fd);
        unlink(path.c_str());
        return nullptr;
    }
    return std::make_unique<DescriptorOutputFile>(fd);
}

std::unique_ptr<ReadableFile> StdFileSystem::OpenForRead(const std::string& path) {
    std::string problem;
    auto file = OpenRegularFile(path, problem);
    if (!file) tLastError = problem;
    return file;
}

bool StdFileSystem::RemoveFile(const std::string& path) {
    if (unlink(path.c_str()) == 0) return true;
    tLastError = std::strerror(errno);
    return false;
}

bool StdFileSystem::RemoveLeftover(const std::string& path, const std::function<bool(ReadableFile&)>& isOurs) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        tLastError = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        tLastError = "not a regular file of this user's";
        close(fd);
        return false;
    }
    if (!LockExclusive(fd, false)) {
        tLastError = "a running build holds it";
        close(fd);
        return false;
    }
    // Closes the descriptor, and so drops the lock, when the look is over.
    const std::unique_ptr<ReadableFile> file = AdoptDescriptor(fd, static_cast<uint64_t>(st.st_size));
    if (!isOurs(*file)) {
        tLastError = "not a leftover of a build";
        return false;
    }
    // Whoever removed this file and put another at its name did so under the lock we now
    // hold: the name must still lead to the file we looked at.
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0 || !SameFile(st, named)) {
        tLastError = "another file took its name";
        return false;
    }
    return RemoveFile(path);
}

bool StdFileSystem::MoveReplacing(const std::string& from, const std::string& to) {
    if (rename(from.c_str(), to.c_str()) != 0) {  // replaces `to` in one step
        tLastError = std::strerror(errno);
        return false;
    }
    // The new name lives in the folder: flush the folder so the move survives a power cut. The
    // file is in place either way, so a folder that cannot be flushed does not fail the move.
    const int dir = open(Folder(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace slide::builder
