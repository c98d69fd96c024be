#include "core/exif_reader.h"

#include <cstring>

namespace slide {

namespace {

constexpr uint16_t kTagOrientation = 0x0112;
constexpr uint16_t kTagExifIfd = 0x8769;
constexpr uint16_t kTagDateTimeOriginal = 0x9003;
constexpr uint16_t kTypeAscii = 2;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeIfd = 13;
constexpr size_t kEntryBytes = 12;
// Longer than any date an Exif writer puts there ("YYYY:MM:DD HH:MM:SS" and its zero).
constexpr uint32_t kMaxDateBytes = 64;

// The block with its byte order; every read is checked against its end.
class TiffBlock {
public:
    TiffBlock(const uint8_t* bytes, size_t count, bool bigEndian)
        : bytes_(bytes), count_(count), bigEndian_(bigEndian) {}

    bool Holds(uint64_t offset, uint64_t length) const {
        return offset <= count_ && length <= count_ - offset;
    }
    uint16_t U16(size_t at) const {
        const uint8_t* p = bytes_ + at;
        return bigEndian_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    uint32_t U32(size_t at) const {
        const uint8_t* p = bytes_ + at;
        return bigEndian_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                          : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    const uint8_t* At(size_t at) const { return bytes_ + at; }

private:
    const uint8_t* bytes_;
    size_t count_;
    bool bigEndian_;
};

// One directory entry: its tag, type, value count and the offset of its 4-byte value field.
struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    size_t valueAt = 0;
};

// Calls `visit` for every entry of the IFD at `offset`; nothing when the directory does not
// lie whole inside the block.
template <typename Visit>
void ForEachEntry(const TiffBlock& block, uint32_t offset, Visit visit) {
    if (!block.Holds(offset, 2)) return;
    const uint16_t entries = block.U16(offset);
    if (!block.Holds(uint64_t(offset) + 2, uint64_t(entries) * kEntryBytes)) return;
    for (uint16_t i = 0; i < entries; ++i) {
        const size_t at = size_t(offset) + 2 + size_t(i) * kEntryBytes;
        visit(Entry{block.U16(at), block.U16(at + 2), block.U32(at + 4), at + 8});
    }
}

std::string ReadDate(const TiffBlock& block, const Entry& entry) {
    if (entry.type != kTypeAscii || entry.count == 0 || entry.count > kMaxDateBytes) return {};
    const uint64_t offset = entry.count <= 4 ? entry.valueAt : block.U32(entry.valueAt);
    if (!block.Holds(offset, entry.count)) return {};
    const auto* text = reinterpret_cast<const char*>(block.At(size_t(offset)));
    const size_t length = strnlen(text, entry.count);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < 0x20 || text[i] > 0x7E) return {};
    }
    return std::string(text, length);
}

}  // namespace

ExifReader ExifReader::FromTiff(const uint8_t* bytes, size_t count) {
    ExifReader exif;
    if (bytes == nullptr || count < 8) return exif;
    bool bigEndian = false;
    if (bytes[0] == 'M' && bytes[1] == 'M') {
        bigEndian = true;
    } else if (!(bytes[0] == 'I' && bytes[1] == 'I')) {
        return exif;
    }
    const TiffBlock block(bytes, count, bigEndian);
    if (block.U16(2) != 42) return exif;

    bool orientationSeen = false;
    bool exifIfdSeen = false;
    uint32_t exifIfd = 0;
    ForEachEntry(block, block.U32(4), [&](const Entry& e) {
        if (e.tag == kTagOrientation && !orientationSeen) {
            orientationSeen = true;
            if (e.type == kTypeShort && e.count == 1) {
                const uint16_t value = block.U16(e.valueAt);
                if (value >= kOrientationUpright && value <= kOrientationLast) exif.orientation_ = value;
            }
        } else if (e.tag == kTagExifIfd && !exifIfdSeen) {
            exifIfdSeen = true;
            if ((e.type == kTypeLong || e.type == kTypeIfd) && e.count == 1) exifIfd = block.U32(e.valueAt);
        }
    });
    // Only this one pointer is followed, and only once: a block whose directories point at
    // each other cannot keep the reader going round.
    if (exifIfd != 0) {
        bool dateSeen = false;
        ForEachEntry(block, exifIfd, [&](const Entry& e) {
            if (e.tag != kTagDateTimeOriginal || dateSeen) return;
            dateSeen = true;
            exif.dateTimeOriginal_ = ReadDate(block, e);
        });
    }
    return exif;
}

ExifReader ExifReader::FromJpeg(const uint8_t* bytes, size_t count) {
    static constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (bytes == nullptr || count < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return {};
    size_t pos = 2;
    while (pos + 4 <= count) {
        if (bytes[pos] != 0xFF) return {};  // not a marker where one must be
        const uint8_t marker = bytes[pos + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return {};  // the scan begins: no metadata after it
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
            pos += 2;
            continue;
        }
        const size_t length = size_t(bytes[pos + 2]) << 8 | bytes[pos + 3];
        if (length < 2 || length > count - pos - 2) return {};
        const uint8_t* data = bytes + pos + 4;
        const size_t dataBytes = length - 2;
        if (marker == 0xE1 && dataBytes >= sizeof kExifHeader &&
            std::memcmp(data, kExifHeader, sizeof kExifHeader) == 0) {
            return FromTiff(data + sizeof kExifHeader, dataBytes - sizeof kExifHeader);
        }
        pos += 2 + length;
    }
    return {};
}

}  // namespace slide
