// slidesmith.exe: the builder's window program.
#include <windows.h>

#include "builder/win32/builder_app.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return slide::builder::BuilderApp().Run(); }
