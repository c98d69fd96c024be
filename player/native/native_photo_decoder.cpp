#include "player/native/native_photo_decoder.h"

#include <cstring>
#include <new>
#include <string>

#include "imaging/bgra_image.h"
#include "imaging/linux_imaging_backend.h"
#include "player/engine/decode_budget.h"
#include "player/engine/resample.h"

namespace slide::native {

bool NativePhotoDecoder::CreateFrameSurface(int32_t frameWidth, int32_t frameHeight) {
    surface_.clear();
    frameWidth_ = 0;
    frameHeight_ = 0;
    if (frameWidth < 1 || frameHeight < 1 || frameWidth > kMaxFrameSide ||
        frameHeight > kMaxFrameSide || uint64_t(frameWidth) * uint64_t(frameHeight) > kMaxFramePixels) {
        return false;
    }
    try {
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

    // Picture row y (from the top) goes to surface memory row frameHeight - 1 - y. Surface
    // pixel (x, y) takes picture pixel (x * width / frameWidth, y * height / frameHeight),
    // which is the identity when the sizes agree.
    const size_t stride = PaddedRowBytes(frameWidth_);
    const uint64_t fw = uint64_t(frameWidth_), fh = uint64_t(frameHeight_);
    std::vector<uint32_t> columns(static_cast<size_t>(frameWidth_));
    for (uint64_t x = 0; x < fw; ++x) columns[x] = uint32_t(x * image.width / fw);
    for (uint64_t y = 0; y < fh; ++y) {
        const uint8_t* from = image.Row(uint32_t(y * image.height / fh));
        uint8_t* to = surface_.data() + (fh - 1 - y) * stride;
        for (uint64_t x = 0; x < fw; ++x) {
            const uint8_t* p = from + size_t(columns[x]) * 4;
            to[3 * x] = p[0];
            to[3 * x + 1] = p[1];
            to[3 * x + 2] = p[2];
        }
    }
    CopyOrResample(target, surface_.data(), frameWidth_, frameHeight_);
    return true;
}

}  // namespace slide::native
