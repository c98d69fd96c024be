#include "player/engine/resample.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/photo_fitting.h"

namespace slide {

size_t PaddedRowBytes(int32_t width) {
    if (width < 1) return 0;
    return (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
}

void ResampleIntoRect(uint8_t* target, int32_t targetWidth, int32_t targetHeight, ScreenRect rect,
                      const uint8_t* source, size_t sourceStride, int32_t sourceWidth, int32_t sourceHeight) {
    ResampleIntoRect(target, targetWidth, targetHeight, rect, source, sourceStride, sourceWidth, sourceHeight, 0,
                     targetHeight);
}

void ResampleIntoRect(uint8_t* target, int32_t targetWidth, int32_t targetHeight, ScreenRect rect,
                      const uint8_t* source, size_t sourceStride, int32_t sourceWidth, int32_t sourceHeight,
                      int32_t firstRow, int32_t endRow) {
    if (target == nullptr || source == nullptr) return;
    if (targetWidth < 1 || targetHeight < 1 || sourceWidth < 1 || sourceHeight < 1) return;
    if (rect.width < 1 || rect.height < 1 || rect.x < 0 || rect.y < 0 || rect.x > targetWidth - rect.width ||
        rect.y > targetHeight - rect.height) {
        return;
    }
    const int32_t tw = rect.width, th = rect.height, sw = sourceWidth, sh = sourceHeight;

    // The scale factors are the quotients rounded to single precision; the positions are
    // computed in double precision from them: index = trunc(i / factor + 0.5), halves rounding
    // upward.
    const float sx = static_cast<float>(tw) / static_cast<float>(sw);
    const float sy = static_cast<float>(th) / static_cast<float>(sh);
    const size_t targetStride = static_cast<size_t>(targetWidth) * 3;

    // The source column of a target column is the same in every row: compute it once. Columns
    // never decrease, so those inside the source are the first `inside`.
    std::vector<int32_t> columns(static_cast<size_t>(tw));
    int32_t inside = 0;
    for (int32_t j = 0; j < tw; ++j) {
        columns[size_t(j)] = static_cast<int32_t>(static_cast<double>(j) / static_cast<double>(sx) + 0.5);
        if (columns[size_t(j)] < sw) inside = j + 1;
    }

    // The first `wide` pixels move four bytes at a time: each reads the byte after its source
    // pixel (there is one: the pixel is not in the source's last column) and writes the byte
    // after its target pixel, which the next pixel of the row then overwrites.
    int32_t wide = 0;
    while (wide < inside - 1 && columns[size_t(wide)] < sw - 1) ++wide;

    // Rows i from the top of the rectangle lie in memory row rect.y + th - 1 - i of the
    // bottom-up target; only those in firstRow..endRow-1 are written.
    const int32_t iBegin = std::max(0, rect.y + th - std::min(endRow, targetHeight));
    const int32_t iEnd = std::min(th, rect.y + th - std::max(firstRow, 0));
    uint8_t* rectTop = target + static_cast<size_t>(rect.y + th - 1) * targetStride + static_cast<size_t>(rect.x) * 3;
    const uint8_t* written = nullptr;  // the last row written, and the source row it shows
    int32_t writtenFrom = -1;
    for (int32_t i = iBegin; i < iEnd; ++i) {
        const int32_t r = static_cast<int32_t>(static_cast<double>(i) / static_cast<double>(sy) + 0.5);
        if (r >= sh) continue;  // the whole row stays black
        uint8_t* targetRow = rectTop - static_cast<size_t>(i) * targetStride;
        if (r == writtenFrom) {  // an enlarged picture shows a source row more than once
            std::memcpy(targetRow, written, static_cast<size_t>(inside) * 3);
            continue;
        }
        const uint8_t* sourceRow = source + static_cast<size_t>(sh - 1 - r) * sourceStride;
        int32_t j = 0;
        for (; j < wide; ++j) {
            uint32_t pixel;
            std::memcpy(&pixel, sourceRow + static_cast<size_t>(columns[size_t(j)]) * 3, 4);
            std::memcpy(targetRow + static_cast<size_t>(j) * 3, &pixel, 4);
        }
        for (; j < inside; ++j) {
            const uint8_t* from = sourceRow + static_cast<size_t>(columns[size_t(j)]) * 3;
            uint8_t* to = targetRow + static_cast<size_t>(j) * 3;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
        written = targetRow;
        writtenFrom = r;
    }
}

void Resample(uint8_t* target, const uint8_t* source, int32_t targetWidth, int32_t targetHeight,
              int32_t sourceWidth, int32_t sourceHeight) {
    ResampleIntoRect(target, targetWidth, targetHeight, ScreenRect{0, 0, targetWidth, targetHeight}, source,
                     PaddedRowBytes(sourceWidth), sourceWidth, sourceHeight);
}

void Resample(FrameBuffer& target, const uint8_t* source, int32_t sourceWidth,
              int32_t sourceHeight) {
    if (target.Empty()) return;
    Resample(target.Data(), source, target.Width(), target.Height(), sourceWidth, sourceHeight);
}

namespace {

// Memory row r of `source` (rows `sourceStride` bytes apart) to memory row r of the packed
// `target`, width x 3 bytes each; one block copy when the rows lie back to back.
void CopyRows(uint8_t* target, const uint8_t* source, size_t sourceStride, int32_t width, int32_t height) {
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    if (sourceStride == rowBytes) {
        std::memcpy(target, source, rowBytes * static_cast<size_t>(height));
        return;
    }
    for (int32_t r = 0; r < height; ++r) {
        std::memcpy(target + static_cast<size_t>(r) * rowBytes, source + static_cast<size_t>(r) * sourceStride,
                    rowBytes);
    }
}

}  // namespace

void CopyPaddedRows(uint8_t* target, const uint8_t* source, int32_t width, int32_t height) {
    if (target == nullptr || source == nullptr || width < 1 || height < 1) return;
    CopyRows(target, source, PaddedRowBytes(width), width, height);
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

ScreenRect FitOnScreen(int32_t frameWidth, int32_t frameHeight, int32_t areaWidth, int32_t areaHeight) {
    if (frameWidth < 1 || frameHeight < 1 || areaWidth < 1 || areaHeight < 1) return {};
    const builder::PhotoFit fit =
        builder::ComputeFit(uint32_t(frameWidth), uint32_t(frameHeight), areaWidth, areaHeight);
    if (areaWidth - fit.width <= 1 && areaHeight - fit.height <= 1) return {0, 0, areaWidth, areaHeight};
    // A frame far narrower or flatter than the area keeps one column or row rather than none.
    const int32_t w = std::max(fit.width, 1), h = std::max(fit.height, 1);
    return {(areaWidth - w) / 2, (areaHeight - h) / 2, w, h};
}

void FitFrameToScreen(FrameBuffer& target, const uint8_t* source, size_t sourceStride, int32_t sourceWidth,
                      int32_t sourceHeight) {
    FitFrameToScreen(target, source, sourceStride, sourceWidth, sourceHeight, 0, target.Height());
}

void FitFrameToScreen(FrameBuffer& target, const uint8_t* source, size_t sourceStride, int32_t sourceWidth,
                      int32_t sourceHeight, int32_t firstRow, int32_t endRow) {
    if (target.Empty() || source == nullptr || sourceWidth < 1 || sourceHeight < 1) return;
    if (sourceStride < static_cast<size_t>(sourceWidth) * 3) return;
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, target.Height());
    if (firstRow >= endRow) return;
    const ScreenRect rect = FitOnScreen(sourceWidth, sourceHeight, target.Width(), target.Height());
    if (rect.width == sourceWidth && rect.height == sourceHeight && rect.width == target.Width() &&
        rect.height == target.Height()) {
        // The whole target, at the source's own size.
        CopyRows(target.Data() + static_cast<size_t>(firstRow) * target.RowBytes(),
                 source + static_cast<size_t>(firstRow) * sourceStride, sourceStride, sourceWidth, endRow - firstRow);
    } else {
        ResampleIntoRect(target.Data(), target.Width(), target.Height(), rect, source, sourceStride, sourceWidth,
                         sourceHeight, firstRow, endRow);
    }
}

}  // namespace slide
