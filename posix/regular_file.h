#pragma once
// Reading files on Linux that must be regular files: a FIFO, a device or a folder given where a
// file is expected is refused at once instead of blocking the program or being read as data.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/file_access.h"

namespace slide {

// Opens `path` for reading without ever blocking on it and checks on the opened descriptor that
// it is a regular file. nullptr with a one-line `problem` ("is a folder, not a file", ...)
// otherwise.
std::unique_ptr<ReadableFile> OpenRegularFile(const std::string& path, std::string& problem);

// Reads through an open descriptor, which it closes at the end; `size` is the file's size.
std::unique_ptr<ReadableFile> AdoptDescriptor(int fd, uint64_t size);

// Reads a whole regular file; false with a one-line `problem`.
bool ReadRegularFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem);

// Opens the same regular file each time; nullptr once it is no longer one.
class RegularFileOpener final : public FileOpener {
public:
    explicit RegularFileOpener(std::string path) : path_(std::move(path)) {}
    std::unique_ptr<ReadableFile> Open() override {
        std::string problem;
        return OpenRegularFile(path_, problem);
    }

private:
    std::string path_;
};

}  // namespace slide
