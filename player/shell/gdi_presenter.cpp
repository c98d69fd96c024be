/*
 * Shows bottom-up 24-bit frames in a window through GDI, either monitor by monitor or shrunk into
 * a small preview. For the preview, PresentFrame draws the frame at full size into a memory
 * surface and stretches that; otherwise it hands the frame to the monitor list, which has it drawn
 * in bands by DrawRows, possibly on several threads. DibRows supplies the rows with the four-byte
 * alignment GDI demands. Its buffers are shared by the bands, so SetMonitors must have sized them
 * before drawing starts.
 */
#include "player/shell/gdi_presenter.h"

#include <cstring>

#include "player/engine/resample.h"

namespace slide::shell {

// Drops what the surface held before. If this returns false the surface may still own a DC, which
// the next call or ReleaseMemorySurface frees.
bool CreateMemorySurface(MemorySurface& surface, HWND window, int width, int height) {
    ReleaseMemorySurface(surface);
    HDC windowDc = GetDC(window);
    if (!windowDc) return false;
    bool ok = false;
    surface.dc = CreateCompatibleDC(windowDc);
    if (surface.dc && width > 0 && height > 0) {
        // Made from the window's DC on purpose: a new memory DC holds a monochrome bitmap, and one
        // compatible with it would be monochrome too.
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

// The order counts: a bitmap cannot be deleted while it is selected, so the DC gets its first one
// back before both go. The reset at the end makes a second call harmless.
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

// Reserves room only for widths whose rows need padding: 1366 pixels take 4098 bytes, padded to
// 4100, while 1024 pixels take 3072 and are used straight from the frame.
void DibRows::Prepare(int32_t width, int32_t height) {
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    const size_t stride = (rowBytes + 3) / 4 * 4;
    padded_.resize(stride == rowBytes ? 0 : stride * static_cast<size_t>(height));  // padding stays zero
}

// Returns a pointer to firstRow, not to row 0; endRow is exclusive. Each row is copied to its own
// place, so bands with separate rows can be filled in at the same time, provided Prepare has run
// for this size. The result may point into the frame itself, so the frame must outlive its use.
const void* DibRows::Rows(const FrameBuffer& buffer, int32_t firstRow, int32_t endRow) {
    const size_t rowBytes = buffer.RowBytes();
    const size_t stride = (rowBytes + 3) / 4 * 4;
    if (stride == rowBytes) return buffer.Data() + static_cast<size_t>(firstRow) * rowBytes;
    for (int32_t r = firstRow; r < endRow; ++r) {
        std::memcpy(padded_.data() + static_cast<size_t>(r) * stride, buffer.Data() + static_cast<size_t>(r) * rowBytes,
                    rowBytes);
    }
    return padded_.data() + static_cast<size_t>(firstRow) * stride;
}

const void* DibRows::Rows(const FrameBuffer& buffer) {
    const size_t stride = (buffer.RowBytes() + 3) / 4 * 4;
    // Catches a change of size. With a width that needs no padding the sizes always differ, but
    // Prepare then merely keeps the buffer empty.
    if (padded_.size() != stride * static_cast<size_t>(buffer.Height())) Prepare(buffer.Width(), buffer.Height());
    return Rows(buffer, 0, buffer.Height());
}

namespace {

// A monitor that cannot be queried is left out; returning TRUE keeps the enumeration going.
BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) reinterpret_cast<std::vector<MONITORINFO>*>(list)->push_back(info);
    return TRUE;
}

}  // namespace

// Moves the monitors from virtual-screen to client coordinates. With the client origin at (-1280,
// 0), the primary starts at x = 1280 and a monitor spanning -1280 to 0 becomes 0 to 1280.
MonitorLayout ReadMonitorLayout(HWND window) {
    POINT origin{0, 0};  // the window's client origin on the virtual screen
    ClientToScreen(window, &origin);
    std::vector<MONITORINFO> monitors;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    MonitorLayout layout;
    layout.primaryOrigin = POINT{-origin.x, -origin.y};  // the primary monitor starts at (0, 0)
    for (const MONITORINFO& m : monitors) {
        // The primary is already described by primaryOrigin and would otherwise be listed twice.
        if (m.dwFlags & MONITORINFOF_PRIMARY) continue;
        RECT r = m.rcMonitor;
        OffsetRect(&r, -origin.x, -origin.y);
        layout.others.push_back(r);
    }
    return layout;
}

// Replaces the row buffers the bands write to, so it must not run while a frame is being
// presented.
void GdiPresenter::SetMonitors(const MonitorLayout& layout) {
    std::vector<MonitorPlace> others;
    for (const RECT& r : layout.others) others.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
    monitors_.SetMonitors(layout.primaryOrigin.x, layout.primaryOrigin.y, others, state_.screenWidth,
                          state_.screenHeight);
    // One buffer per monitor, because their pictures can differ in size.
    monitorRows_ = std::vector<DibRows>(static_cast<size_t>(monitors_.Count()));
    // Sized here, before the threads that draw the bands fill them in.
    for (int32_t i = 0; i < monitors_.Count(); ++i) {
        const MonitorPlace place = monitors_.Place(i);
        monitorRows_[static_cast<size_t>(i)].Prepare(place.width, place.height);
    }
}

void GdiPresenter::PresentFrame(const FrameBuffer& buffer) {
    const DibHeader& header = state_.presentHeader;
    if (buffer.Empty() || header.size == 0) return;
    // A frame that does not match the current header is dropped, not scaled.
    if (buffer.Width() != header.width || buffer.Height() != header.height) return;
    if (preview_) {
        HDC windowDc = GetDC(window_);
        if (!windowDc) return;
        if (surface_.dc) {
            DrawFrame(surface_.dc, buffer, rows_, 0, 0);
            StretchToPreview(windowDc);
        }
        // GDI batches calls per thread; flushing sends the picture out now.
        GdiFlush();
        ReleaseDC(window_, windowDc);
    } else {
        if (monitorRows_.empty()) SetMonitors(MonitorLayout{});  // none set: the primary alone
        monitors_.Present(buffer, *this, pool_);
    }
    // Wake the window's thread: where the system keeps window contents off screen and shows
    // them from the window's own thread (Wine does), a frame drawn by the worker reaches the
    // display only when that thread next handles a message.
    PostMessageW(window_, WM_NULL, 0, 0);
}

void GdiPresenter::DrawRows(int32_t monitor, const FrameBuffer& picture, int32_t x, int32_t y, int32_t firstRow,
                            int32_t endRow) {
    // Every band takes its own DC, as threads must not draw through the same one at once.
    // DCX_CACHE gets it from the system's cache even if the window class has a DC of its own.
    HDC dc = GetDCEx(window_, nullptr, DCX_CACHE);
    if (!dc) return;
    const BITMAPINFO info = ToBitmapInfo(MakeDib24Header(picture.Width(), picture.Height()));
    // The picture's whole rectangle, of which the scan lines given (counted from the bottom of
    // the bottom-up picture) are drawn.
    const void* rows = monitorRows_[static_cast<size_t>(monitor)].Rows(picture, firstRow, endRow);
    // For rows 0 to 192 of a picture 768 high, the start line is 0 and the count 192, which fills
    // the lowest lines, y + 576 to y + 767.
    SetDIBitsToDevice(dc, x, y, picture.Width(), picture.Height(), 0, 0, static_cast<UINT>(firstRow),
                      static_cast<UINT>(endRow - firstRow), rows, &info, DIB_RGB_COLORS);
    GdiFlush();  // the batch of this thread
    ReleaseDC(window_, dc);
}

void GdiPresenter::DrawFrame(HDC dc, const FrameBuffer& buffer, DibRows& rows, int x, int y) {
    const BITMAPINFO info = ToBitmapInfo(MakeDib24Header(buffer.Width(), buffer.Height()));
    const int w = buffer.Width(), h = buffer.Height();
    SetDIBitsToDevice(dc, x, y, w, h, 0, 0, 0, h, rows.Rows(buffer), &info, DIB_RGB_COLORS);
}

// Repaints from the frame last kept in the surface, so no new one has to be rendered.
void GdiPresenter::PaintPreview(HDC dc) const {
    if (surface_.dc) StretchToPreview(dc);
}

// Callers check surface_.dc first; it is the source of the stretch.
void GdiPresenter::StretchToPreview(HDC dc) const {
    if (state_.screenWidth < 1 || state_.screenHeight < 1) return;
    // The screen's picture inside the preview with its proportions kept, black around it.
    const ScreenRect fit = FitOnScreen(state_.screenWidth, state_.screenHeight, kPreviewWidth, kPreviewHeight);
    // GDI counts from the top: in a preview 120 high, a fit.y of 10 and a height of 80 give a top
    // of 30.
    const int top = kPreviewHeight - fit.y - fit.height;  // fit.y counts from the bottom
    // Above, below, left and right of the picture. Right and bottom edges are exclusive, so the
    // bars touch the picture without covering it.
    const RECT bars[] = {{0, 0, kPreviewWidth, top},
                         {0, top + fit.height, kPreviewWidth, kPreviewHeight},
                         {0, top, fit.x, top + fit.height},
                         {fit.x + fit.width, top, kPreviewWidth, top + fit.height}};
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (const RECT& bar : bars) {
        // Where the picture reaches the edge, its bar has no area and is skipped.
        if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
    }
    // Halftone averages source pixels when shrinking, where the default mode would drop lines.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);  // required after choosing halftone
    StretchBlt(dc, fit.x, top, fit.width, fit.height, surface_.dc, 0, 0, state_.screenWidth, state_.screenHeight,
               SRCCOPY);
}

}  // namespace slide::shell
