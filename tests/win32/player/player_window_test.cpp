// The player's window procedure run in this process on a real player file with a payload, as
// the preview inside a window of this test (Wine shows a preview child only when it belongs to
// the same process as its parent).

#include <gtest/gtest.h>

#include <string>

#include <windows.h>
#include <tlhelp32.h>

#include "core/file_access.h"
#include "core/payload_format.h"
#include "player/shell/gdiplus_api.h"
#include "player/shell/screen_saver_library.h"
#include "tests/win32/player/win_test_util.h"

namespace slide::wintest {
namespace {

bool SimilarColour(uint32_t a, uint32_t b) {
    for (int k = 0; k < 24; k += 8) {
        if (std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF)) > 3) return false;
    }
    return true;
}

// The screen-saver library's whole run on a thread of its own.
struct SaverRun {
    HMODULE module;
    std::wstring arguments;
    int exitCode = -1;
};

DWORD WINAPI RunSaver(LPVOID p) {
    auto* run = static_cast<SaverRun*>(p);
    run->exitCode = saver::RunScreenSaver(run->module, run->arguments.c_str());
    return 0;
}

// Writes the real player followed by a one-photo payload (BMP, 10 seconds: an 8.5-second hold
// in which nothing new is presented) and maps it as a module of this process, so that the
// payload reader, which opens the module's own file, finds the payload.
HMODULE LoadPlayerWithPhoto(const FrameBuffer& photo, const std::wstring& name) {
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    PayloadHeader header;
    header.effectNumbers = {kCrossFadeEffect};
    header.imageCount = 1;
    header.frameWidth = sw;
    header.frameHeight = sh;
    header.playTime = 10.0;
    VectorSink payload;
    PayloadWriter writer(payload);
    VectorSink file;
    if (!writer.WriteHeader(header) || !writer.WriteRecord(EncodeBmp(photo)) ||
        !WriteScreenSaverFile(file, ReadFileBytes(WindowsPath(SLIDE_PLAYER_SCR)), payload.Bytes())) {
        return nullptr;
    }
    const std::wstring path = TestDirectory() + L"\\" + name + L".scr";
    if (!WriteFileBytes(path, file.Bytes())) return nullptr;
    return LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
}

// Threads of this process right now.
int ThreadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

TEST(PlayerWindowTest, FullScreenStopsAndAwaitsItsWorkerBeforeTheWindowThreadEnds) {
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    const FrameBuffer photo = PatternFrame(sw, sh, 11);
    HMODULE module = LoadPlayerWithPhoto(photo, L"in_process_full_screen");
    ASSERT_NE(module, nullptr);
    const int threadsBefore = ThreadCount();
    ASSERT_GT(threadsBefore, 0);
    SaverRun run{module, L"/s"};
    HANDLE thread = CreateThread(nullptr, 0, RunSaver, &run, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    FrameBuffer shot;
    EXPECT_TRUE(WaitUntil([&] {
        shot = CaptureScreen();
        return SameFrame(shot, photo);
    }, 8000)) << "largest difference " << MaxDifference(shot, photo);
    // The window thread and the worker.
    EXPECT_GE(ThreadCount(), threadsBefore + 2);

    HWND window = FindWindowW(saver::kWindowClass, saver::kFullScreenTitle);
    ASSERT_NE(window, nullptr);
    // Full screen, a repaint draws nothing of its own (the memory surface is the preview's):
    // the frame stays as the worker drew it.
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    SendMessageW(window, WM_NULL, 0, 0);
    shot = CaptureScreen();
    EXPECT_TRUE(SameFrame(shot, photo)) << "a repaint changed the frame; largest difference "
                                        << MaxDifference(shot, photo);
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    const bool ended = WaitForHandle(thread, 10000);
    CloseHandle(thread);
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.exitCode, 0);
    // When the library's loop has returned, the worker is already gone.
    EXPECT_EQ(ThreadCount(), threadsBefore);
    FreeLibrary(module);
}

TEST(PlayerWindowTest, PreviewShowsTheFrameAs160x120AtTheTopLeftAndRepaintsIt) {
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    const uint32_t colours[4] = {0xE02020, 0x20C040, 0x2040E0, 0xF0F020};
    const FrameBuffer photo = QuadrantFrame(sw, sh, colours);
    HMODULE module = LoadPlayerWithPhoto(photo, L"in_process_preview");
    ASSERT_NE(module, nullptr);

    const int hostX = 300, hostY = 200, hostW = 280, hostH = 200;
    HostWindow host(hostX, hostY, hostW, hostH, true);
    ASSERT_NE(host.Handle(), nullptr);
    SaverRun run{module, L"/p:" + std::to_wstring(uintptr_t(host.Handle()))};
    HANDLE thread = CreateThread(nullptr, 0, RunSaver, &run, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    HWND preview = nullptr;
    EXPECT_TRUE(WaitUntil([&] {
        preview = FindWindowExW(host.Handle(), nullptr, saver::kWindowClass, saver::kPreviewTitle);
        return preview != nullptr;
    }, 10000));

    const RECT area{hostX, hostY, hostX + hostW, hostY + hostH};
    auto showsPreview = [&](const FrameBuffer& s) {
        return SimilarColour(PixelRgb(s, 40, 30), colours[0]) &&
               SimilarColour(PixelRgb(s, 120, 30), colours[1]) &&
               SimilarColour(PixelRgb(s, 40, 90), colours[2]) &&
               SimilarColour(PixelRgb(s, 120, 90), colours[3]) && PixelRgb(s, 165, 60) == 0 &&
               PixelRgb(s, 80, 125) == 0 && PixelRgb(s, hostW - 1, hostH - 1) == 0;
    };
    FrameBuffer shot;
    EXPECT_TRUE(WaitUntil([&] {
        shot = CaptureScreen(area);
        return showsPreview(shot);
    }, 8000)) << "no 160 x 120 picture at the preview's top-left corner";
    SaveScreenshot(shot, L"preview");

    {
        HostWindow cover(hostX, hostY, hostW, hostH, true);
        EXPECT_TRUE(WaitUntil([&] { return !showsPreview(CaptureScreen(area)); }, 5000));
    }
    EXPECT_TRUE(WaitUntil([&] {
        shot = CaptureScreen(area);
        return showsPreview(shot);
    }, 5000)) << "the uncovered preview was not repainted from the memory surface";
    SaveScreenshot(shot, L"preview_repainted");

    // The preview ends with its parent; the worker is stopped and awaited.
    host.Destroy();
    const bool ended = WaitForHandle(thread, 10000);
    CloseHandle(thread);
    ASSERT_TRUE(ended) << "the preview did not end with its window";
    EXPECT_EQ(run.exitCode, 0);
    FreeLibrary(module);
}

}  // namespace
}  // namespace slide::wintest
