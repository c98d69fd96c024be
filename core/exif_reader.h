#pragma once
// The two Exif fields a build cares about, read from the APP1 "Exif" segment of a JPEG: the
// orientation (how the stored pixels must be turned to show the photo upright) and the time
// the photo was taken. Every offset and count in the block is checked against the block
// before it is used; a block that lies about anything reads as no field at all.

#include <cstddef>
#include <cstdint>
#include <string>

namespace slide {

// Orientation values as cameras write them: where the stored first row and first column
// belong in the upright photo.
inline constexpr int kOrientationUpright = 1;  // as stored
// 2 mirrored left to right, 3 turned half round, 4 mirrored top to bottom, 5 mirrored along
// the main diagonal, 6 to be turned 90 degrees clockwise, 7 mirrored along the other
// diagonal, 8 to be turned 90 degrees counter-clockwise.
inline constexpr int kOrientationLast = 8;

class ExifReader {
public:
    // The first APP1 segment that holds an Exif block, among the segments before the first
    // scan of the JPEG in `bytes`. Nothing is read from bytes that are no JPEG.
    static ExifReader FromJpeg(const uint8_t* bytes, size_t count);
    // A TIFF-structured block (byte order mark, 42, the first IFD's offset), as it follows the
    // six bytes "Exif\0\0" in the segment.
    static ExifReader FromTiff(const uint8_t* block, size_t count);

    // 1 to 8; 1 when there is no orientation tag or it is damaged or out of range.
    int Orientation() const { return orientation_; }
    // DateTimeOriginal ("2024:05:17 14:03:59"), the text up to its terminating zero; empty
    // when missing, damaged or not printable ASCII.
    const std::string& DateTimeOriginal() const { return dateTimeOriginal_; }

private:
    int orientation_ = kOrientationUpright;
    std::string dateTimeOriginal_;
};

}  // namespace slide
