/*
 * Makes test pictures, encodes and decodes them as image files, reads the screen back, and starts
 * a program and sends it real input, so that a test can compare what is shown with what was
 * stored. Pictures travel as FrameBuffer, bottom row first with blue, green and red bytes; rows in
 * DIBs and BMP files are padded to 4 bytes, so PaddedRows and FromDib convert on the way out and
 * in. The screen, window and device context captures share CaptureDc. WaitUntil and WaitForHandle
 * share PumpAndWait, which keeps the calling thread's windows responsive. Encoding and decoding
 * through GDI+ need a session the caller has started.
 */
#include "tests/win32/player/win_test_util.h"

#include <climits>
#include <cstring>
#include <cstdlib>

#include "player/shell/gdiplus_api.h"

namespace slide::wintest {

using namespace Gdiplus;

FrameBuffer PatternFrame(int width, int height, uint32_t seed, bool smooth) {
    FrameBuffer f(width, height);
    // Unsigned arithmetic wraps, so a seed gives the same sequence on each run, and neighbouring
    // seeds start far apart: seed 1 starts at 2654448106, seed 2 at 1013916571.
    uint32_t s = seed * 2654435761u + 12345u;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = f.Row(height - 1 - y);  // y counts from the top
        for (int x = 0; x < width; ++x) {
            uint8_t* p = row + 3 * x;
            if (smooth) {
                // Runs from 0 in the first column to 255 in the last. The inner test avoids
                // dividing by zero when the picture is one pixel wide.
                p[0] = uint8_t((x * 255) / (width > 1 ? width - 1 : 1));
                p[1] = uint8_t((y * 255) / (height > 1 ? height - 1 : 1));
                // A diagonal ramp that rises by 2 per pixel and wraps at 256. With seed 3 it
                // starts at 180 and falls back to 0 where x + y is 38.
                p[2] = uint8_t(((x + y) * 2 + seed * 60) & 0xFF);
                // A flat grey block in the top-left corner only, so a flipped or mirrored picture
                // cannot match. Seed 3 gives grey 140.
                if (x < width / 4 && y < height / 4) p[0] = p[1] = p[2] = uint8_t(seed * 40 + 20);
            } else {
                // The state advances once per pixel and carries over from row to row, so the
                // pixels must be visited in this order to get the same picture.
                s = s * 1103515245u + 12345u;
                p[0] = uint8_t(s >> 24);
                p[1] = uint8_t((x * 7 + y * 3 + seed * 50) & 0xFF);
                p[2] = uint8_t((s >> 16) ^ uint8_t(y));
            }
        }
    }
    return f;
}

FrameBuffer QuadrantFrame(int width, int height, const uint32_t colours[4]) {
    FrameBuffer f(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The lower half adds 2 and the right half adds 1. In a 4 x 4 frame, pixel (3, 1)
            // takes colour 1, top-right. With an odd size the middle row or column belongs to the
            // lower or right half.
            const uint32_t c = colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            uint8_t* p = f.Pixel(x, height - 1 - y);
            // The lowest byte is blue and comes first in memory: 0x00FF8000 is stored as 00, 80,
            // FF.
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
        }
    }
    return f;
}

namespace {

// Rounds the row up to a multiple of 4 bytes: width 5 needs 15 bytes and gets 16, width 4 needs 12
// and stays at 12.
size_t Stride(int width) { return (size_t(width) * 3 + 3) / 4 * 4; }

// The frame with rows padded to 4 bytes, still bottom-up.
std::vector<uint8_t> PaddedRows(const FrameBuffer& frame) {
    const size_t stride = Stride(frame.Width());
    // The vector starts zeroed, so the padding bytes are zero and equal frames give equal files.
    std::vector<uint8_t> out(stride * size_t(frame.Height()));
    for (int r = 0; r < frame.Height(); ++r) {
        std::memcpy(out.data() + r * stride, frame.Row(r), frame.RowBytes());
    }
    return out;
}

void PutU16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void PutU32(std::vector<uint8_t>& v, uint32_t x) {
    // Lowest byte first, as BMP wants it: 54 becomes 36 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

bool EncoderFor(const wchar_t* mimeType, CLSID& clsid) {
    UINT count = 0, size = 0;
    if (DllExports::GdipGetImageEncodersSize(&count, &size) != Ok || size == 0) return false;
    // The size in bytes covers the codec array and also the strings its entries point to, so room
    // for the entries alone would be too little. The class id is copied out before this storage
    // goes away.
    std::vector<uint8_t> storage(size);
    auto* codecs = reinterpret_cast<ImageCodecInfo*>(storage.data());
    if (DllExports::GdipGetImageEncoders(count, size, codecs) != Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, mimeType) == 0) {
            clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

FrameBuffer FromDib(const uint8_t* bits, int width, int height) {
    FrameBuffer f(width, height);
    const size_t stride = Stride(width);
    for (int r = 0; r < height; ++r) std::memcpy(f.Row(r), bits + r * stride, f.RowBytes());
    return f;
}

// Copies `width` x `height` pixels at (x, y) of `source` into a new frame.
FrameBuffer CaptureDc(HDC source, int x, int y, int width, int height) {
    if (width < 1 || height < 1) return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A positive height makes the DIB bottom-up like FrameBuffer, so FromDib copies row to row
    // without flipping.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) return {};
    HDC memory = CreateCompatibleDC(source);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    // GDI may batch drawing calls; the bits can be read directly only once the copy has been
    // carried out.
    GdiFlush();
    FrameBuffer f = FromDib(static_cast<uint8_t*>(bits), width, height);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(dib);
    return f;
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const FrameBuffer& frame) {
    const std::vector<uint8_t> rows = PaddedRows(frame);
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // The file header, the info header and the pixel rows together. A 2 x 2 frame has two rows of
    // 8 bytes, so 70 in all.
    PutU32(out, uint32_t(14 + 40 + rows.size()));
    PutU32(out, 0);
    PutU32(out, 14 + 40);
    PutU32(out, 40);
    PutU32(out, uint32_t(frame.Width()));
    // A positive height declares the rows bottom-up, the order PaddedRows leaves them in.
    PutU32(out, uint32_t(frame.Height()));
    PutU16(out, 1);
    PutU16(out, 24);
    PutU32(out, 0);
    PutU32(out, uint32_t(rows.size()));
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, 0);
    PutU32(out, 0);
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

std::vector<uint8_t> EncodeWithGdiplus(const FrameBuffer& frame, const wchar_t* mimeType,
                                       int jpegQuality) {
    CLSID clsid;
    if (!EncoderFor(mimeType, clsid)) return {};
    // GDI+ uses this memory in place rather than copying it, so the rows must live until the
    // bitmap is disposed of.
    std::vector<uint8_t> rows = PaddedRows(frame);
    const INT stride = INT(Stride(frame.Width()));
    // GDI+ wants the top row first: start at the last memory row and walk backwards.
    GpBitmap* bitmap = nullptr;
    // With 3 rows of 8 bytes the scan starts at byte 16 and goes on to 8 and 0.
    if (DllExports::GdipCreateBitmapFromScan0(frame.Width(), frame.Height(), -stride,
                                              PixelFormat24bppRGB,
                                              rows.data() + size_t(stride) * (frame.Height() - 1),
                                              &bitmap) != Ok) {
        return {};
    }
    IStream* stream = nullptr;
    std::vector<uint8_t> out;
    // TRUE lets the stream own its memory and free it on the last release, so the bytes are copied
    // out before Release.
    if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
        EncoderParameters params{};
        ULONG quality = ULONG(jpegQuality);
        params.Count = 1;
        params.Parameter[0].Guid = EncoderQuality;
        params.Parameter[0].Type = EncoderParameterValueTypeLong;
        params.Parameter[0].NumberOfValues = 1;
        params.Parameter[0].Value = &quality;
        const bool jpeg = wcscmp(mimeType, L"image/jpeg") == 0;
        // The quality setting is meant for JPEG alone; other formats are saved with the encoder's
        // defaults.
        if (DllExports::GdipSaveImageToStream(bitmap, stream, &clsid, jpeg ? &params : nullptr) ==
            Ok) {
            HGLOBAL block = nullptr;
            GetHGlobalFromStream(stream, &block);
            STATSTG stat{};
            // The stream's size is the number of bytes written; the memory block behind it may be
            // larger.
            stream->Stat(&stat, STATFLAG_NONAME);
            const void* p = GlobalLock(block);
            if (p) {
                out.assign(static_cast<const uint8_t*>(p),
                           static_cast<const uint8_t*>(p) + stat.cbSize.QuadPart);
                GlobalUnlock(block);
            }
        }
        stream->Release();
    }
    DllExports::GdipDisposeImage(bitmap);
    return out;
}

FrameBuffer DecodeWithGdiplus(const std::vector<uint8_t>& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!block) return {};
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        // Without a stream nothing else owns the block. Once the stream exists, releasing it frees
        // the block.
        GlobalFree(block);
        return {};
    }
    FrameBuffer f;
    GpBitmap* bitmap = nullptr;
    if (DllExports::GdipCreateBitmapFromStream(stream, &bitmap) == Ok) {
        UINT w = 0, h = 0;
        DllExports::GdipGetImageWidth(bitmap, &w);
        DllExports::GdipGetImageHeight(bitmap, &h);
        GpRect rect(0, 0, INT(w), INT(h));
        BitmapData data{};
        // The lock converts to 24 bits per pixel whatever the file's own format, so the rows can
        // be copied as they are.
        if (DllExports::GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead, PixelFormat24bppRGB,
                                           &data) == Ok) {
            f.Allocate(int(w), int(h));
            for (UINT y = 0; y < h; ++y) {
                // The locked rows come top first and are stored in reverse: of 3 rows, row 0 goes
                // to memory row 2.
                std::memcpy(f.Row(int(h - 1 - y)),
                            static_cast<const uint8_t*>(data.Scan0) + size_t(y) * data.Stride,
                            f.RowBytes());
            }
            DllExports::GdipBitmapUnlockBits(bitmap, &data);
        }
        DllExports::GdipDisposeImage(bitmap);
    }
    // GDI+ may read from the stream for as long as the bitmap lives, so the stream is released
    // after the bitmap.
    stream->Release();
    return f;
}

FrameBuffer CaptureScreen(const RECT& area) {
    HDC screen = GetDC(nullptr);
    // The area is in screen coordinates, with right and bottom just outside it.
    FrameBuffer f = CaptureDc(screen, area.left, area.top, area.right - area.left,
                              area.bottom - area.top);
    ReleaseDC(nullptr, screen);
    return f;
}

FrameBuffer CaptureScreen() {
    return CaptureScreen(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
}

FrameBuffer CaptureDeviceContext(HDC source, int x, int y, int width, int height) {
    return CaptureDc(source, x, y, width, height);
}

FrameBuffer CaptureWindow(HWND window, int width, int height) {
    HDC dc = GetDC(window);
    FrameBuffer f = CaptureDc(dc, 0, 0, width, height);
    ReleaseDC(window, dc);
    return f;
}

std::wstring Widen(const std::string& text) {
    std::wstring out(text.size(), L'\0');
    // Each byte becomes one character. The unsigned cast keeps bytes above 127 from being
    // sign-extended: 0xE9 gives 0x00E9, not 0xFFE9.
    for (size_t i = 0; i < text.size(); ++i) out[i] = wchar_t(static_cast<unsigned char>(text[i]));
    return out;
}

std::wstring WindowsPath(const std::string& unixPath) {
    // Under Wine, drive Z: is by default the root of the Unix file system.
    std::wstring out = L"Z:" + Widen(unixPath);
    for (auto& c : out) {
        if (c == L'/') c = L'\\';
    }
    return out;
}

std::wstring TestDirectory() {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    std::wstring p(path, n);
    // The separator is cut off too, so callers add their own before a file name.
    return p.substr(0, p.find_last_of(L"\\/"));
}

std::wstring SaveScreenshot(const FrameBuffer& frame, const std::wstring& name) {
    const std::wstring dir = WindowsPath(SLIDE_SCREENSHOT_DIR);
    // Fails without harm when the folder exists. It creates the last folder only, so the parent
    // must be there.
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring path = dir + L"\\" + name + L".bmp";
    WriteFileBytes(path, EncodeBmp(frame));
    return path;
}

bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    // The file is opened without sharing, so it must be closed before a test can start it as a
    // program.
    CloseHandle(h);
    return ok;
}

std::vector<uint8_t> ReadFileBytes(const std::wstring& path) {
    std::vector<uint8_t> out;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    LARGE_INTEGER size{};
    GetFileSizeEx(h, &size);
    out.resize(size_t(size.QuadPart));
    DWORD got = 0;
    // A short read counts as a failure, so the caller gets the whole file or an empty vector.
    if (!ReadFile(h, out.data(), DWORD(out.size()), &got, nullptr) || got != out.size()) out.clear();
    CloseHandle(h);
    return out;
}

int MaxDifference(const FrameBuffer& a, const FrameBuffer& b) {
    // Empty frames count as different even from each other, so a failed capture or decode never
    // passes SameFrame.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Empty()) return INT_MAX;
    int worst = 0;
    for (size_t i = 0; i < a.ByteSize(); ++i) {
        const int d = std::abs(int(a.Data()[i]) - int(b.Data()[i]));
        if (d > worst) worst = d;
    }
    return worst;
}

bool SameFrame(const FrameBuffer& a, const FrameBuffer& b) { return MaxDifference(a, b) == 0; }

double MeanDifference(const FrameBuffer& a, const FrameBuffer& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Empty()) return 255.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.ByteSize(); ++i) sum += std::abs(int(a.Data()[i]) - int(b.Data()[i]));
    return sum / double(a.ByteSize());
}

bool AllBlack(const FrameBuffer& frame) {
    // A failed capture gives an empty frame, which must not pass for a black screen.
    if (frame.Empty()) return false;
    for (size_t i = 0; i < frame.ByteSize(); ++i) {
        if (frame.Data()[i] != 0) return false;
    }
    return true;
}

uint32_t PixelRgb(const FrameBuffer& frame, int x, int yFromTop) {
    const uint8_t* p = frame.Pixel(x, frame.Height() - 1 - yFromTop);
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

namespace {

// Handles this thread's messages, then waits for one of `handles` or new messages for at
// most `ms`. Returns the MsgWaitForMultipleObjects result.
DWORD PumpAndWait(DWORD count, const HANDLE* handles, DWORD ms) {
    MSG msg;
    // The queue is emptied first because the wait below wakes only for new input, not for messages
    // an earlier look has already seen.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return MsgWaitForMultipleObjects(count, handles, FALSE, ms, QS_ALLINPUT);
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms.
        const DWORD spent = GetTickCount() - start;
        // One last check catches a condition that came true during the final wait. With a timeout
        // of 0 the condition is still tested.
        if (spent >= timeoutMs) return done();
        // Wake for messages, or re-check at the tick resolution.
        PumpAndWait(0, nullptr, std::min<DWORD>(15, timeoutMs - spent));
    }
}

bool WaitForHandle(HANDLE handle, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        // Clamped to 0, since the subtraction would otherwise wrap to a very long wait.
        const DWORD left = spent >= timeoutMs ? 0 : timeoutMs - spent;
        const DWORD r = PumpAndWait(1, &handle, left);
        if (r == WAIT_OBJECT_0) return true;
        // With one handle, WAIT_OBJECT_0 + 1 means messages arrived, so the loop handles them and
        // waits for the time left. On a timeout or failure the handle's present state decides.
        if (r != WAIT_OBJECT_0 + 1) return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    }
}

Process::~Process() {
    if (info_.hProcess) {
        if (Running()) {
            TerminateProcess(info_.hProcess, 99);
            // Termination is only requested above; this wait, of at most 5 seconds, lets the
            // process really end before the next test.
            WaitForSingleObject(info_.hProcess, 5000);
        }
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
}

bool Process::Start(const std::wstring& program, const std::wstring& arguments) {
    // The quotes keep a path with spaces as one argument. The line is a local string because
    // CreateProcessW may write into its buffer.
    std::wstring line = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    return CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &si, &info_) != 0;
}

bool Process::WaitForExit(DWORD timeoutMs) { return WaitForHandle(info_.hProcess, timeoutMs); }

DWORD Process::ExitCode() const {
    // This value is also what a running process reports, so the code means something only after
    // WaitForExit has returned true.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

// A wait of zero only asks for the state. A process that was never started makes the wait fail,
// which counts as not running.
bool Process::Running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

HWND FindProcessWindow(DWORD processId, const wchar_t* className, const wchar_t* title) {
    HWND w = nullptr;
    // Each search continues after the window found last, so windows of the same class and title in
    // other processes are passed over.
    while ((w = FindWindowExW(nullptr, w, className, title)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == processId && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

HostWindow::HostWindow(int x, int y, int width, int height, bool topmost) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = L"SlideTestHost";
    // Registering the class again fails for a second host, but the first registration stays
    // usable.
    RegisterClassW(&wc);
    // A popup without a border has a client area of exactly the given size, which a test can
    // compare with a child that fills it.
    window_ = CreateWindowExW(topmost ? WS_EX_TOPMOST : 0, L"SlideTestHost", L"Test Host",
                              WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                              wc.hInstance, nullptr);
    // Paints the background at once instead of waiting for the thread to handle messages.
    if (window_) UpdateWindow(window_);
}

HostWindow::~HostWindow() { Destroy(); }

void HostWindow::Destroy() {
    if (window_) DestroyWindow(window_);
    // Clearing the handle makes a second call harmless, such as the destructor's after a test has
    // closed the window itself. Destroying the window also destroys its children.
    window_ = nullptr;
}

void PressKey(WORD virtualKey) {
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = virtualKey;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    // Sending both events in one call keeps other input from coming between press and release.
    SendInput(2, in, sizeof(INPUT));
}

void MoveMouseBy(int dx, int dy) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    // Without the absolute flag the values are relative, positive to the right and down. The
    // system's pointer speed settings may change the distance travelled.
    in.mi.dwFlags = MOUSEEVENTF_MOVE;
    SendInput(1, &in, sizeof(INPUT));
}

}  // namespace slide::wintest
