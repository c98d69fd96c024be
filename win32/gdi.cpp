/*
 * Pairs a memory device context with a bitmap for off-screen drawing, and loads and measures
 * bitmaps. FillWhite and CopyTo do nothing until Recreate has succeeded, and again after Release.
 */
#include "win32/gdi.h"

namespace slide::win32 {

bool OffscreenBuffer::Recreate(HWND window, int width, int height) {
    Release();
    WindowDC windowDC(window);
    dc_ = CreateCompatibleDC(windowDC);
    // Made from the window's context, since a new memory context holds a monochrome bitmap and
    // would yield another. Sizes below 1 become 1: 0 x 40 allocates 1 x 40.
    bitmap_ = CreateCompatibleBitmap(windowDC, width > 0 ? width : 1, height > 0 ? height : 1);
    if (!dc_ || !bitmap_) {
        Release();
        return false;
    }
    oldBitmap_ = SelectObject(dc_, bitmap_);
    width_ = width;
    height_ = height;
    return true;
}

void OffscreenBuffer::Release() {
    if (dc_) {
        // A bitmap cannot be deleted properly while it is still selected into a context.
        if (oldBitmap_) SelectObject(dc_, oldBitmap_);
        DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    oldBitmap_ = nullptr;
    width_ = height_ = 0;
}

void OffscreenBuffer::FillWhite() {
    if (!dc_) return;
    const RECT all{0, 0, width_, height_};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

void OffscreenBuffer::CopyTo(HDC target, int x, int y) const {
    if (dc_) BitBlt(target, x, y, width_, height_, dc_, 0, 0, SRCCOPY);
}

HBITMAP LoadBitmapResource(int id) {
    return static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

bool BitmapSize(HBITMAP bitmap, int& width, int& height) {
    BITMAP info{};
    // On failure width and height keep the caller's values.
    if (!bitmap || GetObjectW(bitmap, sizeof(info), &info) != sizeof(info)) return false;
    width = info.bmWidth;
    height = info.bmHeight;
    return true;
}

}  // namespace slide::win32
