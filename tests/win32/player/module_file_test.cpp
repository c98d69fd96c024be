// The player reads its payload from its own file, found through the module's path: a file
// deeper than the classic 260-character path limit is found whole, not by a cut path.
#include <gtest/gtest.h>

#include <string>

#include "player/shell/module_file.h"
#include "tests/win32/player/win_test_util.h"

namespace slide::wintest {
namespace {

using shell::ModuleFileOpener;
using shell::ModulePath;

TEST(ModuleFile, AModuleBeyondTheClassicPathLimitIsFoundAndReadWhole) {
    std::wstring folder = L"\\\\?\\" + TestDirectory() + L"\\module-file";
    for (int level = 0; level < 5; ++level) {
        CreateDirectoryW(folder.c_str(), nullptr);
        folder += L"\\" + std::wstring(60, wchar_t(L'a' + level));
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\deep player.scr";
    ASSERT_GT(path.size(), size_t(MAX_PATH) + 20);
    ASSERT_TRUE(CopyFileW(WindowsPath(SLIDE_PLAYER_SCR).c_str(), path.c_str(), FALSE)) << GetLastError();

    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(module, nullptr) << GetLastError();
    const std::wstring found = ModulePath(module);
    // The path as the system names it, with or without the long-path prefix.
    const std::wstring tail = path.substr(4);
    ASSERT_GE(found.size(), tail.size());
    EXPECT_EQ(_wcsicmp(found.c_str() + found.size() - tail.size(), tail.c_str()), 0);

    ModuleFileOpener opener(module);
    const std::unique_ptr<ReadableFile> file = opener.Open();
    ASSERT_NE(file, nullptr);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(file->Size(), (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    FreeLibrary(module);
    DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace slide::wintest
