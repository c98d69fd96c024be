#include "player/shell/gdiplus_photo_decoder.h"

#include <cstring>

#include "core/decode_budget.h"
#include "player/engine/resample.h"
#include "player/shell/gdiplus_api.h"

namespace slide::shell {
namespace {

// The image bytes as a stream over movable global memory; the stream frees the block.
IStream* StreamOver(const uint8_t* bytes, size_t count) {
    if (count == 0 || count > 0xFFFFFFFFu) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, count);
    if (!block) return nullptr;
    void* p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, bytes, count);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
        GlobalFree(block);
        return nullptr;
    }
    return stream;
}

}  // namespace

bool GdiplusPhotoDecoder::CreateFrameSurface(int32_t frameWidth, int32_t frameHeight) {
    ReleaseFrameSurface();
    if (frameWidth < 1 || frameHeight < 1 || uint64_t(frameWidth) * uint64_t(frameHeight) > kMaxFramePixels) {
        return false;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = frameWidth;
    info.bmiHeader.biHeight = frameHeight;  // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits) {
        if (section) DeleteObject(section);
        return false;
    }
    frameSurface_ = section;
    frameBits_ = static_cast<uint8_t*>(bits);
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
    frameStride_ = (size_t(frameWidth) * 3 + 3) / 4 * 4;
    return true;
}

void GdiplusPhotoDecoder::ReleaseFrameSurface() {
    if (frameSurface_) DeleteObject(frameSurface_);
    frameSurface_ = nullptr;
    frameBits_ = nullptr;
    frameWidth_ = frameHeight_ = 0;
    frameStride_ = 0;
}

bool GdiplusPhotoDecoder::DecodePhoto(const uint8_t* bytes, size_t count, FrameBuffer& target) {
    if (!bytes) return false;
    // Records are stored at the frame size: one declaring far more pixels is damage, and the
    // library is not even asked to read it.
    const DecodeBudget budget = RecordBudget(frameWidth_, frameHeight_);
    uint32_t declaredW = 0, declaredH = 0;
    if (ReadDeclaredImageSize(bytes, count, declaredW, declaredH) && !budget.Allows(declaredW, declaredH)) {
        return false;
    }
    IStream* stream = StreamOver(bytes, count);
    if (!stream) return false;
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (Gdiplus::DllExports::GdipCreateBitmapFromStream(stream, &bitmap) != Gdiplus::Ok ||
        !bitmap) {
        stream->Release();
        return false;
    }
    // Formats whose size is not read above are checked on what the library found, before
    // their pixels are locked or drawn.
    UINT w = 0, h = 0;
    Gdiplus::DllExports::GdipGetImageWidth(bitmap, &w);
    Gdiplus::DllExports::GdipGetImageHeight(bitmap, &h);
    bool ok = false;
    if (budget.Allows(w, h) && frameSurface_ && surface_.dc && target.Width() == state_.screenWidth &&
        target.Height() == state_.screenHeight && !target.Empty() && lock_.Lock()) {
        HGDIOBJ held = SelectObject(surface_.dc, frameSurface_);
        if (held && DrawIntoFrameSurface(bitmap)) {
            CopyToTarget(target);
            ok = true;
        }
        // The memory surface gets its own bitmap back: it holds the last presented frame for
        // the preview, which a frame of another size than the screen would cut off.
        if (held) SelectObject(surface_.dc, held);
        lock_.Unlock();
    }
    Gdiplus::DllExports::GdipDisposeImage(bitmap);
    stream->Release();
    return ok;
}

bool GdiplusPhotoDecoder::DrawIntoFrameSurface(void* image) {
    using namespace Gdiplus;
    auto* bitmap = static_cast<GpBitmap*>(image);
    UINT w = 0, h = 0;
    if (DllExports::GdipGetImageWidth(bitmap, &w) != Ok ||
        DllExports::GdipGetImageHeight(bitmap, &h) != Ok || w == 0 || h == 0) {
        return false;
    }
    // The picture's own pixels, top row first, drawn upright onto the surface: copied as they
    // are at the frame size, otherwise stretched over the whole frame by nearest neighbour,
    // proportions aside (the builder already fitted the photo to the frame), exactly as the
    // Linux player draws them.
    GpRect all(0, 0, INT(w), INT(h));
    BitmapData data{};
    if (DllExports::GdipBitmapLockBits(bitmap, &all, ImageLockModeRead, PixelFormat24bppRGB,
                                       &data) != Ok) {
        return false;
    }
    const auto* pixels = static_cast<const uint8_t*>(data.Scan0);
    if (w == UINT(frameWidth_) && h == UINT(frameHeight_)) {
        const size_t rowBytes = size_t(frameWidth_) * 3;
        for (int32_t y = 0; y < frameHeight_; ++y) {
            std::memcpy(frameBits_ + size_t(frameHeight_ - 1 - y) * frameStride_,
                        pixels + ptrdiff_t(y) * data.Stride, rowBytes);
        }
    } else {
        StretchPicture(frameBits_, frameWidth_, frameHeight_, pixels, data.Stride, 3, w, h);
    }
    DllExports::GdipBitmapUnlockBits(bitmap, &data);
    return true;
}

void GdiplusPhotoDecoder::CopyToTarget(FrameBuffer& target) const {
    FitFrameToScreen(target, frameBits_, frameStride_, frameWidth_, frameHeight_);
}

}  // namespace slide::shell
