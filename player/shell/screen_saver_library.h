#pragma once
// The screen-saver library: program entry, the screen-saver command line, the full-screen or
// preview window, closing on user input. The program supplies ScreenSaverProc,
// ScreenSaverConfigureDialog and RegisterDialogClasses; the library calls them and offers
// DefScreenSaverProc for every message the program does not handle itself.

#include <windows.h>

// Supplied by the program.
LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI RegisterDialogClasses(HANDLE instance);

// Supplied by the library.
LRESULT WINAPI DefScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

extern HINSTANCE hMainInstance;  // the program's instance
extern HWND hMainWindow;         // the screen-saver window while it exists
extern BOOL fChildPreview;       // TRUE when running as the preview inside a given window

namespace slide::saver {

inline constexpr wchar_t kWindowClass[] = L"WindowsScreenSaverClass";
inline constexpr wchar_t kFullScreenTitle[] = L"Screen Saver";
inline constexpr wchar_t kPreviewTitle[] = L"Preview";
// The configuration dialog template the library asks for; the player carries none.
inline constexpr int kConfigureDialogId = 2003;
// The program icon's resource id.
inline constexpr int kAppIconId = 100;
// Mouse movement up to this many pixels from where the pointer was at start does not count as
// the user's touch (pointer jitter, the move message every new window receives).
inline constexpr int kMouseMoveThreshold = 4;

enum class SaverMode {
    Configure,   // "/c", "/c:HWND" or no switch
    FullScreen,  // "/s"
    Preview,     // "/p HWND", "/p:HWND"
    Nothing,     // a switch that asks for nothing this library does ("/a", "/p" without a window)
};

struct SaverCommand {
    SaverMode mode = SaverMode::Configure;
    HWND window = nullptr;  // preview parent, or owner of the configuration dialog
};

// Reads the arguments after the program name ("/s", "/S", "-s", "/p 1234", "/p:1234",
// "/c:1234", ...). Window handles are decimal.
SaverCommand ParseSaverCommandLine(const wchar_t* arguments);

// The whole program: parses `arguments`, then runs the configuration request, the preview or
// the full-screen saver until its window is destroyed. Returns the process exit code.
int RunScreenSaver(HINSTANCE instance, const wchar_t* arguments);

}  // namespace slide::saver
