// The player's side of the screen-saver contract: starting the slideshow when the window is
// created, presenting its frames, and stopping and releasing everything when the window goes.

#include <windows.h>
#include <objbase.h>

#include <memory>

#include "core/payload_reader.h"
#include "player/engine/render_loop.h"
#include "player/engine/step_pool.h"
#include "player/shell/gdi_presenter.h"
#include "player/shell/gdiplus_api.h"
#include "player/shell/gdiplus_photo_decoder.h"
#include "player/shell/module_file.h"
#include "player/shell/platform_ports.h"
#include "player/shell/screen_saver_library.h"

namespace {

using namespace slide;
using namespace slide::shell;

// Serialises every use of the memory drawing surface; exists for the whole process.
MutexFrameLock frameLock;

// Everything that lives from window creation to window destruction.
struct PlayerSession {
    explicit PlayerSession(HWND window)
        : opener(hMainInstance),
          decoder(state, memorySurface, frameLock),
          photos(state, opener, decoder),
          presenter(window, state, memorySurface, fChildPreview != FALSE, &pool) {}

    PlayerState state;
    Schedule schedule;
    MemorySurface memorySurface;
    ModuleFileOpener opener;
    GdiplusPhotoDecoder decoder;
    PayloadPhotoSource photos;
    StepPool pool;  // one for the show: each step renders over the cores, each monitor on one
    GdiPresenter presenter;
    WinTickClock ticks;
    TimeCalendar calendar;
    HANDLE stopEvent = nullptr;
    std::unique_ptr<EventStopSignal> stop;
    std::unique_ptr<RenderContext> context;
    HANDLE worker = nullptr;
    bool comStarted = false;
    std::unique_ptr<GdiplusSession> gdiplus;
};

PlayerSession* session = nullptr;

DWORD WINAPI RenderWorker(LPVOID) { return static_cast<DWORD>(RenderLoop(*session->context)); }

void OnCreate(HWND window) {
    session = new PlayerSession(window);
    PlayerSession& s = *session;
    s.comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    s.gdiplus = std::make_unique<GdiplusSession>();

    const ScreenSize screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    ReadPayloadHeader(s.state, s.opener, screen, s.decoder);
    // Full screen, the window covers every monitor; the show is rendered at the primary one's
    // size and the others show it fitted to theirs.
    if (!fChildPreview) s.presenter.SetMonitors(ReadMonitorLayout(window));
    // The surface holds presented frames for the preview, so it has the screen size.
    CreateMemorySurface(s.memorySurface, window, s.state.screenWidth, s.state.screenHeight);
    ResetSchedule(s.schedule);

    s.stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!s.stopEvent) return;  // without a way to stop it, no worker is started
    s.stop = std::make_unique<EventStopSignal>(s.stopEvent);
    s.context.reset(new RenderContext{s.state, s.schedule, s.photos, s.ticks, s.calendar,
                                      *s.stop, frameLock, s.presenter, &s.pool});
    s.worker = CreateThread(nullptr, 0, RenderWorker, window, 0, nullptr);
}

void OnDestroy() {
    if (!session) return;
    PlayerSession& s = *session;
    if (s.stopEvent) SetEvent(s.stopEvent);
    if (s.worker) {
        WaitForSingleObject(s.worker, INFINITE);
        CloseHandle(s.worker);
        s.worker = nullptr;
    }
    s.state.presentHeader = DibHeader{};
    ReleaseMemorySurface(s.memorySurface);
    s.decoder.ReleaseFrameSurface();
    s.state.outputFrame.Release();
    s.context.reset();
    s.stop.reset();
    if (s.stopEvent) CloseHandle(s.stopEvent);
    s.stopEvent = nullptr;
    s.state.currentFrame.Release();
    s.state.nextFrame.Release();
    s.gdiplus.reset();
    const bool com = s.comStarted;
    delete session;
    session = nullptr;
    if (com) CoUninitialize();
}

void OnPaint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    // Full screen, the worker draws every frame as it is made; the preview repaints the last
    // frame from the memory surface.
    if (dc && fChildPreview && session && frameLock.Lock()) {
        session->presenter.PaintPreview(dc);
        frameLock.Unlock();
    }
    EndPaint(window, &ps);
}

}  // namespace

LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            OnCreate(window);
            return 0;
        case WM_DESTROY:
            OnDestroy();
            PostQuitMessage(0);
            return 0;
        case WM_PAINT:
            OnPaint(window);
            return 0;
        default:
            return DefScreenSaverProc(window, message, wParam, lParam);
    }
}

BOOL WINAPI ScreenSaverConfigureDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

BOOL WINAPI RegisterDialogClasses(HANDLE) { return TRUE; }
