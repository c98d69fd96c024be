#pragma once
// Importing a photo for the main window's lists: its record with the full width and height,
// and a thumbnail no larger than its workspace slot. The full decoded photo is released at
// once: a 32-bit process holding every imported photo at full size runs out of memory long
// before a real collection is imported (100 phone photos of 12 megapixels are about 4.8 GB),
// and the build reads each file again anyway.
//
// The decoding runs on the import's worker threads; every imaging-library object it makes
// lives and dies on the calling thread, and the thumbnail leaves it as plain pixels. The
// window thread makes its own image of those pixels.

#include <memory>
#include <string>

#include "builder/app/photo_import_queue.h"
#include "builder/win32/gdiplus_imaging.h"

namespace slide::builder {

// The record and thumbnail pixels of `path`, on any thread. A file that cannot be decoded
// gives no pixels and the reason ("cannot be read", "too large to decode: W x H").
ImportedThumbnail MakeImportedThumbnail(const std::string& path);

// A 32-bit image of `pixels`, for the thread that calls it; null when it cannot be made.
std::unique_ptr<GdiplusImage> ThumbnailImage(const ThumbnailPixels& pixels);

// A 32-bit copy of `image` scaled to width x height; null when it cannot be made.
std::unique_ptr<GdiplusImage> ScaledCopy(GdiplusImage& image, uint32_t width, uint32_t height);

}  // namespace slide::builder
