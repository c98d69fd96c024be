#pragma once
// Walking the photo area once, record after record. LocateRecord finds one record by walking
// all the records before it; a tool that looks at every record uses this cursor instead, so a
// payload of n records costs n reads, not n * n / 2.

#include <cstdint>

#include "core/file_access.h"
#include "core/payload_format.h"
#include "core/payload_reader.h"

namespace slide {

class RecordCursor {
public:
    // `entries`: the number of effect-list entries, which fixes where the photo area begins.
    RecordCursor(ReadableFile& file, size_t entries) : file_(file), size_(file.Size()) {
        uint8_t b[4];
        if (size_ < 8 || !file_.ReadAt(size_ - 4, b, 4)) return;
        const uint32_t L = LoadU32(b);
        if (L > size_ - 8) return;
        // Signed 64 bits, so that a damaged count cannot wrap around to a valid-looking offset.
        pos_ = int64_t(size_) - int64_t(L) + 284 + 4 * int64_t(entries);
        valid_ = true;
    }

    // The next record, as LocateRecord(file, entries, k) finds record k for k = 0, 1, 2 ...
    // Once a length cannot be read, this and every later call returns lengthRead false.
    RecordLocation Next() {
        RecordLocation loc;
        uint8_t b[4];
        if (!valid_ || pos_ < 0 || uint64_t(pos_) > size_ || !file_.ReadAt(uint64_t(pos_), b, 4)) {
            valid_ = false;
            return loc;
        }
        loc.lengthRead = true;
        loc.byteLength = LoadU32(b);
        loc.dataOffset = uint64_t(pos_) + 4;
        // The image bytes must end before the trailing length field.
        loc.complete = loc.dataOffset <= size_ - 4 && loc.byteLength <= (size_ - 4) - loc.dataOffset;
        pos_ += 4 + int64_t(loc.byteLength);
        return loc;
    }

private:
    ReadableFile& file_;
    uint64_t size_;
    int64_t pos_ = 0;
    bool valid_ = false;
};

// How many of the first `imageCount` records the file holds: those whose length field lies
// before the trailing length. (Past the last record, the trailing length itself reads like
// one more record length; that is no record.)
inline int32_t CountExistingRecords(ReadableFile& file, size_t entries, int32_t imageCount) {
    RecordCursor cursor(file, entries);
    int32_t n = 0;
    while (n < imageCount) {
        const RecordLocation loc = cursor.Next();
        if (!loc.lengthRead || loc.dataOffset > file.Size() - 4) break;
        ++n;
    }
    return n;
}

}  // namespace slide
