/*
 * Serves reads at arbitrary offsets from a disk file through one binary stream. Open measures the
 * size once by seeking to the end, ReadAt checks each request against that stored size, and
 * ReadWholeFile combines the two. Reads move the shared stream position, so calls on one DiskFile
 * must not overlap.
 */
#include "core/disk_file.h"

#include <filesystem>
#include <fstream>

namespace slide {

struct DiskFile::Impl {
    std::ifstream stream;
};

// Defined here because unique_ptr needs the complete Impl to delete it.
DiskFile::~DiskFile() = default;

std::unique_ptr<DiskFile> DiskFile::Open(const std::string& path) {
    // Only regular files: a folder would report an absurd size (and a reader would try to
    // allocate it), and opening a FIFO would wait for a writer.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    std::unique_ptr<DiskFile> file(new DiskFile);
    file->impl_ = std::make_unique<Impl>();
    file->impl_->stream.open(path, std::ios::binary);
    if (!file->impl_->stream) return nullptr;
    file->impl_->stream.seekg(0, std::ios::end);
    const std::streamoff end = file->impl_->stream.tellg();
    if (end < 0) return nullptr;
    file->size_ = static_cast<uint64_t>(end);
    return file;
}

bool DiskFile::ReadAt(uint64_t offset, void* destination, size_t count) {
    // Subtracting avoids offset + count, which could wrap round and pass the test.
    if (offset > size_ || count > size_ - offset) return false;
    if (count == 0) return true;
    auto& s = impl_->stream;
    // A short read leaves the fail bit set, which would make every later read fail too.
    s.clear();
    s.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    s.read(static_cast<char*>(destination), static_cast<std::streamsize>(count));
    return s.gcount() == static_cast<std::streamsize>(count);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    auto file = DiskFile::Open(path);
    if (!file || file->Size() > SIZE_MAX) return false;
    try {
        bytes.resize(static_cast<size_t>(file->Size()));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return file->ReadAt(0, bytes.data(), bytes.size());
}

}  // namespace slide
