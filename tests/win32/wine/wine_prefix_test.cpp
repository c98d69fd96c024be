// The Windows tests build screen savers into the user's Documents the way the window does. Under
// Wine, Documents and the other shell folders are links that Wine made into $HOME when it made
// the prefix; these tests check that the prefix and the environment the tests run with keep all
// of it inside the build folder, never in the real home of whoever runs the tests.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using DosName = wchar_t*(CDECL*)(const char*);

// Wine's own converter from Unix to Windows file names (absent on Windows).
DosName WineDosName() {
    return reinterpret_cast<DosName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_dos_file_name")));
}

std::wstring DosPathOf(const std::string& unixPath) {
    wchar_t* dos = WineDosName()(unixPath.c_str());
    if (dos == nullptr) return {};
    std::wstring path = dos;
    HeapFree(GetProcessHeap(), 0, dos);
    return path;
}

// The folder where a path really leads, every link followed ("Z:\\..." for a Unix folder
// outside the prefix's drive C), or "" when it cannot be opened.
std::wstring WhereItLeads(const std::wstring& path) {
    HANDLE folder = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return {};
    wchar_t resolved[2048] = {};
    const DWORD n = GetFinalPathNameByHandleW(folder, resolved, 2048, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(folder);
    if (n == 0 || n >= 2048) return {};
    std::wstring led = resolved;
    if (led.rfind(L"\\\\?\\", 0) == 0) led.erase(0, 4);
    return led;
}

// Whether `path` is `folder` or lies in it (Windows names: case does not count).
bool IsInside(const std::wstring& path, const std::wstring& folder) {
    if (path.size() < folder.size()) return false;
    if (CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                             static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL) {
        return false;
    }
    return path.size() == folder.size() || path[folder.size()] == L'\\';
}

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.pop_back();
    return out;
}

std::wstring Variable(const wchar_t* name) {
    wchar_t value[2048] = {};
    const DWORD n = GetEnvironmentVariableW(name, value, 2048);
    return n > 0 && n < 2048 ? std::wstring(value) : std::wstring();
}

// Wine's NT name of a folder, \??\Z:\..., as a Windows name.
std::wstring FromNtName(std::wstring name) {
    if (name.rfind(L"\\??\\", 0) == 0) name.erase(0, 4);
    return name;
}

class WinePrefix : public testing::Test {
protected:
    void SetUp() override {
        if (WineDosName() == nullptr) GTEST_SKIP() << "not running under Wine";
        buildFolder = WhereItLeads(DosPathOf(SLIDE_BUILD_DIR));
        ASSERT_FALSE(buildFolder.empty()) << "cannot open the build folder " << SLIDE_BUILD_DIR;
        // Drive C is the prefix's own: in the build folder when the prefix is.
        const std::wstring prefix = WhereItLeads(FromNtName(Variable(L"WINECONFIGDIR")));
        ASSERT_TRUE(IsInside(prefix, buildFolder)) << "the prefix " << Utf8(prefix) << " is outside the build folder";
    }
    // Where `path` leads, when that is outside the build folder (a folder of drive C is inside).
    std::wstring LeadsOutside(const std::wstring& path) const {
        const std::wstring led = WhereItLeads(path);
        if (IsInside(led, L"C:") || IsInside(led, buildFolder)) return {};
        return led.empty() ? L"nowhere (it cannot be opened)" : led;
    }
    std::wstring buildFolder;
};

TEST_F(WinePrefix, TheUsersShellFoldersLeadIntoTheBuildFolder) {
    // Wine links the first seven to $HOME (or to the XDG folders named in user-dirs.dirs); the
    // others are folders of the prefix itself.
    const struct {
        const char* name;
        const KNOWNFOLDERID& id;
    } folders[] = {
        {"Documents", FOLDERID_Documents},     {"Desktop", FOLDERID_Desktop},
        {"Downloads", FOLDERID_Downloads},     {"Music", FOLDERID_Music},
        {"Pictures", FOLDERID_Pictures},       {"Videos", FOLDERID_Videos},
        {"Templates", FOLDERID_Templates},     {"RoamingAppData", FOLDERID_RoamingAppData},
        {"LocalAppData", FOLDERID_LocalAppData}, {"Profile", FOLDERID_Profile},
    };
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.name);
        wchar_t* path = nullptr;
        ASSERT_EQ(SHGetKnownFolderPath(folder.id, KF_FLAG_DEFAULT, nullptr, &path), S_OK);
        const std::wstring asked = path;
        CoTaskMemFree(path);
        EXPECT_EQ(Utf8(LeadsOutside(asked)), "")
            << Utf8(asked) << " leads outside the build folder " << Utf8(buildFolder);
    }
    // The builder asks for Documents this way.
    wchar_t documents[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, documents, CSIDL_PERSONAL, FALSE));
    EXPECT_EQ(Utf8(LeadsOutside(documents)), "") << Utf8(documents);
}

TEST_F(WinePrefix, WineRunsWithAHomeAndXdgFoldersInsideTheBuildFolder) {
    // Wine shows the HOME it runs with as WINEHOMEDIR.
    const std::wstring home = FromNtName(Variable(L"WINEHOMEDIR"));
    ASSERT_FALSE(home.empty());
    EXPECT_EQ(Utf8(LeadsOutside(home)), "") << "HOME " << Utf8(home) << " leads outside " << Utf8(buildFolder);

    // Without these Wine reads the user's own folders (user-dirs.dirs names Documents) and
    // writes its menu entries and caches there.
    for (const wchar_t* name : {L"XDG_CONFIG_HOME", L"XDG_DATA_HOME", L"XDG_CACHE_HOME"}) {
        const std::wstring value = Variable(name);
        SCOPED_TRACE(Utf8(name) + "=" + Utf8(value));
        ASSERT_FALSE(value.empty());
        const std::wstring folder = DosPathOf(Utf8(value));
        EXPECT_TRUE(IsInside(folder, home))
            << Utf8(folder) << " is not inside HOME " << Utf8(home);
    }
}

}  // namespace
