#pragma once
// Reading the program's own file: the payload sits at its end.

#include <windows.h>

#include <memory>
#include <string>

#include "core/file_access.h"

namespace slide::shell {

// A file opened for reading with the Windows file API (wide paths; other readers and writers
// are not shut out).
class Win32File final : public ReadableFile {
public:
    static std::unique_ptr<Win32File> Open(const std::wstring& path);
    ~Win32File() override { CloseHandle(handle_); }
    Win32File(const Win32File&) = delete;
    Win32File& operator=(const Win32File&) = delete;

    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* destination, size_t count) override;

private:
    Win32File(HANDLE handle, uint64_t size) : handle_(handle), size_(size) {}
    HANDLE handle_;
    uint64_t size_;
};

// The full path of `module` (nullptr: the program itself); empty when it cannot be had.
std::wstring ModulePath(HMODULE module);

// Opens the file of `module` anew at every use.
class ModuleFileOpener final : public FileOpener {
public:
    explicit ModuleFileOpener(HMODULE module) : path_(ModulePath(module)) {}
    std::unique_ptr<ReadableFile> Open() override;
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};

}  // namespace slide::shell
