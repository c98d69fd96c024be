#pragma once
// Owners of GDI and kernel resources: each releases what it holds when it goes, in the way the
// resource needs (DeleteObject, ReleaseDC, EndPaint, DeleteDC, CloseHandle, ReleaseCapture),
// and a device context gets its previously selected object back before it is released.

#include <windows.h>

#include <utility>

namespace slide::win32 {

// A kernel handle (event, thread, file, ...). Null and INVALID_HANDLE_VALUE hold nothing.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE handle = nullptr) {
        if (*this) CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

// A GDI object (bitmap, brush, font, pen), deleted when replaced and when this goes.
template <class T>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(T handle) : handle_(handle) {}
    ~GdiObject() { Reset(); }
    GdiObject(GdiObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    GdiObject& operator=(GdiObject&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    T Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void Reset(T handle = nullptr) {
        if (handle_) DeleteObject(handle_);
        handle_ = handle;
    }
    T Release() { return std::exchange(handle_, nullptr); }

private:
    T handle_ = nullptr;
};

using Bitmap = GdiObject<HBITMAP>;
using Brush = GdiObject<HBRUSH>;
using Font = GdiObject<HFONT>;
using Pen = GdiObject<HPEN>;

// Selects an object into a device context and selects the previous one back when it goes.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object ? SelectObject(dc, object) : nullptr) {}
    ~SelectedObject() {
        if (previous_) SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// GetDC / ReleaseDC.
class WindowDC {
public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDC() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC Get() const { return dc_; }
    operator HDC() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// BeginPaint / EndPaint.
class PaintDC {
public:
    explicit PaintDC(HWND window) : window_(window) { dc_ = BeginPaint(window, &paint_); }
    ~PaintDC() { EndPaint(window_, &paint_); }
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;
    HDC Get() const { return dc_; }
    operator HDC() const { return dc_; }
    const PAINTSTRUCT& Info() const { return paint_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_ = nullptr;
};

// CreateCompatibleDC / DeleteDC.
class MemoryDC {
public:
    explicit MemoryDC(HDC compatible) : dc_(CreateCompatibleDC(compatible)) {}
    ~MemoryDC() {
        if (dc_) DeleteDC(dc_);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC Get() const { return dc_; }
    operator HDC() const { return dc_; }

private:
    HDC dc_;
};

// The mouse captured for one window from a press to its release.
class MouseCapture {
public:
    MouseCapture() = default;
    ~MouseCapture() { Release(); }
    MouseCapture(const MouseCapture&) = delete;
    MouseCapture& operator=(const MouseCapture&) = delete;
    void Take(HWND window) {
        SetCapture(window);
        window_ = window;
    }
    void Release() {
        if (!window_) return;
        if (GetCapture() == window_) ReleaseCapture();
        window_ = nullptr;
    }
    bool Held() const { return window_ != nullptr; }

private:
    HWND window_ = nullptr;
};

// An off-screen bitmap of a window's client size with its memory device context: every state
// change is composed there and copied to the window at once.
class OffscreenBuffer {
public:
    OffscreenBuffer() = default;
    ~OffscreenBuffer() { Release(); }
    OffscreenBuffer(const OffscreenBuffer&) = delete;
    OffscreenBuffer& operator=(const OffscreenBuffer&) = delete;

    // Releases the old buffer and makes one of width x height compatible with the window.
    bool Recreate(HWND window, int width, int height);
    // Selects the previous bitmap back, then deletes the context and the bitmap.
    void Release();
    bool Exists() const { return dc_ != nullptr; }
    HDC DC() const { return dc_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Paints the whole buffer white, where every state's picture starts.
    void FillWhite();
    // Copies the whole buffer to `target` at (x, y) (SRCCOPY).
    void CopyTo(HDC target, int x = 0, int y = 0) const;

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// A bitmap resource of this program at its natural size and colours; nullptr when missing.
HBITMAP LoadBitmapResource(int id);
// The size of a bitmap; false when it cannot be read.
bool BitmapSize(HBITMAP bitmap, int& width, int& height);

}  // namespace slide::win32
