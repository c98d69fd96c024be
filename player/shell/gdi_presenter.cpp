#include "player/shell/gdi_presenter.h"

#include <cstring>

namespace slide::shell {

bool CreateMemorySurface(MemorySurface& surface, HWND window, int width, int height) {
    ReleaseMemorySurface(surface);
    HDC windowDc = GetDC(window);
    if (!windowDc) return false;
    bool ok = false;
    surface.dc = CreateCompatibleDC(windowDc);
    if (surface.dc && width > 0 && height > 0) {
        surface.bitmap = CreateCompatibleBitmap(windowDc, width, height);
        if (surface.bitmap) {
            surface.previous = SelectObject(surface.dc, surface.bitmap);
            surface.width = width;
            surface.height = height;
            ok = true;
        }
    }
    ReleaseDC(window, windowDc);
    return ok;
}

void ReleaseMemorySurface(MemorySurface& surface) {
    if (surface.dc && surface.previous) SelectObject(surface.dc, surface.previous);
    if (surface.bitmap) DeleteObject(surface.bitmap);
    if (surface.dc) DeleteDC(surface.dc);
    surface = MemorySurface{};
}

BITMAPINFO ToBitmapInfo(const DibHeader& header) {
    BITMAPINFO info{};
    BITMAPINFOHEADER& h = info.bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = header.width;
    h.biHeight = header.height;
    h.biPlanes = header.planes;
    h.biBitCount = header.bitCount;
    h.biCompression = header.compression;
    h.biSizeImage = header.sizeImage;
    h.biXPelsPerMeter = header.xPelsPerMeter;
    h.biYPelsPerMeter = header.yPelsPerMeter;
    h.biClrUsed = header.clrUsed;
    h.biClrImportant = header.clrImportant;
    return info;
}

const void* DibRows::Rows(const FrameBuffer& buffer) {
    const size_t rowBytes = buffer.RowBytes();
    const size_t stride = (rowBytes + 3) / 4 * 4;
    if (stride == rowBytes) return buffer.Data();
    const size_t height = static_cast<size_t>(buffer.Height());
    padded_.resize(stride * height);  // padding bytes stay zero
    for (size_t r = 0; r < height; ++r) {
        std::memcpy(padded_.data() + r * stride, buffer.Data() + r * rowBytes, rowBytes);
    }
    return padded_.data();
}

void GdiPresenter::PresentFrame(const FrameBuffer& buffer) {
    const DibHeader& header = state_.presentHeader;
    if (buffer.Empty() || header.size == 0) return;
    if (buffer.Width() != header.width || buffer.Height() != header.height) return;
    HDC windowDc = GetDC(window_);
    if (!windowDc) return;
    if (preview_) {
        if (surface_.dc) {
            DrawFrame(surface_.dc, buffer);
            StretchToPreview(windowDc);
        }
    } else {
        DrawFrame(windowDc, buffer);
    }
    GdiFlush();
    ReleaseDC(window_, windowDc);
    // Wake the window's thread: where the system keeps window contents off screen and shows
    // them from the window's own thread (Wine does), a frame drawn by the worker reaches the
    // display only when that thread next handles a message.
    PostMessageW(window_, WM_NULL, 0, 0);
}

void GdiPresenter::DrawFrame(HDC dc, const FrameBuffer& buffer) {
    const DibHeader& header = state_.presentHeader;
    const BITMAPINFO info = ToBitmapInfo(header);
    const int w = header.width, h = header.height;
    SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, rows_.Rows(buffer), &info, DIB_RGB_COLORS);
}

void GdiPresenter::PaintPreview(HDC dc) const {
    if (surface_.dc) StretchToPreview(dc);
}

void GdiPresenter::StretchToPreview(HDC dc) const {
    if (state_.screenWidth < 1 || state_.screenHeight < 1) return;
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);  // required after choosing halftone
    StretchBlt(dc, 0, 0, kPreviewWidth, kPreviewHeight, surface_.dc, 0, 0, state_.screenWidth,
               state_.screenHeight, SRCCOPY);
}

}  // namespace slide::shell
