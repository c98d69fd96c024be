#include "player/engine/resample.h"

#include <cstring>
#include <vector>

namespace slide {

size_t PaddedRowBytes(int32_t width) {
    if (width < 1) return 0;
    return (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
}

void Resample(uint8_t* target, const uint8_t* source, int32_t targetWidth, int32_t targetHeight,
              int32_t sourceWidth, int32_t sourceHeight) {
    if (target == nullptr || source == nullptr) return;
    if (targetWidth < 1 || targetHeight < 1 || sourceWidth < 1 || sourceHeight < 1) return;
    const int32_t tw = targetWidth, th = targetHeight, sw = sourceWidth, sh = sourceHeight;

    // The scale factors are the quotients rounded to single precision; the positions are
    // computed in double precision from them: index = trunc(i / factor + 0.5), halves rounding
    // upward.
    const float sx = static_cast<float>(tw) / static_cast<float>(sw);
    const float sy = static_cast<float>(th) / static_cast<float>(sh);
    const size_t sourceStride = PaddedRowBytes(sw);
    const size_t targetStride = static_cast<size_t>(tw) * 3;

    // The source column of a target column is the same in every row: compute it once.
    std::vector<int32_t> columns(static_cast<size_t>(tw));
    for (int32_t j = 0; j < tw; ++j) {
        columns[size_t(j)] = static_cast<int32_t>(static_cast<double>(j) / static_cast<double>(sx) + 0.5);
    }

    for (int32_t i = 0; i < th; ++i) {  // i counts from the top of the picture
        const int32_t r = static_cast<int32_t>(static_cast<double>(i) / static_cast<double>(sy) + 0.5);
        if (r >= sh) continue;  // the whole row stays black
        const uint8_t* sourceRow = source + static_cast<size_t>(sh - 1 - r) * sourceStride;
        uint8_t* targetRow = target + static_cast<size_t>(th - 1 - i) * targetStride;
        for (int32_t j = 0; j < tw; ++j) {
            const int32_t c = columns[size_t(j)];
            if (c >= sw) continue;
            const uint8_t* from = sourceRow + static_cast<size_t>(c) * 3;
            uint8_t* to = targetRow + static_cast<size_t>(j) * 3;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
}

void Resample(FrameBuffer& target, const uint8_t* source, int32_t sourceWidth,
              int32_t sourceHeight) {
    if (target.Empty()) return;
    Resample(target.Data(), source, target.Width(), target.Height(), sourceWidth, sourceHeight);
}

void CopyPaddedRows(uint8_t* target, const uint8_t* source, int32_t width, int32_t height) {
    if (target == nullptr || source == nullptr || width < 1 || height < 1) return;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    const size_t stride = PaddedRowBytes(width);
    if (stride == rowBytes) {
        std::memcpy(target, source, rowBytes * static_cast<size_t>(height));
        return;
    }
    for (int32_t r = 0; r < height; ++r) {
        std::memcpy(target + static_cast<size_t>(r) * rowBytes, source + static_cast<size_t>(r) * stride,
                    rowBytes);
    }
}

void StretchPicture(uint8_t* surface, int32_t surfaceWidth, int32_t surfaceHeight,
                    const uint8_t* picture, ptrdiff_t pictureStride, uint32_t pictureBytesPerPixel,
                    uint32_t pictureWidth, uint32_t pictureHeight) {
    if (surface == nullptr || picture == nullptr || surfaceWidth < 1 || surfaceHeight < 1 ||
        pictureWidth < 1 || pictureHeight < 1 || pictureBytesPerPixel < 3) {
        return;
    }
    const size_t stride = PaddedRowBytes(surfaceWidth);
    const uint64_t fw = uint64_t(surfaceWidth), fh = uint64_t(surfaceHeight);
    std::vector<size_t> columns(static_cast<size_t>(fw));
    for (uint64_t x = 0; x < fw; ++x) columns[x] = size_t(x * pictureWidth / fw) * pictureBytesPerPixel;
    for (uint64_t y = 0; y < fh; ++y) {
        // Picture row y (from the top) lands in surface memory row surfaceHeight - 1 - y.
        const uint8_t* from = picture + ptrdiff_t(y * pictureHeight / fh) * pictureStride;
        uint8_t* to = surface + (fh - 1 - y) * stride;
        for (uint64_t x = 0; x < fw; ++x) {
            const uint8_t* p = from + columns[x];
            to[3 * x] = p[0];
            to[3 * x + 1] = p[1];
            to[3 * x + 2] = p[2];
        }
    }
}

void CopyOrResample(FrameBuffer& target, const uint8_t* source, int32_t sourceWidth,
                    int32_t sourceHeight) {
    if (target.Empty()) return;
    if (target.Width() == sourceWidth && target.Height() == sourceHeight) {
        CopyPaddedRows(target.Data(), source, sourceWidth, sourceHeight);
    } else {
        Resample(target, source, sourceWidth, sourceHeight);
    }
}

}  // namespace slide
