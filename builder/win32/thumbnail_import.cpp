/*
 * Decodes a photo, scales it down and keeps the result as plain 32-bit pixels, from which a
 * drawable image can be built later. MakeImportedThumbnail and ThumbnailImage are the two
 * directions, and both use the same row-by-row transfer between a locked bitmap and a vector. The
 * stored pixels hold no GDI+ object, so they do not depend on the bitmap they came from.
 */
#include "builder/win32/thumbnail_import.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

#include "builder/app/builder_window_rules.h"

namespace slide::builder {

namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;

constexpr gp::PixelFormat kFormat32Argb = 0x0026200A;

std::unique_ptr<GdiplusImage> ScaledCopy(GdiplusImage& image, uint32_t width, uint32_t height) {
    if (!image.Ok() || width == 0 || height == 0) return nullptr;
    gp::GpBitmap* bitmap = nullptr;
    // Stride 0 with null pixel memory makes the library allocate the pixels itself.
    if (flat::GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), 0, kFormat32Argb,
                                        nullptr, &bitmap) != gp::Ok) {
        return nullptr;
    }
    // Owned from here on, so the early returns below dispose the bitmap.
    auto copy = std::make_unique<GdiplusImage>(bitmap);
    gp::GpGraphics* graphics = nullptr;
    if (flat::GdipGetImageGraphicsContext(bitmap, &graphics) != gp::Ok) return nullptr;
    flat::GdipSetInterpolationMode(graphics, gp::InterpolationModeHighQualityBicubic);
    // By default pixel centres lie on whole coordinates, which shifts a scaled picture by half a
    // pixel; this offset lines its edges up with the target's.
    flat::GdipSetPixelOffsetMode(graphics, gp::PixelOffsetModeHalf);
    const gp::GpStatus drawn = flat::GdipDrawImageRectI(graphics, static_cast<gp::GpImage*>(image.Native()), 0,
                                                        0, static_cast<INT>(width), static_cast<INT>(height));
    flat::GdipDeleteGraphics(graphics);
    // A conditional expression gets no implicit move of a local, so the unique_ptr has to be moved
    // explicitly.
    return drawn == gp::Ok ? std::move(copy) : nullptr;
}

namespace {

// Copies (or, with `toImage`, fills) the 32-bit pixels of a bitmap of pixels.width x height.
bool TransferPixels(gp::GpBitmap* bitmap, ThumbnailPixels& pixels, bool toImage) {
    gp::GpRect rect(0, 0, static_cast<INT>(pixels.width), static_cast<INT>(pixels.height));
    gp::BitmapData lock{};
    const UINT mode = toImage ? gp::ImageLockModeWrite : gp::ImageLockModeRead;
    if (flat::GdipBitmapLockBits(bitmap, &rect, mode, kFormat32Argb, &lock) != gp::Ok) return false;
    const size_t rowBytes = size_t(pixels.width) * 4;
    for (uint32_t y = 0; y < pixels.height; ++y) {
        // The lock's stride may exceed the row's bytes or be negative, so rows are found by signed
        // stride on this side and by width on ours. At width 160 each copy is 640 bytes, and row 3
        // begins at element 480 of the vector.
        auto* row = static_cast<uint8_t*>(lock.Scan0) + ptrdiff_t(y) * lock.Stride;
        auto* ours = reinterpret_cast<uint8_t*>(pixels.argb.data() + size_t(y) * pixels.width);
        if (toImage) {
            std::memcpy(row, ours, rowBytes);
        } else {
            std::memcpy(ours, row, rowBytes);
        }
    }
    return flat::GdipBitmapUnlockBits(bitmap, &lock) == gp::Ok;
}

}  // namespace

ImportedThumbnail MakeImportedThumbnail(const std::string& path) {
    ImportedThumbnail photo;
    photo.path = path;
    // There are three outcomes: fits stays false when no entry can be made, fits with a failure
    // text when the picture cannot be used, and fits with a thumbnail on success.
    if (!MakePhotoEntry(path, photo.entry)) return photo;
    photo.fits = true;
    // The full picture lives only inside this function.
    std::unique_ptr<GdiplusImage> full = GdiplusImage::FromFile(path);
    UINT width = 0, height = 0;
    if (!full->Ok() || flat::GdipGetImageWidth(static_cast<gp::GpImage*>(full->Native()), &width) != gp::Ok ||
        flat::GdipGetImageHeight(static_cast<gp::GpImage*>(full->Native()), &height) != gp::Ok) {
        photo.failure = full->Refusal().empty() ? kCannotBeRead : full->Refusal();
        return photo;
    }
    const ThumbnailExtent size = StoredThumbnailSize(width, height);
    std::unique_ptr<GdiplusImage> scaled = ScaledCopy(*full, size.width, size.height);
    // Frees the full picture before the pixel vector is allocated; the scaled copy has its own
    // pixels.
    full.reset();
    ThumbnailPixels pixels;
    pixels.width = size.width;
    pixels.height = size.height;
    pixels.argb.resize(size_t(size.width) * size.height);
    if (!scaled || pixels.argb.empty() ||
        !TransferPixels(static_cast<gp::GpBitmap*>(scaled->Native()), pixels, false)) {
        photo.failure = kCannotBeRead;
        return photo;
    }
    // The entry gets the full picture's size, not the thumbnail's, and only once the pixels have
    // been read.
    photo.entry.width = width;
    photo.entry.height = height;
    photo.thumbnail = std::move(pixels);
    return photo;
}

std::unique_ptr<GdiplusImage> ThumbnailImage(const ThumbnailPixels& pixels) {
    // The transfer trusts width and height, so the vector must match them exactly: 160 x 120 needs
    // 19200 elements, and fewer would be read past the end.
    if (pixels.width == 0 || pixels.height == 0 || pixels.argb.size() != size_t(pixels.width) * pixels.height) {
        return nullptr;
    }
    gp::GpBitmap* bitmap = nullptr;
    if (flat::GdipCreateBitmapFromScan0(static_cast<INT>(pixels.width), static_cast<INT>(pixels.height), 0,
                                        kFormat32Argb, nullptr, &bitmap) != gp::Ok) {
        return nullptr;
    }
    auto image = std::make_unique<GdiplusImage>(bitmap);
    ThumbnailPixels copy = pixels;  // the transfer reads from a writable buffer
    if (!TransferPixels(bitmap, copy, true)) return nullptr;
    return image;
}

}  // namespace slide::builder
