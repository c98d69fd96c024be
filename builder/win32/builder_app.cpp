#include "builder/win32/builder_app.h"

#include <objbase.h>

#include "builder/win32/gdiplus_imaging.h"

namespace slide::builder {

int BuilderApp::Run(BuilderServices services) {
    GdiplusSession gdiplus;  // version 1, no debug callback, nothing suppressed
    const HRESULT com = CoInitialize(nullptr);
    {
        // The window and its photo lists (GDI+ images) end before the library does.
        BuilderDialog dialog(services);
        dialog.Run(nullptr);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}

}  // namespace slide::builder
