/*
 * Turns the bytes of a stored photo into a screen-size frame by way of a surface of the frame's
 * size. CreateFrameSurface has to succeed first, since DecodePhoto refuses to work on an empty
 * surface; later photos reuse the same one.
 */
#include "player/native/native_photo_decoder.h"

#include <cstring>
#include <new>
#include <string>

#include "imaging/bgra_image.h"
#include "imaging/linux_imaging_backend.h"
#include "core/decode_budget.h"
#include "player/engine/resample.h"

namespace slide::native {

bool NativePhotoDecoder::CreateFrameSurface(int32_t frameWidth, int32_t frameHeight) {
    surface_.clear();
    // The old size goes first, so a refused size or a failed allocation leaves no surface behind.
    frameWidth_ = 0;
    frameHeight_ = 0;
    if (frameWidth < 1 || frameHeight < 1 || frameWidth > kMaxFrameSide ||
        frameHeight > kMaxFrameSide || uint64_t(frameWidth) * uint64_t(frameHeight) > kMaxFramePixels) {
        return false;
    }
    try {
        // With 24-bit rows, a frame 5 pixels wide needs 15 bytes a row, padded to 16.
        surface_.assign(PaddedRowBytes(frameWidth) * size_t(frameHeight), 0);
    } catch (const std::bad_alloc&) {
        surface_.clear();
        return false;
    }
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
    return true;
}

bool NativePhotoDecoder::DecodePhoto(const uint8_t* bytes, size_t count, FrameBuffer& target) {
    if (surface_.empty() || bytes == nullptr || target.Empty()) return false;
    BgraImage image;
    std::string error;
    try {
        // Records are stored at the frame size: one declaring far more pixels is damage, and
        // is refused before the decoder allocates anything for it.
        if (!DecodeImageBytes(bytes, count, image, &error, RecordBudget(frameWidth_, frameHeight_))) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (image.width < 1 || image.height < 1) return false;

    // The last failure return lies above, which keeps target untouched on failure. The 4 is the
    // size of a BGRA pixel in bytes.
    StretchPicture(surface_.data(), frameWidth_, frameHeight_, image.pixels.data(),
                   static_cast<ptrdiff_t>(image.Stride()), 4, image.width, image.height);
    FitFrameToScreen(target, surface_.data(), PaddedRowBytes(frameWidth_), frameWidth_, frameHeight_);
    return true;
}

}  // namespace slide::native
