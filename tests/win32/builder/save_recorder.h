#pragma once
// What reaches the imaging library when an image is saved. This test program defines the
// library's save entry point itself, so every save of the code under test lands here first: the
// recorder notes the encoder and the parameter list exactly as they are handed over, then
// passes the call on to gdiplus.dll unchanged.

#include <windows.h>

#include <string>
#include <vector>

namespace slide::builder::win32_test {

struct RecordedParameter {
    GUID guid{};
    ULONG numberOfValues = 0;
    ULONG type = 0;
    LONG firstValue = 0;  // the first value, read as a long when the type is long (4)
};

struct RecordedSave {
    std::wstring path;
    std::string mimeType;  // of the encoder whose class id was passed; empty when unknown
    bool withList = false;  // a parameter list was passed (not null)
    std::vector<RecordedParameter> parameters;
};

// Records every save made while it exists (one recorder at a time).
class SaveRecorder {
public:
    SaveRecorder();
    ~SaveRecorder();
    SaveRecorder(const SaveRecorder&) = delete;
    SaveRecorder& operator=(const SaveRecorder&) = delete;
    const std::vector<RecordedSave>& Saves() const { return saves_; }
    void Add(RecordedSave save) { saves_.push_back(std::move(save)); }

private:
    std::vector<RecordedSave> saves_;
};

}  // namespace slide::builder::win32_test
