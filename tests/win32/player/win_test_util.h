#pragma once
// Helpers for the player's Windows tests: test pictures, image files written through GDI+ or
// by hand (BMP), screen and window capture, screenshots, and bounded waits.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/frame_buffer.h"

namespace slide::wintest {

// A picture whose every pixel depends on its position and `seed`: any shift, flip, shear or
// swapped channel shows. `smooth` gives gradients a lossy codec keeps close.
FrameBuffer PatternFrame(int width, int height, uint32_t seed, bool smooth = false);
// Four flat quadrants: top-left, top-right, bottom-left, bottom-right (as 0x00RRGGBB).
FrameBuffer QuadrantFrame(int width, int height, const uint32_t colours[4]);

// Image files of a frame.
std::vector<uint8_t> EncodeBmp(const FrameBuffer& frame);
// "image/png" or "image/jpeg" through GDI+ (which must be started); empty on failure.
std::vector<uint8_t> EncodeWithGdiplus(const FrameBuffer& frame, const wchar_t* mimeType,
                                       int jpegQuality = 95);
// Decodes an image file with GDI+ into a frame of its own size; empty on failure.
FrameBuffer DecodeWithGdiplus(const std::vector<uint8_t>& bytes);

// The screen (or a rectangle of it) and a window's client area, read back through a DIB.
FrameBuffer CaptureScreen(const RECT& area);
FrameBuffer CaptureScreen();
FrameBuffer CaptureWindow(HWND window, int width, int height);
FrameBuffer CaptureDeviceContext(HDC source, int x, int y, int width, int height);

// Where screenshots go (created on first use); writes `name`.bmp there and returns the path.
std::wstring SaveScreenshot(const FrameBuffer& frame, const std::wstring& name);

// Largest per-channel difference; INT_MAX when the sizes differ.
int MaxDifference(const FrameBuffer& a, const FrameBuffer& b);
bool SameFrame(const FrameBuffer& a, const FrameBuffer& b);
double MeanDifference(const FrameBuffer& a, const FrameBuffer& b);  // per byte; 255 on size mismatch
bool AllBlack(const FrameBuffer& frame);
uint32_t PixelRgb(const FrameBuffer& frame, int x, int yFromTop);

// Paths.
std::wstring Widen(const std::string& text);
std::wstring WindowsPath(const std::string& unixPath);  // "/a/b" -> "Z:\a\b"
std::wstring TestDirectory();                            // the folder of the test program
bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFileBytes(const std::wstring& path);

// Waits until `done` holds or `timeoutMs` passes, handling this thread's messages meanwhile
// (windows of this thread stay responsive). Returns the last value of `done`.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs);
// Waits for a handle while handling messages; true when it was signalled.
bool WaitForHandle(HANDLE handle, DWORD timeoutMs);

// A started program; ends it (if still running) when destroyed.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Start(const std::wstring& program, const std::wstring& arguments);
    bool WaitForExit(DWORD timeoutMs);  // handles messages while waiting
    DWORD ExitCode() const;
    bool Running() const;
    DWORD Id() const { return info_.dwProcessId; }

private:
    PROCESS_INFORMATION info_{};
};

// The first visible top-level window of `className` and `title` that belongs to `processId`.
HWND FindProcessWindow(DWORD processId, const wchar_t* className, const wchar_t* title);

// A plain top-level popup of this test (grey background), e.g. to host a preview.
class HostWindow {
public:
    HostWindow(int x, int y, int width, int height, bool topmost = false);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    HWND Handle() const { return window_; }
    void Destroy();

private:
    HWND window_ = nullptr;
};

// Real input through the system's input queue.
void PressKey(WORD virtualKey);
void MoveMouseBy(int dx, int dy);

}  // namespace slide::wintest
