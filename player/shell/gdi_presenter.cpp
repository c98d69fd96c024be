#include "player/shell/gdi_presenter.h"

#include <cstring>

#include "core/decode_budget.h"
#include "player/engine/resample.h"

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

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) reinterpret_cast<std::vector<MONITORINFO>*>(list)->push_back(info);
    return TRUE;
}

}  // namespace

MonitorLayout ReadMonitorLayout(HWND window) {
    POINT origin{0, 0};  // the window's client origin on the virtual screen
    ClientToScreen(window, &origin);
    std::vector<MONITORINFO> monitors;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    MonitorLayout layout;
    layout.primaryOrigin = POINT{-origin.x, -origin.y};  // the primary monitor starts at (0, 0)
    for (const MONITORINFO& m : monitors) {
        if (m.dwFlags & MONITORINFOF_PRIMARY) continue;
        RECT r = m.rcMonitor;
        OffsetRect(&r, -origin.x, -origin.y);
        layout.others.push_back(r);
    }
    return layout;
}

void GdiPresenter::SetMonitors(const MonitorLayout& layout) {
    primaryOrigin_ = layout.primaryOrigin;
    others_.clear();
    for (const RECT& r : layout.others) {
        const int w = r.right - r.left, h = r.bottom - r.top;
        if (w < 1 || h < 1 || uint64_t(w) * uint64_t(h) > kMaxFramePixels) continue;
        OtherMonitor& m = others_.emplace_back();
        m.rect = r;
        // A monitor of another size gets its own frame, black where the fitted picture leaves
        // bars; one of the screen's size shows the screen's frame itself.
        if ((w != state_.screenWidth || h != state_.screenHeight) && !m.fitted.Allocate(w, h)) others_.pop_back();
    }
}

void GdiPresenter::PresentFrame(const FrameBuffer& buffer) {
    const DibHeader& header = state_.presentHeader;
    if (buffer.Empty() || header.size == 0) return;
    if (buffer.Width() != header.width || buffer.Height() != header.height) return;
    HDC windowDc = GetDC(window_);
    if (!windowDc) return;
    if (preview_) {
        if (surface_.dc) {
            DrawFrame(surface_.dc, buffer, rows_, 0, 0);
            StretchToPreview(windowDc);
        }
    } else {
        DrawFrame(windowDc, buffer, rows_, primaryOrigin_.x, primaryOrigin_.y);
        for (OtherMonitor& m : others_) {
            if (m.fitted.Empty()) {
                DrawFrame(windowDc, buffer, m.rows, m.rect.left, m.rect.top);
                continue;
            }
            FitFrameToScreen(m.fitted, buffer.Data(), buffer.RowBytes(), buffer.Width(), buffer.Height());
            DrawFrame(windowDc, m.fitted, m.rows, m.rect.left, m.rect.top);
        }
    }
    GdiFlush();
    ReleaseDC(window_, windowDc);
    // Wake the window's thread: where the system keeps window contents off screen and shows
    // them from the window's own thread (Wine does), a frame drawn by the worker reaches the
    // display only when that thread next handles a message.
    PostMessageW(window_, WM_NULL, 0, 0);
}

void GdiPresenter::DrawFrame(HDC dc, const FrameBuffer& buffer, DibRows& rows, int x, int y) {
    const BITMAPINFO info = ToBitmapInfo(MakeDib24Header(buffer.Width(), buffer.Height()));
    const int w = buffer.Width(), h = buffer.Height();
    SetDIBitsToDevice(dc, x, y, w, h, 0, 0, 0, h, rows.Rows(buffer), &info, DIB_RGB_COLORS);
}

void GdiPresenter::PaintPreview(HDC dc) const {
    if (surface_.dc) StretchToPreview(dc);
}

void GdiPresenter::StretchToPreview(HDC dc) const {
    if (state_.screenWidth < 1 || state_.screenHeight < 1) return;
    // The screen's picture inside the preview with its proportions kept, black around it.
    const ScreenRect fit = FitOnScreen(state_.screenWidth, state_.screenHeight, kPreviewWidth, kPreviewHeight);
    const int top = kPreviewHeight - fit.y - fit.height;  // fit.y counts from the bottom
    const RECT bars[] = {{0, 0, kPreviewWidth, top},
                         {0, top + fit.height, kPreviewWidth, kPreviewHeight},
                         {0, top, fit.x, top + fit.height},
                         {fit.x + fit.width, top, kPreviewWidth, top + fit.height}};
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (const RECT& bar : bars) {
        if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
    }
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);  // required after choosing halftone
    StretchBlt(dc, fit.x, top, fit.width, fit.height, surface_.dc, 0, 0, state_.screenWidth, state_.screenHeight,
               SRCCOPY);
}

}  // namespace slide::shell
