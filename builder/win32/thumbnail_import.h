#pragma once
// Importing a photo for the main window's lists: its record with the full width and height,
// and a thumbnail no larger than its workspace slot. The full decoded photo is released at
// once: a 32-bit process holding every imported photo at full size runs out of memory long
// before a real collection is imported (100 phone photos of 12 megapixels are about 4.8 GB),
// and the build reads each file again anyway.

#include <memory>
#include <string>

#include "builder/app/photo_entry.h"
#include "builder/win32/gdiplus_imaging.h"

namespace slide::builder {

struct ThumbnailPhoto {
    std::unique_ptr<PhotoEntry> entry;      // width and height of the full photo; 0 x 0 when undecodable
    std::unique_ptr<GdiplusImage> thumbnail;  // null when the file cannot be decoded
};

// False (nothing made) only when the path does not fit a record; a file that is not a picture
// gives a record of 0 x 0 without a thumbnail.
bool ImportThumbnailPhoto(const std::string& path, ThumbnailPhoto& photo);

// A 32-bit copy of `image` scaled to width x height; null when it cannot be made.
std::unique_ptr<GdiplusImage> ScaledCopy(GdiplusImage& image, uint32_t width, uint32_t height);

}  // namespace slide::builder
