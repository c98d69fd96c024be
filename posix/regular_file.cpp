/*
 * Opens a path, turns away anything fstat does not report as a regular file, and serves reads at
 * given offsets from the descriptor that passed. OpenRegularFile closes the descriptor itself on
 * each refusal; once it passes to AdoptDescriptor, the DescriptorFile made there owns and closes
 * it. ReadRegularFile builds on both to copy a whole file into a vector.
 */
#include "posix/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace slide {

namespace {

class DescriptorFile final : public ReadableFile {
public:
    DescriptorFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~DescriptorFile() override { close(fd_); }
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* destination, size_t count) override {
        // Subtracting only after the first test keeps the arithmetic from wrapping: with size 100,
        // offset 90 and count 20, 20 > 10 refuses the read. A zero count at offset 100 succeeds.
        if (offset > size_ || count > size_ - offset) return false;
        auto* p = static_cast<uint8_t*>(destination);
        while (count > 0) {
            // pread may deliver fewer bytes than asked, hence the loop, and it leaves the
            // descriptor's own position alone.
            const ssize_t n = pread(fd_, p, count, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;  // an error, or the file shrank under us
            p += n;
            offset += static_cast<uint64_t>(n);
            count -= static_cast<size_t>(n);
        }
        return true;
    }

private:
    int fd_;
    // Fixed at construction, so bytes appended to the file later stay out of reach.
    uint64_t size_;
};

std::string KindProblem(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a FIFO (named pipe), not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    return "is not a regular file";
}

}  // namespace

std::unique_ptr<ReadableFile> OpenRegularFile(const std::string& path, std::string& problem) {
    // O_NONBLOCK: opening a FIFO without a writer (or a terminal, a tape ...) returns at once.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem = errno == ENOENT ? "does not exist" : std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        problem = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    // Checked on the descriptor itself, so the path cannot be swapped after a check.
    if (!S_ISREG(st.st_mode)) {
        problem = KindProblem(st.st_mode);
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return AdoptDescriptor(fd, static_cast<uint64_t>(st.st_size));
}

std::unique_ptr<ReadableFile> AdoptDescriptor(int fd, uint64_t size) {
    return std::make_unique<DescriptorFile>(fd, size);
}

bool ReadRegularFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem) {
    std::unique_ptr<ReadableFile> file = OpenRegularFile(path, problem);
    if (!file) return false;
    // Must come before the cast below, which would cut off a 64-bit size where size_t has 32 bits.
    if (file->Size() > SIZE_MAX / 2) {
        problem = "is too large";
        return false;
    }
    try {
        bytes.resize(static_cast<size_t>(file->Size()));
    } catch (const std::bad_alloc&) {
        problem = "is too large to hold in memory";
        return false;
    }
    if (!file->ReadAt(0, bytes.data(), bytes.size())) {
        problem = "cannot be read completely";
        return false;
    }
    return true;
}

}  // namespace slide
