#include "builder/win32/thumbnail_import.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "builder/app/builder_window_rules.h"

namespace slide::builder {

namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;

constexpr gp::PixelFormat kFormat32Argb = 0x0026200A;

std::unique_ptr<GdiplusImage> ScaledCopy(GdiplusImage& image, uint32_t width, uint32_t height) {
    if (!image.Ok() || width == 0 || height == 0) return nullptr;
    gp::GpBitmap* bitmap = nullptr;
    if (flat::GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height), 0, kFormat32Argb,
                                        nullptr, &bitmap) != gp::Ok) {
        return nullptr;
    }
    auto copy = std::make_unique<GdiplusImage>(bitmap);
    gp::GpGraphics* graphics = nullptr;
    if (flat::GdipGetImageGraphicsContext(bitmap, &graphics) != gp::Ok) return nullptr;
    flat::GdipSetInterpolationMode(graphics, gp::InterpolationModeHighQualityBicubic);
    flat::GdipSetPixelOffsetMode(graphics, gp::PixelOffsetModeHalf);
    const gp::GpStatus drawn = flat::GdipDrawImageRectI(graphics, static_cast<gp::GpImage*>(image.Native()), 0,
                                                        0, static_cast<INT>(width), static_cast<INT>(height));
    flat::GdipDeleteGraphics(graphics);
    return drawn == gp::Ok ? std::move(copy) : nullptr;
}

bool ImportThumbnailPhoto(const std::string& path, ThumbnailPhoto& photo) {
    photo = ThumbnailPhoto{};
    auto entry = std::make_unique<PhotoEntry>();
    if (!MakePhotoEntry(path, *entry)) return false;
    // The full picture lives only inside this function.
    std::unique_ptr<GdiplusImage> full = GdiplusImage::FromFile(path);
    UINT width = 0, height = 0;
    if (full->Ok() && flat::GdipGetImageWidth(static_cast<gp::GpImage*>(full->Native()), &width) == gp::Ok &&
        flat::GdipGetImageHeight(static_cast<gp::GpImage*>(full->Native()), &height) == gp::Ok) {
        const ThumbnailExtent size = StoredThumbnailSize(width, height);
        photo.thumbnail = ScaledCopy(*full, size.width, size.height);
        if (photo.thumbnail) {
            entry->width = width;
            entry->height = height;
        }
    }
    photo.entry = std::move(entry);
    return true;
}

}  // namespace slide::builder
