/*
 * Builds the record first and decodes only if the path fits; a failed decode still returns true,
 * with the size left at 0.
 */
#include "builder/app/photo_import.h"

namespace slide::builder {

bool ImportPhoto(const std::string& path, ImagingBackend& imaging, ImportedPhoto& photo) {
    // Releases the previous picture even when the path is then rejected.
    photo.image.reset();
    if (!MakePhotoEntry(path, photo.entry)) return false;
    std::string error;
    photo.image = imaging.DecodeFile(path, &error);
    if (photo.image) {
        photo.entry.width = photo.image->Width();
        photo.entry.height = photo.image->Height();
    }
    return true;
}

}  // namespace slide::builder
