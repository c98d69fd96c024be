// Program entry of slideplayer.scr.

#include <windows.h>

#include "player/shell/screen_saver_library.h"

// The arguments come without the program name, as ParseSaverCommandLine needs them.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int) {
    return slide::saver::RunScreenSaver(instance, arguments);
}
