#include "builder/win32/windows_build_setup.h"

#include <windows.h>
#include <shlobj.h>

namespace slide::builder {

std::u16string AnsiToUtf16(const std::string& text) {
    if (text.empty()) return {};
    // Bytes that are no character of the code page give nothing (the name is then read as
    // UTF-8 and refused), never a replacement character that would hide them.
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return std::u16string(wide.begin(), wide.end());
}

PrimaryDisplaySize ReadPrimaryDisplaySize() {
    // The display's mode is in real pixels whatever scaling the system applies to this
    // program's windows; the screen metrics are not, for a program that keeps the scaling.
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmPelsWidth > 0 && mode.dmPelsHeight > 0 &&
        mode.dmPelsWidth <= 0x7FFFFFFF && mode.dmPelsHeight <= 0x7FFFFFFF) {
        return {int32_t(mode.dmPelsWidth), int32_t(mode.dmPelsHeight)};
    }
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

bool MakeWindowsBuildRequest(const std::string& nameText, const std::vector<PhotoEntry>& photos,
                             int32_t playSeconds, BuildRequest& request, std::string* error) {
    char documents[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, documents, CSIDL_PERSONAL, FALSE) || documents[0] == '\0') {
        if (error) *error = "the documents folder cannot be determined";
        return false;
    }
    char temp[MAX_PATH] = {};
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH) {
        if (error) *error = "the temporary folder cannot be determined";
        return false;
    }
    std::string product = documents;
    if (product.back() != '\\') product += '\\';
    product += std::string(kProductFolderName) + "\\";
    const std::string output = product + kOutputFolderName + "\\";

    request = BuildRequest{};
    request.nameText = nameText;
    request.nameUtf16 = AnsiToUtf16(nameText);
    request.photos = photos;
    request.playSeconds = playSeconds;
    const PrimaryDisplaySize display = ReadPrimaryDisplaySize();
    request.frameWidth = display.width;
    request.frameHeight = display.height;
    request.foldersToCreate = {product, output};
    request.outputFolder = output;
    request.tempFolder = temp;
    if (request.tempFolder.back() != '\\') request.tempFolder += '\\';
    request.maxPathLength = MAX_PATH - 1;
    request.maxNameBytes = kMaxNameBytes;  // a name in a folder: 255 characters
    request.pauses = BuildPauses{};
    return true;
}

EventStopRequest::EventStopRequest() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

EventStopRequest::~EventStopRequest() {
    if (event_) CloseHandle(event_);
}

void EventStopRequest::Request() { SetEvent(event_); }

bool EventStopRequest::TestAndReset() {
    if (WaitForSingleObject(event_, 0) != WAIT_OBJECT_0) return false;
    ResetEvent(event_);
    return true;
}

}  // namespace slide::builder
