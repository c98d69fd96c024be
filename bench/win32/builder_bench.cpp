// The builder window's import, strip and build at realistic sizes, run under Wine (or on
// Windows):
//   builder_bench.exe [PHOTOS [WIDTH HEIGHT]]      (default 200 photos of 4000 x 3000)
// Prints, each beside its baseline from the same run:
//  - import: the time to import every photo (record and thumbnail) on 1, 2, 4 and 8 import
//    workers, against the time GDI+ alone needs to decode the same photos on one thread;
//  - the window during an import of every photo on 8 workers: the longest a WM_NULL sent from
//    another thread waits for an answer, and the private memory the process holds with every
//    photo imported;
//  - the strip: one refresh with six thumbnails visible and one scroll step (a line to the
//    right through the scroll bar's message), against copying the strip's buffer once;
//  - a build of 30 of the photos at 1920 x 1080 on 8 workers against one worker, and whether
//    the two files are the same.
// One generated JPEG photo is imported PHOTOS times: every import decodes the file again, as
// importing that many distinct files would.

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <psapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "builder/app/build_files.h"
#include "builder/app/build_pipeline.h"
#include "builder/app/photo_import_queue.h"
#include "builder/controls/control_messages.h"
#include "builder/win32/builder_dialog.h"
#include "builder/win32/win32_file_system.h"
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

// Imports `photos` copies of `path` on `workers` import workers, as the window does: the
// thumbnails made on the workers, their images on this thread in the given order.
double ImportOnWorkers(const std::string& path, int photos, size_t workers, PhotoWorkspace::ImageList& images,
                       PhotoWorkspace::PhotoList& entries) {
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const double start = NowMs();
    {
        PhotoImportQueue queue(workers, &MakeImportedThumbnail, [ready] { SetEvent(ready); });
        queue.Add(std::vector<std::string>(size_t(photos), path));
        while (!queue.Finished()) {
            WaitForSingleObject(ready, 1000);
            for (ImportedThumbnail& photo : queue.TakeReady()) {
                entries.push_back(std::make_unique<PhotoEntry>(photo.entry));
                images.push_back(ThumbnailImage(photo.thumbnail));
            }
        }
    }
    CloseHandle(ready);
    return NowMs() - start;
}

// The shell's drop of `paths` onto a window.
HGLOBAL DropOf(const std::vector<std::string>& paths) {
    std::string names;
    for (const std::string& p : paths) names += p + '\0';
    names += '\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size());
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    std::memcpy(drop + 1, names.data(), names.size());
    GlobalUnlock(memory);
    return memory;
}

// The real window on a thread of its own imports `photos` copies of `path` on 8 workers while
// this thread sends it WM_NULL over and over; returns the longest wait for an answer.
struct WindowImport {
    double ms = 0, longestAnswerMs = 0;
    Memory before, after;
};
WindowImport ImportIntoTheWindow(const std::string& path, int photos) {
    WindowImport result;
    std::atomic<int> decoded{0};
    std::atomic<HWND> window{nullptr};
    BuilderServices services;
    services.workers = 8;
    services.decodeThumbnail = [&decoded](const std::string& p) {
        ImportedThumbnail photo = MakeImportedThumbnail(p);
        ++decoded;
        return photo;
    };
    BuilderDialog dialog(services);
    std::thread thread([&dialog] { dialog.Run(nullptr); });
    while (!dialog.Handle() || !IsWindowVisible(dialog.Handle())) Sleep(10);
    window = dialog.Handle();
    const auto answerMs = [&] {
        const double t = NowMs();
        DWORD_PTR r = 0;
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &r);
        return NowMs() - t;
    };
    answerMs();
    result.before = PrivateMegabytes();
    const double start = NowMs();
    PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(std::vector<std::string>(size_t(photos), path))),
                 0);
    // Done once every photo is decoded and the window has taken them all (the bar back at 0).
    while (decoded.load() < photos || dialog.Progress() != 0) result.longestAnswerMs = std::max(result.longestAnswerMs, answerMs());
    result.ms = NowMs() - start;
    result.after = PrivateMegabytes();
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(1007 /* close */, BN_CLICKED), 0);
    thread.join();
    return result;
}

// A build of `photos` copies of `path` at 1920 x 1080 into `folder` with `jobs` workers;
// returns the time and the file's bytes.
double BuildOf(const std::string& path, int photos, int32_t jobs, const std::string& folder, std::vector<uint8_t>& file) {
    GdiplusImagingBackend imaging;
    Win32FileSystem files;
    BytesPlayerTemplate player(std::vector<uint8_t>(4096, 0x4D));
    ThreadSleeper sleeper;
    BuildPorts ports{imaging, files, player, sleeper};
    BuildRequest request;
    request.nameText = "Bench";  // the same file for any number of workers
    for (int i = 0; i < photos; ++i) {
        PhotoEntry entry;
        MakePhotoEntry(path, entry);
        request.photos.push_back(entry);
    }
    request.frameWidth = 1920;
    request.frameHeight = 1080;
    request.outputFolder = folder;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    request.tempFolder = temp;
    request.maxPathLength = MAX_PATH - 1;
    request.jobs = jobs;
    BusyFlag busy;
    const double start = NowMs();
    const BuildResult built = RunBuild(request, ports, busy);
    const double ms = NowMs() - start;
    if (built.outcome != BuildOutcome::Built) std::fprintf(stderr, "build failed: %s\n", built.message.c_str());
    HANDLE in = CreateFileA(built.resultPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    file.clear();
    if (in != INVALID_HANDLE_VALUE) {
        file.resize(GetFileSize(in, nullptr));
        DWORD got = 0;
        ReadFile(in, file.data(), DWORD(file.size()), &got, nullptr);
        CloseHandle(in);
    }
    DeleteFileA(built.resultPath.c_str());
    return ms;
}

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

    std::printf("GDI+ decode, 1 thread (baseline) %9.1f ms  %7.2f ms/photo\n", decodeMs, decodeMs / photos);
    PhotoWorkspace::PhotoList photoList;
    PhotoWorkspace::ImageList imageList;
    for (size_t workers : {size_t(1), size_t(2), size_t(4), size_t(8)}) {
        PhotoWorkspace::PhotoList entries;
        PhotoWorkspace::ImageList images;
        const double ms = ImportOnWorkers(narrowPath, photos, workers, images, entries);
        if (entries.size() != size_t(photos) || std::count(images.begin(), images.end(), nullptr) != 0) {
            std::fprintf(stderr, "the import lost photos\n");
            return 1;
        }
        std::printf("import, %zu worker%s %*s%9.1f ms  %7.2f ms/photo  ratio %.2f%s\n", workers,
                    workers == 1 ? " " : "s", 10, "", ms, ms / photos, ms / decodeMs,
                    workers == 8 ? " (target <= 0.25)" : "");
        if (workers == 8) {
            photoList = std::move(entries);
            imageList = std::move(images);
        }
    }

    const WindowImport windowed = ImportIntoTheWindow(narrowPath, photos);
    std::printf("window import, 8 workers       %9.1f ms  ratio %.2f; longest answer to WM_NULL %.1f ms (target <= 100 ms)\n",
                windowed.ms, windowed.ms / decodeMs, windowed.longestAnswerMs);
    std::printf("private memory                 %9.1f MB with the window open, %.1f MB with %d photos imported"
                " (+%.1f MB; target < 50 MB), peak %.1f MB\n",
                windowed.before.now, windowed.after.now, photos, windowed.after.now - windowed.before.now,
                windowed.after.peak);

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

    // The build: 30 photos fitted to 1920 x 1080, on 8 workers and on one.
    const int buildPhotos = std::min(photos, 30);
    const std::string folder = Narrow(std::wstring(temp)) + "slidesmith-bench-out-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::vector<uint8_t> one, eight;
    const double oneMs = BuildOf(narrowPath, buildPhotos, 1, folder, one);
    const double eightMs = BuildOf(narrowPath, buildPhotos, 8, folder, eight);
    std::printf("build of %d at 1920 x 1080, 1 worker (baseline) %9.1f ms\n", buildPhotos, oneMs);
    std::printf("build of %d at 1920 x 1080, 8 workers           %9.1f ms  ratio %.2f (target <= 0.3); %s\n",
                buildPhotos, eightMs, eightMs / oneMs,
                !one.empty() && one == eight ? "the same bytes" : "THE FILES DIFFER");
    RemoveDirectoryA(folder.c_str());
    DeleteFileW(photoPath.c_str());
    return 0;
}
