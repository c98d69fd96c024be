// libFuzzer target: any bytes as a JPEG's metadata segments and as a bare Exif block. Whatever
// the bytes claim, the reader stays inside them and gives an orientation of 1 to 8 and a date
// of printable characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/exif_reader.h"

namespace {

void Check(const slide::ExifReader& exif) {
    if (exif.Orientation() < slide::kOrientationUpright || exif.Orientation() > slide::kOrientationLast) {
        std::abort();
    }
    for (const char c : exif.DateTimeOriginal()) {
        if (c < 0x20 || c > 0x7E) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Check(slide::ExifReader::FromJpeg(data, size));
    Check(slide::ExifReader::FromTiff(data, size));
    return 0;
}
