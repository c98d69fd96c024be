// The builder window's import and strip at realistic sizes, run under Wine (or on Windows):
//   builder_bench.exe [PHOTOS [WIDTH HEIGHT]]      (default 200 photos of 4000 x 3000)
// Prints, each beside its baseline from the same run:
//  - import: the time to import every photo (record and thumbnail), against the time GDI+
//    alone needs to decode the same photos, and the private memory the process holds with
//    every photo imported;
//  - the strip: one refresh with six thumbnails visible and one scroll step (a line to the
//    right through the scroll bar's message), against copying the strip's buffer once.
// One generated JPEG photo is imported PHOTOS times: every import decodes the file again, as
// importing that many distinct files would.

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "builder/controls/control_messages.h"
#include "builder/win32/gdiplus_imaging.h"
#include "builder/win32/photo_workspace.h"
#include "builder/win32/thumbnail_import.h"
#include "win32/gdi.h"
#include "win32/window.h"
#include "win32/window_class.h"

namespace {

using namespace slide;
using namespace slide::builder;
namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;

double NowMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// The process's private (committed) memory now and at its peak. Wine leaves PrivateUsage at 0
// but counts the same memory in PagefileUsage, which Windows keeps equal to it.
struct Memory {
    double now = 0.0, peak = 0.0;
};
Memory PrivateMegabytes() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
    const double mb = 1024.0 * 1024.0;
    const SIZE_T now = counters.PrivateUsage > 0 ? counters.PrivateUsage : counters.PagefileUsage;
    return Memory{double(now) / mb, double(counters.PeakPagefileUsage) / mb};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

bool JpegEncoder(CLSID& clsid) {
    UINT count = 0, bytes = 0;
    if (flat::GdipGetImageEncodersSize(&count, &bytes) != gp::Ok || bytes == 0) return false;
    std::vector<uint8_t> buffer(bytes);
    auto* codecs = reinterpret_cast<gp::ImageCodecInfo*>(buffer.data());
    if (flat::GdipGetImageEncoders(count, bytes, codecs) != gp::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring(codecs[i].MimeType) == L"image/jpeg") {
            clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

// A photo-like JPEG: smooth gradients with fine detail, so it compresses like a real one.
bool WritePhoto(const std::wstring& path, int width, int height) {
    gp::GpBitmap* bitmap = nullptr;
    if (flat::GdipCreateBitmapFromScan0(width, height, 0, PixelFormat24bppRGB, nullptr, &bitmap) != gp::Ok) {
        return false;
    }
    gp::Rect all(0, 0, width, height);
    gp::BitmapData data{};
    if (flat::GdipBitmapLockBits(bitmap, &all, gp::ImageLockModeWrite, PixelFormat24bppRGB, &data) == gp::Ok) {
        uint32_t seed = 12345;
        for (int y = 0; y < height; ++y) {
            auto* row = static_cast<uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride;
            for (int x = 0; x < width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 28);
                row[3 * x + 0] = uint8_t(40 + 150 * x / width + noise);
                row[3 * x + 1] = uint8_t(30 + 180 * y / height + noise);
                row[3 * x + 2] = uint8_t(200 - 120 * (x + y) / (width + height) + noise);
            }
        }
        flat::GdipBitmapUnlockBits(bitmap, &data);
    }
    CLSID jpeg{};
    const bool saved = JpegEncoder(jpeg) && flat::GdipSaveImageToFile(bitmap, path.c_str(), &jpeg, nullptr) == gp::Ok;
    flat::GdipDisposeImage(bitmap);
    return saved;
}

// What GDI+ alone does to decode a photo: open it and read every pixel once.
bool DecodeOnly(const std::wstring& path) {
    gp::GpBitmap* bitmap = nullptr;
    if (flat::GdipCreateBitmapFromFile(path.c_str(), &bitmap) != gp::Ok) return false;
    UINT width = 0, height = 0;
    flat::GdipGetImageWidth(bitmap, &width);
    flat::GdipGetImageHeight(bitmap, &height);
    gp::Rect all(0, 0, INT(width), INT(height));
    gp::BitmapData data{};
    const bool read = flat::GdipBitmapLockBits(bitmap, &all, gp::ImageLockModeRead, PixelFormat32bppARGB, &data) == gp::Ok;
    if (read) flat::GdipBitmapUnlockBits(bitmap, &data);
    flat::GdipDisposeImage(bitmap);
    return read;
}

class HostWindow : public win32::Window {};

}  // namespace

int main(int argc, char** argv) {
    const int photos = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int width = argc > 3 ? std::atoi(argv[2]) : 4000;
    const int height = argc > 3 ? std::atoi(argv[3]) : 3000;
    GdiplusSession session;
    if (!session.Started()) {
        std::fprintf(stderr, "GDI+ did not start\n");
        return 1;
    }
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring photoPath = std::wstring(temp) + L"slidesmith-bench-" +
                                   std::to_wstring(GetCurrentProcessId()) + L".jpg";
    if (!WritePhoto(photoPath, width, height)) {
        std::fprintf(stderr, "cannot write the test photo\n");
        return 1;
    }
    const std::string narrowPath = Narrow(photoPath);
    std::printf("%d imports of one %d x %d JPEG\n", photos, width, height);

    // Baseline: GDI+ decoding the same photos.
    const double decodeStart = NowMs();
    for (int i = 0; i < photos; ++i) DecodeOnly(photoPath);
    const double decodeMs = NowMs() - decodeStart;

    const Memory memoryBefore = PrivateMegabytes();
    PhotoWorkspace::PhotoList photoList;
    PhotoWorkspace::ImageList imageList;
    const double importStart = NowMs();
    for (int i = 0; i < photos; ++i) {
        ImportedThumbnail photo = MakeImportedThumbnail(narrowPath);
        if (!photo.Imported()) return 1;
        photoList.push_back(std::make_unique<PhotoEntry>(photo.entry));
        imageList.push_back(ThumbnailImage(photo.thumbnail));
    }
    const double importMs = NowMs() - importStart;
    const Memory memoryAfter = PrivateMegabytes();
    std::printf("GDI+ decode (baseline)   %9.1f ms  %7.2f ms/photo\n", decodeMs, decodeMs / photos);
    std::printf("import                   %9.1f ms  %7.2f ms/photo  ratio %.2f (target <= 1.5)\n", importMs,
                importMs / photos, importMs / decodeMs);
    std::printf("private memory           %9.1f MB before import, %.1f MB with %d photos imported, peak %.1f MB"
                " (target < 300 MB)\n",
                memoryBefore.now, memoryAfter.now, photos, memoryAfter.peak);

    // The strip in a window of its own, six thumbnails visible.
    win32::RegisterWindowClass(L"SlideBenchHost", CS_HREDRAW | CS_VREDRAW, LoadCursorW(nullptr, IDC_ARROW),
                               win32::SharedWhiteBrush());
    HostWindow host;
    if (!host.Create(L"SlideBenchHost", L"bench", WS_POPUP | WS_VISIBLE, 0, RECT{0, 0, 559, 273}, nullptr)) return 1;
    PhotoWorkspace workspace;
    if (!workspace.Create(RECT{28, 68, 530, 190}, host.Handle())) return 1;
    workspace.AttachLists(imageList, photoList);
    for (int i = 0; i < photos; ++i) workspace.selection.push_back(0);
    workspace.Refresh();

    constexpr int kRounds = 60;
    std::vector<double> refresh, scroll, copy;
    for (int i = 0; i < kRounds; ++i) {
        double t = NowMs();
        workspace.Refresh();
        refresh.push_back(NowMs() - t);
        t = NowMs();
        SendMessageW(workspace.Handle(), WM_SKINSCROLL, i % 2 == 0 ? 1 /* SB_LINERIGHT */ : 0 /* SB_LINELEFT */, 0);
        scroll.push_back(NowMs() - t);
        // Baseline: one copy of a strip-sized buffer to the window.
        win32::WindowDC dc(workspace.Handle());
        win32::OffscreenBuffer buffer;
        buffer.Recreate(workspace.Handle(), 502, 122);
        t = NowMs();
        buffer.CopyTo(dc);
        GdiFlush();
        copy.push_back(NowMs() - t);
    }
    std::printf("strip buffer copy (baseline) %7.3f ms (median of %d)\n", Median(copy), kRounds);
    std::printf("refresh, 6 thumbnails    %9.3f ms  (target <= 10 ms)\n", Median(refresh));
    std::printf("scroll step repaint      %9.3f ms  (target <= 5 ms)\n", Median(scroll));
    DeleteFileW(photoPath.c_str());
    return 0;
}
