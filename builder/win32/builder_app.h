#pragma once
// The builder as a program: the imaging library and COM run around the main window, which runs
// as a modal dialog until the user closes it.

#include "builder/win32/builder_dialog.h"

namespace slide::builder {

class BuilderApp {
public:
    // Starts GDI+ and COM, runs the main window, and shuts both down again after the window and
    // every image it held are gone. Returns the program's exit code.
    int Run(BuilderServices services = {});
};

}  // namespace slide::builder
