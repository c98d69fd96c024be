/*
 * Keeps files in memory behind the reading, opening and writing interfaces, with every successful
 * open handing out its own copy of the opener's bytes.
 */
#include "core/file_access.h"

#include <cstring>

namespace slide {

bool MemoryFile::ReadAt(uint64_t offset, void* destination, size_t count) {
    if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
    if (count > 0) std::memcpy(destination, bytes_.data() + offset, count);
    return true;
}

std::unique_ptr<ReadableFile> MemoryFileOpener::Open() {
    // Counted before the failure test, so refused opens are included.
    ++openCount_;
    if (failOpen_) return nullptr;
    return std::make_unique<MemoryFile>(bytes_);
}

bool VectorSink::Write(const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
    return true;
}

}  // namespace slide
