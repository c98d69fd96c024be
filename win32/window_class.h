#pragma once
// Window classes for Window objects (window procedure Window::Procedure) and the one white
// background brush they share.

#include <windows.h>

namespace slide::win32 {

// Registers `name` in this module once; later calls with the same name succeed without
// registering again.
bool RegisterWindowClass(const wchar_t* name, UINT styles, HCURSOR cursor, HBRUSH background,
                         HICON icon = nullptr);

// One solid white brush for every class that wants it: made on first use, deleted when the
// program ends.
HBRUSH SharedWhiteBrush();

}  // namespace slide::win32
