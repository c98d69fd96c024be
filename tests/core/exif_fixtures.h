#pragma once
// Exif blocks written byte by byte for tests: a TIFF block with an orientation tag and a
// DateTimeOriginal in the Exif sub-IFD, in either byte order, and the APP1 segment that
// carries it put into a JPEG.

#include <cstdint>
#include <string>
#include <vector>

namespace slide::exif_fixtures {

using Bytes = std::vector<uint8_t>;

class TiffWriter {
public:
    explicit TiffWriter(bool bigEndian) : big_(bigEndian) {}
    void U16(uint16_t v) {
        if (big_) {
            bytes.push_back(uint8_t(v >> 8)), bytes.push_back(uint8_t(v));
        } else {
            bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8));
        }
    }
    void U32(uint32_t v) {
        if (big_) {
            U16(uint16_t(v >> 16)), U16(uint16_t(v));
        } else {
            U16(uint16_t(v)), U16(uint16_t(v >> 16));
        }
    }
    // One 12-byte directory entry; a SHORT value sits in the first two bytes of the field.
    void Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        U16(tag), U16(type), U32(count);
        if (type == 3 && count == 1) {
            U16(uint16_t(value)), U16(0);
        } else {
            U32(value);
        }
    }
    Bytes bytes;

private:
    bool big_;
};

struct ExifFields {
    bool bigEndian = false;
    int orientation = 0;     // 0: no orientation tag
    uint16_t orientationType = 3;
    uint32_t orientationCount = 1;
    std::string date;        // empty: no Exif sub-IFD
    uint32_t dateCount = 0;  // 0: the date's length and its zero
};

// Header, IFD0 at offset 8 (orientation, Exif pointer), the Exif IFD, then the date's text.
inline Bytes ExifBlock(const ExifFields& f) {
    TiffWriter w(f.bigEndian);
    w.bytes = f.bigEndian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    w.U16(42);
    w.U32(8);
    const uint16_t entries = uint16_t((f.orientation != 0) + !f.date.empty());
    const uint32_t exifIfd = 8 + 2 + 12 * entries + 4;
    w.U16(entries);
    if (f.orientation != 0) w.Entry(0x0112, f.orientationType, f.orientationCount, uint32_t(f.orientation));
    if (!f.date.empty()) w.Entry(0x8769, 4, 1, exifIfd);
    w.U32(0);  // no next IFD
    if (!f.date.empty()) {
        const uint32_t textAt = exifIfd + 2 + 12 + 4;
        w.U16(1);
        w.Entry(0x9003, 2, f.dateCount != 0 ? f.dateCount : uint32_t(f.date.size() + 1), textAt);
        w.U32(0);
        w.bytes.insert(w.bytes.end(), f.date.begin(), f.date.end());
        w.bytes.push_back(0);
    }
    return w.bytes;
}

// An APP1 segment of `payload` behind `header` ("Exif\0\0" for an Exif block).
inline Bytes App1(const Bytes& payload, const std::string& header = std::string("Exif\0\0", 6)) {
    const size_t length = 2 + header.size() + payload.size();
    Bytes s = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)};
    s.insert(s.end(), header.begin(), header.end());
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

// The JPEG with `segment` put right after its start-of-image marker.
inline Bytes WithSegment(const Bytes& jpeg, const Bytes& segment) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// A JPEG carrying an orientation tag of `orientation`.
inline Bytes WithOrientation(const Bytes& jpeg, int orientation, bool bigEndian = false) {
    ExifFields f;
    f.bigEndian = bigEndian;
    f.orientation = orientation;
    return WithSegment(jpeg, App1(ExifBlock(f)));
}

}  // namespace slide::exif_fixtures
