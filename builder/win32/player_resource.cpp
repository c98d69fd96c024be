/*
 * Reads the player program from the running module's resources, either to write it to a file or to
 * hand out a view of its bytes, and starts the installation command for a finished saver. Both
 * readers go through one lookup, which treats an empty resource as missing.
 */
#include "builder/win32/player_resource.h"

#include <windows.h>

namespace slide::builder {

namespace {

// A null module name means the running executable. The pointer refers to the module's own memory,
// so callers neither free nor change it.
bool FindPlayer(int id, const char* type, const void*& bytes, DWORD& size) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (!resource) return false;
    HGLOBAL loaded = LoadResource(module, resource);
    size = SizeofResource(module, resource);
    bytes = loaded ? LockResource(loaded) : nullptr;
    return bytes != nullptr && size > 0;
}

std::string SystemFolder() {
    char folder[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    // On success the result is the length without the terminator; when the buffer is too small it
    // is the size needed. Only a value below MAX_PATH is therefore a usable length, and failure
    // gives an empty string.
    return n > 0 && n < MAX_PATH ? std::string(folder, n) : std::string();
}

}  // namespace

int WritePlayerTemplate(int id, const char* type, const std::string& path) {
    const void* bytes = nullptr;
    DWORD size = 0;
    if (!FindPlayer(id, type, bytes, size)) return 0;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes, size, &written, nullptr);
    const BOOL closed = CloseHandle(file);
    // A write can succeed with fewer bytes than asked, so the count is compared too. The file is
    // closed on either outcome before the result is formed.
    return ok && closed && written == size ? 1 : 0;
}

std::span<const uint8_t> ResourcePlayerTemplate::Bytes(std::string* error) {
    // Resource memory stays mapped while the module is loaded.
    const void* bytes = nullptr;
    DWORD size = 0;
    if (!FindPlayer(id_, type_.c_str(), bytes, size)) {
        if (error) *error = "the player program resource " + type_ + " " + std::to_string(id_) + " is missing";
        return {};
    }
    return {static_cast<const uint8_t*>(bytes), size};
}

WinExecInstaller::WinExecInstaller()
    : run_([](const std::string& commandLine, int showWindow) {
          WinExec(commandLine.c_str(), static_cast<UINT>(showWindow));
      }) {}

void WinExecInstaller::Install(const std::string& resultPath) {
    run_(InstallScreenSaverCommand(resultPath, SystemFolder()), SW_RESTORE);
}

}  // namespace slide::builder
