/*
 * Reads files at given offsets through a Win32 handle and finds the path of a module. Open records
 * the size once, and ReadAt checks requests against it. ReadAt moves the handle's own file
 * pointer, so calls on one object must not overlap.
 */
#include "player/shell/module_file.h"

#include <vector>

namespace slide::shell {

std::unique_ptr<Win32File> Win32File::Open(const std::wstring& path) {
    if (path.empty()) return nullptr;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size) || size.QuadPart < 0) {
        CloseHandle(h);
        return nullptr;
    }
    return std::unique_ptr<Win32File>(new Win32File(h, uint64_t(size.QuadPart)));
}

bool Win32File::ReadAt(uint64_t offset, void* destination, size_t count) {
    // Subtracting after the first test cannot wrap, as offset + count could: with size 100, offset
    // 90 and count 20, 20 > 10 fails.
    if (offset > size_ || count > size_ - offset) return false;
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN)) return false;
    auto* out = static_cast<uint8_t*>(destination);
    while (count > 0) {
        const DWORD chunk = count > 0x10000000u ? 0x10000000u : static_cast<DWORD>(count);
        DWORD got = 0;
        // Zero bytes means the file has become shorter since Open; without this test the loop
        // would never end.
        if (!ReadFile(handle_, out, chunk, &got, nullptr) || got == 0) return false;
        out += got;
        count -= got;
    }
    return true;
}

std::wstring ModulePath(HMODULE module) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return {};
        // A full buffer means a cut-off path, so it doubles from 260 up to 33280 characters.
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::unique_ptr<ReadableFile> ModuleFileOpener::Open() { return Win32File::Open(path_); }

}  // namespace slide::shell
