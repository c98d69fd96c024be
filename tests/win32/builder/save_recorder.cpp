/*
 * Defines GdipSaveImageToFile inside the test program, copies the arguments of a call into the
 * active SaveRecorder and then forwards the call to the function of that name in gdiplus.dll.
 * Recorder and entry point meet in one file-level pointer, which the constructor sets and the
 * destructor clears. While it is null, a save is forwarded without being noted.
 */
#include "tests/win32/builder/save_recorder.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

#include "builder/win32/gdiplus_imaging.h"

namespace slide::builder::win32_test {
namespace {

SaveRecorder* active = nullptr;

using SaveCall = Gdiplus::GpStatus(WINGDIPAPI*)(Gdiplus::GpImage*, const WCHAR*, const CLSID*,
                                                const Gdiplus::EncoderParameters*);

SaveCall LibrarySave() {
    // Looked up in the DLL at run time, because a plain call by name from here would reach the
    // replacement below and recurse without end.
    static const SaveCall call = reinterpret_cast<SaveCall>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"gdiplus.dll"), "GdipSaveImageToFile")));
    return call;
}

std::string MimeTypeOf(const CLSID* id) {
    if (!id) return {};
    for (const EncoderInfo& e : InstalledEncoders()) {
        if (std::memcmp(e.classId.data(), id, 16) == 0) return e.mimeType;
    }
    return {};
}

}  // namespace

SaveRecorder::SaveRecorder() { active = this; }
SaveRecorder::~SaveRecorder() { active = nullptr; }

}  // namespace slide::builder::win32_test

// The library's own entry point, defined by this program: the linker binds the code under test
// to it instead of the import library's.
extern "C" Gdiplus::GpStatus WINGDIPAPI GdipSaveImageToFile(Gdiplus::GpImage* image, const WCHAR* path,
                                                           const CLSID* encoder,
                                                           const Gdiplus::EncoderParameters* parameters) {
    using namespace slide::builder::win32_test;
    if (active) {
        RecordedSave save;
        save.path = path ? path : L"";
        save.mimeType = MimeTypeOf(encoder);
        save.withList = parameters != nullptr;
        if (parameters) {
            for (UINT i = 0; i < parameters->Count; ++i) {
                const Gdiplus::EncoderParameter& p = parameters->Parameter[i];
                RecordedParameter r;
                r.guid = p.Guid;
                r.numberOfValues = p.NumberOfValues;
                r.type = p.Type;
                // Count and pointer are checked before the value is dereferenced; otherwise
                // firstValue keeps its 0.
                if (p.Type == 4 && p.NumberOfValues >= 1 && p.Value) r.firstValue = *static_cast<const LONG*>(p.Value);
                save.parameters.push_back(r);
            }
        }
        // Noted before the library runs, so a save that then fails is recorded too.
        active->Add(std::move(save));
    }
    const SaveCall library = LibrarySave();
    return library ? library(image, path, encoder, parameters) : Gdiplus::GenericError;
}
