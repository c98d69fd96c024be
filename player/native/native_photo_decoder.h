#pragma once
// The Linux photo decoder of the player: JPEG through libjpeg-turbo, PNG through libpng and
// BMP, each recognised from its first bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/frame_buffer.h"
#include "core/payload_reader.h"

namespace slide::native {

// Draws each photo upright onto a frame-size surface (24-bit bottom-up rows padded to a
// multiple of 4 bytes), then copies it into the screen-size target or resamples it there.
// A picture whose size differs from the frame is stretched over the whole frame by nearest
// neighbour, without regard to its proportions: the builder stores every photo already fitted
// to the frame, so this only matters for payloads made by other means.
class NativePhotoDecoder final : public PhotoDecoder {
public:
    bool CreateFrameSurface(int32_t frameWidth, int32_t frameHeight) override;
    // On failure (no surface, data that is not a readable picture) `target` is not touched.
    bool DecodePhoto(const uint8_t* bytes, size_t count, FrameBuffer& target) override;

    int32_t FrameWidth() const { return frameWidth_; }
    int32_t FrameHeight() const { return frameHeight_; }

private:
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    std::vector<uint8_t> surface_;
};

}  // namespace slide::native
