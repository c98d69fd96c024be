#pragma once
// Files on disk read through the C++ standard library (the Linux tools and the tests). Kept
// apart from the file interfaces: the Windows player reads itself through its module file and
// must not carry the standard streams and file-system code this needs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/file_access.h"

namespace slide {

// A regular file on disk.
class DiskFile final : public ReadableFile {
public:
    // nullptr unless `path` names a regular file that can be opened.
    static std::unique_ptr<DiskFile> Open(const std::string& path);
    ~DiskFile() override;
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* destination, size_t count) override;

private:
    DiskFile() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    uint64_t size_ = 0;
};

// Reads a whole file into memory; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace slide
