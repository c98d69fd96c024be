#pragma once
// Importing one photo: its record and its decoded picture, kept for the thumbnails.

#include <memory>
#include <string>

#include "core/imaging_backend.h"
#include "builder/app/photo_entry.h"

namespace slide::builder {

struct ImportedPhoto {
    PhotoEntry entry;                      // width and height 0 when it cannot be decoded
    std::unique_ptr<DecodedPhoto> image;   // null when it cannot be decoded
};

// Makes the record of `path` and decodes the picture once. A file that is not a picture is
// still imported (0 x 0, no image); false only when the path does not fit the record.
bool ImportPhoto(const std::string& path, ImagingBackend& imaging, ImportedPhoto& photo);

}  // namespace slide::builder
