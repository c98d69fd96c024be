#include "builder/win32/win32_file_system.h"

#include <windows.h>
#include <aclapi.h>

#include <vector>

namespace slide::builder {

namespace {

// The last error of each thread: a build's workers use the file system at the same time.
thread_local std::string tLastError;

std::string ErrorText(DWORD code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n && text ? std::string(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

// Reads `count` bytes at `offset` through a handle.
bool ReadHandleAt(HANDLE file, uint64_t offset, void* destination, size_t count) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return false;
    auto* p = static_cast<uint8_t*>(destination);
    while (count > 0) {
        const DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
        DWORD read = 0;
        if (!ReadFile(file, p, chunk, &read, nullptr) || read != chunk) return false;
        p += chunk;
        count -= chunk;
    }
    return true;
}

// The build lock: one byte far past the end of any file we write, so that locking it blocks
// no one's reading of the file itself.
bool LockBuild(HANDLE file, bool wait) {
    OVERLAPPED at{};
    at.OffsetHigh = 0x7FFFFFFF;
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

// Which file a handle leads to: its volume and its number there.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool known = false;
    bool operator==(const FileIdentity& o) const {
        return known && o.known && volume == o.volume && indexHigh == o.indexHigh && indexLow == o.indexLow;
    }
};

FileIdentity IdentityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return {};
    return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, true};
}

// A handle that only names a file (no access to its data), for comparing which file it is.
HANDLE OpenToCompare(const std::string& path) {
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

class Win32OutputFile final : public OutputFile {
public:
    // The identity is taken at once: Wine reports no volume for a handle whose file was
    // moved since it was opened.
    explicit Win32OutputFile(HANDLE file) : file_(file), identity_(IdentityOf(file)) {}
    ~Win32OutputFile() override {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    uint64_t Size() const override { return end_; }
    bool ReadAt(uint64_t offset, void* destination, size_t count) override {
        if (file_ == INVALID_HANDLE_VALUE || offset > end_ || count > end_ - offset) return false;
        return ReadHandleAt(file_, offset, destination, count);
    }
    bool IsAt(const std::string& path) override {
        HANDLE named = OpenToCompare(path);
        if (named == INVALID_HANDLE_VALUE) return false;
        const bool same = file_ != INVALID_HANDLE_VALUE && IdentityOf(named) == identity_;
        CloseHandle(named);
        return same;
    }
    bool Write(const void* data, size_t count) override { return WriteAt(end_, data, count); }
    bool WriteAt(uint64_t offset, const void* data, size_t count) override {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(file_, at, nullptr, FILE_BEGIN)) return Fail();
        if (!WriteAll(data, count)) return false;
        if (offset + count > end_) end_ = offset + count;
        return true;
    }
    bool Flush() override {
        if (file_ == INVALID_HANDLE_VALUE || failed_) return false;
        return FlushFileBuffers(file_) ? true : Fail();
    }
    bool Close() override {
        if (file_ == INVALID_HANDLE_VALUE) return false;
        const BOOL closed = CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        if (!closed) Fail();
        return !failed_;
    }

private:
    bool WriteAll(const void* data, size_t count) {
        if (failed_) return false;
        const auto* p = static_cast<const uint8_t*>(data);
        while (count > 0) {
            const DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
            DWORD written = 0;
            if (!WriteFile(file_, p, chunk, &written, nullptr) || written != chunk) return Fail();
            p += chunk;
            count -= chunk;
        }
        return true;
    }
    bool Fail() {
        if (!failed_) tLastError = ErrorText(GetLastError());
        failed_ = true;
        return false;
    }
    HANDLE file_;
    FileIdentity identity_;
    uint64_t end_ = 0;
    bool failed_ = false;
};

class Win32InputFile final : public ReadableFile {
public:
    Win32InputFile(HANDLE file, uint64_t size) : file_(file), size_(size) {}
    ~Win32InputFile() override { CloseHandle(file_); }
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* destination, size_t count) override {
        if (offset > size_ || count > size_ - offset) return false;
        return ReadHandleAt(file_, offset, destination, count);
    }

private:
    HANDLE file_;
    uint64_t size_;
};

}  // namespace

void Win32FileSystem::Remember() { tLastError = ErrorText(GetLastError()); }

std::string Win32FileSystem::LastError() const { return tLastError; }

PathKind Win32FileSystem::Kind(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::Missing : PathKind::Other;
    }
    if (a & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
    if (a & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
    return PathKind::File;
}

bool Win32FileSystem::CreateFolder(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    Remember();
    return false;
}

bool Win32FileSystem::CreatePrivateFolder(const std::string& parent, const std::string& prefix,
                                          std::string& folder) {
    // A name that did not exist: CreateDirectory fails on any existing name instead of
    // entering it, so a folder or link planted under a guessed name is never used. The
    // per-user temporary folder is not open to other users.
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    uint32_t seed = static_cast<uint32_t>(counter.QuadPart) ^ (GetCurrentProcessId() << 16) ^ GetTickCount();
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 1664525u + 1013904223u;
        char suffix[16];
        wsprintfA(suffix, "%08lx", static_cast<unsigned long>(seed));
        const std::string path = parent + prefix + suffix;
        if (CreateDirectoryA(path.c_str(), nullptr)) {
            folder = path + "\\";
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    Remember();
    return false;
}

bool Win32FileSystem::RemoveFolder(const std::string& path) {
    if (RemoveDirectoryA(path.c_str())) return true;
    Remember();
    return false;
}

namespace {

// Whether the owner of `path` (not followed when it is a link) is the user this program runs as.
bool OwnedByMe(const std::string& path) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<uint8_t> user(size ? size : 1);
    const bool haveUser = size && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    if (!haveUser) return false;
    HANDLE file = CreateFileA(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD got = GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                      nullptr, &descriptor);
    CloseHandle(file);
    const bool mine = got == ERROR_SUCCESS && owner &&
                      EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
    if (descriptor) LocalFree(descriptor);
    return mine;
}

}  // namespace

bool Win32FileSystem::ListFolder(const std::string& folder, const std::string& prefix,
                                 std::vector<FolderEntry>& entries) {
    entries.clear();
    WIN32_FIND_DATAA found;
    // Only the names asked for: each entry's owner costs a look at its security descriptor.
    HANDLE find = FindFirstFileA((folder + prefix + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
        Remember();
        return false;
    }
    do {
        const std::string name = found.cFileName;
        // The pattern also matches short (8.3) names: the long name decides.
        if (name == "." || name == ".." || name.compare(0, prefix.size(), prefix) != 0) continue;
        FolderEntry entry;
        entry.name = name;
        const DWORD a = found.dwFileAttributes;
        entry.kind = (a & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) ? PathKind::Other
                     : (a & FILE_ATTRIBUTE_DIRECTORY)                             ? PathKind::Folder
                                                                                  : PathKind::File;
        entry.mine = OwnedByMe(folder + name);
        entries.push_back(entry);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return true;
}

bool Win32FileSystem::FileSize(const std::string& path, uint64_t& size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        Remember();
        return false;
    }
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

std::unique_ptr<OutputFile> Win32FileSystem::CreateExclusive(const std::string& path) {
    // CREATE_NEW: fails on any existing name, a link included, instead of opening it. Read
    // access: the build reads its files back through this handle. Others may read it, and the
    // build itself may move or remove it while it is open; no one else may write it.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        Remember();
        return nullptr;
    }
    // Locked before anything is written: a build that looks at it meanwhile finds it empty.
    if (!LockBuild(h, true)) {
        Remember();
        CloseHandle(h);
        DeleteFileA(path.c_str());
        return nullptr;
    }
    return std::make_unique<Win32OutputFile>(h);
}

std::unique_ptr<ReadableFile> Win32FileSystem::OpenForRead(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        Remember();
        return nullptr;
    }
    LARGE_INTEGER size;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        tLastError = "not a regular file";
        CloseHandle(h);
        return nullptr;
    }
    if (!GetFileSizeEx(h, &size)) {
        Remember();
        CloseHandle(h);
        return nullptr;
    }
    return std::make_unique<Win32InputFile>(h, static_cast<uint64_t>(size.QuadPart));
}

bool Win32FileSystem::RemoveFile(const std::string& path) {
    if (DeleteFileA(path.c_str())) return true;
    Remember();
    return false;
}

bool Win32FileSystem::RemoveLeftover(const std::string& path,
                                     const std::function<bool(ReadableFile&)>& isOurs) {
    // No write sharing: while a build still writes the file, this open fails. DELETE access:
    // the file is removed through this very handle, never by its name.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        Remember();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER size;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) || !GetFileSizeEx(h, &size)) {
        tLastError = "not a regular file";
        CloseHandle(h);
        return false;
    }
    Win32InputFile file(h, static_cast<uint64_t>(size.QuadPart));  // closes the handle
    if (!LockBuild(h, false)) {
        tLastError = "a running build holds it";
        return false;
    }
    if (!isOurs(file)) {
        tLastError = "not a leftover of a build";
        return false;
    }
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(h, FileDispositionInfo, &remove, sizeof remove)) {
        Remember();
        return false;
    }
    return true;  // gone when the handle closes
}

bool Win32FileSystem::MoveReplacing(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    Remember();
    return false;
}

}  // namespace slide::builder
