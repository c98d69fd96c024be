/*
 * Carries a photo from its path to a fitted frame: the backend decodes it, an empty picture is
 * refused before locking, and the pixels stay locked only while they are fitted.
 */
#include "core/imaging_backend.h"

namespace slide::builder {

bool RenderPhotoToFrame(ImagingBackend& imaging, const std::string& path, FrameBuffer& frame,
                        std::string* error) {
    return imaging.FitPhotoFile(path, frame, error);
}

bool ImagingBackend::FitPhotoFile(const std::string& path, FrameBuffer& frame, std::string* error) {
    std::unique_ptr<DecodedPhoto> photo = DecodeFile(path, error);
    if (!photo) return false;
    if (photo->Width() == 0 || photo->Height() == 0) {
        if (error) *error = "the picture has no pixels";
        return false;
    }
    ArgbPixels pixels;
    // A failed lock returns without Unlock, so the two calls pair up only on success.
    if (!photo->LockArgb(pixels)) {
        if (error) *error = "its pixels cannot be read";
        return false;
    }
    FitPhotoToFrame(pixels, frame);
    photo->Unlock();
    return true;
}

}  // namespace slide::builder
