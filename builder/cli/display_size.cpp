/*
 * Asks the X server named by DISPLAY for its default screen's size; built without X11 support, it
 * reports no display.
 */
#include "builder/cli/display_size.h"

#include <cstdlib>

#ifdef SLIDE_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace slide::cli {

bool PrimaryDisplaySize(int32_t& width, int32_t& height) {
#ifdef SLIDE_HAVE_X11
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return false;
    Display* display = XOpenDisplay(name);
    if (!display) return false;
    const int screen = DefaultScreen(display);
    width = DisplayWidth(display, screen);
    height = DisplayHeight(display, screen);
    XCloseDisplay(display);
    // Both outputs are already overwritten here, so callers must ignore them on false.
    return width > 0 && height > 0;
#else
    (void)width;
    (void)height;
    return false;
#endif
}

}  // namespace slide::cli
